/*
 * Checks the table of picture levels and block counts that GPUFrameGeometry builds from a frame
 * size. The table is rebuilt just when width or height changes, while the other parameters are
 * taken over on each update.
 */
#include "engine/gpu/gpu_frame_geometry.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(GPUFrameGeometry, LevelsHalveUntilBelow32) {
    GPUFrameGeometry g;
    g.update(1920, 1080, 4, 1, 0, 2, 1, 32);
    ASSERT_EQ(g.levelCount, 7);
    const int64_t widths[] = {1920, 960, 480, 240, 120, 60, 30};
    const int64_t heights[] = {1080, 540, 270, 135, 67, 33, 16};
    // Halving rounds down (135 to 67, 33 to 16) and block counts round up. Level 5 is 60 x 33,
    // with both sides at least 32, so one more level follows; 30 x 16 is the last.
    for (int l = 0; l < 7; ++l) {
        EXPECT_EQ(g.levelWidth[l], widths[l]);
        EXPECT_EQ(g.levelHeight[l], heights[l]);
        EXPECT_EQ(g.blocksX[l], (widths[l] + 15) / 16);
        EXPECT_EQ(g.blocksY[l], (heights[l] + 15) / 16);
    }
    EXPECT_EQ(g.blocksY[3], 9);  // 135 / 16 rounded up
    EXPECT_EQ(g.fieldStep, 2);
    EXPECT_EQ(g.neighbourCount, 4);
    EXPECT_EQ(g.alignment, 32);
}

TEST(GPUFrameGeometry, EdgeSizes) {
    struct Case {
        int64_t width, height, levels;
    };
    const Case cases[] = {
        {31, 4000, 1},   // too narrow at once
        {32, 32, 2},     // 32 x 32, then 16 x 16
        {int64_t{1} << 40, int64_t{1} << 40, 16},  // capped at 16 levels
        {0, 0, 0},       // unchanged size after construction: nothing built
    };
    for (const Case& c : cases) {
        GPUFrameGeometry g;
        g.update(c.width, c.height, 0, 0, 0, 0, 0, 32);
        EXPECT_EQ(g.levelCount, c.levels) << c.width << "x" << c.height;
    }
}

TEST(GPUFrameGeometry, RebuildsOnlyWhenTheSizeChanges) {
    GPUFrameGeometry g;
    g.update(640, 480, 2, 0, 0, 0, 0, 32);
    // No real width is negative, so the -1 survives exactly as long as the table is not rebuilt.
    g.levelWidth[1] = -1;  // marks the table
    g.update(640, 480, 6, 2, 1, 1, 1, 32);
    EXPECT_EQ(g.levelWidth[1], -1);
    EXPECT_EQ(g.neighbourCount, 6);
    EXPECT_EQ(g.mono, 1);
    g.update(640, 482, 6, 2, 1, 1, 1, 32);
    EXPECT_EQ(g.levelWidth[1], 320);

    // Reset also clears the stored size, so the next update sees a change even for the same frame.
    // The five levels end at 40 x 30, where the height drops below 32.
    g.reset();
    EXPECT_EQ(g.levelCount, 0);
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.neighbourCount, 0);
    EXPECT_EQ(g.fieldStep, 1);
    g.update(640, 482, 0, 0, 0, 0, 0, 32);  // the same size as before the reset rebuilds
    EXPECT_EQ(g.levelCount, 5);
}

}  // namespace
}  // namespace brelka
