/*
 * Checks the model that gives a frame's noise as a function of brightness, built by
 * buildBrightnessModel from generated frames. The frames have known brightness and noise, so the
 * tests can predict whether the model is constant, rises, or falls back to 1. Each build takes its
 * run and handle from a FilterInstance, which is also how a cancel request reaches it. The thread
 * count is a setting outside the instance, so tests that change it hold a ThreadCount for as long
 * as the build runs.
 */
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/image.h"
#include "engine/runtime/thread_counts.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelka {
namespace {

// Runs with a given number of filter threads and restores the count afterwards.
class ThreadCount {
public:
    // The old count is read in the initialiser list, before the body replaces it. The destructor
    // puts it back even when a failed ASSERT leaves the test early.
    explicit ThreadCount(int64_t count) : saved_(filterThreads()) { setFilterThreads(count); }
    ~ThreadCount() { setFilterThreads(saved_); }

private:
    int64_t saved_;
};

std::vector<double> bucketValues(const BrightnessModel& model) {
    std::vector<double> v;
    // Reads the model at the centre of each 32 wide bucket: 16, 48, 80 and so on.
    for (int k = 0; k < kBrightnessBuckets; ++k) v.push_back(model.value((k + 0.5) * 32.0));
    return v;
}

TEST(BrightnessModel, UniformGreyFrameGivesAConstantModel) {
    Image frame;
    sample_frames::flatNoiseImage(frame, 300, 200, 120.0f, 4.0f, 21, ImageBitDepth::UInt8);
    FilterInstance instance;
    BrightnessModel model;
    ASSERT_TRUE(buildBrightnessModel(instance.stageRun(), instance.stageHandle(), frame, model));
    ASSERT_EQ(model.size(), kBrightnessBuckets);
    const std::vector<double> v = bucketValues(model);
    // Buckets far from the frame's single brightness must hold the same value as the others, not
    // zero or a gap.
    for (double x : v) EXPECT_DOUBLE_EQ(x, v[0]);
    // The local noise of the luma of three channels of sigma 4 (weighted sum of independent
    // noise: sigma 4 x 0.68), within the estimator's bias.
    EXPECT_GT(v[0], 1.5);
    EXPECT_LT(v[0], 5.0);
}

TEST(BrightnessModel, NoiseThatGrowsWithBrightnessGivesARisingModel) {
    // Three flat bands of brightness 48, 128 and 208 with noise 2, 4 and 8.
    std::vector<sample_frames::Region> regions(3);
    const float levels[3] = {42.0f, 122.0f, 202.0f};  // luma about 6 above the first channel
    const float sigmas[3] = {2.0f, 4.0f, 8.0f};
    for (int i = 0; i < 3; ++i) {
        // The regions start at rows 0, 80 and 160. The first is stretched over the whole frame and
        // the later two lie over it, so its own noise shows in rows 0 to 79.
        regions[i] = {0, 80 * i, 240, 80, levels[i], sigmas[i]};
        if (i == 0) regions[i].height = 240;
    }
    Image frame;
    sample_frames::fillImage(frame, 240, 240, ImageBitDepth::Float, regions, 5);
    FilterInstance instance;
    BrightnessModel model;
    ASSERT_TRUE(buildBrightnessModel(instance.stageRun(), instance.stageHandle(), frame, model));
    const double low = model.value(48.0), mid = model.value(128.0), high = model.value(208.0);
    EXPECT_LT(low, mid);
    EXPECT_LT(mid, high);
    // The noise goes from 2 to 8, a ratio of 4; the tolerance accepts 2.4 to 5.6.
    EXPECT_NEAR(high / low, 4.0, 1.6);
    // The range reaches past the measured brightnesses of 48 to 208, so values below and above
    // them are checked too.
    for (double x = 0; x <= 256; x += 4) {
        EXPECT_TRUE(std::isfinite(model.value(x)));
        EXPECT_GT(model.value(x), 0.0);
    }
}

TEST(BrightnessModel, OneAndManyThreadsAgree) {
    Image frame;
    sample_frames::Region background{0, 0, 400, 260, 60.0f, 3.0f, 25.0f};
    sample_frames::Region flat{100, 40, 200, 180, 170.0f, 6.0f};
    sample_frames::fillImage(frame, 400, 260, ImageBitDepth::UInt16, {background, flat}, 9);
    std::vector<double> results[2];
    int slot = 0;
    for (int64_t threads : {1, 4}) {
        // Set before the build starts, and declared inside the loop so that the count is restored
        // before the next round.
        ThreadCount count(threads);
        FilterInstance instance;
        BrightnessModel model;
        ASSERT_TRUE(buildBrightnessModel(instance.stageRun(), instance.stageHandle(), frame, model)) << threads;
        results[slot++] = bucketValues(model);
    }
    for (int k = 0; k < kBrightnessBuckets; ++k) EXPECT_NEAR(results[0][k], results[1][k], 1e-6 * results[0][k]) << k;
}

TEST(BrightnessModel, ClippedAndEmptyFramesStayFinite) {
    // Every channel clipped: no block counts, every bucket is 1.
    Image frame;
    sample_frames::Region clipped{0, 0, 200, 150, 250.0f, 1.0f};
    clipped.clipped[0] = clipped.clipped[1] = clipped.clipped[2] = true;
    sample_frames::fillImage(frame, 200, 150, ImageBitDepth::UInt8, {clipped}, 3);
    FilterInstance instance;
    BrightnessModel model;
    ASSERT_TRUE(buildBrightnessModel(instance.stageRun(), instance.stageHandle(), frame, model));
    for (double v : bucketValues(model)) EXPECT_EQ(v, 1.0);

    // NaN samples never reach the model.
    Image bad;
    sample_frames::flatNoiseImage(bad, 128, 128, 100.0f, 3.0f, 4);
    // A step of 7 in rows of 128 puts a NaN into any run of 7 neighbouring samples of channel 1,
    // so no part of the frame is free of them.
    for (int i = 0; i < 128 * 128; i += 7) bad.planeAs<float>(1)[i] = std::nanf("");
    ASSERT_TRUE(buildBrightnessModel(instance.stageRun(), instance.stageHandle(), bad, model));
    for (double v : bucketValues(model)) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(v, 0.0);
    }

    Image empty;
    // An empty image is a failure, unlike the fully clipped frame above, which still builds a
    // model.
    EXPECT_FALSE(buildBrightnessModel(instance.stageRun(), instance.stageHandle(), empty, model));
}

TEST(BrightnessModel, CancelledBuildFails) {
    Image frame;
    sample_frames::flatNoiseImage(frame, 256, 256, 100.0f, 3.0f, 8);
    ThreadCount count(3);
    FilterInstance instance;
    // The request is made before the build, so the result does not depend on how far the threads
    // get.
    instance.requestCancel();
    BrightnessModel model;
    EXPECT_FALSE(buildBrightnessModel(instance.stageRun(), instance.stageHandle(), frame, model));
}

}  // namespace
}  // namespace brelka
