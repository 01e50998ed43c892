/*
 * Checks the frame copy in both directions: CopyAEToImage splits interleaved host rows into the
 * planes of an Image, and CopyImageRectToAE interleaves a rectangle of an Image back into host
 * rows. A test fills a Layer, copies it in, then reads the planes through planeAt or copies them
 * out and compares with known values. The copy in has to come first, because it gives the Image
 * the size, planes, gamma and field that the later steps rely on. The render thread count outlives
 * a single test, so the fixture saves and restores it.
 */
#include "host/frame_copy.h"

#include "engine/core/image.h"
#include "engine/runtime/thread_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace brelka {
namespace {

// A host layer of interleaved alpha, red, green, blue samples with `slack` spare samples at
// the end of every row.
template <class Sample>
struct Layer {
    // Stride counts samples, not bytes: a width of 37 with a slack of 8 gives 4 * 37 + 8 = 156.
    // The buffer size is computed from stride and height, and members are initialised in the order
    // of their declaration, so samples has to stay declared after both. The samples start as zero.
    Layer(int64_t w, int64_t h, int64_t slack = 0) : width(w), height(h), stride(4 * w + slack), samples(size_t(stride * h)) {}
    Sample& at(int64_t x, int64_t y, int c) { return samples[size_t(y * stride + 4 * x + c)]; }
    // The copy functions take the row distance in bytes, so the stride is scaled by the sample
    // size: 156 samples are 156 bytes of uint8_t but 624 bytes of float.
    int64_t rowbytes() const { return stride * int64_t(sizeof(Sample)); }
    void* data() { return samples.data(); }
    int64_t width, height, stride;
    std::vector<Sample> samples;
};

// Restores the engine's frame-copy thread count after a test changes it.
class FrameCopyTest : public ::testing::Test {
protected:
    // Runs before the test body, so the value saved is the one from before any change. TearDown
    // also runs when an ASSERT ends the body early, and later tests then still start from the old
    // count.
    void SetUp() override { saved_ = renderThreads(); }
    void TearDown() override { setRenderThreads(saved_); }

private:
    int64_t saved_ = 1;
};

// Reads one sample of a plane by row and column. The index uses the image width as the row
// distance, so it relies on planes whose rows follow each other without padding.
template <class Sample>
Sample planeAt(const Image& image, int plane, int64_t x, int64_t y) {
    return image.planeAs<Sample>(plane)[y * image.width() + x];
}

// Host channel c (alpha, red, green, blue) lives in this image plane.
constexpr int kPlaneOfChannel[4] = {Image::kFourthPlane, 0, 1, 2};

// Random bytes make a swapped channel or a shifted row show up as a mismatch. The wanted size is
// passed as 0 x 0, which takes the size of the layer, 37 x 5.
TEST_F(FrameCopyTest, EightBitChannelsGoToTheirPlanesAndBackUnchanged) {
    Layer<uint8_t> layer(37, 5, 8);  // odd width: the vector body and its scalar tail
    std::mt19937 random(7);
    for (auto& s : layer.samples) s = uint8_t(random());

    Image image;
    ASSERT_EQ(CopyAEToImage(layer.data(), layer.width, layer.height, 0, 0, layer.rowbytes(), ImageBitDepth::UInt8,
                            ImageGamma::AsDelivered, 0, &image, false),
              FrameCopyStatus::Copied);
    ASSERT_EQ(image.width(), 37);
    ASSERT_EQ(image.height(), 5);
    ASSERT_TRUE(image.hasFourthPlane());
    for (int64_t y = 0; y < layer.height; ++y)
        for (int64_t x = 0; x < layer.width; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(planeAt<uint8_t>(image, kPlaneOfChannel[c], x, y), layer.at(x, y, c)) << x << "," << y;

    // Back without alpha: colour written, the destination's alpha and row slack kept.
    Layer<uint8_t> out(37, 5, 8);
    // Fills alpha and row slack as well as colour with a known byte, so that a write to a place
    // the copy must leave alone can be seen afterwards.
    std::fill(out.samples.begin(), out.samples.end(), uint8_t(0x5A));
    ASSERT_EQ(CopyImageRectToAE(&image, &image, 0, 0, 37, 5, out.data(), out.rowbytes(), 5, false),
              FrameCopyStatus::Copied);
    for (int64_t y = 0; y < 5; ++y) {
        for (int64_t x = 0; x < 37; ++x) {
            EXPECT_EQ(out.at(x, y, 0), 0x5A);
            for (int c = 1; c < 4; ++c) ASSERT_EQ(out.at(x, y, c), layer.at(x, y, c));
        }
        // The slack of a row is samples 148 to 155. A copy that rounds the width of 37 up to whole
        // vectors would write into it.
        for (int64_t s = 4 * 37; s < out.stride; ++s) EXPECT_EQ(out.samples[size_t(y * out.stride + s)], 0x5A);
    }

    // With alpha copy the alpha comes from the alpha source's fourth plane.
    ASSERT_EQ(CopyImageRectToAE(&image, &image, 0, 0, 37, 5, out.data(), out.rowbytes(), 5, true),
              FrameCopyStatus::Copied);
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 37; ++x) ASSERT_EQ(out.at(x, y, 0), layer.at(x, y, 0));
}

// The host-to-image rule for one float sample.
float floatToImage(float v, bool root) {
    // This must come before the clamp: the clamp would turn an infinity into a limit instead of 0,
    // and would let a NaN through, because its comparisons with NaN are false.
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, -2.1260088e9f, 2.1260088e9f);
    // The root is taken of the magnitude and the sign put back, since the root of a negative
    // number is NaN. With root, -0.25 becomes -0.5 and then -127.5; without it the result is
    // -63.75.
    if (root) v = std::copysign(std::sqrt(std::fabs(v)), v);
    return v * 255.0f;
}

TEST_F(FrameCopyTest, FloatToImageScalesRootsClampsAndZeroesNaNAndInfinities) {
    const float inf = std::numeric_limits<float>::infinity();
    // In memory order these are pixels of alpha, red, green, blue. Pixel 2 is therefore NaN, +inf,
    // -inf, 1e12, and pixel 1 begins with an alpha of -0.25; the checks by plane at the end of the
    // loop depend on these places.
    const float values[] = {0.0f,  1.0f, 0.5f,  0.25f, -0.25f, -1.0f, 2.0f, 1e-6f,
                            std::nanf(""), inf, -inf, 1e12f, -1e12f, 0.75f, 3e9f, -7.5f};
    constexpr int64_t kWidth = 4;  // 16 values: four pixels of four channels
    Layer<float> layer(kWidth, 1);
    std::memcpy(layer.samples.data(), values, sizeof values);

    for (ImageGamma gamma : {ImageGamma::AsDelivered, ImageGamma::Linear, ImageGamma::SquareRoot}) {
        SCOPED_TRACE(int(gamma));
        Image image;
        ASSERT_EQ(CopyAEToImage(layer.data(), kWidth, 1, 0, 0, layer.rowbytes(), ImageBitDepth::Float, gamma, 0,
                                &image, false),
                  FrameCopyStatus::Copied);
        EXPECT_EQ(image.gamma(), gamma);
        // Linear and SquareRoot both take the root on the way in; AsDelivered is only scaled by
        // 255.
        const bool root = gamma != ImageGamma::AsDelivered;
        double worst = 0;
        for (int64_t x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 4; ++c) {
                const float expected = floatToImage(layer.at(x, 0, c), root);
                const float got = planeAt<float>(image, kPlaneOfChannel[c], x, 0);
                // Needed before the error is gathered: std::max(worst, NaN) returns worst, so a
                // NaN sample would otherwise leave no trace in the result.
                ASSERT_FALSE(std::isnan(got));
                // The error is relative for expected values above 1 and absolute below, which
                // keeps an expected 0 from dividing by zero. It also gives clamped values, about
                // 5.4e11 without the root, a tolerance in proportion to their size.
                worst = std::max(worst, std::fabs(double(got) - expected) / std::max(1.0, std::fabs(double(expected))));
            }
        }
        EXPECT_LE(worst, 1e-6) << "worst relative error";
        // NaN and the infinities became 0, huge values the clamp limits, negatives kept
        // their sign.
        EXPECT_EQ(planeAt<float>(image, kPlaneOfChannel[0], 2, 0), 0.0f);
        // Red of pixel 2 was +inf and green was -inf. Both have to become 0 and not the clamp
        // limits, which are kept for finite values such as the 1e12 in blue.
        EXPECT_EQ(planeAt<float>(image, kPlaneOfChannel[1], 2, 0), 0.0f);
        EXPECT_EQ(planeAt<float>(image, kPlaneOfChannel[2], 2, 0), 0.0f);
        EXPECT_LT(planeAt<float>(image, kPlaneOfChannel[0], 1, 0), 0.0f);
        EXPECT_NEAR(planeAt<float>(image, kPlaneOfChannel[3], 2, 0), floatToImage(2.1260088e9f, root),
                    std::fabs(floatToImage(2.1260088e9f, root)) * 1e-6);
    }
}

// The copy out divides by 255 and, for SquareRoot, squares while keeping the sign. For example
// -0.25 is stored as -127.5, scales back to -0.5, and -0.5 * 0.5 gives -0.25 again.
TEST_F(FrameCopyTest, FloatImageToHostUndoesTheEncodingOfItsGamma) {
    const float samples[] = {0.0f, 0.5f, 1.0f, -0.25f, 0.125f, 1.5f, -2.0f, 0.9f, 0.3f};
    constexpr int64_t kWidth = 9;
    for (ImageGamma gamma : {ImageGamma::AsDelivered, ImageGamma::SquareRoot}) {
        SCOPED_TRACE(int(gamma));
        Layer<float> layer(kWidth, 2);
        // The start in the sample list moves by one with the pixel, channel and row, so neighbours
        // differ and a mix-up of channels or rows cannot pass unnoticed.
        for (int64_t y = 0; y < 2; ++y)
            for (int64_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c) layer.at(x, y, c) = samples[(x + c + y) % kWidth];
        Image image;
        ASSERT_EQ(CopyAEToImage(layer.data(), kWidth, 2, 0, 0, layer.rowbytes(), ImageBitDepth::Float, gamma, 0,
                                &image, false),
                  FrameCopyStatus::Copied);

        // The rule of the way back on the image's samples, and the round trip to the input.
        Layer<float> out(kWidth, 2);
        // 0.625 is not among the samples, so an alpha that was written by mistake cannot look like
        // one that was kept.
        for (auto& s : out.samples) s = 0.625f;
        ASSERT_EQ(CopyImageRectToAE(&image, nullptr, 0, 0, kWidth, 2, out.data(), out.rowbytes(), 2, false),
                  FrameCopyStatus::Copied);
        for (int64_t y = 0; y < 2; ++y) {
            for (int64_t x = 0; x < kWidth; ++x) {
                EXPECT_EQ(out.at(x, y, 0), 0.625f) << "alpha kept";
                for (int c = 1; c < 4; ++c) {
                    const float v = planeAt<float>(image, kPlaneOfChannel[c], x, y);
                    const float w = v * 0.003921569f;
                    // Multiplying by the magnitude instead of by w itself is what keeps negative
                    // samples negative.
                    const float rule = gamma == ImageGamma::AsDelivered ? w : w * std::fabs(w);
                    // This compares with the rule applied to the stored sample, while the next
                    // check compares with the host's input. A wrong scale used in both directions
                    // would cancel out in the round trip and is caught only here.
                    EXPECT_NEAR(out.at(x, y, c), rule, 1e-6f * std::max(1.0f, std::fabs(rule)));
                    EXPECT_NEAR(out.at(x, y, c), layer.at(x, y, c), 1e-5f) << "round trip";
                }
            }
        }
    }
}

// Host samples run to 32767 and are doubled; larger ones are limited to 32767 first. So 16384
// becomes 32768, while 32768, 40000 and 65535 all become 65534 instead of overflowing 16 bits.
TEST_F(FrameCopyTest, SixteenBitSamplesDoubleOnTheWayInAndHalveOnTheWayOut) {
    const uint16_t host[] = {0, 1, 16384, 32767, 32768, 40000, 65535, 12345};
    Layer<uint16_t> layer(2, 1);
    std::memcpy(layer.samples.data(), host, sizeof host);
    Image image;
    ASSERT_EQ(CopyAEToImage(layer.data(), 2, 1, 0, 0, layer.rowbytes(), ImageBitDepth::UInt16,
                            ImageGamma::AsDelivered, 0, &image, false),
              FrameCopyStatus::Copied);
    const uint16_t expected[] = {0, 2, 32768, 65534, 65534, 65534, 65534, 24690};
    for (int64_t x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(planeAt<uint16_t>(image, kPlaneOfChannel[c], x, 0), expected[4 * x + c]) << x << "," << c;

    // The copy in yields even values up to 65534, so the largest odd value is put into red of
    // pixel 0 by hand. Halving must round down, 65535 >> 1 = 32767, to stay in the host's range.
    image.planeAs<uint16_t>(0)[0] = 65535;
    Layer<uint16_t> out(2, 1);
    for (auto& s : out.samples) s = 999;
    ASSERT_EQ(CopyImageRectToAE(&image, &image, 0, 0, 2, 1, out.data(), out.rowbytes(), 1, false),
              FrameCopyStatus::Copied);
    EXPECT_EQ(out.at(0, 0, 1), 32767);
    EXPECT_EQ(out.at(0, 0, 0), 999) << "alpha kept";
    EXPECT_EQ(out.at(1, 0, 3), 24690 >> 1);
    ASSERT_EQ(CopyImageRectToAE(&image, &image, 0, 0, 2, 1, out.data(), out.rowbytes(), 1, true),
              FrameCopyStatus::Copied);
    EXPECT_EQ(out.at(0, 0, 0), 0);
    // The host's alpha here was 32768. It was limited on the way in, so 32767 comes back and the
    // round trip is not exact above that value.
    EXPECT_EQ(out.at(1, 0, 0), 65534 >> 1);
}

// A wanted size of 5 x 4 for a 3 x 2 source puts the source at the top left and zeroes the
// remaining columns and rows in all four planes, the fourth included. Field number 2 marks the
// image as the lower field.
TEST_F(FrameCopyTest, SmallerSourceLeavesTheRestZeroAndLabelsTheField) {
    Layer<uint8_t> layer(3, 2);
    for (auto& s : layer.samples) s = 200;
    Image image;
    ASSERT_EQ(CopyAEToImage(layer.data(), 3, 2, 5, 4, layer.rowbytes(), ImageBitDepth::UInt8,
                            ImageGamma::AsDelivered, 2, &image, false),
              FrameCopyStatus::Copied);
    ASSERT_EQ(image.width(), 5);
    ASSERT_EQ(image.height(), 4);
    EXPECT_EQ(image.field(), ImageField::Lower);
    for (int p : {0, 1, 2, Image::kFourthPlane})
        for (int64_t y = 0; y < 4; ++y)
            for (int64_t x = 0; x < 5; ++x)
                EXPECT_EQ(planeAt<uint8_t>(image, p, x, y), (x < 3 && y < 2) ? 200 : 0) << p << ":" << x << "," << y;

    // A larger source is cut to the wanted size; field 1 is the upper field.
    Layer<uint8_t> big(6, 6);
    for (auto& s : big.samples) s = 9;
    // Copies into the image that is already filled. Pixel (4, 3) was 0 after the first copy, so
    // finding 9 there shows that the old contents were replaced up to the last corner.
    ASSERT_EQ(CopyAEToImage(big.data(), 6, 6, 5, 4, big.rowbytes(), ImageBitDepth::UInt8, ImageGamma::AsDelivered,
                            1, &image, false),
              FrameCopyStatus::Copied);
    EXPECT_EQ(image.field(), ImageField::Upper);
    EXPECT_EQ(planeAt<uint8_t>(image, 0, 4, 3), 9);
}

TEST_F(FrameCopyTest, ContentHashFollowsTheNewPixels) {
    Layer<uint8_t> layer(8, 4);
    for (auto& s : layer.samples) s = 10;
    Image image;
    ASSERT_EQ(CopyAEToImage(layer.data(), 8, 4, 0, 0, layer.rowbytes(), ImageBitDepth::UInt8,
                            ImageGamma::AsDelivered, 0, &image, true),
              FrameCopyStatus::Copied);
    EXPECT_TRUE(image.usePinnedMemory());
    const uint64_t first = image.ContentHash();
    // Changes a single green sample from 10 to 11. Size and depth stay the same, so the second
    // copy must renew the hash because of the pixels alone.
    layer.at(3, 2, 2) = 11;
    ASSERT_EQ(CopyAEToImage(layer.data(), 8, 4, 0, 0, layer.rowbytes(), ImageBitDepth::UInt8,
                            ImageGamma::AsDelivered, 0, &image, true),
              FrameCopyStatus::Copied);
    EXPECT_NE(image.ContentHash(), first);
    EXPECT_NE(image.ContentHash(), 1u);
}

TEST_F(FrameCopyTest, RectangleRowsAndBottomUpLayers) {
    // An image with a recognisable value per pixel; the rectangle (2, 1, 3 x 2) goes to rows
    // 0 and 1 of a destination whose rows run upward in memory.
    Layer<uint8_t> layer(6, 4);
    // The value encodes the place: 16 per row, 1 per column, and 100 more in green. The largest,
    // 16 * 3 + 5 + 100 = 153, still fits a byte.
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c) layer.at(x, y, c) = uint8_t(16 * y + x + 100 * (c == 2));
    Image image;
    ASSERT_EQ(CopyAEToImage(layer.data(), 6, 4, 0, 0, layer.rowbytes(), ImageBitDepth::UInt8,
                            ImageGamma::AsDelivered, 0, &image, false),
              FrameCopyStatus::Copied);

    Layer<uint8_t> out(3, 2);
    // With a negative row distance the pointer names the first row of the picture, which lies last
    // in memory. Here that is 12 bytes into the buffer, and row 1 of the picture is then found at
    // the buffer's start.
    uint8_t* lastRow = out.samples.data() + out.rowbytes();
    ASSERT_EQ(CopyImageRectToAE(&image, nullptr, 2, 1, 3, 2, lastRow, -out.rowbytes(), 2, false),
              FrameCopyStatus::Copied);
    for (int64_t r = 0; r < 2; ++r)
        for (int64_t x = 0; x < 3; ++x) {
            // Picture row r is in memory row 1 - r. For r = 0 and x = 0 the source pixel is (2,
            // 1), so red is 16 + 2 = 18 and green 118.
            EXPECT_EQ(out.at(x, 1 - r, 1), 16 * (1 + r) + 2 + x);
            EXPECT_EQ(out.at(x, 1 - r, 2), 100 + 16 * (1 + r) + 2 + x);
        }

    // A bottom-up source reads the same way.
    Layer<uint8_t> flipped(6, 4);
    // Stores the rows in reverse order; picture row 0 ends up in memory row 3, which is where the
    // pointer given to the copy below starts.
    for (int64_t y = 0; y < 4; ++y)
        std::memcpy(&flipped.at(0, 3 - y, 0), &layer.at(0, y, 0), size_t(layer.rowbytes()));
    Image second;
    ASSERT_EQ(CopyAEToImage(&flipped.at(0, 3, 0), 6, 4, 0, 0, -flipped.rowbytes(), ImageBitDepth::UInt8,
                            ImageGamma::AsDelivered, 0, &second, false),
              FrameCopyStatus::Copied);
    // Equal hashes stand in for a comparison pixel by pixel: both images must have the same
    // contents although their sources run in opposite directions.
    EXPECT_EQ(second.ContentHash(), image.ContentHash());
}

TEST_F(FrameCopyTest, DestinationChecks) {
    Layer<float> layer(10, 6);
    for (auto& s : layer.samples) s = 0.5f;
    Image image;
    ASSERT_EQ(CopyAEToImage(layer.data(), 10, 6, 0, 0, layer.rowbytes(), ImageBitDepth::Float,
                            ImageGamma::AsDelivered, 0, &image, false),
              FrameCopyStatus::Copied);

    // Rows narrower than the rectangle: untouched.
    std::vector<float> narrow(9 * 4 * 6, -1.0f);
    // Ten pixels of four floats need 160 bytes, and the rows given are 144 apart. Writing them
    // would spill each row into the next, so the copy must refuse before its first write.
    EXPECT_EQ(CopyImageRectToAE(&image, nullptr, 0, 0, 10, 6, narrow.data(), 9 * 16, 6, false),
              FrameCopyStatus::DestinationTooNarrow);
    for (float v : narrow) ASSERT_EQ(v, -1.0f);

    // A destination of 4 rows gets exactly its 4 rows; the buffer ends there, so a write
    // beyond it would be caught by the address sanitizer too.
    std::vector<float> low(10 * 4 * 4, -1.0f);
    // The row count before the last argument is that of the destination. It limits the 6 rows
    // asked for to 4, and the result is still Copied.
    EXPECT_EQ(CopyImageRectToAE(&image, nullptr, 0, 0, 10, 6, low.data(), 10 * 16, 4, false),
              FrameCopyStatus::Copied);
    for (size_t i = 0; i < low.size(); ++i) ASSERT_EQ(low[i], i % 4 == 0 ? -1.0f : 0.5f) << i;

    // A rectangle past the image is cut to it.
    std::vector<float> wide(12 * 4 * 6, -1.0f);
    // The rectangle starts at (4, 3) in a 10 x 6 image, so 6 of its 12 columns and 3 of its 6 rows
    // have pixels. The rest of the destination keeps its -1 and is not zeroed.
    EXPECT_EQ(CopyImageRectToAE(&image, nullptr, 4, 3, 12, 6, wide.data(), 12 * 16, 6, false),
              FrameCopyStatus::Copied);
    EXPECT_EQ(wide[1], 0.5f);
    EXPECT_EQ(wide[4 * 5 + 1], 0.5f);
    EXPECT_EQ(wide[4 * 6 + 1], -1.0f) << "column 6 of the rectangle is outside the image";
    EXPECT_EQ(wide[size_t(12 * 4 * 3 + 1)], -1.0f) << "row 3 of the rectangle is outside the image";

    Image empty;
    EXPECT_EQ(CopyImageRectToAE(&empty, nullptr, 0, 0, 1, 1, wide.data(), 16, 1, false),
              FrameCopyStatus::NothingToCopy);
}

TEST_F(FrameCopyTest, BadLayersAreRefusedWithoutTouchingTheImage) {
    Layer<uint8_t> layer(4, 3);
    Image image;
    ASSERT_EQ(CopyAEToImage(layer.data(), 4, 3, 0, 0, layer.rowbytes(), ImageBitDepth::UInt8,
                            ImageGamma::AsDelivered, 0, &image, false),
              FrameCopyStatus::Copied);
    // The hash of the good copy is the reference for all cases below. They share one image, so
    // damage done by any of them is seen.
    const uint64_t hash = image.ContentHash();

    // A case is meant to fail for one reason. Rows of 10 bytes, for instance, are long enough for
    // two pixels of 4 bytes but are no multiple of a pixel, and the layer shifted by one byte has
    // a valid row distance.
    struct Case {
        const char* what;
        const void* src;
        int64_t width, height, rowbytes;
        int depth;
        FrameCopyStatus expected;
    } cases[] = {
        {"rows closer than a row", layer.data(), 4, 3, 12, 0, FrameCopyStatus::BadLayer},
        {"no pixels", nullptr, 4, 3, 16, 0, FrameCopyStatus::BadLayer},
        {"negative size", layer.data(), -4, 3, 16, 0, FrameCopyStatus::BadLayer},
        {"misaligned rows", layer.data(), 2, 3, 10, 0, FrameCopyStatus::BadLayer},
        {"misaligned pixels", layer.samples.data() + 1, 2, 2, 16, 0, FrameCopyStatus::BadLayer},
        {"unknown depth", layer.data(), 4, 3, 16, 3, FrameCopyStatus::UnknownDepth},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyAEToImage(c.src, c.width, c.height, 0, 0, c.rowbytes, ImageBitDepth(c.depth),
                                ImageGamma::AsDelivered, 0, &image, false),
                  c.expected)
            << c.what;
        EXPECT_EQ(image.width(), 4) << c.what;
        EXPECT_EQ(image.ContentHash(), hash) << c.what;
    }
}

TEST_F(FrameCopyTest, AnyThreadCountGivesTheSameFrame) {
    // 97 rows do not divide evenly among 8 threads, so bands of unequal height are covered. The
    // fixed seed gives the same input on every run.
    Layer<float> layer(61, 97, 4);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    for (auto& s : layer.samples) s = value(random);

    uint64_t hashes[2] = {};
    std::vector<float> outputs[2];
    const int64_t threads[2] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        // Set before both copies of the round, so the way in and the way out run with the same
        // count.
        setRenderThreads(threads[i]);
        Image image;
        ASSERT_EQ(CopyAEToImage(layer.data(), 61, 97, 0, 0, layer.rowbytes(), ImageBitDepth::Float,
                                ImageGamma::SquareRoot, 0, &image, false),
                  FrameCopyStatus::Copied);
        hashes[i] = image.ContentHash();
        outputs[i].assign(size_t(61 * 4 * 97), 0.0f);
        ASSERT_EQ(CopyImageRectToAE(&image, &image, 0, 0, 61, 97, outputs[i].data(), 61 * 16, 97, true),
                  FrameCopyStatus::Copied);
    }
    // Exact equality is required, with no tolerance: the result for a pixel may not depend on how
    // the rows are shared out. The alpha is compared too, as the copy out was asked to write it.
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace brelka
