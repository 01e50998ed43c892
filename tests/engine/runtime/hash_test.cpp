/*
 * Pins the values of the content hashes and checks that their different forms agree. Fixed tables
 * guard the byte-range and string hashes, while the block form is also compared with its scalar
 * counterpart. The plane tests use the hash of the packed bytes as their reference: a plane must
 * hash like its rows laid end to end, whatever its stride. Kind A corresponds to hashBlock and
 * kind B to hashBytes, and the two give different values for the same bytes.
 */
#include "engine/runtime/hash.h"
#include "engine/runtime/hash_p.h"
#include "engine/runtime/hash_plane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace brelka {
namespace {

// Byte i of the test buffers.
std::vector<unsigned char> pattern(size_t n) {
    std::vector<unsigned char> bytes(n);
    // The table below depends on this formula. It yields 7, 38, 69 and so on, wraps after 255 (i =
    // 9 gives 286 & 0xFF = 30), and repeats every 256 bytes.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + 7) & 0xFF);
    return bytes;
}

// Expected hashes of pattern(length). The lengths lie on both sides of 8, 16 and 64, so that
// partial and complete units are both covered.
struct Golden {
    size_t length;
    uint64_t bytes;  // hashBytes
    uint64_t block;  // hashBlock
    uint32_t h32;    // hash32
};

// These values are stored in saved projects and compared across runs: they must never change.
constexpr Golden kGoldens[] = {
    {0, 0x0720B65F2A2666DEull, 0x90BC97BFF41FA6E6ull, 0x84DC3EA5u},
    {1, 0x80324AB737F096C2ull, 0xF5283613A23F371Aull, 0x97676D2Du},
    {7, 0x72883583762F3A23ull, 0xC225489E430B0CC4ull, 0x05305562u},
    {8, 0x4D8EA1313F2BC370ull, 0xC6878FF5B3C86C87ull, 0x7A4FFC7Cu},
    {9, 0x70C88AD64CDE1DA9ull, 0xF64A975AFCA458CCull, 0xF2EEF026u},
    {15, 0x9C890B5FA08E757Full, 0xBDEF831BACB01815ull, 0x6A9F9B30u},
    {16, 0x2646BE647A52E82Dull, 0xD96BF1A19F4F86BFull, 0x78BB7860u},
    {17, 0x6A96E0AE01EF1F15ull, 0x1338D65E62DE5B8Bull, 0x761731E9u},
    {63, 0x6C0A4B8633F791B2ull, 0xA9FDED3ABEF9ACF8ull, 0x68F79A32u},
    {64, 0x7CF30C1DAE6A6C6Bull, 0xC46A0C8967280C24ull, 0x2B9218ADu},
    {65, 0x9618F38113242CD6ull, 0x36394C336443C54Full, 0x9A7D1182u},
    {127, 0xA92F28A38D83A9A2ull, 0xE229FD9ACD48A4CDull, 0xAF72A267u},
    {128, 0x506DD69068AECFF2ull, 0xE38EC7503C17A425ull, 0x1FA66B75u},
    {1000, 0x492950B572593F5Bull, 0x03861FFC2D391115ull, 0x30BF3111u},
    {63472, 0x78EEEB7F8B090712ull, 0x7D1C6D2C1B736833ull, 0x988FD55Fu},
};

TEST(ContentHash, GoldenValuesOfByteRanges) {
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE("length " + std::to_string(g.length));
        const auto bytes = pattern(g.length);
        EXPECT_EQ(hashBytes(bytes.data(), bytes.size()), g.bytes);
        EXPECT_EQ(hashBlock(bytes.data(), bytes.size()), g.block);
        EXPECT_EQ(hash32(bytes.data(), bytes.size()), g.h32);
        // The scalar form must match the same stored value, so the two implementations cannot
        // drift apart together unnoticed.
        EXPECT_EQ(hash_detail::hashBlockScalar(bytes.data(), bytes.size()), g.block);
    }
}

TEST(ContentHash, EmptyBlockIsFinalisationOfStartConstants) {
    hash_detail::LanePair s{0x7E1C0527u, 0x5228E1B8u};
    for (int i = 0; i < 5; ++i) hash_detail::mix(s);
    // Lane a forms the upper half. It has to be widened before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    const uint64_t expected = (uint64_t{s.a} << 32) | s.b;
    EXPECT_EQ(hashBytes(nullptr, 0), expected);
    EXPECT_EQ(hashString(""), expected);
    // A default string_view has a null data pointer but counts as zero bytes, unlike a null const
    // char*, which has a hash of its own.
    EXPECT_EQ(hashString(std::string_view{}), expected);
}

TEST(ContentHash, ShortBlocksDifferFromScalarForm) {
    for (size_t n : {0, 1, 8, 63}) {
        const auto bytes = pattern(n);
        // Even input shorter than 64 bytes does not fall back to the scalar form, so the two
        // functions are not interchangeable at any tested length.
        EXPECT_NE(hashBlock(bytes.data(), n), hashBytes(bytes.data(), n)) << n;
    }
}

TEST(ContentHash, AliasesAndAlignment) {
    const auto bytes = pattern(300);
    EXPECT_EQ(hash64(bytes.data(), 300), hashBytes(bytes.data(), 300));
    EXPECT_EQ(hash64Wide(bytes.data(), 300), hashBlock(bytes.data(), 300));
    // Despite its name, hashBytes64 follows hashBlock and not hashBytes.
    EXPECT_EQ(hashBytes64(bytes.data(), 300), hashBlock(bytes.data(), 300));
    // Any start address gives the same value.
    std::vector<unsigned char> shifted(301 + 15);
    // Offsets 1 to 15 cover every misalignment within 16 bytes. The last copy ends at 315, inside
    // the 316 bytes of the buffer.
    for (size_t offset = 1; offset < 16; ++offset) {
        std::memcpy(shifted.data() + offset, bytes.data(), 300);
        EXPECT_EQ(hashBlock(shifted.data() + offset, 300), hashBlock(bytes.data(), 300)) << offset;
        EXPECT_EQ(hashBytes(shifted.data() + offset, 300), hashBytes(bytes.data(), 300)) << offset;
    }
}

TEST(ContentHash, VectorLanesMatchPlainLanesOnRandomData) {
    uint32_t state = 0x12345678u;
    std::vector<unsigned char> bytes(64 * 40 + 13);
    for (auto& b : bytes) {
        // A fixed seed and wrapping 32-bit arithmetic give the same bytes in each run. The top
        // byte is used because the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    // 37 shares no factor with 64, and the loop visits 70 lengths, so every possible remainder of
    // a 64-byte block occurs.
    for (size_t n = 0; n <= bytes.size(); n += 37)
        EXPECT_EQ(hashBlock(bytes.data(), n), hash_detail::hashBlockScalar(bytes.data(), n)) << n;
}

TEST(ContentHash, SingleByteChangesChangeTheHash) {
    auto bytes = pattern(1000);
    const uint64_t a = hashBlock(bytes.data(), bytes.size());
    const uint64_t b = hashBytes(bytes.data(), bytes.size());
    for (size_t at : {0, 63, 64, 999}) {
        bytes[at] ^= 1;
        EXPECT_NE(hashBlock(bytes.data(), bytes.size()), a) << at;
        EXPECT_NE(hashBytes(bytes.data(), bytes.size()), b) << at;
        // A second XOR restores the byte, so each position is tested alone: both sides of the
        // first 64-byte boundary and both ends of the buffer.
        bytes[at] ^= 1;
    }
}

TEST(ContentHash, StringHashes) {
    struct Case {
        const char* text;
        uint64_t hash;
        uint32_t small;
    };
    const Case cases[] = {
        {nullptr, kHashOfNullText, kSmallHashStart},
        {"", 0x0720B65F2A2666DEull, 12041961u},
        {"a", 0xDA5750F5A5050979ull, 2345523734u},
        {"abc", 0x6737466999D89067ull, 3988620037u},
        {"Brelka Video", 0x5A75F20386C88780ull, 2986475951u},
        {"GeForce GTX 1080", 0x86244C311E8BDF60ull, 2716485075u},
        {"\xc3\xa9t\xc3\xa9", 0xEEECFBF6F69A5A63ull, 2928593774u},  // bytes above 127 count unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(hashString(c.text), c.hash);
        EXPECT_EQ(hashStringSmall(c.text), c.small);
        // Building a std::string or string_view from a null pointer is undefined, so the null case
        // stops at the pointer overloads.
        if (c.text) {
            EXPECT_EQ(hashString(std::string(c.text)), c.hash);
            EXPECT_EQ(hashStringSmall(std::string_view(c.text)), c.small);
        }
    }
    EXPECT_EQ(kHashOfNullText, 0x3B02967CA5E321F9ull);
    EXPECT_NE(hashString(""), hashString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(hashString("abc"), hashBytes("abc", 3));
}

TEST(PlaneHash, PackedAndStridedPlanesHashTheSameSamples) {
    constexpr int64_t width = 37, height = 11, bps = 2, stride = 96;
    const auto packed = pattern(width * height * bps);
    // A row has 37 * 2 = 74 bytes and the stride is 96, which leaves 22 bytes of padding. The 0xEE
    // filler would change the hash if any of it were read.
    std::vector<unsigned char> padded(stride * height, 0xEE);
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(padded.data() + y * stride, packed.data() + y * width * bps, width * bps);
    const PlaneBytes a = packedPlane(packed.data(), width, height, bps);
    const PlaneBytes b{padded.data(), stride, width, height, bps};
    EXPECT_EQ(hashPlane(a, ContentHashKind::A), hashBlock(packed.data(), packed.size()));
    EXPECT_EQ(hashPlane(a, ContentHashKind::B), hashBytes(packed.data(), packed.size()));
    EXPECT_EQ(hashPlane(b, ContentHashKind::A), hashBlock(packed.data(), packed.size()));
    EXPECT_EQ(hashPlane(b, ContentHashKind::B), hashBytes(packed.data(), packed.size()));

    // Bottom-up storage: the last row first in memory, a negative stride from row 0.
    std::vector<unsigned char> flipped(width * bps * height);
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(flipped.data() + (height - 1 - y) * width * bps, packed.data() + y * width * bps, width * bps);
    // Row 0 is stored last, at byte 10 * 74 = 740, and each following row lies 74 bytes lower. The
    // data pointer therefore names row 0, not the start of the buffer.
    const PlaneBytes c{flipped.data() + (height - 1) * width * bps, -width * bps, width, height, bps};
    EXPECT_EQ(hashPlane(c, ContentHashKind::A), hashBlock(packed.data(), packed.size()));
}

TEST(PlaneHash, RowsOfEveryLengthAcrossBlockBoundaries) {
    for (int64_t width : {1, 3, 7, 8, 9, 31, 64, 65, 100}) {
        constexpr int64_t height = 9;
        const int64_t stride = width + 5;
        const auto packed = pattern(width * height);
        std::vector<unsigned char> padded(stride * height, 0);
        for (int64_t y = 0; y < height; ++y)
            std::memcpy(padded.data() + y * stride, packed.data() + y * width, width);
        // Bytes must carry over from one row to the next. With width 9, seven rows give 63 bytes,
        // so the first 64-byte block ends with the first byte of the eighth row; hashing each row
        // separately would give another result.
        const PlaneBytes plane{padded.data(), stride, width, height, 1};
        EXPECT_EQ(hashPlane(plane, ContentHashKind::A), hashBlock(packed.data(), packed.size())) << width;
        EXPECT_EQ(hashPlane(plane, ContentHashKind::B), hashBytes(packed.data(), packed.size())) << width;
    }
}

TEST(PlaneHash, ImageContentHashSumsPlanesPlusOne) {
    const auto p0 = pattern(64 * 8), p1 = pattern(64 * 8 + 1), p2 = pattern(64 * 8 + 2);
    const PlaneBytes a = packedPlane(p0.data(), 64, 8, 1);
    // Starting one and two bytes into the pattern gives the three planes different contents and
    // different alignments at the same size.
    const PlaneBytes b = packedPlane(p1.data() + 1, 64, 8, 1);
    const PlaneBytes c = packedPlane(p2.data() + 2, 64, 8, 1);
    for (ContentHashKind kind : {ContentHashKind::A, ContentHashKind::B}) {
        const uint64_t expected = hashPlane(a, kind) + hashPlane(b, kind) + hashPlane(c, kind) + 1;
        EXPECT_EQ(imageContentHash(a, b, c, kind), expected);
        // A single-plane image passes its plane three times.
        EXPECT_EQ(imageContentHash(a, a, a, kind), 3 * hashPlane(a, kind) + 1);
    }
    EXPECT_EQ(imageContentHash(a, a, a, ContentHashKind::A), 3 * hashBlock(p0.data(), p0.size()) + 1);
    EXPECT_EQ(imageContentHash(a, a, a, ContentHashKind::B), 3 * hashBytes(p0.data(), p0.size()) + 1);
}

TEST(PlaneHash, EmptyPlanesHashAsNoBytes) {
    const PlaneBytes none{};
    const unsigned char byte = 5;
    // Four rows of zero width hold no bytes, so the plane must hash like an empty range.
    const PlaneBytes zeroWidth{&byte, 0, 0, 4, 1};
    EXPECT_EQ(hashPlane(none, ContentHashKind::A), hashBlock(nullptr, 0));
    EXPECT_EQ(hashPlane(zeroWidth, ContentHashKind::B), hashBytes(nullptr, 0));
}

TEST(PlaneHash, StandInsForResultsBelowTwo) {
    constexpr uint64_t max = ~uint64_t{0};
    struct Case {
        uint64_t h0, h1, h2, a, b;
    };
    // The combined value is h0 + h1 + h2 + 1 modulo 2^64, where max acts as -1: max + max + 2 + 1
    // wraps to 1. Results 0 and 1 are replaced by a constant that depends on the kind; 2 is the
    // smallest sum that passes unchanged, and max three times gives max - 1.
    const Case cases[] = {
        {0, 0, 0, 1578435353u, 407667790u},      // would be 1
        {max, 0, 0, 1578435353u, 407667790u},    // wraps to 0
        {max, max, 2, 1578435353u, 407667790u},  // wraps to 1
        {1, 0, 0, 2, 2},
        {max, max, max, max - 1, max - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combinePlaneHashes(c.h0, c.h1, c.h2, ContentHashKind::A), c.a);
        EXPECT_EQ(combinePlaneHashes(c.h0, c.h1, c.h2, ContentHashKind::B), c.b);
    }
}

}  // namespace
}  // namespace brelka
