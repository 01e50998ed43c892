/*
 * Checks how a plane size is split into pyramid levels and how a changed rectangle maps to a
 * region on each level. computePyramidGeometry halves the size per level, keeps an odd flag for
 * the lost column or row, and gives each level a 16-aligned offset in one shared buffer.
 * computeLevelRegions needs that finished geometry, because it clips the grown rectangle to the
 * size of each level. Levels can be empty, and both results must stay well defined there.
 */
#include "engine/filter/planes/pyramid_geometry.h"

#include "engine/runtime/engine_error.h"
#include "engine/filter/support/plane_check.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

using Levels = std::array<int64_t, kPyramidLevels>;
using Flags = std::array<uint8_t, kPyramidLevels>;

TEST(PyramidGeometry, LevelsHalveAndStartOnSixteenFloatBoundaries) {
    const struct {
        int64_t width, height;
        Levels widths, heights;
        Flags oddWidth, oddHeight;
    } cases[] = {
        {1, 1, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {9, 5, {9, 4, 2, 1, 0, 0}, {5, 2, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 0, 1, 0, 0, 0}},
        {1920, 1080, {1920, 960, 480, 240, 120, 60}, {1080, 540, 270, 135, 67, 33},
         {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1}},
        {97, 64, {97, 48, 24, 12, 6, 3}, {64, 32, 16, 8, 4, 2}, {1, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        PyramidGeometry g;
        computePyramidGeometry(g, c.width, c.height);
        EXPECT_EQ(g.width, c.widths);
        EXPECT_EQ(g.height, c.heights);
        EXPECT_EQ(g.oddWidth, c.oddWidth);
        EXPECT_EQ(g.oddHeight, c.oddHeight);
        int64_t offset = 0;
        for (int l = 0; l < kPyramidLevels; ++l) {
            EXPECT_EQ(g.size[l], c.widths[l] * c.heights[l]) << "level " << l;
            EXPECT_EQ(g.offset[l], offset) << "level " << l;
            EXPECT_EQ(g.offset[l] % 16, 0) << "level " << l;
            // Rounding the size up keeps the next offset aligned. For 9 x 5 the sizes 45, 8 and 2
            // take 48, 16 and 16 floats, so the later, empty levels sit at offset 80.
            offset += alignUp16(g.size[l]);
        }
        EXPECT_EQ(g.bufferFloats(), offset);
        // Every level but the last expands back to the size of the one before it.
        for (int l = 0; l + 1 < kPyramidLevels; ++l) {
            // The flag belongs to the larger level: height 135 halves to 67, and 2 * 67 + 1
            // restores it.
            EXPECT_EQ(2 * g.width[l + 1] + g.oddWidth[l], g.width[l]);
            EXPECT_EQ(2 * g.height[l + 1] + g.oddHeight[l], g.height[l]);
        }
    }
}

TEST(PyramidGeometry, OnePixelPlaneKeepsOffsetsForEmptyLevels) {
    PyramidGeometry g;
    computePyramidGeometry(g, 1, 1);
    // The single float takes a full step of 16, and the empty levels add nothing, so their offsets
    // equal the buffer size.
    EXPECT_EQ(g.offset, (Levels{0, 16, 16, 16, 16, 16}));
    EXPECT_EQ(g.size, (Levels{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g.bufferFloats(), 16);
}

TEST(PyramidGeometry, NegativeSizeIsReported) {
    testing::FatalReportRecorder reports;
    PyramidGeometry g;
    EXPECT_THROW(computePyramidGeometry(g, -1, 4), EngineError);
    ASSERT_EQ(reports.reports().size(), 1u);
    EXPECT_EQ(reports.reports()[0].title, "Assertion failed");
}

TEST(LevelRegions, RegionsGrowByTheMarginAndClipToEachLevel) {
    PyramidGeometry g;
    computePyramidGeometry(g, 64, 48);  // levels 64x48, 32x24, 16x12, 8x6, 4x3
    LevelRegions regions;
    // The first and last column and row are halved per level, but the margin stays 4 samples on
    // each. At level 2 columns 20..27 become 5..6 and grow to 1..10; rows 10..15 become 2..3, grow
    // to -2..7 and are clipped to 0..7.
    computeLevelRegions(regions, g, LevelRect{10, 20, 8, 6}, 4);  // top, left, width, height

    const LevelRect expected[kRegionLevels] = {
        {6, 16, 16, 14},  // columns 16..31, rows 6..19
        {1, 6, 12, 11},   // columns 6..17 (10 - 4 .. 13 + 4), rows 1..11
        {0, 1, 10, 8},    // top clipped, columns 1..10
        {0, 0, 8, 6},     // every side clipped: the whole level
        {0, 0, 4, 3},
    };
    // Levels 3 and 4 are covered completely, so they no longer count as partial.
    const uint8_t partial[kRegionLevels] = {1, 1, 1, 0, 0};
    for (int l = 0; l < kRegionLevels; ++l) {
        EXPECT_EQ(regions.region[l], expected[l]) << "level " << l;
        EXPECT_EQ(regions.partial[l], partial[l]) << "level " << l;
    }
}

TEST(LevelRegions, PartialOnlyWhenSomeEdgeIsNotReached) {
    PyramidGeometry g;
    computePyramidGeometry(g, 40, 30);
    const struct {
        LevelRect rect;
        int64_t margin;
        bool partial0;
    } cases[] = {
        {{0, 0, 40, 30}, 0, false},   // the whole plane
        {{2, 2, 36, 26}, 2, false},   // the margin reaches every edge exactly
        {{2, 2, 36, 26}, 1, true},    // one short of every edge
        {{0, 0, 40, 29}, 0, true},    // stops one row short of the bottom
        {{0, 1, 39, 30}, 0, true},    // starts one column in
    };
    // In the second case columns 2..37 grow by 2 to 0..39, the full width of 40; with a margin of
    // 1 they stop at 1..38.
    for (const auto& c : cases) {
        LevelRegions regions;
        computeLevelRegions(regions, g, c.rect, c.margin);
        EXPECT_EQ(regions.partial[0] != 0, c.partial0)
            << c.rect.top << "," << c.rect.left << " " << c.rect.width << "x" << c.rect.height << " m" << c.margin;
        if (!c.partial0) {
            EXPECT_EQ(regions.region[0], (LevelRect{0, 0, 40, 30}));
        }
    }
}

TEST(LevelRegions, RectangleBeyondThePlaneGivesEmptyRegions) {
    PyramidGeometry g;
    computePyramidGeometry(g, 16, 16);
    LevelRegions regions;
    // Even after halving to level 4 the rectangle starts at 25 - 2 = 23 on a level of 1 x 1. The
    // width and height must clip to zero and not go negative, with the corner no further out than
    // the level size.
    computeLevelRegions(regions, g, LevelRect{400, 400, 8, 8}, 2);
    for (int l = 0; l < kRegionLevels; ++l) {
        EXPECT_EQ(regions.region[l].width, 0) << "level " << l;
        EXPECT_EQ(regions.region[l].height, 0) << "level " << l;
        EXPECT_LE(regions.region[l].left, g.width[l]);
        EXPECT_LE(regions.region[l].top, g.height[l]);
        // An empty region does not reach the edges of its level, so it counts as partial.
        EXPECT_EQ(regions.partial[l], 1);
    }
}

}  // namespace
}  // namespace brelka
