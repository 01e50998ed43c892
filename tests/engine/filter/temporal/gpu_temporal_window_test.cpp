/*
 * Checks how the temporal filter picks its frames: the radius taken from a float setting, the
 * choice between the short and the long pair table, the numbering of side frames, and the pairs
 * that remain when frames are missing. Offsets are relative to the central frame, and the slot
 * list passed to selectTemporalPairs is ordered by side-frame number.
 */
#include "engine/filter/temporal/gpu_temporal_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brelka {
namespace {

TEST(GPUTemporalWindow, RadiusTruncatesAfterAddingAndStaysWithinTheFrames) {
    struct Case {
        float radius;
        int n, expected;
    };
    // The step lies between 2.04 and 2.05, as when about 0.95 is added before truncating: 2.04
    // gives 2.99 and so 2, 2.05 gives 3. The result is capped at n (4.6 with n = 3 gives 3), and
    // negative or NaN radii give 0.
    for (const Case c : {Case{1.0f, 5, 1}, Case{1.1f, 5, 2}, Case{0.04f, 5, 0}, Case{2.04f, 5, 2}, Case{2.05f, 5, 3},
                         Case{4.6f, 3, 3}, Case{1.0f, 0, 0}, Case{-3.0f, 5, 0}, Case{std::nanf(""), 5, 0}}) {
        EXPECT_EQ(temporalRadius(c.radius, c.n), c.expected) << c.radius << " " << c.n;
    }
}

TEST(GPUTemporalWindow, TheLongTableNeedsPairModeOneAndTwiceTheRadius) {
    EXPECT_EQ(&temporalPairTable(1, 3, 2), &kShortPairTable);  // N = 3 < 2 R
    EXPECT_EQ(&temporalPairTable(1, 4, 2), &kLongPairTable);
    EXPECT_EQ(&temporalPairTable(0, 5, 1), &kShortPairTable);
    EXPECT_EQ(&temporalPairTable(2, 5, 1), &kShortPairTable);
    EXPECT_EQ(kLongPairTable.maximum, 4);
    EXPECT_EQ(kShortPairTable.candidates, 3);
}

TEST(GPUTemporalWindow, SideFramesAndNoiseWeights) {
    // Offset +k has number 2k - 1 and offset -k has number 2k, so +3 is 5 and -5 is 10.
    EXPECT_EQ(sideFrameNumber(1), 1);
    EXPECT_EQ(sideFrameNumber(-1), 2);
    EXPECT_EQ(sideFrameNumber(3), 5);
    EXPECT_EQ(sideFrameNumber(-5), 10);
    const std::vector<float> weights = temporalNoiseWeights(1.5f, 2);
    // Radius 2 needs 2 x 2 + 1 = 5 weights. The first keeps the full noise level and the others
    // are scaled down; the comparison is exact, so the factor must keep its last digit.
    ASSERT_EQ(weights.size(), 5u);
    EXPECT_EQ(weights[0], 1.5f);
    for (size_t i = 1; i < weights.size(); ++i) EXPECT_EQ(weights[i], 1.5f * 0.64000005f);
}

// Frame slots by side-frame number - 1: +1, -1, +2, -2, +3, -3, ... (negative: missing).
TEST(GPUTemporalWindow, PairsSkipMissingFramesAndCountTheMarkedOnes) {
    const std::vector<int64_t> all = {0, 1, 2, 3, 4, 5};  // N = 3, every frame there
    const TemporalPairSelection shortPairs = selectTemporalPairs(kShortPairTable, 1, 3, all);
    ASSERT_EQ(shortPairs.pairs.size(), 1u);
    EXPECT_EQ(shortPairs.pairs[0].first, -1);
    EXPECT_EQ(shortPairs.pairs[0].second, 1);
    EXPECT_EQ(shortPairs.frames, 2);

    // Frame +1 missing: (-1, +1) is skipped and (-1, -2) taken.
    const std::vector<int64_t> withoutPlusOne = {-1, 1, 2, 3, 4, 5};
    const TemporalPairSelection skipped = selectTemporalPairs(kShortPairTable, 1, 3, withoutPlusOne);
    ASSERT_EQ(skipped.pairs.size(), 1u);
    EXPECT_EQ(skipped.pairs[0].first, -1);
    EXPECT_EQ(skipped.pairs[0].second, -2);
    // The marks are indexed by side-frame number, not by slot: 2 is frame -1, 4 is frame -2 and 1
    // is the missing frame +1.
    EXPECT_TRUE(skipped.marked[2] && skipped.marked[4]);
    EXPECT_FALSE(skipped.marked[1]);

    // The long table with R = 1 and N = 3: four pairs over four frames (+1, -1, +2, -2).
    const TemporalPairSelection longPairs = selectTemporalPairs(kLongPairTable, 1, 3, all);
    ASSERT_EQ(longPairs.pairs.size(), 4u);
    EXPECT_EQ(longPairs.frames, 4);
    // Scaled by R = 2 with N = 3: only (-1, +1) x 2 fits.
    const TemporalPairSelection scaled = selectTemporalPairs(kLongPairTable, 2, 3, all);
    // Both offsets of a pair are multiplied by R, so a pair that uses offset 2 would need frame 4,
    // which lies beyond N = 3.
    ASSERT_EQ(scaled.pairs.size(), 1u);
    EXPECT_EQ(scaled.pairs[0].first, -2);
    EXPECT_EQ(scaled.pairs[0].second, 2);
    EXPECT_EQ(scaled.frames, 2);
    // No frames: no pairs.
    EXPECT_TRUE(selectTemporalPairs(kShortPairTable, 1, 3, std::vector<int64_t>(6, -1)).pairs.empty());
}

}  // namespace
}  // namespace brelka
