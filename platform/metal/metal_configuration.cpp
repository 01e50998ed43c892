// The device-list file of the stand-in and its loading from the environment.
#include "platform/metal/metal_configuration.h"

#include "platform/metal/metal_p.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace platform::metal {
namespace {

// Turns the text of a device list into a Configuration and installs it. parseConfiguration walks
// the lines, tells settings from devices by the text before the first colon, and hands the fields
// to small parsers that return an empty optional on bad input. A bad line costs only itself: it is
// diagnosed and the walk goes on. loadConfigurationFile feeds a file through this path and then
// installs the result. The environment entry point does so at most once per process.
constexpr uint64_t kMaxMemoryMB = 1u << 20;  // 1 TiB
constexpr uint64_t kMaxThreads = 65536;
constexpr size_t kMaxNameLength = 255;

// Returns a view into the caller's text, so that text must outlive the result. A carriage return
// is cut only at the end, which makes files with CRLF line ends read like any others.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Keeps empty parts, so field positions stay fixed: "a;;b" gives "a", "" and "b". The result holds
// at least one part, even for empty text, so callers may read parts[0] without a check.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(trim(text.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// A whole decimal (or 0x-prefixed hexadecimal) number within [low, high].
std::optional<uint64_t> number(std::string_view text, uint64_t low, uint64_t high) {
    int base = 10;
    // At least one digit must follow the prefix. A bare "0x" stays decimal, where parsing stops at
    // the x and the end check below refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character it cannot use, so comparing end with the end of the
    // text is what refuses "12abc". A value too large for 64 bits arrives as an error, not as a
    // wrapped number.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> flag(std::string_view text) {
    if (text == "yes" || text == "true" || text == "1") return true;
    if (text == "no" || text == "false" || text == "0") return false;
    return std::nullopt;
}

// "N" (every dimension) or "WxHxD".
std::optional<Size> threads(std::string_view text) {
    const std::vector<std::string_view> parts = split(text, 'x');
    std::optional<uint64_t> values[3];
    // "8" becomes 8x8x8 and "16x16x1" is taken as written. With two parts, or more than three, the
    // values stay empty and the check below refuses the text.
    if (parts.size() == 1) {
        values[0] = values[1] = values[2] = number(parts[0], 1, kMaxThreads);
    } else if (parts.size() == 3) {
        for (int i = 0; i < 3; ++i) values[i] = number(parts[i], 1, kMaxThreads);
    }
    if (!values[0] || !values[1] || !values[2]) return std::nullopt;
    return Size{*values[0], *values[1], *values[2]};
}

std::optional<OperatingSystemVersion> version(std::string_view text) {
    const std::vector<std::string_view> parts = split(text, '.');
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    const auto major = number(parts[0], 1, 99);
    const auto minor = number(parts[1], 0, 99);
    // A missing patch counts as 0, so "14.2" gives 14.2.0, while a patch that is present but
    // malformed still refuses the whole version.
    const auto patch = parts.size() == 3 ? number(parts[2], 0, 99) : std::optional<uint64_t>(0);
    if (!major || !minor || !patch) return std::nullopt;
    return OperatingSystemVersion{static_cast<int>(*major), static_cast<int>(*minor), static_cast<int>(*patch)};
}

// Parses one device line into `device`; answers what is wrong, empty when nothing is.
std::string parseDevice(std::string_view line, DeviceDescription& device) {
    const std::vector<std::string_view> fields = split(line, ';');
    if (fields.size() < 5 || fields.size() > 7) return "expected 5 to 7 fields separated by ';'";
    if (fields[0].empty() || fields[0].size() > kMaxNameLength) return "the name is empty or too long";
    for (const char c : fields[0])
        if (static_cast<unsigned char>(c) < 0x20) return "the name holds a control character";
    device.name = std::string(fields[0]);
    const auto memory = number(fields[1], 1, kMaxMemoryMB);
    if (!memory) return "the memory must be 1 to " + std::to_string(kMaxMemoryMB) + " MB";
    // Megabytes to bytes: 8192 becomes 8589934592. The upper limit of 2^20 MB gives 2^40, far from
    // overflowing.
    device.memoryBytes = *memory << 20;
    const auto unified = flag(fields[2]);
    const auto lowPower = flag(fields[3]);
    if (!unified || !lowPower) return "unified and low-power must be yes or no";
    device.unifiedMemory = *unified;
    device.lowPower = *lowPower;
    const auto size = threads(fields[4]);
    if (!size) return "threads per threadgroup must be N or WxHxD, each 1 to " + std::to_string(kMaxThreads);
    device.maxThreadsPerThreadgroup = *size;
    // An empty sixth field leaves the id at 0, which lets a line give the seventh field without
    // choosing an id.
    if (fields.size() > 5 && !fields[5].empty()) {
        const auto id = number(fields[5], 1, UINT64_MAX);
        if (!id) return "the registry id must be a non-zero number";
        device.registryID = *id;
    }
    if (fields.size() > 6) device.openCLDevice = std::string(fields[6]);
    return {};
}

class VersionProcessInfo final : public ProcessInfo {
public:
    explicit VersionProcessInfo(OperatingSystemVersion version) : version_(version) {}
    OperatingSystemVersion operatingSystemVersion() const override { return version_; }
    OperatingSystemVersion legacySystemVersion() const override { return version_; }

private:
    OperatingSystemVersion version_;
};

}  // namespace

Configuration parseConfiguration(std::string_view text) {
    Configuration configuration;
    std::set<uint64_t> ids;
    std::optional<uint64_t> defaultLine;
    size_t lineNumber = 0;
    // The bound is inclusive so that the text after the last newline, possibly empty, is still
    // visited. When no newline is left, pos becomes size + 1 and ends the loop.
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;

        std::string problem;
        const size_t colon = line.find(':');
        const std::string_view key = colon == std::string_view::npos ? std::string_view() : trim(line.substr(0, colon));
        const std::string_view value = colon == std::string_view::npos ? std::string_view() : trim(line.substr(colon + 1));
        if (key == "system-version") {
            const auto v = version(value);
            if (v) configuration.systemVersion = v;
            else problem = "the system version must be MAJOR.MINOR[.PATCH]";
        } else if (key == "default") {
            defaultLine = number(value, 1, 1024);
            if (!defaultLine) problem = "the default device must be a device number from 1";
        } else if (key == "fail-buffer-allocations") {
            const auto n = number(value, 0, 1u << 30);
            if (n) configuration.failBufferAllocations = static_cast<int>(*n);
            else problem = "the count must be a number";
        } else if (key == "fail-events") {
            const auto f = flag(value);
            if (f) configuration.failEventCreation = *f;
            else problem = "fail-events must be yes or no";
        } else {
            // Whatever is no known key is parsed as a device from the whole line, so a device name
            // may itself contain a colon.
            DeviceDescription device;
            problem = parseDevice(line, device);
            // The id is recorded only once the line has parsed, so a skipped line does not block
            // its id for a later device. Id 0 means none was chosen and may repeat.
            if (problem.empty() && device.registryID != 0 && !ids.insert(device.registryID).second)
                problem = "the registry id repeats another device's";
            if (problem.empty()) configuration.devices.push_back(std::move(device));
        }
        if (!problem.empty())
            detail::diagnose("device file line " + std::to_string(lineNumber) + ": " + problem + " (skipped)");
    }
    // Resolved only after all lines are read, since the default line may come before the devices.
    // It counts accepted devices from 1: with three of them, "default: 2" stores index 1.
    if (defaultLine) {
        if (*defaultLine <= configuration.devices.size()) {
            configuration.defaultDevice = *defaultLine - 1;
        } else {
            detail::diagnose("device file: the default device " + std::to_string(*defaultLine) + " does not exist");
        }
    }
    return configuration;
}

bool loadConfigurationFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        detail::diagnose("cannot read the device file " + path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const Configuration configuration = parseConfiguration(text.str());
    // Installing comes first, so a refused configuration leaves the process information untouched.
    if (!setConfiguration(configuration)) return false;
    if (configuration.systemVersion)
        setProcessInfo(std::make_unique<VersionProcessInfo>(*configuration.systemVersion));
    return true;
}

void loadConfigurationFromEnvironment() {
    static std::once_flag once;
    // Concurrent callers wait here until the first load has finished. A load that returns false
    // still uses up the one run.
    std::call_once(once, [] {
        const char* path = std::getenv("BRELKA_METAL_STANDIN");
        if (path && *path) loadConfigurationFile(path);
    });
}

}  // namespace platform::metal
