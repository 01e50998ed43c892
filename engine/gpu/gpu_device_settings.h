// The user's choice of GPU devices and its settings-string form. Indexed by the device
// manager's index of the device (at most 16 accepted devices).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brelka {

inline constexpr int kMaxGPUDevices = 16;
inline constexpr int64_t kGPUMemoryPercentDefault = 100;
inline constexpr int64_t kGPUMemoryPercentMin = 5;
inline constexpr int64_t kGPUMemoryPercentMax = 100;

struct GPUDeviceSettings {
    std::array<uint8_t, kMaxGPUDevices> use{};
    std::array<int64_t, kMaxGPUDevices> memoryPercent{};
    int64_t count = 0;       // devices in use
    uint8_t useOnlyGPU = 0;  // process on the GPUs alone, no CPU share

    GPUDeviceSettings() { reset(); }
    // No device in use, every percentage 100.
    void reset();
    bool equals(const GPUDeviceSettings& other) const;
    bool operator==(const GPUDeviceSettings& other) const { return equals(other); }
    // Counts the use flags into `count`.
    void recount();
};

// One entry per device name in order, separated by ";": the name with "\" written as "\\",
// "=" as "\=" and ";" as "\;", then "=", "1" or "0", "," and the percentage.
std::string formatGPUDeviceSettings(const GPUDeviceSettings& settings,
                                    std::span<const std::string> deviceNames);

// Reads a settings string for the named devices. A device without an entry is unused with
// its default percentage; an entry's percentage counts only between 5 and 100. With a
// memory amount (bytes, above 0) a default percentage of a device's total memory that
// exceeds the amount becomes 5 x the whole twentieths of the total that the amount covers
// (5 to 100). useOnlyGPU is left as it is. Any text is accepted: an unknown entry, a
// trailing backslash or a number out of range is ignored.
void parseGPUDeviceSettings(std::string_view text, GPUDeviceSettings& settings,
                            std::span<const std::string> deviceNames,
                            std::span<const int64_t> defaultPercents = {},
                            std::span<const uint64_t> deviceTotals = {},
                            int64_t memoryAmount = 0);

}  // namespace brelka
