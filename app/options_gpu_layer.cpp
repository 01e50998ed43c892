#include "app/options_gpu_layer.h"

#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/pinned_memory_caps.h"
#include "engine/runtime/system_info.h"

#include <mutex>

namespace brelka {
namespace {

// The GPU layer before any device manager is started: the registry holds no device and the
// active selection is kept here, ready for the manager that starts later.
class NoDevicesGpuLayer final : public OptionsGpuLayer {
public:
    std::vector<std::string> deviceIds() const override { return {}; }
    std::array<int, kGpuInterfaceCount> interfaceCounts() const override { return {0, 0, 0}; }
    std::string deviceName(int) const override { return "Unsupported device"; }
    void deviceMemory(int, uint64_t&, uint64_t&, bool&) const override {
        throw GPUError(kGPUBackEndNone, kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "no GPU device",
                       "deviceMemory");
    }
    // With an empty registry no native id can match.
    int findDevice(int64_t, int) const override { return kNoRegistryDevice; }
    bool applySelection(const GPUDeviceSelection& selection) override {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = selection;
        return true;
    }
    GPUDeviceSelection activeSelection() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return active_;
    }
    void setPinnedMemoryCap(int interfaceIndex, int64_t bytes) override {
        // The qualified name reaches the free function; unqualified, the call would find this
        // member and recurse.
        brelka::setPinnedMemoryCap(interfaceIndex, bytes);
    }
    bool metalSupported() const override { return metalSupportedBySystem(); }

private:
    // Mutable because the const activeSelection() locks it too.
    mutable std::mutex mutex_;
    GPUDeviceSelection active_;
};

std::mutex layerMutex;
std::unique_ptr<OptionsGpuLayer> currentLayer;

}  // namespace

bool metalSupportedBySystem() { return isMetalAvailable(nullptr); }

OptionsGpuLayer& optionsGpuLayer() {
    std::lock_guard<std::mutex> lock(layerMutex);
    // Created on first use, and again after null was installed; the new object starts with a
    // default selection, not the earlier one.
    if (!currentLayer) currentLayer = std::make_unique<NoDevicesGpuLayer>();
    return *currentLayer;
}

std::unique_ptr<OptionsGpuLayer> setOptionsGpuLayer(std::unique_ptr<OptionsGpuLayer> layer) {
    std::lock_guard<std::mutex> lock(layerMutex);
    std::swap(layer, currentLayer);
    // Null when no layer had been installed or asked for yet.
    return layer;
}

}  // namespace brelka
