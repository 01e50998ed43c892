// Pieces of the GPU motion passes that do not depend on the device kernels: the thread
// priority boost around a run, the scrambling of the noise tables copied into the pass
// object, and the conversion of the device's per-neighbour result records into the
// compensator's.
#pragma once

#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/motion/motion_geometry.h"
#include "engine/gpu/gpu_support_launchers.h"

#include <cstdint>
#include <span>
#include <vector>

namespace brelka {

// Raises the calling thread's priority by one step for a run when its policy allows it
// (under the default time-sharing policy the maximum equals the current priority, so no
// boost is made) and puts it back afterwards; off() and the destructor undo only a boost that
// was made.
class GpuPriorityBoost {
public:
    GpuPriorityBoost() = default;
    ~GpuPriorityBoost() { off(); }
    GpuPriorityBoost(const GpuPriorityBoost&) = delete;
    GpuPriorityBoost& operator=(const GpuPriorityBoost&) = delete;

    void on();
    void off();
    bool boosted() const { return boosted_; }

private:
    int policy_ = 0;
    int priority_ = 0;
    bool boosted_ = false;
};

// Scrambles a noise table in place (at least three words) as the pass object stores it; the
// kernels undo it with brelka_unscramble_motion_table (engine/gpu/programs/table_masks.h).
void scrambleMotionNoiseTable(std::span<uint32_t> words);
void unscrambleMotionNoiseTable(std::span<uint32_t> words);

// The device's result record of one neighbour: 19 words (76 bytes).
inline constexpr int kDeviceMotionRecordWords = 19;

// Fills the host record from the device record: the three planes' fits (device words 1..4
// then 0 for each group of five), no mean block SAD measured (2147483648), a zero mean
// vector, and the temporal difference (device word 18, unsigned) when the record asked for
// it, else -1. The request bytes of the host record stay as they are.
void convertDeviceMotionRecord(std::span<const uint32_t, kDeviceMotionRecordWords> device,
                               NeighbourMotionResult& host);

// ---- Pass A's block search on the device ----

// The start (in 32-bit words) of each level's block records in one whole-pyramid record
// array; entry levelCount is its size. A record is the CPU's MotionBlock (17 words).
std::vector<uint64_t> motionRecordStarts(const MotionGeometry& geometry);

// The device data of one neighbour's search: the two frames' detail pyramids (levels of the
// geometry), the central frame's block noise in a whole-pyramid float array (laid out by
// blockMeanStarts), and the whole-pyramid record array that receives the blocks.
struct DeviceMotionSearch {
    std::span<const GPULumaPlane> central;
    std::span<const GPULumaPlane> neighbour;
    GPUBuffer noise;    // floats
    GPUBuffer records;  // 32-bit words
};

// The device twin of estimateNeighbourMotion: from topLevel down to level 0, each level's
// block search (prediction from the level above, none at the top), its sub-pixel refinement
// when the level holds a 32 x 32 window, and at level 0 the two smoothing phases when the
// settings ask for them; thresholds as the CPU's (motionThresholds). Queued on the calling
// thread's device; GPUError on a failed launch.
void searchDeviceMotion(MotionInstance& instance, const MotionGeometry& geometry, const DeviceMotionSearch& search,
                        int64_t topLevel);

}  // namespace brelka
