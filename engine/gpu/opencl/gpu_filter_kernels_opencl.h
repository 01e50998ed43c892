// Kernel set B on OpenCL: the base with the set's kernel handles and work-group limits (its
// launch operations are the shared ones of gpu_filter_kernel_launches.h), one leaf per program
// variant, and the module that registers the set with the OpenCL back end.
#pragma once

#include "engine/gpu/gpu_filter_kernel_launches.h"
#include "engine/gpu/opencl/opencl_kernel_set.h"

namespace brelka {

class GPUFilterKernelsOpenCL
    : public OpenCLKernelSetBase<GPUFilterKernelLaunches<GPUFilterKernelsOpenCL>, kGPUFilterKernelCount> {
public:
    bool createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId, cl_program program);

private:
    friend GPUFilterKernelLaunches;
    // A buffer goes to clSetKernelArg as the address of its memory object.
    static const void* bufferValue(const GPUBufferHandle& handle) { return &handle; }
    void dispatch(const GPUFilterKernelSlot& slot, const GPULaunchSize& groups, const GPULaunchSize& local,
                  std::span<const void* const> values, std::span<const GPUKernelArgument> description) const {
        launch(slot.kernelPosition, slot.operation, groups, local, values, description);
    }
};

// The leaves of the four program variants; their programs differ, their kernels do not.
class GPUFilterKernelsOpenCLAddr32Wf32 final : public GPUFilterKernelsOpenCL {};
class GPUFilterKernelsOpenCLAddr32Wf64 final : public GPUFilterKernelsOpenCL {};
class GPUFilterKernelsOpenCLAddr64Wf32 final : public GPUFilterKernelsOpenCL {};
class GPUFilterKernelsOpenCLAddr64Wf64 final : public GPUFilterKernelsOpenCL {};

struct GPUFilterKernelsOpenCLTraits {
    using Set = GPUFilterKernels;
    using Object = GPUFilterKernelsOpenCL;
    static GPUKernelSetTable<GPUFilterKernels>& table() { return filterKernelSets(); }
    static std::array<OpenCLProgramBlob, 4> blobs();
    static std::unique_ptr<GPUFilterKernelsOpenCL> make(uint32_t variant);
};

// registerKernelSet / unregisterKernelSet of set B on OpenCL.
using GPUFilterKernelsOpenCLModule = OpenCLKernelSetModule<GPUFilterKernelsOpenCLTraits>;

}  // namespace brelka
