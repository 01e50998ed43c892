// The argument descriptions of kernel set D's kernels (gpu_kernel_arguments.h), by slot, in
// the parameter order of the set's program: a buffer with its element offset behind it is
// read-write, or read-only where the kernel only reads it; a buffer alone is read from its
// start; 64-bit values are 8-byte scalars, 32-bit integers and floats 4-byte ones. Element
// sizes come from the kernels' pointer types. The Metal implementation binds by them and the
// build writes the set's Metal libraries from them.
#pragma once

#include "engine/gpu/gpu_kernel_arguments.h"
#include "engine/gpu/gpu_support_kernels.h"

#include <span>

namespace brelka::support_arguments {

constexpr GPUArgumentKind kRW = GPUArgumentKind::Buffer;
constexpr GPUArgumentKind kRead = GPUArgumentKind::ReadBuffer;

// Slot 9: luma_halve.
inline constexpr GPUKernelArgument kLumaHalve[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 18: luma_row_mean.
inline constexpr GPUKernelArgument kLumaRowMean[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 19: luma_mirror_rows.
inline constexpr GPUKernelArgument kLumaMirrorRows[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuScalarArgument(4, 2), gpuScalarArgument(4, 3),
    gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 24: luma_mirror_columns.
inline constexpr GPUKernelArgument kLumaMirrorColumns[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuScalarArgument(4, 2), gpuScalarArgument(4, 3),
    gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 26: luma_detail_tiles.
inline constexpr GPUKernelArgument kLumaDetailTiles[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8)};
// Slot 21: block_means.
inline constexpr GPUKernelArgument kBlockMeans[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(1, 4, 5, kRead), gpuOffsetArgument(5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuBufferArgument(4, 8, 9, kRW), gpuOffsetArgument(9),
    gpuBufferArgument(4, 10, 11, kRW), gpuOffsetArgument(11), gpuBufferArgument(4, 12, 13, kRW),
    gpuOffsetArgument(13), gpuScalarArgument(4, 14), gpuScalarArgument(4, 15)};
// Slot 4: level_block_noise.
inline constexpr GPUKernelArgument kLevelBlockNoise[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuBufferArgument(4, 8, kNoOffsetArgument, kRead),
    gpuScalarArgument(4, 9), gpuScalarArgument(4, 10), gpuScalarArgument(8, 11), gpuScalarArgument(4, 12),
    gpuScalarArgument(4, 13)};
// Slot 6: motion_level_search_a.
inline constexpr GPUKernelArgument kMotionLevelSearchA[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuBufferArgument(4, 9, 10, kRW),
    gpuOffsetArgument(10), gpuBufferArgument(4, 11, 12, kRead), gpuOffsetArgument(12),
    gpuBufferArgument(4, 13, 14, kRead), gpuOffsetArgument(14), gpuScalarArgument(8, 15),
    gpuScalarArgument(8, 16), gpuScalarArgument(4, 17), gpuScalarArgument(8, 18), gpuScalarArgument(8, 19),
    gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(8, 22), gpuScalarArgument(8, 23),
    gpuScalarArgument(8, 24), gpuScalarArgument(8, 25), gpuScalarArgument(8, 26), gpuScalarArgument(8, 27),
    gpuScalarArgument(4, 28)};
// Slot 23: motion_level_search_b.
inline constexpr GPUKernelArgument kMotionLevelSearchB[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuBufferArgument(4, 9, 10, kRW),
    gpuOffsetArgument(10), gpuBufferArgument(4, 11, 12, kRead), gpuOffsetArgument(12),
    gpuBufferArgument(4, 13, 14, kRead), gpuOffsetArgument(14), gpuScalarArgument(8, 15),
    gpuScalarArgument(8, 16), gpuScalarArgument(4, 17), gpuScalarArgument(8, 18), gpuScalarArgument(8, 19),
    gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(8, 22), gpuScalarArgument(8, 23),
    gpuScalarArgument(8, 24), gpuScalarArgument(8, 25), gpuScalarArgument(8, 26), gpuScalarArgument(8, 27),
    gpuScalarArgument(4, 28)};
// Slot 27: motion_refine_a.
inline constexpr GPUKernelArgument kMotionRefineA[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9), gpuScalarArgument(4, 10),
    gpuBufferArgument(4, 11, 12, kRead), gpuOffsetArgument(12), gpuScalarArgument(8, 13),
    gpuScalarArgument(8, 14), gpuScalarArgument(8, 15), gpuScalarArgument(8, 16), gpuScalarArgument(8, 17),
    gpuScalarArgument(8, 18), gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21),
    gpuScalarArgument(8, 22), gpuScalarArgument(4, 23), gpuScalarArgument(8, 24), gpuScalarArgument(8, 25),
    gpuScalarArgument(8, 26), gpuScalarArgument(8, 27), gpuScalarArgument(4, 28)};
// Slot 29: motion_refine_b.
inline constexpr GPUKernelArgument kMotionRefineB[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9), gpuScalarArgument(4, 10),
    gpuBufferArgument(4, 11, 12, kRead), gpuOffsetArgument(12), gpuScalarArgument(8, 13),
    gpuScalarArgument(8, 14), gpuScalarArgument(8, 15), gpuScalarArgument(8, 16), gpuScalarArgument(8, 17),
    gpuScalarArgument(8, 18), gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21),
    gpuScalarArgument(8, 22), gpuScalarArgument(4, 23), gpuScalarArgument(8, 24), gpuScalarArgument(8, 25),
    gpuScalarArgument(8, 26), gpuScalarArgument(8, 27), gpuScalarArgument(4, 28)};
// Slot 2: motion_smooth.
inline constexpr GPUKernelArgument kMotionSmooth[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5), gpuScalarArgument(8, 6),
    gpuScalarArgument(8, 7), gpuScalarArgument(8, 8), gpuScalarArgument(8, 9), gpuScalarArgument(8, 10),
    gpuScalarArgument(8, 11), gpuScalarArgument(8, 12), gpuScalarArgument(8, 13), gpuScalarArgument(4, 14),
    gpuScalarArgument(4, 15), gpuScalarArgument(4, 16), gpuScalarArgument(4, 17), gpuScalarArgument(4, 18),
    gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(8, 22),
    gpuScalarArgument(4, 23)};
// Slot 20: compensate_plane.
inline constexpr GPUKernelArgument kCompensatePlane[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRead), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRead), gpuOffsetArgument(7), gpuScalarArgument(8, 8),
    gpuScalarArgument(8, 9), gpuScalarArgument(8, 10), gpuScalarArgument(8, 11), gpuScalarArgument(8, 12),
    gpuScalarArgument(8, 13), gpuScalarArgument(8, 14), gpuScalarArgument(8, 15), gpuScalarArgument(8, 16),
    gpuScalarArgument(8, 17), gpuScalarArgument(8, 18), gpuScalarArgument(8, 19), gpuScalarArgument(8, 20),
    gpuScalarArgument(8, 21), gpuScalarArgument(4, 22), gpuScalarArgument(4, 23), gpuScalarArgument(4, 24),
    gpuScalarArgument(4, 25), gpuScalarArgument(4, 26)};
// Slot 22: compensated_means.
inline constexpr GPUKernelArgument kCompensatedMeans[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(8, 8), gpuScalarArgument(8, 9), gpuScalarArgument(8, 10),
    gpuScalarArgument(8, 11), gpuScalarArgument(8, 12), gpuScalarArgument(8, 13), gpuScalarArgument(8, 14),
    gpuScalarArgument(8, 15), gpuScalarArgument(8, 16), gpuScalarArgument(8, 17), gpuScalarArgument(8, 18),
    gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(4, 22),
    gpuScalarArgument(4, 23)};
// Slot 13: blend_weights.
inline constexpr GPUKernelArgument kBlendWeights[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuScalarArgument(8, 2), gpuScalarArgument(8, 3),
    gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6), gpuScalarArgument(4, 7),
    gpuScalarArgument(4, 8), gpuScalarArgument(8, 9), gpuScalarArgument(8, 10)};
// Slot 28: blend_reciprocals.
inline constexpr GPUKernelArgument kBlendReciprocals[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuScalarArgument(8, 2), gpuScalarArgument(8, 3),
    gpuScalarArgument(4, 4)};
// Slot 11: normalise_plane.
inline constexpr GPUKernelArgument kNormalisePlane[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuScalarArgument(4, 2),
    gpuBufferArgument(4, 3, 4, kRead), gpuOffsetArgument(4), gpuScalarArgument(4, 5)};
// Slot 15: reliability_sums.
inline constexpr GPUKernelArgument kReliabilitySums[] = {
    gpuBufferArgument(4, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(8, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(8, 4), gpuScalarArgument(8, 5), gpuScalarArgument(4, 6)};
// Slot 25: reliability_marks.
inline constexpr GPUKernelArgument kReliabilityMarks[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(8, 2, 3, kRead),
    gpuOffsetArgument(3), gpuScalarArgument(8, 4), gpuScalarArgument(8, 5), gpuScalarArgument(4, 6)};
// Slot 14: fit_sums.
inline constexpr GPUKernelArgument kFitSums[] = {
    gpuBufferArgument(4, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRead), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRead), gpuOffsetArgument(7), gpuBufferArgument(4, 8, 9, kRead),
    gpuOffsetArgument(9), gpuBufferArgument(4, 10, 11, kRead), gpuOffsetArgument(11),
    gpuBufferArgument(8, 12, 13, kRW), gpuOffsetArgument(13), gpuScalarArgument(8, 14),
    gpuScalarArgument(8, 15), gpuScalarArgument(8, 16), gpuScalarArgument(8, 17), gpuScalarArgument(8, 18),
    gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(8, 22),
    gpuScalarArgument(8, 23), gpuScalarArgument(8, 24), gpuScalarArgument(8, 25), gpuScalarArgument(8, 26),
    gpuScalarArgument(8, 27), gpuScalarArgument(8, 28), gpuScalarArgument(8, 29), gpuScalarArgument(8, 30),
    gpuScalarArgument(8, 31), gpuScalarArgument(8, 32), gpuScalarArgument(8, 33), gpuScalarArgument(8, 34),
    gpuScalarArgument(8, 35), gpuScalarArgument(8, 36), gpuScalarArgument(8, 37), gpuScalarArgument(8, 38),
    gpuScalarArgument(8, 39), gpuScalarArgument(8, 40), gpuScalarArgument(8, 41), gpuScalarArgument(4, 42)};
// Slot 8: fit_record.
inline constexpr GPUKernelArgument kFitRecord[] = {
    gpuBufferArgument(4, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRead), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRead), gpuOffsetArgument(7), gpuBufferArgument(4, 8, 9, kRead),
    gpuOffsetArgument(9), gpuBufferArgument(4, 10, 11, kRead), gpuOffsetArgument(11),
    gpuBufferArgument(8, 12, 13, kRead), gpuOffsetArgument(13), gpuBufferArgument(4, 14, 15, kRW),
    gpuOffsetArgument(15), gpuScalarArgument(8, 16), gpuScalarArgument(8, 17), gpuScalarArgument(8, 18),
    gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(8, 22),
    gpuScalarArgument(8, 23), gpuScalarArgument(8, 24), gpuScalarArgument(8, 25), gpuScalarArgument(8, 26),
    gpuScalarArgument(8, 27), gpuScalarArgument(8, 28), gpuScalarArgument(8, 29), gpuScalarArgument(8, 30),
    gpuScalarArgument(8, 31), gpuScalarArgument(8, 32), gpuScalarArgument(8, 33), gpuScalarArgument(8, 34),
    gpuScalarArgument(8, 35), gpuScalarArgument(8, 36), gpuScalarArgument(8, 37), gpuScalarArgument(8, 38),
    gpuScalarArgument(8, 39), gpuScalarArgument(8, 40), gpuScalarArgument(8, 41), gpuScalarArgument(8, 42),
    gpuScalarArgument(8, 43), gpuScalarArgument(8, 44), gpuScalarArgument(8, 45), gpuScalarArgument(8, 46),
    gpuScalarArgument(8, 47), gpuScalarArgument(8, 48), gpuScalarArgument(8, 49), gpuScalarArgument(4, 50),
    gpuScalarArgument(4, 51)};
// Slot 17: temporal_block_sads.
inline constexpr GPUKernelArgument kTemporalBlockSads[] = {
    gpuBufferArgument(1, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
    gpuOffsetArgument(3), gpuBufferArgument(8, 4, 5, kRW), gpuOffsetArgument(5), gpuScalarArgument(8, 6),
    gpuScalarArgument(8, 7), gpuScalarArgument(8, 8), gpuScalarArgument(8, 9), gpuScalarArgument(8, 10),
    gpuScalarArgument(8, 11), gpuScalarArgument(8, 12), gpuScalarArgument(8, 13), gpuScalarArgument(8, 14),
    gpuScalarArgument(8, 15), gpuScalarArgument(8, 16), gpuScalarArgument(8, 17), gpuScalarArgument(8, 18),
    gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(8, 22),
    gpuScalarArgument(8, 23), gpuScalarArgument(8, 24), gpuScalarArgument(8, 25), gpuScalarArgument(8, 26),
    gpuScalarArgument(8, 27), gpuScalarArgument(8, 28), gpuScalarArgument(8, 29), gpuScalarArgument(8, 30),
    gpuScalarArgument(8, 31), gpuScalarArgument(8, 32), gpuScalarArgument(8, 33), gpuScalarArgument(8, 34),
    gpuScalarArgument(8, 35), gpuScalarArgument(4, 36)};
// Slot 5: temporal_difference.
inline constexpr GPUKernelArgument kTemporalDifference[] = {
    gpuBufferArgument(8, 0, 1, kRead), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(8, 4), gpuScalarArgument(8, 5), gpuScalarArgument(8, 6),
    gpuScalarArgument(8, 7), gpuScalarArgument(8, 8), gpuScalarArgument(8, 9), gpuScalarArgument(8, 10),
    gpuScalarArgument(8, 11), gpuScalarArgument(8, 12), gpuScalarArgument(8, 13), gpuScalarArgument(8, 14),
    gpuScalarArgument(8, 15), gpuScalarArgument(8, 16), gpuScalarArgument(8, 17), gpuScalarArgument(8, 18),
    gpuScalarArgument(8, 19), gpuScalarArgument(8, 20), gpuScalarArgument(8, 21), gpuScalarArgument(8, 22),
    gpuScalarArgument(8, 23), gpuScalarArgument(8, 24), gpuScalarArgument(8, 25), gpuScalarArgument(4, 26)};

constexpr std::span<const GPUKernelArgument> ofSlot(int slot) {
    switch (slot) {
        case 9: return kLumaHalve;
        case 18: return kLumaRowMean;
        case 19: return kLumaMirrorRows;
        case 24: return kLumaMirrorColumns;
        case 26: return kLumaDetailTiles;
        case 21: return kBlockMeans;
        case 4: return kLevelBlockNoise;
        case 6: return kMotionLevelSearchA;
        case 23: return kMotionLevelSearchB;
        case 27: return kMotionRefineA;
        case 29: return kMotionRefineB;
        case 2: return kMotionSmooth;
        case 20: return kCompensatePlane;
        case 22: return kCompensatedMeans;
        case 13: return kBlendWeights;
        case 28: return kBlendReciprocals;
        case 11: return kNormalisePlane;
        case 15: return kReliabilitySums;
        case 25: return kReliabilityMarks;
        case 14: return kFitSums;
        case 8: return kFitRecord;
        case 17: return kTemporalBlockSads;
        case 5: return kTemporalDifference;
        default: return {};
    }
}

// Every slot of the set has its description, as long as the launch's argument count.
constexpr bool describesEverySlot() {
    for (const GPUSupportKernelSlot& slot : kGPUSupportKernelSlots) {
        const std::span<const GPUKernelArgument> arguments = ofSlot(slot.slot);
        if (arguments.size() != slot.argumentCount || !validKernelArguments(arguments)) return false;
    }
    return true;
}
static_assert(describesEverySlot());

}  // namespace brelka::support_arguments
