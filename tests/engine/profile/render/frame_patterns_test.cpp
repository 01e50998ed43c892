// The repeated-pattern analysis of a frame set in the render: one analysis per frame set and
// channel, read by every tile and level of the block-matching stage, which then removes a
// fixed pattern the filter alone leaves in the frame.
#include "engine/core/image.h"
#include "engine/core/tile_tree.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/spatial/spatial_filter.h"
#include "engine/filter/stage_context.h"
#include "engine/profile/render/cpu_tile_filter.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/render_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace brelka {
namespace {

constexpr int64_t kWidth = 400, kHeight = 300;
constexpr float kSigma = 6.0f;

// The fixed pattern: a periodic texture of small amplitude, the same in every frame.
float pattern(int64_t x, int64_t y) {
    constexpr double kTwoPi = 6.283185307179586;
    return static_cast<float>(2.5 * (std::sin(kTwoPi * static_cast<double>(x) / 7.0) +
                                     std::sin(kTwoPi * static_cast<double>(y) / 5.0)));
}

float background(int64_t x, int64_t y, int p) {
    return 70.0f + 0.15f * static_cast<float>(x) + 0.1f * static_cast<float>(y) + 25.0f * static_cast<float>(p);
}

// A frame of the smooth background with the pattern and Gaussian noise.
std::unique_ptr<Image> patternFrame(uint32_t seed) {
    auto frame = std::make_unique<Image>();
    frame->Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false);
    std::mt19937 engine(seed);
    std::normal_distribution<float> gauss(0.0f, kSigma);
    for (int p = 0; p < 3; ++p) {
        auto* samples = frame->planeAs<uint8_t>(p);
        for (int64_t y = 0; y < kHeight; ++y)
            for (int64_t x = 0; x < kWidth; ++x) {
                const float v = background(x, y, p) + pattern(x, y) + gauss(engine);
                samples[y * kWidth + x] = static_cast<uint8_t>(std::clamp(std::lrint(v), 0L, 255L));
            }
    }
    frame->InvalidateHashes();
    return frame;
}

// The share of the pattern left in a frame: the projection of (frame - background) on the
// pattern, over the inside of the frame and every colour plane (1 in the input).
double patternLeft(const Image& frame) {
    double along = 0.0, norm = 0.0;
    for (int p = 0; p < 3; ++p) {
        const auto* samples = frame.planeAs<uint8_t>(p);
        for (int64_t y = 16; y < kHeight - 16; ++y)
            for (int64_t x = 16; x < kWidth - 16; ++x) {
                const double q = pattern(x, y);
                along += (static_cast<double>(samples[y * kWidth + x]) - background(x, y, p)) * q;
                norm += q * q;
            }
    }
    return along / norm;
}

// An instance in the "High" spatial quality (block matching in every channel), without the
// temporal filter.
struct PatternRender {
    PatternRender() : profile(test::whiteNoiseProfile(kSigma)) {
        settings = factoryDefaultSettings();
        settings.temporalFilterOn = 0;
        settings.spatialQualityMode = 1;
        instance.setProfile(&profile);
        instance.setSettings(&settings);
    }
    bool render(Image& frame, Image& output) {
        Image* frames[] = {&frame};
        return startRenderJob(instance, frames, &output, 100) && waitRenderJob(instance);
    }

    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
};

TEST(FramePatterns, OneAnalysisPerFrameSetAndChannelRemovesTheFixedPattern) {
    PatternRender r;
    const auto noisy = patternFrame(3);
    Image output;
    const int64_t before = SADFilter::patternAnalysisCount();
    ASSERT_TRUE(r.render(*noisy, output));
    const int64_t analyses = SADFilter::patternAnalysisCount() - before;

    // Every channel runs block matching, over several tiles and levels, and was analysed once.
    int matching = 0;
    for (const PlaneFilterSettings& plane : r.instance.planeParameters()) matching += channelRunsBlockMatching(plane);
    EXPECT_EQ(matching, 3);
    EXPECT_EQ(analyses, matching);
    EXPECT_GT(r.instance.spatialTileTree().tilesUsed, 1);
    ASSERT_TRUE(r.render(*noisy, output));
    EXPECT_EQ(SADFilter::patternAnalysisCount() - before, 2 * matching);

    // The same tiles with the analysis's contrast levels but no pattern: the road before the
    // analysis ran in the render removed no pattern.
    StageContext context;
    createSpatialStageContext(context, *noisy, r.settings.spatialQualityMode, r.instance.tileOverlap(), false);
    r.instance.ensureScratchStacks(1);
    ASSERT_EQ(analyseFramePatterns(r.instance.stageRun(), *noisy, false, r.instance.scratchStacks(), 1, context.patterns()), 3);
    EXPECT_GT(context.patterns().qualities[0][0], 0.1f);
    for (auto& channel : context.patterns().qualities)
        for (float& q : channel) q = std::min(q, 0.0f);
    HeapTileTree tree;
    tree.frameWidth = tree.regionWidth = kWidth;
    tree.frameHeight = tree.regionHeight = kHeight;
    tree.tileWidth = tree.tileHeight = r.instance.tileSize();
    tree.overlap = r.instance.tileOverlap();
    tree.minPaddedSize = 48;
    ASSERT_TRUE(tree.buildLevels());
    tree.prepareForTaking();
    Image unremoved;
    ASSERT_TRUE(unremoved.Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false));
    r.instance.beginJob();
    EXPECT_EQ(filterTilesOnCpu(r.instance.stageRun(&context), *noisy, nullptr, unremoved, {}, false, tree,
                               r.instance.scratchStack(0)),
              1);

    const double left = patternLeft(output), leftWithout = patternLeft(unremoved);
    RecordProperty("pattern_left", std::to_string(left));
    RecordProperty("pattern_left_without_removal", std::to_string(leftWithout));
    EXPECT_NEAR(patternLeft(*noisy), 1.0, 0.05);
    EXPECT_LT(left, 0.7 * leftWithout) << left << " against " << leftWithout;
}

TEST(FramePatterns, ChannelsWithoutBlockMatchingAreNotAnalysed) {
    PatternRender r;
    r.settings.spatialQualityMode = 0;
    const auto noisy = patternFrame(4);
    Image output;
    const int64_t before = SADFilter::patternAnalysisCount();
    ASSERT_TRUE(r.render(*noisy, output));
    EXPECT_EQ(SADFilter::patternAnalysisCount(), before);

    // Luma only: the colour channels pass through and only the first one is analysed.
    r.settings.spatialQualityMode = 1;
    ASSERT_TRUE(r.instance.derivePlaneParameters(true));
    r.instance.ensureScratchStacks(3);
    SADAnalysis analysis;
    EXPECT_EQ(analyseFramePatterns(r.instance.stageRun(), *noisy, true, r.instance.scratchStacks(), 4, analysis), 1);
    EXPECT_GE(analysis.qualities[0][0], 0.0f);
    EXPECT_EQ(analysis.qualities[1][0], -1.0f);
}

}  // namespace
}  // namespace brelka
