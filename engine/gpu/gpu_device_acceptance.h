// Which kinds of OpenCL device the engine accepts besides GPUs. CPU devices are off by
// default: the engine's own CPU road already uses every core, and an OpenCL CPU device would
// compete with its workers. The preferences set the value before the GPU layer starts.
#pragma once

namespace brelka {

bool acceptCPUOpenCLDevices();
void setAcceptCPUOpenCLDevices(bool accept);

}  // namespace brelka
