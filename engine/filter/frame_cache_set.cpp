#include "engine/filter/frame_cache_set.h"

#include "engine/gpu/gpu_kernel_set_table.h"

namespace brelka {

FrameCacheSet::FrameCacheSet(GPUFilterContext& context) : context_(context) { context_.beginMotionStage(); }

FrameCacheSet::~FrameCacheSet() {
    try {
        finish();
    } catch (...) {
        // Reported where it failed; a destructor has no one to hand it to.
    }
}

void FrameCacheSet::acquire() { ++busy_; }

void FrameCacheSet::release() {
    if (busy_ <= 0)
        raiseGPUInvariant("Frame cache set released more often than acquired", "FrameCacheSet::release", 0x6A0C4831,
                          static_cast<uint64_t>(busy_));
    --busy_;
}

void FrameCacheSet::finish() {
    if (finished_) return;
    finished_ = true;
    context_.endStage(GPUFilterContext::kMotionStage);
}

}  // namespace brelka
