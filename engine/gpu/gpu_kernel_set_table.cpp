/*
 * Finds which device slot the calling thread's GPU context belongs to, and holds the four
 * process-wide tables that launchers index with that slot.
 */
#include "engine/gpu/gpu_kernel_set_table.h"

#include "engine/runtime/fatal_error.h"
#include "engine/gpu/gpu_api.h"

namespace brelka {

// Back ends are asked in index order and the first with thread data answers, so a thread holding
// contexts on two back ends gets the lower index's slot.
uint8_t currentGPUContextSlot() {
    for (int32_t index = kGPUBackEndNone + 1; index < kGPUBackEndCount; ++index) {
        const GPUApi* api = gpuBackEnd(index);
        if (!api) continue;
        if (const GPUApi::BaseThreadData* context = api->currentThreadData()) {
            return context->slotIndex;
        }
    }
    return kNoGPUDevice;
}

void raiseGPUInvariant(const char* message, const char* operation, uint64_t id1, uint64_t id2) {
    reportFatal(kTitleAssertion, message, operation, __LINE__, id1, id2);
    throwGPUError(GPUError(kGPUBackEndNone, kNoGPUDevice, GPUErrorKind::InitModuleFailed, 0, "",
                           operation));
}

GPUKernelSetTable<GPUSADKernels>& sadKernelSets() {
    // Built once on the first call, even when threads race for it, with null entries.
    static GPUKernelSetTable<GPUSADKernels> table;
    return table;
}

GPUKernelSetTable<GPUFilterKernels>& filterKernelSets() {
    static GPUKernelSetTable<GPUFilterKernels> table;
    return table;
}

GPUKernelSetTable<GPUPlaneKernels>& planeKernelSets() {
    static GPUKernelSetTable<GPUPlaneKernels> table;
    return table;
}

GPUKernelSetTable<GPUSupportKernels>& supportKernelSets() {
    static GPUKernelSetTable<GPUSupportKernels> table;
    return table;
}

}  // namespace brelka
