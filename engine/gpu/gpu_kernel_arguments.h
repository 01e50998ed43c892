// The argument description of a kernel, shared by the OpenCL and the Metal implementation of
// a kernel set so that the two cannot drift: per argument of the launch operation, in its
// packing order, what it is, its size, the kernel parameter it feeds and, for a buffer, the
// argument that holds its element offset. The Metal road binds by it (its argument-buffer
// index is the OpenCL parameter position) and the build writes the Metal libraries' function
// tables from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelka {

enum class GPUArgumentKind : uint32_t {
    Scalar = 0,            // 1, 2, 4 or 8 bytes copied into the argument buffer
    ElementOffset = 1,     // the element offset of a buffer argument; not bound itself
    Buffer = 2,            // read and write, at size x element offset
    ReadBuffer = 3,        // read only, at size x element offset
    ReadBufferAtZero = 4,  // read only, always at byte offset 0
};

inline constexpr int32_t kNoOffsetArgument = -1;

struct GPUKernelArgument {
    GPUArgumentKind kind = GPUArgumentKind::Scalar;
    uint64_t size = 0;    // scalar: its bytes; buffer: the element size; offset: 8
    uint32_t index = 0;   // the kernel parameter's position (the Metal argument-buffer index)
    int32_t offsetIndex = kNoOffsetArgument;  // buffer: the entry of its element offset

    constexpr bool isBuffer() const {
        return kind == GPUArgumentKind::Buffer || kind == GPUArgumentKind::ReadBuffer ||
               kind == GPUArgumentKind::ReadBufferAtZero;
    }
};

constexpr GPUKernelArgument gpuBufferArgument(uint64_t elementSize, uint32_t index, int32_t offsetEntry,
                                              GPUArgumentKind kind = GPUArgumentKind::Buffer) {
    return {kind, elementSize, index, offsetEntry};
}
constexpr GPUKernelArgument gpuOffsetArgument(uint32_t index) {
    return {GPUArgumentKind::ElementOffset, 8, index, kNoOffsetArgument};
}
constexpr GPUKernelArgument gpuScalarArgument(uint64_t size, uint32_t index) {
    return {GPUArgumentKind::Scalar, size, index, kNoOffsetArgument};
}

// Kinds 0 to 4 only; scalars of 1, 2, 4 or 8 bytes; every offset index -1 or naming an
// entry of kind 1; no two entries feed one parameter. Checked at compile time by each set.
constexpr bool validKernelArguments(std::span<const GPUKernelArgument> arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const GPUKernelArgument& a = arguments[i];
        if (static_cast<uint32_t>(a.kind) > 4) return false;
        if (a.kind == GPUArgumentKind::Scalar && a.size != 1 && a.size != 2 && a.size != 4 && a.size != 8) {
            return false;
        }
        if (a.isBuffer() && a.size == 0) return false;
        if (a.offsetIndex != kNoOffsetArgument) {
            if (!a.isBuffer() || a.offsetIndex < 0 || static_cast<size_t>(a.offsetIndex) >= arguments.size() ||
                arguments[static_cast<size_t>(a.offsetIndex)].kind != GPUArgumentKind::ElementOffset) {
                return false;
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (arguments[j].index == a.index) return false;
        }
    }
    return true;
}

}  // namespace brelka
