// Loads and stores of numbers in a given byte order, for the file layouts of the library.
#pragma once

#include <cstdint>

namespace brelka::tiff_bytes {

inline uint16_t load16(const uint8_t* p, bool big) {
    return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

inline uint32_t load32(const uint8_t* p, bool big) {
    // The bytes shifted are widened to uint32_t first: left as int, a byte of 0x80 or more shifted
    // by 24 would reach the sign bit. Big-endian 00 00 01 02 gives 0x00000102 = 258.
    return big ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
               : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

inline uint64_t load64(const uint8_t* p, bool big) {
    // Each half is already in host order, so `big` only decides which one is the high word.
    const uint64_t first = load32(p, big);
    const uint64_t second = load32(p + 4, big);
    return big ? (first << 32 | second) : (second << 32 | first);
}

inline void store16(uint8_t* p, uint16_t v, bool big) {
    p[big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[big ? 1 : 0] = static_cast<uint8_t>(v);
}

inline void store32(uint8_t* p, uint32_t v, bool big) {
    // i counts from the least significant byte, so for big-endian i = 0 lands in p[3].
    for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void store64(uint8_t* p, uint64_t v, bool big) {
    for (int i = 0; i < 8; ++i) p[big ? 7 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace brelka::tiff_bytes
