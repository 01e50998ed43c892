/*
 * Holds the vector forms of the motion kernels to the reference table by exact equality, floats
 * included. motionTables() supplies the tables under test and ref() the expected results, while
 * Block and test::Exact lay out the inputs with chosen strides and offsets. Kernels that update
 * memory in place, such as the accumulations and the vertical detail pass, get a fresh copy of one
 * start state per table, so that no run sees the output of another. Further cases with worked-out
 * answers cover saturation, ties, NaN and rounding down.
 */
#include "engine/kernels/motion_kernels.h"

#include "engine/kernels/support/kernel_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace brelka {
namespace {

using test::Random;

struct NamedMotionTable {
    std::string name;
    MotionKernelTable table;
};

std::vector<NamedMotionTable> motionTables() {
    std::vector<NamedMotionTable> tables;
    for (const auto& t : test::vectorTables()) tables.push_back({t.name, makeMotionKernelTable(t.features)});
    return tables;
}

const MotionKernelTable& ref() { return referenceMotionKernels(); }

// A square block of side n with a row stride of `stride` bytes in a buffer that ends exactly
// with the block's last sample, so that a read past the block leaves the allocation.
template <class T>
struct Block {
    std::vector<T> storage;
    // Points into storage, so a copied Block still points at the storage of its source until start
    // is set again.
    T* start;
    int64_t stride;

    // The stride is in bytes and must be a multiple of sizeof(T). The last row adds n samples, not
    // a full stride: 16 floats a side, a stride of 68 bytes and offset 1 give 1 + 15 * 68 / 4 + 16
    // = 272 elements. The values repeat when they run out, and there must be at least one.
    Block(const std::vector<T>& values, int n, int64_t strideBytes, size_t offset)
        : storage(offset + (n - 1) * strideBytes / sizeof(T) + n), stride(strideBytes) {
        for (size_t i = offset; i < storage.size(); ++i) storage[i] = values[(i - offset) % values.size()];
        start = storage.data() + offset;
    }
};

// Strides in bytes: packed, odd, and wide.
std::vector<int64_t> byteStrides(int n) { return {n, n + 1, n + 13, 3 * n + 5}; }
// Multiples of 4, so that each row starts on a whole float: packed, one float of gap, and nine.
std::vector<int64_t> floatStrides(int n) { return {4 * n, 4 * n + 4, 4 * n + 36}; }

// ---------------------------------------------------------------------------------------
// Block costs and block sums.

TEST(MotionKernels, BlockCostsMatchTheReference) {
    Random random(7);
    for (const auto& t : motionTables()) {
        for (int n : {16, 32}) {
            for (int64_t stride : byteStrides(n)) {
                for (size_t offset : {0, 1, 5}) {
                    for (int round = 0; round < 3; ++round) {
                        const auto values = random.bytes(4096);
                        // The three blocks share a stride but start at different offsets, so a
                        // kernel cannot infer the alignment of one from that of another.
                        const Block<uint8_t> a(values, n, stride, offset);
                        const Block<uint8_t> b(random.bytes(4096), n, stride, offset + 3);
                        const Block<uint8_t> c(random.bytes(4096), n, stride, 2);
                        const auto& sad = n == 16 ? ref().sad16 : ref().sad32;
                        const uint32_t expected = sad(a.start, b.start, stride);
                        const std::string at = t.name + " n=" + std::to_string(n) + " stride=" + std::to_string(stride);
                        EXPECT_EQ((n == 16 ? t.table.sad16 : t.table.sad32)(a.start, b.start, stride), expected) << at;
                        // The swapped form takes its arguments in the other order; absolute
                        // differences are symmetric, so the cost is the same.
                        EXPECT_EQ((n == 16 ? t.table.sad16Swapped : t.table.sad32Swapped)(b.start, a.start, stride),
                                  expected)
                            << at;
                        uint32_t pair[2] = {0, 0};
                        const int smaller = (n == 16 ? t.table.pairSad16 : t.table.pairSad32)(a.start, b.start,
                                                                                                 c.start, stride, pair);
                        EXPECT_EQ(pair[0], expected) << at;
                        EXPECT_EQ(pair[1], sad(a.start, c.start, stride)) << at;
                        // The answer is 1 only when the second candidate is strictly cheaper, so
                        // an equal cost gives 0.
                        EXPECT_EQ(smaller, pair[1] < pair[0] ? 1 : 0) << at;
                    }
                }
            }
        }
    }
}

TEST(MotionKernels, BlockCostExtremesAndTies) {
    const std::vector<uint8_t> black(32 * 32, 0), white(32 * 32, 255);
    for (const auto& t : motionTables()) {
        // The 16 by 16 extreme, 65280, still fits in 16 bits; the 32 by 32 one, 261120, does not,
        // so a 16-bit running sum would fail on it.
        EXPECT_EQ(t.table.sad16(black.data(), white.data(), 32), 255u * 256) << t.name;
        EXPECT_EQ(t.table.sad32(white.data(), black.data(), 32), 255u * 1024) << t.name;
        uint32_t pair[2];
        // Equal costs answer the first candidate.
        EXPECT_EQ(t.table.pairSad16(black.data(), white.data(), white.data(), 32, pair), 0) << t.name;
        EXPECT_EQ(pair[0], pair[1]);
        EXPECT_EQ(t.table.pairSad32(black.data(), white.data(), black.data(), 32, pair), 1) << t.name;
        EXPECT_EQ(pair[1], 0u);
    }
}

TEST(MotionKernels, BlockSumsMatchTheReference) {
    Random random(8);
    for (const auto& t : motionTables()) {
        for (int64_t stride : byteStrides(16)) {
            const Block<uint8_t> b8(random.bytes(4096), 16, stride, 3);
            EXPECT_EQ(t.table.blockSum8(b8.start, stride), ref().blockSum8(b8.start, stride)) << t.name;
        }
        for (int64_t stride : {32, 34, 70}) {
            const Block<uint16_t> b16(random.words(4096), 16, stride, 1);
            EXPECT_EQ(t.table.blockSum16(b16.start, stride), ref().blockSum16(b16.start, stride)) << t.name;
        }
        for (int n : {16, 32}) {
            for (int64_t stride : floatStrides(n)) {
                const Block<float> f(random.floats(4096, -1000.0f, 1000.0f), n, stride, 1);
                const auto form = n == 16 ? t.table.blockSumF : t.table.blockSumF32;
                const auto expected = (n == 16 ? ref().blockSumF : ref().blockSumF32)(f.start, stride);
                // Exact equality on floats: addition is not associative, so a vector form has to
                // group its additions in a way that rounds as the reference does.
                EXPECT_EQ(form(f.start, stride), expected) << t.name << " n=" << n << " stride=" << stride;
            }
        }
    }
    // The full 16-bit range does not overflow the 32-bit sum.
    const std::vector<uint16_t> top(16 * 16, 65535);
    for (const auto& t : motionTables()) EXPECT_EQ(t.table.blockSum16(top.data(), 32), 65535u * 256) << t.name;
}

// ---------------------------------------------------------------------------------------
// Luma rows, normalisation rows and the detail box means.

TEST(MotionKernels, RowKernelsMatchTheReference) {
    Random random(9);
    for (const auto& t : motionTables()) {
        for (int64_t n : test::awkwardCounts()) {
            const std::string at = t.name + " n=" + std::to_string(n);
            const size_t count = static_cast<size_t>(n);
            {
                const test::Exact<uint8_t> a(random.bytes(count), 1), b(random.bytes(count), 2), c(random.bytes(count), 0);
                std::vector<uint8_t> expected(count), got(count);
                ref().lumaRow8(a.data(), b.data(), c.data(), expected.data(), n);
                t.table.lumaRow8(a.data(), b.data(), c.data(), got.data(), n);
                EXPECT_EQ(got, expected) << "lumaRow8 " << at;
            }
            {
                const test::Exact<uint16_t> a(random.words(count), 1), b(random.words(count), 0), c(random.words(count), 3);
                std::vector<uint8_t> expected(count), got(count);
                ref().lumaRow16(a.data(), b.data(), c.data(), expected.data(), n);
                t.table.lumaRow16(a.data(), b.data(), c.data(), got.data(), n);
                EXPECT_EQ(got, expected) << "lumaRow16 " << at;
            }
            {
                auto values = random.floats(count, -20.0f, 280.0f);
                for (size_t i = 0; i < count; i += 5) values[i] = std::round(values[i] * 4.0f) / 4.0f;  // ties
                // Set after the tie loop, which leaves index 2 alone. The NaN has to come out as
                // the same byte as in the reference; the edge-case test below pins it to 0 for
                // three NaN planes.
                if (count > 2) values[2] = NAN;
                const test::Exact<float> a(values, 1), b(random.floats(count, -20.0f, 280.0f), 0),
                    c(random.floats(count, -20.0f, 280.0f), 2);
                std::vector<uint8_t> expected(count), got(count);
                ref().lumaRowF(a.data(), b.data(), c.data(), expected.data(), n);
                t.table.lumaRowF(a.data(), b.data(), c.data(), got.data(), n);
                EXPECT_EQ(got, expected) << "lumaRowF " << at;
            }
            {
                // Random words reach past 32767, so reciprocals that read as negative 16-bit
                // numbers are covered as well.
                const test::Exact<uint16_t> sums(random.words(count), 1), reciprocals(random.words(count), 0);
                std::vector<uint8_t> expected(count), got(count);
                ref().normaliseRow8(sums.data(), reciprocals.data(), expected.data(), n);
                t.table.normaliseRow8(sums.data(), reciprocals.data(), got.data(), n);
                EXPECT_EQ(got, expected) << "normaliseRow8 " << at;
            }
            {
                std::vector<uint32_t> s(count), r(count);
                for (size_t i = 0; i < count; ++i) {
                    // Doubling a non-negative 31-bit value and adding the low bit of i spans the
                    // unsigned 32-bit range, up to 2 * 2147483647 + 1 = 4294967295; sums at odd i
                    // are odd.
                    s[i] = static_cast<uint32_t>(random.integer(0, std::numeric_limits<int32_t>::max())) * 2u + (i & 1);
                    // Shifts of 0 to 12 spread the reciprocals over many magnitudes, up to the top
                    // bits. An unsigned shift drops what goes past 32 bits, so 2^20 << 12 would be
                    // 0.
                    r[i] = static_cast<uint32_t>(random.integer(0, 1 << 20)) << (i % 13);
                }
                const test::Exact<uint32_t> sums(s, 1), reciprocals(r, 2);
                std::vector<uint16_t> expected(count), got(count);
                ref().normaliseRow16(sums.data(), reciprocals.data(), expected.data(), n);
                t.table.normaliseRow16(sums.data(), reciprocals.data(), got.data(), n);
                EXPECT_EQ(got, expected) << "normaliseRow16 " << at;
            }
            {
                const test::Exact<float> sums(random.floats(count, 0.0f, 5000.0f), 1),
                    reciprocals(random.floats(count, 0.0f, 1.0f), 0);
                std::vector<float> expected(count), got(count);
                ref().normaliseRowF(sums.data(), reciprocals.data(), expected.data(), n);
                t.table.normaliseRowF(sums.data(), reciprocals.data(), got.data(), n);
                EXPECT_EQ(got, expected) << "normaliseRowF " << at;
            }
            for (int radius : {1, 2, 8}) {
                // The row with its radius of readable samples on both sides, and no more.
                const test::Exact<uint8_t> row(random.bytes(count + 2 * radius), 1);
                std::vector<uint8_t> expected(count), got(count);
                // boxRow3 takes no radius, so it is compared just for radius 1, where the row has
                // the one sample of margin it needs on each side.
                if (radius == 1) {
                    ref().boxRow3(row.data() + 1, expected.data(), n);
                    t.table.boxRow3(row.data() + 1, got.data(), n);
                    EXPECT_EQ(got, expected) << "boxRow3 " << at;
                }
                // The pointer is to the first centre: n means read from radius samples before it
                // to radius samples after the last centre.
                ref().boxRowMean8(row.data() + radius, expected.data(), n, radius);
                t.table.boxRowMean8(row.data() + radius, got.data(), n, radius);
                EXPECT_EQ(got, expected) << "boxRowMean8 r=" << radius << " " << at;
            }
        }
    }
}

TEST(MotionKernels, RowKernelEdgeCases) {
    const uint16_t top[3] = {65535, 65535, 65535};
    const float hot[3] = {300.0f, 300.0f, 300.0f}, cold[3] = {-5.0f, -5.0f, -5.0f};
    const float ties[3] = {2.5f, 2.5f, 2.5f}, nan[3] = {NAN, NAN, NAN};
    const uint16_t sum = 4080, reciprocal = 4104;
    for (const auto& t : motionTables()) {
        uint8_t out = 0;
        t.table.lumaRow16(top, top, top, &out, 1);
        EXPECT_EQ(out, 255) << t.name;
        t.table.lumaRowF(hot, hot, hot, &out, 1);
        EXPECT_EQ(out, 255) << t.name;
        t.table.lumaRowF(cold, cold, cold, &out, 1);
        EXPECT_EQ(out, 0) << t.name;
        // Three equal channels keep their level, so the luma is 2.5 and goes to 2; rounding halves
        // up would give 3.
        t.table.lumaRowF(ties, ties, ties, &out, 1);
        EXPECT_EQ(out, 2) << t.name;  // ties to even
        t.table.lumaRowF(nan, nan, nan, &out, 1);
        EXPECT_EQ(out, 0) << t.name;
        // 4080 * 4104 = 16744320, and that over 65536 is about 255.498, so the byte sits at the
        // very top of its range.
        t.table.normaliseRow8(&sum, &reciprocal, &out, 1);
        EXPECT_EQ(out, 255) << t.name;
        // Read as signed, 40000 is 40000 - 65536 = -25536, so the product is below zero and ends
        // at the bottom of the byte range.
        const uint16_t negative = 40000;  // a negative 16-bit reciprocal gives 0
        t.table.normaliseRow8(&sum, &negative, &out, 1);
        EXPECT_EQ(out, 0) << t.name;
    }
    // The integer reciprocal rounds down: a constant row of 90 averages to 89.
    std::vector<uint8_t> row(40, 90), out(24);
    // The row has no sample to spare: 24 means of radius 8 need 8 + 24 + 8 = 40. The factor is
    // 65536 / 17 = 3855 rounded down, and 1530 * 3855 = 5898150 falls just short of 90 * 65536 =
    // 5898240.
    detailRowMeans(row.data() + 8, 0, out.data(), 0, 24, 1, 8);
    for (uint8_t v : out) EXPECT_EQ(v, 89);  // (90 * 17 * 3855) >> 16
}

// The vertical detail pass against the formula, through the tables and the plane driver.
TEST(MotionKernels, VerticalDetailMatchesTheFormula) {
    Random random(10);
    const int64_t width = 75, rows = 23, stride = 96;
    for (int radius : {0, 1, 3, 8}) {
        // There are radius extra rows above and below the picture, so the sums at the first and
        // last row stay inside the buffer.
        const int64_t srcRows = rows + 2 * radius;
        const std::vector<uint8_t> source = random.bytes(static_cast<size_t>(srcRows * stride));
        const std::vector<uint8_t> level = random.bytes(static_cast<size_t>(rows * stride));
        const uint8_t* src = source.data() + radius * stride;
        // The level plane is input and output in one: the pass replaces it in place, so expected
        // and got both start as copies of it.
        std::vector<uint8_t> expected = level;
        for (int64_t y = 0; y < rows; ++y)
            for (int64_t x = 0; x < width; ++x) {
                uint32_t s = 0;
                for (int j = -radius; j <= radius; ++j) s += src[(y + j) * stride + x];
                // A fixed-point mean that rounds down. With radius 3 and a constant 100, s is 700,
                // the factor is 65536 / 7 = 9362, and 6553400 >> 16 = 99; against a level of 100
                // the result is 128 + 99 - 100 = 127.
                const int32_t m = static_cast<int32_t>((s * (65536u / (2 * radius + 1))) >> 16);
                expected[y * stride + x] = static_cast<uint8_t>(std::clamp(128 + m - level[y * stride + x], 0, 255));
            }
        for (const auto& t : motionTables()) {
            for (int columns : {16, 32}) {
                // The kernels handle a fixed 16 or 32 columns. They start at column 5 here, and 5
                // + 32 = 37 stays within the 75 columns that expected covers.
                std::vector<uint8_t> got = level;
                (columns == 16 ? t.table.verticalDetail16 : t.table.verticalDetail32)(src + 5, got.data() + 5, stride,
                                                                                      rows, radius);
                for (int64_t y = 0; y < rows; ++y)
                    for (int x = 5; x < 5 + columns; ++x)
                        ASSERT_EQ(got[y * stride + x], expected[y * stride + x])
                            << t.name << " columns=" << columns << " r=" << radius << " at " << x << "," << y;
            }
        }
        // The plane driver has to cover the whole width: 75 = 2 * 32 + 11, so full strips alone do
        // not reach the end.
        std::vector<uint8_t> got = level;
        detailColumns(src, got.data(), stride, width, rows, radius);
        for (int64_t y = 0; y < rows; ++y)
            for (int64_t x = 0; x < width; ++x) ASSERT_EQ(got[y * stride + x], expected[y * stride + x]) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------------------
// Window accumulation of the synthesis and block accumulation of the matching stage.

template <class Sample, class Weight, class Sum, class Form>
void checkWindowAccumulation(Random& random, Form form, const char* name) {
    const int64_t column = 3, ringWidth = 40;
    // 32 rows of 37 samples, five more than a window row uses, so a kernel that ignores the stride
    // reads the wrong samples.
    std::vector<Sample> block(32 * 37);
    for (auto& v : block) v = static_cast<Sample>(random.integer(0, sizeof(Sample) == 1 ? 255 : 65535));
    std::vector<Weight> table(32 * 32);
    // Small weights keep the 16-bit sums of byte samples in range: at most 255 * 16 + 1000 = 5080,
    // even if the full product is added.
    for (auto& w : table) w = static_cast<Weight>(random.integer(0, 16));
    if constexpr (std::is_floating_point_v<Sample>) {
        for (auto& v : block) v = random.uniform(0.0f, 255.0f);
        for (auto& w : table) w = random.uniform(0.0f, 1.0f);
    }
    // Every table starts from the same ring; its rows are handed out of order, as a ring
    // buffer does.
    std::vector<Sum> initial(32 * ringWidth);
    for (auto& s : initial) s = static_cast<Sum>(random.integer(0, 1000));
    auto rowsOf = [&](std::vector<Sum>& ring) {
        std::vector<Sum*> rows(32);
        // Row 0 lands in ring row 11 and row 21 in ring row 0, so a kernel must go through the
        // pointers and cannot step from row to row at a fixed distance.
        for (int y = 0; y < 32; ++y) rows[y] = ring.data() + ((y + 11) % 32) * ringWidth;
        return rows;
    };
    const int64_t stride = 37 * sizeof(Sample);
    std::vector<Sum> reference = initial;
    (ref().*form)(block.data(), stride, table.data(), rowsOf(reference).data(), column);
    // If the reference changed nothing, a table that did nothing would match it and the comparison
    // below would prove nothing.
    EXPECT_NE(reference, initial);
    for (const auto& t : motionTables()) {
        std::vector<Sum> gotRing = initial;
        (t.table.*form)(block.data(), stride, table.data(), rowsOf(gotRing).data(), column);
        // The whole ring is compared, so a write outside columns 3 to 34 shows up as well.
        EXPECT_EQ(gotRing, reference) << name << " " << t.name;
    }
}

TEST(MotionKernels, WindowAccumulationMatchesTheReference) {
    Random random(11);
    checkWindowAccumulation<uint8_t, uint16_t, uint16_t>(random, &MotionKernelTable::accumulateWindow8,
                                                         "accumulateWindow8");
    checkWindowAccumulation<uint16_t, uint32_t, uint32_t>(random, &MotionKernelTable::accumulateWindow16,
                                                          "accumulateWindow16");
    checkWindowAccumulation<float, float, float>(random, &MotionKernelTable::accumulateWindowF,
                                                 "accumulateWindowF");
}

TEST(MotionKernels, BlockAccumulationAndCellCopiesMatchTheReference) {
    Random random(12);
    for (int n : {16, 32}) {
        const std::vector<float> window = random.floats(static_cast<size_t>(n * n), 0.0f, 1.0f);
        for (int64_t srcStride : floatStrides(n)) {
            const Block<float> src(random.floats(4096, -100.0f, 100.0f), n, srcStride, 1);
            const int64_t dstStride = 4 * n + 8;
            const Block<float> start(random.floats(4096, -100.0f, 100.0f), n, dstStride, 3);
            Block<float> expected = start;
            // The copy's pointer still leads into the block it was copied from. It is set to the
            // copy's own storage, at the same offset 3, or the kernel would write into the start
            // block.
            expected.start = expected.storage.data() + 3;
            (n == 16 ? ref().accumulate16 : ref().accumulate32)(src.start, srcStride, expected.start, dstStride,
                                                                window.data(), 0.37f);
            for (const auto& t : motionTables()) {
                Block<float> got = start;
                got.start = got.storage.data() + 3;
                (n == 16 ? t.table.accumulate16 : t.table.accumulate32)(src.start, srcStride, got.start, dstStride,
                                                                        window.data(), 0.37f);
                // Whole buffers are compared, the two-float gap between rows included, so stray
                // writes count too.
                EXPECT_EQ(got.storage, expected.storage) << t.name << " n=" << n;
            }
        }
    }
    for (int n : {8, 16}) {
        const Block<float> src(random.floats(4096, -100.0f, 100.0f), n, 4 * n + 20, 2);
        for (const auto& t : motionTables()) {
            // A single value fills the block with -1. In floats the strides are n + 1 here and n +
            // 5 in the source, which the index sums below use.
            Block<float> dst(std::vector<float>{-1.0f}, n, 4 * n + 4, 1);
            (n == 8 ? t.table.copyCell8 : t.table.copyCell16)(src.start, 4 * n + 20, dst.start, 4 * n + 4);
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) EXPECT_EQ(dst.start[y * (n + 1) + x], src.start[y * (n + 5) + x]) << t.name;
                // The buffer ends with the last sample of the last row, so that row has no gap to
                // read.
                if (y + 1 < n) {
                    EXPECT_EQ(dst.start[y * (n + 1) + n], -1.0f) << t.name;  // the gap stays
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Display pixels.

TEST(MotionKernels, DisplayPixelsMatchTheReference) {
    Random random(13);
    const auto dither = random.floats(256, -0.5f, 0.5f);
    const float gains[3] = {1.1f, 0.9f, 1.0f}, offsets[3] = {-3.0f, 2.0f, 0.5f};
    for (int64_t n : test::awkwardCounts()) {
        const size_t count = static_cast<size_t>(n);
        const test::Exact<float> p0(random.floats(count, -20.0f, 280.0f), 1), p1(random.floats(count, -20.0f, 280.0f), 0),
            p2(random.floats(count, 0.0f, 255.0f), 2), mask(random.floats(count, 0.0f, 255.0f), 1);
        for (bool masked : {false, true}) {
            // 252 makes the index wrap: 252 + 4 = 256, and & 255 gives 0. 6 is a start that is no
            // multiple of 4.
            for (int startIndex : {0, 252, 6}) {
                // Filled with 7 so that pixels behind the last whole group of four, which the
                // kernel leaves alone, compare equal in both buffers.
                std::vector<uint32_t> expected(count, 7u);
                int expectedIndex = startIndex;
                ref().displayPixels(p0.data(), p1.data(), p2.data(), masked ? mask.data() : nullptr, expected.data(), n,
                                    gains, offsets, 40.0f, dither.data(), &expectedIndex);
                // The index moves by 4 per whole group: 9 pixels from index 6 end at 14.
                EXPECT_EQ(expectedIndex, (startIndex + 4 * (n / 4)) & 255);
                for (const auto& t : motionTables()) {
                    std::vector<uint32_t> got(count, 7u);
                    int index = startIndex;
                    t.table.displayPixels(p0.data(), p1.data(), p2.data(), masked ? mask.data() : nullptr, got.data(),
                                          n, gains, offsets, 40.0f, dither.data(), &index);
                    EXPECT_EQ(got, expected) << t.name << " n=" << n << " masked=" << masked;
                    EXPECT_EQ(index, expectedIndex);
                }
            }
        }
        std::vector<uint32_t> expected(count);
        ref().displayTint(p0.data(), p1.data(), p2.data(), mask.data(), expected.data(), n, 1.3f, -4.0f);
        for (const auto& t : motionTables()) {
            std::vector<uint32_t> got(count);
            t.table.displayTint(p0.data(), p1.data(), p2.data(), mask.data(), got.data(), n, 1.3f, -4.0f);
            EXPECT_EQ(got, expected) << t.name << " n=" << n;
        }
    }
}

TEST(MotionKernels, DisplayPixelsConvertWholeGroupsOnly) {
    const float plane[7] = {10, 20, 30, 40, 50, 60, 70}, zero[256] = {};
    const float gains[3] = {1, 1, 1}, offsets[3] = {0, 0, 0};
    for (const auto& t : motionTables()) {
        uint32_t out[7] = {1, 1, 1, 1, 1, 1, 1};
        int index = 0;
        // Gains of 1, offsets of 0 and a zero dither leave the levels as they are: 10 becomes 0x0A
        // in all three colour bytes, under a top byte of 0xFF. Of the 7 pixels one group of 4 is
        // converted and the other three keep their 1.
        t.table.displayPixels(plane, plane, plane, nullptr, out, 7, gains, offsets, 0.0f, zero, &index);
        EXPECT_EQ(out[0], 0xFF0A0A0Au) << t.name;
        EXPECT_EQ(out[3], 0xFF282828u) << t.name;
        EXPECT_EQ(out[4], 1u) << t.name;
        EXPECT_EQ(out[6], 1u) << t.name;
        EXPECT_EQ(index, 4);
        // A full mask keeps the picture, an empty one shows the mask colour.
        const float mask[4] = {255, 255, 255, 255};
        t.table.displayPixels(plane, plane, plane, mask, out, 4, gains, offsets, 0.0f, zero, &index);
        EXPECT_EQ(out[0], 0xFF0A0A0Au);
        const float none[4] = {0, 0, 0, 0};
        // With an empty mask the 30 of pixel 2 gives way to the mask level 200, which is 0xC8.
        t.table.displayPixels(plane, plane, plane, none, out, 4, gains, offsets, 200.0f, zero, &index);
        EXPECT_EQ(out[2], 0xFFC8C8C8u) << t.name;
    }
}

}  // namespace
}  // namespace brelka
