/*
 * Turns set B's slot table into a compile-time list of Metal kernels and ties it to two embedded
 * libraries. createPipelines hands that list to the shared Metal machinery, while the traits
 * supply the library bytes and build the matching leaf class. Both traits functions keep one
 * order: 0 is wf32 and 1 is wf64.
 */
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"

namespace brelka::gpu_programs {
extern const unsigned char kFilterKernelsMetalWf32[];
extern const size_t kFilterKernelsMetalWf32_size;
extern const unsigned char kFilterKernelsMetalWf64[];
extern const size_t kFilterKernelsMetalWf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

// The kernels of the set's slots that have one; entry k of the maximum-thread array belongs
// to slot k + 2.
constexpr std::array<MetalKernelEntry, kGPUFilterKernelSlots.size()> kernelEntries() {
    std::array<MetalKernelEntry, kGPUFilterKernelSlots.size()> entries{};
    for (size_t i = 0; i < entries.size(); ++i) {
        // This index must equal the slot - 2 that dispatch passes to encodeDispatch: slot 5 gives
        // 3 in both places. A slot below 2 would wrap in the 16-bit cast.
        entries[i] = {kGPUFilterKernelSlots[i].kernelName,
                      static_cast<uint16_t>(kGPUFilterKernelSlots[i].slot - 2),
                      kGPUFilterKernelSlots[i].sizePosition};
    }
    return entries;
}
constexpr auto kEntries = kernelEntries();

}  // namespace

bool GPUFilterKernelsMetal::createPipelines(uint8_t device, uint8_t slot,
                                            const std::shared_ptr<platform::metal::Device>& metalDevice,
                                            const std::shared_ptr<platform::metal::Library>& library) {
    return MetalKernelObject::createPipelines(device, slot, metalDevice, library, kEntries);
}

std::array<MetalProgramBlob, 2> GPUFilterKernelsMetalTraits::blobs() {
    using namespace gpu_programs;
    return {MetalProgramBlob{kFilterKernelsMetalWf32, kFilterKernelsMetalWf32_size},
            MetalProgramBlob{kFilterKernelsMetalWf64, kFilterKernelsMetalWf64_size}};
}

std::unique_ptr<GPUFilterKernelsMetal> GPUFilterKernelsMetalTraits::make(int32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUFilterKernelsMetalWf32>();
        case 1: return std::make_unique<GPUFilterKernelsMetalWf64>();
        // Any other variant number gives a null pointer, not an error.
        default: return nullptr;
    }
}

}  // namespace brelka
