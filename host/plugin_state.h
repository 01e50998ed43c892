// Process-wide state of the plug-in module that the commands share: whether global setdown
// has begun, how many renders are running, and the two notices published for the
// processing-skipped dialog.
#pragma once

#include <atomic>
#include <cstdint>

namespace brelka {

inline constexpr char kCachedProcessedFramesNotice[] =
    "Premiere's preview may still display cached processed frames (due to Premiere's limitation).";
inline constexpr char kCachedUnprocessedFramesNotice[] =
    "Premiere's preview may still display cached unprocessed frames (due to Premiere's limitation).";

struct PluginState {
    // Set at global setdown; renders that start afterwards only copy their input.
    std::atomic<bool> setdownStarted{false};
    // Render commands in progress.
    std::atomic<int64_t> renderBusyCount{0};
    // The notices for the processing-skipped dialog; null until global setup publishes them.
    std::atomic<const char*> cachedFramesText{nullptr};
    std::atomic<const char*> uncachedFramesText{nullptr};
};

PluginState& pluginState();

// Counts one render as busy for its scope.
class RenderBusyScope {
public:
    RenderBusyScope() { pluginState().renderBusyCount.fetch_add(1, std::memory_order_acq_rel); }
    ~RenderBusyScope() { pluginState().renderBusyCount.fetch_sub(1, std::memory_order_acq_rel); }
    RenderBusyScope(const RenderBusyScope&) = delete;
    RenderBusyScope& operator=(const RenderBusyScope&) = delete;
};

}  // namespace brelka
