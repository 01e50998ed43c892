// The motion stage of a device slot's filter context: it begins the stage on construction and
// ends it (endStage with target 2) in finish() or, failing that, on destruction. Every user of
// the stage's frame caches raises the busy counter before use and lowers it after; lowering it
// below zero is a broken invariant, reported ("Assertion failed") and raised as GPUError.
//
//   FrameCacheSet caches(context);
//   caches.acquire();
//   GPUPlaneSet source = caches.context().getSourceRGB(image);
//   ... motion kernels ...
//   caches.context().releaseUse(source.use, +1);
//   caches.release();
//   caches.finish();
#pragma once

#include "engine/filter/gpu_filter_context.h"

#include <cstdint>

namespace brelka {

class FrameCacheSet {
public:
    explicit FrameCacheSet(GPUFilterContext& context);
    ~FrameCacheSet();
    FrameCacheSet(const FrameCacheSet&) = delete;
    FrameCacheSet& operator=(const FrameCacheSet&) = delete;

    void acquire();
    void release();
    int64_t busy() const { return busy_; }
    // Ends the motion stage; a second call does nothing.
    void finish();
    bool finished() const { return finished_; }
    GPUFilterContext& context() { return context_; }

private:
    GPUFilterContext& context_;
    int64_t busy_ = 0;
    bool finished_ = false;
};

}  // namespace brelka
