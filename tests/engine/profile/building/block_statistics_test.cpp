/*
 * Checks how a frame is cut into noise blocks, how those blocks are measured per channel and
 * brightness band, and how the samples become one gain per channel. A Scene supplies a built
 * profile and a frame of known noise, texture and clipping, so expected values follow from the
 * chosen sigmas. Blocks from frameNoiseBlocks go into a BlockMeasurement that measureBlocks fills
 * through the instance, while analyseFrameNoise goes from frame to gains in one call. The instance
 * carries progress and cancel requests between calls, so the order within a test matters.
 */
#include "engine/profile/building/block_statistics.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/thread_counts.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace brelka {
namespace {

using sample_frames::Region;

// A profile built from a flat sample of `sigma` and a frame with bands of brightness (rows
// of 60, 110, 160 and 210), a textured patch and a clipped patch.
struct Scene {
    explicit Scene(float profileSigma = 5.0f, float frameSigma = 5.0f, uint32_t frameSeed = 32) {
        settings = factoryDefaultSettings();
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        Image sample;
        sample_frames::flatNoiseImage(sample, 128, 128, 120.0f, profileSigma, 31, ImageBitDepth::UInt8);
        EXPECT_EQ(buildProfile(instance, sample, true), 1);
        EXPECT_TRUE(instance.deriveNoiseModel());

        std::vector<Region> regions = sample_frames::greyBands(frameSigma);
        // The patches are copies of bands 1 and 2, so apart from texture or clipping they match
        // the band they lie in. Texture covers columns 200 to 319.
        Region texture = regions[1];
        texture.x = 200;
        texture.width = 120;
        texture.textureAmplitude = 40.0f;
        regions.push_back(texture);
        Region clipped = regions[2];
        clipped.width = 96;
        clipped.clipped[0] = clipped.clipped[1] = true;
        regions.push_back(clipped);
        sample_frames::fillImage(frame, 320, 256, ImageBitDepth::UInt8, regions, frameSeed);
    }
    // The instance is given the address of this member, so the profile is declared first and is
    // destroyed after it.
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    Image frame;
};

TEST(FrameNoiseBlocks, CoverTheFrameWithinTheirLimit) {
    EXPECT_TRUE(frameNoiseBlocks(15, 200).empty());
    EXPECT_TRUE(frameNoiseBlocks(200, 15).empty());
    // A side shorter than 32 but long enough gives a smaller block: here 20 wide and 32 high, at y
    // = (40 - 32) / 2 = 4.
    const auto small = frameNoiseBlocks(20, 40);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].width, 20);
    EXPECT_EQ(small[0].height, 32);
    EXPECT_EQ(small[0].y, 4);  // centred

    EXPECT_EQ(frameNoiseBlocks(64, 96).size(), 6u);
    // Side by side while they fit, spread out beyond.
    struct Case {
        int64_t width, height;
        size_t atLeast;
    };
    // The first and last bounds are side-by-side counts of 32 x 32 blocks: 1920 / 32 = 60 by 33
    // whole rows, and 256 by 2 = 512.
    for (const Case& k : {Case{1920, 1080, 60 * 33}, Case{4096, 2160, kMaxNoiseBlocks / 2}, Case{8192, 64, 512}}) {
        const int64_t w = k.width, h = k.height;
        const auto blocks = frameNoiseBlocks(w, h);
        EXPECT_LE(blocks.size(), static_cast<size_t>(kMaxNoiseBlocks));
        EXPECT_GE(blocks.size(), k.atLeast);
        // The furthest block edges must meet the frame's. 33 rows of 32 cover 1056 of 1080 lines,
        // so blocks packed from the top would miss the last 24 and fail here.
        int64_t right = 0, bottom = 0;
        for (const SampleBlock& b : blocks) {
            ASSERT_GE(b.x, 0);
            ASSERT_GE(b.y, 0);
            ASSERT_LE(b.x + b.width, w);
            ASSERT_LE(b.y + b.height, h);
            right = std::max(right, b.x + b.width);
            bottom = std::max(bottom, b.y + b.height);
        }
        EXPECT_EQ(right, w);
        EXPECT_EQ(bottom, h);
    }
}

// Per channel and band the sorted samples of a measurement.
std::vector<std::vector<float>> sortedSamples(const BlockMeasurement& m) {
    std::vector<std::vector<float>> out;
    for (int c = 0; c < 3; ++c) {
        const BandSamples bands = m.samples(c);
        for (const auto& band : bands) {
            out.emplace_back(band.begin(), band.end());
            // Threads can add samples in a different order from run to run, so bands are sorted
            // before two measurements are compared value by value.
            std::sort(out.back().begin(), out.back().end());
        }
    }
    return out;
}

TEST(MeasureBlocks, OneThreadAndAllThreadsGatherTheSameSamples) {
    Scene s;
    for (int mode = 0; mode < kBlockModes; ++mode) {
        SCOPED_TRACE(mode);
        const auto blocks = frameNoiseBlocks(s.frame.width(), s.frame.height());
        BlockMeasurement one(s.frame, s.instance.workingProfile(), nullptr, mode, blocks);
        GrowingMemoryStack stack;
        // The modes share one instance, so the progress left by the previous round is cleared
        // before checking that this measurement alone brings it to 1.
        s.instance.setProgress(0.0f);
        ASSERT_EQ(measureBlocks(s.instance, one, stack), 1);
        EXPECT_NEAR(s.instance.progress(), 1.0f, 1e-4f);

        BlockMeasurement many(s.frame, s.instance.workingProfile(), nullptr, mode, blocks);
        const int64_t workers = 6;
        // The workers fill one shared measurement, but each takes its own stack by worker index.
        auto stacks = std::make_unique<GrowingMemoryStack[]>(workers);
        ASSERT_TRUE(runParallelStage(
            s.instance.stageHandle(), EngineJobKind::BlockStatistics, workers,
            [&](EngineJobThread& worker) {
                worker.setArguments(BlockStatisticsArgs{&many, &stacks[static_cast<size_t>(worker.workerIndex())]});
            },
            [&] { return measureBlocks(s.instance, many, stacks[0]) == 1; }));

        int64_t total = 0;
        for (int c = 0; c < 3; ++c)
            for (int b = 0; b < kProfileBands; ++b) {
                EXPECT_EQ(one.bandCount(c, b), many.bandCount(c, b)) << c << " band " << b;
                total += one.bandCount(c, b);
            }
        EXPECT_EQ(sortedSamples(one), sortedSamples(many));
        // Mode 2 stops filling bands that hold enough samples.
        if (mode == 2) {
            for (int b = 0; b < kProfileBands; ++b) EXPECT_LE(one.bandCount(0, b), kFullBandSamples + 6);
        }
        // Two empty results would also be equal, so more than 120 samples are required, an average
        // of 40 per channel.
        EXPECT_GT(total, 3 * 40);
    }
}

TEST(MeasureBlocks, TexturedAndClippedBlocksAreLeftOut) {
    Scene s;
    BlockMeasurement m(s.frame, s.instance.workingProfile(), nullptr, 1, frameNoiseBlocks(320, 256));
    GrowingMemoryStack stack;
    ASSERT_EQ(measureBlocks(s.instance, m, stack), 1);
    // Flat blocks: 10 per row of bands, less the textured columns (about 4) in band row 1 and
    // the clipped ones (3) in band row 2; every sample is the noise ratio, about 1.
    int64_t total = 0;
    const BandSamples samples = m.samples(0);
    for (int b = 0; b < kProfileBands; ++b) {
        total += m.bandCount(0, b);
        for (float v : samples[static_cast<size_t>(b)]) EXPECT_NEAR(v, 1.0f, 0.35f);
    }
    // Four bands of 2 block rows by 10 columns make 80 blocks. Texture from column 200 touches
    // block columns 6 to 9, so 4 x 2 = 8 drop out, and 96 clipped columns take 3 x 2 = 6, leaving
    // at most 66.
    EXPECT_LE(total, 4 * 20 - 8 - 6);
    EXPECT_GE(total, 40);
}

TEST(AnalyseFrameNoise, GainsFollowTheFramesNoise) {
    struct Case {
        float frameSigma;
        float gain;
    };
    // The profile stays at sigma 5, so the gain is the frame's sigma over 5: 7.5 / 5 = 1.5 and 3.5
    // / 5 = 0.7.
    for (const Case k : {Case{5.0f, 1.0f}, Case{7.5f, 1.5f}, Case{3.5f, 0.7f}}) {
        SCOPED_TRACE(k.frameSigma);
        Scene s(5.0f, k.frameSigma);
        float gains[3];
        ASSERT_TRUE(analyseFrameNoise(s.instance, s.frame, nullptr, 2, gains));
        for (int p = 0; p < 3; ++p) EXPECT_NEAR(gains[p], k.gain, 0.12f * k.gain) << p;
    }
}

TEST(AnalyseFrameNoise, UnmeasurableOrCancelledGivesNoGains) {
    Scene s;
    float gains[3];
    // The same frame as second image: no difference, so no block shows independent noise.
    ASSERT_TRUE(analyseFrameNoise(s.instance, s.frame, &s.frame, 1, gains));
    // A gain of -1 marks a channel that could not be measured. The call still returns true, so its
    // result alone does not say that gains exist.
    for (float g : gains) EXPECT_EQ(g, -1.0f);
    // One brightness band only: the scale estimate needs two.
    Image flat;
    sample_frames::flatNoiseImage(flat, 128, 128, 120.0f, 5.0f, 40, ImageBitDepth::UInt8);
    ASSERT_TRUE(analyseFrameNoise(s.instance, flat, nullptr, 1, gains));
    for (float g : gains) EXPECT_EQ(g, -1.0f);
    Image tiny;
    sample_frames::flatNoiseImage(tiny, 12, 12, 120.0f, 5.0f, 40, ImageBitDepth::UInt8);
    ASSERT_TRUE(analyseFrameNoise(s.instance, tiny, nullptr, 1, gains));
    for (float g : gains) EXPECT_EQ(g, -1.0f);

    // A cancel makes the call return false, unlike a frame with nothing to measure. It comes after
    // the other cases because they need this instance uncancelled.
    s.instance.requestCancel();
    EXPECT_FALSE(analyseFrameNoise(s.instance, s.frame, nullptr, 1, gains));
    for (float g : gains) EXPECT_EQ(g, -1.0f);
    FilterInstance underived;
    EXPECT_FALSE(analyseFrameNoise(underived, s.frame, nullptr, 1, gains));
}

TEST(AnalyseFrameNoise, ASecondFrameWithIndependentNoiseKeepsTheBlocks) {
    Scene s;
    const Scene other(5.0f, 5.0f, 33);  // the same picture with other noise
    float gains[3], paired[3];
    ASSERT_TRUE(analyseFrameNoise(s.instance, s.frame, nullptr, 1, gains));
    ASSERT_TRUE(analyseFrameNoise(s.instance, s.frame, &other.frame, 1, paired));
    for (int p = 0; p < 3; ++p) {
        // Above 0 rules out the -1 of an unmeasured channel.
        EXPECT_GT(paired[p], 0.0f) << p;
        EXPECT_NEAR(paired[p], gains[p], 0.1f) << p;
    }
}

}  // namespace
}  // namespace brelka
