// End to end on the engine's own road: a noise profile built from the area that the
// uniform-area search chooses in a noisy clip filters the clip's central frame as well as a
// profile built from a sample of the true noise.
#include "engine/profile/support/quality_clip.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

struct Case {
    const char* name;
    quality::NoiseShape noise;
    double minimumGain;  // dB over the noisy frame
};

TEST(ProfileQuality, AProfileFromTheChosenAreaFiltersAsWellAsTheTrueNoise) {
    const Case cases[] = {
        {"sigma 10", {10.0f, 0.0f}, 6.0},
        {"sigma 20", {20.0f, 0.0f}, 8.0},
        {"sigma 4 + 0.08 x brightness", {4.0f, 0.08f}, 6.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        quality::ClipShape clipSetup;
        clipSetup.noise = k.noise;
        const quality::QualityResult r = quality::measureQuality(clipSetup);
        ASSERT_EQ(r.areaCode, UniformAreaFound);
        // The area lies in the flat part of the frame (give or take the search's grid).
        EXPECT_GE(r.x, quality::kFlatLeft - 8);
        EXPECT_GE(r.y, quality::kFlatTop - 8);
        EXPECT_LE(r.x + r.width, quality::kFlatLeft + quality::kFlatSide + 8);
        EXPECT_LE(r.y + r.height, quality::kFlatTop + quality::kFlatSide + 8);
        ASSERT_EQ(r.built, 1);
        EXPECT_GE(r.areaPsnr, r.truePsnr - 0.5) << "area " << r.areaPsnr << " dB, true noise " << r.truePsnr << " dB";
        EXPECT_GE(r.areaPsnr, r.noisyPsnr + k.minimumGain)
            << "area " << r.areaPsnr << " dB, noisy " << r.noisyPsnr << " dB";
    }
}

}  // namespace
}  // namespace brelka
