/*
 * Tests the arithmetic that keeps a profile's band rows and brightness model: choosing a band for
 * a mean, setting, merging, filling and fitting rows, scoring how complete the matrices are,
 * building a brightness curve from buckets and reducing a frame to block means. What happens to a
 * row depends on its state: measured rows have a count, estimated rows a flag, default rows
 * neither, and the marked and high flags restrict how a row is used. Most tests therefore set up
 * rows in a chosen state, run one function and check level, count and flags together. Many also
 * feed NaN, infinity or zero, because one such value could spread from a row to the others through
 * ratios and fits.
 */
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace brelka {
namespace {

// NaN compares unequal even to itself, so results are tested with isfinite and not by equality.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kOnes[kProfileRowWeights] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

// A row as a measurement leaves it: the high flag follows from a level above 3, so 2.0 gives 0 and
// 4.0 gives 1, while the weights and the other flags keep their defaults.
ProfileMatrixRow measuredRow(float level, int32_t count = 1) {
    ProfileMatrixRow row;
    row.level = level;
    row.count = count;
    row.high = level > 3.0f;
    return row;
}

// Goes through initBandRow, so these rows depend on that function; a test below checks it by
// itself.
ProfileMatrixRow estimatedRow(float level) {
    ProfileMatrixRow row;
    initBandRow(row, level);
    return row;
}

// Checks the weights as well as the level, since a fit may spoil either.
bool rowsFinite(const ProfileMatrix& matrix) {
    for (const ProfileMatrixRow& row : matrix.rows) {
        if (!std::isfinite(row.level)) return false;
        for (float w : row.weights)
            if (!std::isfinite(w)) return false;
    }
    return true;
}

// ---- bands and rows -----------------------------------------------------------------------

TEST(BandRows, BandOfMeanCutsThirtyTwoLevelBandsCentredOnMultiplesOf32) {
    const struct {
        double mean;
        int band;
    } cases[] = {{-20, 0}, {0, 0}, {15.99, 0}, {16, 1}, {47.9, 1}, {48, 2}, {240, 8}, {255, 8}, {300, 8}, {1e30, 8},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    // The band is the mean plus 16, divided by 32, truncated and held to 0..8: 47.9 gives 63.9 /
    // 32 = 1.99, band 1, and 48 gives band 2; 300 would give 9 and is cut to 8. NaN and 1e30 need
    // care, because converting them to int has no defined result.
    for (const auto& c : cases) EXPECT_EQ(bandOfMean(c.mean), c.band) << c.mean;
}

TEST(BandRows, InitBandRowMakesAFreshEstimatedRow) {
    ProfileMatrixRow row = measuredRow(2.0f, 5);
    // The row starts with a count, a mark and an odd weight, so a field that initBandRow forgot to
    // reset would show.
    row.marked = 1;
    row.weights[2] = 7.0f;
    initBandRow(row, 3.5f);
    EXPECT_EQ(row.level, 3.5f);
    for (float w : row.weights) EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(row.count, 0);
    EXPECT_EQ(row.estimated, 1);
    EXPECT_EQ(row.marked, 0);
    EXPECT_EQ(row.high, 1);
}

// Rows that are empty, estimated or marked give way to a new measurement whatever its level. A
// measured row of level 1.0 is held: Raise takes 2.0 but not 0.5, Lower takes 0.5 but not 2.0, and
// neither takes a measurement that carries a mark. Replace overrides all of this, except for a
// level that is not finite. Modes outside the known ones, such as 4 and -1, do nothing, even to an
// empty row.
TEST(BandRows, SetBandRowModesDecideWhetherAMeasuredRowIsReplaced) {
    const float weights[kProfileRowWeights] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    enum Start { Empty, Estimated, Marked, Measured };
    const struct {
        Start start;   // the row before (measured rows have level 1.0)
        int32_t mode;
        uint8_t mark;
        float level;
        bool replaced;
    } cases[] = {
        {Empty, BandRowRaise, 0, 0.5f, true},       {Estimated, BandRowRaise, 1, 0.5f, true},
        {Marked, BandRowLower, 0, 2.0f, true},      {Measured, BandRowRaise, 0, 2.0f, true},
        {Measured, BandRowRaise, 0, 0.5f, false},   {Measured, BandRowRaise, 1, 2.0f, false},
        {Measured, BandRowLower, 0, 0.5f, true},    {Measured, BandRowLower, 0, 2.0f, false},
        {Measured, BandRowLower, 1, 0.5f, false},   {Measured, BandRowReplace, 1, 0.5f, true},
        {Measured, 4, 0, 2.0f, false},              {Empty, -1, 0, 2.0f, false},
        {Measured, BandRowReplace, 0, kNaN, false},
    };
    for (const auto& c : cases) {
        ProfileMatrixRow row;
        switch (c.start) {
            case Empty: break;
            case Estimated: row = estimatedRow(1.0f); break;
            case Marked: row = measuredRow(1.0f); row.marked = 1; break;
            case Measured: row = measuredRow(1.0f, 4); break;
        }
        // Kept for the cases that must change nothing: comparing the bytes covers every field at
        // once.
        const ProfileMatrixRow before = row;
        setBandRow(row, weights, c.mark, c.mode, c.level);
        SCOPED_TRACE(testing::Message() << "start " << c.start << " mode " << c.mode << " level " << c.level);
        if (c.replaced) {
            EXPECT_EQ(row.level, c.level);
            EXPECT_EQ(row.weights[4], 0.9f);
            // The count starts anew, so the measured row that had 4 goes back to 1.
            EXPECT_EQ(row.count, 1);
            EXPECT_EQ(row.estimated, 0);
            EXPECT_EQ(row.marked, c.mark);
        } else {
            EXPECT_EQ(std::memcmp(&row, &before, sizeof row), 0);
        }
    }
    ProfileMatrixRow row;
    // The high flag is worked out from the new level, here 3.5, and is not taken from the caller.
    setBandRow(row, weights, 0, BandRowReplace, 3.5f);
    EXPECT_EQ(row.high, 1);
}

TEST(BandRows, UpdateBandRowAveragesUnmarkedMeasurements) {
    const float weights[kProfileRowWeights] = {3.0f, 1.0f, 1.0f, 1.0f, 5.0f};
    ProfileMatrixRow row = measuredRow(1.0f, 2);
    // The merge is the plain mean of old and new, not weighted by the count: level (1 + 2) / 2 =
    // 1.5, although the row already stands for two measurements, where a weighted mean would give
    // 1.33. The first weight becomes (1 + 3) / 2 = 2, the last (1 + 5) / 2 = 3.
    updateBandRow(row, weights, 0, 2.0f);
    EXPECT_FLOAT_EQ(row.level, 1.5f);
    EXPECT_FLOAT_EQ(row.weights[0], 2.0f);
    EXPECT_FLOAT_EQ(row.weights[4], 3.0f);
    EXPECT_EQ(row.count, 3);
    EXPECT_EQ(row.estimated, 0);

    // Mode 2 of setBandRow is the same merge.
    ProfileMatrixRow viaSet = measuredRow(1.0f, 2);
    setBandRow(viaSet, weights, 0, BandRowMerge, 2.0f);
    EXPECT_EQ(std::memcmp(&viaSet, &row, sizeof row), 0);

    // A mark leaves a measured row alone but sets an estimated one.
    ProfileMatrixRow kept = measuredRow(1.0f, 2);
    updateBandRow(kept, weights, 1, 2.0f);
    EXPECT_EQ(kept.level, 1.0f);
    EXPECT_EQ(kept.count, 2);
    ProfileMatrixRow estimated = estimatedRow(1.0f);
    updateBandRow(estimated, weights, 1, 4.0f);
    // The estimate is replaced and not averaged, which would have given 2.5.
    EXPECT_EQ(estimated.level, 4.0f);
    EXPECT_EQ(estimated.marked, 1);
    EXPECT_EQ(estimated.high, 1);

    // Values that are not finite never enter a row.
    float badWeights[kProfileRowWeights] = {1.0f, kNaN, 1.0f, 1.0f, 1.0f};
    // One bad weight rejects the whole update, even with a finite level; merging the level alone
    // would have moved it from 1.5 to 1.25.
    updateBandRow(row, badWeights, 0, 1.0f);
    updateBandRow(row, weights, 0, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(row.level, 1.5f);
    EXPECT_EQ(row.count, 3);
}

// ---- filling from band samples ------------------------------------------------------------

struct Samples {
    // One list for each band; a list left empty stands for a band without samples. The tests
    // change the lists between calls, so each call takes a new view.
    std::vector<float> values[kProfileBands];
    BandSamples view() const {
        BandSamples s;
        for (int b = 0; b < kProfileBands; ++b) s[b] = values[b];
        return s;
    }
};

// With all samples equal, the level expected of a band is the value itself, however the samples
// are averaged. The count must not be negative, as the cast would turn it into a huge size.
std::vector<float> constantSamples(float value, int n) { return std::vector<float>(static_cast<size_t>(n), value); }

// The cases lie on both sides of each limit: 3 and 4 for the lenient fill, 7 and 8 for the strict
// one. Five samples are tried both ways, so only the flag decides there.
TEST(FillBandRows, StrictAndLenientFillsNeedEightAndFourSamples) {
    const struct {
        int samples;
        bool strict;
        bool filled;
    } cases[] = {{3, false, false}, {4, false, true}, {5, false, true}, {5, true, false},
                 {7, true, false},  {8, true, true},  {0, false, false}};
    for (const auto& c : cases) {
        Samples s;
        s.values[4] = constantSamples(1.25f, c.samples);
        ProfileMatrix matrix;
        fillBandRows(s.view(), matrix, c.strict);
        SCOPED_TRACE(testing::Message() << c.samples << " samples, strict " << c.strict);
        const ProfileMatrixRow& row = matrix.rows[4];
        if (c.filled) {
            EXPECT_FLOAT_EQ(row.level, 1.25f);
            EXPECT_EQ(row.count, 1);
            EXPECT_EQ(row.estimated, 0);
            EXPECT_EQ(row.marked, 0);
        } else {
            // With too few samples the row stays a default one, with count 0 and level 1.0.
            EXPECT_EQ(row.count, 0);
            EXPECT_EQ(row.level, 1.0f);
        }
        // Bands without samples and without a level of their own are never touched.
        EXPECT_EQ(matrix.rows[0].estimated, 0);
        EXPECT_EQ(matrix.rows[0].level, 1.0f);
    }
}

// Bands that had a level and are measured again show how much stronger the noise is now, and the
// rows without new samples follow by the mean of these ratios. Here 2 / 1 and 8 / 2 average to 3,
// so 0.5 becomes 1.5 and 0.8 becomes 2.4.
TEST(FillBandRows, MeasuredBandsRescaleTheOtherRowsThatHoldALevel) {
    ProfileMatrix matrix;
    matrix.rows[1] = measuredRow(1.0f);
    matrix.rows[2] = measuredRow(2.0f);
    matrix.rows[5] = measuredRow(0.5f);
    matrix.rows[6] = estimatedRow(0.8f);
    matrix.rows[6].marked = 1;
    Samples s;
    s.values[1] = constantSamples(2.0f, 10);  // ratio 2
    s.values[2] = constantSamples(8.0f, 10);  // ratio 4
    s.values[3] = constantSamples(1.5f, 10);  // no earlier level: no ratio
    fillBandRows(s.view(), matrix, true);
    EXPECT_FLOAT_EQ(matrix.rows[1].level, 2.0f);
    EXPECT_FLOAT_EQ(matrix.rows[2].level, 8.0f);
    EXPECT_EQ(matrix.rows[2].high, 1);
    // Row 3 held only its default 1.0, which is not a measurement. Had it counted as ratio 1.5,
    // the mean would be 2.5 instead of 3.
    EXPECT_FLOAT_EQ(matrix.rows[3].level, 1.5f);
    EXPECT_EQ(matrix.rows[3].count, 1);
    // Mean ratio 3 applied to the measured and the estimated rows that did not count.
    EXPECT_FLOAT_EQ(matrix.rows[5].level, 1.5f);
    // A rescaled level is derived and no longer measured, so the row loses its count and becomes
    // an estimate.
    EXPECT_EQ(matrix.rows[5].count, 0);
    EXPECT_EQ(matrix.rows[5].estimated, 1);
    EXPECT_FLOAT_EQ(matrix.rows[6].level, 2.4f);
    EXPECT_EQ(matrix.rows[6].marked, 1);
    // A default row (neither measured nor estimated) stays as it was.
    EXPECT_EQ(matrix.rows[0].level, 1.0f);
    EXPECT_EQ(matrix.rows[0].estimated, 0);
}

// A new level over an old level of 0 would be an infinite ratio, and the rescaling would carry it
// into row 3. Such a band takes its new level but adds no ratio.
TEST(FillBandRows, ZeroLevelsAndNonFiniteSamplesNeverMakeNaN) {
    ProfileMatrix matrix;
    matrix.rows[1] = measuredRow(0.0f);  // nothing to divide by
    matrix.rows[3] = measuredRow(1.0f);
    Samples s;
    s.values[1] = constantSamples(1.0f, 10);
    s.values[2] = constantSamples(kNaN, 20);  // no finite sample: the band does not count
    s.values[4] = constantSamples(2.0f, 10);
    // The infinite sample is dropped and the ten finite ones still give the band its level of 2.0.
    s.values[4].push_back(std::numeric_limits<float>::infinity());
    fillBandRows(s.view(), matrix, true);
    EXPECT_TRUE(rowsFinite(matrix));
    EXPECT_FLOAT_EQ(matrix.rows[1].level, 1.0f);
    EXPECT_EQ(matrix.rows[2].count, 0);
    EXPECT_FLOAT_EQ(matrix.rows[4].level, 2.0f);
    // No ratio could be formed, so the unmeasured row keeps its level.
    EXPECT_FLOAT_EQ(matrix.rows[3].level, 1.0f);
    EXPECT_EQ(matrix.rows[3].estimated, 0);
}

// Unlike the rescaling in fillBandRows, this estimate also counts rows that hold only the default
// level: row 1 with its 1.0 gives 3 / 1 = 3. With row 2 at 3 / 2 = 1.5 the mean is 2.25.
TEST(FillBandRows, ProfileScaleEstimateNeedsTwoBandsOfMoreThanEightSamples) {
    ProfileMatrix matrix;
    matrix.rows[2].level = 2.0f;
    matrix.rows[3].level = 0.0f;
    Samples s;
    s.values[1] = constantSamples(3.0f, 9);   // ratio 3
    s.values[2] = constantSamples(3.0f, 8);   // 8 samples are not enough
    s.values[3] = constantSamples(3.0f, 50);  // level 0: left out
    // Only band 1 qualifies at this point, and -1.0 is the answer for no estimate.
    EXPECT_EQ(profileScaleEstimate(s.view(), matrix), -1.0);
    s.values[2] = constantSamples(3.0f, 9);   // ratio 1.5
    EXPECT_NEAR(profileScaleEstimate(s.view(), matrix), 2.25, 1e-6);
}

// ---- fitting ------------------------------------------------------------------------------

TEST(FitMatrixRows, NoPointChangesNothingAndOnePointFillsEveryRow) {
    ProfileMatrix empty;
    const ProfileMatrix before = empty;
    // The last two arguments bound the levels that the fit writes; the flag lets it overwrite rows
    // that are already estimated.
    fitMatrixRows(empty, true, 0.2f, 3.0f);
    EXPECT_EQ(std::memcmp(&empty, &before, sizeof empty), 0);

    ProfileMatrix one;
    one.rows[4] = measuredRow(1.5f);
    one.rows[7].marked = 1;
    // A single point gives no slope, so its level 1.5 is used for all bands.
    fitMatrixRows(one, true, 0.2f, 3.0f);
    for (int b = 0; b < kProfileBands; ++b) {
        EXPECT_FLOAT_EQ(one.rows[b].level, 1.5f) << b;
        if (b != 4) {
            EXPECT_EQ(one.rows[b].estimated, 1);
            EXPECT_EQ(one.rows[b].count, 0);
        }
    }
    EXPECT_EQ(one.rows[7].marked, 1);  // the mark byte is kept
}

TEST(FitMatrixRows, LinePointsRefillInnerAndOuterBands) {
    // Level 0.5 + 0.25 b on bands 1, 3 and 6 (a quadratic fit of a line is the line).
    ProfileMatrix matrix;
    // The points are 0.75, 1.25 and 2.0. The line runs from 0.5 at band 0 to 2.5 at band 8, inside
    // the limits 0.2 and 3.0, so no clamping disturbs the comparison.
    for (int b : {1, 3, 6}) matrix.rows[b] = measuredRow(0.5f + 0.25f * b);
    fitMatrixRows(matrix, true, 0.2f, 3.0f);
    for (int b = 0; b < kProfileBands; ++b) EXPECT_NEAR(matrix.rows[b].level, 0.5f + 0.25f * b, 1e-5) << b;
    EXPECT_EQ(matrix.rows[2].estimated, 1);
}

TEST(FitMatrixRows, FarEndPointsGiveConstantsAndEstimatedRowsNeedTheMark) {
    ProfileMatrix matrix;
    matrix.rows[3] = measuredRow(1.0f);
    matrix.rows[5] = measuredRow(2.0f);
    matrix.rows[0] = estimatedRow(0.7f);
    // Copied before the first fit, so that both calls start from the same rows.
    ProfileMatrix withMark = matrix;
    // The points lie too far from the ends to carry a slope there. The line through them would
    // give -0.5 at band 0 and 3.5 at band 8, so the outer bands take the nearest point's level;
    // between the points band 4 gets 1.5.
    fitMatrixRows(matrix, false, 0.2f, 3.0f);
    EXPECT_FLOAT_EQ(matrix.rows[0].level, 0.7f);  // estimated: kept without the mark
    EXPECT_FLOAT_EQ(matrix.rows[1].level, 1.0f);  // first point at band 3: its level
    EXPECT_FLOAT_EQ(matrix.rows[4].level, 1.5f);
    EXPECT_FLOAT_EQ(matrix.rows[8].level, 2.0f);  // last point below band 6: its level
    fitMatrixRows(withMark, true, 0.2f, 3.0f);
    EXPECT_FLOAT_EQ(withMark.rows[0].level, 1.0f);
}

TEST(FitMatrixRows, DegenerateInputNeverGivesNaN) {
    const float big = std::numeric_limits<float>::max();
    const struct {
        const char* name;
        float levels[kProfileBands];
    } cases[] = {
        {"zero levels", {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"NaN levels", {kNaN, 1, kNaN, 2, kNaN, kNaN, kNaN, 1, kNaN}},
        {"huge levels", {big, 1, big, 1, big, 1, big, 1, big}},
        {"tiny levels", {1e-30f, 2e-30f, 1e-30f, 0, 0, 0, 0, 0, 1e-30f}},
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ProfileMatrix matrix;
        for (int b = 0; b < kProfileBands; ++b) {
            // The level is set directly, so the high flag stays at its default even for the
            // largest float, and nothing but the level itself tells the fit that it is unusable.
            matrix.rows[b].level = c.levels[b];
            matrix.rows[b].count = 1;
        }
        fitMatrixRows(matrix, true, 0.2f, 3.0f);
        // Rows that start with NaN have to be refilled, although their count says measured.
        EXPECT_TRUE(rowsFinite(matrix)) << c.name;
        for (const ProfileMatrixRow& row : matrix.rows) {
            // Only rows written by the fit are held to its limits; a row that keeps its own level
            // needs only to be finite.
            if (row.estimated) {
                EXPECT_GE(row.level, 0.2f) << c.name;
                EXPECT_LE(row.level, 3.0f) << c.name;
            }
        }
    }
}

TEST(FitMatrixRows, FitAllMatricesUsesTheProfileLimits) {
    ProfileMatrixSet set;
    set.matrices[0].rows[0] = measuredRow(0.1f);
    set.matrices[1].rows[8] = measuredRow(2.9f);
    set.matrices[2].rows[4] = measuredRow(3.5f);  // high: not a point
    // Each matrix is fitted by itself, with limits that are not passed in: the single point 0.1
    // spreads as 0.2, while 2.9 passes unchanged. The point of 3.5 is flagged high and does not
    // count, which leaves its matrix without points.
    fitAllMatrices(set, true);
    EXPECT_FLOAT_EQ(set.matrices[0].rows[5].level, 0.2f);
    EXPECT_FLOAT_EQ(set.matrices[1].rows[0].level, 2.9f);
    EXPECT_FLOAT_EQ(set.matrices[2].rows[0].level, 1.0f);  // no point: unchanged
    EXPECT_EQ(set.matrices[2].rows[0].estimated, 0);
}

// ---- completeness -------------------------------------------------------------------------

TEST(MatrixCompleteness, ScoresMeasuredEstimatedAndFlaggedRows) {
    // The score adds up over the 27 rows of the three matrices: a measured row adds 1/27 and an
    // estimated one 1/81, a high row takes away 1/27 and a row of level 0 takes away 1/81. Default
    // rows add nothing.
    ProfileMatrixSet set;
    EXPECT_EQ(matrixCompleteness(set), 0.0f);  // default matrices

    auto all = [](ProfileMatrixRow row) {
        ProfileMatrixSet s;
        for (ProfileMatrix& m : s.matrices)
            for (ProfileMatrixRow& r : m.rows) r = row;
        return s;
    };
    ProfileMatrixRow marked = measuredRow(1.0f);
    marked.marked = 1;
    ProfileMatrixRow zero = measuredRow(0.0f);
    const struct {
        const char* name;
        ProfileMatrixSet set;
        float score;
    } cases[] = {
        {"measured", all(measuredRow(1.0f)), 1.0f},
        {"estimated", all(estimatedRow(1.0f)), 1.0f / 3.0f},
        {"high", all(measuredRow(4.0f)), 0.0f},
        {"marked", all(marked), 0.0f},
        {"zero", all(zero), 0.0f},
    };
    // The score does not go below 0: 27 high rows alone would sum to -1 and still score 0.
    for (const auto& c : cases) EXPECT_NEAR(matrixCompleteness(c.set), c.score, 1e-6) << c.name;

    // 18 measured rows, 3 high and 6 of level 0: 18/27 - 3/27 - 6/81.
    ProfileMatrixSet mixed = all(measuredRow(1.0f));
    // Matrix 0 has three high rows and six zero rows while the other two stay measured, so gains
    // and losses meet in one sum of about 0.48.
    for (int b = 0; b < 3; ++b) mixed.matrices[0].rows[b] = measuredRow(4.0f);
    for (int b = 3; b < 9; ++b) mixed.matrices[0].rows[b] = zero;
    EXPECT_NEAR(matrixCompleteness(mixed), 18.0 / 27 - 3.0 / 27 - 6.0 / 81, 1e-6);
}

// ---- brightness model from buckets --------------------------------------------------------

struct Buckets {
    double sums[kBrightnessBuckets] = {};
    int64_t counts[kBrightnessBuckets] = {};
    // Stores the sum and not the mean, as the model divides by the count: a mean of 2.0 over 5
    // values is kept as 10 and 5.
    void set(int k, double mean, int64_t count = 100) {
        sums[k] = mean * count;
        counts[k] = count;
    }
};

std::vector<double> bucketValues(const BrightnessModel& model) {
    std::vector<double> v;
    // Reads the curve at the bucket centres 16, 48 up to 240, where a value belongs to one bucket
    // and is not a blend of two.
    for (int k = 0; k < kBrightnessBuckets; ++k) v.push_back(model.value((k + 0.5) * 32.0));
    return v;
}

TEST(BrightnessBuckets, NoneOrOneValidBucketGivesAConstantModel) {
    BrightnessModel model;
    Buckets none;
    none.set(3, 2.0, 5);  // below the minimum count
    // The bucket has 5 values and 10 are required, so its mean of 2.0 is ignored and the neutral
    // factor 1.0 is used throughout.
    ASSERT_TRUE(brightnessModelFromBuckets(none.sums, none.counts, 10, model));
    for (double v : bucketValues(model)) EXPECT_EQ(v, 1.0);

    Buckets one;
    one.set(4, 2.5);
    ASSERT_TRUE(brightnessModelFromBuckets(one.sums, one.counts, 10, model));
    EXPECT_EQ(model.size(), kBrightnessBuckets);
    // The range goes from 0 to 256, past the outermost centres 16 and 240, so the ends must hold
    // the constant as well.
    for (double x = 0; x <= 256; x += 8) EXPECT_DOUBLE_EQ(model.value(x), 2.5) << x;
}

TEST(BrightnessBuckets, MissingBucketsAreFittedAndInnerBucketsSmoothed) {
    // Valid buckets on the line 1 + 0.5 k at 1, 2, 4 and 5: the quadratic fit is the line.
    Buckets b;
    for (int k : {1, 2, 4, 5}) b.set(k, 1.0 + 0.5 * k);
    BrightnessModel model;
    ASSERT_TRUE(brightnessModelFromBuckets(b.sums, b.counts, 10, model));
    const std::vector<double> v = bucketValues(model);
    // Inside: the line. Below bucket 1 (lower third): the line through buckets 1 and 2.
    // Above bucket 5 (upper third): the line through buckets 4 and 5. Smoothing keeps a line.
    for (int k = 0; k < kBrightnessBuckets; ++k) EXPECT_NEAR(v[k], 1.0 + 0.5 * k, 1e-9) << k;
    // 64 lies midway between the centres 48 and 80 of buckets 1 and 2, so the result is the mean
    // of 1.5 and 2.0, which is 1.75.
    EXPECT_NEAR(model.value(64.0), 1.0 + 0.5 * 1.5, 1e-9);  // between two centres
}

TEST(BrightnessBuckets, ExtrapolationNeverGoesBelowZero) {
    // Steeply rising: the line through buckets 1 and 2 is negative at bucket 0.
    Buckets b;
    // Buckets 1 and 2 rise by 4, so their line would reach 1 - 4 = -3 at bucket 0.
    b.set(1, 1.0);
    b.set(2, 5.0);
    b.set(3, 9.0);
    b.set(4, 6.0);
    BrightnessModel model;
    ASSERT_TRUE(brightnessModelFromBuckets(b.sums, b.counts, 10, model));
    const std::vector<double> v = bucketValues(model);
    for (int k = 0; k < kBrightnessBuckets; ++k) {
        EXPECT_TRUE(std::isfinite(v[k])) << k;
        EXPECT_GT(v[k], 0.0) << k;
    }
    // Bucket 0 repeats bucket 1 (1.0) and bucket 4 lies outside the upper third, so 5 to 7
    // repeat its value; the smoothing then mixes neighbours.
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    EXPECT_DOUBLE_EQ(v[7], 6.0);
    // Smoothing reads the values from before it: 0.25 + 0.5 + 1.25 = 2.0. The first and last
    // buckets lack a neighbour and keep their own values, which is why they are compared directly.
    EXPECT_DOUBLE_EQ(v[1], 0.25 * 1.0 + 0.5 * 1.0 + 0.25 * 5.0);
}

TEST(BrightnessBuckets, NonFiniteSumsAreNotValidBuckets) {
    Buckets b;
    b.set(2, 3.0);
    b.sums[5] = std::numeric_limits<double>::quiet_NaN();
    b.counts[5] = 100;
    // A negative mean is finite but is turned down too. With bucket 5 spoilt by NaN, only bucket 2
    // is left, and one bucket gives a constant.
    b.set(6, -1.0);
    BrightnessModel model;
    ASSERT_TRUE(brightnessModelFromBuckets(b.sums, b.counts, 10, model));
    for (double v : bucketValues(model)) EXPECT_DOUBLE_EQ(v, 3.0);
}

// ---- frame reduction ----------------------------------------------------------------------

TEST(ReduceFrame, MeansOfWholeBlocksOnTheByteScale) {
    // All three depths must give the same means. The 16-bit samples are the byte values times 257,
    // which maps 255 to 65535, while float samples are on the byte scale already.
    for (ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        Image image;
        ASSERT_TRUE(image.Allocate(7, 5, depth, false));
        for (int c = 0; c < 3; ++c) {
            for (int64_t i = 0; i < 35; ++i) {
                const int64_t x = i % 7, y = i / 7;
                const double v = 10.0 * c + x + 2.0 * y;  // 0..34 on the byte scale
                switch (depth) {
                    case ImageBitDepth::UInt8: image.planeAs<uint8_t>(c)[i] = static_cast<uint8_t>(v); break;
                    case ImageBitDepth::UInt16: image.planeAs<uint16_t>(c)[i] = static_cast<uint16_t>(v * 257); break;
                    case ImageBitDepth::Float: image.planeAs<float>(c)[i] = static_cast<float>(v); break;
                }
            }
        }
        // Whole blocks of 2 by 2 in a 7 by 5 image make 3 columns and 2 rows, six values for each
        // plane. In channel 0 the second block covers columns 2 and 3 of rows 0 and 1, with a mean
        // of 2.5 + 1 = 3.5.
        float r[6], g[6], b[6];
        ASSERT_TRUE(reduceFrame(image, r, g, b, 2));  // 3 x 2; column 6 and row 4 ignored
        float* planes[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            for (int oy = 0; oy < 2; ++oy)
                for (int ox = 0; ox < 3; ++ox)
                    EXPECT_NEAR(planes[c][oy * 3 + ox], 10.0 * c + 2 * ox + 0.5 + 2.0 * (2 * oy + 0.5), 1e-4)
                        << int(depth) << " " << c << " " << ox << "," << oy;
    }
    Image empty;
    float out[1];
    EXPECT_FALSE(reduceFrame(empty, out, out, out, 2));
}

}  // namespace
}  // namespace brelka
