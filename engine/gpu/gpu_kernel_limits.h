// The launch limits of one device slot's kernel sets, made by the context factory when the
// slot's context is set up. Thread-limit entry k is the k-th 64-bit word of the record; the
// launchers read their kernel's entry by number (docs/gpu-kernels.md lists which kernels
// feed which entry). Entries whose kernels do not exist yet stay 0 and are read by no one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace brelka {

struct GPUKernelLimits {
    static constexpr int kWords = 47;
    // Thread-limit entries (word numbers) in use.
    static constexpr int kBufferKernelEntry = 1;  // buffer kernels of set B, uncapped
    static constexpr int kLumaFillEntry = 3;      // set B's luma fills, capped
    // Set C: the strip kernels (capped at 128) and their rows per work item (fixed), the
    // by-mode kernels of step 1 and of other steps, the composite family, the single
    // kernels.
    static constexpr int kPlaneStripEntry = 28;
    static constexpr int kPlaneStripRowsEntry = 29;
    static constexpr int kPlaneStepOneEntry = 31;
    static constexpr int kPlaneStepEntry = 32;
    static constexpr int kPlaneCompositeEntry = 33;
    static constexpr uint64_t kPlaneStripRows = 16;
    // Set D's cache-stage kernels: the halving, the row mean (capped at 512), the two
    // mirrorings, the detail tiles (capped at 128) and the rows of a tile (fixed).
    static constexpr int kLumaHalveEntry = 40;
    static constexpr int kLumaBlurEntry = 41;
    static constexpr int kLumaMirrorRowsEntry = 42;
    static constexpr int kLumaMirrorColumnsEntry = 43;
    static constexpr int kLumaTileEntry = 44;
    static constexpr int kLumaTileRowsEntry = 45;
    static constexpr uint64_t kLumaTileRows = 16;
    // The caps of set B's limits.
    static constexpr uint64_t kFilterCap = 256;

    // Word 0: back end, device, word flag.
    int32_t backEnd = 0;   // 1 OpenCL, 2 Metal
    uint8_t device = 0;    // the back end's device index
    uint8_t wordFlag = 1;  // always set: buffer kernels work on 16-byte words
    // Words 1 to 46 (word 0, word 34 and word 46 hold the fields around them).
    std::array<uint64_t, kWords> entries{};
    // Word 34.
    int32_t tuningClass = 1;
    uint8_t classFlag = 1;  // always set
    // Word 46: the first three are set only for back end 0 (clear on OpenCL and Metal); the
    // third is read as the prefetch flag, the fourth (always set) as "synchronise once per
    // frame".
    std::array<uint8_t, 4> flags{0, 0, 0, 1};
    static constexpr size_t kPrefetchFlag = 2;
    static constexpr size_t kFrameSyncFlag = 3;

    // The device wants the frames of a pass uploaded ahead of their use.
    bool prefersPrefetch() const { return flags[kPrefetchFlag] != 0; }
    // The device is synchronised once per frame, not after each step of a pass (a pair).
    bool syncsOncePerFrame() const { return flags[kFrameSyncFlag] != 0; }

    uint64_t entry(int word) const {
        return word > 0 && word < kWords ? entries[static_cast<size_t>(word)] : 0;
    }

    // The record of the calling thread's context on that back end, from the kernel sets of
    // its slot; raises GPUError when the slot has no set B. Set C's and set D's entries stay 0
    // when the slot has no such set.
    static std::unique_ptr<GPUKernelLimits> build(int32_t backEnd, uint8_t device);
};

// The tuning class of an OpenCL device's architecture code: 600 to 699 gives 2, 800 or more
// gives 3, everything else 1.
int32_t tuningClassOfArchCode(int32_t archCode);

}  // namespace brelka
