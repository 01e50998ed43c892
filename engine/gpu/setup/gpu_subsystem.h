// Start and stop of the GPU road's components around the GPU layer: the kernel sets'
// registration with their back ends, the context factory and the OpenCL and Metal back ends
// handed to the layer. initGPUSubsystem runs before initGpuLayer, deinitGPUSubsystem after
// shutDownGpuLayer; the plug-in module calls them around the application's start-up and
// shutdown.
#pragma once

#include <string>
#include <vector>

namespace brelka {

class CoreGPUContextFactory;

// Registers the kernel sets that exist, in the order A, B, C, D (OpenCL, then Metal), makes
// the factory and hands it with the OpenCL and Metal back ends to setGpuLayerComponents. Nothing
// happens while the subsystem runs (the GPU layer may be restarted in between).
void initGPUSubsystem();
// Takes the components back from the layer, destroys the factory and unregisters the kernel
// sets in the order B, C, A, D. Nothing happens when initGPUSubsystem did not run.
void deinitGPUSubsystem();

// The factory while the subsystem runs, else null.
CoreGPUContextFactory* gpuSubsystemFactory();

// The kernel sets that register ("OpenCL B"...), in registration and in unregistration order.
std::vector<std::string> gpuKernelSetRegistrationOrder();
std::vector<std::string> gpuKernelSetUnregistrationOrder();

}  // namespace brelka
