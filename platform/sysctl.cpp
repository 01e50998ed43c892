/*
 * Answers a small set of macOS sysctl names from Linux sources: sysconf for logical processors and
 * memory, the CPU topology files for physical cores, and the process-information object for the
 * system version. Each call reads its source afresh, and a failed read or an unknown name gives
 * nullopt instead of a substitute number.
 */
#include "platform/sysctl.h"

#include "platform/process_info.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace platform {
namespace {

std::optional<long> readNumber(const std::string& path) {
    std::ifstream in(path);
    long value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// Parses a Linux cpu list such as "0-3,8,10-11".
std::set<int> parseCpuList(const std::string& text) {
    std::set<int> cpus;
    std::stringstream ss(text);
    std::string range;
    while (std::getline(ss, range, ',')) {
        if (range.empty()) continue;
        const auto dash = range.find('-');
        try {
            const int first = std::stoi(range.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
            // Both ends count, so "0-3,8" gives 0, 1, 2, 3 and 8. A reversed range adds nothing,
            // and a huge one stops after 65536 entries.
            for (int c = first; c <= last && c - first < 65536; ++c) cpus.insert(c);
        } catch (...) {
            // One malformed number discards the whole list, so countPhysicalCores finds no cores
            // and answers nullopt.
            return {};
        }
    }
    return cpus;
}

}  // namespace

std::optional<int> countPhysicalCores(const std::string& root) {
    std::ifstream onlineFile(root + "/online");
    std::string online;
    if (!std::getline(onlineFile, online)) return std::nullopt;
    std::set<std::pair<long, long>> cores;
    for (int cpu : parseCpuList(online)) {
        const std::string topo = root + "/cpu" + std::to_string(cpu) + "/topology/";
        const auto package = readNumber(topo + "physical_package_id");
        const auto core = readNumber(topo + "core_id");
        if (!package || !core) return std::nullopt;
        // Hardware threads of one core share both ids, so pairs (0,0), (0,1), (0,0), (0,1) count
        // as 2 cores. Core ids can repeat between packages, hence the pair.
        cores.emplace(*package, *core);
    }
    if (cores.empty()) return std::nullopt;
    return static_cast<int>(cores.size());
}

std::optional<int64_t> sysctlInteger(const std::string& name) {
    if (name == "hw.logicalcpu" || name == "hw.ncpu") {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        if (n <= 0) return std::nullopt;
        return n;
    }
    if (name == "hw.physicalcpu") {
        if (auto n = countPhysicalCores()) return *n;
        return std::nullopt;
    }
    if (name == "hw.memsize") {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return std::nullopt;
        // Widened first, so the product is computed in 64 bits even where long has 32.
        return static_cast<int64_t>(pages) * pageSize;
    }
    return std::nullopt;
}

std::optional<std::string> sysctlText(const std::string& name) {
    if (name == "kern.osproductversion") {
        const ProcessInfo& info = processInfo();
        if (!info.answersOperatingSystemVersion()) return std::nullopt;
        const OperatingSystemVersion v = info.operatingSystemVersion();
        return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    }
    return std::nullopt;
}

}  // namespace platform
