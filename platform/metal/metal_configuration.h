// Which devices the Metal stand-in offers. By default none: the system then runs without
// Metal. Tests set a list through setConfiguration; programs read the file that the
// environment variable BRELKA_METAL_STANDIN names (see docs/architecture.md for its format).
#pragma once

#include "platform/metal/metal.h"
#include "platform/process_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::metal {

struct DeviceDescription {
    std::string name;
    uint64_t memoryBytes = 0;  // the recommended working-set size and the allocation limit
    bool unifiedMemory = false;
    bool lowPower = false;
    Size maxThreadsPerThreadgroup{1024, 1024, 1024};
    // 0: the stand-in picks a unique one.
    uint64_t registryID = 0;
    // The backing OpenCL device: the first whose name starts with this text; empty: the
    // first device found.
    std::string openCLDevice;
};

struct Configuration {
    std::vector<DeviceDescription> devices;
    // Index of the default device; none: the first.
    std::optional<size_t> defaultDevice;
    // The operating-system version the process-information stand-in then answers.
    std::optional<OperatingSystemVersion> systemVersion;
    // Failure injection for manual runs (metal_testing.h offers the same to tests).
    int failBufferAllocations = 0;
    bool failEventCreation = false;
};

// Replaces the configuration. Refused (false, with a diagnostic) while an object made by the
// stand-in (a buffer, queue, command buffer or event) is alive. Does not touch the
// process-information stand-in: tests inject the version themselves.
bool setConfiguration(const Configuration& configuration);

// Parses a device-list file. Bad lines are reported through the diagnostic hook, with their
// line number, and skipped.
Configuration parseConfiguration(std::string_view text);

// Reads a device-list file, installs its configuration and hands its system version to the
// process-information stand-in; false when the file cannot be read or the configuration is
// refused.
bool loadConfigurationFile(const std::string& path);

// loadConfigurationFile of the file named by BRELKA_METAL_STANDIN when the variable is set.
// Runs once per process, when the module is loaded; later calls do nothing.
void loadConfigurationFromEnvironment();

}  // namespace platform::metal
