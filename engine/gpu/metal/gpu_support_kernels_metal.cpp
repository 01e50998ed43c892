/*
 * Connects the support kernels to the Metal machinery: embedded library bytes, a leaf per variant,
 * pipeline creation from a compile-time table and a dispatch by slot. run() is the shared launch
 * step, which takes a ready argument list and adds what the slot determines.
 */
#include "engine/gpu/metal/gpu_support_kernels_metal.h"

#include "engine/gpu/gpu_support_kernel_arguments.h"

namespace brelka::gpu_programs {
extern const unsigned char kSupportKernelsMetalWf32[];
// Holds the length of the array above, whose declaration gives no bound.
extern const size_t kSupportKernelsMetalWf32_size;
extern const unsigned char kSupportKernelsMetalWf64[];
extern const size_t kSupportKernelsMetalWf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

// Entry k of the maximum-thread array and of the work-group sizes belongs to slot k + 2.
constexpr auto kEntries = gpuKernelEntries<MetalKernelEntry>(kGPUSupportKernelSlots);

}  // namespace

bool GPUSupportKernelsMetal::createPipelines(uint8_t device, uint8_t slot,
                                             const std::shared_ptr<platform::metal::Device>& metalDevice,
                                             const std::shared_ptr<platform::metal::Library>& library) {
    return MetalKernelObject::createPipelines(device, slot, metalDevice, library, kEntries);
}

void GPUSupportKernelsMetal::run(int slot, const Size& g, const Size& l, const MetalKernelArguments& arguments) {
    // One lookup yields both the kernel position and the operation, so the two cannot disagree.
    // The slot must have an entry, as the pointer is used directly.
    const GPUSupportKernelSlot* entry = gpuSupportKernelSlot(slot);
    encodeDispatch(entry->position(), g, l, arguments, support_arguments::ofSlot(slot), entry->operation);
}

std::array<MetalProgramBlob, 2> GPUSupportKernelsMetalTraits::blobs() {
    using namespace gpu_programs;
    return {MetalProgramBlob{kSupportKernelsMetalWf32, kSupportKernelsMetalWf32_size},
            MetalProgramBlob{kSupportKernelsMetalWf64, kSupportKernelsMetalWf64_size}};
}

std::unique_ptr<GPUSupportKernelsMetal> GPUSupportKernelsMetalTraits::make(int32_t variant) {
    // Case 0 matches the first blob and case 1 the second; other values produce no object.
    switch (variant) {
        case 0: return std::make_unique<GPUSupportKernelsMetalWf32>();
        case 1: return std::make_unique<GPUSupportKernelsMetalWf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
