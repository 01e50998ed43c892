/*
 * Checks that each interface's pinned-memory cap starts unset and changes alone, and that indices
 * outside the range are ignored when set and read as uncapped.
 */
#include "engine/gpu/pinned_memory_caps.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(PinnedMemoryCaps, StartUncappedAndKeepWhatIsSetPerInterface) {
    for (int i = 0; i < kPinnedCapInterfaces; ++i) EXPECT_EQ(pinnedMemoryCap(i), kNoPinnedMemoryCap);
    setPinnedMemoryCap(1, int64_t{256} << 20);
    EXPECT_EQ(pinnedMemoryCap(1), int64_t{256} << 20);
    EXPECT_EQ(pinnedMemoryCap(0), kNoPinnedMemoryCap);
    EXPECT_EQ(pinnedMemoryCap(2), kNoPinnedMemoryCap);
    // The cap is taken off again, so interface 1 ends the test as it began.
    setPinnedMemoryCap(1, kNoPinnedMemoryCap);
    EXPECT_EQ(pinnedMemoryCap(1), kNoPinnedMemoryCap);
    // Unknown interfaces are ignored.
    setPinnedMemoryCap(3, 5);
    setPinnedMemoryCap(-1, 5);
    EXPECT_EQ(pinnedMemoryCap(3), kNoPinnedMemoryCap);
    EXPECT_EQ(pinnedMemoryCap(-1), kNoPinnedMemoryCap);
}

}  // namespace
}  // namespace brelka
