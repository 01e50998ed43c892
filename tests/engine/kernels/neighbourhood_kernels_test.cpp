/*
 * Checks the neighbourhood kernels along two lines: vector tables against the reference table on
 * random data, and the reference table or the free functions against plain formulas and
 * hand-worked numbers. Comparisons are collected in an ErrorRecord, and a test judges its worst()
 * after the loops: zero where the bits must agree, a small limit where kernels may round
 * differently. Destinations are often filled with the same marker on both sides, so an element
 * that only one side writes shows up as a difference. StripPlane supplies inputs whose side
 * neighbours are either real values or NaN.
 */
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/neighbourhood_kernels.h"

#include "engine/kernels/support/kernel_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace brelka {
namespace {

using test::ErrorRecord;
using test::Random;

// A plane of `rows` x `pitch` floats holding a strip of `columns` columns at column `left`,
// with real neighbours on both sides. Where the strip is said to touch the picture's edge
// the neighbour column holds NaN, so that a kernel reading it shows up in the result.
struct StripPlane {
    // With four columns the pitch is 9: the strip fills columns 2 to 5, its neighbours are columns
    // 1 and 6, and columns 0, 7 and 8 are spare. Destinations are laid out the same way, so they
    // need this same offset.
    static constexpr int64_t kLeft = 2;
    // These must stay declared ahead of `values`: members are initialised in declaration order,
    // and the size of `values` is computed from `pitch`.
    int64_t pitch, rows;
    std::vector<float> values;

    // The random fill covers the whole plane first, margins included. The flags then overwrite a
    // single neighbour column per side, so the strip itself never holds a NaN.
    StripPlane(Random& random, int columns, int64_t rows_, bool atLeft, bool atRight, float lo = -5.0f,
               float hi = 5.0f)
        : pitch(columns + 2 * kLeft + 1), rows(rows_), values(random.floats(pitch * rows_, lo, hi)) {
        // A NaN survives adding and scaling, so one forbidden read is enough to turn a mean or an
        // RMS into NaN.
        for (int64_t y = 0; y < rows; ++y) {
            if (atLeft) values[y * pitch + kLeft - 1] = NAN;
            if (atRight) values[y * pitch + kLeft + columns] = NAN;
        }
    }
    // Row y of the strip starts at strip() + y * pitch. Index -1 and index `columns` of a row are
    // still inside the buffer, which is what lets a kernel read side neighbours.
    const float* strip() const { return values.data() + kLeft; }
};

// Gives a destination in which untouched elements can be recognised. Callers copy it for the
// second destination, so both start with identical bits and elements that neither kernel writes
// compare equal.
std::vector<float> markerPlane(size_t size) { return std::vector<float>(size, test::markerFloat()); }

// Compares two destination planes: identical bits or within a relative tolerance.
void compare(ErrorRecord& error, const std::vector<float>& got, const std::vector<float>& expected,
             double tolerance, double floor, const std::string& at) {
    // The loop follows the size of `got`, so `expected` must be at least as long. Margins and
    // spare columns are compared too when the caller passes the whole plane.
    for (size_t i = 0; i < got.size(); ++i) {
        // Only whether `tolerance` is zero matters here: zero asks for identical bits, and any
        // other value selects the inexact comparison. The limit itself is applied by the caller,
        // on error.worst().
        if (tolerance == 0)
            error.addExact(got[i], expected[i], at + " i=" + std::to_string(i));
        else
            error.add(got[i], expected[i], floor, at + " i=" + std::to_string(i));
    }
}

// ---------------------------------------------------------------------------------------
// Column and row box means.

TEST(NeighbourhoodKernels, ColumnBoxMeansMatchTheReference) {
    Random random(21);
    using Form = void (*KernelTable::*)(const float*, float*, int64_t, int64_t, int, EdgePolicy);
    // Each entry names a slot of KernelTable through a pointer to a data member that is itself a
    // function pointer. The same entry can therefore pick the matching kernel out of the reference
    // table and out of a vector table.
    const struct {
        const char* name;
        int columns;
        Form form;
    } forms[] = {{"ColumnBoxMean1", 1, &KernelTable::ColumnBoxMean1},
                 {"ColumnBoxMean4", 4, &KernelTable::ColumnBoxMean4},
                 {"ColumnBoxMean8", 8, &KernelTable::ColumnBoxMean8},
                 {"ColumnBoxMean16", 16, &KernelTable::ColumnBoxMean16}};
    for (const auto& table : test::vectorTables()) {
        for (const auto& form : forms) {
            ErrorRecord error;
            // The row counts lie on both sides of the window height. Radius 5 needs 11 rows, so
            // the strips of 1 to 8 rows are shorter than their window and both edges fall inside
            // it at once.
            for (int64_t rows : {1, 2, 3, 4, 5, 7, 8, 17, 40}) {
                for (int radius : {0, 1, 2, 3, 5}) {
                    for (EdgePolicy edge : {EdgePolicy::Zero, EdgePolicy::Replicate}) {
                        // The column forms take no flags for the left and right edges, so neither
                        // neighbour column is set to NaN.
                        const StripPlane plane(random, form.columns, rows, false, false);
                        auto expected = markerPlane(plane.values.size());
                        // The copy has to be taken before the reference runs, or `got` would start
                        // out with the right answers and a kernel that writes nothing would pass.
                        auto got = expected;
                        (referenceKernelTable().*form.form)(plane.strip(), expected.data() + plane.kLeft, plane.pitch,
                                                           rows, radius, edge);
                        (table.table.*form.form)(plane.strip(), got.data() + plane.kLeft, plane.pitch, rows,
                                                 radius, edge);
                        // The whole plane is compared and not just the strip, so a write into a
                        // margin column counts as an error as well.
                        compare(error, got, expected, 0, 0,
                                test::where(table.name, form.name, rows, 0) + " r=" + std::to_string(radius));
                    }
                }
            }
            EXPECT_EQ(error.worst(), 0.0) << error.summary();
        }
    }
}

// The running form against direct window sums, including strips shorter than the window.
TEST(NeighbourhoodKernels, ColumnBoxMeanIsTheWindowMean) {
    Random random(22);
    for (int64_t rows : {1, 2, 4, 5, 9, 30}) {
        for (int radius : {1, 2, 4}) {
            for (EdgePolicy edge : {EdgePolicy::Zero, EdgePolicy::Replicate}) {
                // Four columns at a pitch of four: the strip has no margins here, and x[j * 4 + c]
                // is row j of column c.
                const std::vector<float> x = random.floats(rows * 4, 0.0f, 10.0f);
                std::vector<float> out(rows * 4);
                ColumnBoxMean4(x.data(), out.data(), 4, rows, radius, edge);
                for (int64_t y = 0; y < rows; ++y) {
                    for (int c = 0; c < 4; ++c) {
                        double sum = 0;
                        // Every window is summed afresh, so no error carries from row to row as it
                        // can in a running sum. Rows outside the strip add nothing under Zero and
                        // the nearest edge row under Replicate. With one row and radius 4, Zero
                        // gives x / 9 and Replicate gives x.
                        for (int64_t j = y - radius; j <= y + radius; ++j) {
                            if (j >= 0 && j < rows)
                                sum += x[j * 4 + c];
                            else if (edge == EdgePolicy::Replicate)
                                sum += x[(j < 0 ? 0 : rows - 1) * 4 + c];
                        }
                        // The divisor is the full window height even where rows are missing, which
                        // is why Zero lowers the mean near the edges. The limit is absolute and
                        // leaves room for float rounding against a sum in double.
                        EXPECT_NEAR(out[y * 4 + c], sum / (2 * radius + 1), 1e-4)
                            << "rows " << rows << " r " << radius << " y " << y;
                    }
                }
            }
        }
    }
}

// With radius 2 and replication the first window of the ramp is 1, 1, 1, 2, 3, and 8 / 5 = 1.6.
// The second is 1, 1, 2, 3, 4, and 11 / 5 = 2.2. The last two mirror these at the other end.
TEST(NeighbourhoodKernels, ColumnBoxMeanExamples) {
    const float ramp[] = {1, 2, 3, 4, 5};
    float out[5];
    ColumnBoxMean1(ramp, out, 1, 5, 2, EdgePolicy::Replicate);
    const float expected[] = {1.6f, 2.2f, 3.0f, 3.8f, 4.4f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;

    // At either end one of the three window rows is missing and counts as zero, but the divisor
    // stays 3: (0 + 3 + 3) / 3 = 2.
    const float threes[] = {3, 3, 3, 3, 3};
    ColumnBoxMean1(threes, out, 1, 5, 1, EdgePolicy::Zero);
    const float lowered[] = {2, 3, 3, 3, 2};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], lowered[i], 1e-6f) << i;
}

// Covers the form for two rows and the form for one row together: the first is held to the
// reference within a limit, and the second must then repeat the first row of that result bit for
// bit.
TEST(NeighbourhoodKernels, RowBoxMeansMatchTheReference) {
    Random random(23);
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 31, 33, 100, 257}) {
            for (int radius : {0, 1, 2, 4}) {
                for (EdgePolicy edge : {EdgePolicy::Zero, EdgePolicy::Replicate}) {
                    const std::string at = test::where(table.name, "RowBoxMean2", length, 0) + " r=" +
                                           std::to_string(radius);
                    test::Exact<float> x(random.floats(2 * length, 0.0f, 10.0f), 0);
                    // Two rows are stored back to back, `length` values each, so the first row is
                    // elements 0 to length - 1 of both input and output.
                    std::vector<float> expected(2 * length), got(2 * length);
                    referenceKernelTable().RowBoxMean2(x.data(), expected.data(), length, radius, edge);
                    table.table.RowBoxMean2(x.data(), got.data(), length, radius, edge);
                    // The vector rounds add the differences as prefix sums: the carried
                    // mean drifts by a float rounding per element in either order.
                    for (size_t i = 0; i < got.size(); ++i)
                        error.add(got[i], expected[i], 1.0, at + " i=" + std::to_string(i));
                    // The single-row form gets the same input pointer and so sees just the first
                    // row. It is compared with `got` from the same table, not with the reference,
                    // because the two forms must agree exactly even where the vector order of
                    // additions differs from the reference.
                    std::vector<float> single(length);
                    table.table.RowBoxMean(x.data(), single.data(), length, radius, edge);
                    for (int64_t i = 0; i < length; ++i)
                        error.addExact(single[i], got[i], at + " single row i=" + std::to_string(i));
                }
            }
        }
        EXPECT_LE(error.worst(), 1e-5) << error.summary();
    }
}

// Both widths of the row kernel are tried on lengths that are not multiples of four or eight, so
// the leftover elements at the end of a row are covered as well as whole vectors.
TEST(NeighbourhoodKernels, RowMean3MatchesTheReference) {
    Random random(24);
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t length : {1, 2, 3, 4, 5, 8, 12, 16, 17, 24, 33}) {
            // The rows are packed with no gap, so with three rows the value next to a row's end
            // belongs to the following row. The edge policy has to be applied per row, or that
            // value would leak into the mean.
            for (int64_t rowCount : {1, 3}) {
                for (EdgePolicy edge : {EdgePolicy::Zero, EdgePolicy::Replicate}) {
                    test::Exact<float> x(random.floats(length * rowCount, -5.0f, 5.0f), 0);
                    for (auto form : {&KernelTable::RowMean3x4, &KernelTable::RowMean3x8}) {
                        test::Guarded<float> got(length * rowCount, 0, test::markerFloat());
                        std::vector<float> expected(length * rowCount);
                        (referenceKernelTable().*form)(x.data(), expected.data(), length, rowCount, edge);
                        (table.table.*form)(x.data(), got.data(), length, rowCount, edge);
                        // compare() looks at the rows themselves; this check covers the memory
                        // around them.
                        EXPECT_TRUE(got.untouchedOutside());
                        compare(error, got.values(), expected, 0, 0, test::where(table.name, "RowMean3", length, 0));
                    }
                }
            }
        }
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
    // With zeros outside the row, the first mean is (0 + 3 + 6) / 3 = 3, the second (3 + 6 + 9) /
    // 3 = 6 and the last (9 + 12 + 0) / 3 = 7.
    const float x[] = {3, 6, 9, 12};
    float out[4];
    RowMean3x4(x, out, 4, 1, EdgePolicy::Zero);
    EXPECT_NEAR(out[0], 3.0f, 1e-6f);
    EXPECT_NEAR(out[1], 6.0f, 1e-6f);
    EXPECT_NEAR(out[3], 7.0f, 1e-6f);
}

// ---------------------------------------------------------------------------------------
// 3x3 mean and local RMS.

TEST(NeighbourhoodKernels, Box3x3MatchesTheReference) {
    Random random(25);
    using Mean = void (*KernelTable::*)(const float*, float*, int64_t, int64_t, EdgePolicy, bool, bool);
    using Rms = void (*KernelTable::*)(const float*, float*, int64_t, int64_t, EdgePolicy, bool, bool, float);
    // The mean and the RMS of one width are paired so that both run on the same plane with the
    // same edge flags.
    const struct {
        int columns;
        Mean mean;
        Rms rms;
    } forms[] = {{4, &KernelTable::BoxMean3x3x4, &KernelTable::LocalRms3x3x4},
                 {8, &KernelTable::BoxMean3x3x8, &KernelTable::LocalRms3x3x8}};
    for (const auto& table : test::vectorTables()) {
        ErrorRecord meanError, rmsError;
        for (const auto& form : forms) {
            for (int64_t rows : {1, 2, 3, 5, 9}) {
                for (EdgePolicy edge : {EdgePolicy::Zero, EdgePolicy::Replicate}) {
                    // Bit 0 is the left edge and bit 1 the right, so the four values run through
                    // neither, left, right and both.
                    for (int flags = 0; flags < 4; ++flags) {
                        const bool atLeft = flags & 1, atRight = flags & 2;
                        const std::string at = test::where(table.name, "3x3", rows, 0) + " columns=" +
                                               std::to_string(form.columns) + " flags=" + std::to_string(flags);
                        // The same flags go to the plane and to the kernels. If they disagreed, a
                        // kernel would be told that a column of NaN is a real neighbour, and its
                        // correct result would be NaN.
                        const StripPlane plane(random, form.columns, rows, atLeft, atRight);
                        auto expected = markerPlane(plane.values.size());
                        auto got = expected;
                        (referenceKernelTable().*form.mean)(plane.strip(), expected.data() + plane.kLeft, plane.pitch,
                                                           rows, edge, atLeft, atRight);
                        (table.table.*form.mean)(plane.strip(), got.data() + plane.kLeft, plane.pitch, rows, edge,
                                                 atLeft, atRight);
                        // This comparison must come before the RMS calls, which reuse the two
                        // destinations and overwrite the means.
                        compare(meanError, got, expected, 0, 0, at + " mean");
                        (referenceKernelTable().*form.rms)(plane.strip(), expected.data() + plane.kLeft, plane.pitch,
                                                          rows, edge, atLeft, atRight, -1.5f);
                        (table.table.*form.rms)(plane.strip(), got.data() + plane.kLeft, plane.pitch, rows, edge,
                                                atLeft, atRight, -1.5f);
                        // The nonzero tolerance only switches to the inexact comparison. The RMS
                        // is held to 5e-4 after the loops, while the mean has to give the same
                        // bits.
                        compare(rmsError, got, expected, 1, 1e-3, at + " rms");
                    }
                }
            }
        }
        EXPECT_EQ(meanError.worst(), 0.0) << meanError.summary();
        EXPECT_LE(rmsError.worst(), 5e-4) << rmsError.summary();
    }
}

// The strip is columns 1 to 4 of a plane six wide, and with both flags false columns 0 and 5 are
// read as real neighbours.
TEST(NeighbourhoodKernels, Box3x3Examples) {
    // A single 9 inside the picture spreads 1 over its 3x3 neighbourhood.
    std::vector<float> plane(6 * 6, 0.0f), out(6 * 6, -1.0f);
    plane[2 * 6 + 2] = 9.0f;
    BoxMean3x3x4(plane.data() + 1, out.data() + 1, 6, 6, EdgePolicy::Zero, false, false);
    for (int y = 0; y < 6; ++y)
        for (int x = 1; x < 5; ++x) {
            // The 9 sits at row 2, column 2, so rows 1 to 3 of columns 1 to 3 have it in their
            // window and become 9 / 9 = 1. All other windows hold only zeros.
            const bool near = std::abs(y - 2) <= 1 && std::abs(x - 2) <= 1;
            EXPECT_NEAR(out[y * 6 + x], near ? 1.0f : 0.0f, 1e-6f) << y << "," << x;
        }

    // Constant planes: the mean keeps the constant with replication; the RMS is |v| for
    // every scale sign, and 0 for zeros.
    const std::vector<float> constant(4 * 8, -2.5f), zeros(4 * 8, 0.0f);
    // One result buffer serves all the calls below, so each result has to be checked before the
    // next call overwrites it.
    std::vector<float> result(4 * 8);
    for (const auto& table : test::vectorTables()) {
        table.table.BoxMean3x3x8(constant.data(), result.data(), 8, 4, EdgePolicy::Replicate, true, true);
        for (float v : result) EXPECT_NEAR(v, -2.5f, 1e-5f) << table.name;
        table.table.LocalRms3x3x8(constant.data(), result.data(), 8, 4, EdgePolicy::Replicate, true, true, 1.0f);
        for (float v : result) EXPECT_NEAR(v, 2.5f, 2.5f * 5e-4f) << table.name;
        // Here the strip is the left half of a plane eight wide: column 4 is a real neighbour on
        // the right, and only columns 0 to 3 are results. Zero input is a case of its own, since a
        // root taken as v times its reciprocal root would meet zero times infinity.
        table.table.LocalRms3x3x4(zeros.data(), result.data(), 8, 4, EdgePolicy::Zero, true, false, 1.0f);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(result[y * 8 + x], 0.0f) << table.name;
    }
}

// A carried sum of squares can end a rounding below zero after a bright area; the RMS
// must still be a number.
TEST(NeighbourhoodKernels, LocalRmsAfterABrightAreaIsNotNan) {
    // The six bright rows have squares near 1e6, where neighbouring floats are 0.0625 apart. The
    // rows after them have squares of at most 4e-6, so what rounding leaves in a carried sum can
    // be far larger than the true sum, and of either sign.
    std::vector<float> plane(4 * 40, 0.0f), out(4 * 40);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) plane[y * 4 + x] = 1000.0f + 0.37f * y + 0.11f * x;
    for (int y = 6; y < 40; ++y)
        for (int x = 0; x < 4; ++x) plane[y * 4 + x] = 1e-3f * ((x + y) % 3);
    for (const auto& table : test::vectorTables()) {
        table.table.LocalRms3x3x4(plane.data(), out.data(), 4, 40, EdgePolicy::Zero, true, true, 1.0f);
        for (float v : out) EXPECT_FALSE(std::isnan(v)) << table.name;
    }
}

// ---------------------------------------------------------------------------------------
// Slanted-line blocks: eight lanes of running sums, and the skewed 8 x 8 gather and scatter.

// The one-pass twice-smoothed RMS: the reference against the 2-D window means taken twice
// in double, and every vector table against the reference, on planes narrower and shorter
// than the windows. The scratch starts as NaN (its contents must not matter) and nothing
// past the plane may be written.
TEST(NeighbourhoodKernels, DoubleBoxRmsMatchesTheReference) {
    Random random(27);
    const struct {
        int64_t width, height;
    } sizes[] = {{1, 1}, {2, 3}, {5, 1}, {7, 6}, {8, 8}, {13, 11}, {17, 30}, {40, 9}};
    // A direct window mean with zeros outside the plane. The divisor is the full window area even
    // at the borders, so a 1 x 1 plane at radius 4 gives x / 81.
    auto box = [](const std::vector<double>& x, int64_t w, int64_t h, int r) {
        std::vector<double> out(x.size());
        for (int64_t y = 0; y < h; ++y)
            for (int64_t i = 0; i < w; ++i) {
                double sum = 0.0;
                for (int64_t v = y - r; v <= y + r; ++v)
                    for (int64_t u = i - r; u <= i + r; ++u)
                        if (u >= 0 && u < w && v >= 0 && v < h) sum += x[static_cast<size_t>(v * w + u)];
                out[static_cast<size_t>(y * w + i)] = sum / double((2 * r + 1) * (2 * r + 1));
            }
        return out;
    };
    const auto tables = test::vectorTables();
    ErrorRecord plainError;
    // One record per vector table, at the same index as in `tables`, so that a failure can be told
    // apart by table although the loops over sizes are on the outside.
    std::vector<ErrorRecord> vectorError(tables.size());
    for (const auto& size : sizes) {
        for (int radius : {0, 1, 2, 4}) {
            const int64_t n = size.width * size.height;
            const std::vector<float> src = random.floats(static_cast<size_t>(n), -5.0f, 5.0f);
            std::vector<double> squares(src.begin(), src.end());
            for (double& v : squares) v *= v;
            // The squares are smoothed twice before any root is taken. For a 1 x 1 plane at radius
            // 4 this is x * x / (81 * 81), so the expected result is 1.25 * |x| / 81.
            const std::vector<double> twice = box(box(squares, size.width, size.height, radius), size.width, size.height, radius);
            const std::string at = test::where("reference", "DoubleBoxRms", n, 0) + " " + std::to_string(size.width) +
                                   "x" + std::to_string(size.height) + " r=" + std::to_string(radius);
            // Runs one table with a new scratch and a new destination, so no state passes from one
            // table to the next, and returns only the plane after checking what lies behind it.
            auto run = [&](const KernelTable& table) {
                const size_t scratchSize = static_cast<size_t>(DoubleBoxRmsScratch(size.width, radius));
                // The scratch holds exactly the number of floats that DoubleBoxRmsScratch() asks
                // for. Any slot used before it is written brings a NaN into the result.
                test::Exact<float> scratch(std::vector<float>(scratchSize, NAN), 0);
                // Eight more values than the plane needs, so that a whole vector written at the
                // very end still lands in the buffer, where it can be seen.
                std::vector<float> dst = markerPlane(static_cast<size_t>(n) + 8);
                table.DoubleBoxRms(src.data(), dst.data(), size.width, size.height, radius, 1.25f, scratch.data());
                // The bytes are compared because == would give the wrong answer if the marker were
                // a NaN.
                for (size_t i = static_cast<size_t>(n); i < dst.size(); ++i)
                    EXPECT_EQ(std::memcmp(&dst[i], &dst.back(), sizeof(float)), 0) << at << " wrote past the plane";
                // The tail is dropped only after it has been checked, so the comparisons that
                // follow see the n results alone.
                dst.resize(static_cast<size_t>(n));
                return dst;
            };
            const std::vector<float> expected = run(referenceKernelTable());
            for (int64_t i = 0; i < n; ++i) {
                // The plain formula stays in double throughout, which keeps its own rounding far
                // below the 1e-5 allowed to the reference.
                const double want = 1.25 * std::sqrt(twice[static_cast<size_t>(i)]);
                plainError.add(expected[static_cast<size_t>(i)], want, 1e-3 + want, at + " i=" + std::to_string(i));
            }
            for (size_t t = 0; t < tables.size(); ++t)
                compare(vectorError[t], run(tables[t].table), expected, 1, 1e-3, at + " " + tables[t].name);
        }
    }
    EXPECT_LE(plainError.worst(), 1e-5) << plainError.summary();
    // The approximate square root keeps about 12 significant bits.
    for (const ErrorRecord& error : vectorError) EXPECT_LE(error.worst(), 5e-4) << error.summary();
}

// The one-pass attenuation by the residual's local RMS: the reference against the plain
// formula in double, every vector table against the reference, and the forms in place
// (out = x, out = m) against the separate output.
TEST(NeighbourhoodKernels, AttenuateByResidualRmsMatchesTheReference) {
    Random random(28);
    const auto tables = test::vectorTables();
    ErrorRecord plainError;
    std::vector<ErrorRecord> vectorError(tables.size());
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{1, 1}, {2, 3}, {5, 1}, {7, 6}, {8, 8}, {19, 11}, {40, 9}}) {
        const int64_t n = w * h;
        const std::vector<float> x = random.floats(static_cast<size_t>(n), -5.0f, 5.0f);
        // The residual x - m stays within about 2 in size, so with k = 1.5 its RMS over k can
        // reach about 1.33. Both sides of the threshold at 1 are thus within reach of the data.
        std::vector<float> m = x;
        for (float& v : m) v += random.uniform(-2.0f, 2.0f);
        const float k = 1.5f;
        const std::string at = std::to_string(w) + "x" + std::to_string(h);
        // `inPlace` picks the destination: 0 is a separate buffer, 1 writes over x and 2 writes
        // over m.
        auto run = [&](const KernelTable& table, int inPlace) {
            test::Exact<float> scratch(std::vector<float>(static_cast<size_t>(AttenuateByResidualRmsScratch(w)), NAN), 0);
            // Each run works on its own copies, because the forms in place destroy one of their
            // inputs while the checks below still need x and m unchanged.
            std::vector<float> a = x, b = m, out = markerPlane(static_cast<size_t>(n) + 8);
            float* target = inPlace == 1 ? a.data() : inPlace == 2 ? b.data() : out.data();
            // In place, the window of row y + 1 still needs row y of both inputs after that row
            // has been overwritten. A kernel has to keep what it needs of the row before storing
            // the result.
            table.AttenuateByResidualRms(a.data(), b.data(), target, w, h, k, scratch.data());
            for (size_t i = static_cast<size_t>(n); i < out.size(); ++i)
                EXPECT_EQ(std::memcmp(&out[i], &out.back(), sizeof(float)), 0) << at << " wrote past the plane";
            // The results are copied out here because `target` points into a vector that ends with
            // this call.
            return std::vector<float>(target, target + n);
        };
        const std::vector<float> expected = run(referenceKernelTable(), 0);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t i = 0; i < w; ++i) {
                // Sums the squared residual over the 3 x 3 window. Neighbours outside the plane
                // add nothing, yet the mean below still divides by 9.
                double sum = 0.0;
                for (int64_t v = y - 1; v <= y + 1; ++v)
                    for (int64_t u = i - 1; u <= i + 1; ++u)
                        if (u >= 0 && u < w && v >= 0 && v < h) {
                            const double d = double(x[size_t(v * w + u)]) - m[size_t(v * w + u)];
                            sum += d * d;
                        }
                // Up to e = 1 the sample passes unchanged; above that it is divided by e squared.
                // An RMS of 3 with k = 1.5 gives e = 2, and x is reduced to a quarter.
                const double e = std::sqrt(sum / 9.0) / k;
                const double want = e > 1.0 ? x[size_t(y * w + i)] / (e * e) : x[size_t(y * w + i)];
                plainError.add(expected[size_t(y * w + i)], want, 1e-3, at + " i=" + std::to_string(y * w + i));
            }
        // The reference must give the same bits wherever it writes, whereas the vector tables are
        // held to the separate output of the reference within a limit.
        for (int inPlace : {1, 2}) compare(plainError, run(referenceKernelTable(), inPlace), expected, 0, 0, at + " in place");
        for (size_t t = 0; t < tables.size(); ++t)
            for (int inPlace : {0, 1, 2})
                compare(vectorError[t], run(tables[t].table, inPlace), expected, 1, 1e-3,
                        at + " " + tables[t].name + " in place " + std::to_string(inPlace));
    }
    EXPECT_LE(plainError.worst(), 1e-5) << plainError.summary();
    // The approximate root and reciprocals keep about 12 significant bits.
    for (const ErrorRecord& error : vectorError) EXPECT_LE(error.worst(), 2e-3) << error.summary();
}

// Eight lanes are interleaved, one value of each lane per row, and the running sums along the rows
// must match the reference bit for bit, even with large values entering and leaving.
TEST(NeighbourhoodKernels, LaneBoxMeanGivesTheReferenceBits) {
    Random random(31);
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t steps : {0, 1, 2, 7, 33, 100, 129, 300}) {
            for (int radius : {0, 1, 2, 6, 64}) {
                const std::string at = test::where(table.name, "LaneBoxMean8", steps, 0) + " r=" + std::to_string(radius);
                // The input has 2 * radius rows more than the output, and no edge policy is
                // passed: 7 steps at radius 6 are given 19 input rows. With zero steps there is
                // still input but nothing may be written.
                std::vector<float> values = random.floats(static_cast<size_t>((steps + 2 * radius) * 8), -5.0f, 5.0f);
                // Five and eight have no common factor, so the enlarged values fall into all eight
                // lanes in turn once there are enough rows.
                for (size_t i = 0; i < values.size(); i += 5) values[i] *= 1000.0f;  // drift would show
                // One row past the end holds markers: nothing may be written there.
                std::vector<float> expected = markerPlane(static_cast<size_t>((steps + 1) * 8)), got = expected;
                referenceKernelTable().LaneBoxMean8(values.data(), expected.data(), steps, radius);
                table.table.LaneBoxMean8(values.data(), got.data(), steps, radius);
                compare(error, got, expected, 0, 0, at);
            }
        }
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
}

// Covers the gather and the scatter with the same shifts and pitches. A shift and a lane are each
// at most 7, so rows 0 to 14 can be addressed and sixteen row pointers are enough.
TEST(NeighbourhoodKernels, SkewedBlocksMatchTheReference) {
    Random random(37);
    // Shifts that climb by at most one per column (both ways, as the blocks of slanted lines
    // have them), a flat block, and a free pattern over 0 ... 7.
    const std::vector<std::array<int32_t, 8>> shifts = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 2, 2, 3}, {3, 2, 2, 1, 1, 1, 0, 0},
        {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {5, 0, 7, 2, 2, 6, 1, 3}};
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (const auto& shift : shifts) {
            // A pitch of 8 packs the block, -8 stores it upwards, and 11 leaves three unused
            // values between the lines, which must keep their marker.
            for (int64_t pitch : {8, -8, 11}) {
                const std::string at = table.name + " shift " + std::to_string(shift[0]) + std::to_string(shift[1]) +
                                       std::to_string(shift[7]) + " pitch " + std::to_string(pitch);
                // Sixteen rows of eight columns, each its own buffer.
                std::vector<std::vector<float>> rows(16);
                std::vector<const float*> in(16);
                for (size_t t = 0; t < 16; ++t) {
                    rows[t] = random.floats(8, -5.0f, 5.0f);
                    in[t] = rows[t].data();
                }
                const int64_t span = 7 * std::abs(pitch) + 8;
                const int64_t origin = pitch < 0 ? 7 * -pitch : 0;
                std::vector<float> expected = markerPlane(static_cast<size_t>(span)), got = expected;
                referenceKernelTable().GatherSkewed8x8(in.data(), shift.data(), expected.data() + origin, pitch);
                table.table.GatherSkewed8x8(in.data(), shift.data(), got.data() + origin, pitch);
                compare(error, got, expected, 0, 0, at + " gather");

                // Scatter into marker rows, with rows 1 and 9 left out (null).
                const std::vector<float> values = random.floats(static_cast<size_t>(span), -5.0f, 5.0f);
                // Each side scatters into rows of its own that start out as markers, so a row or
                // column that the shifts do not reach must still be a marker afterwards.
                std::vector<std::vector<float>> refRows(16, markerPlane(8)), gotRows(16, markerPlane(8));
                std::vector<float*> refOut(16), gotOut(16);
                for (size_t t = 0; t < 16; ++t) {
                    // Null tells the kernel to skip that row while the lanes around it are still
                    // stored. The buffers behind the two skipped rows exist all the same, so the
                    // loop below can compare all sixteen.
                    refOut[t] = t == 1 || t == 9 ? nullptr : refRows[t].data();
                    gotOut[t] = t == 1 || t == 9 ? nullptr : gotRows[t].data();
                }
                referenceKernelTable().ScatterSkewed8x8(values.data() + origin, pitch, shift.data(), refOut.data());
                table.table.ScatterSkewed8x8(values.data() + origin, pitch, shift.data(), gotOut.data());
                for (size_t t = 0; t < 16; ++t) compare(error, gotRows[t], refRows[t], 0, 0, at + " scatter row " + std::to_string(t));
            }
        }
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
    // The reference itself: lane l of column q comes from row l + shift[q].
    std::vector<std::vector<float>> rows(16, std::vector<float>(8));
    std::vector<const float*> in(16);
    for (int t = 0; t < 16; ++t) {
        // The value spells out its source, 100 times the row plus the column, so a wrong element
        // shows at once where it came from.
        for (int q = 0; q < 8; ++q) rows[static_cast<size_t>(t)][static_cast<size_t>(q)] = static_cast<float>(100 * t + q);
        in[static_cast<size_t>(t)] = rows[static_cast<size_t>(t)].data();
    }
    const int32_t shift[8] = {0, 0, 1, 1, 2, 3, 3, 7};
    std::vector<float> values(64);
    referenceKernelTable().GatherSkewed8x8(in.data(), shift, values.data(), 8);
    // The block is stored transposed: column q of the rows becomes line q, with the lanes along
    // it, so lane l of column q is values[q * 8 + l].
    EXPECT_EQ(values[0 * 8 + 0], 0.0f);
    // Column 2 has shift 1, so its lane 3 comes from row 4: 100 * 4 + 2 = 402. Likewise column 7
    // with shift 7 takes lane 7 from row 14, which gives 1407.
    EXPECT_EQ(values[2 * 8 + 3], 402.0f);
    EXPECT_EQ(values[7 * 8 + 7], 1407.0f);
}

// The running sums of all lines of a slanted set, one step at a time: rows of every length
// at sums offsets that overlap in part, in full or not at all, and every choice of rows
// left out, over several steps so that the sums carry from one to the next.
TEST(NeighbourhoodKernels, LineSumsStepGivesTheReferenceBits) {
    Random random(41);
    struct Offsets {
        int64_t enter, out, leave;
    };
    // Where the ranges overlap, the order of the three actions shows in the result. At 0/3/9 with
    // eight values, out[0] reads sums[3], which must already include enter[3]. At 9/3/0, leave[3]
    // is taken from sums[3] only after out[0] has read it.
    const Offsets offsets[] = {{0, 0, 0}, {0, 3, 9}, {9, 3, 0}, {1, 2, 40}, {0, 17, 17}, {5, 0, 300}};
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t width : {0, 1, 3, 7, 8, 9, 31, 64, 257}) {
            for (const Offsets& o : offsets) {
                // Bit 2 stands for the entering row, bit 1 for the output and bit 0 for the
                // leaving row. Counting from 1 skips only the call with all three left out.
                for (int present = 1; present < 8; ++present) {
                    const std::string at = test::where(table.name, "LineSumsStep", width, present) + " at " +
                                           std::to_string(o.enter) + "/" + std::to_string(o.out) + "/" + std::to_string(o.leave);
                    // The largest offset is 300, so width + 300 sums can be reached. The eight
                    // behind them are never addressed and have to stay equal on both sides.
                    const size_t lines = static_cast<size_t>(width + 300 + 8);
                    std::vector<double> sumsRef(lines), sumsGot(lines);
                    // Both sides start from the same sums, and each then carries its own through
                    // the three steps, so a difference made in an early step is not reset by the
                    // next.
                    for (size_t k = 0; k < lines; ++k) sumsRef[k] = sumsGot[k] = random.uniform(-50.0f, 50.0f);
                    // One value past the row holds a marker: nothing may be written there.
                    std::vector<float> expected = markerPlane(static_cast<size_t>(width + 1)), got = expected;
                    for (int step = 0; step < 3; ++step) {
                        std::vector<float> enter = random.floats(static_cast<size_t>(width), -5.0f, 5.0f);
                        std::vector<float> leave = random.floats(static_cast<size_t>(width), -5.0f, 5.0f);
                        for (size_t i = 0; i < enter.size(); i += 5) enter[i] *= 1000.0f;
                        // A null row means that this action is skipped. The random rows are drawn
                        // in any case, so the later data does not depend on which rows are
                        // present.
                        const float* e = (present & 4) != 0 ? enter.data() : nullptr;
                        const float* l = (present & 1) != 0 ? leave.data() : nullptr;
                        const bool out = (present & 2) != 0;
                        referenceKernelTable().LineSumsStep(sumsRef.data(), e, o.enter, out ? expected.data() : nullptr, o.out, l,
                                                            o.leave, width, 1.0 / 13.0);
                        table.table.LineSumsStep(sumsGot.data(), e, o.enter, out ? got.data() : nullptr, o.out, l, o.leave,
                                                 width, 1.0 / 13.0);
                        compare(error, got, expected, 0, 0, at);
                    }
                    // The sums are compared by their bytes, as the means alone would miss an error
                    // in sums that no output row reads, or one too small to survive the conversion
                    // to float.
                    size_t differing = 0;
                    for (size_t k = 0; k < lines; ++k) differing += std::memcmp(&sumsRef[k], &sumsGot[k], sizeof(double)) != 0;
                    EXPECT_EQ(differing, 0u) << at;
                }
            }
        }
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
    // The reference itself: the mean is taken after the entering row and before the leaving one.
    double sums[3] = {1.0, 2.0, 3.0};
    const float enter[2] = {10.0f, 20.0f}, leave[2] = {100.0f, 200.0f};
    float out[2] = {};
    // The row enters at offset 0 and makes the sums 11, 22 and 3. The means are read from offset
    // 1, and the leaving row is then subtracted there, giving 22 - 100 = -78 and 3 - 200 = -197.
    referenceKernelTable().LineSumsStep(sums, enter, 0, out, 1, leave, 1, 2, 0.5);
    EXPECT_EQ(out[0], 11.0f);  // (2 + 20) / 2
    EXPECT_EQ(out[1], 1.5f);   // 3 / 2
    EXPECT_EQ(sums[0], 11.0);
    EXPECT_EQ(sums[1], 22.0 - 100.0);
    EXPECT_EQ(sums[2], 3.0 - 200.0);
}

// Checks the transpose from a strip of eight columns to eight rows and the one back. Counts around
// multiples of eight exercise whole 8 x 8 blocks as well as the rows left over.
TEST(NeighbourhoodKernels, StripTransposesMatchTheReference) {
    Random random(43);
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t rows : {0, 1, 7, 8, 9, 16, 37}) {
            for (int64_t pitch : {11, -11}) {
                const std::string at = test::where(table.name, "StripToRows8", rows, 0) + " pitch " + std::to_string(pitch);
                // Keeps the buffers from being empty when `rows` is 0. The kernels are still
                // called then, and have to leave all the markers in place.
                const int64_t side = std::max<int64_t>(rows, 1);
                // A strip of `rows` rows of eight at pitch 9 (one spare column), and eight rows of
                // `rows` at `pitch`, upwards when negative.
                const std::vector<float> strip = random.floats(static_cast<size_t>(side * 9), -5.0f, 5.0f);
                const int64_t span = 7 * std::abs(pitch) + side, origin = pitch < 0 ? 7 * -pitch : 0;
                std::vector<float> expected = markerPlane(static_cast<size_t>(span)), got = expected;
                referenceKernelTable().StripToRows8(strip.data(), 9, expected.data() + origin, pitch, rows);
                table.table.StripToRows8(strip.data(), 9, got.data() + origin, pitch, rows);
                compare(error, got, expected, 0, 0, at);

                const std::vector<float> lines = random.floats(static_cast<size_t>(span), -5.0f, 5.0f);
                // The ninth column of the strip is not part of the transpose and must still hold
                // its marker after the way back.
                std::vector<float> expectedStrip = markerPlane(static_cast<size_t>(side * 9)), gotStrip = expectedStrip;
                referenceKernelTable().RowsToStrip8(lines.data() + origin, pitch, expectedStrip.data(), 9, rows);
                table.table.RowsToStrip8(lines.data() + origin, pitch, gotStrip.data(), 9, rows);
                compare(error, gotStrip, expectedStrip, 0, 0, at + " back");
            }
        }
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
    // The reference itself, and that one undoes the other.
    std::vector<float> strip(3 * 8), rows(8 * 3), back(3 * 8);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<float>(i);
    referenceKernelTable().StripToRows8(strip.data(), 8, rows.data(), 3, 3);
    // Element r of output row c is column c of strip row r. With c = 5 and r = 2 both sides are
    // 21, since the strip holds its own indices.
    EXPECT_EQ(rows[5 * 3 + 2], strip[2 * 8 + 5]);
    referenceKernelTable().RowsToStrip8(rows.data(), 3, back.data(), 8, 3);
    EXPECT_EQ(back, strip);
}

// ---------------------------------------------------------------------------------------
// 2x2 reduction and 2x expansion.

TEST(NeighbourhoodKernels, Downsample2x2MatchesTheReference) {
    Random random(26);
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t n : test::awkwardCounts()) {
            for (size_t offset : {0, 1}) {
                // Two input rows of n values each lie back to back, so the second row of a pair
                // starts at element n.
                test::Exact<float> rows(random.floats(2 * n, -9.0f, 9.0f), offset);
                // Each output value covers two columns, so n columns give n / 2 results. The guard
                // around them shows a store that reaches past the last one.
                test::Guarded<float> got(n / 2, offset, test::markerFloat());
                std::vector<float> expected(n / 2);
                referenceKernelTable().Downsample2x2(rows.data(), expected.data(), n);
                table.table.Downsample2x2(rows.data(), got.data(), n);
                EXPECT_TRUE(got.untouchedOutside()) << n;
                compare(error, got.values(), expected, 0, 0, test::where(table.name, "Downsample2x2", n, offset));
            }
        }
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
    const float rows[] = {1, 2, 3, 4, 5, 6, 7, 8};
    float out[2];
    // The two rows are 1 to 4 and 5 to 8. The first block is (1 + 2 + 5 + 6) / 4 = 3.5 and the
    // second (3 + 4 + 7 + 8) / 4 = 5.5. These sums and quotients are exact in float, so equality
    // can be asked for.
    Downsample2x2(rows, out, 4);
    EXPECT_EQ(out[0], 3.5f);
    EXPECT_EQ(out[1], 5.5f);
}

TEST(NeighbourhoodKernels, UpsamplingMatchesTheReference) {
    Random random(27);
    using Linear = void (*KernelTable::*)(const float*, int64_t, int64_t, float*, int64_t, bool, bool);
    using Residual = void (*KernelTable::*)(const float*, int64_t, int64_t, const float*, float*, int64_t, bool, bool);
    const struct {
        int columns;
        Linear linear;
        Residual residual;
    } forms[] = {{4, &KernelTable::Upsample2xLinear4, &KernelTable::UpsampleResidual4},
                 {8, &KernelTable::Upsample2xLinear8, &KernelTable::UpsampleResidual8}};
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (const auto& form : forms) {
            for (int64_t rows : {1, 2, 3, 6}) {
                for (int flags = 0; flags < 4; ++flags) {
                    const bool atLeft = flags & 1, atRight = flags & 2;
                    const std::string at = test::where(table.name, "Upsample", rows, 0) + " columns=" +
                                           std::to_string(form.columns) + " flags=" + std::to_string(flags);
                    // The values are all positive, so the weighted sums of the expansion cannot
                    // cancel and a difference in rounding stays small beside the result.
                    const StripPlane coarse(random, form.columns, rows, atLeft, atRight, 0.5f, 8.0f);
                    // The coarse strip and the fine plane have separate pitches. An expanded row
                    // is twice as wide as the strip, and the three spare values behind it must
                    // stay untouched.
                    const int64_t dstPitch = 2 * form.columns + 3;
                    const std::vector<float> fine = random.floats(2 * rows * dstPitch, 0.5f, 8.0f);
                    auto expected = markerPlane(fine.size());
                    auto got = expected;
                    (referenceKernelTable().*form.linear)(coarse.strip(), coarse.pitch, rows, expected.data(),
                                                         dstPitch, atLeft, atRight);
                    (table.table.*form.linear)(coarse.strip(), coarse.pitch, rows, got.data(), dstPitch, atLeft,
                                               atRight);
                    // The fused multiply-add forms round once where the others round twice.
                    compare(error, got, expected, 1, 1.0, at + " linear");
                    (referenceKernelTable().*form.residual)(coarse.strip(), coarse.pitch, rows, fine.data(),
                                                           expected.data(), dstPitch, atLeft, atRight);
                    (table.table.*form.residual)(coarse.strip(), coarse.pitch, rows, fine.data(), got.data(),
                                                 dstPitch, atLeft, atRight);
                    // The residual calls write over the expansions, so the linear results have to
                    // be compared before this point.
                    compare(error, got, expected, 1, 1.0, at + " residual");
                }
            }
        }
        EXPECT_LE(error.worst(), 2e-6) << error.summary();
    }
}

TEST(NeighbourhoodKernels, UpsamplingExamples) {
    // Hand-computed expansion of one row pair of a 4-column strip at both edges.
    const float coarse[] = {0, 4, 8, 12, 4, 8, 12, 16};
    std::vector<float> out(4 * 8);
    // New samples lie a quarter of the way from their nearest coarse sample to the next one.
    // Between 0 and 4 that gives 0.75 * 0 + 0.25 * 4 = 1 and 0.25 * 0 + 0.75 * 4 = 3. At the
    // picture's edge there is no next sample, so the ends keep 0 and 12.
    Upsample2xLinear4(coarse, 4, 2, out.data(), 8, true, true);
    const float row0[] = {0, 1, 3, 5, 7, 9, 11, 12};
    // The second coarse row is the first plus 4, so the four output rows differ from row0 by 0, 1,
    // 3 and 4, the same weights applied downwards.
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(out[i], row0[i], 1e-6f) << i;
        EXPECT_NEAR(out[8 + i], row0[i] + 1.0f, 1e-6f) << i;       // 0.75 row 0 + 0.25 row 1
        EXPECT_NEAR(out[16 + i], row0[i] + 3.0f, 1e-6f) << i;      // 0.25 row 0 + 0.75 row 1
        EXPECT_NEAR(out[24 + i], row0[i] + 4.0f, 1e-6f) << i;      // row 1
    }

    // A constant stays constant; the residual of its own expansion is zero.
    const std::vector<float> constant(8 * 3, 6.0f);
    // Three coarse rows of eight columns become six fine rows of sixteen, and the residual has the
    // size of the fine plane.
    std::vector<float> expanded(16 * 6), residual(16 * 6);
    for (const auto& table : test::vectorTables()) {
        // This call also restores `expanded` for each table, since the last step of the previous
        // round has turned it into zeros.
        table.table.Upsample2xLinear8(constant.data(), 8, 3, expanded.data(), 16, true, true);
        for (float v : expanded) EXPECT_EQ(v, 6.0f) << table.name;
        table.table.UpsampleResidual8(constant.data(), 8, 3, expanded.data(), residual.data(), 16, true, true);
        for (float v : residual) EXPECT_EQ(v, 0.0f) << table.name;
        // In place over the fine plane.
        table.table.UpsampleResidual8(constant.data(), 8, 3, expanded.data(), expanded.data(), 16, true, true);
        // Exact zeros can be expected because 0.75 * 6 and 0.25 * 6 are 4.5 and 1.5, which float
        // holds without rounding. The step in place comes last because it destroys the expansion
        // that the other residual reads.
        for (float v : expanded) EXPECT_EQ(v, 0.0f) << table.name;
    }
}

}  // namespace
}  // namespace brelka
