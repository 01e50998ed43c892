/*
 * Checks three ways of judging noise analyses: the rating of a whole profile, the magnitudes
 * summed up from its tables and matrices, and the similarity of two records. Hand-made records
 * with a few entries set give results that can be worked out on paper, while generated noise
 * planes run through analyseNoise show that real measurements land on the right side of the
 * limits. Each test builds its own profiles and records, so their order does not matter.
 */
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/device_noise_profile.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/building/sample_area.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brelka {
namespace {

namespace ai = analysis_index;

// A record whose sampleQuality is `quality` (>= 1): one entry whose level is d x quality
// times its reference (d = 1.8 for a used channel, 2.7 for one not used), small weights.
NoiseParameters recordOfQuality(float quality, bool used = true) {
    NoiseParameters r;
    // The factor cancels the threshold that sampleQuality divides by: quality 2 on a used channel
    // stores 3.6, and 3.6 / 1.8 over the reference of 1 gives 2 again. The entries after this one
    // stay unset, which ends the walk.
    r.analysis[ai::entry(0, ai::kEntryLevel)] = (used ? 1.8f : 2.7f) * quality;
    r.analysis[ai::entry(0, ai::kEntryReference)] = 1.0f;
    // The first weight is measured against 0.3, so 0.05 gives about 0.17 and the level alone
    // decides the quality.
    r.analysis[ai::entry(0, ai::kEntryWeights)] = 0.05f;
    r.analysis[ai::entry(0, ai::kEntryBlockSide)] = 8.0f;
    return r;
}

DeviceNoiseProfile builtProfile(int32_t mode, float qualityY, float quality1, float quality2) {
    DeviceNoiseProfile p;
    p.noiseModel.built = 1;
    p.noiseModel.channelMode = mode;
    p.noiseModel.tables[3] = recordOfQuality(qualityY);
    // Outside mode 0 this channel counts as not used and is judged with the wider threshold, so
    // its record needs the larger level to come out at the same quality.
    p.noiseModel.tables[4] = recordOfQuality(quality1, mode == 0);
    p.noiseModel.tables[5] = recordOfQuality(quality2, mode == 0);
    for (ProfileMatrix& m : p.matrices.matrices)
        for (ProfileMatrixRow& row : m.rows) row.count = 1;  // every row measured
    // A 256 x 256 area reaches the top size class, 5, so the size takes nothing off the rating.
    p.analysedWidth = 256;
    p.analysedHeight = 256;
    return p;
}

// ---- quality rating -----------------------------------------------------------------------

TEST(ProfileQuality, RatingsOfProfiles) {
    // The profile is taken by value, so each case changes its own copy and perfect stays as it was
    // for the next one.
    auto with = [](DeviceNoiseProfile p, auto&& change) {
        change(p);
        return p;
    };
    const DeviceNoiseProfile perfect = builtProfile(0, 1.0f, 1.0f, 1.0f);
    // Each channel adds a factor 0.5 + f, where f falls from 1 at quality 1 to 0 at quality 3.
    // Three factors of 1.5 give (3.375 + 0.25) / 3.625 = 1, the perfect rating.
    const struct {
        const char* name;
        DeviceNoiseProfile profile;
        // The other effects multiply the rating: each warning halves it, so three leave 0.125, and
        // the size counts as its class position over 5, so 48 x 48 at position 2.5 gives 0.5 and
        // class 3 gives 0.6.
        float rating;
    } cases[] = {
        {"default profile", DeviceNoiseProfile(), 0.0f},
        {"not built", with(perfect, [](DeviceNoiseProfile& p) { p.noiseModel.built = 0; }), 0.0f},
        {"perfect", perfect, 1.0f},
        {"all three warnings", with(perfect, [](DeviceNoiseProfile& p) { p.noiseModel.warnings[0] = p.noiseModel.warnings[1] = p.noiseModel.warnings[2] = 1; }), 0.125f},
        {"one warning", with(perfect, [](DeviceNoiseProfile& p) { p.noiseModel.warnings[1] = 1; }), 0.5f},
        {"default matrices", with(perfect, [](DeviceNoiseProfile& p) { p.matrices.reset(); }), 0.5f},
        {"48 x 48 sample", with(perfect, [](DeviceNoiseProfile& p) { p.analysedWidth = p.analysedHeight = 48; }), 0.5f},
        {"size class without area", with(perfect, [](DeviceNoiseProfile& p) { p.analysedWidth = 0; p.noiseModel.sizeClass = 3; }), 0.6f},
        // Quality 2 gives f = 0.5: ((1.0)(1.5)(1.5) + 0.25) / 3.625.
        {"luma not uniform", builtProfile(0, 2.0f, 1.0f, 1.0f), 2.5f / 3.625f},
        {"luma not uniform at all", builtProfile(0, 3.0f, 1.0f, 1.0f), (0.5f * 2.25f + 0.25f) / 3.625f},
        // Mode 1 does not use channel 1: f = 0.5 counts as 0.75.
        {"unused channel", builtProfile(1, 1.0f, 2.0f, 1.0f), (1.5f * 1.25f * 1.5f + 0.25f) / 3.625f},
        {"used channel", builtProfile(0, 1.0f, 2.0f, 1.0f), 2.5f / 3.625f},
    };
    for (const auto& c : cases) EXPECT_NEAR(profileQuality(c.profile), c.rating, 1e-5) << c.name;
}

TEST(ProfileQuality, AnalysedNoiseRatesHigh) {
    GrowingMemoryStack stack;
    DeviceNoiseProfile p = builtProfile(1, 1.0f, 1.0f, 1.0f);
    for (int k = 0; k < 3; ++k) {
        const auto plane = sample_frames::noisePlane(256, 256, k == 0 ? 110.0f : 0.0f, 3.0f + k, 40 + k);
        // Planes 1 and 2 are centred on 0 and not on a brightness, so they are analysed with the
        // colour difference offset.
        ASSERT_TRUE(analyseNoise(plane.data(), 256, 256, areaAnalysisOptions(5, k == 0 ? 0.0f : kColourDifferenceOffset),
                                 p.noiseModel.tables[3 + k], stack));
    }
    EXPECT_GT(profileQuality(p), 0.95f);
}

// ---- statistics ---------------------------------------------------------------------------

DeviceNoiseProfile statisticsProfile(int32_t mode) {
    DeviceNoiseProfile p;
    p.noiseModel.channelMode = mode;
    const float levels[3][5] = {{4, 2, 1, 0.5f, 0.25f}, {3, 1.5f, 1, 0.5f, 0.2f}, {2, 1, 0.5f, 0.3f, 0.1f}};
    // Tables 0 to 2 and 3 to 5 get the same levels, so both halves of the model describe equal
    // noise.
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 5; ++i) p.noiseModel.tables[t].analysis[ai::kRobustRow + i] = levels[t % 3][i];
    return p;
}

struct Statistics {
    float total, unweighted, perScale[5], y, cb, cr;
};

Statistics statisticsOf(const DeviceNoiseProfile& p) {
    // Nothing is set here, so profileStatistics has to write every one of these values, even for
    // an empty profile.
    Statistics s;
    profileStatistics(p, s.total, s.unweighted, s.perScale, s.y, s.cb, s.cr);
    return s;
}

TEST(ProfileStatistics, NeutralMatricesGiveTheTablesMagnitudes) {
    const Statistics s = statisticsOf(statisticsProfile(0));
    // A scale's magnitude is the root of the channels' squared levels: 4, 3 and 2 give sqrt(29),
    // about 5.39.
    EXPECT_NEAR(s.perScale[0], std::sqrt(16.0 + 9.0 + 4.0), 1e-5);
    EXPECT_NEAR(s.perScale[4], std::sqrt(0.0625 + 0.04 + 0.01), 1e-5);
    double sum = 0.0;
    for (float v : s.perScale) sum += double(v) * v;
    EXPECT_NEAR(s.total, std::sqrt(sum), 1e-5);
    EXPECT_NEAR(s.unweighted, s.total, 1e-5);
    // RGB mapping and equal rows: the three channels share the total equally.
    EXPECT_NEAR(s.y, s.total / std::sqrt(3.0), 1e-5);
    EXPECT_NEAR(s.cb, s.y, 1e-5);
    EXPECT_NEAR(s.cr, s.y, 1e-5);
}

TEST(ProfileStatistics, MatrixRowsWeightTheMagnitudes) {
    DeviceNoiseProfile p = statisticsProfile(0);
    for (ProfileMatrixRow& row : p.matrices.matrices[0].rows) row.level = 2.0f;
    // Weights act squared and the bands are averaged: (8 x 1 + 9) / 9 = 17 / 9, times channel 1's
    // level of 3 squared, gives 17. Scale 0 becomes sqrt(64 + 17 + 4), about 9.22.
    p.matrices.matrices[1].rows[4].weights[0] = 3.0f;
    const Statistics s = statisticsOf(p);
    // Scale 1 of channel 0 doubles in every band.
    EXPECT_NEAR(s.perScale[1], std::sqrt(4.0 * 4.0 + 2.25 + 1.0), 1e-5);
    // Scale 0: channel 1's band 4 counts 9 times, the other bands once.
    EXPECT_NEAR(s.perScale[0], std::sqrt(4.0 * 16.0 + 9.0 * (8.0 + 9.0) / 9.0 + 4.0), 1e-4);
    // The unweighted total leaves the matrices out, so changing them must not move it.
    EXPECT_NEAR(s.unweighted, statisticsOf(statisticsProfile(0)).unweighted, 1e-6);
    // Channel 0 (luma in plane order) is now the largest and the norm is the total.
    EXPECT_GT(s.y, s.cr);
    EXPECT_NEAR(std::sqrt(s.y * s.y + s.cb * s.cb + s.cr * s.cr), s.total, 1e-4);
}

TEST(ProfileStatistics, DamagedValuesNeverGiveNaN) {
    for (int32_t mode : {0, 1, 2}) {
        DeviceNoiseProfile p = statisticsProfile(mode);
        p.matrices.matrices[2].rows[3].level = std::numeric_limits<float>::quiet_NaN();
        p.matrices.matrices[1].rows[0].weights[2] = std::numeric_limits<float>::infinity();
        p.noiseModel.tables[4].analysis[ai::kRobustRow] = 0.0f;  // a model plane without noise
        p.noiseModel.tables[1].analysis[ai::kRobustRow + 2] = std::numeric_limits<float>::quiet_NaN();
        const Statistics s = statisticsOf(p);
        // Scales 0 and 2 are the ones with a damaged table value; the NaN row level can reach any
        // scale.
        for (float v : {s.total, s.unweighted, s.y, s.cb, s.cr, s.perScale[0], s.perScale[2]}) EXPECT_TRUE(std::isfinite(v)) << mode;
    }
    // A default profile (nothing measured) gives zeros.
    const Statistics zero = statisticsOf(DeviceNoiseProfile());
    EXPECT_EQ(zero.total, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}

// ---- comparing analyses -------------------------------------------------------------------

TEST(CompareAnalyses, BlocksOfTheSameNoiseMatchAndOthersDoNot) {
    GrowingMemoryStack stack;
    const auto profilePlane = sample_frames::noisePlane(256, 256, 100.0f, 4.0f, 9);
    NoiseParameters profile;
    ASSERT_TRUE(analyseNoise(profilePlane.data(), 256, 256, areaAnalysisOptions(), profile, stack));

    auto blockRecord = [&](int kind, uint32_t seed) {
        auto b = sample_frames::noisePlane(32, 32, 100.0f, kind == 1 ? 7.0f : 4.0f, seed);
        if (kind == 2) {  // noise of another spectrum: a 3 x 3 mean, amplified
            // The mean must read the untouched samples; filtering in place would feed smoothed
            // values into the neighbours still to come.
            const auto c = b;
            for (int y = 1; y < 31; ++y)
                for (int x = 1; x < 31; ++x) {
                    float s = 0.0f;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) s += c[(y + dy) * 32 + x + dx];
                    // The mean of nine independent samples has a third of their sigma, so the
                    // factor 3 brings it back to 4. The block then differs from the profile in
                    // spectrum and not in strength.
                    b[y * 32 + x] = 100.0f + (s / 9.0f - 100.0f) * 3.0f;
                }
        }
        if (kind == 3)  // an edge through the block
            for (int y = 0; y < 32; ++y)
                for (int x = 17; x < 32; ++x) b[y * 32 + x] += 20.0f;
        NoiseParameters r;
        // The lambda returns a record, and an ASSERT_ macro would need a function that returns
        // void.
        EXPECT_TRUE(analyseNoise(b.data(), 32, 32, areaAnalysisOptions(2), r, stack));
        return r;
    };
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        for (int mode = 0; mode < 3; ++mode) {
            const AnalysisComparison& c = kBlockComparisons[mode];
            SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << mode);
            EXPECT_GT(compareAnalyses(blockRecord(0, seed), profile, c.tolerances, c.scale), 0.9);
            EXPECT_GT(compareAnalyses(blockRecord(1, seed), profile, c.tolerances, c.scale), 0.9);  // stronger noise
            EXPECT_LT(compareAnalyses(blockRecord(2, seed), profile, c.tolerances, c.scale), 0.5);
            EXPECT_LT(compareAnalyses(blockRecord(3, seed), profile, c.tolerances, c.scale), 0.5);
        }
    }
}

TEST(CompareAnalyses, FactorsFollowTheirRamps) {
    // Hand-made records: only the robust levels of scales 0 and 1 measured.
    auto record = [](float s0, float s1) {
        NoiseParameters r;
        r.analysis[ai::kRobustRow] = s0;
        r.analysis[ai::kRobustRow + 1] = s1;
        return r;
    };
    // With one tolerance above 0, the robust levels alone decide the similarity.
    const AnalysisTolerances levels{0.0f, 0.0f, 1.0f, 0.0f};
    const struct {
        float a0, a1, b0, b1;
        // The cases fit d = larger / smaller - 1, divided by the scale, with a factor of 1 up to
        // 0.75 falling to 0 at 1.25. Factors of the scales multiply: 1 against 2 and 2 against 1
        // each give 0.5, together 0.25.
        double scale, similarity;
    } cases[] = {
        {1, 1, 1, 1, 1.0, 1.0},
        {1.75f, 1, 1, 1, 1.0, 1.0},   // d = 0.75: still 1
        {2.0f, 1, 1, 1, 1.0, 0.5},    // d = 1: half way
        {2.25f, 1, 1, 1, 1.0, 0.0},   // d = 1.25: 0
        {2.0f, 1, 1, 1, 2.0, 1.0},    // the scale widens the ramp
        {1, 2.0f, 2.0f, 1, 1.0, 0.25},
        {-1, 2.0f, 2.0f, 1, 1.0, 1.0},  // an unset scale ends the comparison
        {0, 1, 1, 1, 1.0, 0.0},       // 0 against a level: unrelated
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(compareAnalyses(record(c.a0, c.a1), record(c.b0, c.b1), levels, c.scale), c.similarity, 1e-9)
            << c.a0 << " " << c.a1 << " " << c.b0 << " " << c.b1 << " " << c.scale;
    }
    // Tolerances of 0 compare nothing; unmeasured records compare as equal.
    EXPECT_EQ(compareAnalyses(record(1, 1), record(9, 9), AnalysisTolerances{}, 1.0), 1.0);
    EXPECT_EQ(compareAnalyses(NoiseParameters(), NoiseParameters(), kBlockComparisons[0].tolerances, 1.0), 1.0);
    // Values that are not finite count as not measured.
    NoiseParameters bad = record(std::numeric_limits<float>::quiet_NaN(), 1);
    // The exact similarity is left open here; the NaN just must not reach the result.
    EXPECT_TRUE(std::isfinite(compareAnalyses(bad, record(1, 1), kBlockComparisons[1].tolerances, 1.0)));
}

}  // namespace
}  // namespace brelka
