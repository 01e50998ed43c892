// TIFF 6.0 field types, the in-place byte-swap primitives and the rational conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelka {

// Field type codes of a directory entry.
struct TiffType {
    static constexpr uint16_t Byte = 1;
    static constexpr uint16_t Ascii = 2;
    static constexpr uint16_t Short = 3;
    static constexpr uint16_t Long = 4;
    static constexpr uint16_t Rational = 5;
    static constexpr uint16_t SByte = 6;
    static constexpr uint16_t Undefined = 7;
    static constexpr uint16_t SShort = 8;
    static constexpr uint16_t SLong = 9;
    static constexpr uint16_t SRational = 10;
    static constexpr uint16_t Float = 11;
    static constexpr uint16_t Double = 12;
};

// Bytes of one element on file; 0 for a code outside 1 to 12.
constexpr uint32_t tiffTypeSize(uint16_t type) {
    constexpr uint8_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < 13 ? sizes[type] : 0;
}

constexpr bool tiffTypeKnown(uint16_t type) { return type >= 1 && type <= 12; }

// Whether a value of `count` elements lives in the 4-byte value field of its entry.
// Rationals and doubles never do.
constexpr bool tiffValueInline(uint16_t type, uint64_t count) {
    if (type == TiffType::Rational || type == TiffType::SRational || type == TiffType::Double)
        return false;
    return count * tiffTypeSize(type) <= 4;
}

// Unconditional swaps in place; the arguments are not checked.
void SwapBytes16(uint16_t* p);
void SwapBytes32(uint32_t* p);
void SwapArray16(uint16_t* p, size_t n);
void SwapArray32(uint32_t* p, size_t n);
void SwapArray64(uint64_t* p, size_t n);

// Best rational approximation of `value` within the relative `tolerance`. Throws TiffError
// 3002 for a value that is negative, below 3e-10 (0 excepted) or above 4e10, or for a
// negative tolerance. A NaN value gives 0/1.
void RationalFromDouble(double value, uint32_t& numerator, uint32_t& denominator,
                        double tolerance);

// The tolerance the directory writer passes.
inline constexpr double kTiffRationalTolerance = 3e-10;

}  // namespace brelka
