/*
 * Supplies the shared OpenCL kernel set code with the filter family's kernel entries, its four
 * packed programs and the object for each variant. The entries are derived at compile time from
 * kGPUFilterKernelSlots, and createKernels hands them to the base. The program list and the
 * factory must keep the same variant order.
 */
#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"

namespace brelka::gpu_programs {
extern const unsigned char kFilterKernelsAddr32Wf32[];
extern const size_t kFilterKernelsAddr32Wf32_size;
extern const unsigned char kFilterKernelsAddr32Wf64[];
extern const size_t kFilterKernelsAddr32Wf64_size;
extern const unsigned char kFilterKernelsAddr64Wf32[];
extern const size_t kFilterKernelsAddr64Wf32_size;
extern const unsigned char kFilterKernelsAddr64Wf64[];
extern const size_t kFilterKernelsAddr64Wf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

constexpr std::array<OpenCLKernelEntry, kGPUFilterKernelSlots.size()> kernelEntries() {
    std::array<OpenCLKernelEntry, kGPUFilterKernelSlots.size()> entries{};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = {kGPUFilterKernelSlots[i].kernelName, kGPUFilterKernelSlots[i].kernelPosition,
                      kGPUFilterKernelSlots[i].sizePosition};
    }
    return entries;
}
constexpr auto kEntries = kernelEntries();

}  // namespace

// The base function of the same name is hidden here, so the call has to be qualified to reach it.
bool GPUFilterKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                           cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

std::array<OpenCLProgramBlob, 4> GPUFilterKernelsOpenCLTraits::blobs() {
    using namespace gpu_programs;
    // The position is the variant number: Addr selects the pair and Wf the entry within it, so
    // Addr64 with Wf32 is 2 + 0 = 2.
    return {OpenCLProgramBlob{kFilterKernelsAddr32Wf32, kFilterKernelsAddr32Wf32_size},
            OpenCLProgramBlob{kFilterKernelsAddr32Wf64, kFilterKernelsAddr32Wf64_size},
            OpenCLProgramBlob{kFilterKernelsAddr64Wf32, kFilterKernelsAddr64Wf32_size},
            OpenCLProgramBlob{kFilterKernelsAddr64Wf64, kFilterKernelsAddr64Wf64_size}};
}

std::unique_ptr<GPUFilterKernelsOpenCL> GPUFilterKernelsOpenCLTraits::make(uint32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUFilterKernelsOpenCLAddr32Wf32>();
        case 1: return std::make_unique<GPUFilterKernelsOpenCLAddr32Wf64>();
        case 2: return std::make_unique<GPUFilterKernelsOpenCLAddr64Wf32>();
        case 3: return std::make_unique<GPUFilterKernelsOpenCLAddr64Wf64>();
        // A variant above 3 yields null, which the caller has to check.
        default: return nullptr;
    }
}

}  // namespace brelka
