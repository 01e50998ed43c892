// Kernel set C on Metal: the base over the shared machinery, one leaf per library variant
// ("Metal_wf32", "Metal_wf64") and the module that registers the set with the Metal back
// end. The kernels are the OpenCL road's (same names, same parameters), built into the
// family's Metal libraries at build time; the launch operations are the OpenCL leaf's
// (gpu_plane_kernel_launches.h), their argument lists checked against the kernels'
// descriptions.
#pragma once

#include "engine/gpu/gpu_plane_kernel_launches.h"
#include "engine/gpu/metal/metal_kernel_set.h"

namespace brelka {

class GPUPlaneKernelsMetal
    : public MetalKernelSetBase<GPUPlaneKernelLaunches<GPUPlaneKernelsMetal, MetalKernelArguments>,
                                kGPUPlaneKernelCount> {
public:
    bool createPipelines(uint8_t device, uint8_t slot, const std::shared_ptr<platform::metal::Device>& metalDevice,
                         const std::shared_ptr<platform::metal::Library>& library);

private:
    friend GPUPlaneKernelLaunches;
    // Launches the kernel of a slot of the table with its argument list.
    void run(int slot, const Size& g, const Size& l, const MetalKernelArguments& arguments);
};

// The leaves of the two library variants; their libraries differ, their kernels do not.
class GPUPlaneKernelsMetalWf32 final : public GPUPlaneKernelsMetal {};
class GPUPlaneKernelsMetalWf64 final : public GPUPlaneKernelsMetal {};

struct GPUPlaneKernelsMetalTraits {
    using Set = GPUPlaneKernels;
    using Object = GPUPlaneKernelsMetal;
    static GPUKernelSetTable<GPUPlaneKernels>& table() { return planeKernelSets(); }
    static std::array<MetalProgramBlob, 2> blobs();
    static std::unique_ptr<GPUPlaneKernelsMetal> make(int32_t variant);
};

// registerKernelSet / unregisterKernelSet of set C on Metal.
using GPUPlaneKernelsMetalModule = MetalKernelSetModule<GPUPlaneKernelsMetalTraits>;
inline void registerPlaneKernelsMetal() { GPUPlaneKernelsMetalModule::registerKernelSet(); }
inline void unregisterPlaneKernelsMetal() { GPUPlaneKernelsMetalModule::unregisterKernelSet(); }

}  // namespace brelka
