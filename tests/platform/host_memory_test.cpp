/*
 * Checks page statistics parsed from text, injected, and taken from the system, then page locking
 * with a forced failure. Injected statistics and the lock failure stay in force until set back, so
 * each test undoes its own.
 */
#include "platform/host_memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdlib>

namespace platform {
namespace {

TEST(HostMemory, PageStatisticsFromMemInfoText) {
    const char* text =
        "MemTotal:       16384000 kB\n"
        "MemFree:         1000004 kB\n"
        "MemAvailable:    8000000 kB\n"
        "Active:          2000000 kB\n"
        "Inactive:         409600 kB\n"
        "Inactive(anon):    10000 kB\n";
    const auto stats = parseMemInfo(text);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->freePages, 250001u);  // 1000004 kB / 4 kB, rounded down
    // 409600 kB / 4 kB gives 102400; the 10000 kB of Inactive(anon) must not be taken for
    // Inactive.
    EXPECT_EQ(stats->inactivePages, 102400u);
    EXPECT_EQ(stats->purgeablePages, 0u);

    // An empty text, a missing field, a non-number or a value beyond 64 bits rejects the whole
    // text.
    for (const char* bad : {"", "MemFree: 10 kB\n", "Inactive: 10 kB\n", "MemFree: x kB\nInactive: 1 kB\n",
                            "MemFree: 99999999999999999999 kB\nInactive: 1 kB\n"})
        EXPECT_FALSE(parseMemInfo(bad)) << bad;
}

TEST(HostMemory, PageStatisticsInjectedAndFromTheSystem) {
    ASSERT_TRUE(pageStatistics());  // /proc/meminfo on Linux
    setPageStatistics(PageStatistics{7, 8, 9});
    const auto stats = pageStatistics();
    // Put back before the assertions, because a failing ASSERT leaves the test at once.
    setPageStatistics(std::nullopt);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->freePages, 7u);
    EXPECT_EQ(stats->inactivePages, 8u);
    EXPECT_EQ(stats->purgeablePages, 9u);
}

TEST(HostMemory, PageLockingAndInjectedFailure) {
    void* page = std::aligned_alloc(4096, 4096);
    ASSERT_NE(page, nullptr);
    // Locking may be refused under the locked-memory limit; either answer is valid here.
    if (lockPages(page, 4096)) unlockPages(page, 4096);
    setPageLockFailure(true);
    EXPECT_FALSE(lockPages(page, 4096));
    setPageLockFailure(false);
    std::free(page);
}

}  // namespace
}  // namespace platform
