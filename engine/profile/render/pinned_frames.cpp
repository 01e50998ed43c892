#include "engine/profile/render/pinned_frames.h"

#include <atomic>

namespace brelka {
namespace {

std::atomic<int64_t> pinnedFrames{0};

}  // namespace

int64_t usePinnedFrames() { return pinnedFrames.load(std::memory_order_acquire); }
void setUsePinnedFrames(int64_t value) { pinnedFrames.store(value, std::memory_order_release); }

}  // namespace brelka
