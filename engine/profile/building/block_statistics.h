// Block statistics of a frame for the noise analysis: many small blocks of a frame are
// measured against the noise profile, and the blocks that show the profile's kind of noise
// (no texture, the same spectrum) give, per channel and brightness band, how strong the noise
// is relative to the profile. analyseFrameNoise turns those samples into the three colour
// gains with which the render follows noise that changes from the profile's (job kind 3 runs
// its workers).
//
//   float gains[3];
//   if (analyseFrameNoise(instance, frame, nullptr, 2, gains))
//       for (int p = 0; p < 3; ++p) if (gains[p] >= 0) ...   // -1: not measured
#pragma once

#include "engine/core/profile_matrix_set.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/stage_handle.h"
#include "engine/profile/stage_run.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace brelka {

class DeviceNoiseProfile;
class EngineJobThread;
class FilterInstance;
class GrowingMemoryStack;
class Image;
class JobProgress;

// One block of a frame.
struct SampleBlock {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// Side of the blocks analyseFrameNoise measures, and the most it measures in a frame (the
// grid is spread out evenly beyond that).
inline constexpr int64_t kNoiseBlockSide = 32;
inline constexpr int64_t kMaxNoiseBlocks = 4096;
// Scales of a block's analysis.
inline constexpr int kBlockScales = 2;
// Comparison modes of measureBlocks (kBlockComparisons): 0 close, 1 normal, 2 lenient; in
// mode 2 a block whose three bands already hold more than this many samples is skipped.
inline constexpr int kBlockModes = 3;
inline constexpr int64_t kFullBandSamples = 31;
// The product of the three channels' comparison ratings a block needs.
inline constexpr double kBlockRatingLimit = 0.5;

// The grid of blocks analyseFrameNoise measures: squares of kNoiseBlockSide (clipped to a
// smaller frame), side by side, or spread evenly over the frame when more than
// kMaxNoiseBlocks would fit. Empty for a frame narrower or lower than 16 pixels.
std::vector<SampleBlock> frameNoiseBlocks(int64_t width, int64_t height);

// What the measureBlocks workers share: the frame, the profile, the block list with its
// atomic index, and per channel (of the profile's colour model) and brightness band the
// samples gathered, each appended at an atomic count.
class BlockMeasurement {
public:
    // `second` (may be null) is a second frame of the same size whose difference to `image`
    // must show twice the profile's noise power (independent noise of the same strength).
    BlockMeasurement(const Image& image, const DeviceNoiseProfile& profile, const Image* second, int mode,
                     std::vector<SampleBlock> blocks);

    const Image& image() const { return image_; }
    const Image* second() const { return second_; }
    const DeviceNoiseProfile& profile() const { return profile_; }
    int mode() const { return mode_; }
    const std::vector<SampleBlock>& blocks() const { return blocks_; }

    // The next block for a worker, or null when the list is exhausted.
    const SampleBlock* takeBlock();
    // Samples in a band so far (the count can pass the capacity; the extra are dropped).
    int64_t bandCount(int channel, int band) const;
    // Appends one sample to the channel's band.
    void addSample(int channel, int band, float value);
    // The channel's samples by band, for fillBandRows and profileScaleEstimate.
    BandSamples samples(int channel) const;

private:
    const Image& image_;
    const DeviceNoiseProfile& profile_;
    const Image* second_;
    int mode_;
    std::vector<SampleBlock> blocks_;
    std::atomic<int64_t> next_{0};
    std::array<std::array<std::atomic<int64_t>, kProfileBands>, kProfileChannels> counts_{};
    std::vector<float> values_;  // channel, band, sample; one block list's length per band
};

// One worker of the block statistics (job kind 3 and the calling thread): takes blocks until
// the list is exhausted (answers 1) or the job is cancelled (answers 0). Per block it adds
// progressSpan / blocks to the progress; skips blocks with a channel clipped over more than a
// third, in mode 2 blocks whose bands are full, blocks whose noise does not compare with the
// profile's in the three channels of its colour model (product of ratings at most 0.5), and,
// with a second frame, blocks whose difference does not hold between one and two times the
// profile's reference noise; each other block adds, per channel, |block level| / |profile
// level| to the band of the channel's mean.
int measureBlocks(JobProgress& job, BlockMeasurement& measurement, GrowingMemoryStack& stack);

// The arguments of job kind 3: the shared measurement and the worker's scratch stack (null:
// the worker makes its own).
struct BlockStatisticsArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::BlockStatistics;
    BlockMeasurement* measurement = nullptr;
    GrowingMemoryStack* scratch = nullptr;
};
// The body of job kind 3: measureBlocks of the arguments' measurement.
bool runBlockStatisticsJob(EngineJobThread& job);

// Runs measureBlocks over the whole block list on the handle's CPU threads (job kind 3, the
// calling thread as worker 0), with the run's progress and cancellation. False when a worker
// failed or the job was cancelled.
bool runBlockMeasurement(const StageRun& run, StageHandle handle, BlockMeasurement& measurement);

// The noise of `frame` relative to the instance's derived profile (the working copy of
// deriveNoiseModel; the caller derives it first): the frame's blocks are measured in
// `mode` on the instance's CPU threads, each channel's relative noise is the scale estimate
// of its band samples against its matrix (profileScaleEstimate), and gains[p] the factor by
// which colour plane p's noise differs from the profile's (its channels' factors carried
// into the plane by the colour model's mixer), or -1 where a channel it depends on could not
// be measured (too few blocks in fewer than two bands). Answers false (gains -1) when the
// job was cancelled, there is no derived model or the frame is empty; true otherwise.
bool analyseFrameNoise(FilterInstance& instance, const Image& frame, const Image* second, int mode,
                       float (&gains)[3]);
// How often analyseFrameNoise was called in this process.
int64_t frameNoiseAnalysisCount();

}  // namespace brelka
