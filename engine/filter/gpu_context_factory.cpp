#include "engine/filter/gpu_context_factory.h"

#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"

namespace brelka {

GPUKernelLimits* CoreGPUContextFactory::createContext(int32_t backEnd, uint8_t device) {
    return GPUKernelLimits::build(backEnd, device).release();
}

void CoreGPUContextFactory::destroyContext(GPUKernelLimits* limits) { delete limits; }

// The frame caches of the GPU filter do not exist yet: a slot has none.
GPUFilterContext* CoreGPUContextFactory::createFrameCache(const void* /*jobSettings*/) {
    return nullptr;
}
void CoreGPUContextFactory::prepareFrameCache(GPUFilterContext* /*context*/, const void* /*frameSet*/) {}
void CoreGPUContextFactory::resetFrameCache(GPUFilterContext* /*context*/) {}
void CoreGPUContextFactory::releaseFrameCache(GPUFilterContext* /*context*/) {}
void CoreGPUContextFactory::destroyFrameCache(GPUFilterContext* /*context*/) {}

void CoreGPUContextFactory::clearBuffer(GPUKernelLimits* limits, const GPUBuffer& buffer) {
    if (!limits) raiseGPUInvariant("clearBuffer without kernel limits", "clearBuffer", 0x6A0C7601, 0);
    launchBufferKernel(*limits, buffer, kClearBytes);
}

}  // namespace brelka
