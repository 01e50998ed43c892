/*
 * Checks the defaults, the setters and the lower limit of the filter and render thread counts.
 */
#include "engine/runtime/thread_counts.h"

#include "engine/runtime/system_info.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(ThreadCounts, StartAtThePhysicalCoresAndKeepWhatIsSet) {
    const int64_t physical = systemInfo().physicalProcessors;
    // Holds only while nothing else in the process has set the counts, so this must precede the
    // setters.
    EXPECT_EQ(filterThreads(), physical);
    EXPECT_EQ(renderThreads(), physical);

    setFilterThreads(3);
    setRenderThreads(5);
    EXPECT_EQ(filterThreads(), 3);
    EXPECT_EQ(renderThreads(), 5);

    // Never below one thread.
    setFilterThreads(0);
    setRenderThreads(-4);
    EXPECT_EQ(filterThreads(), 1);
    EXPECT_EQ(renderThreads(), 1);
}

}  // namespace
}  // namespace brelka
