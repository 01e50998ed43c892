// The argument descriptions of kernel set C's kernels (gpu_kernel_arguments.h), by slot, in
// the parameter order of the set's program: every buffer is read-write with its element
// offset behind it, element sizes from the kernels' pointer types. The Metal implementation
// binds by them and the build writes the set's Metal libraries from them.
#pragma once

#include "engine/gpu/gpu_kernel_arguments.h"
#include "engine/gpu/gpu_plane_kernels.h"

#include <span>

namespace brelka::plane_arguments {

constexpr GPUArgumentKind kRW = GPUArgumentKind::Buffer;

// Slot 2: plane_add.
inline constexpr GPUKernelArgument kPlaneAdd[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 3: plane_to_bytes.
inline constexpr GPUKernelArgument kPlaneToBytes[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9)};
// Slot 4: row_box_mean_pass.
inline constexpr GPUKernelArgument kRowBoxMeanPass[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 5: scaled_product_add.
inline constexpr GPUKernelArgument kScaledProductAdd[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9),
    gpuScalarArgument(4, 10)};
// Slot 6: row_mean3.
inline constexpr GPUKernelArgument kRowMean3[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 7: row_box_mean_deviation.
inline constexpr GPUKernelArgument kRowBoxMeanDeviation[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 8: reduce2x2.
inline constexpr GPUKernelArgument kReduce2x2[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 9: column_box_mean.
inline constexpr GPUKernelArgument kColumnBoxMean[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 10: fill_bytes.
inline constexpr GPUKernelArgument kFillBytes[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 11: affine_product_add.
inline constexpr GPUKernelArgument kAffineProductAdd[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9),
    gpuScalarArgument(4, 10)};
// Slot 12: weighted_sum3.
inline constexpr GPUKernelArgument kWeightedSum3[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9),
    gpuScalarArgument(4, 10), gpuScalarArgument(4, 11)};
// Slot 13: vector_statistics.
inline constexpr GPUKernelArgument kVectorStatistics[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuBufferArgument(4, 8, 9, kRW),
    gpuOffsetArgument(9), gpuBufferArgument(4, 10, 11, kRW), gpuOffsetArgument(11),
    gpuBufferArgument(4, 12, 13, kRW), gpuOffsetArgument(13), gpuBufferArgument(4, 14, 15, kRW),
    gpuOffsetArgument(15), gpuBufferArgument(4, 16, 17, kRW), gpuOffsetArgument(17),
    gpuBufferArgument(4, 18, 19, kRW), gpuOffsetArgument(19), gpuScalarArgument(4, 20),
    gpuScalarArgument(4, 21), gpuScalarArgument(4, 22), gpuScalarArgument(4, 23)};
// Slot 14: attenuate_by_ratio3.
inline constexpr GPUKernelArgument kAttenuateByRatio3[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuBufferArgument(4, 8, 9, kRW),
    gpuOffsetArgument(9), gpuBufferArgument(4, 10, 11, kRW), gpuOffsetArgument(11), gpuScalarArgument(4, 12),
    gpuScalarArgument(4, 13)};
// Slot 15: row_box_mean.
inline constexpr GPUKernelArgument kRowBoxMean[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 16: plane_multiply.
inline constexpr GPUKernelArgument kPlaneMultiply[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 17: column_box_mean_strips.
inline constexpr GPUKernelArgument kColumnBoxMeanStrips[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 18: column_mean3.
inline constexpr GPUKernelArgument kColumnMean3[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 19: linear_combination.
inline constexpr GPUKernelArgument kLinearCombination[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8)};
// Slot 20: plane_subtract.
inline constexpr GPUKernelArgument kPlaneSubtract[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 21: copy_bytes.
inline constexpr GPUKernelArgument kCopyBytes[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9), gpuScalarArgument(4, 10)};
// Slot 22: plane_max.
inline constexpr GPUKernelArgument kPlaneMax[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// Slot 24: reduce3x3.
inline constexpr GPUKernelArgument kReduce3x3[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8)};
// Slot 25: positive_part_times.
inline constexpr GPUKernelArgument kPositivePartTimes[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9),
    gpuScalarArgument(4, 10), gpuScalarArgument(4, 11)};
// Slot 26: row_box_mean_abs.
inline constexpr GPUKernelArgument kRowBoxMeanAbs[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 27: row_box_mean_2d.
inline constexpr GPUKernelArgument kRowBoxMean2d[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 28: block_statistics32.
inline constexpr GPUKernelArgument kBlockStatistics32[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuBufferArgument(4, 8, 9, kRW),
    gpuOffsetArgument(9), gpuBufferArgument(4, 10, 11, kRW), gpuOffsetArgument(11),
    gpuBufferArgument(4, 12, 13, kRW), gpuOffsetArgument(13), gpuBufferArgument(4, 14, 15, kRW),
    gpuOffsetArgument(15), gpuBufferArgument(4, 16, 17, kRW), gpuOffsetArgument(17),
    gpuBufferArgument(4, 18, 19, kRW), gpuOffsetArgument(19), gpuScalarArgument(4, 20),
    gpuScalarArgument(4, 21), gpuScalarArgument(4, 22), gpuScalarArgument(4, 23)};
// Slot 30: clamped_affine_times.
inline constexpr GPUKernelArgument kClampedAffineTimes[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9), gpuScalarArgument(4, 10)};
// Slot 31: copy_region.
inline constexpr GPUKernelArgument kCopyRegion[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 32: plane_scale.
inline constexpr GPUKernelArgument kPlaneScale[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 33: local_rms3x3.
inline constexpr GPUKernelArgument kLocalRms3x3[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 35: rms_about_values.
inline constexpr GPUKernelArgument kRmsAboutValues[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5, kRW), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, kRW), gpuOffsetArgument(7), gpuBufferArgument(4, 8, 9, kRW),
    gpuOffsetArgument(9), gpuBufferArgument(4, 10, 11, kRW), gpuOffsetArgument(11),
    gpuBufferArgument(4, 12, 13, kRW), gpuOffsetArgument(13), gpuBufferArgument(4, 14, 15, kRW),
    gpuOffsetArgument(15), gpuBufferArgument(4, 16, 17, kRW), gpuOffsetArgument(17),
    gpuScalarArgument(4, 18), gpuScalarArgument(4, 19), gpuScalarArgument(4, 20), gpuScalarArgument(4, 21),
    gpuScalarArgument(4, 22), gpuScalarArgument(4, 23), gpuScalarArgument(4, 24), gpuScalarArgument(4, 25),
    gpuScalarArgument(4, 26), gpuScalarArgument(4, 27)};
// Slot 36: reciprocal_offset.
inline constexpr GPUKernelArgument kReciprocalOffset[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};
// Slot 37: ramp_times.
inline constexpr GPUKernelArgument kRampTimes[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9), gpuScalarArgument(4, 10)};
// Slot 38: plane_ramp.
inline constexpr GPUKernelArgument kPlaneRamp[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9)};
// Slot 39: divide_offset.
inline constexpr GPUKernelArgument kDivideOffset[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// Slot 40: expand_add.
inline constexpr GPUKernelArgument kExpandAdd[] = {
    gpuBufferArgument(4, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8)};
// Slot 41: expand_mask.
inline constexpr GPUKernelArgument kExpandMask[] = {
    gpuBufferArgument(1, 0, 1, kRW), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRW),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6)};

constexpr std::span<const GPUKernelArgument> ofSlot(int slot) {
    switch (slot) {
        case 2: return kPlaneAdd;
        case 3: return kPlaneToBytes;
        case 4: return kRowBoxMeanPass;
        case 5: return kScaledProductAdd;
        case 6: return kRowMean3;
        case 7: return kRowBoxMeanDeviation;
        case 8: return kReduce2x2;
        case 9: return kColumnBoxMean;
        case 10: return kFillBytes;
        case 11: return kAffineProductAdd;
        case 12: return kWeightedSum3;
        case 13: return kVectorStatistics;
        case 14: return kAttenuateByRatio3;
        case 15: return kRowBoxMean;
        case 16: return kPlaneMultiply;
        case 17: return kColumnBoxMeanStrips;
        case 18: return kColumnMean3;
        case 19: return kLinearCombination;
        case 20: return kPlaneSubtract;
        case 21: return kCopyBytes;
        case 22: return kPlaneMax;
        case 24: return kReduce3x3;
        case 25: return kPositivePartTimes;
        case 26: return kRowBoxMeanAbs;
        case 27: return kRowBoxMean2d;
        case 28: return kBlockStatistics32;
        case 30: return kClampedAffineTimes;
        case 31: return kCopyRegion;
        case 32: return kPlaneScale;
        case 33: return kLocalRms3x3;
        case 35: return kRmsAboutValues;
        case 36: return kReciprocalOffset;
        case 37: return kRampTimes;
        case 38: return kPlaneRamp;
        case 39: return kDivideOffset;
        case 40: return kExpandAdd;
        case 41: return kExpandMask;
        default: return {};
    }
}

// Every slot of the set has its description, as long as the launch's argument count.
constexpr bool describesEverySlot() {
    for (const GPUPlaneKernelSlot& slot : kGPUPlaneKernelSlots) {
        const std::span<const GPUKernelArgument> arguments = ofSlot(slot.slot);
        if (arguments.size() != slot.argumentCount || !validKernelArguments(arguments)) return false;
    }
    return true;
}
static_assert(describesEverySlot());

}  // namespace brelka::plane_arguments
