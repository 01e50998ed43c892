// Pieces of the GPU motion passes that do not depend on the device kernels: the thread
// priority boost around a run, the scrambling of the noise tables copied into the pass
// object, and the conversion of the device's per-neighbour result records into the
// compensator's.
#pragma once

#include "engine/filter/motion/motion_compensator.h"

#include <cstdint>
#include <span>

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

}  // namespace brelka
