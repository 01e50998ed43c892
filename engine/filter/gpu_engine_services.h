// What the GPU stages use of the engine: the scoped buffer group of a device memory stack,
// the GPU side of the tile tree, the temporal settings the GPU passes read, the GPU view of
// the filter-mode table, and the filter instance's fields the temporal driver reads.
//
//   GPUBuffer a, b;
//   GPUBufferGroup group(stack, kTag, {{&a, bytes}, {&b, 0}});   // b stays empty
//   ...                                                          // popped on every way out
//
//   while (TileRecord* job = takeNextJob(tree, capacity, minimum, &sequence)) { ... }
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/core/tile_tree.h"
#include "engine/core/validated_settings.h"
#include "engine/filter/job_progress.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/spatial/filter_modes.h"
#include "engine/gpu/gpu_memory_stack.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

namespace brelka {

class Image;

// ---- device buffer groups ------------------------------------------------------------------

// One group of device buffers pushed on a memory stack for the life of a scope: every view
// receives its buffer (a size of 0 leaves it empty); the group is popped when the guard
// leaves scope, also when an exception passes. A failed push raises GPUError and leaves
// nothing pushed.
class GPUBufferGroup {
public:
    GPUBufferGroup(GrowingMemoryStackGPU& stack, uint32_t tag,
                   std::span<const GrowingMemoryStackGPU::Request> requests)
        : stack_(&stack) {
        stack.push(tag, requests);
    }
    GPUBufferGroup(GrowingMemoryStackGPU& stack, uint32_t tag,
                   std::initializer_list<GrowingMemoryStackGPU::Request> requests)
        : GPUBufferGroup(stack, tag,
                         std::span<const GrowingMemoryStackGPU::Request>(requests.begin(), requests.size())) {}
    ~GPUBufferGroup() { release(); }
    GPUBufferGroup(const GPUBufferGroup&) = delete;
    GPUBufferGroup& operator=(const GPUBufferGroup&) = delete;

    // Pops the group now; later calls do nothing.
    void release() {
        if (stack_ != nullptr) std::exchange(stack_, nullptr)->pop();
    }

private:
    GrowingMemoryStackGPU* stack_;
};

// ---- jobs of the tile tree -------------------------------------------------------------------

// The next job for a GPU worker: a tile whose padded area fits `capacity` pixels (the two
// first takes of a tree get the largest fitting tiles, later ones the next fitting tile in
// order); a tile below `minimum` pixels stays for the CPU workers and ends the search with
// none. The tile, its ancestors and its subtree are marked taken; `sequence` (may be null)
// receives the number of tiles handed out before it.
TileRecord* takeNextJob(TileTree& tree, int64_t capacity, int64_t minimum, int64_t* sequence);

// True when the job covers the tree's whole frame.
inline bool jobCoversFrame(const TileTree& tree, const TileRecord& job) {
    return job.width == tree.frameWidth && job.height == tree.frameHeight;
}

// ---- temporal settings ---------------------------------------------------------------------

inline constexpr int kBandTableEntries = 257;
inline constexpr int kBandFactorCount = 5;
// A band factor that leaves its band out of the change measure.
inline constexpr float kFixedBandFactor = 100.0f;

// Copies one band table (257 words) as the engine keeps it.
void copyBandTable(std::span<const float, kBandTableEntries> source, std::span<float, kBandTableEntries> destination);

// The colour-balance scale of the settings: 64 with flicker mode 1, else
// (0.16 x frame flicker threshold) squared (a threshold that is not a number counts as 0).
float temporalSettingsScale(const UserFilterParameters& settings);

// The band factors of the frame weights: the jitter threshold (1 when not positive) on the
// bands the detail mode measures and kFixedBandFactor on the ones it leaves out (detail mode
// 1: the two coarsest, 2: the three finest).
void bandFactors(const UserFilterParameters& settings, std::span<float, kBandFactorCount> out);
// The band factors of the pair weights: five copies of the jitter threshold.
void uniformBandFactors(const UserFilterParameters& settings, std::span<float, kBandFactorCount> out);

// ---- filter modes as the GPU stages see them -------------------------------------------------

// A view of the CPU filter's mode record in the GPU stages' terms.
struct GPUFilterMode {
    uint8_t textured = 0;       // the mask flag: a structure plane is kept
    float detailClamp = 0.0f;   // the weight scale
    int64_t baseBlockSize = 0;  // the first directional stage's radius
    int64_t stage1Size = 0;     // the number of directions
    int64_t stage2Size = 0;     // the second directional stage's radius
    int64_t stage3Size = 0;     // the third directional stage's radius
    int64_t stage4Size = 0;     // the final check's radius
    uint8_t blockMatching = 0;  // the block-matching stage may run
    const float* angles = nullptr;  // stage1Size angles
};

constexpr GPUFilterMode gpuFilterMode(int64_t mode) {
    const FilterMode& m = kFilterModeTable[mode >= 0 && mode < kFilterModes ? static_cast<size_t>(mode) : 0];
    GPUFilterMode v;
    v.textured = m.maskFlag;
    v.detailClamp = m.weightScale;
    v.baseBlockSize = m.stage[0].stageRadius;
    v.stage1Size = m.directionCount;
    v.stage2Size = m.stage[1].stageRadius;
    v.stage3Size = m.stage[2].stageRadius;
    v.stage4Size = m.finalCheckRadius;
    v.blockMatching = m.blockMatching;
    v.angles = m.angle.data();
    return v;
}

// The values the GPU stages were written for.
static_assert([] {
    constexpr uint8_t textured[] = {0, 0, 0, 1, 1};
    constexpr float clamp[] = {1.0f, 1.0f, 1.0f, 0.5f, 0.5f};
    constexpr int64_t base[] = {0, 4, 4, 4, 4}, s1[] = {0, 4, 8, 16, 16}, s2[] = {0, 0, 0, 6, 6},
                      s3[] = {0, 0, 0, 0, 12}, s4[] = {0, 0, 4, 4, 4};
    constexpr uint8_t matching[] = {0, 0, 0, 0, 1};
    for (int m = 0; m < kFilterModes; ++m) {
        const GPUFilterMode v = gpuFilterMode(m);
        if (v.textured != textured[m] || v.detailClamp != clamp[m] || v.baseBlockSize != base[m] ||
            v.stage1Size != s1[m] || v.stage2Size != s2[m] || v.stage3Size != s3[m] || v.stage4Size != s4[m] ||
            v.blockMatching != matching[m])
            return false;
    }
    return true;
}(), "the GPU view of the filter modes");

// The per-level parameters the GPU stages test, read from a plane's noise record for mode
// `mode` and level `level`: 0 the first directional stage's normaliser, 1 the second's, 2 the
// third's, 3 the final check's magnitude. kLevelUnset marks an absent parameter.
float gpuLevelParameter(const NoiseParameters& noise, int64_t mode, int64_t level, int which);
inline constexpr float kAbsentLevelParameter = kLevelUnset;

// ---- the filter instance as the temporal driver sees it --------------------------------------

// The frames of the running temporal stage. Side frame n (1 .. 2N: +k is 2k - 1, -k is 2k)
// has the frame slot frameSlots[n - 1] (negative: missing); frames, excluded and motion are
// indexed by slot. Views of the instance's own records, valid while the stage runs.
struct EngineTemporalFrames {
    std::span<const int64_t> frameSlots;
    std::span<const Image* const> frames;
    std::span<const uint8_t> excluded;  // non-zero: the frame takes no part
    std::span<const NeighbourMotionResult> motion;
};

// What the GPU temporal driver reads of the engine's filter instance (the instance
// implements it; it sits above this library). Everything is the instance's own data.
class EngineFilterContext {
public:
    virtual ~EngineFilterContext() = default;

    // Progress and cancellation of the job.
    virtual JobProgress& jobProgress() = 0;
    // The share of the job's progress the running stage covers.
    virtual float stageProgressShare() = 0;
    virtual EngineTemporalFrames temporalFrames() = 0;
    // The noise model's difference mode (its colour model) and the three channel records.
    virtual int32_t noiseDifferenceMode() = 0;
    virtual std::span<const NoiseParameters, 3> channelNoiseRecords() = 0;
    // Band table `band` (0..4) of channel `channel` (0..2): 257 variances by signal level.
    virtual std::span<const float, kBandTableEntries> bandTable(int channel, int band) = 0;
    virtual const ValidatedSettings& filterSettings() = 0;
    // The temporal radius of the stage as a float (its strength).
    virtual float temporalRadius() = 0;
    // GPU passes in flight and the time (microseconds) the last of them ended.
    virtual std::atomic<int64_t>& gpuBusyCounter() = 0;
    virtual std::atomic<int64_t>& gpuIdleSince() = 0;
    virtual bool gpuFailed() const = 0;
    virtual void setGpuFailed() = 0;
};

}  // namespace brelka
