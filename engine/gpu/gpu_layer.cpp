/*
 * Runs one device manager for the whole process and puts the application's hooks around each back
 * end's start-up. initGpuLayer wraps the registered back ends with guardedEntry, starts a new
 * manager from them, and only then publishes manager and log together. Hooks, components, manager
 * and log share one state record behind a single mutex, which is held for short copies and swaps
 * and not while a back end starts or stops.
 */
#include "engine/gpu/gpu_layer.h"

#include "engine/runtime/system_info.h"
#include "engine/runtime/thread_counts.h"
#include "engine/gpu/gpu_error.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace brelka {
namespace {

constexpr char kMetalNeedsNewerSystem[] =
    "MacOS 11.0 or newer is required for Metal support in Brelka Video.\n";

struct LayerState {
    std::mutex mutex;
    GpuDetectionHooks hooks;
    GpuLayerComponents components;
    std::unique_ptr<GPUManager> manager;
    std::string log;
};

LayerState& state() {
    static LayerState* layer = new LayerState();  // lives until the process ends
    return *layer;
}

// Answers a copy, so that callers run the hooks after the lock is released; the mutex is not
// recursive, and a hook that called the layer under it would deadlock.
GpuDetectionHooks currentHooks() {
    LayerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.hooks;
}

// The start-up entry of one interface: the application's check first, then (when allowed
// and a back end exists) the switch-off record and the back end's own start-up. Nothing a
// back end throws leaves the layer.
GPUBackEndEntry guardedEntry(int32_t index, const GPUBackEndEntry* backEnd) {
    GPUBackEndEntry entry;
    entry.index = index;
    const bool present = backEnd != nullptr;
    // Copied by value: the manager keeps the entry in its options after initGpuLayer's component
    // list, which backEnd points into, is gone.
    std::function<bool(std::string*, bool&)> startUp = present ? backEnd->startUp : nullptr;
    entry.startUp = [index, present, startUp](std::string* report, bool& keepHooks) {
        const GpuDetectionHooks hooks = currentHooks();
        const auto& check = index == kGPUBackEndOpenCL ? hooks.openCLCheck : hooks.metalCheck;
        const auto& off = index == kGPUBackEndOpenCL ? hooks.openCLOff : hooks.metalOff;
        if (check && !check(report)) {
            keepHooks = true;  // refused: the saved setting stays as it is
            return false;
        }
        if (!present) {
            keepHooks = true;  // nothing to probe
            return false;
        }
        // From here keepHooks stays false unless the back end sets it, so the manager's after hook
        // switches the interface on again even when the start-up fails or throws.
        if (off) off();
        try {
            return startUp ? startUp(report, keepHooks) : true;
        } catch (...) {
            return false;
        }
    };
    if (present && backEnd->create) {
        std::function<std::unique_ptr<GPUApi>()> create = backEnd->create;
        entry.create = [create]() -> std::unique_ptr<GPUApi> {
            try {
                return create();
            } catch (...) {
                return nullptr;  // no back end, no devices
            }
        };
    }
    return entry;
}

// The first entry with the index wins, so a duplicate registration is ignored. The pointer holds
// only while the vector is unchanged.
const GPUBackEndEntry* findBackEnd(const std::vector<GPUBackEndEntry>& backEnds, int32_t index) {
    const auto it = std::find_if(backEnds.begin(), backEnds.end(),
                                 [index](const GPUBackEndEntry& e) { return e.index == index; });
    return it == backEnds.end() ? nullptr : &*it;
}

}  // namespace

GpuDetectionHooks setGpuDetectionHooks(GpuDetectionHooks hooks) {
    LayerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::swap(hooks, s.hooks);
    return hooks;
}

GpuLayerComponents setGpuLayerComponents(GpuLayerComponents components) {
    LayerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::swap(components, s.components);
    return components;
}

bool isMetalAvailable(std::string* report) {
    int major = 0, minor = 0, patch = 0;
    osVersion(major, minor, patch);
    if (major > 10) return true;
    if (report != nullptr) *report += kMetalNeedsNewerSystem;
    return false;
}

int initGpuLayer(const std::string& headerText) {
    // Must come before the lock below, because it takes the same mutex. It also removes the old
    // manager's back ends before new ones register under the same indexes.
    shutDownGpuLayer();

    GpuLayerComponents components;
    {
        LayerState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        components = s.components;
    }
    GPUManagerOptions options;
    // One device per logical processor, within 1 to 16: 8 processors allow 8 devices, 64 allow 16,
    // and a count of 0 still allows 1.
    options.deviceLimit = std::min(16, std::max(1, systemInfo().logicalProcessors));
    options.processingThreads = static_cast<int>(std::clamp<int64_t>(filterThreads(), 1, 1 << 20));
    for (const int32_t index : {kGPUBackEndOpenCL, kGPUBackEndMetal}) {
        options.backEnds.push_back(guardedEntry(index, findBackEnd(components.backEnds, index)));
    }
    // The manager hands this result to the after hook as probed; without a guard it would pass
    // false and the switch-on hook would not run.
    options.hooks.guard = [] { return true; };
    options.hooks.after = [](int32_t index, bool probed) {
        if (!probed) return;
        const GpuDetectionHooks hooks = currentHooks();
        const auto& on = index == kGPUBackEndOpenCL ? hooks.openCLOn : hooks.metalOn;
        if (on) on();
    };

    auto manager = std::make_unique<GPUManager>();
    int devices = 0;
    try {
        // Runs without the state lock, because the entries and the after hook call currentHooks,
        // which takes it.
        devices = manager->init(components.factory, headerText.c_str(), std::move(options));
    } catch (...) {
        // Something other than a GPU error left a back end's enumeration: the manager is
        // not started, and nothing may keep pointing at its back ends or its report.
        setGPUReportCollector(nullptr);
        // The failed manager was not marked initialised, so its destructor skips deinit and would
        // leave these registrations behind.
        for (int32_t index = 0; index < kGPUBackEndCount; ++index) setGPUBackEnd(index, nullptr);
        manager = std::make_unique<GPUManager>();
        devices = 0;
    }

    LayerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A replacement manager has an empty report, so after a failed start the log falls back to the
    // header.
    s.log = manager->report().empty() ? headerText + "\n\n" : manager->report();
    s.manager = std::move(manager);
    return devices;
}

void skipGpuLayer(const std::string& headerText, const std::string& reason) {
    shutDownGpuLayer();
    LayerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log = headerText + "\n\n" + reason + "\n";
}

void shutDownGpuLayer() {
    std::unique_ptr<GPUManager> manager;
    {
        LayerState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Moving the manager out makes gpuLayerManager answer null before the devices go, and lets
        // deinit run without the state lock.
        manager = std::move(s.manager);
    }
    if (manager) manager->deinit();
}

GPUManager* gpuLayerManager() {
    LayerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.manager.get();
}

std::string gpuDetectionLog() {
    LayerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.log;
}

}  // namespace brelka
