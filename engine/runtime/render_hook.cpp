#include "engine/runtime/render_hook.h"

#include <atomic>

namespace brelka {
namespace {

// Read on every render thread, written at start-up and shutdown.
std::atomic<RenderHook> installedHook{nullptr};

}  // namespace

RenderHook setRenderHook(RenderHook hook) noexcept {
    return installedHook.exchange(hook, std::memory_order_acq_rel);
}

RenderHook renderHook() noexcept { return installedHook.load(std::memory_order_acquire); }

}  // namespace brelka
