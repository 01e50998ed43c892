#include "engine/filter/gpu_context_factory.h"

#include "engine/filter/gpu_filter_context.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"

namespace brelka {

GPUKernelLimits* CoreGPUContextFactory::createContext(int32_t backEnd, uint8_t device) {
    return GPUKernelLimits::build(backEnd, device).release();
}

void CoreGPUContextFactory::destroyContext(GPUKernelLimits* limits) { delete limits; }

// The per-device context of the GPU filter; its buffers come with the first frame set.
GPUFilterContext* CoreGPUContextFactory::createFrameCache(const void* /*jobSettings*/) {
    return new GPUFilterContext();
}

// `frameSet` is the GPUFrameSetRequest of the GPU stage that starts a frame set.
void CoreGPUContextFactory::prepareFrameCache(GPUFilterContext* context, const void* frameSet) {
    if (context != nullptr && frameSet != nullptr)
        context->beginFrame(*static_cast<const GPUFrameSetRequest*>(frameSet));
}

// After a failed use the slot's memory stack is emptied: the context forgets its buffers
// instead of popping them (a failed stage may have left groups above them).
void CoreGPUContextFactory::resetFrameCache(GPUFilterContext* context) {
    if (context != nullptr) context->reset();
}

void CoreGPUContextFactory::releaseFrameCache(GPUFilterContext* context) {
    if (context != nullptr) context->releaseCaches();
}

void CoreGPUContextFactory::destroyFrameCache(GPUFilterContext* context) {
    if (context == nullptr) return;
    try {
        destroyFrameCacheContents(context);
    } catch (const GPUError&) {
        // Reported where it failed; the buffers go with the slot's memory stack.
        context->reset();
    }
    delete context;
}

void CoreGPUContextFactory::clearBuffer(GPUKernelLimits* limits, const GPUBuffer& buffer) {
    if (!limits) raiseGPUInvariant("clearBuffer without kernel limits", "clearBuffer", 0x6A0C7601, 0);
    launchBufferKernel(*limits, buffer, kClearBytes);
}

}  // namespace brelka
