// The argument descriptions of kernel set A's kernels (gpu_kernel_arguments.h), by slot, in
// the parameter order of the set's program. The Metal implementation binds by them and the
// build writes the set's Metal libraries from them.
#pragma once

#include "engine/gpu/gpu_kernel_arguments.h"
#include "engine/gpu/gpu_sad_kernels.h"

#include <span>

namespace brelka::sad_arguments {

constexpr GPUArgumentKind kRead = GPUArgumentKind::ReadBuffer;

// (estimate, offset, source, offset, patterns, width, height, entry, count, n): slot 5; the
// patterns are constant buffer 0, read from its start.
inline constexpr GPUKernelArgument kPatternMean[] = {
    gpuBufferArgument(4, 0, 1),        gpuOffsetArgument(1),
    gpuBufferArgument(4, 2, 3, kRead), gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, kNoOffsetArgument, GPUArgumentKind::ReadBufferAtZero),
    gpuScalarArgument(4, 5),           gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7),           gpuScalarArgument(4, 8),
    gpuScalarArgument(4, 9)};

// (plane, offset, sads, offset, table, offset, pitch, stride, width, height, count,
// capacity): slots 9 and 10.
inline constexpr GPUKernelArgument kBlockSADs[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3),
    gpuOffsetArgument(3),              gpuBufferArgument(4, 4, 5, kRead), gpuOffsetArgument(5),
    gpuScalarArgument(8, 6),           gpuScalarArgument(8, 7), gpuScalarArgument(4, 8),
    gpuScalarArgument(4, 9),           gpuScalarArgument(4, 10), gpuScalarArgument(4, 11)};

// (sads, offset, lists, offset, sums, offset, table, offset, sadStride, listStride, r0, r1,
// K, M, radius, blocks, count, capacity): slot 7.
inline constexpr GPUKernelArgument kSpreadSelection[] = {
    gpuBufferArgument(4, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3),
    gpuOffsetArgument(3),              gpuBufferArgument(8, 4, 5), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRead), gpuOffsetArgument(7), gpuScalarArgument(8, 8),
    gpuScalarArgument(8, 9),           gpuScalarArgument(8, 10), gpuScalarArgument(8, 11),
    gpuScalarArgument(4, 12),          gpuScalarArgument(4, 13), gpuScalarArgument(4, 14),
    gpuScalarArgument(4, 15),          gpuScalarArgument(4, 16), gpuScalarArgument(4, 17)};

// (sads, offset, lists, offset, directions, offset, bins, offset, table, offset, bin counts,
// sadStride, listStride, binBase, binRow, K, dirBins, blocks, capacity): slot 2; the bin
// counts are constant buffer 1, read from its start.
inline constexpr GPUKernelArgument kDirectionSelection[] = {
    gpuBufferArgument(4, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3),
    gpuOffsetArgument(3),              gpuBufferArgument(4, 4, 5), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRead), gpuOffsetArgument(7), gpuBufferArgument(4, 8, 9, kRead),
    gpuOffsetArgument(9),
    gpuBufferArgument(4, 10, kNoOffsetArgument, GPUArgumentKind::ReadBufferAtZero),
    gpuScalarArgument(8, 11),          gpuScalarArgument(8, 12), gpuScalarArgument(8, 13),
    gpuScalarArgument(8, 14),          gpuScalarArgument(4, 15), gpuScalarArgument(4, 16),
    gpuScalarArgument(4, 17),          gpuScalarArgument(4, 18)};

// (sums, offset, weights, offset, K, M, low, high, strength, blocks): slot 3.
inline constexpr GPUKernelArgument kContrastWeights[] = {
    gpuBufferArgument(8, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3),
    gpuOffsetArgument(3),              gpuScalarArgument(8, 4), gpuScalarArgument(8, 5),
    gpuScalarArgument(4, 6),           gpuScalarArgument(4, 7), gpuScalarArgument(4, 8),
    gpuScalarArgument(4, 9)};

// (in, offset, directions, offset, out, offset, limit, agreementLow, agreementHigh,
// tolerance, columns, rows): slot 11.
inline constexpr GPUKernelArgument kWeightAgreement[] = {
    gpuBufferArgument(4, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRead),
    gpuOffsetArgument(3),              gpuBufferArgument(4, 4, 5), gpuOffsetArgument(5),
    gpuScalarArgument(4, 6),           gpuScalarArgument(4, 7), gpuScalarArgument(4, 8),
    gpuScalarArgument(4, 9),           gpuScalarArgument(4, 10), gpuScalarArgument(4, 11)};

// (destination, offset, source, offset, width, height, pitch, code, tent, offset, lists,
// offset, weights, offset, norm, offset, refused, offset): slot 4.
inline constexpr GPUKernelArgument kBlockAccumulate[] = {
    gpuBufferArgument(4, 0, 1),          gpuOffsetArgument(1),
    gpuBufferArgument(4, 2, 3, kRead),   gpuOffsetArgument(3),
    gpuScalarArgument(4, 4),             gpuScalarArgument(4, 5),
    gpuScalarArgument(4, 6),             gpuScalarArgument(4, 7),
    gpuBufferArgument(4, 8, 9, kRead),   gpuOffsetArgument(9),
    gpuBufferArgument(1, 10, 11, kRead), gpuOffsetArgument(11),
    gpuBufferArgument(4, 12, 13, kRead), gpuOffsetArgument(13),
    gpuBufferArgument(4, 14, 15, kRead), gpuOffsetArgument(15),
    gpuBufferArgument(4, 16, 17),        gpuOffsetArgument(17)};

constexpr std::span<const GPUKernelArgument> ofSlot(int slot) {
    switch (slot) {
        case 2: return kDirectionSelection;
        case 3: return kContrastWeights;
        case 4: return kBlockAccumulate;
        case 5: return kPatternMean;
        case 7: return kSpreadSelection;
        case 9:
        case 10: return kBlockSADs;
        case 11: return kWeightAgreement;
        default: return {};
    }
}

static_assert(describesEverySlot(kGPUSADKernelSlots, ofSlot));

}  // namespace brelka::sad_arguments
