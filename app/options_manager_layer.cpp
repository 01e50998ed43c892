/*
 * Adapts a GPUManager to the OptionsGpuLayer interface, so that code holding the interface reaches
 * the manager's devices, settings and memory figures through plain ints. Calls are forwarded at
 * once and the adapter stores nothing but a reference to the manager. The factory at the end is
 * how other files obtain the class, which is local to this one.
 */
#include "app/options_gpu_layer.h"

#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/pinned_memory_caps.h"

namespace brelka {
namespace {

class ManagerGpuLayer final : public OptionsGpuLayer {
public:
    explicit ManagerGpuLayer(GPUManager& manager) : manager_(manager) {}

    std::vector<std::string> deviceIds() const override { return manager_.deviceDisplayNames(); }
    std::array<int, kGpuInterfaceCount> interfaceCounts() const override {
        // The position in the array is the interface index: slot 1 holds the OpenCL count and slot
        // 2 the Metal count.
        return {manager_.backEndDeviceCount(0), manager_.backEndDeviceCount(kGPUBackEndOpenCL),
                manager_.backEndDeviceCount(kGPUBackEndMetal)};
    }
    std::string deviceName(int device) const override {
        return manager_.getDeviceDisplayName(device >= 0 && device < kNoGPUDevice
                                                 ? static_cast<uint8_t>(device)
                                                 : kNoGPUDevice);
    }
    void deviceMemory(int device, uint64_t& total, uint64_t& available,
                      bool& availableKnown) const override {
        // The range is checked before the cast because uint8_t wraps: 256 would become 0 and name
        // a real device. Negative and too large numbers become kNoGPUDevice.
        const uint8_t index = device >= 0 && device < kNoGPUDevice ? static_cast<uint8_t>(device) : kNoGPUDevice;
        if (!manager_.getDeviceMemory(index, total, available, availableKnown)) {
            throw GPUError(kGPUBackEndNone, index, GPUErrorKind::NoDeviceFound, 0, "memory query failed",
                           "deviceMemory");
        }
    }
    int findDevice(int64_t nativeId, int interfaceIndex) const override {
        return manager_.findDevice(reinterpret_cast<GPUNativeDevice>(static_cast<intptr_t>(nativeId)),
                                   interfaceIndex);
    }
    // A change that the manager keeps for the end of the running jobs is not applied yet.
    bool applySelection(const GPUDeviceSelection& selection) override {
        bool deferred = false;
        // The manager fills `deferred` during the call, so it has to be tested second. False
        // therefore means either refused or postponed.
        return manager_.applySettings(selection, &deferred) && !deferred;
    }
    GPUDeviceSelection activeSelection() const override { return manager_.settings(); }
    void setPinnedMemoryCap(int interfaceIndex, int64_t bytes) override {
        // The qualifier is needed: the bare name would find this member and call it without end.
        brelka::setPinnedMemoryCap(interfaceIndex, bytes);
    }
    bool metalSupported() const override { return metalSupportedBySystem(); }

private:
    // Not owned; the manager has to outlive the layer.
    GPUManager& manager_;
};

}  // namespace

std::unique_ptr<OptionsGpuLayer> makeManagerGpuLayer(GPUManager& manager) {
    return std::make_unique<ManagerGpuLayer>(manager);
}

}  // namespace brelka
