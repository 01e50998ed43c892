// The temporal preview (the temporal result alone, with the central frame's per-pixel share)
// and the frame noise estimate of the editor.
#include "engine/profile/render/temporal_preview.h"

#include "engine/core/image.h"
#include "engine/profile/building/block_statistics.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace brelka {
namespace {

using test::SceneMotion;

struct Preview {
    // The settings are handed over by pointer, so the tests can switch the temporal filter off and
    // on again between previews on the same instance.
    explicit Preview(float sigma) : profile(test::whiteNoiseProfile(sigma)) {
        settings = factoryDefaultSettings();
        settings.temporalFilterOn = 1;
        settings.temporalRadius = 2;
        instance.setProfile(&profile);
        instance.setSettings(&settings);
    }
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    // Last, so that it is destroyed before the profile and settings it points to.
    FilterInstance instance;
};

// The scene's frames at offsets -2 .. +2 (caller's order) and the clean central frame.
struct FiveFrames {
    FiveFrames(int64_t width, int64_t height, float sigma) {
        for (int t = -2; t <= 2; ++t)
            owned.push_back(test::sceneFrame(width, height, ImageBitDepth::UInt8, false, t, motion, sigma, 3));
        for (auto& f : owned) frames.push_back(f.get());
        clean = test::sceneFrame(width, height, ImageBitDepth::UInt8, false, 0, motion, 0.0f, 3);
    }
    // Offset 0 is index 2, after offsets -2 and -1.
    Image& central() { return *frames[2]; }
    SceneMotion motion;
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    std::unique_ptr<Image> clean;
};

TEST(TemporalPreview, ReducesTheNoiseWithoutAGhostOfTheMovingObject) {
    constexpr int64_t kW = 192, kH = 144;
    constexpr float kSigma = 10.0f;
    Preview p(kSigma);
    FiveFrames set(kW, kH, kSigma);
    Image output;
    // -1 cannot be a share, so a pixel the preview fails to write shows up in the check of the
    // lowest weight.
    std::vector<float> weights(kW * kH, -1.0f);
    TemporalPreviewData data;
    float strength = 0.0f;
    ASSERT_TRUE(p.instance.jobSlotHeld() == false);
    ASSERT_TRUE(renderTemporalPreview(p.instance, set.frames, output, weights.data(), &data, &strength));
    // The preview must give the job slot back when it returns; otherwise the instance would still
    // count as busy.
    EXPECT_FALSE(p.instance.jobSlotHeld());
    EXPECT_EQ(strength, 1.0f) << "repeat-rate mode 0 with rate 1";
    EXPECT_EQ(data.excluded, 0);

    const double noisy = test::psnr(set.central(), *set.clean), temporal = test::psnr(output, *set.clean);
    std::printf("noisy %.2f dB, temporal preview %.2f dB\n", noisy, temporal);
    // 2 dB less noise means a mean squared error lower by a factor of about 1.6.
    EXPECT_GT(temporal, noisy + 2.0);

    // Around the moving square the preview is no worse than the noisy frame: no ghost.
    double left = 0.0, top = 0.0;
    test::objectOrigin(0, set.motion, kW, kH, left, top);
    const int64_t margin = 8;
    // 6 + 8 = 14 pixels are added at the sides and 2 + 8 = 10 rows above and below, enough to
    // cover the path of the square through the five frames.
    const int64_t x0 = static_cast<int64_t>(left) - 6 - margin, y0 = static_cast<int64_t>(top) - 2 - margin;
    const int64_t w = set.motion.objectSize + 2 * (6 + margin), h = set.motion.objectSize + 2 * (2 + margin);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_LE(test::rmsDifference(output, *set.clean, plane, x0, y0, w, h),
                  test::rmsDifference(set.central(), *set.clean, plane, x0, y0, w, h))
            << plane;

    // The central frame's share: 1 / 5 where every neighbour counts, more near the object.
    const auto [lowest, highest] = std::minmax_element(weights.begin(), weights.end());
    // Five frames with equal shares give 0.2 each, and a neighbour that is left out raises the
    // share of the central frame, up to 1 when it stands alone. The small tolerance is for float
    // rounding.
    EXPECT_GE(*lowest, 0.2f - 1e-5f);
    EXPECT_LE(*highest, 1.0f);
    double inside = 0.0, background = 0.0;
    // The weights are indexed without clipping, so the region around the square has to lie wholly
    // inside the frame.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) inside += weights[static_cast<size_t>((y0 + y) * kW + x0 + x)];
    // A patch of 24 by 24 pixels near the lower left corner, columns 6 to 29 and rows 114 to 137.
    for (int64_t y = 0; y < 24; ++y)
        for (int64_t x = 0; x < 24; ++x) background += weights[static_cast<size_t>((kH - 30 + y) * kW + 6 + x)];
    // The two regions differ in size, so the sums are compared as averages per pixel.
    EXPECT_GT(inside / static_cast<double>(w * h), background / (24.0 * 24.0));
    EXPECT_LT(background / (24.0 * 24.0), 0.4);
    EXPECT_EQ(output.field(), set.central().field());
}

TEST(TemporalPreview, SmallFramesInvalidSetsAndMissingProfiles) {
    Preview p(10.0f);
    {
        FiveFrames small(47, 60, 10.0f);
        Image output;
        std::vector<float> weights(47 * 60, -1.0f);
        TemporalPreviewData data;
        // Stale values from a supposed earlier call: the preview has to reset the data even when
        // it only copies the central frame.
        data.excluded = 7;
        data.flags[0] = 1;
        // A frame 47 pixels wide is not an error: the output is the central frame and each weight
        // is 1. The pointer for the strength may be null.
        ASSERT_TRUE(renderTemporalPreview(p.instance, small.frames, output, weights.data(), &data, nullptr));
        EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [](float v) { return v == 1.0f; }));
        EXPECT_EQ(data.excluded, 0);
        EXPECT_EQ(data.flags[0], 0);
        EXPECT_EQ(std::memcmp(output.plane(0), small.central().plane(0), static_cast<size_t>(output.planeBytes())), 0);
    }

    FiveFrames set(96, 80, 10.0f);
    Image output;
    std::vector<float> weights(96 * 80);
    {
        // With the temporal filter off no neighbour takes part: the central frame, weights 1.
        p.settings.temporalFilterOn = 0;
        float strength = 0.0f;
        ASSERT_TRUE(renderTemporalPreview(p.instance, set.frames, output, weights.data(), nullptr, &strength));
        EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [](float v) { return v == 1.0f; }));
        EXPECT_EQ(std::memcmp(output.plane(1), set.central().plane(1), static_cast<size_t>(output.planeBytes())), 0);
        // Back on, so that the failures below come from the set and the profile and not from this
        // setting.
        p.settings.temporalFilterOn = 1;
    }

    test::LogCapture log;
    Image other;
    ASSERT_TRUE(other.Allocate(64, 80, ImageBitDepth::UInt8, false));
    other.FillZero();
    // A copy of the pointer list, so set.frames stays valid for the call with the unbuilt profile.
    std::vector<Image*> mixed = set.frames;
    mixed[0] = &other;  // a neighbour of another size
    // Unlike the frame render, which copies the central frame and returns true, the preview
    // refuses a set that does not fit together. The same holds for the unbuilt profile below.
    EXPECT_FALSE(renderTemporalPreview(p.instance, mixed, output, weights.data(), nullptr, nullptr));
    ASSERT_FALSE(log.texts().empty());
    EXPECT_NE(log.texts().back().find("Temporal Preview"), std::string::npos) << log.texts().back();

    log.clear();
    DeviceNoiseProfile unbuilt;
    p.instance.setProfile(&unbuilt);
    EXPECT_FALSE(renderTemporalPreview(p.instance, set.frames, output, weights.data(), nullptr, nullptr));
    // Compares the complete list: exactly one message since the log was cleared.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Warning: calling filter without initialized profile."});
}

TEST(TemporalPreview, FrameNoiseIsEstimatedOncePerImageAndProfile) {
    // A profile built from a flat sample with noise 5; frames of four grey bands with noise
    // 7.5, about 1.5 times the profile's noise.
    DeviceNoiseProfile profile;
    UserFilterParameters settings = factoryDefaultSettings();
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    Image sample;
    sample_frames::flatNoiseImage(sample, 128, 128, 120.0f, 5.0f, 31, ImageBitDepth::UInt8);
    ASSERT_EQ(buildProfile(instance, sample, true), 1);
    settings.adaptToChangingNoise = 1;
    const std::vector<sample_frames::Region> bands = sample_frames::greyBands(7.5f);
    Image frame, next;
    sample_frames::fillImage(frame, 320, 256, ImageBitDepth::UInt8, bands, 32);
    // The same bands with another seed: equal noise strength but different samples, so it counts
    // as a new image.
    sample_frames::fillImage(next, 320, 256, ImageBitDepth::UInt8, bands, 33);

    // The counter is not tied to an instance and other tests may have raised it, so only
    // differences from this value are checked.
    const int64_t before = frameNoiseAnalysisCount();
    ASSERT_TRUE(estimateFrameNoise(instance, frame));
    EXPECT_EQ(frameNoiseAnalysisCount(), before + 1);
    for (float g : instance.frameState().colourGains) EXPECT_NEAR(g, 1.5f, 0.25f);
    ASSERT_TRUE(estimateFrameNoise(instance, frame));
    EXPECT_EQ(frameNoiseAnalysisCount(), before + 1) << "the same image and profile: no analysis";
    ASSERT_TRUE(estimateFrameNoise(instance, next));
    EXPECT_EQ(frameNoiseAnalysisCount(), before + 2);

    // Without re-estimation the gains go back to 1, without an analysis.
    settings.adaptToChangingNoise = 0;
    // The image estimated last was next, so with re-estimation on this call would need an
    // analysis. The unchanged count shows that the setting is what prevents it.
    ASSERT_TRUE(estimateFrameNoise(instance, frame));
    EXPECT_EQ(frameNoiseAnalysisCount(), before + 2);
    for (float g : instance.frameState().colourGains) EXPECT_EQ(g, 1.0f);
}

}  // namespace
}  // namespace brelka
