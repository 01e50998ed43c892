// The device temporal road's weight passes and frame differences (docs/temporal-filter.md,
// "The device road's weights"): launch chains of kernel set B on the calling thread's device
// over packed job planes, with their temporaries from the device's memory stack in one group
// per call (given back at the end, also on an exception). temporal_weight_reference.h holds
// their scalar reference.
#pragma once

#include "engine/core/noise_model.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace brelka {

// The job planes the weight passes run on: width x height floats each, the quality value of
// the multi-scale weights (0, 2 or 3) and the device memory stack their temporaries come
// from.
struct GPUWeightJob {
    int64_t width = 0;
    int64_t height = 0;
    int quality = 0;
    GrowingMemoryStackGPU& stack;
};

// The weight of a difference plane against the noise level of one channel: three level passes
// (local means of |difference|), the finishing scale into noise sigmas, then the soft threshold
// over [T, 2T] (weight 1 up to T, 0 from 2T on), T from the larger of the channel's level and
// 0.33 of the luma level, the fourth band factor and `offset`; multiplied into the previous
// weight when one is given (it may be the output).
void computeThresholdWeight(const GPUWeightJob& job, float offset, const GPUBuffer& difference,
                            const GPUBuffer* previous, const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                            const NoiseParameters& luma, const NoiseParameters& channel);

// One level's weight (the level's detail: `count` floats): the soft threshold with the
// level's first threshold, times `carried` (the coarser level's weight at this level's size)
// when given, times the soft threshold with the second; into `weight`.
void computeScaleWeight(float scale, int level, const GPUBuffer& detail, const GPUBuffer* carried,
                        const GPUBuffer& weight, uint64_t count, float noise);

// The multi-scale weight of a difference plane (width x height floats): its coarse levels
// (2 x 2 means; the quality value 0, 2 or 3 gives their number) in one levels plane, the level
// weights coarsest first (band factor 4 x 1.3 at level 3, then band factors 3, 2 and 1), each
// carried to the next finer level by nearest-neighbour expansion; the result into the output,
// multiplied into the previous weight when one is given (it may be the output).
void computeMultiScaleWeight(const GPUWeightJob& job, const GPUBuffer& difference, const GPUBuffer* previous,
                             const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                             const NoiseParameters& luma);

// The weight of one side frame from its frame difference: the threshold weight of colour
// weight plane A against the second channel's record, that of plane B against the third
// multiplied into it, then the multi-scale weight of the difference (the first band factors)
// multiplied into both; into `output`, which may be weight plane A or B.
void computeSideFrameWeight(const GPUWeightJob& job, const GPUBuffer& difference, const GPUBuffer& weightA,
                            const GPUBuffer& weightB, const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                            const std::array<NoiseParameters, 3>& channels);

// The weight of one frame pair: the multi-scale weight of the pair's difference (the second
// band factors) times the slices of its two frames (each frame's own multi-scale weight
// against the central frame), so a pair counts only where its frames match each other and
// the central frame; into `output`, which may be neither slice.
void computePairWeight(const GPUWeightJob& job, const GPUBuffer& pairDifference, const GPUBuffer& firstSlice,
                       const GPUBuffer& secondSlice, const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                       const NoiseParameters& luma);

class EngineFilterContext;
class Image;
class TileTree;
struct TileRecord;

// The device temporal pass of one worker (docs/temporal-filter.md, "The device pass of a
// job"): init reads the engine's data for the running temporal stage, run takes jobs of the
// stage's tile tree that fit the filter context's job capacity and filters them on the
// calling thread's device, until none is left.
//
// The frame differences follow the noise model's difference mode (its channel mode: 0 the
// three channels, 1 the first channel, any other value the first channel with the colour
// channels weighed alike). The motion values are the shift of the compared frame's planes
// (dx, dy) and the job's width and height; the brightness correction of a frame is the gain
// and offset of each plane in its motion record (none: gain 1, offset 0).
class GPUTemporalPassDriver {
public:
    explicit GPUTemporalPassDriver(int32_t differenceMode) : mode_(differenceMode) {}
    explicit GPUTemporalPassDriver(const NoiseModel& noise) : mode_(noise.channelMode) {}

    // A driver for the engine's running temporal stage (forwards to init).
    static GPUTemporalPassDriver create(EngineFilterContext& engine);
    // Reads the engine's frames, noise records, band tables, settings, radius, busy counter,
    // progress and failure flag; they must stay valid while run works.
    void init(EngineFilterContext& engine);

    // Filters jobs of `jobs` (the stage's tree, prepared for taking) until none fits: each job's
    // padded rectangle is filtered and its inner part written into `output` (allocated like the
    // central frame) and, when given, the central frame's share of each pixel's average into
    // `auxiliary` (one float per frame pixel). Needs a bound device whose filter context is
    // idle (the frame set is begun and ended here) or past its motion stage. Throws
    // ProcessingStop when the job is cancelled (the jobs not taken stay undone) and lets
    // GPUError pass; every device buffer, cache-slot use and the filter stage are given back on
    // every way out, and the busy counter returns to its value before the call.
    void run(const Image& central, Image& output, TileTree& jobs, float* auxiliary = nullptr);

    int32_t differenceMode() const { return mode_; }
    // The largest job (pixels) the driver sets as the filter stage's capacity (at most the
    // frame; the context raises it to its minimum job).
    static constexpr int64_t kLargestJob = int64_t{1} << 22;
    void setLargestJob(int64_t pixels) { largestJob_ = pixels; }
    // The job the last run took and did not finish (its subtree is marked taken), or null.
    TileRecord* heldJob() const { return held_; }
    // For tests: called as each job begins, before its stop check.
    std::function<void()> onJob;

    // The difference of the pair's frames (A corrected into B's brightness, both against the
    // central frame) into `out`: slot 3 for mode 0, slot 14 for the others.
    void launchPairDifference(const std::array<GPUBuffer, 3>& a, const std::array<GPUBuffer, 3>& b,
                              const NeighbourMotionResult* recordA, const NeighbourMotionResult* recordB,
                              const std::array<int32_t, 4>& motion, const GPUBuffer& out, uint64_t n) const;
    // The difference of a side frame (corrected) against the central frame and the colour
    // weight planes A and B: slot 8 for mode 0, 16 for mode 1, 47 for any other.
    void launchFrameDifference(const std::array<GPUBuffer, 3>& central, const std::array<GPUBuffer, 3>& side,
                               const NeighbourMotionResult* sideRecord, const std::array<int32_t, 4>& motion,
                               const GPUBuffer& difference, const GPUBuffer& weightA, const GPUBuffer& weightB,
                               uint64_t n) const;

private:
    int32_t mode_;
    EngineFilterContext* engine_ = nullptr;
    int64_t largestJob_ = kLargestJob;
    TileRecord* held_ = nullptr;
};

// The noise level the weight passes read from a channel record (the float at byte 32) for
// the channel whose band tables are given: when the record holds no level there (unset, not a
// number, not positive: the engine's records keep that entry for a channel they do not use),
// it receives the channel's noise sigma at mid level, the root of the five bands' variances
// at entry 128 (0..255 scale); a record with a level keeps it.
void setTemporalNoiseLevel(NoiseParameters& record, std::span<const std::span<const float, 257>, 5> bands);

// The eight floats of a difference launch from a frame's motion record: the gain and offset of
// planes 0, 1 and 2, then two zeros; none gives gains 1 and offsets 0.
std::array<float, 8> differenceCorrections(const NeighbourMotionResult* record);
// Frame A's correction into frame B's brightness scale: gain gA / gB, offset (oA - oB) / gB.
std::array<float, 8> pairCorrections(const NeighbourMotionResult* recordA, const NeighbourMotionResult* recordB);

}  // namespace brelka
