// The automatic fine-tune: the band rows follow a frame's noise where the frame holds enough
// flat blocks, the same on any number of threads, and nothing changes on a cancel.
#include "engine/profile/building/auto_fine_tune.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/thread_counts.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace brelka {
namespace {

using sample_frames::Region;

// A profile built from a flat sample of sigma 5, and the four grey bands of sigma 5 whose
// darkest band (brightness band 2 in every channel) carries `darkSigma`.
struct Scene {
    explicit Scene(float darkSigma = 7.5f) {
        settings = factoryDefaultSettings();
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        Image sample;
        sample_frames::flatNoiseImage(sample, 128, 128, 120.0f, 5.0f, 31, ImageBitDepth::UInt8);
        EXPECT_EQ(buildProfile(instance, sample, true), 1);
        std::vector<Region> regions = sample_frames::greyBands(5.0f);
        regions[0].sigma = darkSigma;
        sample_frames::fillImage(frame, 320, 256, ImageBitDepth::UInt8, regions, 32);
        instance.beginJob();
    }
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    Image frame;
};

struct Threads {
    explicit Threads(int64_t count) : previous(filterThreads()) { setFilterThreads(count); }
    ~Threads() { setFilterThreads(previous); }
    int64_t previous;
};

constexpr int kDarkBand = 2;
// The bands the other grey bands fall into, per channel (their means differ by 6 per channel).
constexpr int kOtherBands[3][3] = {{3, 5, 7}, {4, 5, 7}, {4, 5, 7}};

TEST(AutoFineTune, TheNoisierBandFollowsTheFrameAndTheOthersStay) {
    for (const FineTuneFrame source : {FineTuneFrame::OtherFrame, FineTuneFrame::ProfileSource}) {
        SCOPED_TRACE(static_cast<int>(source));
        Scene s;
        const ProfileMatrixSet before = s.profile.matrices;
        ASSERT_TRUE(autoFineTune(s.instance, s.frame, source));
        EXPECT_NEAR(s.instance.progress(), 1.0f, 1e-3f);
        for (int c = 0; c < kProfileChannels; ++c) {
            const ProfileMatrix& m = s.profile.matrices.matrices[c];
            const ProfileMatrix& old = before.matrices[c];
            EXPECT_NEAR(m.rows[kDarkBand].level, 1.5f, 0.15f * 1.5f) << "channel " << c;
            for (const int b : kOtherBands[c])
                EXPECT_NEAR(m.rows[b].level, old.rows[b].level, 0.05f * old.rows[b].level)
                    << "channel " << c << " band " << b;
            // Bands without samples keep their rows, byte for byte.
            for (const int b : {0, 1, 6, 8})
                EXPECT_EQ(std::memcmp(&m.rows[b], &old.rows[b], sizeof m.rows[b]), 0) << "channel " << c << " band " << b;
        }
    }
}

TEST(AutoFineTune, TheProfilesOwnFrameKeepsTheMeasuredRows) {
    Scene s(5.0f);
    const ProfileMatrixSet before = s.profile.matrices;
    ASSERT_TRUE(autoFineTune(s.instance, s.frame, FineTuneFrame::ProfileSource));
    for (int c = 0; c < kProfileChannels; ++c)
        for (int b = 0; b < kProfileBands; ++b) {
            const ProfileMatrixRow& old = before.matrices[c].rows[b];
            const ProfileMatrixRow& row = s.profile.matrices.matrices[c].rows[b];
            if (old.count > 0 && old.estimated == 0 && old.marked == 0) {
                EXPECT_EQ(std::memcmp(&row, &old, sizeof row), 0) << c << " band " << b;
            } else if (std::memcmp(&row, &old, sizeof row) != 0) {
                EXPECT_EQ(row.marked, 1) << "a row set from the profile's own frame is marked";
            }
        }
}

TEST(AutoFineTune, OneThreadAndAllThreadsGiveTheSameMatrices) {
    ProfileMatrixSet results[2];
    for (int run = 0; run < 2; ++run) {
        Threads threads(run == 0 ? 1 : 8);
        Scene s;
        ASSERT_TRUE(autoFineTune(s.instance, s.frame, FineTuneFrame::OtherFrame));
        results[run] = s.profile.matrices;
    }
    EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof results[0]), 0);
}

TEST(AutoFineTune, ACancelOrNothingToMeasureChangesNothing) {
    Scene s;
    const ProfileMatrixSet before = s.profile.matrices;
    s.instance.requestCancel();
    EXPECT_FALSE(autoFineTune(s.instance, s.frame, FineTuneFrame::OtherFrame));
    EXPECT_EQ(std::memcmp(&before, &s.profile.matrices, sizeof before), 0);

    s.instance.beginJob();
    EXPECT_FALSE(autoFineTune(s.instance, Image(), FineTuneFrame::OtherFrame));
    DeviceNoiseProfile unbuilt;
    FilterInstance other;
    other.setProfile(&unbuilt);
    EXPECT_FALSE(autoFineTune(other, s.frame, FineTuneFrame::OtherFrame));
    // A frame too small for a block: the pass succeeds and sets no row.
    Image tiny;
    sample_frames::flatNoiseImage(tiny, 12, 12, 120.0f, 5.0f, 40, ImageBitDepth::UInt8);
    EXPECT_TRUE(autoFineTune(s.instance, tiny, FineTuneFrame::OtherFrame));
    EXPECT_EQ(std::memcmp(&before, &s.profile.matrices, sizeof before), 0);
}

}  // namespace
}  // namespace brelka
