/*
 * Checks the sizes a TIFF directory derives from its tags, then the reading and writing of the
 * image data behind it. Directories are either built bare and filled tag by tag, or come from a
 * small TIFF laid out in memory from a StripFileShape and opened through OpenImage. From there
 * control runs from the directory to imageData() to readScanline(), which loads the strip holding
 * the row and lets the codec decode it. The write tests go the other way: tags first, then
 * imageData(), then the strips, and the closed block is opened again and compared. Failures arrive
 * as TiffError values, so code and text can both be checked.
 */
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image.h"
#include "engine/tiff/tiff_image_file.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"
#include "engine/tiff/support/tiff_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

using Bytes = std::vector<uint8_t>;
using tifftest::StripFileShape;
using tifftest::captureError;
using tifftest::setLong;
using tifftest::setShort;

// The fields up to rowsPerStrip are put into tags; scanline (in bytes) and strips (over all
// planes) are the results expected from them.
struct GeometryCase {
    uint32_t width, length;
    uint16_t bps, spp, planar;
    uint32_t rowsPerStrip;  // 0: none
    uint32_t scanline, strips;
};

// A scanline is width * bps bits, times spp when planar is 1, rounded up to whole bytes: 10
// samples of 1 bit take 2 bytes, 3 samples of 12 bits are 36 bits and take 5. Strips are the rows
// divided by rowsPerStrip, rounded up, times spp when planar is 2: 100 rows by 27 give 4, and
// three planes make 12.
TEST(TiffGeometryTest, StripSizesFollowTheEntries) {
    const GeometryCase cases[] = {
        {100, 10, 8, 3, 1, 0, 300, 1},  {100, 10, 8, 3, 2, 0, 100, 3},
        {10, 5, 1, 1, 1, 0, 2, 1},      {100, 100, 8, 1, 1, 27, 100, 4},
        {100, 100, 16, 3, 2, 27, 200, 12}, {7, 0, 8, 1, 1, 0, 7, 0},
        {3, 1, 12, 1, 1, 1, 5, 1},
    };
    for (const GeometryCase& c : cases) {
        TiffDirectory dir(nullptr, 0, 0);
        setLong(dir, TiffTag::ImageWidth, c.width);
        setLong(dir, TiffTag::ImageLength, c.length);
        setShort(dir, TiffTag::BitsPerSample, c.bps);
        setShort(dir, TiffTag::SamplesPerPixel, c.spp);
        setShort(dir, TiffTag::PlanarConfiguration, c.planar);
        // Without the entry the whole image is one strip per plane. A 0 must not be stored here,
        // because numberOfStrips() raises on a RowsPerStrip of 0.
        if (c.rowsPerStrip) setLong(dir, TiffTag::RowsPerStrip, c.rowsPerStrip);
        EXPECT_EQ(dir.scanlineSize(), c.scanline) << c.width << "x" << c.length;
        EXPECT_EQ(dir.numberOfStrips(), c.strips) << c.width << "x" << c.length;
        // The largest 32-bit value stands for all rows of the image, so the case of length 0 gives
        // 0. A plain row count is not cut to the image length: the same case still gives 2 * 7 =
        // 14 for two rows.
        EXPECT_EQ(dir.vStripSize(0xFFFFFFFFu), c.scanline * c.length);
        EXPECT_EQ(dir.vStripSize(2), c.scanline * 2);
        // A strip directory answers tile questions with an error, not with 0, so a caller that
        // forgot to check isTiled() cannot take the answer for a size.
        EXPECT_EQ(captureError([&] { dir.tileRowSize(); }).what(),
                  std::string("No tile row size for strip image"));
        EXPECT_EQ(captureError([&] { dir.numberOfTiles(); }).what(),
                  std::string("No number of tiles for strip image"));
        EXPECT_EQ(captureError([&] { dir.vTileSize(1); }).what(), std::string("vTileSize for strip image"));
    }
}

// A tile row is 32 * 3 = 96 bytes and 16 of them make 1536. Tiles at the edges count in full: 100
// / 32 and 50 / 16 both round up to 4, which gives 16 tiles.
TEST(TiffGeometryTest, TileSizesFollowTheEntries) {
    TiffDirectory dir(nullptr, 0, 0);
    setLong(dir, TiffTag::ImageWidth, 100);
    setLong(dir, TiffTag::ImageLength, 50);
    setShort(dir, TiffTag::BitsPerSample, 8);
    setShort(dir, TiffTag::SamplesPerPixel, 3);
    setLong(dir, TiffTag::TileWidth, 32);
    setLong(dir, TiffTag::TileLength, 16);
    EXPECT_TRUE(dir.isTiled());
    EXPECT_EQ(dir.tileRowSize(), 96u);
    EXPECT_EQ(dir.vTileSize(16), 1536u);
    EXPECT_EQ(dir.numberOfTiles(), 4u * 4u);
    // With separate planes a tile holds one sample per pixel, so its row shrinks to 32 bytes while
    // the tile count triples to 48.
    setShort(dir, TiffTag::PlanarConfiguration, 2);
    EXPECT_EQ(dir.tileRowSize(), 32u);
    EXPECT_EQ(dir.numberOfTiles(), 48u);
    EXPECT_EQ(captureError([&] { dir.scanlineSize(); }).what(), std::string("No scanline size for tile image"));
    EXPECT_EQ(captureError([&] { dir.numberOfStrips(); }).what(),
              std::string("No number of strips for tile image"));
    EXPECT_EQ(captureError([&] { dir.vStripSize(1); }).what(), std::string("No vStripsize for tile image"));
    // A tile width of 0 yields 0 for both values and must not reach a division. This differs from
    // a RowsPerStrip of 0, which raises.
    setLong(dir, TiffTag::TileWidth, 0);
    EXPECT_EQ(dir.tileRowSize(), 0u);
    EXPECT_EQ(dir.numberOfTiles(), 0u);
}

TEST(TiffGeometryTest, DegenerateValuesAreRefusedInsteadOfDividedOrWrapped) {
    TiffDirectory dir(nullptr, 0, 0);
    // This width at 4 samples of 16 bits needs 8 bytes per pixel, about 34 billion bytes per row.
    // That does not fit the 32-bit result, so it has to raise and not wrap to a small size.
    setLong(dir, TiffTag::ImageWidth, 0xFFFFFFFFu);
    setLong(dir, TiffTag::ImageLength, 10);
    setShort(dir, TiffTag::BitsPerSample, 16);
    setShort(dir, TiffTag::SamplesPerPixel, 4);
    EXPECT_EQ(captureError([&] { dir.scanlineSize(); }).code(), TiffError::kGeneral);
    // The width goes back to a harmless 100 first, so that the zero RowsPerStrip is the one thing
    // left to raise.
    setLong(dir, TiffTag::ImageWidth, 100);
    setLong(dir, TiffTag::RowsPerStrip, 0);
    EXPECT_EQ(captureError([&] { dir.numberOfStrips(); }).code(), TiffError::kGeneral);
    setLong(dir, TiffTag::RowsPerStrip, 1);
    // A row is now 100 * 4 * 2 = 800 bytes, which fits, but 800 times 0x7FFFFFFF rows does not.
    // The multiplication by the row count needs its own overflow check.
    setLong(dir, TiffTag::ImageLength, 0x7FFFFFFF);
    EXPECT_EQ(captureError([&] { dir.vStripSize(0xFFFFFFFFu); }).code(), TiffError::kGeneral);
    // A missing required entry has its own code, distinct from the general one for bad values, and
    // the text names the tag by number.
    dir.removeTag(TiffTag::BitsPerSample);
    const TiffError missing = captureError([&] { dir.scanlineSize(); });
    EXPECT_EQ(missing.code(), TiffError::kTagNotFound);
    EXPECT_STREQ(missing.what(), "Tag 258 not found.");
}

// Accessors look at the value class of an entry, not just at its tag. An entry of a class the
// accessor does not take is reported as kTagNotFound, the same as an absent one, so callers cannot
// tell the two apart by code.
TEST(TiffGeometryTest, AccessorsAcceptTheirClassesOnly) {
    TiffDirectory dir(nullptr, 0, 0);
    dir.setTag(TiffTagEntryT<std::vector<unsigned short>>(258, 3, 3, {8, 8, 8}));
    EXPECT_EQ(dir.bitsPerSample(), (std::vector<uint16_t>{8, 8, 8}));
    dir.setTag(TiffTagEntryT<int>(284, TiffType::SLong, 1, 2));
    EXPECT_EQ(dir.planarConfiguration(), 2);
    dir.setTag(TiffTagEntryT<float>(282, TiffType::Rational, 1, 300.0f));
    EXPECT_EQ(dir.xResolution(), 300.0f);
    dir.setTag(TiffTagEntryT<unsigned short>(296, TiffType::Short, 1, 3));
    EXPECT_EQ(dir.resolutionUnit(), 3);
    // Neither entry was set: these two accessors fall back to 1 where others raise.
    EXPECT_EQ(dir.fillOrder(), 1);
    EXPECT_EQ(dir.imageDepth(), 1u);
    // Offsets stored as 16-bit numbers are widened to the 32-bit list that the accessor returns.
    dir.setTag(TiffTagEntryT<std::vector<unsigned short>>(324, 3, 2, {10, 20}));
    EXPECT_EQ(dir.tileOffsets(), (std::vector<uint32_t>{10, 20}));
    // The tag is present and its value would fit, but compression() does not take an unsigned int
    // entry. The two checks after it cover entries that are absent altogether.
    dir.setTag(TiffTagEntryT<unsigned int>(259, TiffType::Long, 1, 1));
    EXPECT_EQ(captureError([&] { dir.compression(); }).code(), TiffError::kTagNotFound);
    EXPECT_EQ(captureError([&] { dir.yResolution(); }).code(), TiffError::kTagNotFound);
    EXPECT_EQ(captureError([&] { dir.stripOffsets(); }).code(), TiffError::kTagNotFound);
}

// --- reading image data ------------------------------------------------------------------

struct OpenImage {
    // The file works on the caller's block, so the data is moved into the member first and
    // openMemory() gets the pointer into that member, not into the parameter.
    explicit OpenImage(Bytes data, const char* mode = "r") : bytes(std::move(data)) {
        file.openMemory(bytes.data(), static_cast<int32_t>(bytes.size()), mode);
        dir = file.directory(0);
    }
    // Null can mean two things here: there is no first directory, or imageData() has no codec for
    // the compression.
    TiffImage* image() { return dir ? dir->imageData() : nullptr; }
    // Must stay declared before file: members are destroyed in reverse order, so the block
    // outlives the file that was opened on it.
    Bytes bytes;
    TiffImageFile file;
    TiffDirectory* dir = nullptr;
};

// Counts in rows, not bytes: first 8, count 2 and rowBytes 300 copy bytes 2400 up to 3000. The
// range is not checked and must lie within data.
Bytes rowsOf(const Bytes& data, size_t first, size_t count, size_t rowBytes) {
    return Bytes(data.begin() + first * rowBytes, data.begin() + (first + count) * rowBytes);
}

// Literal-only PackBits coding of each row, as a plain reference.
Bytes literalPackBits(const Bytes& rows, size_t rowBytes) {
    Bytes out;
    for (size_t r = 0; r * rowBytes < rows.size(); ++r)
        for (size_t at = 0; at < rowBytes; at += 128) {
            // A literal run holds at most 128 bytes and its header byte is the length minus one. A
            // 50-byte row becomes the byte 49 and the 50 bytes; a row of 300 is split into runs of
            // 128, 128 and 44. Runs end with the row, so a decoder can stop at a row boundary. The
            // input must be a whole number of rows.
            const size_t n = std::min<size_t>(128, rowBytes - at);
            out.push_back(static_cast<uint8_t>(n - 1));
            out.insert(out.end(), rows.begin() + r * rowBytes + at, rows.begin() + r * rowBytes + at + n);
        }
    return out;
}

TEST(TiffImageReadTest, ScanlinesOfUncompressedStripsInAnyOrder) {
    const Bytes pixels = tifftest::patternBytes(300 * 10, 1);
    StripFileShape shape;
    shape.width = 100;
    shape.length = 10;
    shape.samplesPerPixel = 3;
    shape.photometric = 2;
    shape.rowsPerStrip = 4;
    shape.strips = {rowsOf(pixels, 0, 4, 300), rowsOf(pixels, 4, 4, 300), rowsOf(pixels, 8, 2, 300)};
    OpenImage img(tifftest::buildStripFile(shape));
    TiffImage* image = img.image();
    ASSERT_NE(image, nullptr);
    auto* strips = dynamic_cast<TiffStripImage*>(image);
    ASSERT_NE(strips, nullptr);
    EXPECT_EQ(strips->scanlineSize(), 300u);
    EXPECT_EQ(image->rowSize(), 300u);
    EXPECT_EQ(image->stripsPerImage(), 3u);
    // No strip is loaded until the first read, and -1 marks that state.
    EXPECT_EQ(strips->currentStrip(), -1);
    Bytes row(300);
    // Four rows per strip put rows 0 to 3 in strip 0, 4 to 7 in strip 1 and 8 and 9 in strip 2.
    // The order jumps between strips and also steps back inside one, from 3 to 2 and from 7 to 6.
    // The last read, row 6, leaves strip 1 current.
    for (uint32_t r : {0u, 1u, 9u, 5u, 3u, 2u, 7u, 6u}) {
        ASSERT_EQ(image->readScanline(row.data(), r), 1) << r;
        EXPECT_EQ(row, rowsOf(pixels, r, 1, 300)) << r;
    }
    EXPECT_EQ(strips->currentStrip(), 1);
    EXPECT_EQ(img.dir->imageData(), image);  // the same object on later calls

    // Rows count from 0, so the maximum in the text is the image length and is itself out of
    // range.
    const TiffError out = captureError([&] { image->readScanline(row.data(), 10); });
    EXPECT_EQ(out.code(), TiffError::kGeneral);
    EXPECT_STREQ(out.what(), "10: Row out of range, max 10");
    // A raw pointer carries no length, but the span overload knows its size and refuses a buffer
    // one byte short of the 300-byte row.
    Bytes small(299);
    EXPECT_THROW(image->readScanline(std::span<uint8_t>(small), 0), TiffError);
}

TEST(TiffImageReadTest, SeparatePlanesAreReadBySample) {
    const Bytes planes = tifftest::patternBytes(100 * 6 * 3, 2);
    StripFileShape shape;
    shape.width = 100;
    shape.length = 6;
    shape.samplesPerPixel = 3;
    shape.photometric = 2;
    shape.planar = 2;
    shape.rowsPerStrip = 3;
    // Strips are stored plane by plane: both strips of sample 0, then those of sample 1, then
    // those of sample 2. Row 4 of sample 2 is therefore in strip 2 * 2 + 4 / 3 = 5.
    for (size_t s = 0; s < 3; ++s)
        for (size_t half = 0; half < 2; ++half) shape.strips.push_back(rowsOf(planes, s * 6 + half * 3, 3, 100));
    OpenImage img(tifftest::buildStripFile(shape));
    TiffImage* image = img.image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->rowSize(), 100u);
    // stripsPerImage() counts the strips of one plane, stripCount() those of all three planes.
    EXPECT_EQ(image->stripsPerImage(), 2u);
    EXPECT_EQ(image->stripCount(), 6u);
    Bytes row(100);
    for (uint16_t s : {2, 0, 1})
        for (uint32_t r = 0; r < 6; ++r) {
            ASSERT_EQ(image->readScanline(row.data(), r, s), 1);
            EXPECT_EQ(row, rowsOf(planes, s * 6 + r, 1, 100)) << s << "/" << r;
        }
    // The sample index starts at 0 as well, so 3 is the first value refused.
    EXPECT_STREQ(captureError([&] { image->readScanline(row.data(), 0, 3); }).what(),
                 "3: Sample out of range, max 3");
}

TEST(TiffImageReadTest, PackBitsRowsReadInOrderOrFromAStripStart) {
    const Bytes pixels = tifftest::patternBytes(50 * 12, 3);
    StripFileShape shape;
    shape.width = 50;
    shape.length = 12;
    shape.compression = TiffCompression::PackBits;
    shape.rowsPerStrip = 6;
    shape.strips = {literalPackBits(rowsOf(pixels, 0, 6, 50), 50), literalPackBits(rowsOf(pixels, 6, 6, 50), 50)};
    OpenImage img(tifftest::buildStripFile(shape));
    TiffImage* image = img.image();
    ASSERT_NE(image, nullptr);
    EXPECT_NE(dynamic_cast<TiffCodecPackBits*>(image->codec()), nullptr);
    Bytes row(50);
    // Going upwards never skips a row, so the decoder simply continues, and the step from 5 to 6
    // loads the second strip.
    for (uint32_t r = 0; r < 12; ++r) {
        ASSERT_EQ(image->readScanline(row.data(), r), 1);
        EXPECT_EQ(row, rowsOf(pixels, r, 1, 50));
    }
    // Back to the first row of a strip restarts it; any other row needs random access.
    ASSERT_EQ(image->readScanline(row.data(), 6), 1);
    EXPECT_EQ(row, rowsOf(pixels, 6, 1, 50));
    ASSERT_EQ(image->readScanline(row.data(), 0), 1);
    // The decoder stands behind row 0 of strip 0. Reaching row 3 would mean skipping rows 1 and 2,
    // which this codec cannot do as its rows have no fixed coded length.
    EXPECT_STREQ(captureError([&] { image->readScanline(row.data(), 3); }).what(),
                 "Compression algorithm does not support random access");
}

TEST(TiffImageReadTest, UncompressedRowsBeforeTheCurrentOneRestartTheStrip) {
    const Bytes pixels = tifftest::patternBytes(30 * 20, 4);
    StripFileShape shape;
    shape.width = 30;
    shape.length = 20;
    shape.rowsPerStrip = 20;
    shape.strips = {pixels};
    OpenImage img(tifftest::buildStripFile(shape), "rc");  // keep the single strip
    TiffImage* image = img.image();
    ASSERT_NE(image, nullptr);
    Bytes row(30);
    // Rows of equal size can be skipped, so the first read may start at row 10. The codec then
    // keeps the number of the next row, 11.
    ASSERT_EQ(image->readScanline(row.data(), 10), 1);
    EXPECT_EQ(image->codec()->row(), 11);
    ASSERT_EQ(image->readScanline(row.data(), 5), 1);
    EXPECT_EQ(row, rowsOf(pixels, 5, 1, 30));
    // After the restart and the read of row 5, the raw position is behind six rows of 30 bytes. A
    // position that had carried on from row 10 would be larger.
    EXPECT_EQ(image->codec()->rawPosition(), 6 * 30);
}

TEST(TiffImageReadTest, RawBufferGrowsInSteps) {
    StripFileShape shape;
    shape.width = 1000;
    shape.length = 11;
    shape.rowsPerStrip = 5;
    shape.strips = {Bytes(5000, 1), Bytes(5000, 2), Bytes(1000, 3)};
    shape.strips[1].resize(6000, 2);  // a longer second strip than the geometry needs
    OpenImage img(tifftest::buildStripFile(shape), "rc");
    TiffImage* image = img.image();
    ASSERT_NE(image, nullptr);
    Bytes row(1000);
    ASSERT_EQ(image->readScanline(row.data(), 0), 1);
    // The buffer size is the strip's byte count rounded up to a multiple of 1024: 5000 gives 5120
    // and 6000 gives 6144. The stored byte count decides, not the 5000 bytes the geometry needs.
    // The last strip of 1000 bytes reuses the larger buffer, as it never shrinks here.
    EXPECT_EQ(image->codec()->rawBufferSize(), 5120);
    EXPECT_TRUE(image->codec()->ownsRawBuffer());
    EXPECT_TRUE(img.file.handle()->hasFlag(TiffFlags::OwnBuffer));
    ASSERT_EQ(image->readScanline(row.data(), 5), 1);
    EXPECT_EQ(image->codec()->rawBufferSize(), 6144);
    ASSERT_EQ(image->readScanline(row.data(), 10), 1);
    EXPECT_EQ(image->codec()->rawBufferSize(), 6144);
    EXPECT_EQ(row, Bytes(1000, 3));
}

TEST(TiffImageReadTest, ReversedFillOrderAndBigEndianSamples) {
    // FillOrder 2 strips are bit-reversed on loading; 16-bit samples come in host order.
    StripFileShape shape;
    shape.bigEndian = true;
    shape.width = 2;
    shape.length = 1;
    shape.bitsPerSample = 16;
    shape.fillOrder = 2;
    shape.strips = {{0x80, 0x40, 0x0F, 0xF0}};
    OpenImage img(tifftest::buildStripFile(shape));
    TiffImage* image = img.image();
    ASSERT_NE(image, nullptr);
    uint16_t row[2];
    ASSERT_EQ(image->readScanline(row, 0), 1);
    // Reversing the bits turns 0x80, 0x40 into 0x01, 0x02, read big-endian as 0x0102; 0x0F, 0xF0
    // becomes 0xF0, 0x0F. The bits must be reversed in the bytes as stored, and the samples are
    // then brought to host order.
    EXPECT_EQ(row[0], 0x0102);
    EXPECT_EQ(row[1], 0xF00F);

    // Read with the fill-order letter L the handle takes LSB-first as its own order.
    OpenImage asIs(tifftest::buildStripFile(shape), "rL");
    ASSERT_EQ(asIs.image()->readScanline(row, 0), 1);
    // The fill order now matches the handle's own, so the bits stay as they are and just the byte
    // order is applied.
    EXPECT_EQ(row[0], 0x8040);
}

TEST(TiffImageReadTest, BadStripsAndGeometryRaise) {
    // Four rows of 10 bytes in two strips, so rows 2 and 3 belong to strip 1. The blocks below
    // spoil one thing each, starting from a fresh shape.
    auto base = [] {
        StripFileShape shape;
        shape.width = 10;
        shape.length = 4;
        shape.rowsPerStrip = 2;
        shape.strips = {Bytes(20, 1), Bytes(20, 2)};
        return shape;
    };
    Bytes row(10);
    {
        // A byte count of 0.
        StripFileShape shape = base();
        shape.strips[1].clear();
        OpenImage img(tifftest::buildStripFile(shape));
        ASSERT_NE(img.image(), nullptr);
        // Strip 0 is intact and stays readable; the bad count matters once a row of strip 1 is
        // asked for. The 0 that starts the message is the byte count found.
        EXPECT_EQ(img.image()->readScanline(row.data(), 0), 1);
        const TiffError e = captureError([&] { img.image()->readScanline(row.data(), 2); });
        EXPECT_EQ(e.code(), TiffError::kStripByteCount);
        EXPECT_STREQ(e.what(), "0: Invalid strip byte count, strip 1");
    }
    {
        // A strip pointing beyond the end of the data.
        StripFileShape shape = base();
        OpenImage img(tifftest::buildStripFile(shape));
        img.dir->setTag(TiffTagEntryT<std::vector<unsigned int>>(273, 4, 2, {8, 0xFFFFFF00u}));
        ASSERT_NE(img.image(), nullptr);
        EXPECT_EQ(captureError([&] { img.image()->readScanline(row.data(), 3); }).code(), TiffError::kRead);
        // The offset is valid again, so this time it is the byte count alone that runs past the
        // data. It must fail as a read error.
        img.dir->setTag(TiffTagEntryT<std::vector<unsigned int>>(279, 4, 2, {20, 0x7FFFFFFFu}));
        img.dir->setTag(TiffTagEntryT<std::vector<unsigned int>>(273, 4, 2, {8, 8}));
        EXPECT_EQ(captureError([&] { img.image()->readScanline(row.data(), 3); }).code(), TiffError::kRead);
    }
    {
        // Lists shorter than the geometry.
        StripFileShape shape = base();
        shape.strips.pop_back();
        OpenImage img(tifftest::buildStripFile(shape));
        // The image object is still created: the list lengths are checked when a strip is looked
        // up, not up front.
        ASSERT_NE(img.image(), nullptr);
        EXPECT_EQ(captureError([&] { img.image()->readScanline(row.data(), 3); }).code(), TiffError::kGeneral);
    }
    {
        // A strip too short for its rows.
        StripFileShape shape = base();
        shape.strips[0].resize(15);
        OpenImage img(tifftest::buildStripFile(shape), "rc");
        ASSERT_NE(img.image(), nullptr);
        // 15 bytes hold one full row of 10. The second row finds 5 left and is refused as a whole,
        // not filled in part.
        EXPECT_EQ(img.image()->readScanline(row.data(), 0), 1);
        EXPECT_STREQ(captureError([&] { img.image()->readScanline(row.data(), 1); }).what(),
                     "DumpModeDecode: Not enough data for scanline 1");
    }
    {
        // Without BitsPerSample there is no scanline size.
        StripFileShape shape = base();
        OpenImage img(tifftest::buildStripFile(shape));
        img.dir->removeTag(TiffTag::BitsPerSample);
        EXPECT_EQ(captureError([&] { img.dir->imageData(); }).code(), TiffError::kTagNotFound);
    }
    {
        // Zero rows per strip.
        StripFileShape shape = base();
        shape.rowsPerStrip = 0;
        // The zero has to be written as a real entry, since a missing RowsPerStrip is valid and
        // means one strip.
        shape.extra = {{TiffTag::RowsPerStrip, TiffType::Long, 1, 0}};
        OpenImage img(tifftest::buildStripFile(shape));
        EXPECT_THROW(img.dir->imageData(), TiffError);
    }
}

TEST(TiffImageReadTest, UnsupportedCompressionGivesNoImageData) {
    StripFileShape shape;
    shape.width = 4;
    shape.length = 1;
    shape.compression = 5;
    shape.strips = {Bytes(4, 0)};
    OpenImage img(tifftest::buildStripFile(shape));
    // Null tells the caller that there is no codec, while bad geometry raises. The second call
    // shows that the failed attempt leaves no half-built image behind.
    EXPECT_EQ(img.dir->imageData(), nullptr);
    EXPECT_EQ(img.dir->imageData(), nullptr);
}

TEST(TiffImageReadTest, TiledDirectoriesGiveTileImagesWithoutScanlines) {
    StripFileShape shape;
    shape.width = 32;
    shape.length = 32;
    shape.strips = {Bytes(16 * 16, 0)};
    shape.extra = {{TiffTag::TileWidth, TiffType::Long, 1, 16}, {TiffTag::TileLength, TiffType::Long, 1, 16}};
    OpenImage img(tifftest::buildStripFile(shape));
    EXPECT_TRUE(img.file.handle()->isTiled());
    EXPECT_EQ(img.file.handle()->flags() & 4u, 4u);
    // Four tiles cover the 32 x 32 image, and all four entries point at the same 256 bytes behind
    // the header.
    img.dir->setTag(TiffTagEntryT<std::vector<unsigned int>>(324, 4, 4, {8, 8, 8, 8}));
    img.dir->setTag(TiffTagEntryT<std::vector<unsigned int>>(325, 4, 4, {256, 256, 256, 256}));
    auto* tiles = dynamic_cast<TiffTileImage*>(img.dir->imageData());
    ASSERT_NE(tiles, nullptr);
    // For tiles the row size is that of a whole 16 x 16 tile, 256 bytes, whereas vTileSize(2)
    // covers two tile rows of 16. The strip count likewise means tiles here.
    EXPECT_EQ(tiles->rowSize(), 256u);
    EXPECT_EQ(tiles->numberOfTiles(), 4u);
    EXPECT_EQ(tiles->vTileSize(2), 32u);
    EXPECT_EQ(tiles->stripsPerImage(), 4u);
    uint8_t row[256];
    EXPECT_STREQ(captureError([&] { tiles->readScanline(row, 0); }).what(),
                 ": Can not read scanlines from a tiled image");
}

// --- writing image data -----------------------------------------------------------------

TEST(TiffImageWriteTest, AppendedStripsReadBack) {
    for (uint16_t compression : {TiffCompression::None, TiffCompression::PackBits})
        for (bool big : {false, true}) {
            // Strips larger than the encoding buffer, so encoders flush on the way.
            const uint32_t width = 700, length = 300, rows = 150;
            const Bytes pixels = tifftest::patternBytes(size_t{width} * 3 * length, compression + big);
            // One strip is 700 * 3 * 150 = 315000 bytes. Two of them fit easily into 2 MiB, even
            // with the extra header bytes PackBits adds to data that has no runs.
            Bytes block(2 << 20);
            int32_t size = 0;
            {
                TiffImageFile file;
                file.openMemory(block.data(), static_cast<int32_t>(block.size()), big ? "wb" : "w");
                TiffDirectory* dir = file.addDirectory();
                setLong(*dir, TiffTag::ImageWidth, width);
                setLong(*dir, TiffTag::ImageLength, length);
                dir->setTag(TiffTagEntryT<std::vector<unsigned short>>(258, 3, 3, {8, 8, 8}));
                setShort(*dir, TiffTag::Compression, compression);
                setShort(*dir, TiffTag::PhotometricInterpretation, 2);
                setShort(*dir, TiffTag::SamplesPerPixel, 3);
                setLong(*dir, TiffTag::RowsPerStrip, rows);
                // The lists need one slot per strip before writing starts; the zeros are replaced
                // as strips are written.
                dir->setTag(TiffTagEntryT<std::vector<unsigned int>>(273, 4, 2, {0, 0}));
                dir->setTag(TiffTagEntryT<std::vector<unsigned int>>(279, 4, 2, {0, 0}));
                TiffImage* image = dir->imageData();
                ASSERT_NE(image, nullptr);
                const size_t stripBytes = size_t{width} * 3 * rows;
                EXPECT_FALSE(image->flush());  // not writing yet
                ASSERT_TRUE(image->writeStrip(0, pixels.data(), static_cast<int64_t>(stripBytes)));
                ASSERT_TRUE(image->writeStrip(1, pixels.data() + stripBytes, static_cast<int64_t>(stripBytes)));
                EXPECT_TRUE(image->isWriting());
                // The first strip goes right behind the 8-byte file header.
                EXPECT_EQ(dir->stripOffsets()[0], 8u);
                // Closing reports how many bytes are in use. The block is cut to that size below,
                // so the reader sees exactly the finished file.
                file.close(&size);
            }
            block.resize(static_cast<size_t>(size));
            OpenImage img(block);
            ASSERT_NE(img.image(), nullptr);
            Bytes row(width * 3);
            for (uint32_t r = 0; r < length; ++r) {
                ASSERT_EQ(img.image()->readScanline(row.data(), r), 1);
                ASSERT_EQ(row, rowsOf(pixels, r, 1, width * 3)) << r;
            }
        }
}

TEST(TiffImageWriteTest, AppendContinuesAStripAndWritingNeedsAWritableFile) {
    Bytes block(4096);
    TiffImageFile file;
    file.openMemory(block.data(), 4096, "w");
    TiffDirectory* dir = file.addDirectory();
    setLong(*dir, TiffTag::ImageWidth, 4);
    setLong(*dir, TiffTag::ImageLength, 2);
    setShort(*dir, TiffTag::BitsPerSample, 8);
    // No RowsPerStrip is set, so the image has one strip, and a single number serves as its list.
    setLong(*dir, TiffTag::StripOffsets, 0);
    setLong(*dir, TiffTag::StripByteCounts, 0);
    TiffImage* image = dir->imageData();
    ASSERT_NE(image, nullptr);
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    ASSERT_TRUE(image->appendToStrip(0, a, 4));
    ASSERT_TRUE(image->appendToStrip(0, b, 4));
    // The second append extends the strip: the offset stays 8, the count grows from 4 to 8 and the
    // bytes follow each other without a gap.
    EXPECT_EQ(dir->stripOffsets(), (std::vector<uint32_t>{8}));
    EXPECT_EQ(dir->stripByteCounts(), (std::vector<uint32_t>{8}));
    EXPECT_EQ(Bytes(block.begin() + 8, block.begin() + 16), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // Strip 1 does not exist in this geometry, and appending does not add one.
    EXPECT_THROW(image->appendToStrip(1, a, 4), TiffError);
    int32_t size = 0;
    file.close(&size);

    // Copies the used bytes and opens them with the default mode "r", where writing raises instead
    // of returning false.
    OpenImage readOnly(Bytes(block.begin(), block.begin() + size));
    ASSERT_NE(readOnly.image(), nullptr);
    EXPECT_THROW(readOnly.image()->writeStrip(0, a, 4), TiffError);
}

}  // namespace
}  // namespace brelka
