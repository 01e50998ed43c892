/*
 * Checks two measurements of an image area: the fractional size class given by its smaller side,
 * and the share of clipped samples in each channel. The first runs through a table of sizes around
 * the class limits. The second fills a 10 x 10 image at each bit depth, then measures the whole,
 * two full rows and a rectangle that overhangs the edge.
 */
#include "engine/profile/sample_area.h"

#include "engine/core/image.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

// Sides of 16, 32, 64 and 256 sit at 1, 2, 3 and 5, with linear steps between: 48 is halfway from
// 32 to 64, so 2.5. Below 16 the position drops straight to 0, and above 256 it stays at 5.
TEST(SizeClassPosition, MapsTheSmallerSideOntoTheClasses) {
    const struct {
        int64_t width, height;
        float position;
    } cases[] = {{15, 1000, 0.0f}, {16, 1000, 1.0f}, {1000, 16, 1.0f}, {24, 24, 1.5f},  {32, 40, 2.0f},
                 {48, 48, 2.5f},   {64, 64, 3.0f},   {192, 300, 4.5f}, {256, 256, 5.0f}, {4000, 3000, 5.0f},
                 {0, 0, 0.0f},     {-5, 100, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(sizeClassPosition(c.width, c.height), c.position) << c.width << "x" << c.height;
    // Just under the last class the value must approach 5 without reaching it: 4 + 127 / 128 is
    // about 4.992.
    EXPECT_LT(sizeClassPosition(255, 300), 5.0f);
    EXPECT_GT(sizeClassPosition(255, 300), 4.99f);
}

TEST(SampleClippedFractions, CountsSamplesAtEitherEndOfTheRange) {
    for (ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        Image image;
        ASSERT_TRUE(image.Allocate(10, 10, depth, false));
        // Float images use the 0 to 255 scale of 8-bit ones, so only 16-bit has another top.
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
                    // Float samples can exceed the top, so 300 checks that values beyond 255 count
                    // as clipped too.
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

}  // namespace
}  // namespace brelka
