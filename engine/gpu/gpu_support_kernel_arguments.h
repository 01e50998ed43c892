// The argument descriptions of kernel set D's kernels (gpu_kernel_arguments.h, written as
// gpuArguments text), by slot, in the parameter order of the set's program: a buffer with its element offset behind it is
// read-write, or read-only where the kernel only reads it; a buffer alone is read from its
// start; 64-bit values are 8-byte scalars, 32-bit integers and floats 4-byte ones. Element
// sizes come from the kernels' pointer types. The Metal implementation binds by them and the
// build writes the set's Metal libraries from them.
#pragma once

#include "engine/gpu/gpu_kernel_arguments.h"
#include "engine/gpu/gpu_support_kernels.h"

#include <span>

namespace brelka::support_arguments {

// Slot 9: luma_halve.
inline constexpr auto kLumaHalve = gpuArguments<"w1 r1 4x4">();
// Slot 18: luma_row_mean.
inline constexpr auto kLumaRowMean = gpuArguments<"w1 r1 4x4">();
// Slot 19: luma_mirror_rows.
inline constexpr auto kLumaMirrorRows = gpuArguments<"w1 4x4">();
// Slot 24: luma_mirror_columns.
inline constexpr auto kLumaMirrorColumns = gpuArguments<"w1 4x4">();
// Slot 26: luma_detail_tiles.
inline constexpr auto kLumaDetailTiles = gpuArguments<"w1 r1 4x5">();
// Slot 21: block_means.
inline constexpr auto kBlockMeans = gpuArguments<"r1x3 4x2 w4x3 4x2">();
// Slot 4: level_block_noise.
inline constexpr auto kLevelBlockNoise = gpuArguments<"w4x4 R4 4x2 8 4x2">();
// Slot 6: motion_level_search_a.
inline constexpr auto kMotionLevelSearchA = gpuArguments<"r1x2 4x5 w4 r4x2 8x2 4 8x10 4">();
// Slot 23: motion_level_search_b.
inline constexpr auto kMotionLevelSearchB = gpuArguments<"r1x2 4x5 w4 r4x2 8x2 4 8x10 4">();
// Slot 27: motion_refine_a.
inline constexpr auto kMotionRefineA = gpuArguments<"r1x2 w4 4x5 r4 8x10 4 8x4 4">();
// Slot 29: motion_refine_b.
inline constexpr auto kMotionRefineB = gpuArguments<"r1x2 w4 4x5 r4 8x10 4 8x4 4">();
// Slot 2: motion_smooth.
inline constexpr auto kMotionSmooth = gpuArguments<"r1x2 w4 8x8 4x5 8x4 4">();
// Slot 20: compensate_plane.
inline constexpr auto kCompensatePlane = gpuArguments<"r1 w4 r4x2 8x14 4x5">();
// Slot 22: compensated_means.
inline constexpr auto kCompensatedMeans = gpuArguments<"r1 r4 w4 4x2 8x14 4x2">();
// Slot 13: blend_weights.
inline constexpr auto kBlendWeights = gpuArguments<"w4 8x2 4x5 8x2">();
// Slot 28: blend_reciprocals.
inline constexpr auto kBlendReciprocals = gpuArguments<"w4 8x2 4">();
// Slot 11: normalise_plane.
inline constexpr auto kNormalisePlane = gpuArguments<"w1 4 r4 4">();
// Slot 15: reliability_sums.
inline constexpr auto kReliabilitySums = gpuArguments<"r4 w8 8x2 4">();
// Slot 25: reliability_marks.
inline constexpr auto kReliabilityMarks = gpuArguments<"w4 r8 8x2 4">();
// Slot 14: fit_sums.
inline constexpr auto kFitSums = gpuArguments<"r4x6 w8 8x28 4">();
// Slot 8: fit_record.
inline constexpr auto kFitRecord = gpuArguments<"r4x6 r8 w4 8x34 4x2">();
// Slot 17: temporal_block_sads.
inline constexpr auto kTemporalBlockSads = gpuArguments<"r1x2 w8 8x30 4">();
// Slot 5: temporal_difference.
inline constexpr auto kTemporalDifference = gpuArguments<"r8 w4 8x22 4">();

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

static_assert(describesEverySlot(kGPUSupportKernelSlots, ofSlot));

}  // namespace brelka::support_arguments
