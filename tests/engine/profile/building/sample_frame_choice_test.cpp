/*
 * Checks which candidate chooseSampleFrame picks when an area of one sample image is compared with
 * the same area in other frames. The synthetic frames share one grey level and differ in noise
 * sigma, seed, depth, size or texture, so the expected index follows from the ratio of their sigma
 * to that of the sample image. The fixture attaches one profile to one filter instance, which also
 * carries the cancel request that makes the choice answer -1.
 */
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/image.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brelka {
namespace {

using sample_frames::Region;

std::unique_ptr<Image> flatFrame(float sigma, uint32_t seed, ImageBitDepth depth = ImageBitDepth::UInt16) {
    auto image = std::make_unique<Image>();
    sample_frames::flatNoiseImage(*image, 240, 200, 100.0f, sigma, seed, depth);
    return image;
}

class ChooseSampleFrame : public ::testing::Test {
protected:
    void SetUp() override { instance.setProfile(&profile); }
    int64_t choose(const Image& image, const std::vector<const Image*>& frames, int64_t x = 80, int64_t y = 60,
                   int64_t side = 64) {
        return chooseSampleFrame(instance, x, y, side, side, image, frames.data(), static_cast<int64_t>(frames.size()));
    }

    // Declared before the instance, which is given its address: members are destroyed in reverse
    // order, so the profile outlives its user.
    DeviceNoiseProfile profile;
    FilterInstance instance;
};

TEST_F(ChooseSampleFrame, TakesTheStrongestFrameOfTheSameNoise) {
    const auto image = flatFrame(4.0f, 1);
    const auto same = flatFrame(4.0f, 2);       // not stronger: below 1.05 times
    const auto stronger = flatFrame(6.0f, 3);   // 1.5 times
    const auto strongest = flatFrame(7.5f, 4);  // 1.9 times: the answer
    const auto tooStrong = flatFrame(10.0f, 5); // 2.5 times: beyond 2
    auto textured = std::make_unique<Image>();
    // Sigma 7 is 1.75 times that of the sample image and so within range. Only the texture can
    // rule this frame out; in the second call below it would otherwise beat the frame of sigma 6.
    const Region busy{0, 0, 240, 200, 100.0f, 7.0f, 40.0f};
    sample_frames::fillImage(*textured, 240, 200, ImageBitDepth::UInt16, {busy}, 6);

    // The answer is an index into this list with null entries counted, so the frame of sigma 7.5
    // is number 5.
    const std::vector<const Image*> frames = {nullptr,        image.get(),     same.get(),     stronger.get(),
                                              textured.get(), strongest.get(), tooStrong.get()};
    EXPECT_EQ(choose(*image, frames), 5);
    // Without the strongest one, the next.
    EXPECT_EQ(choose(*image, {same.get(), stronger.get(), tooStrong.get(), textured.get()}), 1);
    // Nothing qualifies.
    EXPECT_EQ(choose(*image, {same.get(), tooStrong.get(), image.get(), nullptr}), -1);
    EXPECT_EQ(choose(*image, {}), -1);
}

TEST_F(ChooseSampleFrame, RefusesAreasOutsideTheFramesAndCancelledJobs) {
    const auto image = flatFrame(4.0f, 1);
    const auto stronger = flatFrame(6.0f, 3, ImageBitDepth::Float);
    auto small = std::make_unique<Image>();
    sample_frames::flatNoiseImage(*small, 100, 100, 100.0f, 6.0f, 9);
    // An area that leaves the sample image, and a frame the area does not fit.
    EXPECT_EQ(choose(*image, {stronger.get()}, 200, 60), -1);
    // The default area ends at x 144 and y 124, beyond the 100 by 100 frame. That frame is passed
    // over and the search goes on to the next.
    EXPECT_EQ(choose(*image, {small.get(), stronger.get()}), 1);
    // A flat image without noise gives nothing to compare with.
    Image constant;
    sample_frames::flatNoiseImage(constant, 240, 200, 100.0f, 0.0f, 1);
    EXPECT_EQ(choose(constant, {stronger.get()}), -1);
    // The frame of sigma 6 qualified above, so the -1 that follows comes from the cancel request
    // alone.
    instance.requestCancel();
    EXPECT_EQ(choose(*image, {stronger.get()}), -1);
}

}  // namespace
}  // namespace brelka
