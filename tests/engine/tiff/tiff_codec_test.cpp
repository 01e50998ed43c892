/*
 * Pins the PackBits and uncompressed codecs down to exact bytes, error texts and buffer limits.
 * The decode and encode helpers drive a codec without an image, in a fixed sequence: attach a raw
 * buffer, set position and count, process one row, release the buffer. Tests that depend on row
 * size, sample width or file byte order take their codec from a CodecImage, which builds a
 * directory in a memory file.
 */
#include "engine/tiff/tiff_codec.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image.h"
#include "engine/tiff/tiff_image_file.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"
#include "engine/tiff/support/tiff_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace brelka {
namespace {

using Bytes = std::vector<uint8_t>;

// A strip image in a memory file opened for writing, to bind codecs to.
struct CodecImage {
    CodecImage(uint32_t width, uint32_t length, uint16_t bps, uint16_t spp, uint16_t compression,
               bool big = false)
        : block(1 << 16) {
        file.openMemory(block.data(), static_cast<int32_t>(block.size()), big ? "wb" : "w");
        dir = file.addDirectory();
        dir->setTag(TiffTagEntryT<unsigned int>(TiffTag::ImageWidth, TiffType::Long, 1, width));
        dir->setTag(TiffTagEntryT<unsigned int>(TiffTag::ImageLength, TiffType::Long, 1, length));
        dir->setTag(TiffTagEntryT<unsigned short>(TiffTag::BitsPerSample, TiffType::Short, 1, bps));
        dir->setTag(TiffTagEntryT<unsigned short>(TiffTag::SamplesPerPixel, TiffType::Short, 1, spp));
        dir->setTag(TiffTagEntryT<unsigned short>(TiffTag::Compression, TiffType::Short, 1, compression));
        // Requested after the tags are set, so that size, sample layout and compression are in the
        // directory when the image is made.
        image = dir->imageData();
        // A missing image leaves the codec null, which a test can assert on instead of crashing
        // here.
        codec = image ? image->codec() : nullptr;
    }
    // Declared before the file, so it is destroyed after it and the memory outlives the file
    // opened on it.
    Bytes block;
    TiffImageFile file;
    TiffDirectory* dir = nullptr;
    TiffImage* image = nullptr;
    TiffCodec* codec = nullptr;
};

// Takes the raw bytes by value, which gives the codec a writable buffer of its own. The buffer is
// released before the copy goes out of scope, so the codec is not left pointing at dead memory.
Bytes decode(TiffCodec& codec, Bytes raw, size_t n) {
    codec.useRawBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    // When decoding, the count is the number of raw bytes still to be consumed; in encode it
    // starts at 0 and ends as the number of bytes produced.
    codec.setRawState(0, static_cast<int64_t>(raw.size()));
    Bytes out(n);
    EXPECT_EQ(codec.decodeRow(out.data(), static_cast<int64_t>(n), 0), 1);
    codec.releaseRawBuffer();
    return out;
}

Bytes encode(TiffCodec& codec, const Bytes& data) {
    // Large enough for every caller: the longest input, 1500 bytes in the round-trip test, codes
    // to at most 1512.
    Bytes raw(4096);
    codec.useRawBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    codec.setRawState(0, 0);
    EXPECT_EQ(codec.encodeRow(data.data(), static_cast<int64_t>(data.size()), 0), 1);
    // The count has to be read before the buffer is released.
    raw.resize(static_cast<size_t>(codec.rawCount()));
    codec.releaseRawBuffer();
    return raw;
}

TEST(TiffPackBitsTest, DecodesLiteralAndReplicateRuns) {
    TiffCodecPackBits codec;
    // 0xFE is -2 as a signed byte, giving 1 + 2 = 3 copies of 0xAA; 0x02 announces 2 + 1 = 3
    // literal bytes. The 0x80 after it is data, not a header.
    EXPECT_EQ(decode(codec, {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A}, 6),
              (Bytes{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}));
    // As a header, 0x80 does nothing and is skipped. 0x81 is -127, so 0x07 is repeated 128 times,
    // and after another 0x80 the header 0x00 brings one literal: 129 bytes in all.
    EXPECT_EQ(decode(codec, {0x80, 0x81, 0x07, 0x80, 0x00, 0x09}, 129), [] {
        Bytes b(128, 0x07);
        b.push_back(0x09);
        return b;
    }());
}

TEST(TiffPackBitsTest, RunningOutOfDataOrPastTheRowRaises) {
    struct Case {
        Bytes raw;
        size_t n;
        const char* message;
    };
    // The first three inputs end too early: 0xFE 0xAA, for example, fills 3 of 6 bytes. The last
    // two produce too much: 0xFD means 4 copies and 0x04 means 5 literals, both for a row of 3.
    // The messages say -1 because no row has been set on these codecs.
    const Case cases[] = {
        {{0xFE, 0xAA}, 6, "PackBitsDecode: Not enough data for scanline -1"},
        {{0x03, 0x01, 0x02}, 4, "PackBitsDecode: Not enough data for scanline -1"},  // literal cut
        {{0xFD}, 4, "PackBitsDecode: Not enough data for scanline -1"},              // run byte missing
        {{0xFD, 0x11}, 3, "PackBitsDecode: Run crosses the end of scanline -1"},
        {{0x04, 1, 2, 3, 4, 5}, 3, "PackBitsDecode: Run crosses the end of scanline -1"},
    };
    for (const Case& c : cases) {
        TiffCodecPackBits codec;
        // The cases are const and the codec needs a writable buffer.
        Bytes raw = c.raw;
        codec.useRawBuffer(raw.data(), static_cast<int64_t>(raw.size()));
        codec.setRawState(0, static_cast<int64_t>(raw.size()));
        Bytes out(c.n, 0xEE);
        try {
            codec.decodeRow(out.data(), static_cast<int64_t>(c.n), 0);
            ADD_FAILURE() << c.message;
        } catch (const TiffError& e) {
            EXPECT_EQ(e.code(), TiffError::kGeneral);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TiffPackBitsTest, EncodesByTheRunStateMachine) {
    TiffCodecPackBits codec;
    EXPECT_EQ(encode(codec, {0, 0, 0, 1, 2}), (Bytes{0xFE, 0x00, 0x01, 0x01, 0x02}));
    // A run of two between literals stays inside the literal block: 5 bytes, where three separate
    // blocks would take 6.
    EXPECT_EQ(encode(codec, {1, 2, 2, 3}), (Bytes{0x03, 0x01, 0x02, 0x02, 0x03}));
    // A run holds at most 128 bytes, so 130 splits into 128 + 2. With 129, the single byte left
    // over becomes a literal with header 0x00.
    EXPECT_EQ(encode(codec, Bytes(130, 0x41)), (Bytes{0x81, 0x41, 0xFF, 0x41}));
    EXPECT_EQ(encode(codec, Bytes(129, 0x41)), (Bytes{0x81, 0x41, 0x00, 0x41}));

    Bytes distinct(200);
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint8_t>(i);
    const Bytes coded = encode(codec, distinct);
    // Literal blocks are limited to 128 bytes as well: 200 = 128 + 72, with headers 0x7F (127) and
    // 0x47 (71), which makes 202 bytes.
    ASSERT_EQ(coded.size(), 202u);
    EXPECT_EQ(coded[0], 0x7F);
    EXPECT_EQ(Bytes(coded.begin() + 1, coded.begin() + 129), Bytes(distinct.begin(), distinct.begin() + 128));
    EXPECT_EQ(coded[129], 0x47);
    EXPECT_EQ(Bytes(coded.begin() + 130, coded.end()), Bytes(distinct.begin() + 128, distinct.end()));
}

TEST(TiffPackBitsTest, EncodingAndDecodingRoundTrip) {
    // A fixed seed makes every run test the same lengths, from 1 to 1500.
    std::mt19937 rng(7);
    TiffCodecPackBits codec;
    for (int round = 0; round < 300; ++round) {
        const size_t n = 1 + rng() % 1500;
        Bytes data = tifftest::patternBytes(n, static_cast<uint32_t>(round));
        if (round % 3 == 0)
            for (auto& b : data) b &= 1;  // long runs of two values
        const Bytes coded = encode(codec, data);
        // Worst case of PackBits: one header byte per 128 literal bytes.
        EXPECT_LE(coded.size(), n + (n + 127) / 128);
        EXPECT_EQ(decode(codec, coded, n), data) << round;
    }
}

TEST(TiffPackBitsTest, EncodingNeedsARawBufferAndARowSize) {
    TiffCodecPackBits codec;
    const Bytes data(10, 1);
    EXPECT_EQ(codec.encodeRow(data.data(), 10, 0), -1);
    Bytes small(100);
    codec.useRawBuffer(small.data(), 100);
    // Ten bytes would fit, yet a buffer of 100 is refused: the encoder requires more room than the
    // row itself needs.
    EXPECT_EQ(codec.encodeRow(data.data(), 10, 0), -1);
    Bytes raw(4096);
    codec.useRawBuffer(raw.data(), 4096);
    // A 4096-byte buffer is accepted elsewhere, so what fails here is the missing row size.
    EXPECT_EQ(codec.encodeStrip(data.data(), 10, 0), -1);  // no row size before preEncode
}

TEST(TiffCodecTest, StripEncodingStartsEveryRowAfresh) {
    CodecImage img(4, 3, 8, 1, TiffCompression::PackBits);
    ASSERT_NE(img.codec, nullptr);
    ASSERT_TRUE(img.codec->preEncode(0));
    EXPECT_EQ(static_cast<TiffCodecPackBits*>(img.codec)->rowSize(), 4);
    Bytes raw(4096);
    img.codec->useRawBuffer(raw.data(), 4096);
    const Bytes data(10, 9);  // 2.5 rows of one value
    ASSERT_EQ(img.codec->encodeStrip(data.data(), 10, 0), 1);
    raw.resize(static_cast<size_t>(img.codec->rawCount()));
    // Ten equal bytes in rows of 4 are coded as 4 + 4 + 2. Coding across rows would give the
    // single run 0xF7 9.
    EXPECT_EQ(raw, (Bytes{0xFD, 9, 0xFD, 9, 0xFF, 9}));
    img.codec->releaseRawBuffer();
}

TEST(TiffCodecTest, DefaultSizes) {
    TiffCodecNone codec;
    int32_t w = 0, l = 100;
    // Sizes that are not positive become 256, and others are rounded up to a multiple of 16: 100
    // becomes 112, while 32 stays.
    codec.defaultTileSize(w, l);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(l, 112);
    w = 32;
    l = -5;
    codec.defaultTileSize(w, l);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(l, 256);

    CodecImage narrow(1000, 10, 8, 3, 1);  // scanline 3000
    // Without a requested size, rows of 3000 bytes are grouped in twos; a positive request is
    // returned unchanged. A row of 10000 bytes still gives one row per strip, not zero.
    EXPECT_EQ(narrow.codec->defaultStripSize(0), 2u);
    EXPECT_EQ(narrow.codec->defaultStripSize(5), 5u);
    CodecImage wide(10000, 10, 8, 1, 1);
    EXPECT_EQ(wide.codec->defaultStripSize(-1), 1u);
}

TEST(TiffCodecTest, ReverseBitsUsesTheMirrorTable) {
    TiffCodecNone codec;
    Bytes raw = {0x01, 0x80, 0xF0, 0xA5, 0x3C, 0x77};
    codec.useRawBuffer(raw.data(), 6);
    // Only five bytes are reversed, so 0x77 stays. 0xA5 and 0x3C look untouched because their bits
    // read the same both ways.
    codec.reverseBits(5);
    EXPECT_EQ(raw, (Bytes{0x80, 0x01, 0x0F, 0xA5, 0x3C, 0x77}));
    // The count is cut to the six bytes of the buffer, so the last byte is now reversed too: 0x77
    // becomes 0xEE.
    codec.reverseBits(1000);  // never beyond the buffer
    EXPECT_EQ(raw[5], 0xEE);
}

TEST(TiffCodecTest, PostDecodeSwapsSamplesOfBigEndianFiles) {
    CodecImage big16(2, 1, 16, 1, 1, true);
    Bytes row = {0x01, 0x02, 0xA0, 0xB0};
    // The length is in bytes, so 4 covers two samples. Comparing them as host numbers shows the
    // swap on a little-endian host.
    big16.codec->postDecode(row.data(), 4);
    uint16_t values[2];
    std::memcpy(values, row.data(), 4);
    EXPECT_EQ(values[0], 0x0102);
    EXPECT_EQ(values[1], 0xA0B0);

    CodecImage big32(1, 1, 32, 1, 1, true);
    Bytes word = {0x01, 0x02, 0x03, 0x04};
    big32.codec->postDecode(word.data(), 4);
    uint32_t value;
    std::memcpy(&value, word.data(), 4);
    EXPECT_EQ(value, 0x01020304u);

    // Nothing is swapped when the file is little-endian, nor when samples are a single byte, even
    // in a big-endian file.
    CodecImage little16(2, 1, 16, 1, 1, false);
    Bytes unchanged = {0x01, 0x02};
    little16.codec->postDecode(unchanged.data(), 2);
    EXPECT_EQ(unchanged, (Bytes{0x01, 0x02}));
    CodecImage big8(2, 1, 8, 1, 1, true);
    big8.codec->postDecode(unchanged.data(), 2);
    EXPECT_EQ(unchanged, (Bytes{0x01, 0x02}));
}

TEST(TiffCodecTest, UncompressedDataSeeksAndRunsOut) {
    CodecImage img(100, 10, 8, 3, 1);  // scanline 300
    TiffCodec& codec = *img.codec;
    Bytes raw(1000);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i);
    codec.useRawBuffer(raw.data(), 1000);
    codec.setRawState(0, 1000);
    // Three rows of 300 bytes move the position to 900 and leave 100 of the 1000 bytes.
    EXPECT_TRUE(codec.seek(3));
    EXPECT_EQ(codec.rawPosition(), 900);
    EXPECT_EQ(codec.rawCount(), 100);
    // The 100 bytes left are less than one row.
    EXPECT_THROW(codec.seek(1), TiffError);
    Bytes out(300);
    // The row number set here is the one quoted in the error text.
    codec.setRow(7);
    try {
        codec.decodeRow(out.data(), 300, 0);
        ADD_FAILURE();
    } catch (const TiffError& e) {
        EXPECT_STREQ(e.what(), "DumpModeDecode: Not enough data for scanline 7");
    }
    Bytes part(100);
    EXPECT_EQ(codec.decodeRow(part.data(), 100, 0), 1);
    // The failed seek and the failed decode consumed nothing: reading resumes at byte 900, whose
    // value is 900 mod 256 = 132.
    EXPECT_EQ(part[0], static_cast<uint8_t>(900));
    codec.releaseRawBuffer();

    // PackBits rows differ in coded length, so a row's position cannot be computed from its
    // number.
    TiffCodecPackBits packBits;
    try {
        packBits.seek(1);
        ADD_FAILURE();
    } catch (const TiffError& e) {
        EXPECT_STREQ(e.what(), "Compression algorithm does not support random access");
    }
}

}  // namespace
}  // namespace brelka
