// The block-matching (SAD) stage on the CPU: extraction of self-similar structure from one
// float plane, and detection and removal of repeated patterns.
//
// The stage works in two passes on grids of overlapping square blocks (16 and 32 pixels).
// For every block it finds displacements at which the plane looks the same (sums of
// absolute differences on 8-bit copies): along one direction (the directional list) and
// anywhere within a radius (the spread list), and weighs every block by how distinct its
// best matches are from its worst. Each pass replaces the working plane by the plane
// minus its weighted block average, twice; the result is blended with the source.
//
// One SADFilter serves one thread and one frame size; every scratch buffer comes from its
// memory stack and goes back before a call returns, also on a stop or an exception. The
// normalisation planes stay pushed on the stack from a resize until the next resize or
// release, so the stack must be used in order around the object.
//
//   SADFilter stage(width, height, stack);
//   stage.analysePatterns(channelPlane, companionPlane, width, height, channel, analysis);
//   ...
//   stage.removePatterns(input, work, channel, nullptr, scratch, analysis);
//   stage.filterPlane(work, guide, output, channel, analysis, strength, amount);
#pragma once

#include "engine/runtime/memory_stack.h"
#include "engine/filter/cancellation.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/planes/padded_plane.h"
#include "engine/filter/block_matching/sad_analysis.h"
#include "engine/filter/block_matching/sad_filter_statics.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brelka {

class SmoothingObject;

// Marks a candidate that was not measured because its block lies out of range.
inline constexpr uint32_t kSADUnmeasured = 2147483647u;

using SADFunction = uint32_t (*)(const uint8_t* block, const uint8_t* candidate, int64_t stride);
using SADPairFunction = int (*)(const uint8_t* block, const uint8_t* first, const uint8_t* second, int64_t stride,
                                uint32_t* out);
using SADAccumulateFunction = void (*)(const float* src, int64_t srcStride, float* dst, int64_t dstStride,
                                       const float* window, float weight);
using SADCopyCellFunction = void (*)(const float* src, int64_t srcStride, float* dst, int64_t dstStride);

// The constant parameters of one filter pass.
struct SADPassParams {
    uint8_t enabled;
    int64_t dirCount;      // K: directional list length, the block itself included
    int64_t spreadCount;   // K2: spread list length, the block itself included
    int64_t worstCount;    // M: worst candidates summed for the contrast
    int64_t dirRadius;     // radius of the directional search
    int64_t spreadRadius;  // radius of the spread search and of the level measurement
    int64_t blockSize;     // n
    SADFunction MotionKernelTable::*sad;
    SADPairFunction MotionKernelTable::*sadPair;
    SADAccumulateFunction MotionKernelTable::*accumulate;
    SADCopyCellFunction MotionKernelTable::*copyCell;  // cells of step x step
    int64_t dirBins;
    float levelLow;   // quantile of the low contrast level
    float levelHigh;  // quantile of the high contrast level
    std::array<float, 5> lowFraction;   // per channel: lower threshold between the levels
    std::array<float, 5> highFraction;  // per channel: upper threshold
    int64_t neighbourRadius;     // in blocks
    int64_t directionTolerance;  // divisor of direction-index differences
    int64_t agreementLow;        // agreement ramp, in neighbours
    int64_t agreementHigh;
    float meanWeightLimit;  // the mean-weight ramp runs from half this value to it
    int64_t setIndex;       // the entry of SADFilterStatics::passSet

    constexpr int64_t step() const { return blockSize / 2; }
    constexpr int64_t border() const { return blockSize / 4; }
};

inline constexpr std::array<SADPassParams, 2> kSADPassParams = {{
    {1, 16, 16, 64, 8, 8, 16, &MotionKernelTable::sad16, &MotionKernelTable::pairSad16,
     &MotionKernelTable::accumulate16, &MotionKernelTable::copyCell8, 8, 0.5f, 0.85f, {1, 1, 1, 0, 0},
     {5, 3.5f, 3.5f, 0, 0}, 3, 2, 4, 8, 0.4f, 0},
    {1, 32, 32, 128, 16, 16, 32, &MotionKernelTable::sad32, &MotionKernelTable::pairSad32,
     &MotionKernelTable::accumulate32, &MotionKernelTable::copyCell16, 16, 0.5f, 0.85f, {1, 1, 1, 0, 0},
     {5, 3.5f, 3.5f, 0, 0}, 3, 2, 4, 8, 0.4f, 1},
}};

// How candidateSADs compares blocks: n x n blocks (blockSize) that may reach `border`
// pixels outside the plane, displacements within `radius`, and the SAD kernels for one
// candidate and for two at once.
struct SADBlockMatch {
    int64_t radius = 0;
    int64_t blockSize = 0;
    int64_t border = 0;
    SADFunction sad = nullptr;
    SADPairFunction sadPair = nullptr;
};

// What selectSpread chooses: K displacements, the M largest SADs summed, displacements
// bounded by radius R, chosen ones kept b apart (b > 1).
struct SADSpreadChoice {
    int64_t K = 0;
    int64_t M = 0;
    int64_t R = 0;
    int64_t b = 1;
};

// The block grid of a pass over a width x height plane: blocks step = n / 2 apart,
// overlapping by half; the first block reaches `border` = n / 4 pixels left of and above
// the plane, the last column and row are pulled back inside. Blocks are numbered row by
// row.
struct SADBlockGrid {
    int64_t columns = 0;
    int64_t rows = 0;
    int64_t step = 0;
    int64_t border = 0;
    int64_t width = 0;
    int64_t height = 0;

    SADBlockGrid(const SADPassParams& params, int64_t width, int64_t height);
    int64_t count() const { return columns * rows; }
    int64_t x0(int64_t bx) const { return (bx * step < width - step ? bx * step : width - step) - border; }
    int64_t y0(int64_t by) const { return (by * step < height - step ? by * step : height - step) - border; }
};

class SADFilter {
public:
    SADFilter(int64_t width, int64_t height, GrowingMemoryStack& stack);
    ~SADFilter();
    SADFilter(const SADFilter&) = delete;
    SADFilter& operator=(const SADFilter&) = delete;

    // Asked after each search and accumulation; a true answer ends filterPlane without
    // writing its destination. May be null.
    void setProgress(CancellationSource* progress) { progress_ = progress; }
    // Spreads the row loops of the pattern analysis over this many threads (ZkParallelFor):
    // the directional search, the level measurement, the pattern search, the accumulation of
    // block rows and the pattern removal. After this call the accumulation adds the even
    // block rows before the odd ones, so the results do not depend on the count; a stage
    // object of a tile worker never calls it and keeps the plain row order.
    void setThreads(int64_t threads) {
        threads_ = threads > 1 ? threads : 1;
        rowPhases_ = true;
    }
    // How often analysePatterns has analysed a channel in this process.
    static int64_t patternAnalysisCount();

    // Rebuilds the normalisation planes for a new size (nothing happens for the current
    // one). A negative size is reported and throws EngineError.
    void resize(int64_t width, int64_t height);
    // Gives back the normalisation planes.
    void release();

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    // 1 / (dirCount x window coverage) and 1 / (spreadCount x window coverage) of a pass,
    // padded float planes of the frame size with border n / 4.
    const PaddedPlane& normA(int pass) const { return normA_[pass]; }
    const PaddedPlane& normB(int pass) const { return normB_[pass]; }

    // destination = norm x the window-weighted sum, over the pass's blocks j, of
    // weights[j] (1 without weights) times the `count` source blocks displaced by list j.
    // Both planes have the frame size and borders of at least n / 4; the destination is
    // cleared first, border included, and only its frame pixels are normalised.
    // `lists` holds kSADListLength pairs per block. Pairs that would reach outside the
    // source's border are reported and skipped.
    void accumulateBlocks(const PaddedPlane& source, PaddedPlane& destination, const PaddedPlane& norm,
                          const SADDisplacement* lists, int64_t count, const float* weights,
                          const SADPassParams& params) const;

    // ---- candidate search and selection ----

    // out[i] = SAD of the n x n block at (x, y) of the 8-bit plane against the block at
    // (x + dx[i], y + dy[i]) of the candidate list, or kSADUnmeasured when that block
    // reaches more than `border` pixels outside the plane.
    static void candidateSADs(const PaddedPlane& plane, int64_t x, int64_t y, const SADBlockMatch& match,
                              const SADCandidateList& candidates, uint32_t* out);
    // Selects K displacements of the candidate list (sads[i] measured for candidate i) into
    // out and sums their SADs into sumBest; sumWorst is the sum of the M largest measured
    // SADs. With b > 1 the choice is greedy and keeps displacements at least b apart in x or
    // y (radius R bounds the displacements); with b <= 1 it takes the K smallest, earlier
    // ones first among equals. When fewer than K candidates were measured the remaining
    // entries are (0, 0).
    static void selectSpread(const uint32_t* sads, const SADCandidateList& candidates, const SADSpreadChoice& choice,
                             SADDisplacement* out, uint64_t& sumBest, uint64_t& sumWorst);
    // Selects the K best displacements along the best direction bin of the pass's set,
    // with their direction; direction -1 and out untouched when no bin holds 2K measured
    // entries. `sads` follows the set's near list.
    static void selectDirection(const uint32_t* sads, SADDisplacement* out, int32_t& direction, int64_t K,
                                const SADPassParams& params);

    // ---- plane filter ----

    // Filters one channel plane: all planes are flat floats of the stage's size, the
    // destination may be the source. A channel that was not analysed (or a plane smaller
    // than a block step) is copied through. destination = (1 - amount) source + amount
    // filtered. Answers false, with the destination unwritten, when progress asks to stop.
    bool filterPlane(const float* source, const float* guide, float* destination, int channel,
                     const SADAnalysis& analysis, float strength, float amount);
    // Directional lists (dirCount pairs each, the block itself last) and directions of every
    // block of the pass's grid, searched on the 8-bit plane (its border is mirrored here).
    void searchDirectional(PaddedPlane& plane8, SADDisplacement* lists, int32_t* directions,
                           const SADPassParams& params) const;
    // Spread lists and weights of every block; the weights are smoothed over the block's
    // neighbourhood with the directions.
    void searchSpread(PaddedPlane& plane8, SADDisplacement* lists, float* weights, const int32_t* directions,
                      float lowThreshold, float highThreshold, float strength, const SADPassParams& params) const;
    // The low and high contrast levels of one pass, from flat source and guide planes.
    void measureLevels(const float* source, const float* guide, float& levelLow, float& levelHigh,
                       const SADPassParams& params);
    // output = local RMS of input over a square of the given radius.
    void smoothPlane(const float* input, float* output, int radius);

    // ---- repeated patterns ----

    // Looks for up to five repeated patterns in a channel (first: the channel plane,
    // second: its companion, both flat planes of width x height) and measures the
    // channel's contrast levels; writes only the channel's entries of `analysis`. Frames
    // with a side under 28 pixels are not analysed. Frames under 89 pixels on a side are
    // analysed as a 3 x 3 tiling; the stage keeps its own size throughout.
    void analysePatterns(const float* first, const float* second, int64_t width, int64_t height, int channel,
                         SADAnalysis& analysis);
    // output = input without the pattern of `count` displacements; the removed part is
    // added to the accumulator when one is given. output may be the input.
    void removePattern(const float* input, float* output, float* accumulator, const SADDisplacement* pairs,
                       int64_t count);
    // Removes the channel's accepted patterns one after another (scratch: a plane of the
    // stage's size); output receives the result also when no pattern applies.
    void removePatterns(const float* input, float* output, int channel, float* accumulator, float* scratch,
                        const SADAnalysis& analysis);

private:
    bool stopRequested() const { return progress_ && progress_->cancelRequested(); }
    const SmoothingObject& smoothing();
    void analyseAtWorkingSize(const float* first, const float* second, int channel, SADAnalysis& analysis,
                              float threshold);

    CancellationSource* progress_ = nullptr;
    int64_t threads_ = 1;
    bool rowPhases_ = false;  // accumulate even block rows, then odd ones (setThreads)
    int64_t width_ = -1;
    int64_t height_ = -1;
    GrowingMemoryStack& stack_;
    std::unique_ptr<MemoryStackScope> frames_;  // the pushes of the normalisation planes
    std::array<PaddedPlane, 2> normA_{};
    std::array<PaddedPlane, 2> normB_{};
    std::unique_ptr<SmoothingObject> smoothing_;  // for the current size, made on first use
};

}  // namespace brelka
