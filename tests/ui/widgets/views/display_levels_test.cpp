// The drawers' viewer-mode names and display transform by class at level adjustments 0, 50
// and 100, with 16-bit source levels on the 0..255 scale.
#include "ui/widgets/views/display_levels.h"

#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brelka {
namespace {

// Checks how a viewer mode and a level from 0 to 100 become a scale and an offset per channel,
// where a sample s is shown as s * scale + offset. The mode selects a display class, and the class
// decides where the input range comes from: the source image, a fixed range, or the low and high
// levels stored with a frequency image. The expected values are worked out from those input and
// output ranges.
TEST(ViewerModes, NamesAndClasses) {
    // The index is the mode number, and the loop below runs to kViewerModeCount, so a new mode
    // needs its name here or the loop reads past the end.
    const char* names[] = {"Normal",  "R",      "G",      "B",       "Y",      "Cr",     "Cb",
                           "Y High",  "Y Mid",  "Y Low",  "Cr High", "Cr Mid", "Cr Low", "Cb High",
                           "Cb Mid",  "Cb Low", "Y Enhanced", "Cr Enhanced", "Cb Enhanced"};
    for (int m = 0; m < kViewerModeCount; ++m) EXPECT_EQ(channelName(m), QLatin1String(names[m])) << m;
    EXPECT_TRUE(channelName(19).isEmpty());
    EXPECT_TRUE(channelName(-1).isEmpty());
    EXPECT_EQ(displayClassOf(0), DisplayClass::Full);
    EXPECT_EQ(displayClassOf(2), DisplayClass::GreenTint);
    EXPECT_EQ(displayClassOf(6), DisplayClass::CbChroma);
    EXPECT_EQ(displayClassOf(16), DisplayClass::FullBand);
    EXPECT_EQ(displayClassOf(17), DisplayClass::CrBand);
    EXPECT_EQ(displayClassOf(19), DisplayClass::None);
}

// Fills a 2 x 1 image with `low` and `high` in every plane.
void fill(Image& image, ImageBitDepth depth, float low, float high) {
    image.Allocate(2, 1, depth, false);
    for (int p = 0; p < 3; ++p) {
        // The sample type has to match the depth given to Allocate(). With just two samples, `low`
        // and `high` are the exact minimum and maximum of each plane.
        if (depth == ImageBitDepth::UInt16) {
            image.planeAs<uint16_t>(p)[0] = uint16_t(low);
            image.planeAs<uint16_t>(p)[1] = uint16_t(high);
        } else if (depth == ImageBitDepth::UInt8) {
            image.planeAs<uint8_t>(p)[0] = uint8_t(low);
            image.planeAs<uint8_t>(p)[1] = uint8_t(high);
        } else {
            image.planeAs<float>(p)[0] = low;
            image.planeAs<float>(p)[1] = high;
        }
    }
}

TEST(DisplayLevels, NeutralAdjustmentIsTheIdentityForTheFullClasses) {
    Image image;
    fill(image, ImageBitDepth::UInt8, 10, 200);
    for (int mode : {0, 4}) {
        // The samples span only 10 to 200, so an identity here also shows that level 50 does not
        // stretch the image to its own range.
        const DisplayLevels d = computeDisplayLevels(mode, 50, &image, nullptr);
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(d.scale[c], 1.0f);
            EXPECT_FLOAT_EQ(d.offset[c], 0.0f);
        }
    }
    // A tint class keeps its dimmed channels' ranges: 201 / 256.
    const DisplayLevels red = computeDisplayLevels(1, 50, &image, nullptr);
    EXPECT_FLOAT_EQ(red.scale[0], 1.0f);
    EXPECT_FLOAT_EQ(red.scale[1], 201.0f / 256.0f);
}

TEST(DisplayLevels, AdjustmentsStretchTheSourceRangeOnTheDisplayScale) {
    // The input ends are widened by half a step, hence the + 1 and the - 0.5. For 20 to 220 at
    // level 0, F is 154 and G is 220, so the scale is 224 / 67 = 3.343 and the offset -513.69:
    // 220.5 lands on 223.5, and samples well below 154 fall under 0.
    const auto check = [](Image& image, float lo, float hi) {
        const DisplayLevels dark = computeDisplayLevels(0, 0, &image, nullptr);
        // k = 1: input hi - 0.33 (hi - lo) .. hi, output -0.5 .. 223.5.
        const float F = hi - 0.33f * (hi - lo), G = hi;
        EXPECT_FLOAT_EQ(dark.scale[0], 224.0f / (G - F + 1));
        EXPECT_FLOAT_EQ(dark.offset[0], -0.5f - (F - 0.5f) * dark.scale[0]);
        const DisplayLevels bright = computeDisplayLevels(0, 100, &image, nullptr);
        // k = 1: input lo .. lo + 0.33 (hi - lo), output 31.5 .. 255.5.
        const float F2 = lo, G2 = lo + 0.33f * (hi - lo);
        EXPECT_FLOAT_EQ(bright.scale[0], 224.0f / (G2 - F2 + 1));
        EXPECT_FLOAT_EQ(bright.offset[0], 31.5f - (F2 - 0.5f) * bright.scale[0]);
    };
    Image bytes;
    fill(bytes, ImageBitDepth::UInt8, 20, 220);
    check(bytes, 20, 220);
    Image floats;
    fill(floats, ImageBitDepth::Float, 20, 220);
    check(floats, 20, 220);
    // 16-bit: 65535 is 255 on the display scale, not 257.
    Image words;
    fill(words, ImageBitDepth::UInt16, 0, 65535);
    check(words, 0, 255);
}

TEST(DisplayLevels, ChromaAndBandClasses) {
    const DisplayLevels cr = computeDisplayLevels(5, 50, nullptr, nullptr);
    // The input range is fixed, so no image is needed. A sample of 0 lands on the offset, 143.5,
    // the middle of the output range 31.5 to 255.5.
    EXPECT_FLOAT_EQ(cr.scale[0], 224.0f / 129);
    EXPECT_FLOAT_EQ(cr.offset[0], (255.5f + 31.5f) / 2);
    const DisplayLevels cbOff = computeDisplayLevels(6, 0, nullptr, nullptr);
    // With scale 0 every sample shows as the same 135.5.
    EXPECT_FLOAT_EQ(cbOff.scale[2], 0.0f);
    EXPECT_FLOAT_EQ(cbOff.offset[2], (255.5f + 15.5f) / 2);

    // Without a frequency image the input range is -0.5 .. 255.5: identity at 50.
    const DisplayLevels band = computeDisplayLevels(7, 50, nullptr, nullptr);
    EXPECT_FLOAT_EQ(band.scale[0], 1.0f);
    EXPECT_NEAR(band.offset[0], 0.0f, 1e-4);
    ImageWithLevels freq;
    freq.Allocate(2, 1, ImageBitDepth::Float, false);
    freq.lowLevels[1] = -20;
    freq.highLevels[1] = 20;
    // The output is 256 * f wide around 127.5, and the input width is 40 without the extra half
    // steps. At level 50 the scale is 256 / 40 = 6.4 and the offset 127.5 - 128 + 20 * 6.4 =
    // 127.5. The samples of `freq` are never filled: the stored levels alone decide.
    for (const auto& [level, f] : {std::pair{0, 1.0f / 3}, std::pair{50, 1.0f}, std::pair{100, 3.0f}}) {
        const DisplayLevels d = computeDisplayLevels(8, level, nullptr, &freq);  // plane 1
        const float half = 256 * f / 2;
        EXPECT_NEAR(d.scale[0], 2 * half / 40, 1e-4) << level;
        EXPECT_NEAR(d.offset[0], 127.5f - half + 20 * d.scale[0], 1e-3) << level;
    }
    // Equal stored levels become low + 1 .. high - 1.
    freq.lowLevels[2] = freq.highLevels[2] = 5;
    const DisplayLevels equal = computeDisplayLevels(9, 50, nullptr, &freq);
    EXPECT_FLOAT_EQ(equal.scale[0], 256.0f / -2.0f);
    // Mode 19 and above.
    const DisplayLevels other = computeDisplayLevels(19, 100, nullptr, nullptr);
    EXPECT_FLOAT_EQ(other.scale[1], 2.0f);
    EXPECT_FLOAT_EQ(other.offset[1], 128.0f);
}

}  // namespace
}  // namespace brelka
