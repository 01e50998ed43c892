// Kernel set C on OpenCL: the base with the set's kernel handles and work-group limits (its
// launch operations are the shared ones of gpu_plane_kernel_launches.h), one leaf per program
// variant, and the module that registers the set with the OpenCL back end.
#pragma once

#include "engine/gpu/gpu_plane_kernel_launches.h"
#include "engine/gpu/opencl/opencl_kernel_set.h"

namespace brelka {

class GPUPlaneKernelsOpenCL
    : public OpenCLKernelSetBase<GPUPlaneKernelLaunches<GPUPlaneKernelsOpenCL, OpenCLKernelArguments>,
                                 kGPUPlaneKernelCount> {
public:
    bool createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId, cl_program program);

private:
    friend GPUPlaneKernelLaunches;
    // Launches the kernel of a slot of the table with its argument list.
    void run(int slot, const Size& g, const Size& l, const OpenCLKernelArguments& arguments) const;
};

// The leaves of the four program variants; their programs differ, their kernels do not.
class GPUPlaneKernelsOpenCLAddr32Wf32 final : public GPUPlaneKernelsOpenCL {};
class GPUPlaneKernelsOpenCLAddr32Wf64 final : public GPUPlaneKernelsOpenCL {};
class GPUPlaneKernelsOpenCLAddr64Wf32 final : public GPUPlaneKernelsOpenCL {};
class GPUPlaneKernelsOpenCLAddr64Wf64 final : public GPUPlaneKernelsOpenCL {};

struct GPUPlaneKernelsOpenCLTraits {
    using Set = GPUPlaneKernels;
    using Object = GPUPlaneKernelsOpenCL;
    static GPUKernelSetTable<GPUPlaneKernels>& table() { return planeKernelSets(); }
    static std::array<OpenCLProgramBlob, 4> blobs();
    static std::unique_ptr<GPUPlaneKernelsOpenCL> make(uint32_t variant);
};

// registerKernelSet / unregisterKernelSet of set C on OpenCL.
using GPUPlaneKernelsOpenCLModule = OpenCLKernelSetModule<GPUPlaneKernelsOpenCLTraits>;

}  // namespace brelka
