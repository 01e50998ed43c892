/*
 * Checks the box filters by running them on small, mostly random planes and comparing the output
 * with slow reference sums written straight from the definition. A test builds a LineSet for one
 * plane size and angle, passes it to a filter with the sample buffers, and gives output and
 * reference to expectClose or WorstError, which track the largest deviation. The filters get no
 * width or height of their own, so the set must be rebuilt for a new plane size before the next
 * call. The `zero` flag decides what lies beyond the edge, and the fixture repeats the tests for
 * two kernel widths.
 */
#include "engine/filter/planes/box_filters.h"
#include "engine/filter/planes/box_filters_p.h"

#include "engine/runtime/engine_error.h"
#include "engine/filter/support/plane_check.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace brelka {
namespace {

using test::KernelWidthScope;
using test::WorstError;

constexpr float kPi = 3.14159265f;

// ---- plain double-precision references ----

double at(const std::vector<float>& v, int64_t width, int64_t height, int64_t x, int64_t y, bool zero) {
    // The two axes are clamped independently, so a point beyond a corner reads the corner sample.
    // On a 5 x 1 plane, x = -2 gives sample 0 when replicating and 0.0 with `zero`.
    if (x < 0 || x >= width || y < 0 || y >= height) {
        if (zero) return 0.0;
        x = std::clamp<int64_t>(x, 0, width - 1);
        y = std::clamp<int64_t>(y, 0, height - 1);
    }
    return v[static_cast<size_t>(y * width + x)];
}

// Sums each window afresh instead of sliding it, so no rounding error carries from one sample to
// the next. The divisor stays 2r + 1 at the edges too, because at() supplies a value for positions
// outside the plane.
std::vector<double> referenceRows(const std::vector<float>& v, int64_t w, int64_t h, int r, bool zero) {
    std::vector<double> out(v.size());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double sum = 0;
            for (int64_t j = x - r; j <= x + r; ++j) sum += at(v, w, h, j, y, zero);
            out[static_cast<size_t>(y * w + x)] = sum / (2 * r + 1);
        }
    return out;
}

// Same as referenceRows with the window running down the column: x stays fixed and j walks over y.
std::vector<double> referenceColumns(const std::vector<float>& v, int64_t w, int64_t h, int r, bool zero) {
    std::vector<double> out(v.size());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double sum = 0;
            for (int64_t j = y - r; j <= y + r; ++j) sum += at(v, w, h, x, j, zero);
            out[static_cast<size_t>(y * w + x)] = sum / (2 * r + 1);
        }
    return out;
}

std::vector<float> toFloat(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

// The row means are rounded to float before the column pass, since at() reads float planes. The
// reference therefore carries one float rounding between its passes.
std::vector<double> reference2D(const std::vector<float>& v, int64_t w, int64_t h, int r, bool zero) {
    return referenceColumns(toFloat(referenceRows(v, w, h, r, zero)), w, h, r, zero);
}

// Means along the lines of the set as the box filter defines them: windows clipped to the
// line, divided by 2r + 1 or by the inside count.
std::vector<double> referenceLines(const LineSet& set, const std::vector<float>& v, int r, bool zero) {
    // Starts as NaN so that a sample lying on none of the set's lines does not pass for a computed
    // mean.
    std::vector<double> out(v.size(), NAN);
    for (int64_t k = 0; k < set.lineCount; ++k) {
        const LineSetLine& line = set.lines[k];
        std::vector<int64_t> index;
        // A sample's plane index is the line's start plus an offset from the table shared by the
        // lines, beginning at the line's firstSample. Widening the start to 64 bits first keeps
        // the addition from being done in 32 bits.
        for (int32_t j = 0; j < line.count; ++j)
            index.push_back(int64_t{line.start} + set.sampleOffset[line.firstSample + j]);
        const int64_t n = static_cast<int64_t>(index.size());
        for (int64_t j = 0; j < n; ++j) {
            double sum = 0;
            int64_t inside = 0;
            // The window is cut to [0, n - 1], and `inside` counts what is left. With n = 5 and r
            // = 2, position 0 covers samples 0 to 2, so inside is 3.
            for (int64_t i = std::max<int64_t>(j - r, 0); i <= std::min<int64_t>(j + r, n - 1); ++i, ++inside)
                sum += v[static_cast<size_t>(index[i])];
            // For that position the sum is divided by 5 with `zero` and by 3 without. Nothing is
            // replicated here, unlike in referenceRows.
            out[static_cast<size_t>(index[j])] = sum / (zero ? 2 * r + 1 : inside);
        }
    }
    return out;
}

std::string describe(int64_t w, int64_t h, int r, bool zero) {
    return std::to_string(w) + "x" + std::to_string(h) + " r" + std::to_string(r) + (zero ? " zero" : " replicate");
}

// Reports one failure with the worst sample instead of one per sample. The loop runs over `got`,
// so `expected` must be at least as long. The third argument to add() is a constant 1.0 here,
// while the RMS tests pass one that grows with the expected value.
void expectClose(const std::vector<float>& got, const std::vector<double>& expected, double tolerance,
                 const std::string& what) {
    WorstError error;
    for (size_t i = 0; i < got.size(); ++i) error.add(got[i], expected[i], 1.0, what + " i=" + std::to_string(i));
    EXPECT_LE(error.worst(), tolerance) << error.text();
}

// GoogleTest constructs a new fixture for each test and parameter, so neither the kernel width nor
// the line set carries over from another test. The bool parameter goes straight to
// KernelWidthScope.
class BoxFilters : public ::testing::TestWithParam<bool> {
protected:
    // Declared before set_, so the scope is entered before the set is created and left only after
    // the set is destroyed.
    KernelWidthScope width_{GetParam()};
    std::unique_ptr<LineSet> set_ = std::make_unique<LineSet>();
};

// The generator turns the parameter into a readable suffix, so a failure shows as .../Widest or
// .../FourWide instead of a bare index.
INSTANTIATE_TEST_SUITE_P(KernelWidths, BoxFilters, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Widest" : "FourWide"; });

// The widths fall below, on and just past multiples of 4 and 8, so both full vector steps and
// leftovers occur. The single sample and the narrow, tall plane cover the extremes.
const struct {
    int64_t width, height;
} kSizes[] = {{1, 1}, {3, 2}, {5, 3}, {12, 5}, {13, 4}, {16, 3}, {24, 7}, {37, 19}, {4, 40}};
// Radius 0 must give back the source. Radius 20 makes a window of 41 samples, longer than any row
// or column in kSizes, yet from x = 0 in a 37-wide row it reaches only x = 20, so partial coverage
// is still exercised.
const int kRadii[] = {0, 1, 2, 3, 7, 20};

TEST_P(BoxFilters, RowsAndColumnsMatchDirectWindowSums) {
    test::Random random(7);
    for (const auto& size : kSizes) {
        const std::vector<float> src = random.floats(size.width * size.height, -5.0f, 5.0f);
        // One horizontal set serves both calls below: boxRows and boxColumns each have their own
        // direction, whatever the angle of the set.
        buildLineSet(*set_, size.width, size.height, 0.0f);
        for (const int r : kRadii) {
            for (const bool zero : {false, true}) {
                std::vector<float> dst(src.size(), NAN);
                boxRows(*set_, src.data(), dst.data(), r, zero);
                expectClose(dst, referenceRows(src, size.width, size.height, r, zero), 1e-5,
                            "rows " + describe(size.width, size.height, r, zero));
                // Cleared again so that a sample boxColumns fails to write cannot keep the row
                // mean left by the call before.
                std::fill(dst.begin(), dst.end(), NAN);
                boxColumns(*set_, src.data(), dst.data(), r, zero);
                expectClose(dst, referenceColumns(src, size.width, size.height, r, zero), 1e-5,
                            "columns " + describe(size.width, size.height, r, zero));
            }
        }
    }
}

// A window wider than the row but not covering all of it from every position still sums
// only the samples it covers.
TEST_P(BoxFilters, WindowWiderThanShortRowCoversOnlyItsOwnSamples) {
    const std::vector<float> row = {1, 2, 3, 4, 5};
    buildLineSet(*set_, 5, 1, 0.0f);
    std::vector<float> dst(5);
    boxRows(*set_, row.data(), dst.data(), 2, true);
    // The outermost windows lose two samples to the zeros: 0 + 0 + 1 + 2 + 3 = 6 at the left end
    // and 3 + 4 + 5 + 0 + 0 = 12 at the right. The divisor remains 5 throughout.
    const float expected[] = {6 / 5.0f, 10 / 5.0f, 15 / 5.0f, 14 / 5.0f, 12 / 5.0f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(dst[i], expected[i], 1e-6) << i;
    boxRows(*set_, row.data(), dst.data(), 2, false);  // replicated: 1 1 [1 2 3 4 5] 5 5
    // The first window now reads 1 + 1 + 1 + 2 + 3 = 8 and the last 3 + 4 + 5 + 5 + 5 = 22.
    const float replicated[] = {8 / 5.0f, 11 / 5.0f, 15 / 5.0f, 19 / 5.0f, 22 / 5.0f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(dst[i], replicated[i], 1e-6) << i;
}

TEST_P(BoxFilters, SlantedLinesMatchWindowsClippedToTheLine) {
    test::Random random(8);
    // Radians on both sides of pi / 2, so the lines lean both ways.
    const float angles[] = {0.244979f, 0.785398f, 1.10715f, 2.03444f, 2.67795f, 3 * kPi / 4};
    const struct {
        int64_t width, height;
    } sizes[] = {{17, 9}, {9, 17}, {40, 30}, {1, 6}};
    for (const auto& size : sizes) {
        const std::vector<float> src = random.floats(size.width * size.height, -5.0f, 5.0f);
        for (const float angle : angles) {
            buildLineSet(*set_, size.width, size.height, angle);
            for (const int r : {0, 1, 2, 4, 12}) {
                for (const bool zero : {false, true}) {
                    std::vector<float> dst(src.size(), NAN);
                    boxAlongLines(*set_, src.data(), dst.data(), r, zero);
                    // The reference walks the same set the filter was given. The comparison
                    // therefore covers the averaging along the lines, not where buildLineSet
                    // places them.
                    expectClose(dst, referenceLines(*set_, src, r, zero), 1e-5,
                                "angle " + std::to_string(angle) + " " + describe(size.width, size.height, r, zero));
                }
            }
        }
    }
}

// The grouped slanted means against the plain one-line-at-a-time form on tile-sized and
// odd planes, where the lines of a group start and end at different samples; values of
// mixed magnitude so that the running sums would show any drift. The row-walking form
// runs the same sums as the grouped one in another order of lines, so it gives its bits.
TEST_P(BoxFilters, GroupedSlantedLinesMatchThePlainForm) {
    test::Random random(21);
    // Both diagonals and atan 1/2 among them: the lanes of the diagonals lag one another,
    // the shallow sets go by 8 x 8 blocks.
    const float angles[] = {0.05f, 0.3926991f, 0.463648f, 0.785398f, 1.1780972f, 1.52f, 1.9634954f, 2.35619f, 2.7488936f, 3.1f};
    const struct {
        int64_t width, height;
    } sizes[] = {{256, 256}, {203, 77}, {13, 150}, {150, 13}, {3, 3}, {1, 9}, {9, 1}};
    for (const auto& size : sizes) {
        std::vector<float> src = random.floats(size.width * size.height, -5.0f, 5.0f);
        // Every seventh sample grows to a magnitude of up to 1500 among neighbours of at most 5. A
        // running sum that adds such a sample and later subtracts it must come back to the small
        // values without a lasting error.
        for (size_t i = 0; i < src.size(); i += 7) src[i] *= 300.0f;
        for (const float angle : angles) {
            buildLineSet(*set_, size.width, size.height, angle);
            // The three slanted forms are called directly below, without going through
            // boxAlongLines, so sets flagged as plain rows or columns have to be left out here.
            if (set_->isHorizontal || set_->isVertical) continue;
            // The last two radii sit on the grouped form's limit and one past it, so both sides of
            // that boundary are run.
            for (const int r : {1, 2, 6, 21, detail::kGroupedMaxRadius, detail::kGroupedMaxRadius + 1}) {
                const std::string what = "angle " + std::to_string(angle) + " " + describe(size.width, size.height, r, true);
                std::vector<float> plain(src.size(), NAN), grouped(src.size(), NAN), byRows(src.size(), NAN);
                // The grouped and row-walking forms take no `zero` argument. The plain form has to
                // run with zero = true to be comparable with them.
                detail::boxSlantedLines(*set_, src.data(), plain.data(), r, true);
                detail::boxSlantedLinesGrouped(*set_, src.data(), grouped.data(), r);
                detail::boxSlantedLinesByRows(*set_, src.data(), byRows.data(), r);
                expectClose(grouped, std::vector<double>(plain.begin(), plain.end()), 1e-5, what);
                size_t differing = 0;
                // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0, and it
                // also treats identical NaNs as equal. Counting the differences gives one message
                // per case.
                for (size_t i = 0; i < src.size(); ++i) differing += std::memcmp(&byRows[i], &grouped[i], sizeof(float)) != 0;
                EXPECT_EQ(differing, 0u) << what;
            }
        }
    }
}

// On horizontal and vertical sets boxAlongLines replicates the edge instead of dividing by the
// inside count. For the row 1 2 3 4 5 with r = 2, the first mean is 8 / 5 = 1.6, where a slanted
// line of the same samples would give 6 / 3 = 2.
TEST_P(BoxFilters, PlainSetsAlongLinesAreRowAndColumnMeans) {
    test::Random random(9);
    const std::vector<float> src = random.floats(24 * 7, -5.0f, 5.0f);
    std::vector<float> dst(src.size());
    buildLineSet(*set_, 24, 7, 0.0f);
    boxAlongLines(*set_, src.data(), dst.data(), 3, false);
    expectClose(dst, referenceRows(src, 24, 7, 3, false), 1e-5, "horizontal");
    buildLineSet(*set_, 24, 7, 1.5707964f);
    boxAlongLines(*set_, src.data(), dst.data(), 3, true);
    expectClose(dst, referenceColumns(src, 24, 7, 3, true), 1e-5, "vertical");
}

TEST_P(BoxFilters, LineOfThreeSamplesWithRadiusTwo) {
    // On a 4 x 4 plane the diagonal set's line 2 holds the samples at 4, 9 and 14.
    buildLineSet(*set_, 4, 4, 0.785398f);
    // The expectations below depend on this line layout, so the test stops here if it differs. The
    // indices step by 5, which is one row down and one column right at width 4.
    ASSERT_EQ(set_->lines[2].count, 3);
    // The large background value makes a sample wrongly taken from a neighbouring line show up
    // clearly in the mean.
    std::vector<float> src(16, 100.0f);
    src[4] = 1.0f;
    src[9] = 2.0f;
    src[14] = 6.0f;
    std::vector<float> dst(16);
    boxAlongLines(*set_, src.data(), dst.data(), 2, false);
    // With r = 2 the window reaches the whole line from each of its three positions, so the three
    // means agree: (1 + 2 + 6) / 3 = 3. With zeros outside the same sum is divided by 5, giving
    // 1.8.
    for (const int i : {4, 9, 14}) EXPECT_FLOAT_EQ(dst[i], 3.0f) << i;
    boxAlongLines(*set_, src.data(), dst.data(), 2, true);
    for (const int i : {4, 9, 14}) EXPECT_FLOAT_EQ(dst[i], 9.0f / 5.0f) << i;
}

// Replicated edges and division by the inside count both preserve a constant. Zeros outside would
// not: at the end of a row with r = 1 the mean would drop to 2 / 3 of 3.75, which is 2.5.
TEST_P(BoxFilters, ConstantPlaneIsUnchangedWithoutZeroOutside) {
    const float value = 3.75f;
    const float angles[] = {0.0f, 1.5707964f, 0.463648f, 0.785398f, 1.81578f, 2.89661f};
    for (const auto& size : {std::pair<int64_t, int64_t>{37, 19}, {3, 1}, {16, 2}}) {
        const auto [w, h] = size;
        std::vector<float> src(static_cast<size_t>(w * h), value);
        std::vector<float> a(src.size()), b(src.size());
        for (const float angle : angles) {
            buildLineSet(*set_, w, h, angle);
            // Radius 40 exceeds the longest side, 37, so from any position the window runs past
            // both ends of the line.
            for (const int r : {1, 2, 5, 40}) {
                const std::string what = "angle " + std::to_string(angle) + " " + describe(w, h, r, false);
                boxAlongLines(*set_, src.data(), a.data(), r, false);
                expectClose(a, std::vector<double>(src.size(), value), 2e-6, what);
                // boxMean2D takes these two pointers by reference and may exchange them, so they
                // are set afresh for each call and the result is read through dst, not through
                // `a`.
                float* dst = a.data();
                float* tmp = b.data();
                boxMean2D(*set_, src.data(), dst, tmp, r, false);
                expectClose(std::vector<float>(dst, dst + src.size()), std::vector<double>(src.size(), value), 2e-6,
                            "2-D " + what);
            }
        }
    }
}

TEST_P(BoxFilters, BoxMean2DMatchesRowsThenColumns) {
    test::Random random(10);
    for (const auto& size : kSizes) {
        const std::vector<float> src = random.floats(size.width * size.height, -5.0f, 5.0f);
        buildLineSet(*set_, size.width, size.height, 0.0f);
        for (const int r : {0, 1, 2, 6}) {
            for (const bool zero : {false, true}) {
                std::vector<float> a(src.size(), NAN), b(src.size(), NAN);
                float* dst = a.data();
                float* tmp = b.data();
                boxMean2D(*set_, src.data(), dst, tmp, r, zero);
                // Either buffer may end up holding the result, but dst must still name one of the
                // two and tmp the other.
                EXPECT_TRUE(dst == a.data() || dst == b.data());
                EXPECT_NE(dst, tmp);
                expectClose(std::vector<float>(dst, dst + src.size()), reference2D(src, size.width, size.height, r, zero),
                            1e-5, "2-D " + describe(size.width, size.height, r, zero));
            }
        }
    }
}

// The result ends in the buffer that dst names, whichever buffer holds the source.
TEST_P(BoxFilters, BoxMean2DAndLocalRmsKeepTrackOfTheirBuffers) {
    test::Random random(11);
    const struct {
        int64_t width, height;
        int radius;
    } cases[] = {{16, 8, 1}, {3, 5, 1}, {16, 8, 2}};
    for (const auto& c : cases) {
        const std::vector<float> src = random.floats(c.width * c.height, -5.0f, 5.0f);
        buildLineSet(*set_, c.width, c.height, 0.0f);
        // The references are computed before any filter runs, because the calls below may
        // overwrite the buffer that holds their source.
        const std::vector<double> mean = reference2D(src, c.width, c.height, c.radius, true);
        std::vector<float> squares(src.size());
        for (size_t i = 0; i < src.size(); ++i) squares[i] = src[i] * src[i];
        std::vector<double> rms = reference2D(squares, c.width, c.height, c.radius, true);
        // The factor 2.0 matches the scale passed to localRms as its last argument.
        for (double& v : rms) v = 2.0 * std::sqrt(std::fabs(v));
        for (const int sourceIn : {0, 1}) {  // the source in dst's buffer, or in tmp's
            const std::string what = describe(c.width, c.height, c.radius, true) + (sourceIn ? " in tmp" : " in dst");
            std::vector<float> a(src.size()), b(src.size());
            (sourceIn == 0 ? a : b) = src;
            float* dst = a.data();
            float* tmp = b.data();
            // The source pointer aliases dst or tmp on purpose. The call has to read what it needs
            // before it writes over that buffer.
            boxMean2D(*set_, sourceIn == 0 ? a.data() : b.data(), dst, tmp, c.radius, true);
            EXPECT_NE(dst, tmp) << what;
            expectClose(std::vector<float>(dst, dst + src.size()), mean, 1e-5, "2-D " + what);

            (sourceIn == 0 ? a : b) = src;
            // The mean may have overwritten both buffers and exchanged the pointers, so source and
            // pointers are put back before localRms runs under the same conditions.
            dst = a.data();
            tmp = b.data();
            localRms(*set_, sourceIn == 0 ? a.data() : b.data(), dst, tmp, c.radius, true, 2.0f);
            EXPECT_NE(dst, tmp) << what;
            WorstError error;
            // The error is weighed against the size of the expected value, and the added 1e-3
            // keeps that weight above zero where the RMS itself is zero.
            for (size_t i = 0; i < src.size(); ++i) error.add(dst[i], rms[i], 1e-3 + rms[i], std::to_string(i));
            EXPECT_LE(error.worst(), 1e-3) << "rms " << what << " " << error.text();
        }
    }
}

// The reference squares the samples, takes the 2-D mean, then the root, then applies the scale.
// With r = 0 this reduces to 1.5 * |src|, so a sample of -2 gives 3.
TEST_P(BoxFilters, LocalRmsMatchesTheRootOfTheMeanSquare) {
    test::Random random(12);
    for (const auto& size : kSizes) {
        const std::vector<float> src = random.floats(size.width * size.height, -5.0f, 5.0f);
        std::vector<float> squares(src.size());
        for (size_t i = 0; i < src.size(); ++i) squares[i] = src[i] * src[i];
        buildLineSet(*set_, size.width, size.height, 0.0f);
        for (const int r : {0, 1, 3}) {
            for (const bool zero : {false, true}) {
                std::vector<double> expected = reference2D(squares, size.width, size.height, r, zero);
                for (double& v : expected) v = 1.5 * std::sqrt(std::fabs(v));
                std::vector<float> a(src.size()), b(src.size());
                float* dst = a.data();
                float* tmp = b.data();
                localRms(*set_, src.data(), dst, tmp, r, zero, 1.5f);
                WorstError error;
                for (size_t i = 0; i < src.size(); ++i)
                    error.add(dst[i], expected[i], 1e-3 + expected[i], std::to_string(i));
                // The approximate square root keeps about 12 significant bits.
                EXPECT_LE(error.worst(), 1e-3) << describe(size.width, size.height, r, zero) << " " << error.text();
            }
        }
    }
    // Zeros stay zero.
    buildLineSet(*set_, 16, 4, 0.0f);
    // A square root formed as v times 1 / sqrt(v) would turn zero into 0 * infinity, which is NaN.
    // The exact comparison below rules that out.
    std::vector<float> zeros(64, 0.0f), a(64, NAN), b(64, NAN);
    float* dst = a.data();
    float* tmp = b.data();
    localRms(*set_, zeros.data(), dst, tmp, 1, false, 1.0f);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(dst[i], 0.0f) << i;
}

// The local RMS smoothed twice, by the one-pass kernel where the plane's rows hold its
// scratch (the taller planes here) and by the separate passes elsewhere (the short ones,
// and replicated edges), against the 2-D means taken twice in double.
TEST_P(BoxFilters, DoubleBoxRmsIsTheTwiceSmoothedRootMeanSquare) {
    test::Random random(13);
    const struct {
        int64_t width, height;
    } sizes[] = {{1, 1}, {3, 2}, {5, 3}, {12, 5}, {13, 9}, {16, 12}, {37, 19}, {4, 40}, {64, 48}};
    for (const auto& size : sizes) {
        const std::vector<float> src = random.floats(size.width * size.height, -5.0f, 5.0f);
        std::vector<float> squares(src.size());
        for (size_t i = 0; i < src.size(); ++i) squares[i] = src[i] * src[i];
        buildLineSet(*set_, size.width, size.height, 0.0f);
        for (const int r : {0, 1, 2, 4}) {
            for (const bool zero : {true, false}) {
                const std::vector<double> once = reference2D(squares, size.width, size.height, r, zero);
                // The second smoothing is applied to the mean squares, before the root. Taking the
                // root between the two passes would give a different result.
                std::vector<double> expected = reference2D(toFloat(once), size.width, size.height, r, zero);
                // A negative scale shows that its sign reaches the output. With r = 0 a sample of
                // 4 becomes -3, which is why the tolerance below uses the absolute value of the
                // expectation.
                for (double& v : expected) v = -0.75 * std::sqrt(std::fabs(v));
                // dst and the two scratch planes are three distinct buffers, and unlike with
                // localRms the result must end in dst itself, since the caller's pointers are
                // temporaries.
                std::vector<float> dst(src.size(), NAN), tmp(src.size(), NAN), tmp2(src.size(), NAN);
                doubleBoxRms(*set_, src.data(), dst.data(), tmp.data(), tmp2.data(), r, zero, -0.75f);
                WorstError error;
                for (size_t i = 0; i < src.size(); ++i)
                    error.add(dst[i], expected[i], 1e-3 + std::fabs(expected[i]), std::to_string(i));
                EXPECT_LE(error.worst(), 1e-3) << describe(size.width, size.height, r, zero) << " " << error.text();
            }
        }
    }
}

// The attenuation by the residual's local RMS, by the one-pass kernel (taller planes) and
// by the separate passes (short ones), against the formula in double.
TEST_P(BoxFilters, AttenuationByTheResidualRmsFollowsTheFormula) {
    test::Random random(14);
    for (const auto& size : kSizes) {
        const int64_t w = size.width, h = size.height;
        const std::vector<float> x = random.floats(w * h, -5.0f, 5.0f);
        std::vector<float> m = random.floats(w * h, -2.0f, 2.0f);
        // m is x plus an offset of at most 2 in magnitude, so the residual x - m stays small
        // whatever x is.
        for (size_t i = 0; i < m.size(); ++i) m[i] += x[i];
        std::vector<float> squares(x.size());
        for (size_t i = 0; i < x.size(); ++i) squares[i] = (x[i] - m[i]) * (x[i] - m[i]);
        // The function takes no radius or edge flag. The formula is checked with radius 1 and
        // zeros outside, so on the 1 x 1 plane the mean is the squared residual divided by 9.
        const std::vector<double> mean = reference2D(squares, w, h, 1, true);
        buildLineSet(*set_, w, h, 0.0f);
        std::vector<float> out(x.size(), NAN), tmp(x.size(), NAN), tmp2(x.size(), NAN);
        attenuateByResidualRms(*set_, x.data(), m.data(), out.data(), tmp.data(), tmp2.data(), 1.5f);
        WorstError error;
        for (size_t i = 0; i < x.size(); ++i) {
            const double e = std::sqrt(mean[i]) / 1.5;
            // Samples are only reduced where the local RMS exceeds the threshold of 1.5. An RMS of
            // 1.8 gives e = 1.2 and x / 1.44, while an RMS of 1.5 or less leaves x as it is.
            const double want = e > 1.0 ? x[i] / (e * e) : x[i];
            error.add(out[i], want, 1e-3 + std::fabs(want), std::to_string(i));
        }
        EXPECT_LE(error.worst(), 2e-3) << describe(w, h, 1, true) << " " << error.text();
    }
}

TEST_P(BoxFilters, MisusedBuffersAndRadiiAreReported) {
    // Must exist before the first bad call so that it sees the reports the count at the end relies
    // on.
    testing::FatalReportRecorder reports;
    buildLineSet(*set_, 8, 8, 0.5f);
    std::vector<float> a(64, 1.0f), b(64, 1.0f);
    EXPECT_THROW(boxAlongLines(*set_, a.data(), a.data(), 1, false), EngineError);
    EXPECT_THROW(boxRows(*set_, a.data(), a.data(), 1, false), EngineError);
    EXPECT_THROW(boxColumns(*set_, a.data(), b.data(), -1, false), EngineError);
    // Both pointers name the same buffer, which leaves boxMean2D without a separate scratch plane.
    float* dst = a.data();
    float* tmp = a.data();
    EXPECT_THROW(boxMean2D(*set_, b.data(), dst, tmp, 2, false), EngineError);
    std::vector<float> c(64, 1.0f);
    EXPECT_THROW(doubleBoxRms(*set_, b.data(), a.data(), c.data(), c.data(), 1, true, 1.0f), EngineError);
    // Five bad calls, five reports: each call must report once as well as throw.
    EXPECT_EQ(reports.reports().size(), 5u);
}

}  // namespace
}  // namespace brelka
