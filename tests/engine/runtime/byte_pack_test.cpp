#include "engine/runtime/byte_pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace brelka {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes& data) {
    Bytes out(data.size() + data.size() / 8 + 64);
    const size_t n = packBytes(data, out);
    EXPECT_GT(n, 0u);
    out.resize(n);
    return out;
}

std::string hex(const Bytes& bytes) {
    std::string s;
    char buf[3];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

Bytes lcgBytes(size_t n) {
    Bytes out;
    uint32_t s = 12345;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        out.push_back(static_cast<uint8_t>(s >> 24));
    }
    return out;
}

void expectRoundTrip(const Bytes& data) {
    const Bytes packed = pack(data);
    Bytes restored(data.size(), 0x5A);
    EXPECT_EQ(unpackBytes(packed, restored), CoderError::None);
    EXPECT_EQ(restored, data);
}

// Packed bytes are stored in profile files: these must never change.
TEST(BytePacking, GoldenPackedBytes) {
    Bytes ramp;
    for (int i = 0; i < 16; ++i) ramp.push_back(static_cast<uint8_t>(i * 3));
    const std::string text = "Brelka Video noise profile";
    struct Case {
        const char* name;
        Bytes data;
        std::string hex;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "00000000"},
        // One byte b codes as low = b * (0xFFFFFFFF / 256), flushed as is.
        {"one byte", {0x41}, "40FFFFBF"},
        {"ramp", ramp, "0006EB3E3BAA722F2AA9F600"},
        {"text", Bytes(text.begin(), text.end()),
         "4230323A34BD3DCBB8CC9E6C660CF73EA47B68B9E23044D62DE6D93E00"},
        {"pseudo-random", lcgBytes(48),
         "D3D4D8EB16871215FEF503BAD2DBD7C83B54FD0E0B9CF40527B4EF7269B00D478ACEBD668E8E9AF0E1A42438"
         "B061863925BD4C00"},
        {"1000 equal bytes", Bytes(1000, 0x80),
         "7FFFFF80" + std::string(92, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = pack(c.data);
        EXPECT_EQ(hex(packed), c.hex);
        Bytes restored(c.data.size());
        EXPECT_EQ(unpackBytes(packed, restored), CoderError::None);
        EXPECT_EQ(restored, c.data);
    }
}

TEST(BytePacking, RoundTripsRandomBlocks) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Bytes data = randomBytes(64 * 1024, seed);
        const Bytes packed = pack(data);
        // Random bytes do not compress; the adaptive model costs little on top.
        EXPECT_LT(packed.size(), data.size() + data.size() / 100);
        Bytes restored(data.size());
        EXPECT_EQ(unpackBytes(packed, restored), CoderError::None);
        EXPECT_EQ(restored, data);
    }
}

TEST(BytePacking, RunsOfEqualBytesPackShort) {
    for (uint8_t value : {uint8_t{0}, uint8_t{0x80}, uint8_t{0xFF}}) {
        SCOPED_TRACE(int{value});
        const Bytes thousand(1000, value);
        EXPECT_LT(pack(thousand).size(), 64u);
        expectRoundTrip(thousand);
    }
    // 64 KiB of one value: the zero-difference count passes the limit over and over, so the
    // counts halve many times on both sides.
    const Bytes block(64 * 1024, 7);
    EXPECT_LT(pack(block).size(), 1024u);
    expectRoundTrip(block);

    // Runs of random length and value, and a slow ramp: small differences dominate.
    std::mt19937 rng(11);
    Bytes runs, ramp;
    while (runs.size() < 50000) runs.insert(runs.end(), 1 + rng() % 300, static_cast<uint8_t>(rng()));
    for (int i = 0; i < 50000; ++i) ramp.push_back(static_cast<uint8_t>(i / 37 + (rng() % 3)));
    EXPECT_LT(pack(runs).size(), runs.size() / 10);
    EXPECT_LT(pack(ramp).size(), ramp.size() / 2);
    expectRoundTrip(runs);
    expectRoundTrip(ramp);
}

TEST(BytePacking, OutputTooSmallAnswersZeroAndStaysInBounds) {
    const Bytes data = randomBytes(3000, 4);
    const Bytes packed = pack(data);
    for (size_t capacity : {size_t{0}, size_t{3}, packed.size() / 2, packed.size() - 1}) {
        Bytes out(capacity + 8, 0xA5);
        EXPECT_EQ(packBytes(data, std::span<uint8_t>(out.data(), capacity)), 0u) << capacity;
        for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5);
    }
    Bytes exact(packed.size());
    EXPECT_EQ(packBytes(data, exact), packed.size());
    EXPECT_EQ(exact, packed);
}

TEST(BytePacking, EmptyPackedInputReportsExhaustion) {
    Bytes out(10, 0x5A);
    EXPECT_EQ(unpackBytes({}, out), CoderError::Stream);
    // Zeros decode to zero differences from the first byte 0.
    EXPECT_EQ(out, Bytes(10, 0));
    EXPECT_EQ(unpackBytes({}, {}), CoderError::Stream);
}

TEST(BytePacking, TruncatedInputIsReportedAtEveryCut) {
    const Bytes data = randomBytes(400, 8);
    const Bytes packed = pack(data);
    for (size_t len = 0; len < packed.size(); ++len) {
        const Bytes cut(packed.begin(), packed.begin() + len);  // exact size for the sanitizer
        Bytes out(data.size());
        EXPECT_NE(unpackBytes(cut, out), CoderError::None) << "cut at " << len;
    }
    // Asking for fewer bytes than were packed is fine; asking for more is not.
    Bytes shorter(200);
    EXPECT_EQ(unpackBytes(packed, shorter), CoderError::None);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), data.begin()));
    Bytes longer(data.size() + 50);
    EXPECT_NE(unpackBytes(packed, longer), CoderError::None);
}

TEST(BytePacking, CorruptInputNeverWritesPastTheOutput) {
    const Bytes data = randomBytes(2000, 12);
    const Bytes packed = pack(data);
    std::mt19937 rng(6);
    for (int trial = 0; trial < 300; ++trial) {
        Bytes input = packed;
        if (trial % 3 == 0) {
            input = randomBytes(1 + rng() % 3000, static_cast<uint32_t>(trial));
        } else {
            for (int k = 0; k <= trial % 4; ++k) {
                input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
        }
        // The output sits in a larger buffer whose tail must stay untouched.
        Bytes out(data.size() + 16, 0xC3);
        const CoderError e = unpackBytes(input, std::span<uint8_t>(out.data(), data.size()));
        if (e == CoderError::SymbolOutOfRange) {
            // The part after the refusal is zeroed, not left stale.
            ASSERT_EQ(out[data.size() - 1], 0);
        }
        for (size_t i = data.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xC3);
    }
}

TEST(ByteSwap, ReversesEachFloat) {
    EXPECT_EQ(byteSwap32(0x11223344u), 0x44332211u);
    static_assert(byteSwap32(0x000000FFu) == 0xFF000000u);
    std::vector<float> values = {1.0f, -1000000.0f, 0.0f};
    byteSwapFloats(values);
    uint32_t bits;
    std::memcpy(&bits, &values[0], 4);
    EXPECT_EQ(bits, 0x0000803Fu);  // 1.0f is 0x3F800000
    std::memcpy(&bits, &values[1], 4);
    EXPECT_EQ(bits, 0x002474C9u);  // -1000000.0f is 0xC9742400
    byteSwapFloats(values);
    EXPECT_EQ(values, (std::vector<float>{1.0f, -1000000.0f, 0.0f}));
}

}  // namespace
}  // namespace brelka
