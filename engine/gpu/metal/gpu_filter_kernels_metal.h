// Kernel set B on Metal: the base over the shared machinery, one leaf per library variant
// ("Metal_wf32", "Metal_wf64") and the module that registers the set with the Metal back
// end. The kernels are the OpenCL road's (same names, same parameters), built into the
// family's Metal libraries at build time; the launch operations are the shared ones of
// gpu_filter_kernel_launches.h.
#pragma once

#include "engine/gpu/gpu_filter_kernel_launches.h"
#include "engine/gpu/metal/metal_kernel_set.h"

namespace brelka {

class GPUFilterKernelsMetal
    : public MetalKernelSetBase<GPUFilterKernelLaunches<GPUFilterKernelsMetal>, kGPUFilterKernelCount> {
public:
    bool createPipelines(uint8_t device, uint8_t slot, const std::shared_ptr<platform::metal::Device>& metalDevice,
                         const std::shared_ptr<platform::metal::Library>& library);

private:
    friend GPUFilterKernelLaunches;
    // A buffer goes to the dispatch as its handle; the kernel of slot k has index k - 2.
    static const void* bufferValue(const GPUBufferHandle& handle) { return handle; }
    void dispatch(const GPUFilterKernelSlot& slot, const GPULaunchSize& groups, const GPULaunchSize& local,
                  std::span<const void* const> values, std::span<const GPUKernelArgument> description) {
        encodeDispatch(static_cast<size_t>(slot.slot - 2), groups, local, values, description);
    }
};

// The leaves of the two library variants; their libraries differ, their kernels do not.
class GPUFilterKernelsMetalWf32 final : public GPUFilterKernelsMetal {};
class GPUFilterKernelsMetalWf64 final : public GPUFilterKernelsMetal {};

struct GPUFilterKernelsMetalTraits {
    using Set = GPUFilterKernels;
    using Object = GPUFilterKernelsMetal;
    static GPUKernelSetTable<GPUFilterKernels>& table() { return filterKernelSets(); }
    static std::array<MetalProgramBlob, 2> blobs();
    static std::unique_ptr<GPUFilterKernelsMetal> make(int32_t variant);
};

// registerKernelSet / unregisterKernelSet of set B on Metal.
using GPUFilterKernelsMetalModule = MetalKernelSetModule<GPUFilterKernelsMetalTraits>;
inline void registerFilterKernelsMetal() { GPUFilterKernelsMetalModule::registerKernelSet(); }
inline void unregisterFilterKernelsMetal() { GPUFilterKernelsMetalModule::unregisterKernelSet(); }

}  // namespace brelka
