// Start and stop of the process-wide GPU layer: the device manager with the back ends that
// the build provides, the application's detection hooks around each back end's start-up,
// and the detection log of the last start.
//
// Around each interface (OpenCL, then Metal) the layer asks the application's check hook
// whether the interface may be used (the hook may add lines to the log). When it may and a
// back end is present, the switch-off hook records the interface as disabled while the back
// end probes its devices, and the switch-on hook records it as enabled again once the probe
// has returned: a process that dies inside a driver leaves the interface switched off for
// the next start.
#pragma once

#include "engine/gpu/gpu_manager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brelka {

class GPUContextFactory;

struct GpuDetectionHooks {
    // Whether the interface may be used; `log` (may be null) receives explanations.
    std::function<bool(std::string* log)> openCLCheck;
    std::function<bool()> openCLOff;
    std::function<bool()> openCLOn;
    std::function<bool(std::string* log)> metalCheck;
    std::function<bool()> metalOff;
    std::function<bool()> metalOn;
};

// Installs the hooks (an empty record removes them); answers the previous ones. Missing
// hooks count as "allowed" for the checks and do nothing for the switches.
GpuDetectionHooks setGpuDetectionHooks(GpuDetectionHooks hooks);

// What the build plugs into the layer: its back ends and the factory of the per-device
// objects of the GPU filter. Nothing is registered until a back end exists; the layer then
// starts without devices.
struct GpuLayerComponents {
    std::vector<GPUBackEndEntry> backEnds;
    GPUContextFactory* factory = nullptr;  // not owned
};
GpuLayerComponents setGpuLayerComponents(GpuLayerComponents components);

// True on macOS 11 or later; otherwise false, and "MacOS 11.0 or newer is required for Metal
// support in Brelka Video.\n" is appended to `report` when one is given.
bool isMetalAvailable(std::string* report);

// Starts the layer (a running one is shut down first) with `headerText` as the first line
// of the detection log; answers the number of usable devices. Back ends that fail, throw or
// are refused contribute no devices.
int initGpuLayer(const std::string& headerText);
// Leaves the layer without devices for this process because its start could not be had
// (a running one is shut down first); the detection log is `headerText` and `reason`.
void skipGpuLayer(const std::string& headerText, const std::string& reason);
// Stops the layer: the device manager releases its devices and is destroyed. Nothing happens
// when the layer is not running.
void shutDownGpuLayer();

// The running layer's device manager, null when the layer is not running. Valid until
// shutDownGpuLayer or the next initGpuLayer.
GPUManager* gpuLayerManager();
// The log of the last start (kept after shutdown).
std::string gpuDetectionLog();

}  // namespace brelka
