/*
 * Condenses the work-group sizes of the kernels into one table of limits, where kernels that share
 * an entry are held to the smallest of them. The filter kernels are read first and are required;
 * the plane and support kernels add their entries only if the current context has them. The
 * context to be measured must therefore be current when the build runs.
 */
#include "engine/gpu/gpu_kernel_limits.h"

#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_kernels.h"
#include "engine/gpu/gpu_support_kernels.h"

#include <algorithm>

namespace brelka {

int32_t tuningClassOfArchCode(int32_t archCode) {
    // Codes 700 to 799 lie between the two ranges and get class 1, as do those below 600.
    if (archCode >= 600 && archCode <= 699) return 2;
    if (archCode >= 800) return 3;
    return 1;
}

std::unique_ptr<GPUKernelLimits> GPUKernelLimits::build(int32_t backEnd, uint8_t device) {
    auto limits = std::make_unique<GPUKernelLimits>();
    limits->backEnd = backEnd;
    limits->device = device;
    const bool realBackEnd = backEnd != kGPUBackEndNone;
    // The first three flags are 1 only without a back end; the fourth is 1 in both cases.
    limits->flags = {uint8_t{!realBackEnd}, uint8_t{!realBackEnd}, uint8_t{!realBackEnd}, 1};

    GPUApi* api = gpuBackEnd(backEnd);
    limits->tuningClass =
        backEnd == kGPUBackEndOpenCL && api ? tuningClassOfArchCode(api->getCurrentDeviceArchCode()) : 1;

    // Each entry holds the smallest limit of the kernels whose launchers read it.
    const GPUFilterKernels& filter = filterKernelSets().current("GPUKernelLimits::build");
    const size_t* sizes = filter.workGroupSizes();
    for (const GPUFilterKernelSlot& slot : kGPUFilterKernelSlots) {
        if (slot.limitEntry <= 0) continue;
        uint64_t limit = sizes[slot.sizePosition];
        if (slot.limitCapped) limit = std::min(limit, kFilterCap);
        uint64_t& entry = limits->entries[static_cast<size_t>(slot.limitEntry)];
        // Zero marks an entry not yet set, so the first limit is taken as it is; 256 followed by
        // 128 leaves 128.
        entry = entry == 0 ? limit : std::min(entry, limit);
    }

    if (const GPUPlaneKernels* plane = planeKernelSets().at(currentGPUContextSlot())) {
        const size_t* planeSizes = plane->workGroupSizes();
        for (const GPUPlaneKernelSlot& slot : kGPUPlaneKernelSlots) {
            if (slot.limitEntry <= 0) continue;
            const uint64_t limit = std::min<uint64_t>(planeSizes[slot.position()], slot.limitCap);
            uint64_t& entry = limits->entries[static_cast<size_t>(slot.limitEntry)];
            entry = entry == 0 ? limit : std::min(entry, limit);
        }
        // Written after the loop, so this fixed row count replaces anything folded into the entry.
        limits->entries[kPlaneStripRowsEntry] = kPlaneStripRows;
    }

    if (const GPUSupportKernels* support = supportKernelSets().at(currentGPUContextSlot())) {
        const size_t* supportSizes = support->workGroupSizes();
        for (const GPUSupportKernelSlot& slot : kGPUSupportKernelSlots) {
            if (slot.limitEntry <= 0) continue;
            uint64_t limit = supportSizes[slot.position()];
            // A cap of 0 means uncapped here, whereas the plane loop applies its cap to every slot
            // it reads.
            if (slot.limitCap != 0) limit = std::min<uint64_t>(limit, slot.limitCap);
            uint64_t& entry = limits->entries[static_cast<size_t>(slot.limitEntry)];
            entry = entry == 0 ? limit : std::min(entry, limit);
        }
        limits->entries[kLumaTileRowsEntry] = kLumaTileRows;
    }
    return limits;
}

}  // namespace brelka
