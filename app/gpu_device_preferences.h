// The preferences' holder of the GPU device choice. It keeps the stored form (the
// GPUDevices text and the UseOnlyGPU value) and the selection parsed from it, and converts
// between the two only when needed:
//   - loading sets the stored form; the selection is parsed on first use;
//   - a selection parsed from an explicit choice leaves the stored form as it is, so the
//     next save writes back exactly what was read;
//   - a changed selection, or the automatic first choice, rebuilds the stored form, keeping
//     the entries of devices that the registry does not hold at the moment (a device that
//     is switched off or absent keeps its stored choice).
#pragma once

#include "app/options_defaults.h"
#include "app/processing_params.h"

#include <array>
#include <string>
#include <vector>

namespace brelka {

// What one parse needs of the GPU layer's registry.
struct GpuRegistrySnapshot {
    std::vector<std::string> deviceIds;  // identity texts in registry order
    int defaultDevice = -1;              // registry index of the defaults' device, -1 none

    bool operator==(const GpuRegistrySnapshot&) const = default;
};

using DeviceIdList = std::array<std::string, kMaxSelectionDevices>;

class GpuDevicePreferences {
public:
    explicit GpuDevicePreferences(const BaseOptionsDefaults* defaults) : defaults_(defaults) {}

    // The stored form as load read it: `found` tells whether UseOnlyGPU was present (its
    // absence means no explicit choice was ever stored).
    void setStored(bool found, std::string devicesText, bool useOnlyGpu);

    // The selection matched against the registry (cached while the stored form and the
    // registry stay the same).
    const GPUDeviceSelection& selection(const GpuRegistrySnapshot& registry);
    // The plain reading of the stored text: entry i (at most 16) gives slot i; `ids`
    // receives the entries' device ids. A changed selection is written into the text first.
    GPUDeviceSelection plainSelection(const GpuRegistrySnapshot& registry, DeviceIdList* ids);
    // True when `selection` differs from the current one, which it then replaces.
    bool setSelection(const GPUDeviceSelection& selection, const GpuRegistrySnapshot& registry);

    // The stored form for saving, rebuilt from the selection when that changed.
    const std::string& devicesText(const GpuRegistrySnapshot& registry);
    bool useOnlyGpuStored(const GpuRegistrySnapshot& registry);

    bool automatic() const { return automatic_; }
    bool textCurrent() const { return textCurrent_; }
    bool selectionCurrent() const { return selectionCurrent_; }

private:
    void parse(const GpuRegistrySnapshot& registry);
    void rebuildText(const GpuRegistrySnapshot& registry);

    const BaseOptionsDefaults* defaults_;
    bool automatic_ = true;
    std::string devicesText_;
    bool useOnlyGpuStored_ = false;
    bool textCurrent_ = false;
    GPUDeviceSelection selection_;
    bool selectionCurrent_ = false;
    GpuRegistrySnapshot parsedWith_;  // the registry the cached selection was matched against
};

// The entries of a GPUDevices text, split at unescaped ";" (empty entries skipped) and the
// first unescaped "=" of each; the id is unescaped ("\\" -> "\", "\=" -> "=", "\;" -> ";").
struct DeviceTextEntry {
    std::string id;
    std::string rest;  // what follows "=", e.g. "1,80"
    std::string raw;   // the entry as it stands in the text (escapes kept)
};
std::vector<DeviceTextEntry> splitDeviceText(const std::string& text);

}  // namespace brelka
