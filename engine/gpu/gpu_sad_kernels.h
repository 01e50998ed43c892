// Kernel set A (`GPUSADKernels`): the kernels of the block-matching (SAD) stage and the
// set's two constant buffers, with the description of each slot that the implementations
// read. Slots are numbered as the set defines them (2 to 11 are launch operations); a slot
// exists with its kernel (docs/gpu-kernels.md is the catalogue).
#pragma once

#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>

namespace brelka {

struct GPUSADKernelSlot {
    int slot;
    const char* kernelName;  // name in the programs
    const char* operation;   // ten-character identifier of the launch operation
    uint8_t argumentCount;   // kernel arguments the launch sets (a buffer counts two)

    constexpr size_t position() const { return static_cast<size_t>(slot - 2); }
};

inline constexpr size_t kGPUSADKernelCount = 10;

// The slots that exist, in creation order.
inline constexpr std::array<GPUSADKernelSlot, 8> kGPUSADKernelSlots = {{
    {2, "direction_selection", "vTuQ52i7ll", 19},
    {3, "contrast_weights", "vilaCM0Kfw", 10},
    {4, "block_accumulate", "vgGe06pBy4", 18},
    {5, "pattern_mean", "vGoa6UqG53", 10},
    {7, "spread_selection", "vZECtXoWst", 18},
    {9, "block_sads16", "vnltVdPr0C", 12},
    {10, "block_sads32", "vudimt15rM", 12},
    {11, "weight_agreement", "vQxWiPxOQO", 12},
}};

constexpr const GPUSADKernelSlot* gpuSADKernelSlot(int slot) {
    for (const GPUSADKernelSlot& entry : kGPUSADKernelSlots) {
        if (entry.slot == slot) return &entry;
    }
    return nullptr;
}

// The constant buffers: buffer 0 holds the pattern displacements (x values in the first
// half, y values in the second; record r, channel c, slot k at entry ((r 5 + c) 8 + k) 32 of
// each half), buffer 1 the direction-bin counts of the two passes.
inline constexpr std::array<uint32_t, 2> kGPUSADConstantCapacity = {30720, 128};
inline constexpr uint32_t kGPUSADPatternHalf = 30720 / 8;  // int32 entries per half

class GPUSADKernels : public GPUKernelSet {
public:
    using Size = GPULaunchSize;
    using Handle = GPUBufferHandle;

    // Slot 5: estimate = the mean of `source` at the `count` displacements from entry
    // `entry` of constant buffer 0 that fall inside the width x height frame (0 where none
    // does); n = width height.
    virtual void patternMean(const Size& g, const Size& l, Handle estimate, int64_t eo,
                             Handle source, int64_t so, uint32_t width, uint32_t height,
                             uint32_t entry, uint32_t count, uint32_t n) = 0;
    // Slots 9 (blocks of 16) and 10 (blocks of 32): one work group per block of the pass's
    // grid over a width x height 8-bit plane of `pitch` bytes whose element offset points
    // at (-n / 4, -n / 4); sads[block stride + i] = SAD of the block against the block
    // displaced by near entry i (x at table[i], y at table[capacity + i]), or 2147483647
    // when that block reaches more than n / 4 pixels outside the plane.
    virtual void blockSADs16(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                             int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                             uint32_t width, uint32_t height, uint32_t count,
                             uint32_t capacity) = 0;
    virtual void blockSADs32(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                             int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                             uint32_t width, uint32_t height, uint32_t count,
                             uint32_t capacity) = 0;

    // Slot 2: per block j < blocks (one work item each), from its SADs against the near list
    // (sads + j sadStride): the direction bin e < dirBins (136 near-list indices per bin from
    // `bins`, the bin's count from constant buffer 1 at entry binBase + e) whose K smallest
    // SADs sum least, among the bins with at least 2K measured entries; its K displacements
    // (x at table[i], y at table[capacity + i]) into lists + j listStride pairs (32 pairs, the
    // others (0, 0)) and e into directions[j] (-1 and an empty list when no bin qualifies).
    virtual void directionSelection(const Size& g, const Size& l, Handle sads, int64_t so,
                                    Handle lists, int64_t lo, Handle directions, int64_t dOff,
                                    Handle bins, int64_t bo, Handle table, int64_t to,
                                    int64_t sadStride, int64_t listStride, int64_t binBase,
                                    uint32_t K, uint32_t dirBins, uint32_t blocks,
                                    uint32_t capacity) = 0;
    // Slot 3: weights[j] = (clamp(c, low, high) - low) / (high - low), c = K sumWorst /
    // (sumBest + 0.00001) / M / strength from sums[2 j], sums[2 j + 1]; 0 when low = high,
    // and never below 0.
    virtual void contrastWeights(const Size& g, const Size& l, Handle sums, int64_t su,
                                 Handle weights, int64_t wo, int64_t K, int64_t M, float low,
                                 float high, float strength, uint32_t blocks) = 0;
    // Slot 11: one work group of (2 r + 1) x (2 r + 1) per block of a columns x rows grid (r
    // from the group size): out[i] = in[i] max(ramp(mean weight of the neighbourhood; limit / 2
    // to limit), ramp(direction agreement; agreementLow to agreementHigh)), directions
    // compared with `tolerance`.
    virtual void weightAgreement(const Size& g, const Size& l, Handle in, int64_t io,
                                 Handle directions, int64_t dOff, Handle out, int64_t oo,
                                 float limit, float agreementLow, float agreementHigh,
                                 float tolerance, uint32_t columns, uint32_t rows) = 0;
    // Slot 7: per block j < blocks (one work item each), from the block's `count` SADs
    // (sads + j sadStride, 2147483647 for unmeasured candidates) against a displacement table
    // (x values, then y values from `capacity`): the K smallest (earlier ones first among
    // equals; (0, 0) where fewer were measured) into lists + j listStride as (dx, dy) byte
    // pairs, and sums[2 j] = their SAD sum, sums[2 j + 1] = the sum of the M largest measured
    // SADs (64-bit). `radius` and the two reserved words are set and ignored.
    virtual void spreadSelection(const Size& g, const Size& l, Handle sads, int64_t so,
                                 Handle lists, int64_t lo, Handle sums, int64_t su, Handle table,
                                 int64_t to, int64_t sadStride, int64_t listStride, int64_t r0,
                                 int64_t r1, uint32_t K, uint32_t M, uint32_t radius,
                                 uint32_t blocks, uint32_t count, uint32_t capacity) = 0;

    // Slot 4: one work item per frame pixel of width x height padded float planes (`pitch`
    // floats per row, the offsets at pixel (0, 0)): destination = norm (packed width x height)
    // times the sum, over the blocks of the pass's grid covering the pixel, of weight x tent x
    // the source at the pixel displaced by each of the block's first `count` pairs (lists of
    // 32 byte pairs per block). code = n | count << 8 | weighted << 16 | source border << 24;
    // unweighted blocks weigh 1, a block of weight 0 adds nothing. Pairs whose displaced block
    // leaves the source's border are skipped and counted into refused[0].
    virtual void blockAccumulate(const Size& g, const Size& l, Handle destination, int64_t dOff,
                                 Handle source, int64_t so, uint32_t width, uint32_t height,
                                 uint32_t pitch, uint32_t code, Handle tent, int64_t to,
                                 Handle lists, int64_t lo, Handle weights, int64_t wo,
                                 Handle norm, int64_t no, Handle refused, int64_t ro) = 0;

    // Writes `bytes` of host data into constant buffer 0 or 1. A size above the buffer's
    // capacity is reported and raised as GPUError, and nothing is written; the buffer grows
    // to the largest size written and never shrinks.
    virtual void uploadConstants(const void* data, int buffer, uint32_t bytes) = 0;
    // Device buffers made for the constants so far (for tests).
    virtual int constantAllocations() const = 0;
};

}  // namespace brelka
