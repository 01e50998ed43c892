// The tuned profile: its statistics are the levels of the noise model that the filter
// instance derives from the same profile, and the base's levels when nothing is adjusted.
#include "engine/profile/building/tuned_profile.h"

#include "engine/core/aft_noise_params.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/filter_instance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelka {
namespace {

// A built profile whose six tables measure distinct band levels.
DeviceNoiseProfile measuredProfile(int32_t channelMode) {
    // The level is 1 + 0.3t + 0.7b, for example 3.7 for table 2 and band 3. With six tables no two
    // pairs of table and band give the same value, so a mix-up of tables or bands shows in the
    // results.
    DeviceNoiseProfile p;
    p.noiseModel.channelMode = channelMode;
    // The tables are filled by hand, so the built mark has to be set by hand too; a profile left
    // as constructed is refused as a source.
    p.noiseModel.built = 1;
    for (int t = 0; t < kNoiseTableCount; ++t) {
        for (int b = 0; b < kNoiseTableBands; ++b) {
            // Each scale row gets the same value for a band, so the rows agree on that band's
            // level.
            for (int row : AFT_NoiseParams::kScaleRows) p.noiseModel.tables[t].analysis[row + b] = 1.0f + 0.3f * t + 0.7f * b;
        }
    }
    return p;
}

// Gathers what profileStatistics writes through its reference parameters, so that two profiles can
// be compared in one call.
struct Statistics {
    float total = 0, unweighted = 0, perScale[5] = {}, y = 0, cb = 0, cr = 0;
};

Statistics statisticsOf(const DeviceNoiseProfile& profile) {
    Statistics s;
    profileStatistics(profile, s.total, s.unweighted, s.perScale, s.y, s.cb, s.cr);
    return s;
}

// The work record only points at the source, which must therefore live until the build is done. A
// failed build is recorded by EXPECT_TRUE but does not stop the test: the caller then gets the
// tuned profile in whatever state the build left it.
DeviceNoiseProfile tunedFrom(const DeviceNoiseProfile& source) {
    TunedProfileWork work;
    work.source = &source;
    EXPECT_TRUE(buildTunedProfile(work));
    return work.tuned;
}

// The tolerance is relative for expected values above 1 and fixed below: 2e-5 for an expected
// level of 2, but 1e-5 for 0.3.
void expectNear(float actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << what;
}

void expectSameStatistics(const Statistics& a, const Statistics& b) {
    expectNear(a.total, b.total, "total");
    expectNear(a.unweighted, b.unweighted, "main sample");
    for (int i = 0; i < 5; ++i) expectNear(a.perScale[i], b.perScale[i], "scale");
    expectNear(a.y, b.y, "Y");
    expectNear(a.cb, b.cb, "Cb");
    expectNear(a.cr, b.cr, "Cr");
}

// The filter defaults stay as constructed here, so the build has nothing to fold in. All three
// channel modes run, because the levels must come through unchanged in each of them.
TEST(TunedProfile, WithoutAdjustmentsReportsTheBaseLevels) {
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        const DeviceNoiseProfile base = measuredProfile(mode);
        const DeviceNoiseProfile tuned = tunedFrom(base);
        expectSameStatistics(statisticsOf(tuned), statisticsOf(base));
    }
}

// Compares two routes to the same levels: buildTunedProfile working from the base, and
// deriveNoiseModel on an instance that holds a copy of the base. A change to the way adjustments
// are applied has to be made in both, or the channel and plane checks fail.
TEST(TunedProfile, CarriesTheLevelsOfTheFilterInstancesNoiseModel) {
    const struct {
        const char* name;
        int32_t mode;
        float adjustments[kFilterDefaultCount];  // strength, overall, five bands, three channels
    } cases[] = {
        {"overall and bands, RGB", 0, {25.0f, 1.2f, 1.0f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"strength, RGB", 0, {30.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"channels, YCrCb", 1, {20.0f, 0.8f, 1.5f, 1.0f, 1.0f, 0.7f, 1.0f, 1.0f, 0.5f, 2.0f}},
        {"everything, YCrCb Symmetric", 2, {35.0f, 1.1f, 0.9f, 1.1f, 1.3f, 0.6f, 1.4f, 0.8f, 1.2f, 0.9f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceNoiseProfile base = measuredProfile(c.mode);
        std::copy(std::begin(c.adjustments), std::end(c.adjustments), base.filterDefaults);
        // The defaults were written straight into the array, so a hash kept from before no longer
        // describes the profile.
        base.invalidateHash();
        const DeviceNoiseProfile tuned = tunedFrom(base);

        FilterInstance instance;
        // The instance gets its own copy through a non-const pointer, while base stays as the
        // reference for the plane check below.
        DeviceNoiseProfile attached = base;
        instance.setProfile(&attached);
        ASSERT_TRUE(instance.deriveNoiseModel());
        const DerivedNoiseModel& model = instance.noiseModel();
        for (int b = 0; b < kNoiseTableBands; ++b) {
            for (int k = 0; k < 3; ++k) {
                // The two halves of the tuned tables are checked differently. Tables 3 to 5 carry
                // the model's channel levels as they are, while tables 0 to 2 carry the base level
                // multiplied by the model's plane level.
                expectNear(measuredBandLevel(tuned.noiseModel.tables[3 + k], b), model.channelLevel[b][k], "channel");
                expectNear(measuredBandLevel(tuned.noiseModel.tables[k], b),
                           measuredBandLevel(base.noiseModel.tables[k], b) * model.planeLevel[b][k], "plane");
            }
        }
        // The copy is neutral: the filter derives the same model from it once more.
        EXPECT_FALSE(tuned.filterDefaultsChanged());
        DeviceNoiseProfile again = tuned;
        instance.setProfile(&again);
        ASSERT_TRUE(instance.deriveNoiseModel());
        for (int b = 0; b < kNoiseTableBands; ++b) {
            for (int k = 0; k < 3; ++k) expectNear(instance.noiseModel().channelLevel[b][k], model.channelLevel[b][k], "again");
        }
    }

    // In the RGB model the scale levels follow the gain and band factors directly.
    DeviceNoiseProfile base = measuredProfile(0);
    // The bands start at index 2 of the defaults, after strength and overall gain. With a gain of
    // 1.2, scale 1 is expected at 1.2 x 0.5 = 0.6 times its old level and scale 2 at 1.2 x 2 = 2.4
    // times.
    const float bands[5] = {1.0f, 0.5f, 2.0f, 1.0f, 1.25f};
    base.filterDefaults[1] = 1.2f;
    std::copy(std::begin(bands), std::end(bands), base.filterDefaults + 2);
    const Statistics before = statisticsOf(base);
    const Statistics after = statisticsOf(tunedFrom(base));
    for (int i = 0; i < 5; ++i) expectNear(after.perScale[i], before.perScale[i] * 1.2 * bands[i], "scale");
}

TEST(TunedProfile, FoldsTheEqualizerIntoTheScaleLevels) {
    DeviceNoiseProfile base = measuredProfile(1);
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < kProfileBands; ++r) {
            ProfileMatrixRow& row = base.matrices.matrices[k].rows[r];
            // Levels rise with row and matrix, for example 1.3 for row 5 of matrix 1, and the
            // weights vary too. Uneven values make a build that drops or swaps rows visible in the
            // statistics.
            row.level = 0.6f + 0.1f * float(r) + 0.2f * float(k);
            row.high = row.level > 3.0f;
            for (int w = 0; w < kProfileRowWeights; ++w) row.weights[w] = 0.8f + 0.05f * float(w + r);
        }
    }
    const DeviceNoiseProfile tuned = tunedFrom(base);
    // The comparison is exact because the build must leave each row level at 1 itself, not at a
    // product that merely comes near it.
    for (const ProfileMatrix& matrix : tuned.matrices.matrices) {
        for (const ProfileMatrixRow& row : matrix.rows) EXPECT_EQ(row.level, 1.0f);
    }
    // With the row levels now neutral, equal totals and scale levels mean that the equalizer's
    // effect has moved elsewhere in the copy and was not lost.
    const Statistics before = statisticsOf(base);
    const Statistics after = statisticsOf(tuned);
    expectNear(after.total, before.total, "total");
    for (int i = 0; i < 5; ++i) expectNear(after.perScale[i], before.perScale[i], "scale");
}

// Both refusals go through the same work record: first with no source set at all, then with a
// source that was never built. The tuned profile must stay marked as not built, so that it cannot
// pass for a result.
TEST(TunedProfile, NeedsABuiltSource) {
    TunedProfileWork work;
    EXPECT_FALSE(buildTunedProfile(work));
    const DeviceNoiseProfile empty;
    work.source = &empty;
    EXPECT_FALSE(buildTunedProfile(work));
    EXPECT_EQ(work.tuned.noiseModel.built, 0);
}

}  // namespace
}  // namespace brelka
