// Kernel set D on OpenCL: the base with the set's kernel handles and work-group limits (its
// launch operations are the shared ones of gpu_support_kernel_launches.h), one leaf per program
// variant, and the module that registers the set with the OpenCL back end.
#pragma once

#include "engine/gpu/gpu_support_kernel_launches.h"
#include "engine/gpu/opencl/opencl_kernel_set.h"

namespace brelka {

class GPUSupportKernelsOpenCL
    : public OpenCLKernelSetBase<GPUSupportKernelLaunches<GPUSupportKernelsOpenCL, OpenCLKernelArguments>,
                                 kGPUSupportKernelCount> {
public:
    bool createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId, cl_program program);

private:
    friend GPUSupportKernelLaunches;
    // Launches the kernel of a slot of the table with its argument list.
    void run(int slot, const Size& g, const Size& l, const OpenCLKernelArguments& arguments) const;
};

// The leaves of the four program variants; their programs differ, their kernels do not.
class GPUSupportKernelsOpenCLAddr32Wf32 final : public GPUSupportKernelsOpenCL {};
class GPUSupportKernelsOpenCLAddr32Wf64 final : public GPUSupportKernelsOpenCL {};
class GPUSupportKernelsOpenCLAddr64Wf32 final : public GPUSupportKernelsOpenCL {};
class GPUSupportKernelsOpenCLAddr64Wf64 final : public GPUSupportKernelsOpenCL {};

struct GPUSupportKernelsOpenCLTraits {
    using Set = GPUSupportKernels;
    using Object = GPUSupportKernelsOpenCL;
    static GPUKernelSetTable<GPUSupportKernels>& table() { return supportKernelSets(); }
    static std::array<OpenCLProgramBlob, 4> blobs();
    static std::unique_ptr<GPUSupportKernelsOpenCL> make(uint32_t variant);
};

// registerKernelSet / unregisterKernelSet of set D on OpenCL.
using GPUSupportKernelsOpenCLModule = OpenCLKernelSetModule<GPUSupportKernelsOpenCLTraits>;

}  // namespace brelka
