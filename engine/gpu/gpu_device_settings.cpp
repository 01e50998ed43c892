/*
 * Turns the user's device choice into one line of text and back. Writing escapes the three special
 * characters in each name; reading undoes that while it splits the text, then looks up each device
 * by its name, so entries may stand in any order. Reading gives each slot its defaults first, lets
 * a matching entry override them, and ends by recounting the devices in use.
 */
#include "engine/gpu/gpu_device_settings.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace brelka {
namespace {

struct Entry {
    std::string name;
    std::string value;
};

std::string escapeName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\' || c == '=' || c == ';') out += '\\';
        out += c;
    }
    return out;
}

// Splits at unescaped ";" and the first unescaped "=" of each entry; a backslash takes the
// next character literally, a trailing one is dropped.
std::vector<Entry> splitEntries(std::string_view text) {
    std::vector<Entry> entries;
    Entry current;
    bool inValue = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // Ends only the scan: an entry that already has its "=" is still kept after the loop.
            if (i + 1 >= text.size()) break;
            c = text[++i];
            (inValue ? current.value : current.name) += c;
            continue;
        }
        if (c == ';') {
            // An entry without an unescaped "=" is dropped. For the text a\;b=1,80 the name is a;b
            // and the value is 1,80.
            if (inValue) entries.push_back(std::move(current));
            current = Entry{};
            inValue = false;
        } else if (c == '=' && !inValue) {
            inValue = true;
        } else {
            (inValue ? current.value : current.name) += c;
        }
    }
    if (inValue) entries.push_back(std::move(current));
    return entries;
}

// The decimal number at the start of `digits`; none when there is no digit or it exceeds
// the largest percentage many times over.
std::optional<int64_t> leadingNumber(std::string_view digits) {
    int64_t value = 0;
    size_t count = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value cannot overflow however long the digits run.
        if (value > 1000000) return std::nullopt;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return value;
}

// Lowers a default percentage whose share of the total exceeds the memory amount. With percent
// 100, a total of 8000 and an amount of 3000 the share of 8000 is too large; 3000 * 20 / 8000
// gives 7 whole twentieths, so the answer is 35. Without an amount or a total the percentage comes
// back unchanged.
int64_t limitedDefault(int64_t percent, uint64_t total, int64_t amount) {
    if (amount <= 0 || total == 0) return percent;
    // 128 bits keep the product of a byte count and a percentage from overflowing.
    const unsigned __int128 share = static_cast<unsigned __int128>(total) *
                                    static_cast<uint64_t>(std::max<int64_t>(percent, 0)) / 100;
    if (share <= static_cast<uint64_t>(amount)) return percent;
    const unsigned __int128 twentieths =
        static_cast<unsigned __int128>(static_cast<uint64_t>(amount)) * 20 / total;
    // The cap of 20 keeps the narrowing cast in range; an amount below one twentieth gives 0 here
    // and the clamp raises it to 5.
    const int64_t limited = 5 * static_cast<int64_t>(std::min<unsigned __int128>(twentieths, 20));
    return std::clamp<int64_t>(limited, kGPUMemoryPercentMin, kGPUMemoryPercentMax);
}

}  // namespace

void GPUDeviceSettings::reset() {
    use.fill(0);
    memoryPercent.fill(kGPUMemoryPercentDefault);
    count = 0;
    useOnlyGPU = 0;
}

bool GPUDeviceSettings::equals(const GPUDeviceSettings& other) const {
    return use == other.use && memoryPercent == other.memoryPercent && count == other.count &&
           useOnlyGPU == other.useOnlyGPU;
}

// Call this after changing use: equals compares count too, so a stale count makes equal choices
// differ.
void GPUDeviceSettings::recount() {
    count = std::count_if(use.begin(), use.end(), [](uint8_t u) { return u != 0; });
}

std::string formatGPUDeviceSettings(const GPUDeviceSettings& settings,
                                    std::span<const std::string> deviceNames) {
    std::string text;
    const size_t n = std::min<size_t>(deviceNames.size(), kMaxGPUDevices);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) text += ';';
        text += escapeName(deviceNames[i]);
        text += settings.use[i] ? "=1," : "=0,";
        text += std::to_string(settings.memoryPercent[i]);
    }
    return text;
}

void parseGPUDeviceSettings(std::string_view text, GPUDeviceSettings& settings,
                            std::span<const std::string> deviceNames,
                            std::span<const int64_t> defaultPercents,
                            std::span<const uint64_t> deviceTotals, int64_t memoryAmount) {
    const std::vector<Entry> entries = splitEntries(text);
    for (size_t i = 0; i < static_cast<size_t>(kMaxGPUDevices); ++i) {
        int64_t percent = i < defaultPercents.size() ? defaultPercents[i] : kGPUMemoryPercentDefault;
        const uint64_t total = i < deviceTotals.size() ? deviceTotals[i] : 0;
        percent = limitedDefault(percent, total, memoryAmount);
        settings.use[i] = 0;
        settings.memoryPercent[i] = percent;
        // Slots past the last name have their defaults by now, so no old choice remains in them.
        if (i >= deviceNames.size()) continue;

        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& e) { return e.name == deviceNames[i]; });
        if (entry == entries.end()) continue;
        settings.use[i] = !entry->value.empty() && entry->value[0] == '1';
        const size_t comma = entry->value.find(',');
        // A value without a comma, such as 1, sets the use flag and keeps the default percentage.
        if (comma == std::string::npos) continue;
        const std::optional<int64_t> number =
            leadingNumber(std::string_view(entry->value).substr(comma + 1));
        if (number && *number >= kGPUMemoryPercentMin && *number <= kGPUMemoryPercentMax) {
            settings.memoryPercent[i] = *number;
        }
    }
    settings.recount();
}

}  // namespace brelka
