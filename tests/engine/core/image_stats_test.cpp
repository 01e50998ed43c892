// Image statistics: means, minimum and maximum, the blank test and dominant levels.
#include "engine/core/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace brelka {
namespace {

// Sample must match the depth the image was allocated with, and values may hold at most width *
// height entries, as nothing is checked here. The invalidation belongs to the write: statistics
// are cached by content and would otherwise answer for the old samples.
template <class Sample>
void fillPlane(Image& image, int p, const std::vector<Sample>& values) {
    Sample* d = image.planeAs<Sample>(p);
    for (size_t i = 0; i < values.size(); ++i) d[i] = values[i];
    image.InvalidateHashes();
}

// Callers name Sample explicitly, because a literal such as 255 would deduce int and address the
// plane with the wrong sample size.
template <class Sample>
void fillConstant(Image& image, int p, Sample value) {
    fillPlane(image, p, std::vector<Sample>(size_t(image.width() * image.height()), value));
}

TEST(ImageStats, PlaneMeansOnTheByteScale) {
    Image words;
    ASSERT_TRUE(words.Allocate(2, 2, ImageBitDepth::UInt16, false));
    fillPlane<uint16_t>(words, 0, {0, 257, 514, 771});       // mean 1.5 * 257
    fillPlane<uint16_t>(words, 1, {65535, 65535, 65535, 65535});
    // The mean is 2.5 on the 16-bit scale, about 0.0097 on the byte scale. It must survive as a
    // fraction, so nothing is rounded to whole levels.
    fillPlane<uint16_t>(words, 2, {1, 2, 3, 4});
    float m[3] = {};
    words.PlaneMeans(m[0], m[1], m[2]);
    EXPECT_FLOAT_EQ(m[0], 1.5f);
    EXPECT_FLOAT_EQ(m[1], 255.0f);
    EXPECT_FLOAT_EQ(m[2], 2.5f / 257.0f);

    Image floats;
    ASSERT_TRUE(floats.Allocate(3, 1, ImageBitDepth::Float, true));
    // Float samples are averaged as they are, without clamping to 0..255: -10 + 20 + 300.5 gives
    // 310.5, or 103.5 for each of three samples. The image is mono, so plane 2 reports the same
    // mean.
    fillPlane<float>(floats, 0, {-10.0f, 20.0f, 300.5f});
    floats.PlaneMeans(m[0], m[1], m[2]);
    EXPECT_FLOAT_EQ(m[0], 310.5f / 3.0f);
    EXPECT_FLOAT_EQ(m[2], 310.5f / 3.0f);

    // Without planes the outputs are not written at all, so callers have to preset them.
    Image empty;
    float untouched = -1.0f;
    empty.PlaneMeans(untouched, untouched, untouched);
    EXPECT_EQ(untouched, -1.0f);
}

// The scan starts with a minimum of 255 and a maximum of 0 and only moves them outwards. A plane
// of 300 therefore reports 255 and 300, and a plane of -20 reports -20 and 0.
TEST(ImageStats, MinMaxScanFromTheScaleEnds) {
    struct Case {
        ImageBitDepth depth;
        float value;
        float expectedMin, expectedMax;
    };
    const Case cases[] = {
        {ImageBitDepth::Float, 300.0f, 255.0f, 300.0f},    // never a minimum above 255
        {ImageBitDepth::Float, -20.0f, -20.0f, 0.0f},      // never a maximum below 0
        {ImageBitDepth::Float, 100.0f, 100.0f, 100.0f},
        {ImageBitDepth::UInt16, 0.0f, 0.0f, 0.0f},
        {ImageBitDepth::UInt16, 65535.0f, 65535.0f, 65535.0f},
        {ImageBitDepth::UInt8, 255.0f, 255.0f, 255.0f},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.Allocate(5, 3, c.depth, true));
        // The value is written in the plane's own type. The integer rows of the table hold whole
        // numbers within range, so the casts lose nothing.
        switch (c.depth) {
            case ImageBitDepth::UInt8: fillConstant<uint8_t>(image, 0, uint8_t(c.value)); break;
            case ImageBitDepth::UInt16: fillConstant<uint16_t>(image, 0, uint16_t(c.value)); break;
            case ImageBitDepth::Float: fillConstant<float>(image, 0, c.value); break;
        }
        float lo = 0, hi = 0;
        image.MinMax(lo, hi);
        EXPECT_EQ(lo, c.expectedMin) << c.value;
        EXPECT_EQ(hi, c.expectedMax) << c.value;
        // The image is mono, so plane 2 answers from the shared plane, using the result that
        // MinMax just stored.
        EXPECT_EQ(image.minValue(2), c.expectedMin);
    }
}

TEST(ImageStats, MinMaxPerPlaneAndCachedByContent) {
    Image image;
    ASSERT_TRUE(image.Allocate(4, 1, ImageBitDepth::UInt8, false));
    fillPlane<uint8_t>(image, 0, {10, 20, 30, 40});
    fillPlane<uint8_t>(image, 1, {5, 5, 5, 5});
    fillPlane<uint8_t>(image, 2, {200, 0, 7, 9});
    float lo = 0, hi = 0;
    // The overall result takes the extremes across the planes; here plane 2 supplies both, 0 and
    // 200. The same call also fills the per-plane values read below.
    image.MinMax(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 200.0f);
    EXPECT_EQ(image.minValue(0), 10.0f);
    EXPECT_EQ(image.maxValue(0), 40.0f);
    EXPECT_EQ(image.maxValue(1), 5.0f);

    // A change without invalidation keeps the cached values; with it they follow.
    image.planeAs<uint8_t>(0)[0] = 1;
    image.PlaneMinMax();
    EXPECT_EQ(image.minValue(0), 10.0f);
    image.InvalidateHashes();
    image.PlaneMinMax();
    EXPECT_EQ(image.minValue(0), 1.0f);

    // After a release both ends read 0, not the scan's starting pair of 255 and 0.
    ASSERT_TRUE(image.Release());
    image.PlaneMinMax();
    EXPECT_EQ(image.minValue(0), 0.0f);
    EXPECT_EQ(image.maxValue(2), 0.0f);
}

// Blank means that all samples of the plane are equal and at least at a limit: 250 for 8-bit and
// float, 64000 for 16-bit. The 16-bit limit is 250 * 256, slightly below 250 on the 257 scale,
// which would be 64250.
TEST(ImageStats, BlankTest) {
    struct Case {
        const char* name;
        ImageBitDepth depth;
        float level;
        int64_t changedIndex;  // -1: none
        bool hasContent;
    };
    const Case cases[] = {
        {"8-bit white", ImageBitDepth::UInt8, 255, -1, false},
        {"8-bit 250", ImageBitDepth::UInt8, 250, -1, false},
        {"8-bit 249", ImageBitDepth::UInt8, 249, -1, true},
        {"8-bit first row differs", ImageBitDepth::UInt8, 255, 3, true},
        {"8-bit last row differs", ImageBitDepth::UInt8, 255, 6 * 4 - 1, true},
        {"16-bit 64000", ImageBitDepth::UInt16, 64000, -1, false},
        {"16-bit 63999", ImageBitDepth::UInt16, 63999, -1, true},
        {"float 250", ImageBitDepth::Float, 250, -1, false},
        {"float middle row differs", ImageBitDepth::Float, 300, 6 * 2 + 5, true},
        {"float 249.5", ImageBitDepth::Float, 249.5f, -1, true},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.Allocate(6, 4, c.depth, false));
        // The 6 x 4 samples of one plane. The changed positions in the table cover its first row,
        // its third row (index 17) and its very last sample (index 23).
        const size_t n = 24;
        switch (c.depth) {
            case ImageBitDepth::UInt8: {
                std::vector<uint8_t> v(n, uint8_t(c.level));
                // 254 is itself above the limit of 250, so only the difference from its neighbours
                // can make this content.
                if (c.changedIndex >= 0) v[c.changedIndex] = 254;
                fillPlane(image, 0, v);
                break;
            }
            case ImageBitDepth::UInt16: {
                std::vector<uint16_t> v(n, uint16_t(c.level));
                if (c.changedIndex >= 0) v[c.changedIndex] = 1;
                fillPlane(image, 0, v);
                break;
            }
            case ImageBitDepth::Float: {
                std::vector<float> v(n, c.level);
                // 300 becomes 300.5, again far above the limit: a small deviation in a bright
                // plane counts.
                if (c.changedIndex >= 0) v[c.changedIndex] += 0.5f;
                fillPlane(image, 0, v);
                break;
            }
        }
        EXPECT_EQ(image.HasContent(), c.hasContent) << c.name;
    }

    // Only plane 0 counts, the answer follows the content, and no planes means no content.
    Image image;
    ASSERT_TRUE(image.Allocate(3, 3, ImageBitDepth::UInt8, false));
    fillConstant<uint8_t>(image, 0, 255);
    fillConstant<uint8_t>(image, 1, 3);
    EXPECT_FALSE(image.HasContent());
    // Index 8 is the last sample of the 3 x 3 plane, so the scan has to reach the end to see it.
    image.planeAs<uint8_t>(0)[8] = 0;
    image.InvalidateHashes();
    EXPECT_TRUE(image.HasContent());
    ASSERT_TRUE(image.Release());
    EXPECT_FALSE(image.HasContent());
}

// The fullest histogram bin of each plane gives the share. It is reported if the bin holds a
// majority, or if no samples lie below it or none above it; otherwise the answer is 0.
TEST(ImageStats, DominantLevelShares) {
    // No share can be -1, so an output left unwritten shows up.
    float s[3] = {-1, -1, -1};

    // An 8-bit plane with 60 % of its samples at one level: a majority.
    Image bytes;
    ASSERT_TRUE(bytes.Allocate(10, 1, ImageBitDepth::UInt8, false));
    fillPlane<uint8_t>(bytes, 0, {7, 7, 7, 7, 7, 7, 1, 2, 200, 201});
    // 40 %: no majority, samples on both sides -> 0.
    fillPlane<uint8_t>(bytes, 1, {7, 7, 7, 7, 1, 2, 3, 200, 201, 202});
    // 40 % at the lowest level with everything else above it: one side empty.
    fillPlane<uint8_t>(bytes, 2, {0, 0, 0, 0, 1, 2, 3, 200, 201, 202});
    bytes.DominantLevelShares(s[0], s[1], s[2]);
    EXPECT_FLOAT_EQ(s[0], 0.6f);
    // Level 7 holds four of ten, with 1, 2 and 3 below it and 200 to 202 above.
    EXPECT_EQ(s[1], 0.0f);
    EXPECT_FLOAT_EQ(s[2], 0.4f);

    // Ties go to the lowest bin; 16-bit samples count by their high byte.
    Image words;
    ASSERT_TRUE(words.Allocate(7, 1, ImageBitDepth::UInt16, true));
    // Bins 0x0A and 0x14 hold three each. With 0x0A: one below, three above -> 0 (with
    // 0x14 it would be four below, none above -> 3/7).
    fillPlane<uint16_t>(words, 0, {0x0500, 0x0A00, 0x0A10, 0x0AFF, 0x1400, 0x1401, 0x14FE});
    words.DominantLevelShares(s[0], s[1], s[2]);
    EXPECT_EQ(s[0], 0.0f);
    ASSERT_TRUE(words.Allocate(4, 1, ImageBitDepth::UInt16, true));
    // The first three samples share the high byte 0x12 and one has 0x34, so the share is 3 of 4.
    // Compared as full 16-bit values, all four would differ.
    fillPlane<uint16_t>(words, 0, {0x1200, 0x12FF, 0x1234, 0x3401});
    words.DominantLevelShares(s[0], s[1], s[2]);
    EXPECT_FLOAT_EQ(s[0], 0.75f);
    EXPECT_FLOAT_EQ(s[2], 0.75f);

    // A float plane of one value answers 1; values above 255 widen the histogram range.
    Image floats;
    ASSERT_TRUE(floats.Allocate(5, 2, ImageBitDepth::Float, false));
    fillConstant<float>(floats, 0, 42.25f);
    // 300 lies beyond the byte scale, yet the samples still have to land together in one bin.
    fillConstant<float>(floats, 1, 300.0f);
    // The largest sample, 510, stretches the range to 0..510, two levels per bin. The 1.5 tells
    // rounding from truncation: cut down to bin 0 it would raise the share from 0.6 to 0.7.
    fillPlane<float>(floats, 2, {0, 0, 0, 0, 0, 0, 510, 510, 510, 1.5f});
    floats.DominantLevelShares(s[0], s[1], s[2]);
    EXPECT_EQ(s[0], 1.0f);
    EXPECT_EQ(s[1], 1.0f);
    // 1.5 maps to bin rint(1.5 * 255 / 510) = 1: six at bin 0, one at 1, three at 255.
    EXPECT_FLOAT_EQ(s[2], 0.6f);

    // As with the means, an image without planes leaves the outputs alone.
    Image empty;
    s[0] = -1;
    empty.DominantLevelShares(s[0], s[1], s[2]);
    EXPECT_EQ(s[0], -1.0f);
}

}  // namespace
}  // namespace brelka
