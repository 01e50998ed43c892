/*
 * Tests how a noise profile is built from a sample image, how the sample is packed into the
 * profile and unpacked again, and how a stored sample serves to build the profile once more. A
 * build works on the profile attached to a FilterInstance: on success it returns 1 and replaces
 * the model and the stored sample, otherwise it returns 0 and leaves both as they were. The user's
 * adjustments go back to their defaults in both cases. One test follows the whole path of an older
 * profile: load, render an unfiltered copy, rebuild, then render with filtering.
 */
#include "engine/profile/building/profile_build.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/byte_pack.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/building/channel_deviation.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/noise_analysis_jobs.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/profile_fixtures.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace brelka {
namespace {

using sample_frames::flatNoiseImage;
using sample_frames::Region;

// Starts with an unbuilt profile. The instance holds the addresses of the two members before it,
// so it is declared last and destroyed first, and a copied Builder would still point into the
// first one.
struct Builder {
    Builder() {
        settings = factoryDefaultSettings();
        instance.setProfile(&profile);
        instance.setSettings(&settings);
    }
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
};

// Comparing bytes also covers fields that no test names, and equal NaN patterns count as equal.
bool sameModel(const NoiseModel& a, const NoiseModel& b) { return std::memcmp(&a, &b, sizeof(NoiseModel)) == 0; }
bool sameMatrices(const ProfileMatrixSet& a, const ProfileMatrixSet& b) {
    return std::memcmp(&a, &b, sizeof(ProfileMatrixSet)) == 0;
}

void expectDefaultAdjustments(const DeviceNoiseProfile& profile) {
    for (int i = 0; i < kFilterDefaultCount; ++i) EXPECT_EQ(profile.filterDefaults[i], kFilterDefaults[i]) << i;
    EXPECT_EQ(profile.userValue, 0);
}

// Moves the adjustments away from their defaults; otherwise a build that did not reset them would
// still pass expectDefaultAdjustments.
void disturbAdjustments(DeviceNoiseProfile& profile) {
    profile.filterDefaults[0] = 31.0f;
    profile.filterDefaults[4] = 1.7f;
    profile.userValue = 7;
}

TEST(ProfileBuild, A256SampleBuildsTheModelAndStoresTheSample) {
    Builder b;
    b.profile.noiseModel.channelMode = 1;
    disturbAdjustments(b.profile);
    Image sample;
    flatNoiseImage(sample, 256, 256, 110.0f, 6.0f, 11, ImageBitDepth::UInt8);

    ASSERT_EQ(buildProfile(b.instance, sample, false), 1);
    const NoiseModel& m = b.profile.noiseModel;
    EXPECT_EQ(m.built, 1);
    // The size class grows with the sample: 5 for 256 by 256 here, 4 for the 128 by 128 sample of
    // the next test.
    EXPECT_EQ(m.sizeClass, 5);
    EXPECT_TRUE(b.profile.hasSample());
    EXPECT_EQ(b.profile.sampleWidth(), 256);
    EXPECT_EQ(b.profile.sampleHeight(), 256);
    EXPECT_EQ(b.profile.analysedWidth, 256);
    EXPECT_EQ(b.profile.analysedHeight, 256);
    EXPECT_NEAR(b.instance.progress(), 1.0f, 1e-5f);
    expectDefaultAdjustments(b.profile);

    // The statistics are the channel means (the generator offsets channel c by 6 c).
    for (int c = 0; c < 3; ++c) {
        // The expected means are 110, 116 and 122. Noise of sigma 6 averaged over 65536 pixels
        // leaves an error of about 6 / 256 = 0.02, so the tolerance of 0.3 is wide.
        EXPECT_NEAR(m.statistics[c], 110.0f + 6.0f * c, 0.3f) << c;
        EXPECT_EQ(m.warnings[c], 0) << c;
    }
    // Every table measured the noise of its plane: 6 in the sample's channels, the luma of
    // the weighted model a little less.
    for (int k = 0; k < kBuildPlanes; ++k) {
        const float white = analysisBandWhiteNoise(m.tables[k], 0);
        EXPECT_GT(white, 0.0f) << k;
        // Only the first three tables belong to the sample's own channels, so only they are
        // compared with the generated sigma; the others must merely be positive and set in every
        // band.
        if (k < 3) {
            EXPECT_NEAR(white, 6.0f, 0.6f) << k;
        }
        for (int band = 0; band < kBuildScales; ++band)
            EXPECT_TRUE(analysisValueSet(analysisBandNoise(m.tables[k], band))) << k << " band " << band;
    }
    EXPECT_LT(analysisBandWhiteNoise(m.tables[3], 0), 6.0f);
    // The deviation blocks are at least the reference's, and the motion floors measured.
    const AFT_NoiseParams& reference = referenceDeviationTable();
    for (int c = 0; c < 3; ++c) EXPECT_GE(m.channelParams[c].values[0], reference.values[0]) << c;
    bool anyFloor = false;
    // One positive floor is enough, since single entries may stay at 0.
    for (float f : m.auxBlock.floor16) anyFloor = anyFloor || f > 0.0f;
    EXPECT_TRUE(anyFloor);

    // The stored sample unpacks to the very samples.
    Image restored;
    // The caller names the sample type to read the planes as. Packing loses nothing, so the bytes
    // must match exactly.
    ASSERT_TRUE(unpackSample(b.profile, restored, {ImageBitDepth::UInt8, ImageGamma::AsDelivered}));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(std::memcmp(restored.plane(p), sample.plane(p), 256 * 256), 0) << p;
}

TEST(ProfileBuild, AClippedChannelSetsItsWarning) {
    Builder b;
    Region background;
    background.width = 128;
    background.height = 128;
    background.level = 120.0f;
    background.sigma = 5.0f;
    Region clipped = background;
    // The clipped region is a copy of the background region and covers its first 64 rows. Only
    // channel 1 is clipped, which shows that the warnings are kept for each channel.
    clipped.height = 64;  // half the sample
    clipped.clipped[1] = true;
    Image sample;
    sample_frames::fillImage(sample, 128, 128, ImageBitDepth::UInt8, {background, clipped}, 3);

    ASSERT_EQ(buildProfile(b.instance, sample, false), 1);
    EXPECT_EQ(b.profile.noiseModel.warnings[0], 0);
    EXPECT_EQ(b.profile.noiseModel.warnings[1], 1);
    EXPECT_EQ(b.profile.noiseModel.warnings[2], 0);
    EXPECT_EQ(b.profile.noiseModel.sizeClass, 4);
}

TEST(ProfileBuild, AutoFineTuneSetsTheRowOfEachChannelsMean) {
    Builder b;
    b.profile.matrices.matrices[0].rows[0].level = 2.5f;  // reset by the build
    Image sample;
    flatNoiseImage(sample, 96, 96, 60.0f, 4.0f, 5, ImageBitDepth::UInt8);  // means 60, 66, 72
    ASSERT_EQ(buildProfile(b.instance, sample, true), 1);
    // The means 60, 66 and 72 give 2.4, 2.6 and 2.8 before truncation, so all three channels fall
    // in row 2.
    const int bands[3] = {2, 2, 2};  // trunc((mean + 16) / 32)
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < kProfileBands; ++r) {
            const ProfileMatrixRow& row = b.profile.matrices.matrices[c].rows[r];
            // The measured row has level 1.0 just like the untouched ones, so the count is what
            // tells them apart.
            EXPECT_EQ(row.level, 1.0f);
            EXPECT_EQ(row.count, r == bands[c] ? 1 : 0) << c << " row " << r;
            EXPECT_EQ(row.estimated, 0);
            EXPECT_EQ(row.marked, 0);
        }
    }
}

TEST(ProfileBuild, ACancelledOrFailedBuildKeepsThePreviousModel) {
    // A kind-7 body that fails: the pass leaves its table unmeasured.
    static EngineJobTable failing = [] {
        // Starts from the regular table, so every other kind of job runs as usual.
        EngineJobTable table = engineJobTable();
        table[static_cast<size_t>(EngineJobKind::FrameNoiseAnalysis)] = [](EngineJobThread& job) {
            // One worker fails while the rest do their real work, so the pass ends with some
            // results present, and the build must still be thrown away as a whole.
            if (job.workerIndex() == 4) return false;
            return runFrameNoiseAnalysisJob(job);
        };
        return table;
    }();

    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed pass");
        Builder b;
        Image first, second;
        flatNoiseImage(first, 128, 128, 100.0f, 5.0f, 1, ImageBitDepth::UInt8);
        // Size, level and sigma all differ from the first sample, so anything taken over from the
        // second build would show in the model, the matrices or the sample size.
        flatNoiseImage(second, 64, 64, 150.0f, 9.0f, 2, ImageBitDepth::UInt8);
        ASSERT_EQ(buildProfile(b.instance, first, true), 1);
        // The copies are taken between the two builds and before the cancel request or the failing
        // table is set.
        const auto model = std::make_unique<NoiseModel>(b.profile.noiseModel);
        const ProfileMatrixSet matrices = b.profile.matrices;
        disturbAdjustments(b.profile);

        if (cancel)
            b.instance.requestCancel();
        else
            b.instance.setJobTable(failing);
        EXPECT_EQ(buildProfile(b.instance, second, true), 0);
        EXPECT_TRUE(sameModel(b.profile.noiseModel, *model));
        EXPECT_TRUE(sameMatrices(b.profile.matrices, matrices));
        EXPECT_EQ(b.profile.sampleWidth(), 128);
        EXPECT_EQ(b.profile.analysedWidth, 128);
        // As after every build, the adjustments start anew.
        expectDefaultAdjustments(b.profile);
        // The adjustments have changed even though the model has not, so a hash of the profile no
        // longer holds.
        EXPECT_FALSE(b.profile.hashValid());
    }
}

TEST(ProfileBuild, WithoutProfileOrSampleNothingIsBuilt) {
    FilterInstance instance;
    Image sample;
    flatNoiseImage(sample, 32, 32, 100.0f, 5.0f, 1, ImageBitDepth::UInt8);
    EXPECT_EQ(buildProfile(instance, sample, false), 0);

    Builder b;
    disturbAdjustments(b.profile);
    Image empty;
    // An empty sample stops the build, but only after the adjustments have been reset, unlike the
    // call above, which has no profile to reset.
    EXPECT_EQ(buildProfile(b.instance, empty, false), 0);
    EXPECT_EQ(b.profile.noiseModel.built, 0);
    EXPECT_FALSE(b.profile.hasSample());
    expectDefaultAdjustments(b.profile);
}

TEST(ProfileBuild, ARebuildUsesAtMost512PixelsFromTheOrigin) {
    Builder b;
    Image large;
    flatNoiseImage(large, 600, 400, 90.0f, 7.0f, 9, ImageBitDepth::UInt8);
    // Storing only packs the planes; the model stays unbuilt until a build runs.
    ASSERT_TRUE(storeSample(b.profile, large));
    EXPECT_EQ(b.profile.noiseModel.built, 0);

    ASSERT_EQ(rebuildProfileFromSample(b.instance, {ImageBitDepth::UInt8, ImageGamma::AsDelivered}), 1);
    EXPECT_EQ(b.profile.noiseModel.built, 1);
    // Only the side above the limit is cut: 600 becomes 512, while 400 stays.
    EXPECT_EQ(b.profile.sampleWidth(), 512);
    EXPECT_EQ(b.profile.sampleHeight(), 400);
    EXPECT_EQ(b.profile.analysedWidth, 512);
    EXPECT_EQ(b.profile.analysedHeight, 400);
    // The stored sample is the first 512 columns of each row.
    Image restored;
    ASSERT_TRUE(unpackSample(b.profile, restored, {ImageBitDepth::UInt8, ImageGamma::AsDelivered}));
    // The rows are 512 bytes long in one image and 600 in the other, so they are compared one at a
    // time: the first, a middle one and the last.
    for (int64_t y : {0, 199, 399})
        EXPECT_EQ(std::memcmp(restored.planeAs<uint8_t>(1) + y * 512, large.planeAs<uint8_t>(1) + y * 600, 512), 0);

    // A profile without a sample cannot be rebuilt and stays as it is.
    Builder none;
    EXPECT_EQ(rebuildProfileFromSample(none.instance, {}), 0);
    EXPECT_EQ(none.profile.noiseModel.built, 0);
}

TEST(ProfileBuild, AnOlderProfileWithItsSampleIsRebuiltAndTheFirstRenderFilters) {
    // A version-12 file whose sample is flat noise of sigma 8: loaded with its noise model
    // not built, it must be built again from the sample before the instance can filter.
    constexpr float kSigma = 8.0f;
    Image sample;
    flatNoiseImage(sample, 256, 256, 120.0f, kSigma, 5, ImageBitDepth::UInt8);
    // Used only to get packed planes, which then go into the file's sample blocks.
    DeviceNoiseProfile packed;
    ASSERT_TRUE(storeSample(packed, sample));
    testing::LegacyProfileShape shape = testing::legacyShape(12, true);
    shape.sampleWidth = shape.sampleHeight = 256;
    for (int p = 0; p < 3; ++p) {
        const auto plane = packed.samplePlane(p);
        shape.planes[static_cast<size_t>(p)].assign(plane.begin(), plane.end());
    }
    shape.frameValues = {0, 256, 256, 0, 256, 256};
    const std::vector<uint8_t> file = testing::writeLegacyProfile(shape);

    Builder b;
    bool needsRebuild = false;
    // The load succeeds and still asks for a rebuild, so the caller has to check the flag as well
    // as the result.
    ASSERT_EQ(loadDeviceNoiseProfileMemory(b.profile, file, needsRebuild), ProfileReadResult::Loaded);
    ASSERT_TRUE(needsRebuild);
    ASSERT_EQ(b.profile.noiseModel.built, 0);

    // Both frames show the same scene with the same seed and differ only in the noise, so PSNR
    // against the clean one measures nothing but noise.
    const auto clean = test::sceneFrame(160, 120, ImageBitDepth::UInt8, false, 0, {}, 0.0f, 3);
    const auto noisy = test::sceneFrame(160, 120, ImageBitDepth::UInt8, false, 0, {}, kSigma, 3);
    Image* frames[] = {noisy.get()};
    b.settings.temporalFilterOn = 0;
    Image output;
    // The render runs as a job, so the output may be read only after the wait; if the start fails,
    // the wait is skipped.
    ASSERT_TRUE(startRenderJob(b.instance, frames, &output, 10) && waitRenderJob(b.instance));
    EXPECT_NEAR(test::psnr(output, *clean), test::psnr(*noisy, *clean), 1e-9) << "not built: a copy";

    ASSERT_EQ(rebuildLoadedProfile(b.instance), 1);
    EXPECT_EQ(b.profile.noiseModel.built, 1);
    // Taking the slot works only if the rebuild has given it back. It is released at once so that
    // the next render finds it free.
    EXPECT_TRUE(b.instance.tryAcquireJobSlot()) << "the job slot is free again";
    b.instance.releaseJobSlot();
    ASSERT_TRUE(startRenderJob(b.instance, frames, &output, 11) && waitRenderJob(b.instance));
    // A gain of 1.5 dB means that the mean squared error falls to about 0.71 of the noisy frame's
    // or lower.
    EXPECT_GT(test::psnr(output, *clean), test::psnr(*noisy, *clean) + 1.5);

    // Without a sample there is nothing to build from.
    DeviceNoiseProfile empty;
    b.instance.setProfile(&empty);
    EXPECT_EQ(rebuildLoadedProfile(b.instance), 0);
}

TEST(ProfileSample, PacksAndUnpacksEverySampleType) {
    for (const ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        SCOPED_TRACE(static_cast<int>(depth));
        // The sizes include a single pixel and an odd width, where packing has almost nothing to
        // work on.
        for (const auto& [w, h] : {std::pair<int64_t, int64_t>{1, 1}, {3, 2}, {40, 24}}) {
            Image sample;
            flatNoiseImage(sample, w, h, 100.0f, 20.0f, 4, depth);
            DeviceNoiseProfile profile;
            ASSERT_TRUE(storeSample(profile, sample));
            EXPECT_TRUE(profile.hasSample());
            EXPECT_FALSE(profile.hashValid());
            for (int p = 0; p < 3; ++p) {
                // A block of exactly the packed size.
                std::vector<uint8_t> again(static_cast<size_t>(sample.planeBytes() * 2 + 64));
                const size_t packed = packBytes({static_cast<const uint8_t*>(sample.plane(p)),
                                                 static_cast<size_t>(sample.planeBytes())},
                                                again);
                // The stored block has the packed length with no slack, so its size can serve as
                // the length of the data.
                EXPECT_EQ(static_cast<size_t>(profile.samplePlaneBytes(p)), packed);
            }
            Image restored;
            // The gamma given is only attached to the image: the pixels still match the sample
            // byte for byte.
            ASSERT_TRUE(unpackSample(profile, restored, {depth, ImageGamma::Linear}));
            EXPECT_EQ(restored.width(), w);
            EXPECT_EQ(restored.height(), h);
            EXPECT_EQ(restored.bitDepth(), depth);
            EXPECT_EQ(restored.gamma(), ImageGamma::Linear);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(std::memcmp(restored.plane(p), sample.plane(p), static_cast<size_t>(sample.planeBytes())), 0);
        }
    }
}

TEST(ProfileSample, ADamagedOrMissingSampleIsNotUnpacked) {
    DeviceNoiseProfile profile;
    Image restored;
    // Allocated on purpose, since a failed unpack must release the image and not leave old pixels
    // that look like a result.
    restored.Allocate(4, 4, ImageBitDepth::UInt8, false);
    EXPECT_FALSE(unpackSample(profile, restored, {}));
    EXPECT_FALSE(restored.allocated());

    Image sample;
    flatNoiseImage(sample, 64, 64, 100.0f, 20.0f, 4, ImageBitDepth::UInt8);
    ASSERT_TRUE(storeSample(profile, sample));
    // Plane 2 cut short.
    std::array<ByteBlock, 3> planes;
    // Planes 0 and 1 stay whole, so the failure comes only at the last plane, after the others
    // could be unpacked.
    for (int p = 0; p < 3; ++p) {
        const auto bytes = profile.samplePlane(p);
        planes[static_cast<size_t>(p)].assign(p == 2 ? bytes.first(bytes.size() / 2) : bytes);
    }
    // setSample accepts the shortened block; the damage shows only when the sample is unpacked.
    ASSERT_TRUE(profile.setSample(64, 64, std::move(planes)));
    EXPECT_FALSE(unpackSample(profile, restored, {}));
    EXPECT_FALSE(restored.allocated());

    Image empty;
    // A failed store leaves the earlier sample in place.
    EXPECT_FALSE(storeSample(profile, empty));
    EXPECT_TRUE(profile.hasSample());
}

TEST(ProfileMatrices, ResetGivesNeutralRows) {
    // Every row is moved away from its defaults in level, one weight, count and flags, and the
    // byte comparison with a fresh set then shows anything the reset missed.
    ProfileMatrixSet matrices;
    for (ProfileMatrix& m : matrices.matrices)
        for (ProfileMatrixRow& row : m.rows) {
            row.level = 2.0f;
            row.weights[3] = 0.5f;
            row.count = 4;
            row.estimated = row.marked = row.high = 1;
        }
    resetProfileMatrices(matrices);
    EXPECT_TRUE(sameMatrices(matrices, ProfileMatrixSet()));
}

}  // namespace
}  // namespace brelka
