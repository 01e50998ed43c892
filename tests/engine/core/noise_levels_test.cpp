/*
 * Tests the noise level table, the version tags and scaleVariation. The table tests rest on
 * owners(), which asks the index functions for their positions and records the channel each
 * belongs to; scaling and the marker upgrade are then compared entry by entry with that map. The
 * scaleVariation tests take their expected values from hand calculation or from a double precision
 * version, and some fill the output with -5 to see how far the function wrote.
 */
#include "engine/core/noise_levels.h"

#include "engine/runtime/fatal_error.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace brelka {
namespace {

using Table = std::array<float, kLevelTableSize>;

// Every index with the channel that owns it, -1 for the 40-float block.
std::array<int, kLevelTableSize> owners() {
    std::array<int, kLevelTableSize> owner;
    // -2 stands for a position nobody has claimed, distinct from the -1 of the block.
    owner.fill(-2);
    // An ASSERT returns from the enclosing function, which must be void, so it sits in this
    // lambda. A failed claim is recorded and skipped before the array is written, and the loops go
    // on.
    auto claim = [&](int i, int c) {
        ASSERT_GE(i, 0);
        ASSERT_LT(i, kLevelTableSize);
        ASSERT_EQ(owner[i], -2) << "index " << i << " claimed twice";
        owner[i] = c;
    };
    for (int c = 0; c < kLevelChannels; ++c) {
        for (int set = 0; set < 3; ++set) claim(levelScalarIndex(set, c), c);
        for (int b = 0; b < kLevelBands; ++b) {
            for (int set = 0; set < 2; ++set) claim(levelBandIndex(set, b, c), c);
            for (int set = 0; set < 3; ++set) {
                for (int j = 0; j < kBrightnessLevels; ++j) claim(levelEntryIndex(set, b, c, j), c);
            }
        }
    }
    for (int i = 0; i < kLevelBlockSize; ++i) claim(kLevelBlockStart + i, -1);
    return owner;
}

TEST(LevelTable, LayoutCoversTheTableOnce) {
    const auto owner = owners();
    // The claims already rule out duplicates, so finding no gap means that each index has exactly
    // one owner.
    for (int i = 0; i < kLevelTableSize; ++i) EXPECT_NE(owner[i], -2) << i;
    EXPECT_EQ(levelEntryIndex(2, 4, 4, 15), kLevelTableSize - 1);
    // One value per band and channel takes 5 x 5 = 25 places, so the entries of set 1 follow at
    // 480 + 25 = 505. Each entry set takes 25 x 16 = 400, and 505 + 400 + 400 = 1305 puts the last
    // index at 1304.
    EXPECT_EQ(levelBandIndex(1, 0, 0), 480);
    EXPECT_EQ(levelEntryIndex(1, 0, 0, 0), 505);
}

TEST(LevelTable, ClearMarksEverythingUnset) {
    Table t;
    t.fill(3.0f);
    clearLevelTable(t);
    for (float v : t) ASSERT_EQ(v, kLevelUnset);
    EXPECT_EQ(kLevelUnset, -1000000.0f);
}

TEST(LevelTable, ScaleChannelTouchesOnlySetEntriesOfThatChannel) {
    const auto owner = owners();
    Table t;
    // The values are positive and all different, so none equals the marker and an entry written to
    // the wrong index is noticed. Halving them is exact in float, which allows the exact
    // comparison below.
    for (int i = 0; i < kLevelTableSize; ++i) t[i] = 1.0f + static_cast<float>(i);
    // Two entries of the scaled channel are unset, one scalar and one brightness entry, and must
    // keep the marker instead of being multiplied.
    t[levelScalarIndex(1, 2)] = kLevelUnset;
    t[levelEntryIndex(0, 3, 2, 7)] = kLevelUnset;
    const Table before = t;
    scaleChannelLevels(t, 2, 0.5f);
    for (int i = 0; i < kLevelTableSize; ++i) {
        const float expected = (owner[i] == 2 && before[i] != kLevelUnset) ? before[i] * 0.5f
                                                                            : before[i];
        ASSERT_EQ(t[i], expected) << "index " << i << " owner " << owner[i];
    }

    // Channels outside the table change nothing.
    const Table scaled = t;
    for (int channel : {-1, 5, 1000}) scaleChannelLevels(t, channel, 7.0f);
    EXPECT_EQ(t, scaled);
}

TEST(LevelTable, ScaledEntriesKeepAMinimumMagnitude) {
    struct Case {
        float value, factor, expected;
    };
    // A product nearer to zero than 0.000001 is moved out to that size with its sign kept: 4 x
    // -0.0000001 becomes -0.000001. Both zeros count as positive, so -0.0 x 5 gives +0.000001. The
    // marker is tested before multiplying, so even factor 0 leaves it alone.
    const Case cases[] = {
        {0.0000005f, 1.0f, 0.000001f},
        {0.0f, 5.0f, 0.000001f},
        {-0.0f, 5.0f, 0.000001f},
        {-0.0000002f, 1.0f, -0.000001f},
        {4.0f, -0.0000001f, -0.000001f},
        {3.0f, 0.0f, 0.000001f},
        {2.0f, 3.0f, 6.0f},
        {-2.0f, 0.25f, -0.5f},
        {kLevelUnset, 2.0f, kLevelUnset},
        {kLevelUnset, 0.0f, kLevelUnset},
    };
    for (const Case& c : cases) {
        Table t;
        clearLevelTable(t);
        const int i = levelEntryIndex(2, 1, 0, 9);
        t[i] = c.value;
        scaleChannelLevels(t, 0, c.factor);
        EXPECT_EQ(t[i], c.expected) << c.value << " x " << c.factor;
    }
}

TEST(LevelTable, UpgradeReplacesTheOldMarkerInChannelEntries) {
    const auto owner = owners();
    Table t;
    t.fill(kLevelUnsetOld);
    // This is the float next to -1, kept to show that the upgrade matches the marker exactly and
    // not within a tolerance.
    t[levelBandIndex(0, 2, 3)] = -1.0000001f;
    t[levelEntryIndex(1, 0, 4, 3)] = 1.0f;
    upgradeUnsetMarkers(t);
    for (int i = 0; i < kLevelTableSize; ++i) {
        if (i == levelBandIndex(0, 2, 3)) {
            EXPECT_EQ(t[i], -1.0000001f);
        } else if (i == levelEntryIndex(1, 0, 4, 3)) {
            EXPECT_EQ(t[i], 1.0f);
        } else if (owner[i] == -1) {
            EXPECT_EQ(t[i], kLevelUnsetOld) << "the 40-float block is not a level entry: " << i;
        } else {
            EXPECT_EQ(t[i], kLevelUnset) << i;
        }
    }
}

TEST(LevelTable, SwapReversesEveryFloat) {
    Table t;
    for (int i = 0; i < kLevelTableSize; ++i) t[i] = static_cast<float>(i) * 1.5f - 7.0f;
    const Table before = t;
    swapLevelTableBytes(t);
    for (int i : {0, 14, 15, 54, 55, 479, 480, 1304}) {
        uint32_t a, b;
        // The bits are compared as integers because a swapped pattern may be a NaN, which is
        // unequal even to itself as a float.
        std::memcpy(&a, &before[i], 4);
        std::memcpy(&b, &t[i], 4);
        EXPECT_EQ(b, __builtin_bswap32(a)) << i;
    }
    swapLevelTableBytes(t);
    EXPECT_EQ(t, before);
}

TEST(VersionTag, DecodesEveryKnownTag) {
    struct Case {
        // A std::string, since the case of three NULs needs an explicit length; a plain C string
        // would end at the first one.
        std::string tag;
        int version;
    };
    const Case cases[] = {
        {"@ .", 0},  {"@ ;", 1},  {"10h", 2},  {"11h", 3},  {"20p", 4},  {"20q", 5},
        {"20r", 6},  {"301", 7},  {"502", 8},  {"800", 9},  {"801", 10}, {"802", 11},
        {"805", 12}, {"50d", 13}, {"803", -1}, {"804", -1}, {"806", -1}, {"50D", -1},
        {"20s", -1}, {"@ ,", -1}, {"@.;", -1}, {"12h", -1}, {"", -1},    {"50", -1},
        {std::string("\0\0\0", 3), -1},
        {"50dX", 13},  // only the first three characters count
    };
    // Matching is exact and respects case, so 50D is unknown although 50d is 13, and a tag shorter
    // than three characters gives -1.
    for (const Case& c : cases) EXPECT_EQ(decodeVersionTag(c.tag), c.version) << c.tag;
}

// Relative deviation of a plane in double precision, for comparison.
double relativeDeviation(const std::vector<float>& x) {
    double m = 0;
    for (float v : x) m += v;
    m /= static_cast<double>(x.size());
    double s = 0;
    for (float v : x) s += (v - m) * (v - m);
    // The sum is divided by the number of samples, not by one less. For 1, 3, 1, 3 the mean is 2
    // and the deviation 1, which gives 0.5. The mean must not be 0.
    return std::sqrt(s / static_cast<double>(x.size())) / m;
}

TEST(ScaleVariation, SmallPlanes) {
    std::vector<float> out(8, -5.0f), scratch(16);
    // 2 x 2: one value, then the 1 x 1 reduction is too small.
    const std::vector<float> quad = {1, 3, 1, 3};
    EXPECT_EQ(scaleVariation(quad, scratch, out, 2, 2), 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], -5.0f);

    // Mean 0: nothing.
    const std::vector<float> balanced = {1, -1, 2, -2};
    // The deviation is divided by the mean, so a plane with mean 0 has no defined result and ends
    // the series at once.
    EXPECT_EQ(scaleVariation(balanced, scratch, out, 2, 2), 0);
    // At most 3 samples: nothing.
    EXPECT_EQ(scaleVariation(quad, scratch, out, 3, 1), 0);
    EXPECT_EQ(scaleVariation({}, scratch, out, 0, 0), 0);
    // Four samples in a row: one value; the reduction has no rows.
    EXPECT_EQ(scaleVariation(quad, scratch, out, 4, 1), 1);
}

TEST(ScaleVariation, ReducesByTwoByTwoMeansDroppingOddEdges) {
    // 5 x 5: scale 0 uses all 25 samples; scale 1 the means of the four aligned blocks
    // (row 4 and column 4 dropped); its reduction (1 x 1) ends the series.
    std::vector<float> plane(25);
    for (int i = 0; i < 25; ++i) plane[i] = static_cast<float>((i * 7) % 11 + 1);
    const std::vector<float> original = plane;
    // The scratch buffer has room for just the first reduction, 5/2 x 5/2 = 2 x 2 floats.
    std::vector<float> out(8), scratch(4);
    ASSERT_EQ(scaleVariation(plane, scratch, out, 5, 5), 2);
    EXPECT_NEAR(out[0], relativeDeviation(plane), 1e-6);
    std::vector<float> reduced;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // The row stride stays 5 although column 4 is dropped. For x = 1, y = 1 the block
            // starts at 12 and reads 12, 13, 17 and 18.
            const float* p = &plane[2 * y * 5 + 2 * x];
            reduced.push_back((p[0] + p[1] + p[5] + p[6]) * 0.25f);
        }
    }
    EXPECT_NEAR(out[1], relativeDeviation(reduced), 1e-6);
    EXPECT_EQ(plane, original) << "the input plane is left as it was";
}

TEST(ScaleVariation, StopsAfterEightScalesOrAFullOutput) {
    // Scale 7 is 1024 / 128 = 8 samples wide, and the next would be 4 x 4, still large enough.
    // With 12 output slots as well, the limit of eight is what ends the series.
    const int n = 1024;
    std::vector<float> plane(static_cast<size_t>(n) * n), scratch(plane.size() / 4);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) plane[y * n + x] = 10.0f + static_cast<float>((x ^ y) & 1);
    }
    std::vector<float> out(12, -5.0f);
    EXPECT_EQ(scaleVariation(plane, scratch, out, n, n), 8);
    EXPECT_NEAR(out[0], 0.5 / 10.5, 1e-6);  // checkerboard of 10 and 11
    for (int s = 1; s < 8; ++s) EXPECT_EQ(out[s], 0.0f) << s;  // its 2 x 2 means are constant
    EXPECT_EQ(out[8], -5.0f);

    // Three slots end the series after three values, before the limit of eight.
    std::vector<float> three(3);
    EXPECT_EQ(scaleVariation(plane, scratch, three, n, n), 3);
}

TEST(ScaleVariation, WrongBufferSizesAreReported) {
    testing::FatalReportRecorder reports;
    // A 5 x 4 plane needs 20 floats and a 4 x 4 one needs 4 scratch floats, so 16 and 3 fall
    // short. Each bad call gives 0 and one report.
    std::vector<float> plane(16), scratch(3), out(8);
    EXPECT_EQ(scaleVariation(plane, scratch, out, 5, 4), 0);  // plane too small
    EXPECT_EQ(scaleVariation(plane, scratch, out, 4, 4), 0);  // scratch too small
    EXPECT_EQ(scaleVariation(plane, scratch, out, -4, 4), 0);
    EXPECT_EQ(reports.reports().size(), 3u);
}

}  // namespace
}  // namespace brelka
