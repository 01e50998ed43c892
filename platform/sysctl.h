// Stand-in for the macOS sysctl names the engine asks for ("hw.physicalcpu",
// "hw.logicalcpu", "hw.memsize", "kern.osproductversion"), answered from Linux.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Integer-valued names. Unknown names or failed queries answer nullopt.
std::optional<int64_t> sysctlInteger(const std::string& name);

// Text-valued names ("kern.osproductversion" answers the process-information version).
std::optional<std::string> sysctlText(const std::string& name);

// Distinct (package, core) pairs in the CPU topology of the online processors;
// nullopt when the topology cannot be read.
std::optional<int> countPhysicalCores(const std::string& sysCpuRoot = "/sys/devices/system/cpu");

}  // namespace platform
