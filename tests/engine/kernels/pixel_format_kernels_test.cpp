/*
 * Checks the kernels that widen bytes and 16-bit words to floats, narrow floats to bytes, split
 * and merge four-channel pixels and raise values to a signed power. The tests against the
 * reference run the same kernel from referenceKernelTable() and from each table of vectorTables()
 * on shared input, then compare the two outputs. The example tests use numbers worked out by hand,
 * so they also catch an error that both paths share. In the comparing tests the buffers start at
 * several offsets, and the guarded outputs are asked after a call whether anything outside the
 * count was written.
 */
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/pixel_format_kernels.h"

#include "engine/kernels/support/kernel_check.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelka {
namespace {

using test::ErrorRecord;
using test::Exact;
using test::Guarded;
using test::Random;

// The kernels run one after another through the same two output buffers, expected and got. Each
// pair of calls must therefore be followed by its own check before the next pair overwrites both.
TEST(PixelFormatKernels, WideningMatchesTheReference) {
    Random random(31);
    const KernelTable& ref = referenceKernelTable();
    for (const auto& table : test::vectorTables()) {
        // Two records, because BytesToFloat has to match bit for bit while the affine kernels may
        // round differently on each path. One shared record would force the looser limit on both.
        ErrorRecord exact, rounded;
        for (int64_t n : test::awkwardCounts()) {
            for (size_t offset : {0, 1, 3}) {
                const std::string at = test::where(table.name, "widening", n, offset);
                Exact<uint8_t> bytes(random.bytes(n), offset);
                Exact<uint16_t> words(random.words(n), offset);
                // The floats, the integers and the coefficients below are all non-negative, so
                // sums of their products cannot cancel. With cancellation a last-place difference
                // could turn into a large relative error.
                Exact<float> x(random.floats(n, 0.5f, 4.0f), offset), y(random.floats(n, 0.5f, 4.0f), offset);
                std::vector<float> expected(n);
                Guarded<float> got(n, offset, test::markerFloat());
                // Compares whatever the latest two calls left in got and expected. The address of
                // the record passed in picks the comparison: &exact demands equality, any other
                // record collects a relative error.
                auto check = [&](ErrorRecord& error, const char* name) {
                    EXPECT_TRUE(got.untouchedOutside()) << at << " " << name;
                    const std::vector<float> values = got.values();
                    for (int64_t i = 0; i < n; ++i) {
                        if (&error == &exact)
                            error.addExact(values[i], expected[i], at + " " + name);
                        else
                            error.add(values[i], expected[i], 1e-6, at + " " + name);
                    }
                };
                // Each integer from 0 to 255 has an exact float, so there is no rounding here on
                // which the paths could differ.
                ref.BytesToFloat(bytes.data(), expected.data(), n);
                table.table.BytesToFloat(bytes.data(), got.data(), n);
                check(exact, "BytesToFloat");
                ref.BytesAffineAdd(bytes.data(), x.data(), expected.data(), n, 0.75f, 0.5f);
                table.table.BytesAffineAdd(bytes.data(), x.data(), got.data(), n, 0.75f, 0.5f);
                check(rounded, "BytesAffineAdd");
                ref.WordsAffineAdd(words.data(), x.data(), expected.data(), n, 0.0038910506f, 0.5f);
                table.table.WordsAffineAdd(words.data(), x.data(), got.data(), n, 0.0038910506f, 0.5f);
                check(rounded, "WordsAffineAdd");
                ref.BytesAffineMulAdd(bytes.data(), x.data(), y.data(), expected.data(), n, 0.75f, 0.5f);
                table.table.BytesAffineMulAdd(bytes.data(), x.data(), y.data(), got.data(), n, 0.75f, 0.5f);
                check(rounded, "BytesAffineMulAdd");
                ref.WordsAffineMulAdd(words.data(), x.data(), y.data(), expected.data(), n, 0.01f, 0.5f);
                table.table.WordsAffineMulAdd(words.data(), x.data(), y.data(), got.data(), n, 0.01f, 0.5f);
                check(rounded, "WordsAffineMulAdd");
            }
        }
        // The records gather errors over all counts and offsets of one table, so the limits are
        // tested once per table, and the summary goes with the failure.
        EXPECT_EQ(exact.worst(), 0.0) << exact.summary();
        EXPECT_LE(rounded.worst(), 1e-6) << rounded.summary();
    }
}

// Bytes are compared for equality, with no tolerance, so the inputs are chosen to make the
// arithmetic before the rounding exact. A single last-place difference at a tie would otherwise
// change a byte by one.
TEST(PixelFormatKernels, NarrowingMatchesTheReference) {
    Random random(32);
    const KernelTable& ref = referenceKernelTable();
    std::vector<float> dither(256);
    // 37 is odd, so j * 37 % 256 visits each of 0 to 255 once, and the table holds each level from
    // -0.5 to 0.49609375 once in scrambled order. For example j = 7 gives 259 % 256 = 3, so 3 /
    // 256 - 0.5 = -0.48828125. Neighbouring entries differ, so reading the wrong entry can show in
    // the result.
    for (int j = 0; j < 256; ++j) dither[j] = (j * 37 % 256) / 256.0f - 0.5f;
    for (const auto& table : test::vectorTables()) {
        for (int64_t n : test::awkwardCounts()) {
            for (size_t offset : {0, 1, 3}) {
                SCOPED_TRACE(test::where(table.name, "narrowing", n, offset));
                // Values on a 1/16 grid, so that s x + t is exact and rounding ties occur,
                // with some out of range, huge or not a number.
                std::vector<float> values(n);
                for (int64_t i = 0; i < n; ++i) {
                    values[i] = random.integer(-20 * 16, 280 * 16) / 16.0f;
                    if (i % 23 == 5) values[i] = NAN;
                    // 3e9 and -1e20 do not fit an int32, so a kernel that converts before it
                    // clamps would get them wrong. Index 7 is odd and gets 3e9, index 36 is even
                    // and gets -1e20. This line runs after the NaN line and wins where both match,
                    // as at index 442.
                    if (i % 29 == 7) values[i] = (i & 1) ? 3e9f : -1e20f;
                }
                Exact<float> x(values, offset);
                std::vector<uint8_t> expected(n);
                Guarded<uint8_t> got(n, offset, 0xEE);
                ref.FloatToBytes(x.data(), expected.data(), n);
                table.table.FloatToBytes(x.data(), got.data(), n);
                EXPECT_EQ(got.values(), expected);
                EXPECT_TRUE(got.untouchedOutside());
                // With x a multiple of 1/16, 1.5 x - 0.25 is a multiple of 1/32 and exact in
                // float, whether or not multiply and add are fused. x = 0.5 gives exactly 0.5 and
                // x = 2.5 gives 3.5, both ties.
                ref.FloatAffineToBytes(x.data(), expected.data(), n, 1.5f, -0.25f);
                table.table.FloatAffineToBytes(x.data(), got.data(), n, 1.5f, -0.25f);
                EXPECT_EQ(got.values(), expected);
                EXPECT_TRUE(got.untouchedOutside());
                // Starts 0, 8 and 248 are multiples of 8 and 5 is not. From 248 only eight entries
                // remain before the table wraps to its beginning, so longer counts cross that
                // edge.
                for (int start : {0, 8, 248, 5}) {
                    ref.FloatDitherToBytes(x.data(), expected.data(), n, dither.data(), start);
                    table.table.FloatDitherToBytes(x.data(), got.data(), n, dither.data(), start);
                    EXPECT_EQ(got.values(), expected) << "start " << start;
                    EXPECT_TRUE(got.untouchedOutside());
                }
            }
        }
    }
}

TEST(PixelFormatKernels, NarrowingExamples) {
    // Each value at a vector position and in the tail.
    const float probes[] = {-3.0f, 255.6f, 2.5f, 3.5f};
    // Negative values clamp to 0. 255.6 would round to 256, so it has to end at 255 and not wrap
    // to 0. Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    const uint8_t expected[] = {0, 255, 2, 4};
    for (const auto& table : test::vectorTables()) {
        std::vector<float> x(19);
        for (int i = 0; i < 19; ++i) x[i] = probes[i % 4];
        std::vector<uint8_t> out(19);
        table.table.FloatToBytes(x.data(), out.data(), 19);
        for (int i = 0; i < 19; ++i) EXPECT_EQ(out[i], expected[i % 4]) << table.name << " i=" << i;
        table.table.FloatAffineToBytes(x.data(), out.data(), 19, 1.0f, 0.0f);
        for (int i = 0; i < 19; ++i) EXPECT_EQ(out[i], expected[i % 4]) << table.name << " i=" << i;

        // A zero dither table is FloatToBytes.
        const std::vector<float> zero(256, 0.0f);
        // With all entries zero, the start of 16 cannot influence the result, so the expected
        // bytes are those of the plain conversion.
        table.table.FloatDitherToBytes(x.data(), out.data(), 19, zero.data(), 16);
        for (int i = 0; i < 19; ++i) EXPECT_EQ(out[i], expected[i % 4]) << table.name;

        // Start 248 and 12 elements: entries 248 to 255, then 0 to 3.
        std::vector<float> identity(256), zeros(12, 0.0f);
        for (int j = 0; j < 256; ++j) identity[j] = static_cast<float>(j);
        // The inputs are zero, so each output byte is the very table entry that was added to it,
        // which makes the reading order visible.
        table.table.FloatDitherToBytes(zeros.data(), out.data(), 12, identity.data(), 248);
        const uint8_t entries[] = {248, 249, 250, 251, 252, 253, 254, 255, 0, 1, 2, 3};
        for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], entries[i]) << table.name << " i=" << i;
    }
}

TEST(PixelFormatKernels, InterleavingMatchesTheReference) {
    Random random(33);
    const KernelTable& ref = referenceKernelTable();
    for (const auto& table : test::vectorTables()) {
        for (int64_t count : {0, 1, 3, 4, 15, 16, 17, 33, 64, 100}) {
            for (size_t offset : {0, 1}) {
                SCOPED_TRACE(test::where(table.name, "interleaving", count, offset));
                Exact<uint8_t> pixels(random.bytes(4 * count), offset);
                std::vector<Guarded<uint8_t>> planes;
                std::vector<std::vector<uint8_t>> expected(4, std::vector<uint8_t>(count));
                // Growing the vector can move its elements, so data() is taken from the planes
                // only after all four have been added.
                for (int k = 0; k < 4; ++k) planes.emplace_back(count, offset, 0xEE);
                ref.SplitChannels4x8(pixels.data(), expected[0].data(), expected[1].data(), expected[2].data(),
                                     expected[3].data(), count);
                table.table.SplitChannels4x8(pixels.data(), planes[0].data(), planes[1].data(), planes[2].data(),
                                             planes[3].data(), count);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(planes[k].values(), expected[k]) << "plane " << k;
                    EXPECT_TRUE(planes[k].untouchedOutside());
                }
                Guarded<uint8_t> merged(4 * count, offset, 0xEE);
                // Merges the planes this table has just split, so the result must be the original
                // pixels. That makes a reference call for the merge unnecessary, but it relies on
                // the plane checks above to tell which half failed.
                table.table.MergeChannels4x8(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                                             merged.data(), count);
                EXPECT_EQ(merged.values(), std::vector<uint8_t>(pixels.data(), pixels.data() + 4 * count));
                EXPECT_TRUE(merged.untouchedOutside());

                // Floats with NaNs, huge values and negatives, both flags.
                std::vector<float> values = random.floats(4 * count, -300.0f, 300.0f);
                // The steps 7, 11 and 13 share no factor with 4, so as the count grows the special
                // values reach all four channels: indices 0, 7, 14 and 21 fall in channels 0, 3, 2
                // and 1. Later loops overwrite earlier ones, so index 14 ends as -1e12, not NaN.
                for (size_t i = 0; i < values.size(); i += 7) values[i] = NAN;
                for (size_t i = 3; i < values.size(); i += 11) values[i] = (i & 1) ? 1e12f : -1e12f;
                for (size_t i = 5; i < values.size(); i += 13) values[i] = (i & 1) ? INFINITY : -INFINITY;
                Exact<float> floats(values, offset);
                // With the flag set, the split takes signed square roots and the merge signed
                // squares. Without it the values are only cleaned up and scaled.
                for (bool flag : {false, true}) {
                    std::vector<std::vector<float>> refPlanes(4, std::vector<float>(count));
                    std::vector<Guarded<float>> got;
                    for (int k = 0; k < 4; ++k) got.emplace_back(count, offset, test::markerFloat());
                    ref.SplitChannels4xFloat(floats.data(), refPlanes[0].data(), refPlanes[1].data(),
                                             refPlanes[2].data(), refPlanes[3].data(), flag, 1.5f, count);
                    table.table.SplitChannels4xFloat(floats.data(), got[0].data(), got[1].data(), got[2].data(),
                                                     got[3].data(), flag, 1.5f, count);
                    for (int k = 0; k < 4; ++k) {
                        // NaN is unequal to itself, so this comparison would also fail if a NaN
                        // survived the split. It does not tell 0 from -0.
                        EXPECT_EQ(got[k].values(), refPlanes[k]) << "plane " << k << " flag " << flag;
                        EXPECT_TRUE(got[k].untouchedOutside());
                    }
                    std::vector<float> refPixels(4 * count);
                    Guarded<float> pixelsOut(4 * count, offset, test::markerFloat());
                    ref.MergeChannels4xFloat(refPlanes[0].data(), refPlanes[1].data(), refPlanes[2].data(),
                                             refPlanes[3].data(), refPixels.data(), flag, 0.25f, count);
                    // Both merges read the reference planes, so a difference in the split of this
                    // table cannot show up here as a fault of the merge.
                    table.table.MergeChannels4xFloat(refPlanes[0].data(), refPlanes[1].data(), refPlanes[2].data(),
                                                     refPlanes[3].data(), pixelsOut.data(), flag, 0.25f, count);
                    EXPECT_EQ(pixelsOut.values(), refPixels) << "flag " << flag;
                    EXPECT_TRUE(pixelsOut.untouchedOutside());
                }
            }
        }
    }
}

TEST(PixelFormatKernels, InterleavingExamples) {
    // Sixteen copies of the pixel 0x44332211 (a vector round) and one more (the tail).
    std::vector<uint32_t> pixels(17, 0x44332211u);
    std::vector<uint8_t> p0(17), p1(17), p2(17), p3(17);
    SplitChannels4x8(reinterpret_cast<const uint8_t*>(pixels.data()), p0.data(), p1.data(), p2.data(), p3.data(), 17);
    for (int i = 0; i < 17; ++i) {
        // On a little-endian machine the lowest byte of 0x44332211 comes first in memory, so it
        // lands in plane 0.
        EXPECT_EQ(p0[i], 0x11);
        EXPECT_EQ(p1[i], 0x22);
        EXPECT_EQ(p2[i], 0x33);
        EXPECT_EQ(p3[i], 0x44);
    }
    std::vector<uint32_t> merged(17, 0);
    MergeChannels4x8(p0.data(), p1.data(), p2.data(), p3.data(), reinterpret_cast<uint8_t*>(merged.data()), 17);
    EXPECT_EQ(merged, pixels);

    // NaN to 0, 1e12 clamped to 2.1260088e9 (or its root), times k.
    const float in[8] = {NAN, 1e12f, -4.0f, 9.0f, -1e12f, 0.0f, 16.0f, -0.25f};
    float a[2], b[2], c[2], d[2];
    // Two pixels with k = 2: the first is NaN, 1e12, -4, 9 and the second -1e12, 0, 16, -0.25.
    // Channel c of the first pixel is thus -4 * 2 = -8.
    SplitChannels4xFloat(in, a, b, c, d, false, 2.0f, 2);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(b[0], 2.1260088e9f * 2.0f);
    EXPECT_EQ(c[0], -8.0f);
    EXPECT_EQ(a[1], -2.1260088e9f * 2.0f);
    SplitChannels4xFloat(in, a, b, c, d, true, 1.0f, 2);
    EXPECT_EQ(a[0], 0.0f);
    // The infinities are no numbers either: 0 like NaN, in the vector rounds and the tail.
    const float infinite[20] = {INFINITY, -INFINITY, 1.0f, 2.0f, 3.0f, -INFINITY, 4.0f, 5.0f,
                                6.0f,     7.0f,      8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f,
                                INFINITY, -INFINITY, 1.0f, 2.0f};
    float e[5], f[5], g[5], h[5];
    // Unlike the finite 1e12, which is clamped, an infinity becomes 0. Pixels 0, 1 and 4 hold
    // infinities, and g[4] = 1 shows that a finite neighbour in the same pixel is unaffected.
    SplitChannels4xFloat(infinite, e, f, g, h, false, 1.0f, 5);
    EXPECT_EQ(e[0], 0.0f);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(e[4], 0.0f);
    EXPECT_EQ(f[4], 0.0f);
    EXPECT_EQ(g[4], 1.0f);
    // These values come from the call with the flag set and k = 1 further up. The infinities went
    // to e, f, g and h, so b, c and d still hold its results: -4 gives -2, 9 gives 3, 16 gives 4
    // and -0.25 gives -0.5.
    EXPECT_EQ(b[0], std::sqrt(2.1260088e9f));
    EXPECT_EQ(c[0], -2.0f);
    EXPECT_EQ(d[0], 3.0f);
    EXPECT_EQ(c[1], 4.0f);
    EXPECT_EQ(d[1], -0.5f);

    // The signed square undoes the signed root up to rounding.
    Random random(34);
    const std::vector<float> values = random.floats(4 * 20, -1000.0f, 1000.0f);
    std::vector<float> q0(20), q1(20), q2(20), q3(20), back(80);
    // The values stay within 1000 in magnitude, far below the clamp, and both factors are 1, so
    // only rounding separates the round trip from its input.
    SplitChannels4xFloat(values.data(), q0.data(), q1.data(), q2.data(), q3.data(), true, 1.0f, 20);
    MergeChannels4xFloat(q0.data(), q1.data(), q2.data(), q3.data(), back.data(), true, 1.0f, 20);
    for (int i = 0; i < 80; ++i) EXPECT_NEAR(back[i], values[i], std::fabs(values[i]) * 1e-6f) << i;
    float square[4];
    const float minusTwo[1] = {-2.0f}, zero[1] = {0.0f};
    // A signed square is v * |v|: -2 * 2 = -4. A plain square would lose the sign and give 4.
    MergeChannels4xFloat(minusTwo, zero, zero, zero, square, true, 1.0f, 1);
    EXPECT_EQ(square[0], -4.0f);
}

// Measures against c * sign(a x) * |a x|^b computed in double, not against the reference table,
// with a = 1.25 and c = 0.5. For b = 0.5 an input near -3.2 gives a x = -4 and a result of 0.5 *
// -2 = -1.
TEST(PixelFormatKernels, SignedPowerAccuracy) {
    Random random(35);
    for (const auto& table : test::vectorTables()) {
        for (float b : {1.0f, 0.5f, 0.4545f, 2.2f}) {
            ErrorRecord error;
            for (int64_t n : test::awkwardCounts()) {
                std::vector<float> values = random.floats(n, -300.0f, 300.0f);
                // Every ninth value is moved close to zero, a region that uniform values from -300
                // to 300 would seldom reach. Index 4 is not a multiple of 9, so the exact zero set
                // next does not replace one of them.
                for (int64_t i = 0; i < n; i += 9) values[i] = random.uniform(-0.01f, 0.01f);
                if (n > 4) values[4] = 0.0f;
                Exact<float> x(values, 1);
                Guarded<float> got(n, 1, test::markerFloat());
                table.table.SignedPower(x.data(), got.data(), n, 1.25f, b, 0.5f);
                EXPECT_TRUE(got.untouchedOutside());
                const std::vector<float> out = got.values();
                for (int64_t i = 0; i < n; ++i) {
                    const double y = 1.25 * values[i];
                    const double exact = y == 0 ? 0.0 : 0.5 * std::copysign(std::pow(std::fabs(y), b), y);
                    error.add(out[i], exact, 1e-30, test::where(table.name, "SignedPower", n, 1));
                }
            }
            EXPECT_LE(error.worst(), 1e-3) << "b=" << b << " " << error.summary();
        }
        // b = 1 and a = c = 1 returns the input; 0 stays 0; negatives keep their sign.
        const float x[8] = {0.0f, -3.0f, 7.5f, -0.001f, 100.0f, -250.0f, 1.0f, 0.0f};
        float out[8];
        table.table.SignedPower(x, out, 8, 1.0f, 1.0f, 1.0f);
        // The tolerance scales with the input and is 0 where x is 0, so zeros must come back
        // exactly.
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], x[i], std::fabs(x[i]) * 1e-3f) << table.name;
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[7], 0.0f);
        table.table.SignedPower(x, out, 8, 1.0f, 0.5f, 1.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], std::copysign(std::sqrt(std::fabs(x[i])), x[i]), std::sqrt(std::fabs(x[i])) * 1e-3f);
    }
}

}  // namespace
}  // namespace brelka
