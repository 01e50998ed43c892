// TIFF reading: accepted variants and their sample conversion, refused variants with their
// result codes, the kept directory, and broken files. Files are laid out byte by byte.
#include "engine/core/image_io.h"
#include "engine/core/support/image_file_fixtures.h"
#include "engine/core/tiff_reader.h"
#include "engine/tiff/tiff_directory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

namespace brelka {
namespace {

using imagetest::buildTiffImage;
using imagetest::samples16;
using imagetest::samplesFloat;
using imagetest::TempDir;
using imagetest::TiffFields;
using imagetest::TiffImageShape;
using imagetest::writeFileBytes;

// The values wrap after 255 because both the elements and the start value are bytes: in a run of
// 384, element 301 holds 45. Tests with long runs have to compare modulo 256.
std::vector<uint8_t> iota8(size_t n, uint8_t start = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

// Each test gets its own folder and its own reader. Within a test the same ImageIO reads one file
// after another, so these tests also check that a read replaces whatever the one before it left
// behind.
class TiffReaderTest : public ::testing::Test {
protected:
    // Lays the shape out as a file, overwriting the one from an earlier call, and returns the
    // reader's result code. Without pixels it goes through readInfo, which fills in size and
    // metadata but allocates no planes. The last argument is true in both calls; the abort test
    // shows that a read given false there obeys a pending abort request.
    uint32_t readShape(const TiffImageShape& shape, bool withPixels = true) {
        const std::string path = dir_.file("image.tif");
        writeFileBytes(path, buildTiffImage(shape));
        return withPixels ? image_.read(path.c_str(), false, true) : image_.readInfo(path.c_str(), true);
    }

    // Members are destroyed in reverse order, so image_ is gone before the destructor of dir_
    // removes the folder.
    TempDir dir_;
    ImageIO image_;
};

TEST_F(TiffReaderTest, ChunkyRgbInBothByteOrders) {
    // Samples of 8 bits look the same in both byte orders, so only the header and the directory
    // differ between the two rounds. Pixel i holds the bytes 3i to 3i + 2: pixel 5 is 15, 16, 17,
    // and these must land at index 5 of planes 0, 1 and 2.
    for (bool big : {false, true}) {
        TiffImageShape shape;
        shape.bigEndian = big;
        shape.data = iota8(4 * 3 * 3);
        ASSERT_EQ(readShape(shape), kImageReadOk) << big;
        EXPECT_EQ(image_.fileType(), ImageFileType::Tiff);
        ASSERT_EQ(image_.width(), 4);
        ASSERT_EQ(image_.height(), 3);
        EXPECT_FALSE(image_.mono());
        EXPECT_FALSE(image_.hasFourthPlane());
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 12; ++i) EXPECT_EQ(image_.planeAs<uint8_t>(c)[i], 3 * i + c);
        // Every TIFF source counts as uncompressed camera data.
        EXPECT_TRUE(image_.exif().compressedBitsPerPixelValid);
        EXPECT_EQ(image_.exif().compressedBitsPerPixel, 255);
    }
}

TEST_F(TiffReaderTest, RgbWithExtraSampleFillsTheFourthPlane) {
    TiffImageShape shape;
    shape.samples = 4;
    // Four interleaved bytes per pixel: the last pixel is 44, 45, 46, 47, so plane 0 ends with 44
    // and the fourth plane with 47.
    shape.data = iota8(4 * 3 * 4);
    ASSERT_EQ(readShape(shape), kImageReadOk);
    ASSERT_TRUE(image_.hasFourthPlane());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(image_.planeAs<uint8_t>(0)[i], 4 * i);
        EXPECT_EQ(image_.planeAs<uint8_t>(Image::kFourthPlane)[i], 4 * i + 3);
    }
}

TEST_F(TiffReaderTest, PlanarRgbAndPackBits) {
    TiffImageShape shape;
    shape.planar = 2;
    // Stored plane after plane: 0 to 11, 12 to 23, 24 to 35. If the bytes were taken as
    // interleaved, index 1 of plane 0 would hold 3 instead of 1.
    shape.data = iota8(12 * 3);
    ASSERT_EQ(readShape(shape), kImageReadOk);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 12; ++i) EXPECT_EQ(image_.planeAs<uint8_t>(c)[i], 12 * c + i);

    // PackBits: each row of 4 grey samples as one literal run.
    TiffImageShape packed;
    packed.samples = 1;
    packed.photometric = 1;
    packed.compression = 32773;
    for (int row = 0; row < 3; ++row) {
        // In PackBits a header byte n from 0 to 127 announces n + 1 literal bytes, so 3 stands
        // before four samples. Every row is packed on its own, which makes 5 stored bytes per row.
        packed.data.push_back(3);
        for (int x = 0; x < 4; ++x) packed.data.push_back(static_cast<uint8_t>(10 * row + x));
    }
    ASSERT_EQ(readShape(packed), kImageReadOk);
    EXPECT_TRUE(image_.mono());
    // Index 9 is row 2, column 1, so the value is 10 * 2 + 1 = 21. Photometric 1 means BlackIsZero
    // and leaves it as stored.
    EXPECT_EQ(image_.planeAs<uint8_t>(0)[9], 21);
}

TEST_F(TiffReaderTest, SixteenBitWhiteIsZeroIsInverted) {
    for (bool big : {false, true}) {
        TiffImageShape shape;
        shape.bigEndian = big;
        shape.bits = 16;
        shape.samples = 1;
        shape.photometric = 0;
        std::vector<uint16_t> values(12);
        // The last sample, 11000, is 0x2AF8; with its bytes swapped it would be 63530. It
        // therefore shows that the byte order is resolved before the inversion, while sample 0
        // reads the same either way.
        for (int i = 0; i < 12; ++i) values[i] = static_cast<uint16_t>(i * 1000);
        shape.data = samples16(values, big);
        ASSERT_EQ(readShape(shape), kImageReadOk);
        EXPECT_EQ(image_.bitDepth(), ImageBitDepth::UInt16);
        const uint16_t* plane = image_.planeAs<uint16_t>(0);
        EXPECT_EQ(plane[0], 65535);
        EXPECT_EQ(plane[11], 65535 - 11000);
    }
}

// The extra sample keeps its value: WhiteIsZero describes the grey sample only.
TEST_F(TiffReaderTest, GreyExtraSampleGoesToFourthPlaneUninverted) {
    TiffImageShape chunky;
    chunky.samples = 2;
    chunky.photometric = 0;
    // Grey and extra sample alternate. The first pair, 10 and 200, becomes 255 - 10 = 245 in plane
    // 0 and an unchanged 200 in the fourth plane.
    chunky.data = {10, 200, 20, 201, 30, 202, 40, 203, 50, 204, 60, 205,
                   70, 206, 80, 207, 90, 208, 100, 209, 110, 210, 120, 211};
    ASSERT_EQ(readShape(chunky), kImageReadOk);
    ASSERT_TRUE(image_.mono());
    ASSERT_TRUE(image_.hasFourthPlane());
    EXPECT_EQ(image_.planeAs<uint8_t>(0)[0], 245);
    EXPECT_EQ(image_.planeAs<uint8_t>(0)[11], 135);
    EXPECT_EQ(image_.planeAs<uint8_t>(Image::kFourthPlane)[0], 200);
    EXPECT_EQ(image_.planeAs<uint8_t>(Image::kFourthPlane)[11], 211);

    // Planar: the grey plane is not overwritten by the extra sample plane, and WhiteIsZero
    // applies there too.
    TiffImageShape planar = chunky;
    planar.planar = 2;
    // The grey strip holds 1 to 12 and the extra strip 100 to 111. At index 11 this gives 255 - 12
    // = 243 in plane 0 and 111 in the fourth plane.
    planar.data = iota8(12, 1);
    const std::vector<uint8_t> extra = iota8(12, 100);
    planar.data.insert(planar.data.end(), extra.begin(), extra.end());
    ASSERT_EQ(readShape(planar), kImageReadOk);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(image_.planeAs<uint8_t>(0)[i], 255 - (1 + i));
        EXPECT_EQ(image_.planeAs<uint8_t>(Image::kFourthPlane)[i], 100 + i);
    }
}

TEST_F(TiffReaderTest, FloatSamplesGetGammaAndScale) {
    for (bool big : {false, true}) {
        TiffImageShape shape;
        shape.bigEndian = big;
        shape.width = 2;
        shape.height = 1;
        shape.bits = 32;
        // Two RGB pixels, (1, 0.5, -0.5) and (0, 2, 0.25). The expected value is 255 * |v|^(1/2.2)
        // with the sign of v put back, because a fractional power of a negative number is not a
        // real number. For 0.5 that is 255 * 0.7297, about 186.
        shape.data = samplesFloat({1.0f, 0.5f, -0.5f, 0.0f, 2.0f, 0.25f}, big);
        ASSERT_EQ(readShape(shape), kImageReadOk);
        EXPECT_EQ(image_.bitDepth(), ImageBitDepth::Float);
        const float* r = image_.planeAs<float>(0);
        const float* g = image_.planeAs<float>(1);
        const float* b = image_.planeAs<float>(2);
        EXPECT_NEAR(r[0], 255.0f, 1e-3);
        EXPECT_NEAR(g[0], 186.0f, 0.5);
        EXPECT_NEAR(b[0], -186.0f, 0.5);
        EXPECT_FLOAT_EQ(r[1], 0.0f);
        // Values above 1 are not clipped: 2.0 becomes about 349.4.
        EXPECT_NEAR(g[1], 255.0f * std::pow(2.0f, 1.0f / 2.2f), 0.05);
    }
    // Grey WhiteIsZero floats: 255 - out.
    TiffImageShape grey;
    grey.width = 2;
    grey.height = 1;
    grey.bits = 32;
    grey.samples = 1;
    grey.photometric = 0;
    grey.data = samplesFloat({1.0f, 0.0f}, false);
    ASSERT_EQ(readShape(grey), kImageReadOk);
    EXPECT_NEAR(image_.planeAs<float>(0)[0], 0.0f, 1e-3);
    EXPECT_NEAR(image_.planeAs<float>(0)[1], 255.0f, 1e-3);
}

TEST_F(TiffReaderTest, RefusedVariantsAnswerTheirCodes) {
    const TiffFields put(false);
    struct Case {
        const char* name;
        TiffImageShape shape;
        uint32_t expect;
    };
    // A 4 x 3 RGB shape that reads without error. Each case changes only what its name says, so
    // the code it gets can be traced to that change.
    auto base = [] {
        TiffImageShape s;
        s.data = iota8(36);
        return s;
    };
    std::vector<Case> cases;
    cases.push_back({"LZW", base(), kImageTiffCompression});
    cases.back().shape.compression = 5;
    cases.push_back({"JPEG compression", base(), kImageTiffCompression});
    cases.back().shape.compression = 7;
    cases.push_back({"CMYK", base(), kImageTiffFailed});
    cases.back().shape.photometric = 5;
    cases.back().shape.samples = 4;
    cases.push_back({"palette", base(), kImageTiffFailed});
    cases.back().shape.photometric = 3;
    cases.back().shape.samples = 1;
    cases.push_back({"12-bit", base(), kImageTiffFailed});
    cases.back().shape.bits = 12;
    cases.push_back({"RGB without SamplesPerPixel", base(), kImageTiffSamples});
    // A count of 0 makes the builder leave the entry out, which means one sample per pixel. That
    // is too few for RGB, while the next test reads a grey file of the same kind.
    cases.back().shape.samples = 0;
    cases.push_back({"RGB with 2 samples", base(), kImageTiffSamples});
    cases.back().shape.samples = 2;
    cases.push_back({"grey with 3 samples", base(), kImageTiffSamples});
    cases.back().shape.photometric = 1;
    cases.back().shape.samples = 3;
    cases.push_back({"RGB with 5 samples", base(), kImageTiffSamples});
    cases.back().shape.samples = 5;
    cases.push_back({"planar 3", base(), kImageTiffFailed});
    cases.back().shape.planar = 3;
    cases.push_back({"layered", base(), kImageTiffLayered});
    // 128 bytes are enough to count as layer data; the next test shows that 127 are not.
    cases.back().shape.extra.push_back(put.undefined(37724, std::vector<uint8_t>(128, 1)));
    cases.push_back({"short strip", base(), kImageTiffFailed});
    // A row takes 12 bytes and the image 36, so 20 bytes end inside the second row. The directory
    // is intact, and only the pixel data falls short.
    cases.back().shape.data.resize(20);
    cases.push_back({"zero width", base(), kImageTiffFailed});
    cases.back().shape.width = 0;

    // The same reader goes through all cases, so each refusal must leave it empty: no planes, no
    // size, no file type and no directory that a caller could mistake for a result.
    for (const Case& c : cases) {
        EXPECT_EQ(readShape(c.shape), c.expect) << c.name;
        EXPECT_FALSE(image_.allocated()) << c.name;
        EXPECT_EQ(image_.width(), 0) << c.name;
        EXPECT_EQ(image_.fileType(), ImageFileType::None) << c.name;
        EXPECT_EQ(image_.tiffDirectory(), nullptr) << c.name;
    }
}

TEST_F(TiffReaderTest, AcceptedNearMisses) {
    const TiffFields put(false);
    // A short ImageSourceData block is no layer data.
    TiffImageShape shortSource;
    shortSource.data = iota8(36);
    shortSource.extra.push_back(put.undefined(37724, std::vector<uint8_t>(127, 1)));
    EXPECT_EQ(readShape(shortSource), kImageReadOk);
    // Grey without SamplesPerPixel has one sample.
    TiffImageShape grey;
    // With the entry left out, one sample is assumed, which fits photometric 1. The 12 bytes are
    // then the 12 pixels, unchanged.
    grey.samples = 0;
    grey.photometric = 1;
    grey.data = iota8(12);
    ASSERT_EQ(readShape(grey), kImageReadOk);
    EXPECT_TRUE(image_.mono());
    EXPECT_EQ(image_.planeAs<uint8_t>(0)[5], 5);
    // No Compression entry means uncompressed.
    TiffImageShape plain;
    plain.compression = 0;
    plain.data = iota8(36);
    EXPECT_EQ(readShape(plain), kImageReadOk);
}

TEST_F(TiffReaderTest, TiledFileIsRefused) {
    const TiffFields put(false);
    TiffImageShape shape;
    shape.data = iota8(36);
    // Tags 322 and 323 are tile width and tile length. The strip entries and all 36 bytes of data
    // are there as well, so the tile entries alone cause the refusal.
    shape.extra.push_back(put.longs(322, {16}));
    shape.extra.push_back(put.longs(323, {16}));
    EXPECT_EQ(readShape(shape), kImageTiffFailed);
}

TEST_F(TiffReaderTest, ResolutionAndKeptDirectory) {
    const TiffFields put(false);
    TiffImageShape shape;
    shape.data = iota8(36);
    shape.extra.push_back(put.rationals(282, {{300, 1}}));
    shape.extra.push_back(put.rationals(283, {{150, 1}}));
    shape.extra.push_back(put.ascii(271, "NIKON CORPORATION"));
    shape.extra.push_back(put.longs(330, {8}));  // SubIFDs
    // Only the information is read: size, resolution, make and directory are filled in while no
    // plane is allocated.
    ASSERT_EQ(readShape(shape, false), kImageReadOk);
    EXPECT_FALSE(image_.allocated());
    EXPECT_EQ(image_.width(), 4);
    EXPECT_FLOAT_EQ(image_.xResolution(), 300.0f);
    EXPECT_FLOAT_EQ(image_.yResolution(), 150.0f);
    EXPECT_STREQ(image_.exif().make, "NIKON CORPORATION");
    ASSERT_NE(image_.tiffDirectory(), nullptr);
    EXPECT_TRUE(image_.tiffDirectory()->hasTag(271));
    // Tags 330 and 273 (StripOffsets) hold positions within the source file, and neither is in the
    // kept directory. Tag 271 holds plain text and stays.
    EXPECT_FALSE(image_.tiffDirectory()->hasTag(330));
    EXPECT_FALSE(image_.tiffDirectory()->hasTag(273));

    shape.extra.push_back(put.shorts(296, {3}));  // per centimetre
    ASSERT_EQ(readShape(shape), kImageReadOk);
    // Resolutions are given per inch, so values per centimetre are multiplied by 2.54: 300 becomes
    // 762 and 150 becomes 381.
    EXPECT_NEAR(image_.xResolution(), 762.0f, 1e-3);
    EXPECT_NEAR(image_.yResolution(), 381.0f, 1e-3);
}

TEST_F(TiffReaderTest, AbortStopsBeforeTheNextScanline) {
    TiffImageShape shape;
    shape.data = iota8(36);
    const std::string path = dir_.file("abort.tif");
    writeFileBytes(path, buildTiffImage(shape));
    // The request comes before the read starts, so the test needs no second thread. The read with
    // false as its last argument obeys it and keeps no planes; the same file read with true
    // succeeds although nothing here withdraws the request.
    image_.requestAbort();
    EXPECT_EQ(image_.read(path.c_str(), false, false), kImageAborted);
    EXPECT_FALSE(image_.allocated());
    EXPECT_EQ(image_.read(path.c_str(), false, true), kImageReadOk);
}

// Files of the reference TIFF library: an LZW file is refused, its uncompressed copy read.
TEST_F(TiffReaderTest, FilesOfTheReferenceLibrary) {
    if (!imagetest::toolAvailable("tiffcp")) GTEST_SKIP() << "tiffcp not installed";
    TiffImageShape shape;
    shape.width = 16;
    shape.height = 8;
    // These 384 bytes wrap past 255, hence the cast in the comparison below: pixel 100 of plane 1
    // is 301, stored as 45.
    shape.data = iota8(16 * 8 * 3);
    const std::string source = dir_.file("source.tif");
    writeFileBytes(source, buildTiffImage(shape));
    const std::string lzw = dir_.file("lzw.tif");
    const std::string plain = dir_.file("plain.tif");
    ASSERT_EQ(imagetest::runCommand("tiffcp -c lzw " + source + " " + lzw), 0);
    // The copy is also written with separate planes, so the reader meets a planar file made by
    // another program. The pixel values stay those of the interleaved source.
    ASSERT_EQ(imagetest::runCommand("tiffcp -c none -p separate " + lzw + " " + plain), 0);
    EXPECT_EQ(image_.read(lzw.c_str(), false, true), kImageTiffCompression);
    ASSERT_EQ(image_.read(plain.c_str(), false, true), kImageReadOk);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16 * 8; ++i)
            ASSERT_EQ(image_.planeAs<uint8_t>(c)[i], static_cast<uint8_t>(3 * i + c)) << c << " " << i;
}

// Truncations and bit flips give a result code, never a crash or a partial image.
TEST_F(TiffReaderTest, BrokenFilesFailCleanly) {
    const TiffFields put(true);
    TiffImageShape shape;
    // This shape combines big-endian 16-bit samples, inversion and an extra sample, so damage can
    // reach many branches of the reader. 6 * 5 pixels of two samples make the 60 values.
    shape.bigEndian = true;
    shape.width = 6;
    shape.height = 5;
    shape.bits = 16;
    shape.samples = 2;
    shape.photometric = 0;
    shape.data = samples16(std::vector<uint16_t>(60, 1234), true);
    shape.extra.push_back(put.ascii(271, "PENTAX"));
    shape.extra.push_back(put.rationals(282, {{72, 1}}));
    shape.extra.push_back(put.rationals(283, {{72, 1}}));
    const std::vector<uint8_t> good = buildTiffImage(shape);
    const std::string path = dir_.file("broken.tif");

    // The strip comes last in the file, so every cut loses pixel data at least, and none of these
    // reads may succeed. The first cut, at 0, leaves an empty file.
    for (size_t cut = 0; cut < good.size(); cut += 3) {
        writeFileBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        const uint32_t result = image_.read(path.c_str(), false, true);
        EXPECT_NE(result, kImageReadOk) << "cut at " << cut;
        EXPECT_FALSE(image_.allocated());
    }
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        // Every round starts from the intact file and flips one, two or three bits in turn, so
        // damage does not add up over the rounds.
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + round % 3;
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        writeFileBytes(path, bytes);
        const uint32_t result = image_.read(path.c_str(), false, true);
        // A flip in the pixel data or in a harmless entry still leaves a readable file, so both
        // outcomes are allowed. What must hold is that the planes exist exactly when the result is
        // Ok.
        if (result == kImageReadOk) {
            EXPECT_TRUE(image_.allocated());
        } else {
            EXPECT_FALSE(image_.allocated());
            EXPECT_EQ(image_.tiffDirectory(), nullptr);
        }
        // The result is not checked, as it depends on where the flips fell. The call only has to
        // return on the damaged file.
        image_.readInfo(path.c_str(), true);
    }
}

}  // namespace
}  // namespace brelka
