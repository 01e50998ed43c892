// What the device manager asks of the GPU filter for every device slot. The manager only
// stores and frees the objects it gets; what they hold is the factory's business.
#pragma once

#include "engine/gpu/gpu_types.h"

#include <cstdint>

namespace brelka {

struct GPUKernelLimits;   // launch limits of a slot's kernel sets
class GPUFilterContext;   // per-device context of the GPU filter (its frame caches)

class GPUContextFactory {
public:
    virtual ~GPUContextFactory() = default;

    // The kernel-set data of a new device slot; called on the thread that holds the slot's
    // fresh context. May raise GPUError.
    virtual GPUKernelLimits* createContext(int32_t backEnd, uint8_t device) = 0;
    virtual void destroyContext(GPUKernelLimits* limits) = 0;  // null allowed

    // The per-device object of the slot, made for the first job that uses the slot with that
    // job's settings (passed through unchanged). May raise GPUError.
    virtual GPUFilterContext* createFrameCache(const void* jobSettings) = 0;
    virtual void prepareFrameCache(GPUFilterContext* context, const void* frameSet) = 0;
    // Drops the per-frame state after a failed use of the slot (null allowed).
    virtual void resetFrameCache(GPUFilterContext* context) = 0;
    virtual void releaseFrameCache(GPUFilterContext* context) = 0;
    virtual void destroyFrameCache(GPUFilterContext* context) = 0;  // null allowed

    virtual void clearBuffer(GPUKernelLimits* limits, const GPUBuffer& buffer) = 0;
};

}  // namespace brelka
