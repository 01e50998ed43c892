// Internal pieces of the content hashes, shared by the plane hashes and by the tests that
// check the vector path against the plain one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelka::hash_detail {

struct LanePair {
    uint32_t a;
    uint32_t b;
};

// The eight lane pairs of hashBlock.
struct Lanes {
    uint32_t a[8];
    uint32_t b[8];
};

inline uint32_t loadLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One mixing step of a lane pair with an added value x.
inline void mix(LanePair& s, uint32_t x = 0) {
    uint32_t t = s.a + s.b + x;
    s.a = t * 65537u + (s.b >> 16);
    t = s.b + s.a;
    s.b = t * 65537u + (s.a >> 16);
}

LanePair scalarStart();
Lanes laneStart();

// Feeds `blocks` whole 64-byte blocks into the lanes (plain and vector forms, same result).
void absorbBlocksScalar(Lanes& lanes, const unsigned char* data, size_t blocks);
void absorbBlocks(Lanes& lanes, const unsigned char* data, size_t blocks);

// The lane pair the eight lanes fold into.
LanePair fold(const Lanes& lanes);

// Feeds `words` whole 8-byte words into a lane pair.
void absorbWords(LanePair& s, const unsigned char* data, size_t words);

// Whole 8-byte words, the last length & 7 bytes, then the finalisation; A high, B low.
uint64_t finishTail(LanePair s, const unsigned char* data, size_t length);

// hashBlock computed with the plain lane loop only.
uint64_t hashBlockScalar(const void* data, size_t length);

}  // namespace brelka::hash_detail
