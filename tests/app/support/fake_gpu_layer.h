// A GPU layer with a chosen registry for the preferences tests: it records what the
// preferences hand it (active selection, pinned-memory caps).
#pragma once

#include "app/options_gpu_layer.h"
#include "engine/gpu/gpu_error.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brelka::test {

class FakeGpuLayer final : public OptionsGpuLayer {
public:
    // What a memory query of a device answers: the figures, or a GPUError when `fails`
    // (also for a device without an entry in `memory`).
    struct Memory {
        uint64_t total = 0;
        uint64_t available = ~uint64_t{0};
        bool availableKnown = false;
        bool fails = false;
    };
    struct Device {
        std::string id;
        int interfaceIndex = 1;
        int64_t nativeId = 0;
    };

    explicit FakeGpuLayer(std::vector<Device> devices = {}, bool metal = false)
        : devices_(std::move(devices)), metal_(metal) {}

    std::vector<std::string> deviceIds() const override {
        std::vector<std::string> ids;
        for (const Device& d : devices_) ids.push_back(d.id);
        return ids;
    }
    std::array<int, kGpuInterfaceCount> interfaceCounts() const override {
        std::array<int, kGpuInterfaceCount> counts{};
        for (const Device& d : devices_) ++counts[static_cast<size_t>(d.interfaceIndex)];
        return counts;
    }
    std::string deviceName(int device) const override {
        return device >= 0 && device < static_cast<int>(devices_.size())
                   ? "Name of " + devices_[static_cast<size_t>(device)].id
                   : "Unsupported device";
    }
    void deviceMemory(int device, uint64_t& total, uint64_t& available,
                      bool& availableKnown) const override {
        const auto it = memory.find(device);
        if (it == memory.end() || it->second.fails) {
            throw GPUError(kGPUBackEndOpenCL, static_cast<uint8_t>(device), GPUErrorKind::NativeError, -5,
                           "fake failure", "deviceMemory");
        }
        total = it->second.total;
        available = it->second.available;
        availableKnown = it->second.availableKnown;
    }
    int findDevice(int64_t nativeId, int interfaceIndex) const override {
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i].nativeId == nativeId && devices_[i].interfaceIndex == interfaceIndex) {
                return static_cast<int>(i);
            }
        }
        return kNoRegistryDevice;
    }
    // While `refuseSelections` is set, a different selection is refused as during a
    // filtration (and not made active).
    bool applySelection(const GPUDeviceSelection& selection) override {
        ++applied;
        if (refuseSelections && !(selection == active)) return false;
        active = selection;
        return true;
    }
    GPUDeviceSelection activeSelection() const override { return active; }
    void setPinnedMemoryCap(int interfaceIndex, int64_t bytes) override {
        caps[interfaceIndex] = bytes;
    }
    bool metalSupported() const override { return metal_; }

    GPUDeviceSelection active;
    int applied = 0;
    bool refuseSelections = false;
    std::map<int, Memory> memory;
    std::map<int, int64_t> caps;

private:
    std::vector<Device> devices_;
    bool metal_;
};

// Installs a fake layer for a scope and restores the previous one.
class ScopedGpuLayer {
public:
    explicit ScopedGpuLayer(std::vector<FakeGpuLayer::Device> devices = {}, bool metal = false) {
        auto layer = std::make_unique<FakeGpuLayer>(std::move(devices), metal);
        fake_ = layer.get();
        previous_ = setOptionsGpuLayer(std::move(layer));
    }
    ~ScopedGpuLayer() { setOptionsGpuLayer(std::move(previous_)); }
    ScopedGpuLayer(const ScopedGpuLayer&) = delete;
    ScopedGpuLayer& operator=(const ScopedGpuLayer&) = delete;

    FakeGpuLayer& operator*() const { return *fake_; }
    FakeGpuLayer* operator->() const { return fake_; }

private:
    FakeGpuLayer* fake_;
    std::unique_ptr<OptionsGpuLayer> previous_;
};

}  // namespace brelka::test
