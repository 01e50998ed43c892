// A GPU layer with a chosen registry for the preferences tests: it records what the
// preferences hand it (active selection, pinned-memory caps).
#pragma once

#include "app/options_gpu_layer.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brelka::test {

class FakeGpuLayer final : public OptionsGpuLayer {
public:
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
    int findDevice(int64_t nativeId, int interfaceIndex) const override {
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i].nativeId == nativeId && devices_[i].interfaceIndex == interfaceIndex) {
                return static_cast<int>(i);
            }
        }
        return kNoRegistryDevice;
    }
    bool applySelection(const GPUDeviceSelection& selection) override {
        active = selection;
        ++applied;
        return true;
    }
    GPUDeviceSelection activeSelection() const override { return active; }
    void setPinnedMemoryCap(int interfaceIndex, int64_t bytes) override {
        caps[interfaceIndex] = bytes;
    }
    bool metalSupported() const override { return metal_; }

    GPUDeviceSelection active;
    int applied = 0;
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
