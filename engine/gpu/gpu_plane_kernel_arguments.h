// The argument descriptions of kernel set C's kernels (gpu_kernel_arguments.h, written as
// gpuArguments text), by slot, in the parameter order of the set's program: every buffer is read-write with its element
// offset behind it, element sizes from the kernels' pointer types. The Metal implementation
// binds by them and the build writes the set's Metal libraries from them.
#pragma once

#include "engine/gpu/gpu_kernel_arguments.h"
#include "engine/gpu/gpu_plane_kernels.h"

#include <span>

namespace brelka::plane_arguments {

// Slot 2: plane_add.
inline constexpr auto kPlaneAdd = gpuArguments<"w4x2 4x2">();
// Slot 3: plane_to_bytes.
inline constexpr auto kPlaneToBytes = gpuArguments<"w1 w4 4x6">();
// Slot 4: row_box_mean_pass.
inline constexpr auto kRowBoxMeanPass = gpuArguments<"w4x2 4x3">();
// Slot 5: scaled_product_add.
inline constexpr auto kScaledProductAdd = gpuArguments<"w4x4 4x3">();
// Slot 6: row_mean3.
inline constexpr auto kRowMean3 = gpuArguments<"w4x2 4x2">();
// Slot 7: row_box_mean_deviation.
inline constexpr auto kRowBoxMeanDeviation = gpuArguments<"w4x2 4x4">();
// Slot 8: reduce2x2.
inline constexpr auto kReduce2x2 = gpuArguments<"w4x2 4x4">();
// Slot 9: column_box_mean.
inline constexpr auto kColumnBoxMean = gpuArguments<"w4x2 4x3">();
// Slot 10: fill_bytes.
inline constexpr auto kFillBytes = gpuArguments<"w1x2 4x4">();
// Slot 11: affine_product_add.
inline constexpr auto kAffineProductAdd = gpuArguments<"w4x4 4x3">();
// Slot 12: weighted_sum3.
inline constexpr auto kWeightedSum3 = gpuArguments<"w4x4 4x4">();
// Slot 13: vector_statistics.
inline constexpr auto kVectorStatistics = gpuArguments<"w4x10 4x4">();
// Slot 14: attenuate_by_ratio3.
inline constexpr auto kAttenuateByRatio3 = gpuArguments<"w4x6 4x2">();
// Slot 15: row_box_mean.
inline constexpr auto kRowBoxMean = gpuArguments<"w4x2 4x3">();
// Slot 16: plane_multiply.
inline constexpr auto kPlaneMultiply = gpuArguments<"w4x2 4x2">();
// Slot 17: column_box_mean_strips.
inline constexpr auto kColumnBoxMeanStrips = gpuArguments<"w4x2 4x4">();
// Slot 18: column_mean3.
inline constexpr auto kColumnMean3 = gpuArguments<"w4x2 4x2">();
// Slot 19: linear_combination.
inline constexpr auto kLinearCombination = gpuArguments<"w4x2 4x5">();
// Slot 20: plane_subtract.
inline constexpr auto kPlaneSubtract = gpuArguments<"w4x2 4x2">();
// Slot 21: copy_bytes.
inline constexpr auto kCopyBytes = gpuArguments<"w1x2 4x7">();
// Slot 22: plane_max.
inline constexpr auto kPlaneMax = gpuArguments<"w4x2 4x2">();
// Slot 24: reduce3x3.
inline constexpr auto kReduce3x3 = gpuArguments<"w4x2 4x5">();
// Slot 25: positive_part_times.
inline constexpr auto kPositivePartTimes = gpuArguments<"w4x4 4x4">();
// Slot 26: row_box_mean_abs.
inline constexpr auto kRowBoxMeanAbs = gpuArguments<"w4x2 4x4">();
// Slot 27: row_box_mean_2d.
inline constexpr auto kRowBoxMean2d = gpuArguments<"w4x2 4x3">();
// Slot 28: block_statistics32.
inline constexpr auto kBlockStatistics32 = gpuArguments<"w4x10 4x4">();
// Slot 30: clamped_affine_times.
inline constexpr auto kClampedAffineTimes = gpuArguments<"w4x2 4x7">();
// Slot 31: copy_region.
inline constexpr auto kCopyRegion = gpuArguments<"w4x2 4x3">();
// Slot 32: plane_scale.
inline constexpr auto kPlaneScale = gpuArguments<"w4x2 4x3">();
// Slot 33: local_rms3x3.
inline constexpr auto kLocalRms3x3 = gpuArguments<"w4x2 4x3">();
// Slot 35: rms_about_values.
inline constexpr auto kRmsAboutValues = gpuArguments<"w4x9 4x10">();
// Slot 36: reciprocal_offset.
inline constexpr auto kReciprocalOffset = gpuArguments<"w4x2 4x3">();
// Slot 37: ramp_times.
inline constexpr auto kRampTimes = gpuArguments<"w4x2 4x7">();
// Slot 38: plane_ramp.
inline constexpr auto kPlaneRamp = gpuArguments<"w4x2 4x6">();
// Slot 39: divide_offset.
inline constexpr auto kDivideOffset = gpuArguments<"w4x2 4x4">();
// Slot 40: expand_add.
inline constexpr auto kExpandAdd = gpuArguments<"w4x2 4x5">();
// Slot 41: expand_mask.
inline constexpr auto kExpandMask = gpuArguments<"w1x2 4x3">();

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

static_assert(describesEverySlot(kGPUPlaneKernelSlots, ofSlot));

}  // namespace brelka::plane_arguments
