// Stand-ins for two host memory services the Metal back end uses: the virtual-memory page
// statistics (free, inactive and purgeable pages) and locking a page range into memory.
// Both are answered from Linux and can be replaced by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Size of the pages the statistics count in.
inline constexpr uint64_t kStatisticsPageSize = 4096;

struct PageStatistics {
    uint64_t freePages = 0;
    uint64_t inactivePages = 0;
    // Linux has no purgeable memory: always 0 when read from the system.
    uint64_t purgeablePages = 0;
};

// The current counts: the injected ones when set, else parsed from /proc/meminfo ("MemFree"
// and "Inactive", in kB, converted to 4096-byte pages). nullopt when they cannot be read.
std::optional<PageStatistics> pageStatistics();

// Parses the text of /proc/meminfo; nullopt when "MemFree" or "Inactive" is missing or
// malformed.
std::optional<PageStatistics> parseMemInfo(std::string_view text);

// Makes pageStatistics answer `statistics` (nullopt goes back to the system's counts).
void setPageStatistics(std::optional<PageStatistics> statistics);

// Locks the pages of [address, address + length) into memory (mlock); false when the system
// refuses, as it does for an ordinary user beyond the locked-memory limit.
bool lockPages(const void* address, size_t length);
// Unlocks a range locked by lockPages.
void unlockPages(const void* address, size_t length);

// Makes every following lockPages call fail (true) or reach the system again (false).
void setPageLockFailure(bool fail);

}  // namespace platform
