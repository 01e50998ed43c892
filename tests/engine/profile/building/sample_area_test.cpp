#include "engine/profile/building/sample_area.h"

#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelka {
namespace {

TEST(SizeClassPosition, MapsTheSmallerSideOntoTheClasses) {
    const struct {
        int64_t width, height;
        float position;
    } cases[] = {{15, 1000, 0.0f}, {16, 1000, 1.0f}, {1000, 16, 1.0f}, {24, 24, 1.5f},  {32, 40, 2.0f},
                 {48, 48, 2.5f},   {64, 64, 3.0f},   {192, 300, 4.5f}, {256, 256, 5.0f}, {4000, 3000, 5.0f},
                 {0, 0, 0.0f},     {-5, 100, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(sizeClassPosition(c.width, c.height), c.position) << c.width << "x" << c.height;
    EXPECT_LT(sizeClassPosition(255, 300), 5.0f);
    EXPECT_GT(sizeClassPosition(255, 300), 4.99f);
}

TEST(SampleClippedFractions, CountsSamplesAtEitherEndOfTheRange) {
    for (ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        Image image;
        ASSERT_TRUE(image.Allocate(10, 10, depth, false));
        const double top = depth == ImageBitDepth::UInt16 ? 65535.0 : 255.0;
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 100; ++i) {
                // Channel 0: none clipped; 1: the first 40 samples at the top; 2: the first 20 at 0.
                double v = 100.0 * top / 255.0;
                if (c == 1 && i < 40) v = top;
                if (c == 2 && i < 20) v = 0.0;
                if (c == 0 && i == 0) v = top - 1.0;  // just below the top is not clipped
                switch (depth) {
                    case ImageBitDepth::UInt8: image.planeAs<uint8_t>(c)[i] = static_cast<uint8_t>(v); break;
                    case ImageBitDepth::UInt16: image.planeAs<uint16_t>(c)[i] = static_cast<uint16_t>(v); break;
                    case ImageBitDepth::Float: image.planeAs<float>(c)[i] = static_cast<float>(c == 1 && i < 40 ? 300.0 : v); break;
                }
            }
        }
        const auto whole = sampleClippedFractions(image);
        EXPECT_FLOAT_EQ(whole[0], 0.0f);
        EXPECT_FLOAT_EQ(whole[1], 0.4f);
        EXPECT_FLOAT_EQ(whole[2], 0.2f);
        // Rows 2..3 hold samples 20..39: channel 1 fully clipped there, channel 2 not at all.
        const auto rows = sampleClippedFractions(image, 0, 2, 10, 2);
        EXPECT_FLOAT_EQ(rows[1], 1.0f);
        EXPECT_FLOAT_EQ(rows[2], 0.0f);
        // A rectangle that leaves the image measures nothing.
        const auto outside = sampleClippedFractions(image, 5, 5, 6, 2);
        EXPECT_FLOAT_EQ(outside[1], 0.0f);
    }
}

// ---- sampleQuality ------------------------------------------------------------------------

// A record whose first `entries` band entries hold the level, reference and weights given.
NoiseParameters recordWith(int entries, float level, float reference, std::initializer_list<float> weights) {
    NoiseParameters r;
    for (int b = 0; b < entries; ++b) {
        r.analysis[analysis_index::entry(b, analysis_index::kEntryLevel)] = level;
        r.analysis[analysis_index::entry(b, analysis_index::kEntryReference)] = reference;
        int k = 0;
        for (float w : weights) r.analysis[analysis_index::entry(b, analysis_index::kEntryWeights + k++)] = w;
    }
    return r;
}

TEST(SampleQuality, WalksTheEntriesWithTheChannelsThresholds) {
    const struct {
        const char* name;
        NoiseParameters record;
        bool used;
        float quality;
    } cases[] = {
        {"no entry", NoiseParameters(), true, 1.0f},
        {"first level below the limit", recordWith(3, 0.000005f, 1.0f, {0.1f}), true, 1.0f},
        {"plain noise", recordWith(4, 1.0f, 1.0f, {0.2f, 0.1f, 0.05f}), true, 1.0f},
        // e = 5.4 / 1.8 = 3 for a used channel, 2 for one not used (d = 2.7).
        {"level well above the noise", recordWith(2, 5.4f, 1.0f, {0.1f}), true, 3.0f},
        {"level well above the noise, unused", recordWith(2, 5.4f, 1.0f, {0.1f}), false, 2.0f},
        // g = max over k of |w_k| / (0.3 x 0.6^k): w_1 = 0.36 gives 2.
        {"heterogeneous", recordWith(1, 1.0f, 1.0f, {0.3f, 0.36f, 0.01f}), true, 2.0f},
        // The walk of the weights stops at the first negative (unset) one.
        {"unset weight stops", recordWith(1, 1.0f, 1.0f, {0.3f, -1.0f, 5.0f}), true, 1.0f},
        {"no reference", recordWith(1, 1.0f, 0.0f, {0.1f}), true, 10000.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(sampleQuality(c.record, c.used), c.quality) << c.name;

    // The mean over the walked entries: 3 entries of quality 3, then one below the limit.
    NoiseParameters mixed = recordWith(3, 5.4f, 1.0f, {0.1f});
    mixed.analysis[analysis_index::entry(3, analysis_index::kEntryLevel)] = 0.0f;
    mixed.analysis[analysis_index::entry(4, analysis_index::kEntryLevel)] = 100.0f;
    EXPECT_FLOAT_EQ(sampleQuality(mixed, true), 3.0f);
}

TEST(SampleQuality, NoiseIsUniformAndTextureIsNot) {
    GrowingMemoryStack stack;
    for (uint32_t seed : {1u, 2u, 3u}) {
        auto noise = sample_frames::noisePlane(128, 128, 90.0f, 5.0f, seed);
        auto textured = noise;
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x) textured[y * 128 + x] += sample_frames::texture(x, y, 40.0f);
        NoiseParameters a, b;
        ASSERT_TRUE(analyseNoise(noise.data(), 128, 128, areaAnalysisOptions(), a, stack));
        ASSERT_TRUE(analyseNoise(textured.data(), 128, 128, areaAnalysisOptions(), b, stack));
        EXPECT_LT(sampleQuality(a, true), kUniformQualityLimit) << seed;
        EXPECT_GE(sampleQuality(b, true), kUniformQualityLimit) << seed;
        // The thresholds of a channel not used are more lenient.
        EXPECT_LE(sampleQuality(b, false), sampleQuality(b, true)) << seed;
    }
}

// ---- checkSampleArea ----------------------------------------------------------------------

struct Check {
    uint8_t uniform[3] = {7, 7, 7};
    float magnitude = -1.0f;
    float scales[kSampleScales] = {-1, -1, -1, -1, -1};
};

Check checkAll(FilterInstance& instance, const Image& image) {
    Check c;
    checkSampleArea(instance, image, &c.uniform[0], &c.uniform[1], &c.uniform[2], &c.magnitude, c.scales);
    return c;
}

TEST(CheckSampleArea, AreasUnderSixteenPixelsKeepTheDefaults) {
    FilterInstance instance;
    Image small;
    sample_frames::Region busy{0, 0, 15, 200, 100.0f, 5.0f, 60.0f};
    sample_frames::fillImage(small, 15, 200, ImageBitDepth::UInt8, {busy}, 2);
    const Check c = checkAll(instance, small);
    for (uint8_t u : c.uniform) EXPECT_EQ(u, 1);
    EXPECT_EQ(c.magnitude, 0.0f);
    EXPECT_EQ(c.scales[0], -1.0f);  // not measured, not written
    // Every output may be left out.
    checkSampleArea(instance, small, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(CheckSampleArea, MeasuresNoiseAndJudgesUniformity) {
    for (int32_t model : {0, 1, 2}) {
        DeviceNoiseProfile profile;
        profile.noiseModel.channelMode = model;
        FilterInstance instance;
        instance.setProfile(&profile);
        Image flat, strong, busy;
        sample_frames::flatNoiseImage(flat, 160, 128, 110.0f, 3.0f, 5, ImageBitDepth::UInt16);
        sample_frames::flatNoiseImage(strong, 160, 128, 110.0f, 6.0f, 5, ImageBitDepth::UInt16);
        sample_frames::Region textured{0, 0, 160, 128, 110.0f, 3.0f, 40.0f};
        sample_frames::fillImage(busy, 160, 128, ImageBitDepth::UInt16, {textured}, 5);

        const Check a = checkAll(instance, flat);
        const Check b = checkAll(instance, strong);
        const Check t = checkAll(instance, busy);
        SCOPED_TRACE(model);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a.uniform[c], 1) << c;
        EXPECT_EQ(t.uniform[0], 0);
        // The magnitude is the root of the squared scale magnitudes; noise of twice the
        // sigma doubles every one of them.
        double sum = 0.0;
        for (float s : a.scales) sum += double(s) * s;
        EXPECT_NEAR(a.magnitude, std::sqrt(sum), 1e-4 * a.magnitude);
        EXPECT_NEAR(b.magnitude / a.magnitude, 2.0, 0.1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.scales[k] / a.scales[k], 2.0, 0.2) << k;
        // Finer scales hold more of white noise.
        EXPECT_GT(a.scales[0], a.scales[1]);
    }
}

}  // namespace
}  // namespace brelka
