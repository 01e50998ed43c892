// Clips read from folders, frames written back, pixel transfers between frames and layers,
// host times and project files.
#include "tests/tools/host/support/host_test_support.h"
#include "platform/hostapi/suites.h"
#include "tools/host/clip.h"
#include "tools/host/clip_timing.h"
#include "tools/host/frame_sink.h"
#include "tools/host/host_error.h"
#include "tools/host/layer_buffer.h"
#include "tools/host/project_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace brelka::standin::test {
namespace {

namespace api = platform::hostapi;
namespace fs = std::filesystem;

// Runs f and returns the text of the HostError it throws. No throw gives an empty string, so a
// search for an expected phrase then finds nothing and the test fails. An exception of another
// type passes through and fails the test by itself.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

// Returns the largest absolute difference over the four channels of all pixels, in sample units
// where 1.0 is full scale. The loops run over a's size, so b must be at least as large. Zero means
// that the samples are equal, even between frames of different bit depths.
double worstDifference(const Frame& a, const Frame& b) {
    double worst = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a.sample(x, y, c) - b.sample(x, y, c)));
        }
    }
    return worst;
}

// The numbers 10, 2 and 9 tell numeric order from text order: sorted as text, shot_10 would come
// first, while by number the clip runs 2, 9, 10.
TEST(FolderClip, OrdersFramesByTheirNumberAndReadsThem) {
    const std::string folder = freshFolder("order");
    for (int n : {10, 2, 9}) writeImageFile(folder + "/shot_" + std::to_string(n) + ".png", markedFrame(n, 6, 4, 8));
    { std::ofstream(folder + "/notes.txt") << "not a frame"; }
    // The braces above close the text file before the folder is scanned. It must not be counted as
    // a frame.
    const auto clip = FolderClip::open(folder);
    // An assertion rather than an expectation, because the lines below index frames 0 to 2.
    ASSERT_EQ(clip->frameCount(), 3);
    EXPECT_EQ(clip->frameName(0), "shot_2");
    EXPECT_EQ(clip->frameName(2), "shot_10");
    EXPECT_EQ(clip->extension(), "png");
    EXPECT_EQ(clip->bits(), 8);
    EXPECT_FALSE(clip->hasAlpha());
    // The whole list is compared, so the step from 9 to 10 must add no note of its own.
    EXPECT_EQ(clip->notes(), (std::vector<std::string>{"frame numbers jump from 2 to 9"}));
    EXPECT_EQ(worstDifference(*clip->frame(1), markedFrame(9, 6, 4, 8)), 0);
    EXPECT_EQ(clip->frame(1), clip->frame(1));  // cached
    // Three frames have the indices 0 to 2, so 3 is the first index out of range.
    EXPECT_THROW(clip->frame(3), HostError);
}

TEST(FolderClip, DeepFramesStayDeepInPngAndTiff) {
    for (const char* ext : {"png", "tif"}) {
        const std::string folder = freshFolder(std::string("deep_") + ext);
        const Frame frame = markedFrame(3, 5, 3, 16);
        writeImageFile(folder + "/f0001." + ext, frame);
        const auto clip = FolderClip::open(folder);
        EXPECT_EQ(clip->bits(), 16) << ext;
        // Half of one 16-bit step. A detour through 8 bits could be off by up to 0.5 / 255, about
        // 257 times as much, and would show here.
        EXPECT_LE(worstDifference(*clip->frame(0), frame), 0.5 / 65535) << ext;
    }
    // JPEG is written with 8 bits and read back close to the original.
    const std::string folder = freshFolder("jpeg");
    writeImageFile(folder + "/f1.jpg", markedFrame(1, 16, 16, 8));
    const auto clip = FolderClip::open(folder);
    EXPECT_EQ(clip->bits(), 8);
    // JPEG is lossy, so this bound only catches gross damage.
    EXPECT_LT(worstDifference(*clip->frame(0), markedFrame(1, 16, 16, 8)), 0.5);
}

// A folder per kind of damage keeps the causes apart. Where only part of the message is searched,
// the full text may change as long as that phrase stays.
TEST(FolderClip, BadFoldersAndFramesGiveClearErrors) {
    EXPECT_EQ(errorOf([] { FolderClip::open("/nonexistent/clip"); }),
              "input folder '/nonexistent/clip' does not exist or is not a folder");

    const std::string empty = freshFolder("empty");
    EXPECT_NE(errorOf([&] { FolderClip::open(empty); }).find("no frames"), std::string::npos);

    const std::string unnumbered = freshFolder("unnumbered");
    writeImageFile(unnumbered + "/frame.png", markedFrame(0, 4, 4, 8));
    EXPECT_NE(errorOf([&] { FolderClip::open(unnumbered); }).find("has no frame number"), std::string::npos);

    const std::string twice = freshFolder("twice");
    writeImageFile(twice + "/a1.png", markedFrame(0, 4, 4, 8));
    // a1 and b01 both carry the number 1: neither the text before the digits nor the leading zero
    // makes them different frames.
    writeImageFile(twice + "/b01.png", markedFrame(0, 4, 4, 8));
    EXPECT_NE(errorOf([&] { FolderClip::open(twice); }).find("have the same number"), std::string::npos);

    const std::string sizes = freshFolder("sizes");
    writeImageFile(sizes + "/f1.png", markedFrame(0, 4, 4, 8));
    // The first frame sets the clip's size, and the error has to come from open, before a frame is
    // asked for. So open must look at the later files too.
    writeImageFile(sizes + "/f2.png", markedFrame(0, 5, 4, 8));
    EXPECT_EQ(errorOf([&] { FolderClip::open(sizes); }),
              "frame '" + sizes + "/f2.png' is 5x4 but the clip's first frame is 4x4");

    const std::string broken = freshFolder("broken");
    writeImageFile(broken + "/f1.png", markedFrame(0, 4, 4, 8));
    { std::ofstream(broken + "/f2.png") << "garbage, not a PNG"; }
    EXPECT_NE(errorOf([&] { FolderClip::open(broken); }).find("bad input frame '" + broken + "/f2.png'"),
              std::string::npos);

    // A frame damaged after opening fails when it is read, with its name.
    const std::string later = freshFolder("later");
    writeImageFile(later + "/f1.png", markedFrame(0, 4, 4, 8));
    // Opening succeeds here, as the file is still whole. The error below can only appear if
    // frame(0) goes to the file again, so open must not hold on to the pixels it may have read.
    const auto clip = FolderClip::open(later);
    { std::ofstream(later + "/f1.png", std::ios::trunc) << "x"; }
    EXPECT_NE(errorOf([&] { clip->frame(0); }).find("f1.png"), std::string::npos);
}

TEST(FolderSink, WritesFramesNamedLikeTheInput) {
    // The two nested folders are not created here, so the sink has to make them before its first
    // frame is stored.
    const std::string folder = freshFolder("sink") + "/out/nested";
    FolderSink sink(folder, "tif");
    // The name comes without an extension; the sink adds the one it was constructed with.
    sink.write(0, "shot_7", markedFrame(7, 4, 4, 16));
    EXPECT_TRUE(fs::exists(folder + "/shot_7.tif"));
    EXPECT_EQ(readImageFile(folder + "/shot_7.tif").bits, 16);
    // An unsupported extension is refused by the constructor, before a frame could be lost.
    EXPECT_THROW(FolderSink(folder, "bmp"), HostError);
}

// One pairing of layer format and frame depth, with the largest error that a trip into the layer
// and back may leave in a sample.
struct FormatCase {
    api::PixelFormat format;
    int frameBits;
    double tolerance;
};

// Carries only the parameter. Its instantiated tests are named Formats/LayerTransfer, so the plain
// tests below, also under LayerTransfer, form a suite of their own and need not share this
// fixture.
class LayerTransfer : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LayerTransfer, FrameToLayerAndBack) {
    const FormatCase& c = GetParam();
    const Frame frame = markedFrame(4, 9, 5, c.frameBits);
    LayerBuffer layer(c.format, 9, 5, LayerRole::Input);
    // The stride is a multiple of 64 bytes with room for the slack after the pixels. Nine Argb8
    // pixels take 36 bytes and nine float pixels 144, so neither ends on a 64-byte boundary by
    // itself.
    EXPECT_EQ(layer.rowbytes() % 64, 0);
    EXPECT_GE(size_t(layer.rowbytes()), 9 * size_t(api::bytesPerPixel(c.format)) + LayerBuffer::kRowSlack);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(layer.world().data) % 64, 0u);
    frameToLayer(frame, FrameRegion{}, layer);
    // Checked before the way back, so that a write beyond the pixels is blamed on frameToLayer.
    EXPECT_TRUE(layer.outsideIntact());
    Frame back(9, 5, c.frameBits, false);
    // Parity -1 stands for the whole frame; 0 and 1 choose a field.
    layerToFrame(layer, back, -1);
    EXPECT_LE(worstDifference(frame, back), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, LayerTransfer,
                         ::testing::Values(FormatCase{api::kPixelFormatArgb8, 8, 0},
                                           FormatCase{api::kPixelFormatArgbFloat, 8, 1e-7},
                                           FormatCase{api::kPixelFormatArgbFloat, 16, 1e-7},
                                           FormatCase{api::kPixelFormatArgb16, 8, 0},
                                           FormatCase{api::kPixelFormatArgb16, 16, 1.0 / 32768},
                                           FormatCase{api::kPixelFormatArgb8, 16, 0.5 / 255 + 1e-9}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores. The format alone would repeat, so the frame depth is
                             // added, as in Argb16From8Bit.
                             const api::PixelFormat f = info.param.format;
                             const char* layer = f == api::kPixelFormatArgb8 ? "Argb8" : f == api::kPixelFormatArgb16 ? "Argb16" : "Float";
                             return std::string(layer) + "From" + std::to_string(info.param.frameBits) + "Bit";
                         });

TEST(LayerTransfer, PixelOrderFieldsAndReduction) {
    // Five rows, an odd count, give the fields different heights and leave a last row without a
    // partner when the size is halved.
    Frame frame(4, 5, 8, false);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = frame.row(y) + x * 4;
            p[0] = uint8_t(10 * y + x);  // red
            p[1] = 100;
            p[2] = 200;
            p[3] = 255;
        }
    }
    // Alpha, red, green, blue in memory.
    LayerBuffer whole(api::kPixelFormatArgb8, 4, 5, LayerRole::Input);
    frameToLayer(frame, FrameRegion{}, whole);
    // Pixel 1 of row 2 starts at byte 4. Its red is 10 * 2 + 1 = 21, and alpha moves from last
    // place in the frame to first in the layer.
    EXPECT_EQ(whole.row(2)[4 + 0], 255);
    EXPECT_EQ(whole.row(2)[4 + 1], 21);
    EXPECT_EQ(whole.row(2)[4 + 2], 100);
    EXPECT_EQ(whole.row(2)[4 + 3], 200);

    // The lower field holds rows 1 and 3; the upper rows 0, 2, 4.
    FrameRegion lower{1, 1}, upper{0, 1};
    EXPECT_EQ(lower.height(5), 2);
    EXPECT_EQ(upper.height(5), 3);
    LayerBuffer field(api::kPixelFormatArgb8, 4, 2, LayerRole::Input);
    frameToLayer(frame, lower, field);
    // Byte 1 is the red of the first pixel. Layer row 0 comes from frame row 1 (10) and layer row
    // 1 from frame row 3 (30).
    EXPECT_EQ(field.row(0)[1], 10);
    EXPECT_EQ(field.row(1)[1], 30);
    Frame rebuilt(4, 5, 8, false);
    layerToFrame(field, rebuilt, 1);
    EXPECT_EQ(rebuilt.row(3)[0], 30);
    // Row 2 belongs to the other field, so it must keep the zero it had before the transfer.
    EXPECT_EQ(rebuilt.row(2)[0], 0);

    // Reduction by 2 averages 2x2 blocks (the last row alone).
    FrameRegion half{-1, 2};
    // Sizes round up: 4 columns become 2, and 5 rows become 3.
    EXPECT_EQ(half.width(4), 2);
    EXPECT_EQ(half.height(5), 3);
    LayerBuffer small(api::kPixelFormatArgbFloat, 2, 3, LayerRole::Input);
    frameToLayer(frame, half, small);
    float red;
    // Pixel 1 begins at byte 16 of a float row and its red 4 bytes later. It covers columns 2 and
    // 3 of rows 0 and 1, whose reds 2, 3, 12 and 13 average 7.5.
    std::memcpy(&red, small.row(0) + 16 + 4, 4);
    EXPECT_NEAR(red * 255, (2 + 3 + 12 + 13) / 4.0, 1e-4);
    // Row 4 has no row below it, so the sum is divided by the two pixels present: 40.5. Dividing
    // by four would give 20.25.
    std::memcpy(&red, small.row(2) + 4, 4);
    EXPECT_NEAR(red * 255, (40 + 41) / 2.0, 1e-4);
}

TEST(LayerTransfer, FloatOutputIsClampedAndNanBecomesZero) {
    LayerBuffer layer(api::kPixelFormatArgbFloat, 3, 1, LayerRole::Output);
    // Layer order is alpha, red, green, blue, while sample() counts red as 0 and alpha as 3. So
    // -0.5 is the red of the first pixel, and the leading 0 of the last group is its alpha.
    const float values[3][4] = {{1, -0.5f, 2.0f, NAN}, {1, 0.25f, 0.5f, 0.75f}, {0, 1, 1, 1}};
    std::memcpy(layer.row(0), values, sizeof values);
    Frame frame(3, 1, 16, true);
    layerToFrame(layer, frame, -1);
    EXPECT_EQ(frame.sample(0, 0, 0), 0.0);   // -0.5
    EXPECT_EQ(frame.sample(0, 0, 1), 1.0);   // 2.0
    EXPECT_EQ(frame.sample(0, 0, 2), 0.0);   // NaN
    // A value inside the range survives with the 16-bit rounding error only, which is well below
    // this tolerance.
    EXPECT_NEAR(frame.sample(1, 0, 0), 0.25, 1e-4);
    EXPECT_EQ(frame.sample(2, 0, 3), 0.0);   // alpha
}

// The row conversions give the bytes the sample-by-sample form gives, for every layer
// format and frame depth, whole frames and fields; float layers carry the values where
// rounding and clamping decide (halves between two steps and the floats beside them,
// negatives, NaN, infinities, values above one).
TEST(LayerTransfer, RowConversionsMatchTheSampleBySampleForm) {
    std::vector<float> floats = {0.0f, -0.0f, -1e-30f, 1e-40f, 0.5f, 1.0f, 1.0000001f, 7.5f,
                                 -3.0f, NAN, -NAN, INFINITY, -INFINITY};
    for (const double full : {255.0, 65535.0}) {
        for (int k = 0; k < 256; ++k) {
            // The point halfway between steps k and k + 1, where rounding turns over. For 255 and
            // k = 0 it is 0.5 / 255, about 0.00196. The neighbouring floats on both sides must
            // fall to the same step in both forms.
            const auto half = float((k + 0.5) / full);
            floats.insert(floats.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 2.0f),
                                         float(k / full)});
        }
    }
    // A fixed seed and unsigned arithmetic, which wraps, give the same values in each run, so a
    // mismatch can be repeated.
    uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    // Keeping 24 bits makes the integer exact in a float; divided by 2^24 it lies from 0 up to but
    // not including 1.
    for (int i = 0; i < 2000; ++i) floats.push_back(float(next() >> 8) / float(1 << 24));

    const int32_t width = 37;
    for (const api::PixelFormat format : {api::kPixelFormatArgb8, api::kPixelFormatArgb16, api::kPixelFormatArgbFloat}) {
        const size_t bpp = size_t(api::bytesPerPixel(format));
        // Rows enough to hold the whole list, rounded up. The 13 + 2048 + 2000 = 4061 floats at
        // 148 per row need 28 rows; the 83 places left over start the list again.
        const int32_t height = format == api::kPixelFormatArgbFloat ? int32_t((floats.size() + 4 * width - 1) / (4 * width)) : 9;
        LayerBuffer layer(format, width, height, LayerRole::Output);
        size_t i = 0;
        for (int32_t y = 0; y < height; ++y) {
            // bpp / 4 is the size of one channel, so b steps through channels, not pixels. The
            // bytes after the last pixel stay untouched.
            for (size_t b = 0; b < size_t(width) * bpp; b += bpp / 4) {
                uint8_t* at = layer.row(y) + b;
                if (format == api::kPixelFormatArgb8) {
                    *at = uint8_t(next() >> 24);
                } else if (format == api::kPixelFormatArgb16) {
                    // Mostly 0..32768, some above (clamped).
                    const auto v = uint16_t(next() % 36000);
                    std::memcpy(at, &v, 2);
                } else {
                    const float v = floats[i++ % floats.size()];
                    std::memcpy(at, &v, 4);
                }
            }
        }
        for (const int bits : {8, 16}) {
            for (const int32_t parity : {-1, 0, 1}) {
                // Fields get an odd frame height. For 9 layer rows the frame has 19, of which 10
                // have parity 0 and 9 have parity 1, so the case with one more field row than
                // layer rows is covered.
                const int32_t frameHeight = parity < 0 ? height : 2 * height + 1;
                Frame rows(width, frameHeight, bits, true), samples(width, frameHeight, bits, true);
                // Both frames start with the same pattern, so a row that one form writes and the
                // other skips also shows up as a difference.
                for (size_t b = 0; b < rows.data.size(); ++b) rows.data[b] = samples.data[b] = uint8_t(b * 7);
                layerToFrame(layer, rows, parity);
                layerToFrameBySample(layer, samples, parity);
                EXPECT_EQ(rows.data, samples.data) << "format " << format << ", " << bits << "-bit frame, parity " << parity;
            }
        }
    }
}

// A layer given back to the pool comes back for the next layer of its format and size,
// looking as a new one does whatever the last call did to it.
TEST(LayerPool, LayersComeBackAsNewOnes) {
    // The pool may hold two spare layers, the limit tested at the end.
    LayerPool pool(2);
    std::unique_ptr<LayerBuffer> layer = pool.take(api::kPixelFormatArgb8, 3, 2, LayerRole::Output, false);
    const LayerBuffer fresh(api::kPixelFormatArgb8, 3, 2, LayerRole::Output);
    const LayerBuffer* const first = layer.get();
    // Guard bytes, pixels and the frame mark are all disturbed, as a careless effect might leave
    // them. Three Argb8 pixels take 12 bytes, so index 12 is just past them.
    layer->row(1)[12] ^= 1;  // outside the pixels
    layer->row(0)[-1] ^= 1;
    std::memset(layer->row(0), 7, 12);
    layer->clipFrame = 4;
    pool.give(std::move(layer));
    EXPECT_EQ(pool.spareCount(), 1u);

    layer = pool.take(api::kPixelFormatArgb8, 3, 2, LayerRole::Output, false);
    // The same address proves reuse. The checks after it prove that nothing of the earlier use
    // remains.
    EXPECT_EQ(layer.get(), first);
    EXPECT_TRUE(layer->outsideIntact());
    EXPECT_TRUE(layer->samePixels(fresh));
    EXPECT_EQ(layer->clipFrame, -1);
    EXPECT_EQ(pool.spareCount(), 0u);

    // As an input layer it starts transparent black, unless its taker writes every pixel.
    pool.give(std::move(layer));
    layer = pool.take(api::kPixelFormatArgb8, 3, 2, LayerRole::Input, false);
    EXPECT_EQ(layer->role(), LayerRole::Input);
    EXPECT_TRUE(layer->samePixels(LayerBuffer(api::kPixelFormatArgb8, 3, 2, LayerRole::Input)));
    std::memset(layer->row(1), 9, 12);
    pool.give(std::move(layer));
    // The last argument promises that the taker writes all pixels, so they are not cleared and the
    // 9 from above is still there. The guard bytes have to be right all the same.
    layer = pool.take(api::kPixelFormatArgb8, 3, 2, LayerRole::Checkout, true);
    EXPECT_EQ(layer->row(1)[0], 9);
    EXPECT_TRUE(layer->outsideIntact());

    // Another format or size is a new layer; the pool keeps no more than it may.
    auto other = pool.take(api::kPixelFormatArgbFloat, 3, 2, LayerRole::Output, false);
    EXPECT_NE(other.get(), first);
    pool.give(std::move(layer));
    pool.give(std::move(other));
    // Nothing 4 pixels wide is spare, so this take makes a new layer. Giving it back would be the
    // third spare, and the 3x2 Argb8 layer, given first, is dropped.
    pool.give(pool.take(api::kPixelFormatArgb8, 4, 2, LayerRole::Input, false));
    EXPECT_EQ(pool.spareCount(), 2u);
    // The oldest went: no spare matches, so the take leaves both spares.
    const auto taken = pool.take(api::kPixelFormatArgb8, 3, 2, LayerRole::Input, false);
    EXPECT_EQ(pool.spareCount(), 2u);
}

TEST(LayerBuffer, WritesOutsideThePixelsAreSeen) {
    LayerBuffer layer(api::kPixelFormatArgb8, 3, 2, LayerRole::Output);
    EXPECT_TRUE(layer.outsideIntact());
    // XOR with 1 is sure to change the byte, whatever pattern it holds, and a second XOR restores
    // it. Each place is thus tested alone.
    layer.row(1)[12] ^= 1;  // the first byte beyond the pixels of row 1
    EXPECT_FALSE(layer.outsideIntact());
    layer.row(1)[12] ^= 1;
    EXPECT_TRUE(layer.outsideIntact());
    layer.row(0)[-1] ^= 1;  // the guard zone before the first row
    EXPECT_FALSE(layer.outsideIntact());
    layer.row(0)[-1] ^= 1;

    layer.rememberContent();
    // Byte 5 lies inside the pixels, where outsideIntact does not look; comparing with the
    // remembered content has to find it.
    layer.row(1)[5] ^= 1;
    EXPECT_FALSE(layer.contentUnchanged());
}

TEST(TimeBase, StepsAreWholeAndLongEnough) {
    const TimeBase pal = TimeBase::of(ClipTiming{25, 1}, 10);
    // At 25 frames a second, 2500 units a second make a frame 100 units and a field 50. At
    // 30000/1001 the scale is 60000 and a frame 2002, which again halves exactly.
    EXPECT_EQ(pal.scale, 2500u);
    EXPECT_EQ(pal.frameStep, 100);
    EXPECT_EQ(pal.fieldStep, 50);
    EXPECT_EQ(pal.duration, 1000);
    const TimeBase ntsc = TimeBase::of(ClipTiming{30000, 1001}, 10);
    EXPECT_EQ(ntsc.scale, 60000u);
    EXPECT_EQ(ntsc.frameStep, 2002);
    EXPECT_EQ(ntsc.fieldStep, 1001);

    // Times map to frames by floor, in any time scale; before the clip is negative.
    EXPECT_EQ(pal.at(301, 2500).frame, 3);
    EXPECT_EQ(pal.at(299, 2500).frame, 2);
    // Floor of -0.99 is -1. Cutting off toward zero would give frame 0 and confuse a time before
    // the clip with its start.
    EXPECT_EQ(pal.at(-99, 2500).frame, -1);
    EXPECT_EQ(pal.at(3, 25).frame, 3);
    // Frame 3 starts at 300 and its second field at 350, so 351 is in field 1 and 349 still in
    // field 0.
    EXPECT_EQ(pal.at(351, 2500).field, 1);
    EXPECT_EQ(pal.at(349, 2500).field, 0);

    EXPECT_THROW(TimeBase::of(ClipTiming{0, 1}, 10), HostError);
    // Two million frames of 2002 units come to 4,004,000,000, more than a signed 32-bit time can
    // hold.
    EXPECT_THROW(TimeBase::of(ClipTiming{30000, 1001}, 2000000), HostError);
}

TEST(ProjectFile, RoundTripAndDamage) {
    const std::string folder = freshFolder("projectfile");
    const std::string path = folder + "/p.bhp";
    std::vector<uint8_t> bytes(300);
    // The pattern runs through all byte values, zero included, so data handled as text would not
    // come back whole.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
    // 4294967296 is 2^32, which a 32-bit integer could not carry. The second entry is empty in
    // both lists and must still come back as an entry.
    writeProjectFile(path, {ProjectEntry{1001, bytes, {1.5, 0, 4294967296.0}}, ProjectEntry{1002, {}, {}}});
    const auto entries = readProjectFile(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].instanceId, 1001);
    EXPECT_EQ(entries[0].sequenceData, bytes);
    EXPECT_EQ(entries[0].paramValues, (std::vector<double>{1.5, 0, 4294967296.0}));
    EXPECT_TRUE(entries[1].sequenceData.empty());

    // The start of the file stays valid, so the reader must notice the missing end rather than the
    // wrong kind of file.
    fs::resize_file(path, fs::file_size(path) - 13);
    EXPECT_NE(errorOf([&] { readProjectFile(path); }).find("cut short"), std::string::npos);
    { std::ofstream(path, std::ios::trunc) << "something else entirely"; }
    EXPECT_NE(errorOf([&] { readProjectFile(path); }).find("not a project file"), std::string::npos);
    EXPECT_NE(errorOf([&] { readProjectFile(folder + "/missing.bhp"); }).find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace brelka::standin::test
