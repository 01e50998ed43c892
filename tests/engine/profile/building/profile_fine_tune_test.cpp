/*
 * Checks how a fine-tune measurement reaches a profile's matrices, first with hand-made
 * measurements given to applyFineTune, then through fineTuneFromSample on generated noise. A
 * channel's mean selects one band row, and its amount and weights go into that row. The tests copy
 * the matrices beforehand and compare bytes afterwards, so a stray write shows up as well as a
 * missing one.
 */
#include "engine/profile/building/profile_fine_tune.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

using sample_frames::flatNoiseImage;

// Comparing bytes lets a row that holds NaN equal its own copy, which comparing floats would not.
bool sameRow(const ProfileMatrixRow& a, const ProfileMatrixRow& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Every row except the chosen row of each channel is as it was.
void expectOnlyRowsChanged(const ProfileMatrixSet& before, const ProfileMatrixSet& after, const int (&rows)[3]) {
    // The check works both ways: the chosen row must differ, so a measurement that was dropped
    // fails here too.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < kProfileBands; ++r)
            EXPECT_EQ(sameRow(before.matrices[c].rows[r], after.matrices[c].rows[r]), r != rows[c])
                << "channel " << c << " row " << r;
}

TEST(ApplyFineTune, ChangesOnlyTheBandRowOfEachChannelsMean) {
    struct Case {
        float means[3];
        int rows[3];
    };
    // The expected rows agree with (mean + 16) / 32 rounded down and held to 0..8: 47.9 gives just
    // under 2 and so row 1, 48 gives row 2, and 300 gives 9.9, held to row 8.
    const Case cases[] = {
        {{-20.0f, 16.0f, 300.0f}, {0, 1, 8}},
        {{15.9f, 47.9f, 48.0f}, {0, 1, 2}},
        {{128.0f, 200.0f, 255.0f}, {4, 6, 8}},
    };
    for (const Case& k : cases) {
        ProfileMatrixSet matrices;
        matrices.matrices[1].rows[5].count = 3;  // a measured row elsewhere stays
        const ProfileMatrixSet before = matrices;
        FineTuneMeasurement m;
        for (int c = 0; c < 3; ++c) {
            m.means[c] = k.means[c];
            m.amounts[c] = 1.5f + 0.25f * c;
            for (int w = 0; w < kProfileRowWeights; ++w) m.weights[c][w] = 0.8f + 0.1f * w;
        }
        applyFineTune(matrices, m);
        expectOnlyRowsChanged(before, matrices, k.rows);
        for (int c = 0; c < 3; ++c) {
            const ProfileMatrixRow& row = matrices.matrices[c].rows[k.rows[c]];
            // An unmeasured row takes the amount as it stands; its old level is not averaged in.
            EXPECT_FLOAT_EQ(row.level, 1.5f + 0.25f * c);
            EXPECT_FLOAT_EQ(row.weights[2], 1.0f);
            EXPECT_EQ(row.count, 1);
            EXPECT_EQ(row.estimated, 0);
        }
    }
}

TEST(ApplyFineTune, AMeasuredRowIsMergedUnlessTheChannelIsFlagged) {
    ProfileMatrixSet matrices;
    FineTuneMeasurement m;
    for (float& mean : m.means) mean = 100.0f;  // row 3
    for (float& amount : m.amounts) amount = 2.0f;
    applyFineTune(matrices, m);

    for (float& amount : m.amounts) amount = 1.0f;
    m.flags[1] = 1;         // a clipped channel does not overwrite a measured row
    m.measured[2] = false;  // nor does a channel without measurement
    applyFineTune(matrices, m);
    // The old and new levels average to (2 + 1) / 2 = 1.5.
    EXPECT_FLOAT_EQ(matrices.matrices[0].rows[3].level, 1.5f);
    EXPECT_EQ(matrices.matrices[0].rows[3].count, 2);
    EXPECT_FLOAT_EQ(matrices.matrices[1].rows[3].level, 2.0f);
    EXPECT_EQ(matrices.matrices[1].rows[3].count, 1);
    EXPECT_FLOAT_EQ(matrices.matrices[2].rows[3].level, 2.0f);

    // Levels that are not positive and finite are refused.
    const ProfileMatrixSet before = matrices;
    // Both marks are cleared first, so that the amounts alone can account for the refusal.
    m.flags[1] = 0;
    m.measured[2] = true;
    m.amounts[0] = 0.0f;
    m.amounts[1] = std::numeric_limits<float>::quiet_NaN();
    m.amounts[2] = -1.0f;
    applyFineTune(matrices, m);
    EXPECT_EQ(std::memcmp(&before, &matrices, sizeof(matrices)), 0);
}

// The instance works on the profile member through the pointer it is given, so a copied Tuner
// would still tune the original's profile. Members declared before the instance are destroyed
// after it.
struct Tuner {
    Tuner() {
        settings = factoryDefaultSettings();
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        Image sample;
        flatNoiseImage(sample, 128, 128, 128.0f, 6.0f, 21, ImageBitDepth::UInt8);
        // An ASSERT_ macro returns from its function and cannot be used in a constructor, so a
        // failed build is recorded and the test runs on.
        EXPECT_EQ(buildProfile(instance, sample, true), 1);
    }
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    GrowingMemoryStack stack;
};

TEST(FineTuneFromSample, StrongerNoiseOfAnotherBrightnessRaisesItsRow) {
    Tuner t;
    const ProfileMatrixSet before = t.profile.matrices;
    Image area;
    flatNoiseImage(area, 96, 96, 40.0f, 9.0f, 22, ImageBitDepth::UInt8);  // means 40, 46, 52: rows 1, 1, 2
    ASSERT_EQ(fineTuneFromSample(t.instance, area, t.stack), 1);
    EXPECT_NEAR(t.instance.progress(), 1.0f, 1e-5f);
    EXPECT_FALSE(t.profile.hashValid());
    const int rows[3] = {1, 1, 2};
    expectOnlyRowsChanged(before, t.profile.matrices, rows);
    for (int c = 0; c < 3; ++c) {
        const ProfileMatrixRow& row = t.profile.matrices.matrices[c].rows[rows[c]];
        // The level is relative to the noise the profile was built from: sigma 9 over sigma 6 is
        // 1.5.
        EXPECT_NEAR(row.level, 1.5f, 0.15f) << c;
        EXPECT_EQ(row.count, 1);
        // White noise in both: the shape stays flat over the scales analysed.
        for (int k = 0; k < kProfileRowWeights; ++k) EXPECT_NEAR(row.weights[k], 1.0f, 0.2f) << c << " scale " << k;
    }
}

TEST(FineTuneFromSample, CancelledSmallOrUnbuiltChangesNothing) {
    Tuner t;
    const ProfileMatrixSet before = t.profile.matrices;
    Image area;
    flatNoiseImage(area, 64, 64, 40.0f, 9.0f, 22, ImageBitDepth::UInt8);
    Image tiny;
    flatNoiseImage(tiny, 15, 64, 40.0f, 9.0f, 22, ImageBitDepth::UInt8);
    EXPECT_EQ(fineTuneFromSample(t.instance, tiny, t.stack), 0);
    // The request comes after the tiny image is tried, so that call's 0 is owed to the size and
    // not to the cancel.
    t.instance.requestCancel();
    EXPECT_EQ(fineTuneFromSample(t.instance, area, t.stack), 0);
    EXPECT_EQ(std::memcmp(&before, &t.profile.matrices, sizeof(before)), 0);

    DeviceNoiseProfile unbuilt;
    // A new instance is needed because the one in t still carries the cancel request.
    FilterInstance instance;
    instance.setProfile(&unbuilt);
    EXPECT_EQ(fineTuneFromSample(instance, area, t.stack), 0);
}

}  // namespace
}  // namespace brelka
