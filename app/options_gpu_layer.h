// What the preferences need of the GPU layer: the registry of usable devices, the active
// selection, the pinned-memory caps and whether Metal can be used. The process-wide object
// talks to the device manager; tests install their own.
#pragma once

#include "app/processing_params.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brelka {

class GPUManager;

inline constexpr int kGpuInterfaceCount = 3;  // 0 CUDA, 1 OpenCL, 2 Metal
inline constexpr int kNoRegistryDevice = 255;

class OptionsGpuLayer {
public:
    virtual ~OptionsGpuLayer() = default;

    // The identity texts of the registered devices in registry order (the devices of
    // interface 0 first, then 1, then 2); the device index is the position.
    virtual std::vector<std::string> deviceIds() const = 0;
    // How many of the registered devices belong to each interface.
    virtual std::array<int, kGpuInterfaceCount> interfaceCounts() const = 0;
    virtual std::string deviceName(int device) const = 0;
    // The device's total memory in bytes and, when the interface can tell, the available
    // memory (the free amount plus what the engine already holds there, at most the total);
    // otherwise `availableKnown` is false and `available` all ones. Throws GPUError when the
    // interface cannot answer.
    virtual void deviceMemory(int device, uint64_t& total, uint64_t& available,
                              bool& availableKnown) const = 0;
    // The registry index of the device with that native id on that interface, or
    // kNoRegistryDevice.
    virtual int findDevice(int64_t nativeId, int interfaceIndex) const = 0;

    // Makes the selection the active one; false while a filtration runs (the layer then
    // applies it when the filtration ends).
    virtual bool applySelection(const GPUDeviceSelection& selection) = 0;
    virtual GPUDeviceSelection activeSelection() const = 0;
    // The most bytes the interface may keep pinned; the largest int64 means no cap.
    virtual void setPinnedMemoryCap(int interfaceIndex, int64_t bytes) = 0;
    virtual bool metalSupported() const = 0;
};

// The process-wide object. Until the application installs the device manager's layer it
// is a GPU layer without devices, which keeps the active selection for later.
OptionsGpuLayer& optionsGpuLayer();
// Replaces the process-wide object (null restores the default); answers the previous one.
std::unique_ptr<OptionsGpuLayer> setOptionsGpuLayer(std::unique_ptr<OptionsGpuLayer> layer);
// True on macOS 11 or later, where Metal can be used.
bool metalSupportedBySystem();
// The layer over a started device manager (its accepted devices are the registry; the
// device id is the display name). The manager must outlive the layer.
std::unique_ptr<OptionsGpuLayer> makeManagerGpuLayer(GPUManager& manager);

}  // namespace brelka
