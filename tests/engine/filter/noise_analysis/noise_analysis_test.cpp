/*
 * Measures noise of known strength with analyseNoise and checks that the record gives that
 * strength back. Most tests build a clean plane, add seeded Gaussian noise with withNoise, pass it
 * through analysed, which supplies a fresh record and scratch stack, and read the result through
 * the analysis accessors. The cases cover white noise, noise that depends on brightness, texture,
 * clipped areas, the layout of the record, and empty, constant, non-finite and cancelled input.
 * The last test closes the loop by filtering a noisy scene with measured levels and comparing the
 * error with that of the true sigma.
 */
#include "engine/filter/noise_analysis/noise_analysis.h"

#include "engine/core/noise_levels.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/spatial/spatial_filter.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/filter/support/denoise_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace brelka {
namespace {

namespace ai = analysis_index;

// Gaussian noise of sigma(value) added to a clean plane (mt19937, fixed seed).
template <class Sigma>
std::vector<float> withNoise(const std::vector<float>& clean, uint32_t seed, Sigma sigma) {
    std::mt19937 engine(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> out(clean.size());
    // Sigma is evaluated on the clean value, so the noise at a pixel depends on its true
    // brightness and not on the noise itself. The draws have unit variance and are scaled
    // afterwards, so one seed gives the same pattern at any strength.
    for (size_t i = 0; i < clean.size(); ++i) out[i] = clean[i] + sigma(clean[i]) * normal(engine);
    return out;
}

std::vector<float> flat(int64_t w, int64_t h, float value) { return std::vector<float>(static_cast<size_t>(w * h), value); }

// Uses EXPECT and not ASSERT because a fatal assertion of GoogleTest needs a function that returns
// void. A failed analysis is therefore reported here, and the caller still goes on with the record
// it gets.
NoiseParameters analysed(const std::vector<float>& plane, int64_t w, int64_t h, const NoiseAnalysisOptions& options) {
    GrowingMemoryStack stack;
    NoiseParameters noise;
    EXPECT_TRUE(analyseNoise(plane.data(), w, h, options, noise, stack));
    EXPECT_EQ(stack.pushCount(), 0) << "the scratch went back to the stack";
    return noise;
}

// A patch in which three quarters carry texture: a diagonal grating, a checkerboard of
// steps and smooth bumps; the last quarter is flat.
std::vector<float> texturedPatch() {
    constexpr int64_t side = 256;
    std::vector<float> p(static_cast<size_t>(side * side));
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) {
            double v = 128.0;
            if (x < 128 && y < 128) {
                // The phase depends on x + y, so the stripes run diagonally and repeat every 7
                // pixels along a row or a column.
                v += 25.0 * std::sin(2.0 * 3.14159265 * double(x + y) / 7.0);
            } else if (y < 128) {
                // Cells are 23 x 17 pixels and alternate between 88 and 168. The unequal odd sides
                // keep the edges from lining up with a grid of 4 or 8 pixel blocks.
                v += ((x / 23 + y / 17) % 2) != 0 ? 40.0 : -40.0;
            } else if (x < 128) {
                for (int k = 0; k < 6; ++k) {
                    // The modulo spreads the six centres over the lower left quarter: k = 0 gives
                    // (20, 140), k = 3 gives 20 + 111 % 100 = 31 and 140 + 159 % 110 = 189.
                    const double cx = 20 + (k * 37) % 100, cy = 140 + (k * 53) % 110;
                    v += 40.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2.0 * 15.0 * 15.0));
                }
            }
            p[static_cast<size_t>(y * side + x)] = static_cast<float>(v);
        }
    return p;
}

// ---- white noise ------------------------------------------------------------------------------

TEST(NoiseAnalysis, WhiteNoiseBandsDoubleWithSigmaAndAgreeAcrossSeeds) {
    constexpr int64_t side = 384;
    const std::vector<float> grey = flat(side, side, 128.0f);
    // Three seeds at sigma 5 and three others at sigma 10.
    float level[2][3][kAnalysisBands];
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 3; ++k) {
            // The seeds are 11 to 13 for sigma 5 and 14 to 16 for sigma 10, so each pair compares
            // independent noise and not one pattern scaled by two.
            const float sigma = s == 0 ? 5.0f : 10.0f;
            const NoiseParameters noise =
                analysed(withNoise(grey, 11 + 3 * s + k, [&](float) { return sigma; }), side, side, levelAnalysisOptions());
            for (int b = 0; b < kAnalysisBands; ++b) {
                level[s][k][b] = analysisBandNoise(noise, b);
                ASSERT_GT(level[s][k][b], 0.0f) << "band " << b;
                // White noise gives every band the plane's sigma as its white-noise sigma.
                EXPECT_NEAR(analysisBandWhiteNoise(noise, b) / sigma, 1.0, 0.1) << "band " << b << " seed " << k;
            }
        }
    for (int b = 0; b < kAnalysisBands; ++b) {
        // Halving the levels of sigma 10 makes all six runs comparable, and lo and hi then bracket
        // them. A ratio hi / lo of 1.08 means the strongest run lies at most 8 % above the
        // weakest.
        float lo = level[0][0][b], hi = lo;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(level[1][k][b] / level[0][k][b], 2.0, 0.2) << "band " << b << " pair " << k;
            for (int s = 0; s < 2; ++s) {
                const float v = level[s][k][b] / (s == 0 ? 1.0f : 2.0f);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        // The coarse bands rest on fewer coefficients.
        EXPECT_LT(hi / lo, b < 3 ? 1.08 : 1.15) << "band " << b << " across the six seeds";
    }
}

TEST(NoiseAnalysis, PureNoiseLooksUniform) {
    constexpr int64_t side = 256;
    const NoiseParameters noise =
        analysed(withNoise(flat(side, side, 100.0f), 5, [](float) { return 6.0f; }), side, side, areaAnalysisOptions());
    for (int b = 0; b < kAnalysisBands; ++b) {
        const AnalysisEntry e = analysisEntry(noise, b);
        ASSERT_TRUE(analysisValueSet(e.level)) << b;
        // The level is the plain estimate and the reference the robust one. They agree on pure
        // noise because there is nothing for the robust one to reject; the texture test below
        // relies on them drifting apart.
        EXPECT_NEAR(e.level / e.reference, 1.0, 0.15) << "band " << b << ": plain against robust";
        // The heterogeneity of pure noise falls by about half per doubling of the groups,
        // faster than the uniformity rating's limits 0.6 x 0.6^k for a used channel.
        for (int k = 0; k < kAnalysisWeights && analysisValueSet(e.weights[static_cast<size_t>(k)]); ++k)
            EXPECT_LT(e.weights[static_cast<size_t>(k)], 0.6 * std::pow(0.6, k)) << "band " << b << " weight " << k;
    }
}

// ---- brightness -------------------------------------------------------------------------------

TEST(NoiseAnalysis, BrightnessLevelsFollowNoiseThatGrowsWithBrightness) {
    // A ramp over the whole range; the noise grows with brightness as 2 + 0.05 level.
    constexpr int64_t side = 256;
    // Each column has one clean value from 0.5 to 255.5, so each brightness level of width 16 is
    // fed by 16 columns of 256 pixels.
    std::vector<float> ramp(static_cast<size_t>(side * side));
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) ramp[static_cast<size_t>(y * side + x)] = static_cast<float>(x) + 0.5f;
    for (uint32_t seed : {1u, 2u}) {
        const NoiseParameters noise = analysed(withNoise(ramp, seed, [](float v) { return 2.0f + 0.05f * v; }), side,
                                               side, levelAnalysisOptions());
        for (int b = 0; b < 2; ++b) {
            int set = 0;
            for (int j = 0; j < kAnalysisBrightnessLevels; ++j) {
                const float v = analysisBrightnessNoise(noise, b, j);
                // A level may stay unset, so it is skipped here and counted through set; the
                // minimum count after the loop keeps the test from passing when too many levels
                // are skipped.
                if (!analysisValueSet(v)) continue;
                ++set;
                // The middle of level j is 16 j + 8. Level 0 expects 2 + 0.05 x 8 = 2.4 and level
                // 15 expects 2 + 0.05 x 248 = 14.4, so one common noise value for all levels would
                // fail.
                const double expected = 2.0 + 0.05 * (16.0 * j + 8.0);
                EXPECT_NEAR(v / expected, 1.0, 0.15) << "band " << b << " level " << j << " seed " << seed;
                // A level only counts as measured with at least 8 entries behind it; a curve value
                // with less support must be left unset.
                EXPECT_GE(noise.analysis[ai::curveCount(b, j)], 8.0f);
                EXPECT_NEAR(noise.analysis[ai::brightnessMean(j)], 16.0 * j + 8.0, 4.0) << j;
            }
            EXPECT_GE(set, b == 0 ? 16 : 12) << "band " << b;
        }
        // The band noise is that of the whole area: the same white-noise sigma in every band.
        const float area = analysisBandWhiteNoise(noise, 0);
        // The coarsest band is left out of this comparison.
        for (int b = 1; b < kAnalysisBands - 1; ++b) EXPECT_NEAR(analysisBandWhiteNoise(noise, b) / area, 1.0, 0.1) << b;
    }
}

TEST(NoiseAnalysis, ColourDifferencesTakeTheirBrightnessFromTheOffset) {
    constexpr int64_t side = 128;
    const std::vector<float> plane = withNoise(flat(side, side, -20.0f), 3, [](float) { return 4.0f; });
    const NoiseParameters noise = analysed(plane, side, side, levelAnalysisOptions(5, kColourDifferenceOffset));
    // Colour differences can be negative, so the offset is added before the level is looked up.
    // Levels are 16 wide, so level 6 stands for sums from 96 up to, but not including, 112.
    const int level = analysisBrightnessLevel(-20.0 + kColourDifferenceOffset);
    EXPECT_EQ(level, 6);
    EXPECT_NEAR(analysisBrightnessNoise(noise, 0, level) / 4.0, 1.0, 0.1);
    for (int j = 0; j < kAnalysisBrightnessLevels; ++j)
        if (j != level) {
            // With sigma 4 some single samples fall outside a range 16 wide, yet no neighbouring
            // level may be set by these strays.
            EXPECT_FALSE(analysisValueSet(analysisBrightnessNoise(noise, 0, j))) << j;
        }
    EXPECT_EQ(noise.analysis[ai::kBrightnessOffset], kColourDifferenceOffset);
}

// ---- texture ----------------------------------------------------------------------------------

TEST(NoiseAnalysis, TextureDoesNotInflateTheNoise) {
    struct Case {
        std::string name;
        std::vector<float> clean;
        int64_t width, height;
        float sigma;
    };
    std::vector<float> sceneCrop(256 * 256);
    const std::vector<float> scene = test::cleanScene();
    for (int64_t y = 0; y < 256; ++y)
        for (int64_t x = 0; x < 256; ++x) sceneCrop[static_cast<size_t>(y * 256 + x)] = scene[static_cast<size_t>((y + 128) * test::kSceneSide + x)];
    const std::vector<Case> cases = {{"textured patch", texturedPatch(), 256, 256, 8.0f},
                                     {"textured patch, weak noise", texturedPatch(), 256, 256, 4.0f},
                                     {"scene crop", sceneCrop, 256, 256, 8.0f},
                                     {"whole scene", scene, test::kSceneSide, test::kSceneSide, 10.0f}};
    for (const Case& c : cases)
        for (uint32_t seed : {1u, 2u}) {
            const NoiseParameters noise =
                analysed(withNoise(c.clean, seed, [&](float) { return c.sigma; }), c.width, c.height, levelAnalysisOptions());
            // The four finest bands carry the filter's main work; the coarsest offers few
            // blocks and is only kept within a factor of the band before it.
            for (int b = 0; b < 4; ++b) {
                // The estimate may err further upwards than downwards. For sigma 8 the accepted
                // range is 6.8 to 9.6, for sigma 4 it is 3.4 to 4.8.
                const double ratio = analysisBandWhiteNoise(noise, b) / c.sigma;
                EXPECT_LE(ratio, 1.2) << c.name << " band " << b << " seed " << seed;
                EXPECT_GE(ratio, 0.85) << c.name << " band " << b << " seed " << seed;
            }
            // Together with the limit of 1.2 on band 3, this keeps the coarsest band below about
            // 1.81 times the true sigma.
            EXPECT_LE(analysisBandWhiteNoise(noise, 4) / analysisBandWhiteNoise(noise, 3), 1.51) << c.name;
            // ... while the record shows the texture: plain energy above the noise, and block
            // energies that stay uneven however large the groups.
            const AnalysisEntry fine = analysisEntry(noise, 0);
            // Reads the opposite way to the checks above: the robust value must ignore the
            // texture, while the plain one must still show it, at least 5 % above.
            EXPECT_GT(fine.level / fine.reference, 1.05) << c.name;
            EXPECT_GT(fine.weights[0], 0.4f) << c.name;
        }
}

TEST(NoiseAnalysis, ClippedAreasDoNotLowerTheNoise) {
    // A bright plane whose left 40 % is clipped flat at 255, in the same brightness level as
    // the noisy rest.
    constexpr int64_t side = 256;
    std::vector<float> plane = withNoise(flat(side, side, 244.0f), 6, [](float) { return 3.0f; });
    // The noise is overwritten and not clipped, so columns 0 to 101 (256 x 4 / 10 = 102 in
    // integers) are exactly constant. Counted as blocks without noise, they would drag the
    // estimate well below 3.
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side * 4 / 10; ++x) plane[static_cast<size_t>(y * side + x)] = 255.0f;
    const NoiseParameters noise = analysed(plane, side, side, levelAnalysisOptions());
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(analysisBandWhiteNoise(noise, b) / 3.0, 1.0, 0.1) << b;
    // Both the clipped 255 and the noisy mean of 244 fall into level 15, which starts at 240, so
    // the brightness levels cannot separate the two areas by themselves.
    EXPECT_NEAR(analysisBrightnessNoise(noise, 0, 15) / 3.0, 1.0, 0.1);
}

// ---- the record -------------------------------------------------------------------------------

TEST(NoiseAnalysis, RecordHoldsTheBandsThatFitAndNothingElse) {
    struct Case {
        int64_t width, height;
        int scales;
        int measured;  // bands with a value
    };
    // The number of measured bands is limited by the requested scales and by the plane's size. A
    // 32 x 32 plane yields 2 bands when 2 scales are asked for but 3 of 5, a height of 200 does
    // not help a width of 7, and 3 x 3 or zero scales yield none.
    for (const Case& c : {Case{32, 32, 2, 2}, Case{32, 32, 5, 3}, Case{64, 48, 5, 3}, Case{256, 256, 3, 3},
                          Case{256, 256, 5, 5}, Case{7, 200, 5, 1}, Case{3, 3, 5, 0}, Case{256, 256, 0, 0}}) {
        const std::vector<float> plane = withNoise(flat(c.width, c.height, 90.0f), 4, [](float) { return 5.0f; });
        for (const bool level : {false, true}) {
            const NoiseAnalysisOptions options = level ? levelAnalysisOptions(c.scales) : areaAnalysisOptions(c.scales);
            const NoiseParameters noise = analysed(plane, c.width, c.height, options);
            const float* a = noise.analysis;
            const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " scales " +
                                      std::to_string(c.scales) + (level ? " level" : " area");
            // The record keeps the number of scales asked for, while kBandsMeasured below holds
            // the number reached; they differ for small planes.
            EXPECT_EQ(a[ai::kScales], float(c.scales)) << where;
            EXPECT_EQ(a[ai::kWidth], float(c.width)) << where;
            EXPECT_EQ(a[ai::kHeight], float(c.height)) << where;
            // The mean of n samples with sigma 5 has a standard error of 5 / sqrt(n), so the
            // tolerance is four of these: about 6.7 for 3 x 3 and 0.08 for 256 x 256.
            EXPECT_NEAR(a[ai::kMean], 90.0, 20.0 / std::sqrt(double(c.width * c.height))) << where;
            EXPECT_EQ(a[ai::kBandsMeasured], float(c.measured)) << where;
            for (int b = 0; b < ai::kEntries; ++b) {
                const bool set = b < c.measured;
                EXPECT_EQ(analysisValueSet(a[ai::entry(b, ai::kEntryLevel)]), set) << where << " entry " << b;
                EXPECT_EQ(analysisValueSet(a[ai::entry(b, ai::kEntryReference)]), set) << where << " entry " << b;
                // The record repeats some entry values in separate rows, and only the first eight
                // entries are looked up there. These copies must match the entries exactly, hence
                // EXPECT_EQ on floats below.
                if (b < 8) {
                    EXPECT_EQ(analysisValueSet(a[ai::kRobustRow + b]), set) << where << " band " << b;
                    EXPECT_EQ(analysisValueSet(a[ai::kPlainRow + b]), set) << where << " band " << b;
                }
                if (!set) continue;
                EXPECT_EQ(a[ai::kRobustRow + b], a[ai::entry(b, ai::kEntryReference)]) << where;
                EXPECT_EQ(a[ai::kPlainRow + b], a[ai::entry(b, ai::kEntryLevel)]) << where;
                // Kept blocks are a subset of the blocks examined.
                EXPECT_GE(a[ai::entry(b, ai::kEntryBlocks)], a[ai::entry(b, ai::kEntryKept)]) << where;
                EXPECT_TRUE(a[ai::entry(b, ai::kEntryBlockSide)] == 4.0f || a[ai::entry(b, ai::kEntryBlockSide)] == 8.0f);
                // Only the first two bands have a weight row and a reference of their own; the
                // others are read through their entries.
                if (b < 2) {
                    for (int k = 0; k < kAnalysisWeights; ++k)
                        EXPECT_EQ(a[ai::kWeightRow[b] + k], a[ai::entry(b, ai::kEntryWeights + k)]) << where;
                    EXPECT_EQ(a[ai::kReference[b]], a[ai::entry(b, ai::kEntryWhite)]) << where;
                }
            }
            // Without a measured band there is no overall level to compare, so the check applies
            // only when at least one band fits.
            if (c.measured > 0) {
                EXPECT_NEAR(a[ai::kLevel] / 5.0f, 1.0, 0.2) << where;
            }
            // The curves only in the level analysis.
            bool anyCurve = false;
            for (int b = 0; b < kAnalysisBands; ++b)
                for (int j = 0; j < kAnalysisBrightnessLevels; ++j) anyCurve |= analysisValueSet(analysisBrightnessNoise(noise, b, j));
            // Scans all bands and levels first, since which levels get a value depends on the
            // plane's brightness. One set value is enough to prove that curves were written.
            EXPECT_EQ(anyCurve, level && c.measured > 0) << where;
            // Nothing past the record's last entry.
            for (int i = ai::kRecordEnd; i < kNoiseAnalysisSize; ++i) ASSERT_EQ(a[i], kAnalysisUnset) << where << " " << i;
            // The filter's values of the measured bands in the level analysis only.
            for (int l = 0; l < kSpatialLevels; ++l) {
                // The filter reads these flags to see which values it may use, so the area
                // analysis must leave them all unset even though it measured the same bands.
                const LevelNoise v = readLevelNoise(noise, 2, l);
                EXPECT_EQ(v.magnitudeSet, level && l < c.measured) << where << " level " << l;
                EXPECT_EQ(v.stageSet[0], level && l < c.measured) << where << " level " << l;
                EXPECT_EQ(v.finalCheckSet, level && l < c.measured) << where << " level " << l;
            }
        }
    }
}

TEST(NoiseAnalysis, FilterValuesAreThoseOfWhiteNoiseOfTheMeasuredSigma) {
    constexpr int64_t side = 256;
    const NoiseParameters noise =
        analysed(withNoise(flat(side, side, 128.0f), 8, [](float) { return 7.0f; }), side, side, levelAnalysisOptions());
    for (int b = 0; b < kAnalysisBands; ++b) {
        NoiseParameters expected;
        // The expected table is written for one sigma across all levels, but only level b is
        // compared, because each band has its own measured sigma. The check is thus independent of
        // how well the sigma was measured; the last line of the loop covers that.
        writeSpatialNoiseLevels(expected, analysisBandWhiteNoise(noise, b));
        for (int mode = 0; mode < kFilterModes; ++mode) {
            const LevelNoise got = readLevelNoise(noise, mode, b), want = readLevelNoise(expected, mode, b);
            EXPECT_FLOAT_EQ(got.sigma, want.sigma) << "mode " << mode << " band " << b;
            EXPECT_FLOAT_EQ(got.sigma2, want.sigma2) << "mode " << mode << " band " << b;
            EXPECT_FLOAT_EQ(got.sigma3, want.sigma3) << "mode " << mode << " band " << b;
            for (int s = 0; s < kDirectionalStages; ++s)
                for (int k = 0; k < kMaxDirections; ++k)
                    EXPECT_FLOAT_EQ(got.normaliser[static_cast<size_t>(s)][static_cast<size_t>(k)],
                                    want.normaliser[static_cast<size_t>(s)][static_cast<size_t>(k)]);
        }
        // ... and about those of the true sigma.
        EXPECT_NEAR(analysisBandWhiteNoise(noise, b) / 7.0, 1.0, 0.1) << b;
    }
    // The level table holds nothing else: the scalars stay unset.
    for (int c = 0; c < kLevelChannels; ++c)
        for (int set = 0; set < 3; ++set) EXPECT_EQ(noise.levels[levelScalarIndex(set, c)], kLevelUnset);
}

TEST(NoiseAnalysis, DegeneratePlanesLeaveTheRecordSafe) {
    GrowingMemoryStack stack;
    // One record and one stack serve all the calls below, so each call has to replace what the one
    // before left behind.
    NoiseParameters noise;
    // Empty planes: every entry unset, and the call succeeds.
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{0, 0}, {-3, 10}, {10, 0}}) {
        std::memset(noise.analysis, 0, sizeof(noise.analysis));
        // The pointer is valid here, so the sizes alone make the plane empty; the null pointer is
        // tried separately with a valid size of 64 x 64.
        const float dummy = 1.0f;
        EXPECT_TRUE(analyseNoise(&dummy, w, h, levelAnalysisOptions(), noise, stack));
        EXPECT_FALSE(analysisValueSet(analysisBandNoise(noise, 0)));
        EXPECT_EQ(noise.analysis[ai::kBandsMeasured], 0.0f);
    }
    EXPECT_TRUE(analyseNoise(nullptr, 64, 64, levelAnalysisOptions(), noise, stack));
    EXPECT_FALSE(analysisValueSet(analysisBandNoise(noise, 0)));

    // A constant plane has no noise: 0 everywhere, and no filter values.
    {
        const std::vector<float> grey = flat(96, 96, 77.0f);
        ASSERT_TRUE(analyseNoise(grey.data(), 96, 96, levelAnalysisOptions(), noise, stack));
        for (int b = 0; b < 3; ++b) {
            // Zero is a measured result and differs from an unset band. The exact comparison also
            // shows that the weights, which compare block energies, stay finite when all the
            // energies are 0.
            EXPECT_EQ(analysisBandNoise(noise, b), 0.0f) << b;
            EXPECT_EQ(analysisEntry(noise, b).weights[0], 0.0f) << b;
        }
        EXPECT_FALSE(readLevelNoise(noise, 1, 0).magnitudeSet);
    }
    // Values that are not finite count as 0 and never reach the record.
    {
        std::vector<float> plane = withNoise(flat(128, 128, 60.0f), 9, [](float) { return 3.0f; });
        plane[100] = std::numeric_limits<float>::quiet_NaN();
        plane[2000] = std::numeric_limits<float>::infinity();
        plane[3000] = -std::numeric_limits<float>::infinity();
        // This value is finite, so a test for finiteness lets it through, but it lies close to the
        // largest float and its square overflows to infinity. It checks that such intermediate
        // results do not reach the record either.
        plane[4000] = 3.0e38f;
        ASSERT_TRUE(analyseNoise(plane.data(), 128, 128, levelAnalysisOptions(), noise, stack));
        for (float v : noise.analysis) ASSERT_TRUE(std::isfinite(v));
        for (float v : noise.levels) ASSERT_TRUE(std::isfinite(v));
        // Four bad samples among 16384 may not move the noise of the finest band by more than 15
        // %.
        EXPECT_NEAR(analysisBandWhiteNoise(noise, 0) / 3.0, 1.0, 0.15);
    }
    EXPECT_EQ(stack.pushCount(), 0);
}

// A job whose user has asked to stop.
class Stopped final : public CancellationSource {
public:
    bool cancelRequested() override { return true; }
};

TEST(NoiseAnalysis, CancelledAnalysisLeavesTheRecordUnset) {
    const std::vector<float> plane = withNoise(flat(128, 128, 60.0f), 9, [](float) { return 3.0f; });
    GrowingMemoryStack stack;
    NoiseParameters noise;
    Stopped stop;
    // The plane itself is valid and would give a full record, so the unset values below come from
    // the cancellation alone. A partly filled record must not remain, because a reader could not
    // tell it from a complete one.
    EXPECT_FALSE(analyseNoise(plane.data(), 128, 128, levelAnalysisOptions(), noise, stack, &stop));
    for (float v : noise.analysis) ASSERT_EQ(v, kAnalysisUnset);
    for (float v : noise.levels) ASSERT_EQ(v, kLevelUnset);
    EXPECT_EQ(stack.pushCount(), 0);
}

TEST(NoiseAnalysis, BrightnessLevelsOfValues) {
    // Lower edges belong to the level they start: 15.99 is still 0 and 16.0 is 1. Values beyond
    // either end go to the nearest level. NaN must map to 0 explicitly, since converting it to an
    // integer is undefined in C++.
    const std::pair<double, int> cases[] = {{-5.0, 0}, {0.0, 0}, {15.99, 0}, {16.0, 1}, {128.0, 8},
                                            {255.0, 15}, {300.0, 15}, {std::nan(""), 0}};
    for (const auto& [value, level] : cases) EXPECT_EQ(analysisBrightnessLevel(value), level) << value;
}

// ---- with the spatial filter --------------------------------------------------------------------

double psnr(const std::vector<float>& a, const std::vector<float>& b) {
    // Uses 255 as the peak. An rms error of 10 gives 20 log10(25.5), about 28.1 dB, and identical
    // planes would divide by zero.
    return 20.0 * std::log10(255.0 / test::rmsError(a, b));
}

TEST(NoiseAnalysis, FilterWithAnalysedLevelsMatchesTheTrueSigma) {
    constexpr float sigma = 10.0f;
    const std::vector<float> clean = test::cleanScene();
    const std::vector<float> noisy = test::withGaussianNoise(clean, sigma, 21);
    // The levels of a uniform sample of the same noise, and those of the noisy scene itself.
    constexpr int64_t sampleSide = 256;
    // The sample uses seed 22 and the scene seed 21, so the levels come from different noise of
    // the same strength, not from the noise that is then filtered.
    const NoiseParameters fromSample = analysed(test::withGaussianNoise(flat(sampleSide, sampleSide, 120.0f), sigma, 22),
                                                sampleSide, sampleSide, levelAnalysisOptions());
    const NoiseParameters fromScene = analysed(noisy, test::kSceneSide, test::kSceneSide, levelAnalysisOptions());
    NoiseParameters truth;
    writeSpatialNoiseLevels(truth, sigma);

    GrowingMemoryStack stack;
    const LevelRect whole{0, 0, test::kSceneSide, test::kSceneSide};
    // Each run filters the same noisy scene with its own buffer set and output, so results differ
    // only through the settings and the noise levels passed in.
    const auto run = [&](const PlaneFilterSettings& s, const NoiseParameters& noise) {
        BufferSet buffers(stack);
        std::vector<float> out(noisy.size());
        EXPECT_FALSE(filterChannelSpatial({noisy.data(), nullptr, test::kSceneSide, test::kSceneSide, s, noise, whole},
                                          out.data(), nullptr, SpatialFilterOptions{}, nullptr, 0.0f, buffers));
        return psnr(out, clean);
    };
    for (int64_t mode : {0, 2, 3}) {
        PlaneFilterSettings s;
        s.mode = mode;
        s.levelCount = 5;
        for (int l = 0; l < 5; ++l) {
            // A scale and a reduction of 1 apply the levels unchanged, so an error in the measured
            // noise shows directly in the result.
            s.noiseScale[l] = 1.0f;
            s.reduction[l] = 1.0f;
        }
        const double reference = run(s, truth);
        // A gain of 3 dB means the rms error falls by a factor of about 1.41. Without this check,
        // a filter that does nothing would pass the comparisons below, as all the results would be
        // equal.
        EXPECT_GT(reference, psnr(noisy, clean) + 3.0) << "mode " << mode;
        const double sample = run(s, fromSample), itself = run(s, fromScene);
        // A difference of 0.3 dB is about 3.5 % in rms error. The sample may deviate either way,
        // while levels from the scene itself are only bounded from below.
        EXPECT_NEAR(sample, reference, 0.3) << "mode " << mode << ", levels from a uniform sample";
        // The scene's texture raises its levels a little, which costs at most as much.
        EXPECT_GT(itself, reference - 0.3) << "mode " << mode << ", levels from the scene itself";
        std::printf("mode %d: noisy %.2f dB, true sigma %.2f dB, uniform sample %.2f dB, scene %.2f dB\n", int(mode),
                    psnr(noisy, clean), reference, sample, itself);
    }
}

}  // namespace
}  // namespace brelka
