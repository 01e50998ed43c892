/*
 * Supplies the embedded Metal libraries for the plane kernels, creates the leaf for a variant and
 * launches kernels by slot number. The compile-time entry table feeds pipeline creation, while
 * run() looks the slot up again to find the position, argument description and operation for the
 * dispatch.
 */
#include "engine/gpu/metal/gpu_plane_kernels_metal.h"

#include "engine/gpu/gpu_plane_kernel_arguments.h"

namespace brelka::gpu_programs {
extern const unsigned char kPlaneKernelsMetalWf32[];
extern const size_t kPlaneKernelsMetalWf32_size;
extern const unsigned char kPlaneKernelsMetalWf64[];
extern const size_t kPlaneKernelsMetalWf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

// Entry k of the maximum-thread array and of the work-group sizes belongs to slot k + 2.
constexpr auto kEntries = gpuKernelEntries<MetalKernelEntry>(kGPUPlaneKernelSlots);

}  // namespace

bool GPUPlaneKernelsMetal::createPipelines(uint8_t device, uint8_t slot,
                                           const std::shared_ptr<platform::metal::Device>& metalDevice,
                                           const std::shared_ptr<platform::metal::Library>& library) {
    // The qualification is needed: this method hides the base's five-argument overload of the same
    // name.
    return MetalKernelObject::createPipelines(device, slot, metalDevice, library, kEntries);
}

void GPUPlaneKernelsMetal::run(int slot, const Size& g, const Size& l, const MetalKernelArguments& arguments) {
    // The entry is dereferenced at once, so slot must be one that the table holds.
    const GPUPlaneKernelSlot* entry = gpuPlaneKernelSlot(slot);
    encodeDispatch(entry->position(), g, l, arguments, plane_arguments::ofSlot(slot), entry->operation);
}

std::array<MetalProgramBlob, 2> GPUPlaneKernelsMetalTraits::blobs() {
    using namespace gpu_programs;
    return {MetalProgramBlob{kPlaneKernelsMetalWf32, kPlaneKernelsMetalWf32_size},
            MetalProgramBlob{kPlaneKernelsMetalWf64, kPlaneKernelsMetalWf64_size}};
}

std::unique_ptr<GPUPlaneKernelsMetal> GPUPlaneKernelsMetalTraits::make(int32_t variant) {
    // Variant numbers follow the order of blobs(); any other number, such as 2 or -1, gives null.
    switch (variant) {
        case 0: return std::make_unique<GPUPlaneKernelsMetalWf32>();
        case 1: return std::make_unique<GPUPlaneKernelsMetalWf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
