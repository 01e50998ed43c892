// The host's project file: the stored (flattened) sequence data of effect instances, so
// that a later run restores the instances as a host restores a saved project.
//
// Layout (little-endian): "BRKHPRJ1", u32 entry count, then per entry u32 instance id,
// u64 byte count and the bytes, u32 parameter count and each parameter's value as a
// 64-bit float (index 1 onwards; buttons store 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brelka::standin {

struct ProjectEntry {
    int32_t instanceId = 0;
    std::vector<uint8_t> sequenceData;
    std::vector<double> paramValues;  // parameters 1 .. n
};

// Throws HostError when the file cannot be written.
void writeProjectFile(const std::string& path, const std::vector<ProjectEntry>& entries);
// Throws HostError when the file is missing, not a project file, or cut short.
std::vector<ProjectEntry> readProjectFile(const std::string& path);

}  // namespace brelka::standin
