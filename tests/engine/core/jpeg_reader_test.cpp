// JPEG reading: pixels, header-only reads, reduced decodes, markers, resolution, EXIF and
// broken files. Every file is written with libjpeg by the test.
#include "engine/core/image_io.h"
#include "engine/core/jpeg_reader.h"
#include "engine/core/support/image_file_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace brelka {
namespace {

using imagetest::encodeJpeg;
using imagetest::JpegShape;
using imagetest::TempDir;
using imagetest::TiffFields;
using imagetest::TiffLayout;
using imagetest::writeFileBytes;

// Smooth content that JPEG keeps well.
uint8_t gentleSample(uint32_t x, uint32_t y, int c) {
    // Stays within a byte for the 64 x 48 images used here: the largest value is 40 + 126 + 47 +
    // 40 = 253. A wider image would wrap around and put sharp edges into the content, which JPEG
    // keeps badly.
    return static_cast<uint8_t>(40 + 2 * x + y + 20 * c);
}

// Encodes the shape, writes it into the directory and returns the full path. Loops call it again
// with the same name to replace the previous file.
std::string writeJpeg(const TempDir& dir, const std::string& name, const JpegShape& shape) {
    const std::string path = dir.file(name);
    writeFileBytes(path, encodeJpeg(shape));
    return path;
}

TEST(JpegReader, ColourPixelsWithinJpegTolerance) {
    TempDir dir;
    JpegShape shape;
    shape.width = 64;
    shape.height = 48;
    shape.sample = gentleSample;
    const std::string path = writeJpeg(dir, "colour.jpg", shape);

    ImageIO image;
    // The second argument allows a reduced decode of wide files, the third clears a pending abort
    // request before the read starts.
    ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    EXPECT_EQ(image.fileType(), ImageFileType::Jpeg);
    ASSERT_TRUE(image.allocated());
    EXPECT_EQ(image.width(), 64);
    EXPECT_EQ(image.height(), 48);
    EXPECT_FALSE(image.mono());
    EXPECT_EQ(image.bitDepth(), ImageBitDepth::UInt8);
    EXPECT_FALSE(image.hasFourthPlane());
    // The largest error is collected over all planes and checked once, so a failure prints a
    // single number instead of one line per pixel.
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
        const uint8_t* plane = image.planeAs<uint8_t>(c);
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                worst = std::max(worst, std::abs(int{plane[y * 64 + x]} - int{gentleSample(x, y, c)}));
    }
    EXPECT_LE(worst, 6) << "worst error " << worst;
}

TEST(JpegReader, GreyFileGivesOneSharedPlane) {
    TempDir dir;
    JpegShape shape;
    shape.components = 1;
    shape.sample = gentleSample;
    const std::string path = writeJpeg(dir, "grey.jpg", shape);

    ImageIO image;
    ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    EXPECT_TRUE(image.mono());
    // The three colour planes of a grey image are the same memory. Code that changes samples in
    // place must go through that memory once, not three times.
    EXPECT_EQ(image.plane(0), image.plane(1));
    EXPECT_EQ(image.plane(0), image.plane(2));
    int worst = 0;
    const uint8_t* plane = image.planeAs<uint8_t>(0);
    // Rows follow each other without padding, so the index is y * width + x.
    for (uint32_t y = 0; y < shape.height; ++y)
        for (uint32_t x = 0; x < shape.width; ++x)
            worst = std::max(worst, std::abs(int{plane[y * shape.width + x]} - int{gentleSample(x, y, 0)}));
    EXPECT_LE(worst, 4) << "worst error " << worst;
}

TEST(JpegReader, HeaderOnlyReadDescribesWithoutPixels) {
    TempDir dir;
    JpegShape shape;
    shape.width = 33;
    shape.height = 17;
    shape.components = 1;
    const std::string path = writeJpeg(dir, "header.jpg", shape);

    ImageIO image;
    // Fills in size, type and file times but allocates no planes, so a width above zero does not
    // mean that there are pixels to read.
    ASSERT_EQ(image.readInfo(path.c_str(), true), kImageReadOk);
    EXPECT_FALSE(image.allocated());
    EXPECT_EQ(image.plane(0), nullptr);
    EXPECT_EQ(image.width(), 33);
    EXPECT_EQ(image.height(), 17);
    EXPECT_TRUE(image.mono());
    EXPECT_EQ(image.bytesPerSample(), 1);
    EXPECT_EQ(image.fileType(), ImageFileType::Jpeg);
    EXPECT_TRUE(image.fileTimesValid());
}

TEST(JpegReader, ReducedDecodeScalesByWidth) {
    // The scale is the largest of 1, 2, 4 and 8 that leaves at least 513 columns. 1026 / 2, 2052 /
    // 4 and 4104 / 8 are all exactly 513, while one column less in each case stays at the smaller
    // scale.
    EXPECT_EQ(jpegReducedScale(1025), 1);
    EXPECT_EQ(jpegReducedScale(1026), 2);
    EXPECT_EQ(jpegReducedScale(2051), 2);
    EXPECT_EQ(jpegReducedScale(2052), 4);
    EXPECT_EQ(jpegReducedScale(4103), 4);
    EXPECT_EQ(jpegReducedScale(4104), 8);

    struct Case {
        uint32_t width;
        int64_t reducedWidth;
    };
    // 4000 is reduced by 4 to 1000, as 8 would leave only 500 columns; 5000 can take 8 and gives
    // 625. 1025 and 1026 lie on either side of the first step.
    const Case cases[] = {{4000, 1000}, {5000, 625}, {1025, 1025}, {1026, 513}, {4104, 513}};
    TempDir dir;
    for (const Case& c : cases) {
        JpegShape shape;
        shape.width = c.width;
        // The scale depends on the width alone, so a low image is enough and keeps the encoding
        // quick.
        shape.height = 16;
        shape.quality = 50;
        const std::string path = writeJpeg(dir, "wide.jpg", shape);
        // One object serves all three reads, so each must replace the size left by the one before.
        ImageIO image;
        ASSERT_EQ(image.read(path.c_str(), true, true), kImageReadOk) << c.width;
        EXPECT_EQ(image.width(), c.reducedWidth) << c.width;
        // A header-only read is never reduced.
        ASSERT_EQ(image.readInfo(path.c_str(), true), kImageReadOk);
        EXPECT_EQ(image.width(), c.width);
        // Nor a full read without the flag.
        ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
        EXPECT_EQ(image.width(), c.width);
    }
}

TEST(JpegReader, CmykFileFails) {
    TempDir dir;
    JpegShape shape;
    // Four components per pixel cannot be delivered as colour or grey planes.
    shape.components = 4;
    shape.jfif = false;
    const std::string path = writeJpeg(dir, "cmyk.jpg", shape);
    ImageIO image;
    EXPECT_EQ(image.read(path.c_str(), false, true), kImageJpegFailed);
    EXPECT_FALSE(image.allocated());
    // A failed read leaves the object as if empty: no planes, no size, no type and no markers.
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.fileType(), ImageFileType::None);
    EXPECT_TRUE(image.markers().empty());
    // The header alone is enough for the refusal; no pixel has to be decoded first.
    EXPECT_EQ(image.readInfo(path.c_str(), true), kImageJpegFailed);
}

TEST(JpegReader, ResolutionFromJfifHeader) {
    struct Case {
        bool jfif;
        int unit;
        uint16_t x, y;
        float expectX, expectY;
    };
    // Unit 2 counts dots per centimetre, so 28 * 2.54 = 71.12 per inch; unit 1 is per inch
    // already. 72 is the fallback when there is no usable density. The last case asks for 300, but
    // without a JFIF header the file does not carry that value.
    const Case cases[] = {
        {true, 2, 28, 28, 71.12f, 71.12f},  // per centimetre
        {true, 1, 300, 200, 300.0f, 200.0f},
        {true, 0, 1, 1, 72.0f, 72.0f},      // aspect ratio only
        {true, 1, 0, 0, 72.0f, 72.0f},      // no density
        {false, 1, 300, 300, 72.0f, 72.0f},
    };
    TempDir dir;
    for (const Case& c : cases) {
        JpegShape shape;
        shape.jfif = c.jfif;
        shape.densityUnit = c.unit;
        shape.xDensity = c.x;
        shape.yDensity = c.y;
        const std::string path = writeJpeg(dir, "density.jpg", shape);
        ImageIO image;
        ASSERT_EQ(image.readInfo(path.c_str(), true), kImageReadOk);
        EXPECT_NEAR(image.xResolution(), c.expectX, 1e-3) << c.unit << " " << c.x;
        EXPECT_NEAR(image.yResolution(), c.expectY, 1e-3) << c.unit << " " << c.y;
    }
}

// Builds an EXIF block with maker (271), model (272), horizontal (282) and vertical (283)
// resolution, and the ISO speed (34855) in the EXIF directory. Tags are added in ascending order,
// as TIFF asks for. Without bothValues the vertical resolution is left out. There is no unit
// entry, and TIFF then takes inches, so 240 needs no conversion.
std::vector<uint8_t> exifWithResolution(bool bothValues) {
    const TiffFields put(false);
    TiffLayout layout;
    layout.main.push_back(put.ascii(271, "Canon"));
    layout.main.push_back(put.ascii(272, "Canon EOS 5D"));
    layout.main.push_back(put.rationals(282, {{240, 1}}));
    if (bothValues) layout.main.push_back(put.rationals(283, {{240, 1}}));
    layout.exif.push_back(put.shorts(34855, {400}));
    return imagetest::exifBlock(imagetest::buildTiff(layout));
}

TEST(JpegReader, ExifBlockFillsRecordAndResolution) {
    TempDir dir;
    JpegShape shape;
    // The JFIF header says 28 per centimetre, or 71.12 per inch, so a result of 240 can only come
    // from the EXIF block.
    shape.densityUnit = 2;
    shape.xDensity = shape.yDensity = 28;
    shape.markers.push_back({0xE1, exifWithResolution(true)});
    const std::string path = writeJpeg(dir, "exif.jpg", shape);

    ImageIO image;
    ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    const ExifRecord& exif = image.exif();
    EXPECT_TRUE(exif.hasData);
    EXPECT_STREQ(exif.make, "Canon");
    EXPECT_STREQ(exif.model, "Canon EOS 5D");
    EXPECT_TRUE(exif.isoValid);
    EXPECT_EQ(exif.iso, 400);
    EXPECT_TRUE(exif.exifDirectoryPresent);
    EXPECT_FLOAT_EQ(image.xResolution(), 240.0f);
    EXPECT_FLOAT_EQ(image.yResolution(), 240.0f);

    // With one value only, the JFIF resolution stays.
    shape.markers = {{0xE1, exifWithResolution(false)}};
    writeFileBytes(path, encodeJpeg(shape));
    ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    // The camera fields are still taken from a block whose resolution is incomplete; the two are
    // judged separately.
    EXPECT_STREQ(image.exif().make, "Canon");
    EXPECT_NEAR(image.xResolution(), 71.12f, 1e-3);
}

TEST(JpegReader, ExifSignatureNeedsZeroByte) {
    TempDir dir;
    JpegShape shape;
    std::vector<uint8_t> block = exifWithResolution(true);
    // The signature is the four letters followed by a zero byte, so index 4 is the first byte
    // after the letters.
    block[4] = 1;  // "Exif" followed by a non-zero byte
    shape.markers.push_back({0xE1, block});
    const std::string path = writeJpeg(dir, "notexif.jpg", shape);
    ImageIO image;
    ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    EXPECT_FALSE(image.exif().hasData);
    EXPECT_EQ(image.exif(), ExifRecord());
    // The block is not parsed as EXIF but stays available as an ordinary marker.
    ASSERT_NE(image.findMarker(0xE1), nullptr);
    EXPECT_FLOAT_EQ(image.xResolution(), 72.0f);
}

TEST(JpegReader, KeepsTheFirst32MarkersInFileOrder) {
    TempDir dir;
    JpegShape shape;
    // With the JFIF header the file has 41 markers. The first 32 are kept, that is the header and
    // comments 0 to 30; the last nine are dropped.
    for (int i = 0; i < 40; ++i) {
        const std::string text = "comment " + std::to_string(i);
        shape.markers.push_back({0xFE, std::vector<uint8_t>(text.begin(), text.end())});
    }
    const std::string path = writeJpeg(dir, "markers.jpg", shape);
    ImageIO image;
    ASSERT_EQ(image.readInfo(path.c_str(), true), kImageReadOk);
    const auto& markers = image.markers();
    ASSERT_EQ(markers.size(), 32u);
    EXPECT_EQ(markers[0].code(), 0xE0);  // the JFIF header comes first
    // The header takes index 0, so comment i - 1 sits at index i.
    for (size_t i = 1; i < markers.size(); ++i) {
        const std::string text = "comment " + std::to_string(i - 1);
        EXPECT_EQ(markers[i].code(), 0xFE);
        ASSERT_EQ(markers[i].length(), text.size());
        EXPECT_EQ(std::string(markers[i].data().begin(), markers[i].data().end()), text);
    }
    // The code's low byte selects.
    EXPECT_EQ(image.findMarker(0x1FE), &markers[1]);
    EXPECT_EQ(image.findMarker(0xE2), nullptr);
    // Empties the list that the reference above refers to, so its elements and pointers obtained
    // from findMarker must not be used after this call.
    image.clear();
    EXPECT_TRUE(image.markers().empty());
}

TEST(JpegReader, AbortStopsTheReadWithoutPixels) {
    TempDir dir;
    JpegShape shape;
    const std::string path = writeJpeg(dir, "abort.jpg", shape);
    ImageIO image;
    image.requestAbort();
    // With false as the last argument the request made before the call survives and stops the
    // read. The read further down passes true, which drops the same request and lets it complete.
    EXPECT_EQ(image.read(path.c_str(), false, false), kImageAborted);
    EXPECT_FALSE(image.allocated());
    EXPECT_EQ(image.plane(0), nullptr);
    EXPECT_FALSE(image.fileTimesValid());
    // The flag was reset by the read; clearAbort resets it before a read as well.
    EXPECT_FALSE(image.abortRequested());
    image.requestAbort();
    EXPECT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    EXPECT_TRUE(image.allocated());
}

// The frame header of `bytes` with a new size.
std::vector<uint8_t> withFrameSize(std::vector<uint8_t> bytes, uint16_t width, uint16_t height) {
    // Looks for the first frame header: 0xC0 is baseline, 0xC2 progressive and 0xC9
    // arithmetic-coded. The marker is followed by two length bytes and one precision byte, then
    // height and width, high byte first, at offsets 5 to 8. A size of 16000 is written as 0x3E,
    // 0x80. The vector is a copy, so the caller's bytes stay as they were.
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2 || bytes[i + 1] == 0xC9)) {
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            return bytes;
        }
    }
    // Marks the test as failed but lets it run on with the unchanged bytes.
    ADD_FAILURE() << "no frame header";
    return bytes;
}

// A small file whose header claims a huge frame fails at the end of its data instead of
// decoding made-up rows into gigabytes (Huffman coding), or at the start when it would
// need more work memory than the decoder allows (progressive). Arithmetic-coded data may
// legally end early and are decoded as the coding defines.
TEST(JpegReader, HeaderClaimingMoreThanTheDataFailsFast) {
    TempDir dir;
    const std::string path = dir.file("claims.jpg");
    struct Case {
        const char* name;
        bool progressive;
        bool arithmetic;
        uint16_t size;
    };
    // At 16000 x 16000 three planes would take 768 million bytes. Progressive decoding has to hold
    // the coefficients of the entire frame at once, so its case meets the memory limit.
    const Case cases[] = {{"baseline", false, false, 16000}, {"progressive", true, false, 65500}};
    for (const Case& c : cases) {
        JpegShape shape;
        shape.progressive = c.progressive;
        shape.arithmetic = c.arithmetic;
        writeFileBytes(path, withFrameSize(encodeJpeg(shape), c.size, c.size));
        ImageIO image;
        // The header is consistent in itself, so reading only the header succeeds and reports the
        // claimed size. The mismatch shows only when pixels are decoded.
        ASSERT_EQ(image.readInfo(path.c_str(), true), kImageReadOk) << c.name;
        EXPECT_EQ(image.width(), c.size) << c.name;
        EXPECT_EQ(image.read(path.c_str(), false, true), kImageJpegFailed) << c.name;
        EXPECT_FALSE(image.allocated()) << c.name;
    }
    // The same files at their true size are read.
    for (const Case& c : cases) {
        JpegShape shape;
        shape.progressive = c.progressive;
        shape.arithmetic = c.arithmetic;
        shape.sample = gentleSample;
        writeFileBytes(path, encodeJpeg(shape));
        ImageIO image;
        ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk) << c.name;
        // Sample 100 in a row of 64 is column 36 of row 1, which gives 40 + 72 + 1 + 20 = 133 in
        // plane 1.
        EXPECT_NEAR(image.planeAs<uint8_t>(1)[100], gentleSample(100 % 64, 100 / 64, 1), 6) << c.name;
    }
}

// Files whose last rows take very few bytes (narrow, uniform) are read whole at every
// height: the decoder's work ahead is no early end of data.
TEST(JpegReader, ValidFilesOfEveryHeightAreRead) {
    TempDir dir;
    const std::string path = dir.file("narrow.jpg");
    for (int components : {1, 3}) {
        for (bool arithmetic : {false, true}) {
            // JPEG codes rows in groups of 8 or 16, so heights up to 48 end at every position
            // within such a group.
            for (uint32_t height = 1; height <= 48; ++height) {
                JpegShape shape;
                // The width cycles through 16, 24 and 8 as the height grows.
                shape.width = 8 + 8 * (height % 3);
                shape.height = height;
                shape.components = components;
                shape.arithmetic = arithmetic;
                // 128 is the middle level that JPEG subtracts before its transform, so every block
                // is all zeros and codes to very few bytes.
                shape.sample = [](uint32_t, uint32_t, int) -> uint8_t { return 128; };
                writeFileBytes(path, encodeJpeg(shape));
                ImageIO image;
                // Even heights ask for a reduced decode. At most 24 columns is far too narrow for
                // a reduction, so the full height is expected either way.
                ASSERT_EQ(image.read(path.c_str(), height % 2 == 0, true), kImageReadOk)
                    << components << " " << arithmetic << " " << height;
                EXPECT_EQ(image.height(), height);
            }
        }
    }
}

// Truncated files fail; bit flips fail or give a complete frame; nothing crashes.
TEST(JpegReader, BrokenFilesFailCleanly) {
    TempDir dir;
    JpegShape shape;
    shape.width = 40;
    shape.height = 24;
    shape.markers.push_back({0xE1, exifWithResolution(true)});
    const std::vector<uint8_t> good = encodeJpeg(shape);
    const std::string path = dir.file("broken.jpg");
    // One object is used for all broken files, so each failure has to leave it fit for the next
    // read.
    ImageIO image;

    // Starts with an empty file. At least three bytes are missing each time, one more than the
    // two-byte end marker, so every cut also loses data before that marker.
    for (size_t cut = 0; cut + 2 < good.size(); cut += 7) {
        writeFileBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(image.read(path.c_str(), false, true), kImageJpegFailed) << "cut at " << cut;
        EXPECT_FALSE(image.allocated());
    }

    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + round % 4;
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        writeFileBytes(path, bytes);
        const uint32_t result = image.read(path.c_str(), round % 2 == 0, true);
        // Damaged bytes may still form a decodable file, so both results are accepted here, but no
        // other.
        ASSERT_TRUE(result == kImageReadOk || result == kImageJpegFailed) << result;
        if (result == kImageReadOk) {
            EXPECT_TRUE(image.allocated());
            EXPECT_GT(image.width(), 0);
        } else {
            // An earlier round may have succeeded, so this also shows that its pixels are gone
            // after a failure.
            EXPECT_FALSE(image.allocated());
        }
        // The result is not checked; the header-only path just has to return for the same damaged
        // file.
        image.readInfo(path.c_str(), true);
    }
}

}  // namespace
}  // namespace brelka
