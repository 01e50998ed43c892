/*
 * Gives kernel set D its OpenCL form: it creates the set's kernels from the slot table, launches
 * them and supplies the program and object of each variant. The shared launch operations reach
 * OpenCL through run, so createKernels has to succeed first. The variant number ties blobs and
 * make together: entry i of the one belongs to the object the other makes for i.
 */
#include "engine/gpu/opencl/gpu_support_kernels_opencl.h"

namespace brelka::gpu_programs {
extern const unsigned char kSupportKernelsAddr32Wf32[];
extern const size_t kSupportKernelsAddr32Wf32_size;
extern const unsigned char kSupportKernelsAddr32Wf64[];
extern const size_t kSupportKernelsAddr32Wf64_size;
extern const unsigned char kSupportKernelsAddr64Wf32[];
extern const size_t kSupportKernelsAddr64Wf32_size;
extern const unsigned char kSupportKernelsAddr64Wf64[];
extern const size_t kSupportKernelsAddr64Wf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

constexpr auto kEntries = gpuKernelEntries<OpenCLKernelEntry>(kGPUSupportKernelSlots);

}  // namespace

bool GPUSupportKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                            cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

// Arguments are numbered by their place in the list, so the caller's order must be the kernel's
// parameter order. The table row supplies the handle position and the operation name used in
// errors.
void GPUSupportKernelsOpenCL::run(int slot, const Size& g, const Size& l,
                                  const OpenCLKernelArguments& arguments) const {
    const GPUSupportKernelSlot* entry = gpuSupportKernelSlot(slot);
    // Every caller names a slot of the table with its own argument list.
    launch(entry->position(), entry->operation, g, l, arguments.list());
}

std::array<OpenCLProgramBlob, 4> GPUSupportKernelsOpenCLTraits::blobs() {
    using namespace gpu_programs;
    return {OpenCLProgramBlob{kSupportKernelsAddr32Wf32, kSupportKernelsAddr32Wf32_size},
            OpenCLProgramBlob{kSupportKernelsAddr32Wf64, kSupportKernelsAddr32Wf64_size},
            OpenCLProgramBlob{kSupportKernelsAddr64Wf32, kSupportKernelsAddr64Wf32_size},
            OpenCLProgramBlob{kSupportKernelsAddr64Wf64, kSupportKernelsAddr64Wf64_size}};
}

// Null for a number outside 0 to 3, which the caller must handle.
std::unique_ptr<GPUSupportKernelsOpenCL> GPUSupportKernelsOpenCLTraits::make(uint32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUSupportKernelsOpenCLAddr32Wf32>();
        case 1: return std::make_unique<GPUSupportKernelsOpenCLAddr32Wf64>();
        case 2: return std::make_unique<GPUSupportKernelsOpenCLAddr64Wf32>();
        case 3: return std::make_unique<GPUSupportKernelsOpenCLAddr64Wf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
