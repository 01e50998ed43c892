// The GPU filter's factory of per-device-slot objects: the kernel limits of a slot's kernel
// sets and the slot's GPUFilterContext (its frame caches).
#pragma once

#include "engine/gpu/gpu_context_factory.h"

namespace brelka {

class CoreGPUContextFactory final : public GPUContextFactory {
public:
    // Bytes that clearBuffer zeroes.
    static constexpr uint64_t kClearBytes = 8388608;

    GPUKernelLimits* createContext(int32_t backEnd, uint8_t device) override;
    void destroyContext(GPUKernelLimits* limits) override;

    GPUFilterContext* createFrameCache(const void* jobSettings) override;
    void prepareFrameCache(GPUFilterContext* context, const void* frameSet) override;
    void resetFrameCache(GPUFilterContext* context) override;
    void releaseFrameCache(GPUFilterContext* context) override;
    void destroyFrameCache(GPUFilterContext* context) override;

    // Zeroes the first 8 MiB of the buffer with the buffer kernel.
    void clearBuffer(GPUKernelLimits* limits, const GPUBuffer& buffer) override;
};

}  // namespace brelka
