// The argument descriptions of kernel set B's kernels (gpu_kernel_arguments.h), by slot.
// Both implementations of the set bind by them.
#pragma once

#include "engine/gpu/gpu_kernel_arguments.h"

#include <span>

namespace brelka::filter_arguments {

// (buffer, element offset, count): slots 22 (16-byte words) and 28 (4-byte words).
inline constexpr GPUKernelArgument kZeroWords16[] = {gpuBufferArgument(16, 0, 1), gpuOffsetArgument(1),
                                                     gpuScalarArgument(4, 2)};
inline constexpr GPUKernelArgument kZeroWords4[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                    gpuScalarArgument(4, 2)};
// (buffer, element offset, value, count): slots 24 (floats) and 43 (groups of four floats).
inline constexpr GPUKernelArgument kFillFloats[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                    gpuScalarArgument(4, 2), gpuScalarArgument(4, 3)};
inline constexpr GPUKernelArgument kFillFloat4[] = {gpuBufferArgument(16, 0, 1), gpuOffsetArgument(1),
                                                    gpuScalarArgument(4, 2), gpuScalarArgument(4, 3)};

// (destination, offset, source, offset, count): slots 11 (clamped root) and 20 (square).
inline constexpr GPUKernelArgument kClampedRoot[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                     gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
                                                     gpuScalarArgument(4, 4)};
inline constexpr GPUKernelArgument kSquareValues[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                      gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
                                                      gpuScalarArgument(4, 4)};

static_assert(validKernelArguments(kClampedRoot) && validKernelArguments(kSquareValues));
static_assert(validKernelArguments(kZeroWords16) && validKernelArguments(kZeroWords4) &&
              validKernelArguments(kFillFloats) && validKernelArguments(kFillFloat4));

// The description of a slot's kernel; empty for a slot without a kernel.
constexpr std::span<const GPUKernelArgument> ofSlot(int slot) {
    switch (slot) {
        case 11: return kClampedRoot;
        case 20: return kSquareValues;
        case 22: return kZeroWords16;
        case 24: return kFillFloats;
        case 28: return kZeroWords4;
        case 43: return kFillFloat4;
        default: return {};
    }
}

}  // namespace brelka::filter_arguments
