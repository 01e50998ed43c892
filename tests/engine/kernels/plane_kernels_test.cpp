/*
 * Checks the kernels that work on whole planes of floats, together with statistics, running
 * maxima, byte copies and word fills. Simple element-wise kernels are described by a table of
 * cases, and one test drives that table through the reference and each vector table, out of place
 * and in place. Kernels with more outputs or with state have tests of their own, which give both
 * sides identical starting data and compare everything they write. The reference itself is pinned
 * by spot values worked out by hand, since the comparisons are only as good as the loops they
 * compare with.
 */
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/plane_kernels.h"

#include "engine/kernels/support/kernel_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace brelka {
namespace {

using test::ErrorRecord;
using test::Exact;
using test::Guarded;
using test::Random;

// Only Exact changes how results are compared: it asks for equality. Rounded and Approximate share
// the relative comparison and differ just in the tolerance their cases carry.
enum class Accuracy { Exact, Rounded, Approximate };

// Bounds of the random values for one input plane.
struct Range {
    float lo, hi;
};

using In = const float* const*;
using Run = std::function<void(const KernelTable&, In, float*, int64_t)>;

// Describes one element-wise kernel so that a single test can drive kernels of different
// signatures. The run wrapper turns the common list of inputs into the arguments of that kernel
// and fixes its constants, so the reference and the vector tables are sure to get the same ones.
struct ElementwiseCase {
    const char* name;
    // From 1 to 3, since ranges and the pointer arrays in the test have three slots. Ranges beyond
    // this number stay zero and are not read.
    int inputs;
    Accuracy accuracy;
    double tolerance;  // relative; 0 for identical bits
    std::array<Range, 3> ranges;
    Run run;
};

// Rounded kernels differ between paths by float rounding (a few units in the last place);
// approximate ones by the approximate reciprocal (1.5 / 4096 per use).
constexpr double kRounded = 1e-6;
// One approximate reciprocal is off by up to 1.5 / 4096, about 3.7e-4, which fits under 5e-4. A
// value that carries two needs twice this limit, and its square, which doubles a small relative
// error, four times.
constexpr double kApprox = 5e-4;

const Range kAny{-10.0f, 10.0f};
// Positive inputs keep sums such as (0.75 a + 0.5) b + c from cancelling. Near a cancelled sum a
// last-place difference would be a large relative error and exceed kRounded.
const Range kPositive{0.5f, 4.0f};

// The list is a static local, built on the first call and shared afterwards. An element-wise
// kernel gets its coverage by an entry here; the driving test needs no change.
const std::vector<ElementwiseCase>& elementwiseCases() {
    static const std::vector<ElementwiseCase> cases = {
        {"SquarePlane", 1, Accuracy::Exact, 0, {kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.SquarePlane(in[0], o, n); }},
        {"SqrtAbsPlane", 1, Accuracy::Approximate, kApprox, {Range{-100.0f, 100.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.SqrtAbsPlane(in[0], o, n); }},
        {"ScaledSqrtAbsPlane", 1, Accuracy::Approximate, kApprox, {Range{-100.0f, 100.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.ScaledSqrtAbsPlane(in[0], o, n, 0.7f); }},
        {"ReciprocalOffsetPlane", 1, Accuracy::Approximate, kApprox, {Range{0.1f, 10.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.ReciprocalOffsetPlane(in[0], o, n, 1.5f); }},
        {"ScalePlane", 1, Accuracy::Exact, 0, {kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.ScalePlane(in[0], o, n, -1.25f); }},
        {"MultiplyPlanes", 2, Accuracy::Exact, 0, {kAny, kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.MultiplyPlanes(in[0], in[1], o, n); }},
        {"ScaledProductAddPlanes", 3, Accuracy::Rounded, kRounded, {kPositive, kPositive, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) {
             t.ScaledProductAddPlanes(in[0], in[1], in[2], o, n, 1.5f);
         }},
        {"AffineProductAddPlanes", 3, Accuracy::Rounded, kRounded, {kPositive, kPositive, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) {
             t.AffineProductAddPlanes(in[0], in[1], in[2], o, n, 0.75f, 0.5f);
         }},
        {"AffinePlane", 1, Accuracy::Rounded, kRounded, {kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.AffinePlane(in[0], o, n, 1.5f, 0.25f); }},
        {"DivideOffsetPlanes", 2, Accuracy::Approximate, kApprox, {kAny, Range{0.1f, 10.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.DivideOffsetPlanes(in[0], in[1], o, n, 0.5f); }},
        {"ScaledRatioOffsetPlanes", 2, Accuracy::Approximate, kApprox, {kPositive, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) {
             // With a and b from 0.5 to 4, the result 0.5 + 2 a / b stays positive, so the error
             // of the approximate division is not magnified by a cancelling offset.
             t.ScaledRatioOffsetPlanes(in[0], in[1], o, n, 2.0f, 0.5f);
         }},
        {"SubtractPlanes", 2, Accuracy::Exact, 0, {kAny, kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.SubtractPlanes(in[0], in[1], o, n); }},
        {"AddPlanes", 2, Accuracy::Exact, 0, {kAny, kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.AddPlanes(in[0], in[1], o, n); }},
        {"ScaledAddOffsetPlanes", 2, Accuracy::Rounded, kRounded, {kPositive, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) {
             t.ScaledAddOffsetPlanes(in[0], in[1], o, n, 0.5f, 1.0f);
         }},
        {"AddScaledSquarePlane", 2, Accuracy::Rounded, kRounded, {kPositive, kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.AddScaledSquarePlane(in[0], in[1], o, n, 0.25f); }},
        {"LinearCombination2", 2, Accuracy::Rounded, kRounded, {kPositive, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.LinearCombination2(in[0], in[1], o, n, 0.3f, 0.7f); }},
        {"PositivePartTimes", 3, Accuracy::Rounded, kRounded, {kAny, kAny, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.PositivePartTimes(in[0], in[1], in[2], o, n); }},
        {"MaxPlanes", 2, Accuracy::Exact, 0, {kAny, kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.MaxPlanes(in[0], in[1], o, n); }},
        {"AbsPlane", 1, Accuracy::Exact, 0, {kAny},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.AbsPlane(in[0], o, n); }},
        {"ClampedAffineTimes", 2, Accuracy::Rounded, kRounded, {Range{-1.0f, 3.0f}, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) {
             // Inputs from -1 to 3 take 2 a - 1 from -3 to 5, so both clamps to [0, 3] are
             // reached: the lower one for a below 0.5, the upper one for a above 2.
             t.ClampedAffineTimes(in[0], in[1], o, n, 2.0f, -1.0f, 0.0f, 3.0f);
         }},
        {"RampPlane", 1, Accuracy::Rounded, kRounded, {Range{0.0f, 4.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.RampPlane(in[0], o, n, 1.0f, 3.0f, 0.2f, 0.9f); }},
        {"RampTimesPlane", 2, Accuracy::Rounded, kRounded, {Range{0.0f, 3.0f}, kPositive},
         [](const KernelTable& t, In in, float* o, int64_t n) {
             // Here in0 = 2 lies above in1 = 0.5, so the ramp is given with its input ends
             // reversed. Inputs from 0 to 3 run past both ends.
             t.RampTimesPlane(in[0], in[1], o, n, 2.0f, 0.5f, 1.0f, 0.2f);
         }},
        {"AttenuateByRatio", 2, Accuracy::Approximate, 2 * kApprox, {kAny, Range{-8.0f, 8.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.AttenuateByRatio(in[0], in[1], o, n, 2.0f); }},
        // The squared forms square a value that carries two approximate reciprocals.
        {"AttenuateByRatioSquared", 2, Accuracy::Approximate, 4 * kApprox, {kAny, Range{-8.0f, 8.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) { t.AttenuateByRatioSquared(in[0], in[1], o, n, 2.0f); }},
        {"AttenuateByDifferenceSquared", 2, Accuracy::Approximate, 4 * kApprox, {Range{-5.0f, 5.0f}, Range{-5.0f, 5.0f}},
         [](const KernelTable& t, In in, float* o, int64_t n) {
             // Differences of the two inputs reach 10 in magnitude, so values on both sides of the
             // threshold 1.5 occur.
             t.AttenuateByDifferenceSquared(in[0], in[1], o, n, 1.5f);
         }},
    };
    return cases;
}

// Every element-wise kernel of every vector table against the reference loops, on random
// data of awkward counts at unaligned starts, out of place and in place.
TEST(ElementwiseKernels, EveryTableMatchesTheReference) {
    Random random(20240611);
    const auto tables = test::vectorTables();
    for (const ElementwiseCase& c : elementwiseCases()) {
        for (const test::NamedTable& table : tables) {
            // The first record compares a table with the reference, the second compares the
            // in-place run with the out-of-place run of the same table.
            ErrorRecord error, aliasing;
            bool guardsIntact = true;
            for (int64_t n : test::awkwardCounts()) {
                for (size_t offset : {0, 1, 3}) {
                    const std::string at = test::where(table.name, c.name, n, offset);
                    std::vector<Exact<float>> buffers;
                    std::vector<std::vector<float>> values;
                    for (int k = 0; k < c.inputs; ++k) {
                        // The plain copy in values is kept besides the offset buffer because the
                        // in-place run needs the first input again.
                        values.push_back(random.floats(n, c.ranges[k].lo, c.ranges[k].hi));
                        buffers.emplace_back(values.back(), offset);
                    }
                    std::array<const float*, 3> in{};
                    // The pointers are collected in a second loop because adding a buffer can move
                    // those added before. Slots past c.inputs stay null.
                    for (int k = 0; k < c.inputs; ++k) in[k] = buffers[k].data();

                    std::vector<float> expected(n);
                    c.run(referenceKernelTable(), in.data(), expected.data(), n);
                    Guarded<float> out(n, offset, test::markerFloat());
                    c.run(table.table, in.data(), out.data(), n);
                    guardsIntact = guardsIntact && out.untouchedOutside();
                    const std::vector<float> got = out.values();
                    for (int64_t i = 0; i < n; ++i) {
                        const std::string item = at + " i=" + std::to_string(i);
                        // Exact cases have tolerance 0, so a single differing element fails them
                        // at the end.
                        if (c.accuracy == Accuracy::Exact)
                            error.addExact(got[i], expected[i], item);
                        else
                            error.add(got[i], expected[i], 1e-6, item);
                    }

                    // In place: the output is the first input.
                    Exact<float> inPlace(values[0], offset);
                    std::array<const float*, 3> aliased = in;
                    aliased[0] = inPlace.data();
                    // The run overwrites its first input, so it works on a fresh copy; the other
                    // inputs are shared with the earlier run. The result is compared with got
                    // rather than expected: even an approximate kernel must give the same bits in
                    // place, since the same instructions see the same values. A kernel that reads
                    // an element again after writing it would fail here.
                    c.run(table.table, aliased.data(), inPlace.data(), n);
                    for (int64_t i = 0; i < n; ++i)
                        aliasing.addExact(inPlace.data()[i], got[i], at + " in place i=" + std::to_string(i));
                }
            }
            // The checks come after all counts and offsets, so a broken kernel gives one message
            // per table and not one per element.
            EXPECT_TRUE(guardsIntact) << c.name << " " << table.name << " wrote outside its count";
            EXPECT_LE(error.worst(), c.tolerance) << c.name << " " << table.name << ": " << error.summary();
            EXPECT_EQ(aliasing.worst(), 0.0) << aliasing.summary();
        }
    }
}

// The reference loops themselves: spot values of the formulas.
TEST(ElementwiseKernels, ReferenceFormulas) {
    // The vector tables are judged by these loops, so the formulas need a check that does not
    // depend on them. Each input pair gives one ordinary case and one with a negative value or an
    // active limit.
    const KernelTable& r = referenceKernelTable();
    const float a[] = {2.0f, -3.0f}, b[] = {5.0f, 1.0f}, c[] = {1.0f, 4.0f};
    float o[2];
    r.AffineProductAddPlanes(a, b, c, o, 2, 0.5f, 2.0f);  // (0.5 a + 2) b + c
    // First element: (0.5 * 2 + 2) * 5 + 1 = 16. Second: (0.5 * -3 + 2) * 1 + 4 = 4.5.
    EXPECT_FLOAT_EQ(o[0], 16.0f);
    EXPECT_FLOAT_EQ(o[1], 4.5f);
    r.ScaledRatioOffsetPlanes(a, b, o, 2, 2.0f, 1.0f);  // 1 + 2 a / b
    EXPECT_FLOAT_EQ(o[0], 1.8f);
    EXPECT_FLOAT_EQ(o[1], -5.0f);
    r.PositivePartTimes(a, b, c, o, 2);  // (max(a, b) - b) c
    // Both elements of b exceed those of a, so max(a, b) - b is 0. With the arguments swapped
    // below, the differences are 5 - 2 = 3 and 1 - -3 = 4, times c gives 3 and 16.
    EXPECT_FLOAT_EQ(o[0], 0.0f);
    EXPECT_FLOAT_EQ(o[1], 0.0f);
    r.PositivePartTimes(b, a, c, o, 2);
    EXPECT_FLOAT_EQ(o[0], 3.0f);
    EXPECT_FLOAT_EQ(o[1], 16.0f);
    r.ClampedAffineTimes(a, b, o, 2, 2.0f, 1.0f, -2.0f, 4.0f);  // clamp(2 a + 1) b
    // 2 * 2 + 1 = 5 is clamped to 4 and times 5 gives 20. 2 * -3 + 1 = -5 is clamped to -2 and
    // times 1 gives -2.
    EXPECT_FLOAT_EQ(o[0], 20.0f);
    EXPECT_FLOAT_EQ(o[1], -2.0f);
    r.AttenuateByDifferenceSquared(b, a, o, 2, 1.5f);  // 5 / (3 / 1.5)^2, 1 / (4 / 1.5)^2
    EXPECT_FLOAT_EQ(o[0], 1.25f);
    EXPECT_FLOAT_EQ(o[1], 0.140625f);
}

// Zero needs a case of its own: a root formed as x times an approximate reciprocal root would
// compute 0 times infinity, which is NaN.
TEST(ElementwiseKernels, SqrtAbsOfZeroAndFour) {
    const std::vector<float> zeros(16, 0.0f), fours(16, 4.0f);
    for (const auto& table : test::vectorTables()) {
        // Starts from -1, which no root can produce, so an element that was not written fails the
        // first check.
        std::vector<float> out(16, -1.0f);
        table.table.SqrtAbsPlane(zeros.data(), out.data(), 16);
        for (float v : out) EXPECT_EQ(v, 0.0f) << table.name;
        table.table.SqrtAbsPlane(fours.data(), out.data(), 16);  // vector rounds only
        for (float v : out) EXPECT_NEAR(v, 2.0f, 0.001f) << table.name;
        table.table.SqrtAbsPlane(fours.data(), out.data(), 3);  // scalar tail only
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], 2.0f) << table.name;
    }
}

// With k = 2, a second input of 1.5 is below the threshold and leaves x = 6 as it is. At -4 the
// ratio |-4| / 2 is 2, so the plain form gives 6 / 2 = 3 and the squared form 6 / 4 = 1.5. The
// negative input shows that only the magnitude counts.
TEST(ElementwiseKernels, AttenuationBelowAndAtTwiceTheThreshold) {
    const float k = 2.0f;
    std::vector<float> x(16, 6.0f), below(16, 1.5f), twice(16, -4.0f);
    for (const auto& table : test::vectorTables()) {
        std::vector<float> out(16);
        table.table.AttenuateByRatio(x.data(), below.data(), out.data(), 16, k);
        // Even below the threshold the vector rounds only come close to x, because they still
        // multiply by an approximate factor. The five-element call after this one stays in the
        // scalar tail and must return x exactly.
        for (float v : out) EXPECT_NEAR(v, 6.0f, 6.0f * kApprox) << table.name;
        table.table.AttenuateByRatio(x.data(), below.data(), out.data(), 5, k);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], 6.0f) << table.name << " tail leaves x unchanged";
        table.table.AttenuateByRatio(x.data(), twice.data(), out.data(), 16, k);
        for (float v : out) EXPECT_NEAR(v, 3.0f, 3.0f * 2 * kApprox) << table.name;
        table.table.AttenuateByRatioSquared(x.data(), twice.data(), out.data(), 16, k);
        for (float v : out) EXPECT_NEAR(v, 1.5f, 1.5f * 4 * kApprox) << table.name;
    }
}

TEST(ElementwiseKernels, RampWidensATinyRangeAndClampsFallingRamps) {
    for (const auto& table : test::vectorTables()) {
        for (int64_t n : {int64_t(3), int64_t(16)}) {  // tail and vector rounds
            // in0 = in1 = 1 becomes [0.99998, 1.00002]: 1 maps to the middle of [0, 1].
            std::vector<float> x(n, 1.0f), out(n);
            table.table.RampPlane(x.data(), out.data(), n, 1.0f, 1.0f, 0.0f, 1.0f);
            for (float v : out) EXPECT_NEAR(v, 0.5f, 1e-3f) << table.name;
            std::vector<float> quarter(n, 0.99999f);
            // (0.99999 - 0.99998) / 0.00004 = 0.25. The tolerance is wide because floats just
            // below 1 are about 6e-8 apart, which the narrow range stretches to steps of about
            // 0.0015 in the result.
            table.table.RampPlane(quarter.data(), out.data(), n, 1.0f, 1.0f, 0.0f, 1.0f);
            for (float v : out) EXPECT_NEAR(v, 0.25f, 2e-2f) << table.name;

            // out0 > out1: falls from 1 at 2 to 0 at 4, clamped to [0, 1] on both sides.
            std::vector<float> xs(n), b(n, 2.0f);
            const float probes[] = {0.0f, 2.0f, 3.0f, 3.5f, 4.0f, 9.0f};
            const float ramp[] = {1.0f, 1.0f, 0.5f, 0.25f, 0.0f, 0.0f};
            // Three elements reach only the first three probes; the count of 16 goes through all
            // six, including the clamped value at 9.
            for (int64_t i = 0; i < n; ++i) xs[i] = probes[i % 6];
            table.table.RampPlane(xs.data(), out.data(), n, 2.0f, 4.0f, 1.0f, 0.0f);
            for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(out[i], ramp[i % 6], 1e-6f) << table.name << " i=" << i;
            // The second plane is 2 everywhere, so each result, and with it the tolerance, is
            // twice that of the plain ramp.
            table.table.RampTimesPlane(xs.data(), b.data(), out.data(), n, 2.0f, 4.0f, 1.0f, 0.0f);
            for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(out[i], 2 * ramp[i % 6], 2e-6f) << table.name;
        }
    }
    // A tiny range of negative values opens up as well (no division by zero).
    std::vector<float> x(16, -1.0f), out(16);
    RampPlane(x.data(), out.data(), 16, -1.0f, -1.0f, 0.0f, 1.0f);
    for (float v : out) EXPECT_NEAR(v, 0.5f, 1e-3f);
}

// ---------------------------------------------------------------------------------------
// Statistics.

TEST(Statistics, MeanAndRmsMatchTheReference) {
    Random random(7);
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        // The counts lie just below, at and just above 2048, and 4096 + 17 is twice that length
        // with a remainder, so errors at such block edges would show.
        for (int64_t n : {int64_t(1), int64_t(7), int64_t(17), int64_t(2047), int64_t(2048), int64_t(2049),
                          int64_t(5000), int64_t(4096 + 17)}) {
            for (size_t offset : {0, 1}) {
                const std::string at = test::where(table.name, "Mean/Rms", n, offset);
                Exact<float> x(random.floats(n, 50.0f, 200.0f), offset);
                float stored = 0.0f;
                // The mean is both returned and stored through the last argument, which may be
                // null. The next check requires the stored value to equal the returned one bit for
                // bit.
                error.add(table.table.MeanPlane(x.data(), n, &stored),
                          referenceKernelTable().MeanPlane(x.data(), n, nullptr), 1e-6, at + " mean");
                EXPECT_EQ(stored, table.table.MeanPlane(x.data(), n, nullptr));
                // The deviation is taken about the given 120, not about the mean of the data.
                error.add(table.table.RmsDeviation(x.data(), n, 120.0f, &stored),
                          referenceKernelTable().RmsDeviation(x.data(), n, 120.0f, nullptr), 1e-6, at + " rms");
            }
        }
        EXPECT_LE(error.worst(), 2e-6) << error.summary();
    }
}

// Multiples of 3.75 up to 5000 * 3.75 = 18750 are exact in float, so sums of these values carry no
// rounding and equality can be asked for. With a count of 0 the stored result must be written too,
// here replacing -1.
TEST(Statistics, MeanOfEqualValuesIsExactAndOfNothingIsZero) {
    const std::vector<float> x(5000, 3.75f);
    for (const auto& table : test::vectorTables()) {
        EXPECT_EQ(table.table.MeanPlane(x.data(), 5000, nullptr), 3.75f) << table.name;
        EXPECT_EQ(table.table.RmsDeviation(x.data(), 5000, 3.75f, nullptr), 0.0f) << table.name;
        float stored = -1.0f;
        EXPECT_EQ(table.table.MeanPlane(x.data(), 0, &stored), 0.0f) << table.name;
        EXPECT_EQ(stored, 0.0f);
        EXPECT_EQ(table.table.RmsDeviation(x.data(), 0, 1.0f, nullptr), 0.0f) << table.name;
    }
}

TEST(Statistics, BlockRmsDeviation32) {
    Random random(11);
    for (int64_t strideFloats : {32, 45}) {
        // The block ends with the 32nd float of the last row, without padding after it: for a
        // stride of 45 that is 31 * 45 + 32 = 1427 floats. A stride of 32 means adjoining rows, 45
        // leaves 13 floats between them that must not enter the result.
        const std::vector<float> block = random.floats(31 * strideFloats + 32, -20.0f, 20.0f);
        const float m = 1.5f;
        double sum = 0;
        for (int y = 0; y < 32; ++y)
            for (int c = 0; c < 32; ++c) sum += std::pow(block[y * strideFloats + c] - m, 2.0);
        const double expected = std::sqrt(sum / 1024);
        // The kernel takes its stride in bytes, so 45 floats become 180.
        const int64_t stride = strideFloats * 4;
        EXPECT_NEAR(referenceKernelTable().BlockRmsDeviation32(block.data(), stride, m), expected, expected * 1e-6);
        for (const auto& table : test::vectorTables())
            EXPECT_NEAR(table.table.BlockRmsDeviation32(block.data(), stride, m), expected, expected * 1e-5)
                << table.name;
    }
}

TEST(Statistics, MinMaxAndCountsMatchTheReference) {
    Random random(3);
    const KernelTable& ref = referenceKernelTable();
    for (const auto& table : test::vectorTables()) {
        for (int64_t n : test::awkwardCounts()) {
            for (size_t offset : {0, 2}) {
                SCOPED_TRACE(test::where(table.name, "MinMax/Count", n, offset));
                // Whole numbers, so that many values equal the threshold.
                std::vector<float> values(n);
                for (float& v : values) v = static_cast<float>(random.integer(-20, 20));
                Exact<float> x(values, offset);
                float lo, hi, refLo, refHi;
                table.table.MinMaxPlane(x.data(), n, &lo, &hi);
                ref.MinMaxPlane(x.data(), n, &refLo, &refHi);
                EXPECT_EQ(lo, refLo);
                EXPECT_EQ(hi, refHi);
                // -21 lies below all values and must count none, 20 is at their upper bound and
                // must count all. The others fall on whole numbers that occur in the data, so
                // equality matters.
                for (float t : {-21.0f, -3.0f, 0.0f, 7.0f, 20.0f})
                    EXPECT_EQ(table.table.CountAtMost(x.data(), n, t), ref.CountAtMost(x.data(), n, t)) << t;

                Exact<int32_t> v(random.ints(n, -50, 50), offset);
                // The extreme thresholds catch comparisons rewritten as v < t + 1 or v > t - 1,
                // which overflow at INT32_MAX and INT32_MIN.
                for (int32_t t : {INT32_MIN, -51, -50, -7, 0, 13, 50, INT32_MAX}) {
                    EXPECT_EQ(table.table.CountIntAtMost(v.data(), n, t), ref.CountIntAtMost(v.data(), n, t)) << t;
                    EXPECT_EQ(table.table.CountIntAtLeast(v.data(), n, t), ref.CountIntAtLeast(v.data(), n, t)) << t;
                    EXPECT_EQ(table.table.NearestIntAtMost(v.data(), n, t), ref.NearestIntAtMost(v.data(), n, t)) << t;
                    EXPECT_EQ(table.table.NearestIntAtLeast(v.data(), n, t), ref.NearestIntAtLeast(v.data(), n, t))
                        << t;
                }
            }
        }
    }
}

TEST(Statistics, EdgeValues) {
    const KernelTable& ref = referenceKernelTable();
    float lo, hi;
    // For an empty plane the results are the largest float as minimum and its negative as maximum,
    // so combining them with any finite value yields that value. The pointer may be null because
    // nothing is read.
    ref.MinMaxPlane(nullptr, 0, &lo, &hi);
    EXPECT_EQ(lo, 3.4028235e38f);
    EXPECT_EQ(hi, -3.4028235e38f);

    std::vector<float> withNan(40);
    for (int i = 0; i < 40; ++i) withNan[i] = static_cast<float>(i % 13) - 6.0f;
    // These positions would have held -1, 2 and -6. The values -6 and 6 also occur elsewhere, so
    // the expected extremes hold with the NaNs skipped. Index 39 is the last element, which puts
    // one NaN at the very end.
    withNan[5] = withNan[21] = withNan[39] = NAN;
    const std::vector<int32_t> few = {3, 9, 12};
    const std::vector<int32_t> extremes(20, INT32_MIN);
    for (const auto& table : test::vectorTables()) {
        table.table.MinMaxPlane(withNan.data(), 40, &lo, &hi);
        EXPECT_EQ(lo, -6.0f) << table.name << ": NaNs are skipped";
        EXPECT_EQ(hi, 6.0f) << table.name;
        EXPECT_EQ(table.table.CountAtMost(withNan.data(), 40, 0.0f), ref.CountAtMost(withNan.data(), 40, 0.0f));
        EXPECT_EQ(table.table.NearestIntAtMost(few.data(), 3, 10), 9);
        // The largest value not above t is wanted. A result of t + 1 is itself above t, so it
        // cannot be mistaken for a match.
        EXPECT_EQ(table.table.NearestIntAtMost(few.data(), 3, 1), 2) << "none qualifies: t + 1";
        EXPECT_EQ(table.table.NearestIntAtLeast(few.data(), 3, 10), 12);
        EXPECT_EQ(table.table.NearestIntAtLeast(few.data(), 3, 13), 12) << "none qualifies: t - 1";
        EXPECT_EQ(table.table.NearestIntAtMost(extremes.data(), 20, INT32_MIN), INT32_MIN);
        EXPECT_EQ(table.table.CountIntAtMost(extremes.data(), 20, INT32_MIN), 20);
        // No element is at least INT32_MIN + 1, so the result is t - 1 = INT32_MIN, the lowest
        // threshold for which this subtraction does not overflow.
        EXPECT_EQ(table.table.NearestIntAtLeast(extremes.data(), 20, INT32_MIN + 1), INT32_MIN);
    }
}

TEST(Statistics, ArgMaxOverPlanes) {
    Random random(5);
    for (const auto& table : test::vectorTables()) {
        for (int planes : {1, 2, 3, 7}) {
            for (int64_t n : test::awkwardCounts()) {
                SCOPED_TRACE(test::where(table.name, "ArgMaxOverPlanes", n, 0) + " planes=" + std::to_string(planes));
                // Planes lie n + 3 floats apart, so a kernel that used the count in place of the
                // stride would read wrong values as soon as there are two planes.
                const int64_t stride = n + 3;
                // Few distinct values, so that ties (won by the later plane) are common.
                std::vector<float> values(stride * planes);
                for (float& v : values) v = static_cast<float>(random.integer(0, 4));
                Exact<float> data(values, 0);
                std::vector<float> refValue(n), value(n);
                std::vector<uint8_t> refIndex(n), index(n);
                referenceKernelTable().ArgMaxOverPlanes(data.data(), stride, planes, refValue.data(),
                                                        refIndex.data(), n);
                Guarded<uint8_t> guardedIndex(n, 0, 0xEE);
                table.table.ArgMaxOverPlanes(data.data(), stride, planes, value.data(), guardedIndex.data(), n);
                EXPECT_EQ(value, refValue);
                EXPECT_EQ(guardedIndex.values(), refIndex);
                EXPECT_TRUE(guardedIndex.untouchedOutside());
            }
        }
        // The last of 256 planes still fits its byte.
        std::vector<float> many(256 * 16, 0.0f);
        // Plane 255 alone holds ones, so it must win at each position, and its index is the
        // largest value a uint8_t can hold.
        for (int i = 0; i < 16; ++i) many[255 * 16 + i] = 1.0f;
        float value[16];
        uint8_t index[16];
        table.table.ArgMaxOverPlanes(many.data(), 16, 256, value, index, 16);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(index[i], 255) << table.name;
            EXPECT_EQ(value[i], 1.0f);
        }
    }
}

// A running maximum over several calls (as the direction loops make it), with ties and NaN
// among the values, and the selection by index: the same bits as the reference, and
// nothing written outside the call.
TEST(Statistics, RunningMaxAndSelectByIndex) {
    Random random(11);
    // Compares bytes because NaN is unequal to itself under ==, so planes with matching NaNs would
    // seem different. It also tells 0 from -0.
    auto bitsEqual = [](const float* a, const float* b, int64_t n) {
        return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
    };
    for (const auto& table : test::vectorTables()) {
        for (int64_t n : test::awkwardCounts()) {
            for (bool withIndex : {true, false}) {
                SCOPED_TRACE(test::where(table.name, "RunningMaxUpdate", n, 0) + (withIndex ? " index" : ""));
                auto plane = [&] {
                    std::vector<float> v(static_cast<size_t>(n));
                    for (float& x : v) {
                        // One draw in ten becomes NaN; the rest are 0 to 3, so equal values meet
                        // often in the running maximum.
                        const int r = random.integer(0, 9);
                        x = r == 9 ? std::nanf("") : static_cast<float>(r % 4);  // ties are common
                    }
                    return v;
                };
                std::vector<float> refMax = plane(), refPayload = plane();
                std::vector<uint8_t> refIndex(static_cast<size_t>(n), 0);
                Guarded<float> max(n, 1, test::markerFloat()), payload(n, 1, test::markerFloat());
                Guarded<uint8_t> index(n, 1, 0xEE);
                // Maximum and payload are read as well as written, so both sides must start from
                // the same contents. The copies replace the marker values inside the count and
                // leave the surroundings for untouchedOutside().
                std::memcpy(max.data(), refMax.data(), static_cast<size_t>(n) * 4);
                std::memcpy(payload.data(), refPayload.data(), static_cast<size_t>(n) * 4);
                std::memset(index.data(), 0, static_cast<size_t>(n));
                // The state is carried from one call to the next, so a wrong choice in an early
                // round can still affect the final comparison. k starts at 1, which leaves index 0
                // to mean that the starting value was kept.
                for (uint8_t k = 1; k < 5; ++k) {
                    const std::vector<float> value = plane(), candidate = plane();
                    referenceKernelTable().RunningMaxUpdate(value.data(), candidate.data(), refMax.data(),
                                                            refPayload.data(), withIndex ? refIndex.data() : nullptr,
                                                            k, n);
                    table.table.RunningMaxUpdate(value.data(), candidate.data(), max.data(), payload.data(),
                                                 withIndex ? index.data() : nullptr, k, n);
                }
                EXPECT_TRUE(bitsEqual(max.data(), refMax.data(), n));
                EXPECT_TRUE(bitsEqual(payload.data(), refPayload.data(), n));
                // Without an index pointer both sides keep their zeros, so this holds in either
                // mode.
                EXPECT_EQ(index.values(), refIndex);
                EXPECT_TRUE(max.untouchedOutside() && payload.untouchedOutside() && index.untouchedOutside());
            }
            {
                // The summed payload: the bits of the sum taken first, then RunningMaxUpdate.
                SCOPED_TRACE(test::where(table.name, "RunningMaxUpdateSum", n, 0));
                std::vector<float> refMax(static_cast<size_t>(n)), refPayload(static_cast<size_t>(n));
                for (int64_t i = 0; i < n; ++i) {
                    refMax[i] = static_cast<float>(random.integer(0, 3));
                    refPayload[i] = random.uniform(-4.0f, 4.0f);
                }
                Guarded<float> max(n, 1, test::markerFloat()), payload(n, 1, test::markerFloat());
                std::memcpy(max.data(), refMax.data(), static_cast<size_t>(n) * 4);
                std::memcpy(payload.data(), refPayload.data(), static_cast<size_t>(n) * 4);
                for (int k = 0; k < 4; ++k) {
                    std::vector<float> value(static_cast<size_t>(n)), a(static_cast<size_t>(n)), b(static_cast<size_t>(n)),
                        sum(static_cast<size_t>(n));
                    for (int64_t i = 0; i < n; ++i) {
                        const int r = random.integer(0, 9);
                        value[i] = r == 9 ? std::nanf("") : static_cast<float>(r % 4);
                        a[i] = random.uniform(-100.0f, 100.0f);
                        b[i] = random.uniform(-1e-3f, 1e-3f);
                        // The sum is rounded to float here. Near 100 floats are about 7.6e-6
                        // apart, so low bits of b, which is at most 1e-3, are lost, and a kernel
                        // that kept more precision or summed differently would not reproduce the
                        // bits.
                        sum[i] = a[i] + b[i];
                    }
                    // The index is null, so the candidate number 0 has nowhere to be stored.
                    referenceKernelTable().RunningMaxUpdate(value.data(), sum.data(), refMax.data(), refPayload.data(),
                                                            nullptr, 0, n);
                    table.table.RunningMaxUpdateSum(value.data(), a.data(), b.data(), max.data(), payload.data(), n);
                }
                EXPECT_TRUE(bitsEqual(max.data(), refMax.data(), n));
                EXPECT_TRUE(bitsEqual(payload.data(), refPayload.data(), n));
                EXPECT_TRUE(max.untouchedOutside() && payload.untouchedOutside());
            }
            SCOPED_TRACE(test::where(table.name, "SelectByIndex", n, 0));
            std::vector<uint8_t> indices(static_cast<size_t>(n));
            // About one index in four is forced to 2, the one selected below. Uniform bytes alone
            // would match only about once in 256.
            for (uint8_t& i : indices) i = static_cast<uint8_t>(random.integer(0, 3) == 0 ? 2 : random.integer(0, 255));
            std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                a[i] = static_cast<float>(i);
                // The two sources differ in each element and between elements, so swapped planes
                // or a shifted position show up in the outputs.
                b[i] = -static_cast<float>(i) - 0.5f;
            }
            std::vector<float> refA(static_cast<size_t>(n), 7.0f), refB(static_cast<size_t>(n), 9.0f);
            Guarded<float> outA(n, 2, test::markerFloat()), outB(n, 2, test::markerFloat());
            // Both sides are filled alike beforehand, so the comparison also covers elements the
            // kernel leaves as they were.
            std::fill_n(outA.data(), n, 7.0f);
            std::fill_n(outB.data(), n, 9.0f);
            referenceKernelTable().SelectByIndex(indices.data(), 2, a.data(), b.data(), refA.data(), refB.data(), n);
            table.table.SelectByIndex(indices.data(), 2, a.data(), b.data(), outA.data(), outB.data(), n);
            EXPECT_EQ(outA.values(), refA);
            EXPECT_EQ(outB.values(), refB);
            EXPECT_TRUE(outA.untouchedOutside() && outB.untouchedOutside());
        }
    }
}

TEST(Statistics, BestCandidateUpdate) {
    Random random(9);
    const int classes = 5;
    for (const auto& table : test::vectorTables()) {
        for (int64_t n : {int64_t(0), int64_t(8), int64_t(16), int64_t(21), int64_t(64)}) {
            for (bool update : {false, true}) {
                SCOPED_TRACE(test::where(table.name, "BestCandidateUpdate", n, 0) + (update ? " update" : ""));
                // Rows of w and t are five floats longer than the count, so that the row length
                // and n cannot be confused unnoticed.
                const int64_t rowLength = n + 5;
                const std::vector<float> a = random.floats(n, 0.0f, 2.0f);
                const std::vector<float> w = random.floats(classes * rowLength, 0.5f, 1.5f);
                const std::vector<float> t = random.floats(classes * rowLength, -100.0f, 100.0f);
                std::vector<float> b = random.floats(n, 0.0f, 2.0f), best = random.floats(n, 0.0f, 6.0f);
                std::vector<uint8_t> u(n), v(n);
                for (int64_t i = 0; i < n; ++i) {
                    // These numbers select rows of w and t, so they have to stay below classes; a
                    // larger one would address memory past the tables.
                    u[i] = static_cast<uint8_t>(random.integer(0, classes - 1));
                    v[i] = static_cast<uint8_t>(random.integer(0, classes - 1));
                }
                // b, best and v are updated in place, so the second run needs its own copies taken
                // before the first. a, u, w and t are shared by both runs.
                std::vector<float> b2 = b, best2 = best, o(n), o2(n);
                std::vector<uint8_t> v2 = v;
                referenceKernelTable().BestCandidateUpdate(a.data(), b.data(), best.data(), u.data(), v.data(),
                                                           o.data(), w.data(), t.data(), rowLength, update, n);
                table.table.BestCandidateUpdate(a.data(), b2.data(), best2.data(), u.data(), v2.data(), o2.data(),
                                                w.data(), t.data(), rowLength, update, n);
                EXPECT_EQ(o2, o);
                EXPECT_EQ(best2, best);
                EXPECT_EQ(b2, b);
                EXPECT_EQ(v2, v);
            }
        }
    }
    // One element by hand: q = (0.5 * 2 + 1) * W[1][0] = 2 * 3 = 6 beats best 5.
    const float a = 0.5f, w[] = {1.0f, 3.0f}, t[] = {10.0f, 20.0f};
    float b = 2.0f, best = 5.0f, o = 0.0f;
    const uint8_t u = 0;
    uint8_t v = 1;
    BestCandidateUpdate(&a, &b, &best, &u, &v, &o, w, t, 1, true, 1);
    // o is T[1][0] = 20, taken from the row of the old v. Then best becomes 6, b takes over a =
    // 0.5 and v takes over u = 0, so the row must be looked up before v is replaced.
    EXPECT_EQ(o, 20.0f);
    EXPECT_EQ(best, 6.0f);
    EXPECT_EQ(b, 0.5f);
    EXPECT_EQ(v, 0);
}

// ---------------------------------------------------------------------------------------
// Copy and fill.

TEST(CopyAndFill, CopyBytesEveryModeSizeAndAlignment) {
    Random random(13);
    std::vector<int64_t> sizes;
    for (int64_t s = 0; s <= 140; ++s) sizes.push_back(s);
    sizes.insert(sizes.end(), {255, 256, 257, 1000, 4099});
    std::vector<test::NamedTable> tables = test::vectorTables();
    // The expected bytes are simply the source, so no reference run is needed and the reference
    // table can be tested like the others.
    tables.push_back({"reference", KernelFeatures{false}, referenceKernelTable()});
    for (const auto& table : tables) {
        for (CopyMode mode : {CopyMode::Plain, CopyMode::Streaming, CopyMode::Prefetch}) {
            // Reset for each mode. The breaks below leave all three loops after the first bad
            // copy, so there is at most one failure per table and mode instead of thousands.
            bool ok = true;
            for (int64_t size : sizes) {
                for (size_t srcOffset : {0, 1, 16, 33}) {
                    for (size_t dstOffset : {0, 4, 16, 32, 35}) {
                        // Fresh bytes for each copy, so data left over from an earlier one cannot
                        // pass for a correct result.
                        const std::vector<uint8_t> bytes = random.bytes(size);
                        Exact<uint8_t> source(bytes, srcOffset);
                        Guarded<uint8_t> destination(size, dstOffset, 0xA5);
                        table.table.CopyBytes(destination.data(), source.data(), size, mode);
                        if (destination.values() != bytes || !destination.untouchedOutside()) {
                            ADD_FAILURE() << table.name << " mode " << int(mode) << " size " << size << " offsets "
                                          << srcOffset << "/" << dstOffset;
                            ok = false;
                        }
                        if (!ok) break;
                    }
                    if (!ok) break;
                }
                if (!ok) break;
            }
        }
    }
}

TEST(CopyAndFill, FillWordsRepeatsThePattern) {
    const uint32_t pattern = 0x44332211u;
    uint8_t word[4];
    std::memcpy(word, &pattern, 4);
    std::vector<test::NamedTable> tables = test::vectorTables();
    tables.push_back({"reference", KernelFeatures{false}, referenceKernelTable()});
    for (const auto& table : tables) {
        for (int64_t size = 0; size <= 150; ++size) {
            for (size_t offset : {0, 1, 2, 32}) {
                Guarded<uint8_t> destination(size, offset, 0xA5);
                // The size is in bytes and need not be a multiple of 4. The pattern starts with
                // its first byte at the destination, whatever the alignment, so byte i must be
                // word[i % 4] for odd offsets too.
                table.table.FillWords(destination.data(), &pattern, size);
                const std::vector<uint8_t> got = destination.values();
                for (int64_t i = 0; i < size; ++i)
                    ASSERT_EQ(got[i], word[i % 4]) << table.name << " size " << size << " offset " << offset << " i " << i;
                ASSERT_TRUE(destination.untouchedOutside()) << table.name << " size " << size;
            }
        }
    }
}

TEST(CopyAndFill, SmallCounts) {
    const uint8_t source[3] = {7, 8, 9};
    for (CopyMode mode : {CopyMode::Plain, CopyMode::Streaming, CopyMode::Prefetch}) {
        uint8_t destination[5] = {0, 0, 0, 0, 0};
        CopyBytes(destination, source, 3, mode);
        EXPECT_EQ(destination[0], 7);
        EXPECT_EQ(destination[2], 9);
        // The byte after the three copied ones must still be 0, in the streaming and prefetch
        // modes as well.
        EXPECT_EQ(destination[3], 0);
    }
    const uint32_t pattern = 0xDDCCBBAAu;
    uint8_t filled[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Six bytes are one whole word and half of the next: on a little-endian machine AA BB CC DD,
    // then AA BB. The last two bytes keep their 1.
    FillWords(filled, &pattern, 6);
    const uint8_t expected[8] = {0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 1, 1};
    EXPECT_EQ(std::memcmp(filled, expected, 8), 0);
}

}  // namespace
}  // namespace brelka
