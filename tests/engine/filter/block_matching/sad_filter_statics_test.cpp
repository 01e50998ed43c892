/*
 * Checks the fixed tables that sadFilterStatics() hands out: lists of block displacements, their
 * tent and count windows, and the direction bins whose entries are indices into two of those
 * lists. Some checks use literal numbers, others use properties that hold for the lists as a
 * whole, such as point symmetry, no duplicates and windows that sum to 1. The tests read one
 * shared constant object and change nothing in it, so they do not depend on their order. The
 * helpers turn the parallel coordinate arrays into pairs that can be compared and searched.
 */
#include "engine/filter/block_matching/sad_filter_statics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace brelka {
namespace {

std::vector<std::pair<int, int>> nearList(const SADOffsetSet& set) {
    std::vector<std::pair<int, int>> list;
    for (int64_t i = 0; i < set.nearCount; ++i) list.emplace_back(set.nearX[i], set.nearY[i]);
    return list;
}

bool holds(const SADOffsetSet& set, int x, int y) {
    const auto list = nearList(set);
    return std::find(list.begin(), list.end(), std::make_pair(x, y)) != list.end();
}

TEST(SADFilterStatics, ListSizesAndOrder) {
    const SADFilterStatics& s = sadFilterStatics();
    EXPECT_EQ(s.setA.nearCount, 224);
    EXPECT_EQ(s.setB.nearCount, 852);
    EXPECT_EQ(s.ring.nearCount, 1840);
    // The smallest power of two that holds the list: 224 gives 256, 852 gives 1024 and 1840 gives
    // 2048.
    EXPECT_EQ(s.setA.countPow2, 256);
    EXPECT_EQ(s.setB.countPow2, 1024);
    EXPECT_EQ(s.ring.countPow2, 2048);
    EXPECT_EQ(s.setA.capacity, 896);
    EXPECT_EQ(s.ring.capacity, 1856);
    // Addresses are compared, so passSet has to point at the members of this very object; equal
    // copies would fail.
    EXPECT_EQ(s.passSet[0], &s.setA);
    EXPECT_EQ(s.passSet[1], &s.setB);
    // The same object on every access.
    EXPECT_EQ(&sadFilterStatics(), &s);

    const auto a = nearList(s.setA);
    // Rows run from the top, and x rises within a row. With radius 8 the limit on x * x + y * y is
    // 8 * 9 = 72: in row -8, x = 2 gives 68 and stays while x = 3 gives 73 and drops out; in row
    // -7, x = -4 gives 65 and is the first to fit.
    const std::vector<std::pair<int, int>> first = {{-2, -8}, {-1, -8}, {0, -8}, {1, -8}, {2, -8}, {-4, -7}};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), a.begin()));
    // The casts bring the directional sets to the base pointer type of the ring, since a braced
    // list in a range for needs one common element type.
    for (const SADOffsetSet* set : {static_cast<const SADOffsetSet*>(&s.setA), static_cast<const SADOffsetSet*>(&s.setB), &s.ring}) {
        EXPECT_EQ(set->nearCount, set->farCount);
        for (int64_t i = 0; i < set->nearCount; ++i) {
            EXPECT_EQ(set->nearX[i], set->farX[i]);
            EXPECT_EQ(set->nearY[i], set->farY[i]);
        }
    }
}

TEST(SADFilterStatics, Membership) {
    const SADFilterStatics& s = sadFilterStatics();
    // The cases sit on both sides of the limits. (6, 6) gives 72 and is just inside setA, (7, 6)
    // gives 85 and is not. Near the origin the lists start at different distances: (1, 0) is in
    // setA, (3, 0) also in setB, and (4, 0) in the ring as well.
    const struct {
        int x, y;
        bool inA, inB, inRing;
    } cases[] = {
        {0, 0, false, false, false},  {1, 0, true, false, false},   {1, 1, true, false, false},
        {3, 0, true, true, false},    {4, 0, true, true, true},     {24, 0, false, false, true},
        {17, 0, false, false, true},  {16, 0, false, true, true},   {8, 0, true, true, true},
        {9, 0, false, true, true},    {6, 6, true, true, true},     {7, 6, false, true, true},    {-17, -17, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holds(s.setA, c.x, c.y), c.inA) << c.x << "," << c.y;
        EXPECT_EQ(holds(s.setB, c.x, c.y), c.inB) << c.x << "," << c.y;
        EXPECT_EQ(holds(s.ring, c.x, c.y), c.inRing) << c.x << "," << c.y;
    }
}

TEST(SADFilterStatics, ListsAreSymmetricWithoutDuplicates) {
    const SADFilterStatics& s = sadFilterStatics();
    for (const SADOffsetSet* set : {static_cast<const SADOffsetSet*>(&s.setA), static_cast<const SADOffsetSet*>(&s.setB), &s.ring}) {
        const auto list = nearList(*set);
        const std::set<std::pair<int, int>> unique(list.begin(), list.end());
        EXPECT_EQ(unique.size(), list.size());
        for (const auto& [x, y] : list) {
            EXPECT_TRUE(unique.count({-x, -y})) << x << "," << y;
            // The bound is r * (r + 1) rather than r * r, so a displacement slightly longer than
            // the radius still belongs: (-17, -17) gives 578, within the ring's 24 * 25 = 600.
            EXPECT_LE(x * x + y * y, set->nearRadius * (set->nearRadius + 1));
        }
    }
}

TEST(SADFilterStatics, Windows) {
    const SADFilterStatics& s = sadFilterStatics();
    const float* tent = s.setA.tentWindow.get();
    // The window is a product of two ramps with its peak at index 8 of 16, not between two
    // samples. Halfway up one ramp the value is 0.5, halfway up both it is 0.5 * 0.5 = 0.25, and
    // index 0 is exactly 0.
    EXPECT_EQ(tent[8 * 16 + 8], 1.0f);
    EXPECT_EQ(tent[8 * 16 + 0], 0.0f);
    EXPECT_EQ(tent[4 * 16 + 8], 0.5f);
    EXPECT_EQ(tent[4 * 16 + 4], 0.25f);
    EXPECT_EQ(s.setB.tentWindow[16 * 32 + 16], 1.0f);
    EXPECT_EQ(s.setA.countWindow[37], 16.0f);
    EXPECT_EQ(s.setB.countWindow[1000], 32.0f);
    EXPECT_EQ(s.ring.countWindow[5], 24.0f);
    // Windows placed n / 2 apart sum to 1 at every position.
    for (const SADOffsetSet* set : {static_cast<const SADOffsetSet*>(&s.setA), static_cast<const SADOffsetSet*>(&s.setB)}) {
        // Checking one quadrant is enough: position (k, l) is covered by four windows, shifted by
        // h or not in each direction. For n = 16 and k = l = 4 these are four values of 0.25.
        const int64_t n = set->windowSize, h = n / 2;
        for (int64_t k = 0; k < h; ++k)
            for (int64_t l = 0; l < h; ++l) {
                const float sum = set->tentWindow[k * n + l] + set->tentWindow[k * n + l + h] +
                                  set->tentWindow[(k + h) * n + l] + set->tentWindow[(k + h) * n + l + h];
                EXPECT_FLOAT_EQ(sum, 1.0f) << k << "," << l;
            }
    }
}

TEST(SADFilterStatics, DirectionBins) {
    const SADFilterStatics& s = sadFilterStatics();
    for (const SADDirectionalSet* set : {&s.setA, &s.setB}) {
        EXPECT_EQ(set->binCount, set == &s.setA ? 8 : 16);
        EXPECT_EQ(set->stripRadius, set->nearRadius);
        // Counts the bins in which each list index appears; bins overlap, so the counts may exceed
        // 1.
        std::vector<int> seen(static_cast<size_t>(set->nearCount), 0);
        int64_t largest = 0;
        for (int64_t d = 0; d < set->binCount; ++d) {
            const int32_t count = set->binCounts[d];
            EXPECT_GT(count, 0);
            EXPECT_LT(count, SADDirectionalSet::kBinCapacity);
            largest = std::max<int64_t>(largest, count);
            const int32_t* bin = set->bin(d);
            const std::set<int32_t> unique(bin, bin + count);
            EXPECT_EQ(static_cast<int64_t>(unique.size()), count) << "bin " << d;
            for (int32_t index : unique) {
                ASSERT_GE(index, 0);
                ASSERT_LT(index, set->nearCount);
                ++seen[static_cast<size_t>(index)];
                // With every index the bin holds that of the opposite displacement.
                const int32_t x = set->nearX[index], y = set->nearY[index];
                const bool opposite = std::any_of(unique.begin(), unique.end(), [&](int32_t j) {
                    return set->nearX[j] == -x && set->nearY[j] == -y;
                });
                EXPECT_TRUE(opposite) << "bin " << d << " " << x << "," << y;
            }
        }
        // Every displacement belongs to its own direction and a neighbour at least.
        for (int v : seen) EXPECT_GE(v, 2);
        EXPECT_GT(set->maxBinCount, 0);
        EXPECT_LE(set->maxBinCount, largest);
        // Two roundings of the same count are checked: up to a multiple of 32, adding at most 31,
        // and up to a power of two, staying below twice the count.
        EXPECT_EQ(set->maxBinCount32 % 32, 0);
        EXPECT_GE(set->maxBinCount32, set->maxBinCount);
        EXPECT_LT(set->maxBinCount32 - set->maxBinCount, 32);
        EXPECT_GE(set->maxBinCountPow2, set->maxBinCount);
        EXPECT_LT(set->maxBinCountPow2, 2 * set->maxBinCount);
        EXPECT_EQ(set->maxBinCountPow2 & (set->maxBinCountPow2 - 1), 0);
    }
    // Bin 0 is centred on the horizontal: it holds (1, 0) and (8, 0), not (0, 8).
    const auto inBin = [&](const SADDirectionalSet& set, int64_t d, int x, int y) {
        const int32_t* bin = set.bin(d);
        return std::any_of(bin, bin + set.binCounts[d], [&](int32_t j) { return set.nearX[j] == x && set.nearY[j] == y; });
    };
    EXPECT_TRUE(inBin(s.setA, 0, 1, 0));
    EXPECT_TRUE(inBin(s.setA, 0, 8, 0));
    EXPECT_FALSE(inBin(s.setA, 0, 0, 8));
    EXPECT_TRUE(inBin(s.setA, 4, 0, 8));  // the vertical
    // The bins span half a turn, as opposite displacements share a bin. The vertical is therefore
    // at half the bin count: 4 of 8 in setA, 8 of 16 in setB.
    EXPECT_TRUE(inBin(s.setB, 8, 0, -16));
}

}  // namespace
}  // namespace brelka
