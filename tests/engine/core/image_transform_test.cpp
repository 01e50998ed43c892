// Image conversions: crop with conversion, box-filter resize, field layouts, gamma and
// float planes.
#include "engine/core/image.h"

#include "engine/runtime/memory_stack.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace brelka {
namespace {

using testing::FatalReportRecorder;

// Sample value of plane p at (x, y) used by the fixtures: distinct per position and plane.
int sampleAt(int p, int64_t x, int64_t y) { return int((x * 3 + y * 17 + p * 50) % 251); }

// Writes sampleAt(p, x, y) * scale into every colour plane and, if present, the fourth plane.
// Sample has to match the bit depth the image was allocated with, as the planes are written
// through typed pointers. The product must also fit: the largest sample is 250, so a 16-bit scale
// of 257 gives at most 64250.
template <class Sample>
void fillPositions(Image& image, Sample scale = Sample(1)) {
    const int planes = image.colourPlaneCount() + (image.hasFourthPlane() ? 1 : 0);
    for (int k = 0; k < planes; ++k) {
        // The loop counter is dense but the fourth plane has its own index, so the step after the
        // last colour plane maps to kFourthPlane.
        const int p = k < image.colourPlaneCount() ? k : Image::kFourthPlane;
        Sample* d = image.planeAs<Sample>(p);
        for (int64_t y = 0; y < image.height(); ++y) {
            for (int64_t x = 0; x < image.width(); ++x) {
                d[y * image.width() + x] = static_cast<Sample>(sampleAt(p, x, y) * scale);
            }
        }
    }
    // The samples went in through raw pointers, so hashes remembered from earlier content are
    // dropped here; the tests compare ContentHash before and after changes.
    image.InvalidateHashes();
}

TEST(ImageTransform, CropConvertEveryPlane) {
    Image source;
    ASSERT_TRUE(source.Allocate(20, 10, ImageBitDepth::UInt8, false, true));
    fillPositions<uint8_t>(source);

    Image crop;
    ASSERT_TRUE(source.CropConvert(3, 2, 7, 5, crop, ImageBitDepth::UInt16));
    EXPECT_EQ(crop.width(), 7);
    EXPECT_EQ(crop.height(), 5);
    EXPECT_EQ(crop.bitDepth(), ImageBitDepth::UInt16);
    EXPECT_TRUE(crop.hasFourthPlane());
    for (int p : {0, 1, 2, Image::kFourthPlane}) {
        const uint16_t* d = crop.planeAs<uint16_t>(p);
        for (int64_t y = 0; y < 5; ++y) {
            for (int64_t x = 0; x < 7; ++x) {
                // Widening from 8 to 16 bits multiplies by 256. Crop sample (0, 0) of plane 0
                // comes from source (3, 2): 9 + 34 = 43, stored as 11008.
                ASSERT_EQ(d[y * 7 + x], sampleAt(p, x + 3, y + 2) * 256) << p << " " << x << "," << y;
            }
        }
    }

    // A destination that keeps its buffers does not keep the hash of its old content.
    const uint64_t before = crop.ContentHash();
    // Same size and depth as before, with the origin one column further right. Each sample moves
    // by 3 modulo 251, so the content differs everywhere and an unchanged hash could only be a
    // stale one.
    ASSERT_TRUE(source.CropConvert(4, 2, 7, 5, crop, ImageBitDepth::UInt16));
    EXPECT_NE(crop.ContentHash(), before);

    // The whole image to float.
    Image whole;
    ASSERT_TRUE(source.CropConvert(0, 0, 20, 10, whole, ImageBitDepth::Float));
    // Conversion to float keeps the 8-bit value without scaling. The last sample of plane 2 is (57
    // + 153 + 100) % 251 = 59, so 59.0f is expected.
    EXPECT_EQ(whole.planeAs<float>(2)[10 * 20 - 1], float(sampleAt(2, 19, 9)));
}

TEST(ImageTransform, CropOutsideTheImageIsRefused) {
    Image source;
    ASSERT_TRUE(source.Allocate(8, 8, ImageBitDepth::Float, true));
    Image crop;
    ASSERT_TRUE(crop.Allocate(2, 2, ImageBitDepth::UInt8, false));
    // Kept to show that a refused crop neither frees nor replaces the buffers of its destination.
    const void* plane = crop.plane(0);
    FatalReportRecorder recorder;
    struct Rect { int64_t x, y, w, h; };
    // Each rectangle breaks one bound of the 8 x 8 source: a negative start, 9 columns, 7 + 2 = 9
    // columns, 4 + 5 = 9 rows, and a negative width. With x at INT64_MAX the sum x + w does not
    // fit in 64 bits, so the bounds check must not depend on that sum.
    for (const Rect r : {Rect{-1, 0, 2, 2}, Rect{0, 0, 9, 1}, Rect{7, 7, 2, 1}, Rect{0, 4, 1, 5},
                         Rect{INT64_MAX, 0, 2, 1}, Rect{0, 0, -1, 1}}) {
        EXPECT_FALSE(source.CropConvert(r.x, r.y, r.w, r.h, crop, ImageBitDepth::UInt8));
    }
    // An image cannot be its own crop destination, even where size and depth would be acceptable.
    EXPECT_FALSE(source.CropConvert(0, 0, 2, 2, source, ImageBitDepth::Float));
    // Six rectangles and the crop onto itself, one report each.
    EXPECT_EQ(recorder.reports().size(), 7u);
    EXPECT_EQ(crop.plane(0), plane);
    EXPECT_EQ(crop.width(), 2);

    Image empty;
    // A source without planes gives false and leaves the destination as it was. The report count
    // was compared earlier, so this call is not part of it.
    EXPECT_FALSE(empty.CropConvert(0, 0, 1, 1, crop, ImageBitDepth::UInt8));
    EXPECT_EQ(crop.width(), 2);
}

// Block i starts at i * sourceWidth / targetWidth in integer arithmetic and ends where the next
// one starts. For 10 to 4 that is 0, 2 (from 2.5), 5, 7 (from 7.5) and 10, so blocks of two and
// three columns alternate.
TEST(ImageTransform, BoxFilterBoundaries) {
    // Width 10 to 4: blocks start at 0, 2, 5, 7 (and end at 10).
    Image source;
    ASSERT_TRUE(source.Allocate(10, 1, ImageBitDepth::UInt8, true));
    const uint8_t row[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 91};
    std::memcpy(source.plane(0), row, 10);
    Image small;
    ASSERT_TRUE(source.DownscaleTo(small, 4, 1));
    const uint8_t* s = small.planeAs<uint8_t>(0);
    EXPECT_EQ(s[0], 5);   // (0 + 10) / 2
    EXPECT_EQ(s[1], 30);  // (20 + 30 + 40) / 3
    EXPECT_EQ(s[2], 55);  // (50 + 60) / 2
    EXPECT_EQ(s[3], 80);  // (70 + 80 + 91) / 3 = 80.33, truncated

    // Enlarging 2 to 4 columns repeats each column (blocks 0, 0, 1, 1: empty ones take
    // their start); the same holds for the rows.
    Image tiny;
    ASSERT_TRUE(tiny.Allocate(2, 2, ImageBitDepth::Float, false, true));
    // Halves are exact in binary floating point, so the enlarged samples can be compared with
    // plain equality.
    fillPositions<float>(tiny, 0.5f);
    Image large;
    ASSERT_TRUE(tiny.DownscaleTo(large, 4, 4));
    EXPECT_TRUE(large.hasFourthPlane());
    for (int p : {0, 1, 2, Image::kFourthPlane}) {
        const float* d = large.planeAs<float>(p);
        for (int64_t y = 0; y < 4; ++y) {
            for (int64_t x = 0; x < 4; ++x) {
                ASSERT_EQ(d[y * 4 + x], sampleAt(p, x / 2, y / 2) * 0.5f) << p << " " << x << "," << y;
            }
        }
    }
}

TEST(ImageTransform, BoxFilterMeansOfBlocks) {
    // 16-bit, 6 x 4 to 3 x 2: each output is the truncated mean of a 2 x 2 block.
    Image source;
    ASSERT_TRUE(source.Allocate(6, 4, ImageBitDepth::UInt16, false));
    // The factor 257 spreads the samples over the 16-bit range, so the sum of a block can exceed
    // 65535 and needs a wider accumulator.
    fillPositions<uint16_t>(source, uint16_t(257));
    Image half;
    ASSERT_TRUE(source.DownscaleTo(half, 3, 2));
    for (int p = 0; p < 3; ++p) {
        const uint16_t* d = half.planeAs<uint16_t>(p);
        for (int64_t y = 0; y < 2; ++y) {
            for (int64_t x = 0; x < 3; ++x) {
                int64_t sum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) sum += sampleAt(p, 2 * x + dx, 2 * y + dy) * 257;
                }
                // For plane 0 the first block holds 0, 3, 17 and 20. Their sum 40 times 257 is
                // 10280, and a quarter of that is 2570.
                ASSERT_EQ(d[y * 3 + x], sum / 4) << p << " " << x << "," << y;
            }
        }
    }

    // Float means are not truncated; 5 x 3 to 1 x 1 averages every sample.
    Image floats;
    ASSERT_TRUE(floats.Allocate(5, 3, ImageBitDepth::Float, true));
    fillPositions<float>(floats);
    Image one;
    ASSERT_TRUE(floats.DownscaleTo(one, 1, 1));
    double sum = 0;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) sum += sampleAt(0, x, y);
    }
    // The 15 samples add up to 345, so the mean is 23.
    EXPECT_FLOAT_EQ(one.planeAs<float>(0)[0], float(sum / 15));
}

TEST(ImageTransform, BoxFilterRefusals) {
    FatalReportRecorder recorder;
    Image source;
    ASSERT_TRUE(source.Allocate(4, 4, ImageBitDepth::UInt8, false));
    EXPECT_FALSE(source.DownscaleTo(source, 2, 2));
    Image destination;
    EXPECT_FALSE(source.DownscaleTo(destination, -2, 2));
    // One report for the image given as its own destination and one for the negative width; the
    // source keeps its planes through both.
    EXPECT_EQ(recorder.reports().size(), 2u);
    EXPECT_TRUE(source.allocated());

    // An image in use is never released to take the result.
    ASSERT_TRUE(destination.Allocate(3, 3, ImageBitDepth::UInt8, false));
    const void* plane = destination.plane(0);
    {
        // Marks the destination as in use for this scope. The 2 x 2 result does not match its 3 x
        // 3 planes, so the call would have to replace them and returns false instead.
        ImageUse use(destination);
        EXPECT_FALSE(source.DownscaleTo(destination, 2, 2));
    }
    EXPECT_EQ(destination.plane(0), plane);

    Image empty;
    EXPECT_FALSE(empty.DownscaleTo(destination, 2, 2));
}

// The parameter is the number of rows.
class FieldTest : public ::testing::TestWithParam<int64_t> {};

TEST_P(FieldTest, SeparateAndInterleaveRoundTrip) {
    const int64_t rows = GetParam();
    GrowingMemoryStack stack;
    Image image;
    ASSERT_TRUE(image.Allocate(3, rows, ImageBitDepth::UInt16, false, true));
    fillPositions<uint16_t>(image);
    Image original;
    // Reference for the byte comparison after the round trip.
    ASSERT_TRUE(original.CopyFrom(image, true));
    const uint64_t hash = image.ContentHash();

    image.SetField(ImageField::Separated, stack);
    EXPECT_EQ(image.field(), ImageField::Separated);
    // Whatever SetField borrows from the stack must be given back before it returns.
    EXPECT_EQ(stack.depth(StackMemory::Engine), 0);
    // Even rows in the upper half, odd rows in the lower half, an odd last row in place.
    const int64_t half = rows / 2;
    for (int p : {0, 1, 2, Image::kFourthPlane}) {
        const uint16_t* d = image.planeAs<uint16_t>(p);
        for (int64_t r = 0; r < rows; ++r) {
            // With 7 rows half is 3: rows 0 to 2 come from 0, 2, 4 and rows 3 to 5 from 1, 3, 5.
            // For the last row the formula would give 7, which is outside the image, so the next
            // line puts row 6 back in its own place.
            int64_t from = r < half ? 2 * r : 2 * (r - half) + 1;
            if (rows % 2 == 1 && r == rows - 1) from = r;
            for (int64_t x = 0; x < 3; ++x) {
                ASSERT_EQ(d[r * 3 + x], sampleAt(p, x, from)) << "plane " << p << " row " << r;
            }
        }
    }
    // Up to three rows the separated order equals the original one, so the hash need not change.
    // Four rows become 0, 2, 1, 3.
    if (rows >= 4) {
        EXPECT_NE(image.ContentHash(), hash);  // fewer rows stay in place
    }

    image.SetField(ImageField::Whole, stack);
    EXPECT_EQ(image.field(), ImageField::Whole);
    for (int p : {0, 1, 2, Image::kFourthPlane}) {
        EXPECT_EQ(std::memcmp(image.plane(p), original.plane(p), size_t(image.planeBytes())), 0);
    }
    // The hash follows the samples alone: restoring the layout restores the value.
    EXPECT_EQ(image.ContentHash(), hash);
}

// Covers the counts where no row moves (1 to 3) as well as larger even and odd ones. The generator
// names the cases Rows1, Rows2 and so on.
INSTANTIATE_TEST_SUITE_P(RowCounts, FieldTest, ::testing::Values(1, 2, 3, 4, 7, 10),
                         [](const auto& info) { return "Rows" + std::to_string(info.param); });

TEST(ImageTransform, FieldLabels) {
    GrowingMemoryStack stack;
    Image image;
    // Without planes the code is simply set.
    image.SetField(ImageField::Separated, stack);
    EXPECT_EQ(image.field(), ImageField::Separated);
    image.SetField(ImageField::Upper, stack);
    EXPECT_EQ(image.field(), ImageField::Upper);

    ASSERT_TRUE(image.Allocate(2, 4, ImageBitDepth::UInt8, true));
    fillPositions<uint8_t>(image);
    const uint64_t hash = image.ContentHash();
    // One field is relabelled as the other but never given a full-frame layout.
    image.SetField(ImageField::Lower, stack);
    EXPECT_EQ(image.field(), ImageField::Lower);
    // SetField has no result, so a request that is not carried out shows only in the unchanged
    // label. The equal hash proves that neither the relabelling nor these two calls moved a row.
    image.SetField(ImageField::Separated, stack);
    image.SetField(ImageField::Whole, stack);
    EXPECT_EQ(image.field(), ImageField::Lower);
    EXPECT_EQ(image.ContentHash(), hash);
}

TEST(ImageTransform, GammaRoundTripKeepsSigns) {
    Image image;
    ASSERT_TRUE(image.Allocate(4, 2, ImageBitDepth::Float, false, true));
    // Chosen for the curve sign(v) * sqrt(|v| * 255): 0 and 255 map to themselves, negative values
    // keep their sign, and 400 lies above 255 to show that nothing is clamped.
    const float values[8] = {0.0f, 1.0f, 100.0f, 255.0f, -4.0f, -255.0f, 400.0f, 0.25f};
    for (int p = 0; p < 3; ++p) std::memcpy(image.plane(p), values, sizeof values);
    std::memcpy(image.fourthPlane(), values, sizeof values);
    // Sets the label without converting samples, so the values just copied in count as linear from
    // here on.
    image.LabelGamma(ImageGamma::Linear);
    const uint64_t hash = image.ContentHash();

    image.SetGamma(ImageGamma::SquareRoot);
    EXPECT_EQ(image.gamma(), ImageGamma::SquareRoot);
    EXPECT_NE(image.ContentHash(), hash);
    const float* d = image.planeAs<float>(1);
    EXPECT_FLOAT_EQ(d[1], std::sqrt(255.0f));
    EXPECT_FLOAT_EQ(d[3], 255.0f);
    // -4 becomes -sqrt(1020), about -31.94.
    EXPECT_FLOAT_EQ(d[4], -std::sqrt(4.0f * 255.0f));
    EXPECT_EQ(std::memcmp(image.fourthPlane(), values, sizeof values), 0);  // untouched

    image.SetGamma(ImageGamma::SquareRoot);  // already there: nothing
    image.SetGamma(ImageGamma::Linear);
    EXPECT_EQ(image.gamma(), ImageGamma::Linear);
    for (int p = 0; p < 3; ++p) {
        const float* back = image.planeAs<float>(p);
        for (int i = 0; i < 8; ++i) {
            // The tolerance is relative, with a small absolute part so that the entry 0 has some
            // room as well.
            EXPECT_NEAR(back[i], values[i], 1e-5 * std::fabs(values[i]) + 1e-6) << p << " " << i;
            // Also tells 0 from -0, which the comparison above cannot.
            EXPECT_EQ(std::signbit(back[i]), std::signbit(values[i]));
        }
    }

    // As delivered counts as square root: only a change to linear converts.
    image.LabelGamma(ImageGamma::AsDelivered);
    image.SetGamma(ImageGamma::SquareRoot);
    EXPECT_EQ(image.gamma(), ImageGamma::AsDelivered);
    image.SetGamma(ImageGamma::Linear);
    EXPECT_EQ(image.gamma(), ImageGamma::Linear);
    // 255 is a fixed point in this direction too: 255 * 255 / 255.
    EXPECT_FLOAT_EQ(image.planeAs<float>(0)[3], 255.0f);

    // Integer images are left alone.
    Image bytes;
    ASSERT_TRUE(bytes.Allocate(2, 2, ImageBitDepth::UInt8, false));
    bytes.FillZero();
    bytes.SetGamma(ImageGamma::Linear);
    // The label stays as well, so an integer image never claims a conversion that did not take
    // place.
    EXPECT_EQ(bytes.gamma(), ImageGamma::AsDelivered);
    EXPECT_EQ(bytes.ContentHash(), 1u);
}

TEST(ImageTransform, ToFloatPlanes) {
    Image image;
    ASSERT_TRUE(image.Allocate(3, 2, ImageBitDepth::UInt16, false));
    fillPositions<uint16_t>(image, uint16_t(257));
    std::vector<float> planes[3];
    for (auto& p : planes) p.assign(6, -1.0f);
    // A null destination skips its plane; the second vector keeps its fill of -1.
    image.ToFloatPlanes(planes[0].data(), nullptr, planes[2].data());
    for (int i = 0; i < 6; ++i) {
        // 16-bit samples are divided by 257 on the way to float, unlike the factor 256 used when a
        // crop widens 8 bits. The last sample of plane 0 is stored as 23 * 257 = 5911 and comes
        // back as 23.
        EXPECT_NEAR(planes[0][i], sampleAt(0, i % 3, i / 3), 1e-4);
        EXPECT_EQ(planes[1][i], -1.0f);
        EXPECT_NEAR(planes[2][i], sampleAt(2, i % 3, i / 3), 1e-4);
    }
}

}  // namespace
}  // namespace brelka
