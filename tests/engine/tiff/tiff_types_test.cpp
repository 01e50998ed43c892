/*
 * Pins down TIFF helpers against literal results: byte swapping in place, the size of a type code,
 * whether a value fits in the entry itself, and the search that turns a double into a 32-bit
 * fraction. The tests share no state. The rational ones move from exact fractions through refused
 * input and NaN to random values, where only the relative error is bounded.
 */
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace brelka {
namespace {

TEST(TiffSwapTest, PrimitivesReverseBytesInPlace) {
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Going through q hands the swap an aligned uint64_t, and comparing bytes instead of a number
    // makes the expected order the same on little- and big-endian machines.
    uint64_t q;
    std::memcpy(&q, bytes, 8);
    SwapArray64(&q, 1);
    std::memcpy(bytes, &q, 8);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));

    uint16_t s = 0xA1B2;
    SwapBytes16(&s);
    EXPECT_EQ(s, 0xB2A1);
    uint32_t l = 0xA1B2C3D4;
    SwapBytes32(&l);
    EXPECT_EQ(l, 0xD4C3B2A1u);

    uint16_t shorts[3] = {0x0102, 0x0304, 0x0506};
    SwapArray16(shorts, 2);  // only the first two
    EXPECT_EQ(shorts[0], 0x0201);
    EXPECT_EQ(shorts[1], 0x0403);
    EXPECT_EQ(shorts[2], 0x0506);
    uint32_t longs[2] = {0x01020304, 0x0A0B0C0D};
    SwapArray32(longs, 2);
    EXPECT_EQ(longs[0], 0x04030201u);
    EXPECT_EQ(longs[1], 0x0D0C0B0Au);
}

TEST(TiffTypeTableTest, SizesAndInlinePlacement) {
    // The index is the numeric type code; codes 0 and 13 give size 0 rather than an error.
    const uint32_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};
    for (uint16_t t = 0; t < 14; ++t) EXPECT_EQ(tiffTypeSize(t), sizes[t]) << t;
    // Inline means at most four bytes: 2 Shorts take 4 and fit, 3 take 6 and do not.
    EXPECT_TRUE(tiffValueInline(TiffType::Ascii, 4));
    EXPECT_FALSE(tiffValueInline(TiffType::Ascii, 5));
    EXPECT_TRUE(tiffValueInline(TiffType::Short, 2));
    EXPECT_FALSE(tiffValueInline(TiffType::Short, 3));
    EXPECT_TRUE(tiffValueInline(TiffType::Long, 1));
    EXPECT_TRUE(tiffValueInline(TiffType::Float, 1));
    // The eight-byte types are refused even for a count of 0, so size times count alone does not
    // decide.
    EXPECT_FALSE(tiffValueInline(TiffType::Rational, 0));
    EXPECT_FALSE(tiffValueInline(TiffType::Double, 0));
}

struct RationalCase {
    double value;
    uint32_t numerator;
    uint32_t denominator;
};

TEST(TiffRationalTest, ExactValuesConvertToTheirSimplestFraction) {
    // 4e10 is beyond 32 bits and saturates at 4294967295/1 instead of failing. The double nearest
    // to 1/3 is not exactly a third, but the tolerance ends the search there.
    const RationalCase cases[] = {
        {72.0, 72, 1},        {0.5, 1, 2},       {0.25, 1, 4},  {1000000.5, 2000001, 2},
        {0.0, 0, 1},          {4e10, 4294967295u, 1}, {4294967295.0, 4294967295u, 1},
        {1.0 / 3.0, 1, 3},    {2.75, 11, 4},     {300.0, 300, 1},
    };
    for (const RationalCase& c : cases) {
        uint32_t n = 0, d = 0;
        RationalFromDouble(c.value, n, d, kTiffRationalTolerance);
        EXPECT_EQ(n, c.numerator) << c.value;
        EXPECT_EQ(d, c.denominator) << c.value;
    }
}

TEST(TiffRationalTest, ValuesOutsideTheRangeAreRefused) {
    // The upper limit lies between 4e10, which still converts in the test above, and 4.1e10.
    for (double v : {-1.0, -1.5, 1e-10, 2.9e-10, 4.1e10, std::numeric_limits<double>::infinity()}) {
        uint32_t n = 0, d = 0;
        try {
            RationalFromDouble(v, n, d, kTiffRationalTolerance);
            ADD_FAILURE() << v << " accepted";
        } catch (const TiffError& e) {
            EXPECT_EQ(e.code(), TiffError::kDirectory);
            char expected[80];
            std::snprintf(expected, sizeof expected,
                          "Cannot convert floating point number to rational: %e", v);
            EXPECT_STREQ(e.what(), expected);
        }
    }
    uint32_t n = 0, d = 0;
    EXPECT_THROW(RationalFromDouble(1.0, n, d, -1.0), TiffError);
    try {
        RationalFromDouble(-1.5, n, d, kTiffRationalTolerance);
    } catch (const TiffError& e) {
        EXPECT_STREQ(e.what(), "Cannot convert floating point number to rational: -1.500000e+00");
    }
}

TEST(TiffRationalTest, NanGivesZero) {
    // Starting from 7 shows that both outputs are written: NaN does not throw but yields 0/1.
    uint32_t n = 7, d = 7;
    RationalFromDouble(std::nan(""), n, d, kTiffRationalTolerance);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(d, 1u);
}

TEST(TiffRationalTest, RandomValuesConvergeWithinSinglePrecision) {
    // Every float the writer may meet ends the search with a close fraction.
    std::mt19937 rng(1234);
    // As powers of ten this spans 1e-9 to about 3.2e10, spread evenly over the magnitudes.
    std::uniform_real_distribution<double> exponent(-9.0, 10.5);
    double worst = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = static_cast<float>(std::pow(10.0, exponent(rng)));
        if (v < 3e-10f || v > 4e10f) continue;
        uint32_t n = 0, d = 0;
        RationalFromDouble(v, n, d, kTiffRationalTolerance);
        ASSERT_NE(d, 0u) << v;
        const double got = static_cast<double>(n) / d;
        // For example, 3e10 can get no closer than 4294967295/1, a relative error of about 0.86.
        if (v < 1e-6 || v > 4e9) continue;  // the 32-bit terms bound the precision there
        worst = std::max(worst, std::fabs(got - v) / v);
    }
    EXPECT_LT(worst, 1e-6) << "worst relative error " << worst;
}

}  // namespace
}  // namespace brelka
