// The kernel-set interfaces: one object per device context holds a set's kernels and
// launches them on the calling thread's current stream. The OpenCL and the Metal road
// implement the same interfaces; the launchers reach the object of the calling thread's
// context through the per-device tables (gpu_kernel_set_table.h).
//
// Every kernel of a set has one launch operation: (groups, local, then the kernel's
// arguments), where a buffer goes as its handle and its element offset. A launch failure
// raises GPUError. Slots are added together with their kernels (docs/gpu-kernels.md).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brelka {

// A three-component launch size: work groups per dimension, or threads per group.
struct GPULaunchSize {
    int32_t x = 1;
    int32_t y = 1;
    int32_t z = 1;

    std::array<int32_t, 3> components() const { return {x, y, z}; }
    bool operator==(const GPULaunchSize&) const = default;
};

class GPUKernelSet {
public:
    virtual ~GPUKernelSet() = default;
    // The maximum threads per group of each kernel, in the set's size-position order.
    virtual const size_t* workGroupSizes() const = 0;
    virtual size_t kernelCount() const = 0;
};

// Kernel set A, `GPUSADKernels`, is declared with its slots in gpu_sad_kernels.h.
class GPUSADKernels;

// Kernel set B, `GPUFilterKernels`, is declared with its slots in gpu_filter_kernels.h.

// Kernel set C, `GPUPlaneKernels`, is declared with its slots in gpu_plane_kernels.h.
class GPUPlaneKernels;

// Kernel set D, `GPUSupportKernels`, is declared with its slots in gpu_support_kernels.h.
class GPUSupportKernels;

// The creation list of a set whose slots store one position (slot - 2) for both the kernel and
// its work-group size (`kernelName`, `position()`), as the back end's entries {name, kernel
// position, size position}.
template <class Entry, class Slot, size_t N>
constexpr std::array<Entry, N> gpuKernelEntries(const std::array<Slot, N>& slots) {
    std::array<Entry, N> entries{};
    for (size_t i = 0; i < N; ++i) {
        const auto position = static_cast<uint16_t>(slots[i].position());
        entries[i] = {slots[i].kernelName, position, position};
    }
    return entries;
}

}  // namespace brelka
