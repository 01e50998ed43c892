/*
 * Supplies the plane kernels' OpenCL program in four variants of address and wavefront width and
 * makes the kernel object that belongs to a variant. A table built at compile time from the shared
 * slot list serves to create the kernels, and run looks up the same list when it launches one.
 */
#include "engine/gpu/opencl/gpu_plane_kernels_opencl.h"

namespace brelka::gpu_programs {
// A const object at namespace scope is private to its source file unless declared extern, so the
// definitions need external linkage as well. The sizes are separate because sizeof cannot be
// applied to an array of unknown length.
extern const unsigned char kPlaneKernelsAddr32Wf32[];
extern const size_t kPlaneKernelsAddr32Wf32_size;
extern const unsigned char kPlaneKernelsAddr32Wf64[];
extern const size_t kPlaneKernelsAddr32Wf64_size;
extern const unsigned char kPlaneKernelsAddr64Wf32[];
extern const size_t kPlaneKernelsAddr64Wf32_size;
extern const unsigned char kPlaneKernelsAddr64Wf64[];
extern const size_t kPlaneKernelsAddr64Wf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

constexpr auto kEntries = gpuKernelEntries<OpenCLKernelEntry>(kGPUPlaneKernelSlots);

}  // namespace

bool GPUPlaneKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                          cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

void GPUPlaneKernelsOpenCL::run(int slot, const Size& g, const Size& l,
                                const OpenCLKernelArguments& arguments) const {
    // Translates the slot number into the kernel's position and operation name, which launch
    // needs.
    const GPUPlaneKernelSlot* entry = gpuPlaneKernelSlot(slot);
    // Every caller names a slot of the table with its own argument list.
    launch(entry->position(), entry->operation, g, l, arguments.list());
}

std::array<OpenCLProgramBlob, 4> GPUPlaneKernelsOpenCLTraits::blobs() {
    using namespace gpu_programs;
    // The order must match the cases in make: place 2 and case 2 are both Addr64Wf32.
    return {OpenCLProgramBlob{kPlaneKernelsAddr32Wf32, kPlaneKernelsAddr32Wf32_size},
            OpenCLProgramBlob{kPlaneKernelsAddr32Wf64, kPlaneKernelsAddr32Wf64_size},
            OpenCLProgramBlob{kPlaneKernelsAddr64Wf32, kPlaneKernelsAddr64Wf32_size},
            OpenCLProgramBlob{kPlaneKernelsAddr64Wf64, kPlaneKernelsAddr64Wf64_size}};
}

std::unique_ptr<GPUPlaneKernelsOpenCL> GPUPlaneKernelsOpenCLTraits::make(uint32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUPlaneKernelsOpenCLAddr32Wf32>();
        case 1: return std::make_unique<GPUPlaneKernelsOpenCLAddr32Wf64>();
        case 2: return std::make_unique<GPUPlaneKernelsOpenCLAddr64Wf32>();
        case 3: return std::make_unique<GPUPlaneKernelsOpenCLAddr64Wf64>();
        // A number outside 0 to 3 gives null instead of an error.
        default: return nullptr;
    }
}

}  // namespace brelka
