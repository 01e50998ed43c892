/*
 * Turns byte ranges and texts into 64-bit or 32-bit hashes by adding input to 32-bit sums and
 * mixing them. hashBytes runs one pair of sums over the whole input; hashBlock runs eight pairs
 * side by side over 64-byte blocks, folds them into one and hands the last 0 to 63 bytes to the
 * same finishTail. The block loop has an SSE2 and a scalar form, which must stay bit for bit
 * alike. hashStringSmall stands apart with its own byte-by-byte mixing.
 */
#include "engine/runtime/hash.h"

#include "engine/runtime/hash_p.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brelka {
namespace hash_detail {
namespace {

constexpr uint32_t kScalarStartA = 0x7E1C0527u;
constexpr uint32_t kScalarStartB = 0x5228E1B8u;

constexpr Lanes kLaneStart = {
    {0x8446E784u, 0x7E5775A0u, 0xA5E29603u, 0xE1D78B4Cu, 0xE1D78B4Cu, 0x4627A3F6u, 0xD1833A90u, 0x742BD754u},
    {0x88EF21B0u, 0xBE7D9B92u, 0xD6FFE2B5u, 0xEBE47EE5u, 0xDF7A9809u, 0x0F5FC675u, 0x46569513u, 0x7F357A0Bu},
};

#if defined(__SSE2__)
// t * 65537 + (other >> 16) on four lanes.
inline __m128i mulAddShift(__m128i t, __m128i other) {
    // SSE2 has no low 32-bit multiply, so the product is built as t + (t << 16), modulo 2^32.
    return _mm_add_epi32(_mm_add_epi32(t, _mm_slli_epi32(t, 16)), _mm_srli_epi32(other, 16));
}

// Must match mix on each lane. The second step uses the new a, so the order counts: a = 1, b = 2
// gives a = 0x30003, then b = 0x80008.
inline void mix4(__m128i& a, __m128i& b) {
    a = mulAddShift(_mm_add_epi32(a, b), b);
    b = mulAddShift(_mm_add_epi32(b, a), a);
}

inline __m128i load4(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store4(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
#endif

}  // namespace

LanePair scalarStart() { return {kScalarStartA, kScalarStartB}; }

Lanes laneStart() { return kLaneStart; }

void absorbBlocksScalar(Lanes& lanes, const unsigned char* data, size_t blocks) {
    // Lanes 0..3 take words 0..3 (A) and 4..7 (B); lanes 4..7 take words 8..11 and 12..15.
    for (size_t i = 0; i < blocks; ++i, data += 64) {
        // Lane 5, for example, adds the words at bytes 36 and 52 of the block.
        for (int j = 0; j < 4; ++j) {
            lanes.a[j] += loadLE32(data + 4 * j);
            lanes.b[j] += loadLE32(data + 4 * (4 + j));
            lanes.a[j + 4] += loadLE32(data + 4 * (8 + j));
            lanes.b[j + 4] += loadLE32(data + 4 * (12 + j));
        }
        for (int j = 0; j < 8; ++j) {
            LanePair s{lanes.a[j], lanes.b[j]};
            mix(s);
            lanes.a[j] = s.a;
            lanes.b[j] = s.b;
        }
    }
}

void absorbBlocks(Lanes& lanes, const unsigned char* data, size_t blocks) {
#if defined(__SSE2__)
    // The sums stay in registers during the loop and return to lanes only after it; the loads
    // accept any alignment.
    __m128i aLow = load4(lanes.a), aHigh = load4(lanes.a + 4);
    __m128i bLow = load4(lanes.b), bHigh = load4(lanes.b + 4);
    for (size_t i = 0; i < blocks; ++i, data += 64) {
        aLow = _mm_add_epi32(aLow, load4(data));
        bLow = _mm_add_epi32(bLow, load4(data + 16));
        aHigh = _mm_add_epi32(aHigh, load4(data + 32));
        bHigh = _mm_add_epi32(bHigh, load4(data + 48));
        mix4(aLow, bLow);
        mix4(aHigh, bHigh);
    }
    store4(lanes.a, aLow);
    store4(lanes.a + 4, aHigh);
    store4(lanes.b, bLow);
    store4(lanes.b + 4, bHigh);
#else
    absorbBlocksScalar(lanes, data, blocks);
#endif
}

LanePair fold(const Lanes& lanes) {
    uint32_t s[4];
    for (int k = 0; k < 4; ++k) s[k] = lanes.a[k] + lanes.b[k] + lanes.a[k + 4] + lanes.b[k + 4];
    // Even lanes end in a, odd lanes in b.
    return {s[0] + s[2], s[1] + s[3]};
}

void absorbWords(LanePair& s, const unsigned char* data, size_t words) {
    for (size_t i = 0; i < words; ++i, data += 8) {
        s.a += loadLE32(data);
        s.b += loadLE32(data + 4);
        mix(s);
    }
}

// For 13 bytes, one 8-byte step is followed by five single-byte steps. The five closing rounds run
// even for empty input.
uint64_t finishTail(LanePair s, const unsigned char* data, size_t length) {
    absorbWords(s, data, length / 8);
    data += length & ~size_t{7};
    for (size_t i = 0; i < (length & 7); ++i) mix(s, data[i]);
    for (int i = 0; i < 5; ++i) mix(s);
    return (static_cast<uint64_t>(s.a) << 32) | s.b;
}

// Takes the scalar loop in every build, so its result can be compared with that of hashBlock.
uint64_t hashBlockScalar(const void* data, size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    const size_t blocks = length / 64;
    Lanes lanes = kLaneStart;
    absorbBlocksScalar(lanes, p, blocks);
    return finishTail(fold(lanes), p + blocks * 64, length & 63);
}

}  // namespace hash_detail

using namespace hash_detail;

uint64_t hashBytes(const void* data, size_t length) {
    return finishTail(scalarStart(), static_cast<const unsigned char*>(data), length);
}

// Of 150 bytes, two blocks go through the lanes and 22 bytes to the tail. The start values differ
// from those of hashBytes, so the two are not interchangeable, even below 64 bytes.
uint64_t hashBlock(const void* data, size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    const size_t blocks = length / 64;
    Lanes lanes = kLaneStart;
    absorbBlocks(lanes, p, blocks);
    return finishTail(fold(lanes), p + blocks * 64, length & 63);
}

uint32_t hash32(const void* data, size_t length) {
    const uint64_t h = hashBlock(data, length);
    return static_cast<uint32_t>(h >> 32) + static_cast<uint32_t>(h);
}

uint64_t hashString(const char* text) {
    return text ? hashBytes(text, std::strlen(text)) : kHashOfNullText;
}

uint64_t hashString(std::string_view text) { return hashBytes(text.data(), text.size()); }

uint32_t hashStringSmall(std::string_view text) {
    uint32_t h = kSmallHashStart;
    for (unsigned char c : text) {
        h += c;
        // A zero would pass through all the steps below as zero.
        if (h == 0) h = 100;
        // From h = 1 the steps give b = 257, c2 = 771 and h = 0x03030807.
        const uint32_t a = h & 0xFFFFu;
        uint32_t b = (h >> 16) + a;
        b = b + (a >> 8) + ((b << 8) & 0xFFFFu);
        const uint32_t c2 = (b >> 8) + a + b + (((a + b) << 8) & 0xFFFFu);
        h = (c2 >> 8) + b + c2 + (c2 << 16) + (((b + c2) << 8) & 0xFFFFu);
    }
    return h;
}

uint32_t hashStringSmall(const char* text) {
    // Null and empty text give the same value here.
    return text ? hashStringSmall(std::string_view(text)) : kSmallHashStart;
}

}  // namespace brelka
