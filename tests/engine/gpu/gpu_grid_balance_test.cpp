// The rebalancing of large one-dimensional grids.
#include "engine/gpu/gpu_buffer_launchers.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(BalanceLargeGrid, TheMultiplierThatBringsTheGridUnderTheLimitWithTheLeastPadding) {
    struct Case {
        uint64_t count;
        int32_t multiplier;
        int32_t groups;
    };
    const Case cases[] = {
        {1, 1, 1},
        {65535, 1, 65535},          // below the limit: unchanged
        {65536, 2, 32768},
        {70000, 2, 35000},
        {131071, 4, 32768},         // the band's 2 would leave 65,536 groups
        {131072, 4, 32768},
        {200001, 4, 50001},
        {1000000, 16, 62500},
        {1000001, 16, 62501},
        {256ull * 65535, 256, 65535},
        {256ull * 65535 + 1, 256, 65536},  // beyond every multiplier: 256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const GPULaunchDimensions d = balanceLargeGrid(c.count, GPULaunchSize{64, 1, 1});
        EXPECT_EQ(d.local.x, 64);
        EXPECT_EQ(d.local.y, c.multiplier);
        EXPECT_EQ(d.groups.x, c.groups);
        EXPECT_EQ(d.groups.y, 1);
        // Every group is covered: groups x multiplier reaches the count with less than one
        // multiplier of padding.
        const uint64_t covered = static_cast<uint64_t>(d.groups.x) * static_cast<uint64_t>(d.local.y);
        EXPECT_GE(covered, c.count);
        EXPECT_LT(covered - c.count, static_cast<uint64_t>(d.local.y));
    }
}

}  // namespace
}  // namespace brelka
