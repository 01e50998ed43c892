/*
 * Runs buildNoiseImages on synthetic frames and noiseImageRanges on float images of known
 * statistics, and compares the results with figures that follow from the generated noise. The
 * build tests share one fixture, which first has to build a profile from a flat noisy sample,
 * since a frame given with an unbuilt profile yields 0. The range tests need no profile and only
 * take a stage handle from a bare instance. Fixed seeds repeat the same images from run to run, so
 * the tolerances only have to cover one draw of the noise.
 */
#include "engine/profile/building/noise_images.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/thread_counts.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace brelka {
namespace {

using sample_frames::Region;

// A profile of white noise of sigma 6 in the weighted luma model and a frame of that noise on
// a flat background with a step edge.
struct Viewer {
    Viewer() {
        settings = factoryDefaultSettings();
        // The instance works on these members through their addresses, so a Viewer has to stay
        // where it was constructed.
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        Image sample;
        sample_frames::flatNoiseImage(sample, 128, 128, 120.0f, 6.0f, 51, ImageBitDepth::UInt8);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // build is only recorded here and the test body still runs.
        EXPECT_EQ(buildProfile(instance, sample, true), 1);
        Region left;
        left.width = 96;
        left.height = 160;
        left.level = 90.0f;
        left.sigma = 6.0f;
        Region right = left;
        // The regions meet without overlap: columns 0 to 95 at level 90, columns 96 to 199 at
        // level 170, a step of 80.
        right.x = 96;
        right.width = 104;
        right.level = 170.0f;
        sample_frames::fillImage(frame, 200, 160, ImageBitDepth::UInt8, {left, right}, 52);
    }
    // Profile and settings stand before the instance that points to them, so they are destroyed
    // after it.
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    Image frame;
};

// Root mean square about zero, not about the mean, so a constant offset in the plane counts as
// noise too. The margin is left out on all four sides and must be less than half of each side, or
// no pixel is left to divide by.
double planeRms(const Image& image, int plane, int64_t margin) {
    double sum = 0.0;
    int64_t n = 0;
    for (int64_t y = margin; y < image.height() - margin; ++y)
        for (int64_t x = margin; x < image.width() - margin; ++x) {
            const double v = image.planeAs<float>(plane)[y * image.width() + x];
            sum += v * v;
            ++n;
        }
    return std::sqrt(sum / static_cast<double>(n));
}

TEST(NoiseImages, HoldTheNoiseOfEveryBandAndItsFineAndCoarseParts) {
    Viewer v;
    Image y, cb, cr;
    ASSERT_EQ(buildNoiseImages(v.instance, v.frame, &y, &cb, &cr, false, 0), 1);
    EXPECT_NEAR(v.instance.progress(), 1.0f, 1e-4f);
    for (const Image* image : {&y, &cb, &cr}) {
        ASSERT_EQ(image->width(), 200);
        ASSERT_EQ(image->height(), 160);
        ASSERT_EQ(image->bitDepth(), ImageBitDepth::Float);
        ASSERT_FALSE(image->mono());
        const int64_t n = image->width() * image->height();
        float worst = 0.0f;
        for (int64_t i = 0; i < n; ++i) {
            const float all = image->planeAs<float>(0)[i];
            ASSERT_TRUE(std::isfinite(all));
            // Plane 0 is the whole noise and planes 1 and 2 are its two parts, so the parts must
            // add up to it at every pixel, apart from float rounding.
            worst = std::max(worst, std::abs(all - image->planeAs<float>(1)[i] - image->planeAs<float>(2)[i]));
        }
        EXPECT_LT(worst, 1e-3f);
    }
    // The luma image holds most of the luma's noise (sigma about 5 in the weighted model),
    // the fine bands most of that.
    const double all = planeRms(y, 0, 8), fine = planeRms(y, 1, 8);
    EXPECT_GT(all, 2.5);
    EXPECT_LT(all, 6.5);
    // For a whole of 5 the fine part has to exceed 2.5.
    EXPECT_GT(fine, 0.5 * all);
    // The step edge is structure, not noise: along it the noise image stays at noise level.
    double edge = 0.0;
    // Column 96 is the first one right of the step. The step is 80 levels high, so an edge leaking
    // into the noise would stand out far above 30, which is itself five sigma of the frame's
    // noise.
    for (int64_t row = 20; row < 140; ++row) edge = std::max(edge, double(std::abs(y.planeAs<float>(0)[row * 200 + 96])));
    EXPECT_LT(edge, 30.0);
}

// Outputs passed as null are left out. With the luma-only flag the result has a single plane,
// which must equal plane 0 of the three-plane result byte for byte, so the flag may not alter the
// computation.
TEST(NoiseImages, LumaOnlyGivesOneComponentAndMatchesTheFirstComponent) {
    Viewer v;
    Image three, one;
    ASSERT_EQ(buildNoiseImages(v.instance, v.frame, &three, nullptr, nullptr, false, 0), 1);
    ASSERT_EQ(buildNoiseImages(v.instance, v.frame, &one, nullptr, nullptr, true, 0), 1);
    ASSERT_TRUE(one.mono());
    EXPECT_EQ(std::memcmp(one.plane(0), three.plane(0), static_cast<size_t>(one.planeBytes())), 0);
}

TEST(NoiseImages, OneThreadAndAllThreadsGiveTheSameImages) {
    Viewer v;
    // The thread count is shared by the whole process, so it is read first and put back after both
    // builds.
    const int64_t threads = filterThreads();
    Image many, single;
    // At least 4 threads are asked for, so the work is divided even where the usual count is 1.
    setFilterThreads(std::max<int64_t>(threads, 4));
    ASSERT_EQ(buildNoiseImages(v.instance, v.frame, nullptr, &many, nullptr, false, 1), 1);
    setFilterThreads(1);
    ASSERT_EQ(buildNoiseImages(v.instance, v.frame, nullptr, &single, nullptr, false, 1), 1);
    setFilterThreads(threads);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(many.plane(p), single.plane(p), static_cast<size_t>(many.planeBytes())), 0) << p;
}

// The order matters: the small frame is tried before the cancel request, so its 0 comes from the
// size alone, and the unbuilt profile gets an instance of its own that no cancel has touched.
TEST(NoiseImages, SmallFramesUnbuiltProfilesAndCancelGiveNothing) {
    Viewer v;
    Image out, small;
    // The width of 47 is what is refused, though there are 100 rows; the mono test further down
    // gets its images from 96 by 96.
    sample_frames::flatNoiseImage(small, 47, 100, 100.0f, 5.0f, 1, ImageBitDepth::UInt8);
    EXPECT_EQ(buildNoiseImages(v.instance, small, &out, nullptr, nullptr, false, 0), 0);
    v.instance.requestCancel();
    EXPECT_EQ(buildNoiseImages(v.instance, v.frame, &out, nullptr, nullptr, false, 0), 0);

    // The capture starts only now, so the count of exactly one message belongs to the call with
    // the unbuilt profile.
    test::LogCapture log;
    DeviceNoiseProfile unbuilt;
    FilterInstance instance;
    instance.setProfile(&unbuilt);
    EXPECT_EQ(buildNoiseImages(instance, v.frame, &out, nullptr, nullptr, false, 0), 0);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_NE(log.texts()[0].find("Warning: calling filter without initialized profile."), std::string::npos);
}

TEST(NoiseImages, AMonoFrameHasNoColourNoise) {
    Viewer v;
    Image mono;
    mono.Allocate(96, 96, ImageBitDepth::UInt8, true);
    std::mt19937 rng(5);
    // Draws are rounded and clamped to 0..255 before the cast, since a value outside that range
    // would wrap in a byte. lround returns long, hence the long limits.
    std::normal_distribution<float> normal(100.0f, 6.0f);
    for (int64_t i = 0; i < 96 * 96; ++i)
        mono.planeAs<uint8_t>(0)[i] = static_cast<uint8_t>(std::clamp(std::lround(normal(rng)), 0L, 255L));
    // The pixels were written straight through the plane pointer, so a hash kept from before would
    // no longer describe them.
    mono.InvalidateHashes();
    Image y, cr;
    ASSERT_EQ(buildNoiseImages(v.instance, mono, &y, nullptr, &cr, false, 0), 1);
    EXPECT_GT(planeRms(y, 0, 8), 1.0);
    // With margin 0 an RMS of exactly 0 means that every pixel of the plane is zero.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(planeRms(cr, p, 0), 0.0) << p;
}

// A float image whose plane p holds values of the given spread about `centre`.
void spreadImage(Image& image, const float (&centre)[3], const float (&sigma)[3]) {
    image.Allocate(160, 120, ImageBitDepth::Float, false);
    // One generator runs on through all three planes, so they hold different draws, 19200 values
    // each.
    std::mt19937 rng(9);
    for (int p = 0; p < 3; ++p) {
        std::normal_distribution<float> normal(centre[p], sigma[p]);
        for (int64_t i = 0; i < 160 * 120; ++i) image.planeAs<float>(p)[i] = normal(rng);
    }
    image.InvalidateHashes();
}

TEST(NoiseImageRanges, CentreAndSpreadOfThe30And70PercentQuantiles) {
    FilterInstance instance;
    Image image;
    const float centre[3] = {0.0f, 2.0f, -1.0f};
    const float sigma[3] = {4.0f, 2.0f, 0.1f};
    spreadImage(image, centre, sigma);
    // The 0.3 and 0.7 quantiles of a normal distribution lie 0.5244 sigma from its centre.
    const float spread[3] = {1.0488f * sigma[0], 1.0488f * sigma[1], 1.0488f * sigma[2]};
    float low[3], high[3];
    noiseImageRanges(instance.stageHandle(), image, low, high, false);
    for (int p = 0; p < 3; ++p) {
        // Plane 0 has a spread of 4.2 and so a reach of 16.8, giving about -16.8 to 16.8. Plane 2
        // has a spread of only 0.105, which is raised to 0.25: its reach is 1 and its range -2 to
        // 0.
        const float reach = 4.0f * std::max(spread[p], 0.25f);
        EXPECT_NEAR(low[p], centre[p] - reach, 0.06f * reach) << p;
        EXPECT_NEAR(high[p], centre[p] + reach, 0.06f * reach) << p;
    }
    noiseImageRanges(instance.stageHandle(), image, low, high, true);
    // Wide: the colour planes reach twice as far, the smallest spread counts as 1.0, and the
    // first plane is cut to its 1 % and 99 % quantiles (2.33 sigma).
    EXPECT_NEAR(low[0], centre[0] - 2.326f * sigma[0], 0.3f);
    EXPECT_NEAR(high[0], centre[0] + 2.326f * sigma[0], 0.3f);
    // Eight spreads to each side instead of four make 16 in all, about 33.6 for plane 1.
    EXPECT_NEAR(high[1] - low[1], 16.0f * spread[1], 0.06f * 16.0f * spread[1]);
    // The spread of 0.105 is raised to 1.0 here, so the width is 16 whatever the noise.
    EXPECT_NEAR(high[2] - low[2], 16.0f, 0.1f);
    EXPECT_NEAR(0.5f * (low[2] + high[2]), centre[2], 0.02f);
}

TEST(NoiseImageRanges, ValuesPiledAtOneLevelAndEmptyImages) {
    FilterInstance instance;
    float low[3], high[3];
    Image empty;
    // Without pixels there are no quantiles, and the result is the fixed range -1 to 1, which is
    // also the narrowest one: four times the smallest spread of 0.25 to each side.
    noiseImageRanges(instance.stageHandle(), empty, low, high, false);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(low[p], -1.0f);
        EXPECT_EQ(high[p], 1.0f);
    }
    // Mostly zeros with a few large values: the order statistics give a spread of 0, the
    // iterative search stops a little beside it; the range is the smallest one about 0.
    Image piled;
    piled.Allocate(100, 100, ImageBitDepth::Float, true);
    std::fill(piled.planeAs<float>(0), piled.planeAs<float>(0) + 10000, 0.0f);
    // The indices run from 0 to 9603 and hit 100 of the 10000 pixels. At 1 % they lie far outside
    // the 30 % and 70 % quantiles, which are both 0.
    for (int i = 0; i < 100; ++i) piled.planeAs<float>(0)[i * 97] = 50.0f;
    piled.InvalidateHashes();
    noiseImageRanges(instance.stageHandle(), piled, low, high, false);
    // The image has one plane, yet all three entries of the ranges are filled.
    for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(low[p], -1.0f, 0.02f) << p;
        // The width is held much tighter than the centre: it comes from the fixed smallest spread,
        // while the centre carries the small error of the search.
        EXPECT_NEAR(high[p] - low[p], 2.0f, 1e-5f) << p;
    }
}

}  // namespace
}  // namespace brelka
