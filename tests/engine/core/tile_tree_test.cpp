/*
 * Checks how a TileTree divides a frame region into levels of ever smaller tiles and hands those
 * tiles out to CPU and GPU workers. Most tests fill a Geometry, copy it into a tree, build the
 * levels, prepare the tree for taking and then inspect the records or call takeTile. The order
 * matters, because the build reads the geometry and preparation works on the finished levels. Two
 * helpers recompute margins and structure from the public fields, so a build is checked against
 * rules written down here. The remaining tests cover growing storage, storage that cannot grow,
 * and geometries that must be refused.
 */
#include "engine/core/tile_tree.h"

#include "engine/runtime/fatal_error.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brelka {
namespace {

// The cases fill this by position, so the order of the members matters: a new one belongs at the
// end. Values left out at the end of a list take the defaults given here.
struct Geometry {
    int64_t frameWidth, frameHeight;
    int64_t regionX, regionY, regionWidth, regionHeight;
    int64_t tileWidth, tileHeight;
    int64_t overlap = 12;
    int64_t minPadded = 48;
    int64_t takers = 1;
    uint8_t rowSplit = 0;
    uint8_t largestFirst = 0;
};

// Only copies the inputs. Levels built earlier stay as they are until buildLevels runs again,
// which the inline tree test uses to rebuild one object with another frame size.
void setGeometry(TileTree& tree, const Geometry& g) {
    tree.frameWidth = g.frameWidth;
    tree.frameHeight = g.frameHeight;
    tree.regionX = g.regionX;
    tree.regionY = g.regionY;
    tree.regionWidth = g.regionWidth;
    tree.regionHeight = g.regionHeight;
    tree.tileWidth = g.tileWidth;
    tree.tileHeight = g.tileHeight;
    tree.overlap = g.overlap;
    tree.minPaddedSize = g.minPadded;
    tree.takerCount = g.takers;
    tree.rowSplit = g.rowSplit;
    tree.cpuLargestFirst = g.largestFirst;
}

// Returns a tree that is ready for takeTile. The checks are EXPECT, since ASSERT cannot be used in
// a function that returns a value; after a failed build the caller still gets the tree.
std::unique_ptr<HeapTileTree> buildHeap(const Geometry& g) {
    auto tree = std::make_unique<HeapTileTree>();
    setGeometry(*tree, g);
    // Number of finest tiles, rounded up on both axes. For 1920 x 1080 with tiles of 96 this is 20
    // * 12 = 240, so room for 960 records is requested to hold the coarser levels too.
    const int64_t cells = ((g.regionWidth + g.tileWidth - 1) / g.tileWidth) *
                          ((g.regionHeight + g.tileHeight - 1) / g.tileHeight);
    EXPECT_TRUE(tree->allocateRecords(4 * cells));
    EXPECT_TRUE(tree->buildLevels());
    tree->prepareForTaking();
    return tree;
}

// Margin rule along one axis, written out independently of the tree.
void expectMargins(const TileTree& tree, const TileRecord& t) {
    // s and len are the inner span, f is the frame size on that axis. The far margin is settled
    // first, as only the near one may grow. With s = 70, len = 20, f = 100, overlap 4 and minimum
    // 48, both margins start at 4; the sum 28 is too small, so the near margin becomes 48 - 20 - 4
    // = 24 and the origin 46.
    auto check = [&](int64_t s, int64_t len, int64_t f, int64_t origin, int64_t padded, int64_t offset) {
        const int64_t farMargin = std::min(tree.overlap, f - (s + len));
        int64_t nearMargin = std::min(tree.overlap, s);
        // The limit s keeps the origin from going below 0, so a span close to the frame's origin
        // may stay smaller than the minimum.
        if (nearMargin + len + farMargin < tree.minPaddedSize) nearMargin = std::min(tree.minPaddedSize - len - farMargin, s);
        EXPECT_EQ(offset, nearMargin);
        EXPECT_EQ(origin, s - nearMargin);
        EXPECT_EQ(padded, nearMargin + len + farMargin);
        EXPECT_GE(origin, 0);
        EXPECT_LE(origin + padded, f);
    };
    check(t.innerX, t.innerWidth, tree.frameWidth, t.x, t.width, t.offsetX);
    check(t.innerY, t.innerHeight, tree.frameHeight, t.y, t.height, t.offsetY);
}

// The structure every build must have: levels in one array, children that tile their
// parent's inner area on unit-aligned cuts, finest tiles no larger than the tile size.
void expectWellFormed(TileTree& tree) {
    // A failing ASSERT leaves only this helper, and the calling test goes on. These two come first
    // because the loops below index the arrays with the counts.
    ASSERT_GE(tree.levelCount, 1);
    ASSERT_LE(tree.tilesUsed, tree.tileCapacity);
    TileLevel* levels = tree.levels();
    TileRecord* all = tree.tiles();
    int64_t index = 0;
    // Levels lie one behind the other without gaps, the root first. The tests rely on this when
    // they turn a record pointer into an index over the whole tree.
    for (int64_t k = 0; k < tree.levelCount; ++k) {
        ASSERT_EQ(levels[k].tiles, all + index) << "level " << k;
        index += levels[k].count;
    }
    ASSERT_EQ(index, tree.tilesUsed);
    EXPECT_EQ(all[0].parent, nullptr);
    EXPECT_EQ(all[0].innerX, tree.regionX);
    EXPECT_EQ(all[0].innerWidth, tree.regionWidth);

    for (int64_t k = 0; k < tree.levelCount; ++k) {
        const bool finest = k + 1 == tree.levelCount;
        int64_t area = 0;
        for (int64_t i = 0; i < levels[k].count; ++i) {
            const TileRecord& t = levels[k].tiles[i];
            expectMargins(tree, t);
            // Each level covers the whole region, not just the finest one, because a tile that is
            // already small enough is copied into the next level.
            area += t.innerWidth * t.innerHeight;
            // Cuts are aligned to the region's origin, not the frame's: with regionX 130 and tiles
            // of 64, inner areas start at 130, 194, 258 and so on.
            EXPECT_EQ((t.innerX - tree.regionX) % tree.tileWidth, 0);
            EXPECT_EQ((t.innerY - tree.regionY) % tree.tileHeight, 0);
            if (finest) {
                EXPECT_EQ(t.childCount, 0);
                EXPECT_LE(t.innerWidth, tree.tileWidth);
                EXPECT_LE(t.innerHeight, tree.tileHeight);
                continue;
            }
            ASSERT_GE(t.childCount, 1);
            // The children of a tile are one contiguous run inside the next level, so a pointer
            // and a count are enough to reach them.
            ASSERT_GE(t.children, levels[k + 1].tiles);
            ASSERT_LE(t.children + t.childCount, levels[k + 1].tiles + levels[k + 1].count);
            int64_t childArea = 0;
            for (int64_t c = 0; c < t.childCount; ++c) {
                const TileRecord& child = t.children[c];
                EXPECT_EQ(child.parent, &t);
                EXPECT_GE(child.innerX, t.innerX);
                EXPECT_GE(child.innerY, t.innerY);
                EXPECT_LE(child.innerX + child.innerWidth, t.innerX + t.innerWidth);
                EXPECT_LE(child.innerY + child.innerHeight, t.innerY + t.innerHeight);
                childArea += child.innerWidth * child.innerHeight;
            }
            // Every child lies inside its parent, and together they have the parent's area.
            EXPECT_EQ(childArea, t.innerWidth * t.innerHeight);
        }
        EXPECT_EQ(area, tree.regionWidth * tree.regionHeight) << "level " << k;
    }
}

TEST(TileTree, BuildsWellFormedTreesForManyGeometries) {
    // The cases include regions away from the frame's origin, tiles of unequal sides, a frame one
    // pixel high, and tiles of one pixel without any margin, which give 2500 finest tiles.
    const Geometry cases[] = {
        {1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 1},
        {1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 3},
        {1920, 1080, 0, 0, 1920, 1080, 256, 256, 32, 48, 5},
        {3840, 2160, 0, 0, 3840, 2160, 96, 96, 12, 48, 2},
        {1000, 700, 130, 45, 777, 613, 64, 64, 16, 48, 6},
        {300, 2000, 0, 0, 300, 2000, 96, 96, 8, 48, 1, 1},
        {1920, 1080, 0, 0, 1920, 1080, 200, 50, 12, 48, 1},  // tiles wider than high
        {1920, 1080, 0, 0, 1920, 1080, 40, 300, 12, 48, 3},  // tiles higher than wide
        {97, 1, 0, 0, 97, 1, 96, 96, 64, 48, 1},
        {50, 50, 0, 0, 50, 50, 1, 1, 0, 0, 4},
    };
    for (const Geometry& g : cases) {
        SCOPED_TRACE(std::to_string(g.regionWidth) + "x" + std::to_string(g.regionHeight) + " tile " +
                     std::to_string(g.tileWidth) + "x" + std::to_string(g.tileHeight));
        auto tree = buildHeap(g);
        expectWellFormed(*tree);
        // countRecords works out the size from the geometry and must agree exactly with what the
        // build used, as storage is provided by that number.
        EXPECT_EQ(tree->countRecords(), tree->tilesUsed);
        const int64_t cells = ((g.regionWidth + g.tileWidth - 1) / g.tileWidth) *
                              ((g.regionHeight + g.tileHeight - 1) / g.tileHeight);
        // For the 777 x 613 region with tiles of 64 this is 13 * 10 = 130: incomplete tiles at the
        // right and bottom edges count as full cells.
        EXPECT_EQ(tree->levels()[tree->levelCount - 1].count, cells);
    }
}

TEST(TileTree, ARegionWithinTheTileSizeIsOneTile) {
    auto tree = buildHeap({200, 100, 20, 10, 60, 40, 96, 96, 12, 48, 1});
    EXPECT_EQ(tree->levelCount, 1);
    EXPECT_EQ(tree->tilesUsed, 1);
    const TileRecord& root = tree->tiles()[0];
    // The region is 60 x 40 at (20, 10). Horizontally both margins are the full 12, so x is 20 -
    // 12 = 8 and the width 12 + 60 + 12 = 84. Vertically it is 10 + 40 + 12 = 62.
    EXPECT_EQ(root.offsetX, 12);
    EXPECT_EQ(root.x, 8);
    EXPECT_EQ(root.width, 84);
    EXPECT_EQ(root.offsetY, 10);  // only 10 pixels above the region
    EXPECT_EQ(root.y, 0);
    EXPECT_EQ(root.height, 62);
    EXPECT_EQ(root.childCount, 0);
}

TEST(TileTree, MarginsAtTheFrameEdgeAndTheMinimumSize) {
    // A 100-pixel-wide region at the left edge: no left margin, the right one as the frame allows.
    auto wide = buildHeap({140, 100, 0, 0, 100, 100, 128, 128, 64, 48, 1});
    const TileRecord& root = wide->tiles()[0];
    EXPECT_EQ(root.offsetX, 0);
    EXPECT_EQ(root.x, 0);
    EXPECT_EQ(root.width, 140);  // 100 + min(64, 40)

    // A short span near the far edge grows to the minimum on its near side only, never
    // beyond the frame's origin.
    auto small = buildHeap({30, 200, 10, 0, 20, 200, 96, 96, 4, 48, 1});
    const TileRecord& s = small->tiles()[0];
    // The region ends at the right frame edge, so there is no far margin. The near one would need
    // 28 to reach 48 but only 10 pixels exist, and the tile stays 30 wide.
    EXPECT_EQ(s.offsetX, 10);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.width, 30);
    auto grown = buildHeap({100, 100, 70, 0, 20, 100, 96, 128, 4, 48, 1});
    const TileRecord& g = grown->tiles()[0];
    EXPECT_EQ(g.width, 48);  // 24 + 20 + 4
    EXPECT_EQ(g.offsetX, 24);
    EXPECT_EQ(g.x, 46);
}

TEST(TileTree, SplitsTallAreasIntoUnitAlignedRows) {
    struct Case {
        int n;
        std::vector<int64_t> heights;
    };
    // 1080 rows are 12 units of 96, the last one incomplete. Two parts get 6 units each, 576 and
    // the remaining 504; three get 4 units each, 384, 384 and the remaining 312. A cut at 540
    // would not fall on a unit.
    const Case cases[] = {{2, {576, 504}}, {3, {384, 384, 312}}};
    for (const Case& c : cases) {
        HeapTileTree tree;
        setGeometry(tree, {960, 1080, 0, 0, 960, 1080, 96, 96, 12, 48, 1});
        // splitLevel needs only the tree's geometry and a level filled in by hand, so it can be
        // tested without a build.
        TileRecord level[1];
        level[0].innerWidth = 960;
        level[0].innerHeight = 1080;
        TileRecord out[4];
        ASSERT_EQ(tree.splitLevel(level, c.n, out), static_cast<int64_t>(c.heights.size()));
        int64_t y = 0;
        for (size_t i = 0; i < c.heights.size(); ++i) {
            EXPECT_EQ(out[i].innerHeight, c.heights[i]) << "n " << c.n << " part " << i;
            EXPECT_EQ(out[i].innerY, y);
            EXPECT_EQ(out[i].innerWidth, 960);
            EXPECT_EQ(out[i].parent, &level[0]);
            y += c.heights[i];
        }
        // The links are set on both sides: the parts point to their parent, and the parent gets
        // the start and number of its parts.
        EXPECT_EQ(level[0].children, out);
        EXPECT_EQ(level[0].childCount, static_cast<int64_t>(c.heights.size()));
    }
}

TEST(TileTree, SplitLevelCopiesSmallTilesAndAnswersZeroWhenNoneIsLarge) {
    HeapTileTree tree;
    setGeometry(tree, {1000, 1000, 0, 0, 1000, 1000, 96, 96, 12, 48, 1});
    TileRecord level[2];
    level[0].innerWidth = 96;
    level[0].innerHeight = 90;
    // Set by hand so that the copy below can be told from a newly made record.
    level[0].taken = 1;
    level[1].innerX = 96;
    level[1].innerWidth = 300;
    level[1].innerHeight = 96;
    TileRecord out[8];
    // The first tile fits the tile size and passes as one copy; the second is cut in two, which
    // makes three records. Its 300 columns are 4 units, so the cut falls after 2 units, at 192,
    // and leaves 108.
    ASSERT_EQ(tree.splitLevel(level, 2, out), 3);
    EXPECT_EQ(level[0].childCount, 1);
    EXPECT_EQ(out[0].innerWidth, 96);
    EXPECT_EQ(out[0].parent, &level[0]);
    EXPECT_EQ(out[0].taken, 1);  // a copy of its tile
    EXPECT_EQ(out[1].innerX, 96);
    EXPECT_EQ(out[1].innerWidth, 192);  // columns: 300 cut at 192
    EXPECT_EQ(out[2].innerWidth, 108);

    TileRecord small[1];
    small[0].innerWidth = 50;
    small[0].innerHeight = 50;
    // With no tile left to cut, the answer is 0 rather than a count of copies, and the level gets
    // no children.
    EXPECT_EQ(tree.splitLevel(small, 2, out), 0);
    EXPECT_EQ(small[0].childCount, 0);
}

TEST(TileTree, RowSplitCutsFullWidthBandsIntoRows) {
    HeapTileTree tree;
    setGeometry(tree, {1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 1, 1});
    TileRecord level[1];
    level[0].innerWidth = 1920;
    level[0].innerHeight = 600;
    TileRecord out[3];
    ASSERT_EQ(tree.splitLevel(level, 2, out), 2);
    // The band is as wide as the region, and with rowSplit set that decides for rows. With
    // rowSplit at 0 the longer side decides, so the same band is cut into columns that keep the
    // height of 600.
    EXPECT_EQ(out[0].innerWidth, 1920);  // rows although wider than high
    tree.rowSplit = 0;
    ASSERT_EQ(tree.splitLevel(level, 2, out), 2);
    EXPECT_EQ(out[0].innerHeight, 600);  // columns
}

TEST(TileTree, TakerCountChoosesTheFirstSplit) {
    struct Case {
        int64_t takers;
        int64_t firstLevel;
    };
    // Three parts are made for 3, 5 and 6 takers, two for the other counts listed. The choice
    // follows neither odd and even nor divisibility by three, as 5 gives three parts but 7 gives
    // two.
    const Case cases[] = {{1, 2}, {2, 2}, {3, 3}, {4, 2}, {5, 3}, {6, 3}, {7, 2}};
    for (const Case& c : cases) {
        auto tree = buildHeap({1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, c.takers});
        ASSERT_GE(tree->levelCount, 2);
        EXPECT_EQ(tree->levels()[1].count, c.firstLevel) << "takers " << c.takers;
        EXPECT_EQ(tree->tiles()[0].childCount, c.firstLevel);
    }
}

TEST(TileTree, PreparationStartsTheGpuSearchBehindLevelsWithTooFewTiles) {
    auto tree = buildHeap({1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 3});
    TileLevel* levels = tree->levels();
    int64_t expected = 0;
    // Levels with fewer tiles than the three takers are skipped, since their tiles could not serve
    // every taker. The finest level is left out of the skipping, so some tiles remain to search.
    for (int64_t k = 0; k + 1 < tree->levelCount && levels[k].count < 3; ++k) expected += levels[k].count;
    EXPECT_EQ(expected, 1);  // the root; level 1 already holds three tiles
    EXPECT_EQ(tree->gpuCursor, expected);

    auto eight = buildHeap({1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 8});
    // With eight takers the levels of 1, 2 and 4 tiles are skipped, and the search starts at
    // record 7.
    EXPECT_EQ(eight->gpuCursor, 1 + 2 + 4);
}

TEST(TileTree, CpuTakersWalkTheFinestLevel) {
    auto tree = buildHeap({500, 300, 0, 0, 500, 300, 96, 96, 12, 48, 1});
    const TileLevel finest = tree->levels()[tree->levelCount - 1];
    for (int64_t i = 0; i < finest.count; ++i) {
        int64_t sequence = -1;
        // An area of 0 marks a CPU request, which gets finest tiles only. This region has 6 * 4 =
        // 24 of them, handed out in level order with sequence numbers from 0.
        TileRecord* t = tree->takeTile(0, 0, &sequence);
        ASSERT_EQ(t, finest.tiles + i);
        EXPECT_EQ(sequence, i);
        // Taking a tile marks every ancestor as well. Otherwise a GPU worker could still be given
        // a larger tile that contains this one.
        for (TileRecord* a = t; a != nullptr; a = a->parent) EXPECT_EQ(a->taken, 1);
    }
    EXPECT_EQ(tree->takeTile(0, 0, nullptr), nullptr);
    // The request that came back empty used up no sequence number.
    EXPECT_EQ(tree->sequence, finest.count);
    EXPECT_EQ(tree->takeTile(-5, 0, nullptr), nullptr);

    // A tree without levels answers CPU and GPU requests alike with null.
    HeapTileTree unbuilt;
    EXPECT_EQ(unbuilt.takeTile(0, 0, nullptr), nullptr);
    EXPECT_EQ(unbuilt.takeTile(1000, 0, nullptr), nullptr);
}

TEST(TileTree, CpuTakersTakeTheLargestTilesFirstWhenAsked) {
    // The spatial stage's 1080p tiling (tiles of 256, margins of 64) and a small odd frame:
    // every finest tile once, by falling padded area, equal areas in level order.
    for (const Geometry& g : {Geometry{1920, 1080, 0, 0, 1920, 1080, 256, 256, 64, 48, 1, 0, 1},
                              Geometry{500, 300, 0, 0, 500, 300, 96, 96, 12, 48, 1, 0, 1}}) {
        auto tree = buildHeap(g);
        const TileLevel finest = tree->levels()[tree->levelCount - 1];
        std::vector<const TileRecord*> order;
        int64_t sequence = -1;
        while (TileRecord* t = tree->takeTile(0, 0, &sequence)) {
            EXPECT_EQ(sequence, static_cast<int64_t>(order.size()));
            for (TileRecord* a = t; a != nullptr; a = a->parent) EXPECT_EQ(a->taken, 1);
            order.push_back(t);
        }
        ASSERT_EQ(static_cast<int64_t>(order.size()), finest.count);
        // No tile was handed out twice; with the count checked above, each finest tile came out
        // exactly once.
        EXPECT_EQ(std::set<const TileRecord*>(order.begin(), order.end()).size(), order.size());
        for (size_t i = 1; i < order.size(); ++i) {
            ASSERT_GE(order[i - 1]->paddedArea(), order[i]->paddedArea()) << i;
            if (order[i - 1]->paddedArea() == order[i]->paddedArea()) {
                // All records lie in one array, so comparing pointers compares positions in the
                // level.
                EXPECT_LT(order[i - 1], order[i]) << i;
            }
        }
        // Makes sure the padded areas really differ; with equal areas throughout, the order check
        // above would prove nothing.
        EXPECT_LT(order.back()->paddedArea(), order.front()->paddedArea());

        // Again after preparing, and with a GPU worker holding the first half of the frame.
        tree->prepareForTaking();
        // The area passed is exactly that of the first level-1 tile. The root is larger and does
        // not fit, so this tile is the one expected.
        TileRecord* gpu = tree->takeTile(tree->levels()[1].tiles[0].paddedArea(), 0, nullptr);
        ASSERT_EQ(gpu, &tree->levels()[1].tiles[0]);
        int64_t cpuTakes = 0;
        for (TileRecord* t = tree->takeTile(0, 0, nullptr); t != nullptr; t = tree->takeTile(0, 0, nullptr), ++cpuTakes) {
            for (const TileRecord* a = t; a != nullptr; a = a->parent) ASSERT_NE(a, gpu);
        }
        int64_t underGpu = 0;
        for (int64_t i = 0; i < finest.count; ++i) {
            // A finest tile passes gpu at most once on its way up to the root, so it adds 1 when
            // it lies below the GPU's tile and 0 otherwise. CPU takes and covered tiles must add
            // up to the whole level.
            for (const TileRecord* a = finest.tiles + i; a != nullptr; a = a->parent) underGpu += a == gpu ? 1 : 0;
        }
        EXPECT_EQ(cpuTakes + underGpu, finest.count);
    }
}

TEST(TileTree, GpuAndCpuTakersNeverShareATile) {
    auto tree = buildHeap({1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 1});
    // A GPU worker takes a level-1 tile: every tile below it is out for the CPU.
    const TileRecord& half = tree->levels()[1].tiles[0];
    TileRecord* gpu = tree->takeTile(half.paddedArea(), 0, nullptr);
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(gpu, &tree->levels()[1].tiles[0]);
    // The root is marked although only one of its children was taken, so it can no longer be given
    // out as a whole.
    EXPECT_EQ(tree->tiles()[0].taken, 1);
    for (TileRecord* t = tree->takeTile(0, 0, nullptr); t != nullptr; t = tree->takeTile(0, 0, nullptr)) {
        for (const TileRecord* a = t; a != nullptr; a = a->parent) ASSERT_NE(a, gpu);
    }

    // A CPU worker takes a finest tile: the GPU never gets it or an ancestor.
    tree->prepareForTaking();
    TileRecord* cpu = tree->takeTile(0, 0, nullptr);
    ASSERT_NE(cpu, nullptr);
    std::set<const TileRecord*> ancestors;
    for (const TileRecord* a = cpu; a != nullptr; a = a->parent) ancestors.insert(a);
    // 2^40 is larger than any padded area here, so size excludes no tile. Only the marks set by
    // the CPU take can keep the root and the other ancestors back.
    for (TileRecord* t = tree->takeTile(int64_t{1} << 40, 0, nullptr); t != nullptr;
         t = tree->takeTile(int64_t{1} << 40, 0, nullptr)) {
        EXPECT_EQ(ancestors.count(t), 0u);
    }
}

TEST(TileTree, FirstTwoGpuRequestsGetTheLargestFittingTilesThenTheCursorScans) {
    auto tree = buildHeap({1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 1});
    TileLevel* levels = tree->levels();
    // Room for a level-2 tile but not for a level-1 one.
    const int64_t maxArea = levels[2].tiles[0].paddedArea();
    ASSERT_LT(maxArea, levels[1].tiles[0].paddedArea());
    // Expected answer, found by a plain search from the cursor. The strict comparison keeps the
    // first of several equally large tiles, and the take has to settle ties the same way.
    auto largestFree = [&]() {
        const TileRecord* best = nullptr;
        for (int64_t i = tree->gpuCursor; i < tree->tilesUsed; ++i) {
            const TileRecord& t = tree->tiles()[i];
            if (t.taken != 1 && t.paddedArea() <= maxArea && (best == nullptr || t.paddedArea() > best->paddedArea())) {
                best = &t;
            }
        }
        return best;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const TileRecord* expected = largestFree();
        const int64_t cursor = tree->gpuCursor;
        EXPECT_EQ(tree->takeTile(maxArea, 0, nullptr), expected) << pass;
        // The two large takes leave the cursor alone, so the later scan still sees the smaller
        // tiles in front of them.
        EXPECT_EQ(tree->gpuCursor, cursor);
    }
    EXPECT_EQ(tree->passCounter, 2);
    // Later requests: the first free fitting tile from the cursor, the cursor just behind it.
    int64_t lastIndex = -1;
    // The cursor only moves forward, so each take continues behind the last one and the indices
    // rise strictly.
    for (TileRecord* t = tree->takeTile(maxArea, 0, nullptr); t != nullptr; t = tree->takeTile(maxArea, 0, nullptr)) {
        const int64_t index = t - tree->tiles();
        EXPECT_GT(index, lastIndex);
        EXPECT_EQ(tree->gpuCursor, index + 1);
        EXPECT_LE(t->paddedArea(), maxArea);
        lastIndex = index;
    }
    // The request that found nothing has moved the cursor to the end.
    EXPECT_EQ(tree->gpuCursor, tree->tilesUsed);
    // Everything is out now: the finest level holds nothing for a CPU worker.
    EXPECT_EQ(tree->takeTile(0, 0, nullptr), nullptr);
}

TEST(TileTree, AGpuRequestBelowTheMinimumGetsNoneAndLeavesTheTileFree) {
    auto tree = buildHeap({400, 400, 0, 0, 400, 400, 96, 96, 12, 48, 1});
    const TileRecord& finest0 = tree->levels()[tree->levelCount - 1].tiles[0];
    const int64_t maxArea = finest0.paddedArea();
    const int64_t sequence = tree->sequence;
    // The minimum is one above the largest area allowed, so no tile can satisfy both limits. The
    // request must neither mark a tile nor use a sequence number.
    EXPECT_EQ(tree->takeTile(maxArea, maxArea + 1, nullptr), nullptr);
    EXPECT_EQ(tree->sequence, sequence);
    for (int64_t i = 0; i < tree->tilesUsed; ++i) EXPECT_EQ(tree->tiles()[i].taken, 0);
    EXPECT_EQ(tree->takeTile(0, 0, nullptr), &finest0);
}

// Eight workers, some CPU and some GPU, take tiles at once. Every finest tile must be
// covered exactly once, by a CPU take or by the subtree of a GPU take.
TEST(TileTree, EightThreadsTakeEveryTileExactlyOnce) {
    for (int round = 0; round < 20; ++round) {
        auto tree = buildHeap({1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 3});
        ASSERT_GT(tree->levelCount, 3);
        const TileLevel finest = tree->levels()[tree->levelCount - 1];
        // The area of a level-3 tile lets GPU workers take tiles that still have others below
        // them, so their takes compete with CPU takes inside the same subtrees.
        const int64_t gpuArea = tree->levels()[3].tiles[0].paddedArea();
        std::vector<std::vector<TileRecord*>> taken(8);
        std::vector<std::vector<int64_t>> sequences(8);
        std::atomic<int> ready{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; ++w) {
            // w is captured by value because the loop changes it while threads run. Each worker
            // writes only to its own entry of the two vectors, which were sized beforehand, so the
            // test itself needs no lock.
            workers.emplace_back([&, w] {
                // Nobody takes a tile until all eight threads are running; otherwise the first one
                // could empty the tree alone.
                ready.fetch_add(1);
                while (ready.load() < 8) std::this_thread::yield();
                // Workers 0, 3 and 6 ask as GPU workers, the other five as CPU workers.
                const int64_t maxArea = w % 3 == 0 ? gpuArea : 0;
                int64_t sequence = 0;
                while (TileRecord* t = tree->takeTile(maxArea, 0, &sequence)) {
                    taken[w].push_back(t);
                    sequences[w].push_back(sequence);
                }
            });
        }
        for (std::thread& t : workers) t.join();

        std::vector<int> coverage(static_cast<size_t>(finest.count), 0);
        // Goes down from a taken tile to the finest tiles below it and counts each one. A finest
        // tile has no children and counts itself, so CPU and GPU takes are treated alike.
        std::function<void(const TileRecord*)> cover = [&](const TileRecord* t) {
            if (t->childCount == 0) {
                ASSERT_GE(t, finest.tiles);
                ASSERT_LT(t, finest.tiles + finest.count);
                ++coverage[static_cast<size_t>(t - finest.tiles)];
                return;
            }
            for (int64_t c = 0; c < t->childCount; ++c) cover(t->children + c);
        };
        std::vector<int64_t> allSequences;
        for (int w = 0; w < 8; ++w) {
            for (const TileRecord* t : taken[w]) cover(t);
            allSequences.insert(allSequences.end(), sequences[w].begin(), sequences[w].end());
        }
        for (size_t i = 0; i < coverage.size(); ++i) ASSERT_EQ(coverage[i], 1) << "round " << round << " tile " << i;
        // Sorted, the numbers of all workers must read 0, 1, 2 and so on: a repeated number or a
        // gap would show two takes sharing one or a failed request using one up.
        std::sort(allSequences.begin(), allSequences.end());
        for (size_t i = 0; i < allSequences.size(); ++i) ASSERT_EQ(allSequences[i], static_cast<int64_t>(i));
        EXPECT_EQ(tree->sequence, static_cast<int64_t>(allSequences.size()));
    }
}

TEST(TileTree, InlineTreeGrowsForAFullHdTemporalTree) {
    InlineTileTree tree;
    EXPECT_EQ(tree.tileCapacity, InlineTileTree::kInlineRecords);
    setGeometry(tree, {1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 1});
    // The count is available before any build, from the geometry alone. It exceeds the records
    // inside the object, so the build has to move to an overflow block.
    const int64_t needed = tree.countRecords();
    EXPECT_GT(needed, InlineTileTree::kInlineRecords);
    ASSERT_TRUE(tree.buildLevels());
    EXPECT_TRUE(tree.usesOverflowBlock());
    EXPECT_EQ(tree.tilesUsed, needed);
    EXPECT_GE(tree.tileCapacity, needed);
    expectWellFormed(tree);

    // A small frame goes back to the records inside the object.
    setGeometry(tree, {640, 360, 0, 0, 640, 360, 96, 96, 12, 48, 1});
    ASSERT_TRUE(tree.buildLevels());
    EXPECT_FALSE(tree.usesOverflowBlock());
    EXPECT_EQ(tree.tileCapacity, InlineTileTree::kInlineRecords);
    expectWellFormed(tree);
}

TEST(TileTree, HeapTreeGrowsABlockThatIsTooSmall) {
    HeapTileTree tree;
    setGeometry(tree, {1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 1});
    // Ten records cannot hold even the 240 finest tiles, so the build has to enlarge the block
    // itself.
    ASSERT_TRUE(tree.allocateRecords(10));
    ASSERT_TRUE(tree.buildLevels());
    EXPECT_GE(tree.tileCapacity, tree.tilesUsed);
    expectWellFormed(tree);
    // A request for 0 succeeds, gives the block up and drops the levels that pointed into it.
    EXPECT_TRUE(tree.allocateRecords(0));
    EXPECT_EQ(tree.tiles(), nullptr);
    EXPECT_EQ(tree.levelCount, 0);
}

// Storage that cannot grow: the build refuses before it writes a record.
class FixedTileTree final : public TileTree {
public:
    static constexpr int64_t kRecords = 16;
    // The capacity is set once, as the storage is part of the object and does not change.
    FixedTileTree() { tileCapacity = kRecords; }
    TileRecord* tiles() override { return records; }
    TileLevel* levels() override { return levelList; }
    TileRecord records[kRecords + 1];  // one guard record behind the storage
    TileLevel levelList[kMaxTileLevels];

protected:
    // There is nothing to allocate, so this only answers whether the count fits. False makes
    // buildLevels give up.
    bool provideStorage(int64_t count) override { return count <= kRecords; }
};

TEST(TileTree, ABuildThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
    FixedTileTree tree;
    setGeometry(tree, {1920, 1080, 0, 0, 1920, 1080, 96, 96, 12, 48, 1});
    // A mark that has to survive the refused build: the 240 finest tiles alone are far more than
    // 16 records.
    tree.records[0].innerWidth = 1234;
    EXPECT_FALSE(tree.buildLevels());
    EXPECT_EQ(tree.levelCount, 0);
    EXPECT_EQ(tree.tilesUsed, 0);
    EXPECT_EQ(tree.records[0].innerWidth, 1234);
    EXPECT_EQ(tree.takeTile(0, 0, nullptr), nullptr);

    // The smaller frame has 3 * 2 = 6 finest tiles, and all its levels together fit. The same
    // object can be used after a refusal.
    setGeometry(tree, {200, 100, 0, 0, 200, 100, 96, 96, 12, 48, 1});
    ASSERT_TRUE(tree.buildLevels());
    EXPECT_LE(tree.tilesUsed, FixedTileTree::kRecords);
    // The guard record still has its initial 0, so the build wrote nothing behind its storage.
    EXPECT_EQ(tree.records[FixedTileTree::kRecords].innerWidth, 0);

    // splitLevel itself refuses a destination that is too small.
    TileRecord level[1];
    level[0].innerWidth = 300;
    level[0].innerHeight = 200;
    TileRecord out[2];
    out[1].innerWidth = 77;
    // 300 columns are 4 units, enough for three parts, but only two records are offered. The
    // answer is -1, distinct from the 0 for nothing to split, and neither the destination nor the
    // tile has changed.
    EXPECT_EQ(tree.splitLevel(level, 3, std::span<TileRecord>(out, 2)), -1);
    EXPECT_EQ(out[1].innerWidth, 77);
    EXPECT_EQ(level[0].childCount, 0);
}

TEST(TileTree, InvalidGeometryIsReportedAndRefused) {
    const Geometry cases[] = {
        {100, 100, 0, 0, 100, 100, 0, 96},     // tile width 0
        {100, 100, 0, 0, 0, 100, 96, 96},      // empty region
        {100, 100, 50, 0, 60, 100, 96, 96},    // region beyond the frame
        {100, 100, -1, 0, 50, 100, 96, 96},    // negative origin
        {100, 100, 0, 0, 100, 100, 96, 96, -1},  // negative overlap
        {int64_t{1} << 31, 100, 0, 0, 100, 100, 96, 96},
        {1 << 20, 1 << 20, 0, 0, 1 << 20, 1 << 20, 1, 1},  // far too many tiles
    };
    // Both calls refuse, yet exactly one report is expected for the two together. A new recorder
    // and a new tree in each round keep the cases apart.
    for (const Geometry& g : cases) {
        testing::FatalReportRecorder reports;
        HeapTileTree tree;
        setGeometry(tree, g);
        EXPECT_EQ(tree.countRecords(), -1);
        EXPECT_FALSE(tree.buildLevels());
        EXPECT_EQ(tree.levelCount, 0);
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(tree.takeTile(0, 0, nullptr), nullptr);
    }
}

}  // namespace
}  // namespace brelka
