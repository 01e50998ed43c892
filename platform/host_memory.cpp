#include "platform/host_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace platform {
namespace {

std::mutex statisticsMutex;
std::optional<PageStatistics> injectedStatistics;
std::atomic<bool> lockFailure{false};

// The value in kB of the line "<key>: <value> kB" of /proc/meminfo.
std::optional<uint64_t> memInfoKilobytes(std::string_view text, std::string_view key) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        uint64_t value = 0;
        const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc() || next == line.data() || value > UINT64_MAX / 1024) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PageStatistics> parseMemInfo(std::string_view text) {
    const auto freeKB = memInfoKilobytes(text, "MemFree");
    const auto inactiveKB = memInfoKilobytes(text, "Inactive");
    if (!freeKB || !inactiveKB) return std::nullopt;
    constexpr uint64_t kbPerPage = kStatisticsPageSize / 1024;
    return PageStatistics{*freeKB / kbPerPage, *inactiveKB / kbPerPage, 0};
}

std::optional<PageStatistics> pageStatistics() {
    {
        std::lock_guard<std::mutex> guard(statisticsMutex);
        if (injectedStatistics) return injectedStatistics;
    }
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parseMemInfo(text.str());
}

void setPageStatistics(std::optional<PageStatistics> statistics) {
    std::lock_guard<std::mutex> guard(statisticsMutex);
    injectedStatistics = statistics;
}

bool lockPages(const void* address, size_t length) {
    if (lockFailure.load(std::memory_order_relaxed)) return false;
    return mlock(address, length) == 0;
}

void unlockPages(const void* address, size_t length) { munlock(address, length); }

void setPageLockFailure(bool fail) { lockFailure.store(fail, std::memory_order_relaxed); }

}  // namespace platform
