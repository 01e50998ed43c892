/*
 * Compares plane expansion, band split and reduction with plain double precision formulas, and
 * checks decimation, mask expansion and region placement sample by sample. Expansion doubles a
 * coarse plane and can add one column and one row for odd fine sizes; the band is the fine plane
 * minus that expansion. Reduction goes the other way, through a 3 x 3 mean and 2 x 2 means. The
 * TEST_P cases run once per KernelWidthScope parameter, the others once. Bad arguments must throw
 * EngineError and leave one report each.
 */
#include "engine/filter/planes/plane_resample.h"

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

// Bilinear sampling at ((j - 0.5) / 2, (i - 0.5) / 2) with clamped sample indices, in
// double: the expansion as a formula, independent of its two implementations.
std::vector<double> referenceExpand(const std::vector<float>& coarse, int64_t cw, int64_t ch, bool extraColumn,
                                    bool extraRow) {
    const int64_t fw = 2 * cw + extraColumn, fh = 2 * ch + extraRow;
    // Clamping makes the samples beyond an edge equal to the edge sample. It needs at least one
    // column and one row, so the empty coarse planes are tested without this function.
    auto value = [&](int64_t x, int64_t y) {
        return double{coarse[static_cast<size_t>(std::clamp<int64_t>(y, 0, ch - 1) * cw +
                                                 std::clamp<int64_t>(x, 0, cw - 1))]};
    };
    std::vector<double> out(static_cast<size_t>(fw * fh));
    for (int64_t i = 0; i < fh; ++i) {
        const double v = (i - 0.5) / 2;
        // Must round down, not towards zero: for i = 0, v is -0.25, giving y = -1 and fy = 0.75,
        // and both clamped rows are row 0. Truncation would give y = 0 and fy = -0.25, which
        // extrapolates.
        const int64_t y = static_cast<int64_t>(std::floor(v));
        const double fy = v - y;
        for (int64_t j = 0; j < fw; ++j) {
            const double u = (j - 0.5) / 2;
            const int64_t x = static_cast<int64_t>(std::floor(u));
            const double fx = u - x;
            // Away from the borders the weights alternate between 3/4 and 1/4: column 1 has u =
            // 0.25 and takes 0.75 of coarse column 0 and 0.25 of column 1, column 2 has u = 0.75
            // and takes the reverse.
            out[static_cast<size_t>(i * fw + j)] =
                (1 - fy) * ((1 - fx) * value(x, y) + fx * value(x + 1, y)) +
                fy * ((1 - fx) * value(x, y + 1) + fx * value(x + 1, y + 1));
        }
    }
    return out;
}

// 3 x 3 mean with replicated borders, then 2 x 2 means, in double.
std::vector<double> referenceReduce(const std::vector<float>& fine, int64_t w, int64_t h) {
    std::vector<double> box(fine.size());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double sum = 0;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx)
                    sum += fine[static_cast<size_t>(std::clamp<int64_t>(y + dy, 0, h - 1) * w +
                                                    std::clamp<int64_t>(x + dx, 0, w - 1))];
            // The divisor stays 9 at the borders too, because clamped neighbours are counted again
            // instead of being left out.
            box[static_cast<size_t>(y * w + x)] = sum / 9;
        }
    // An odd last column or row gets no output sample of its own, but it still contributes through
    // the box: with w = 3 the single output column averages box columns 0 and 1, and box column 1
    // reads fine column 2. A width or height of 1 gives an empty result.
    std::vector<double> out(static_cast<size_t>((w / 2) * (h / 2)));
    for (int64_t y = 0; y < h / 2; ++y)
        for (int64_t x = 0; x < w / 2; ++x) {
            const auto b = [&](int64_t xx, int64_t yy) { return box[static_cast<size_t>(yy * w + xx)]; };
            out[static_cast<size_t>(y * (w / 2) + x)] =
                (b(2 * x, 2 * y) + b(2 * x + 1, 2 * y) + b(2 * x, 2 * y + 1) + b(2 * x + 1, 2 * y + 1)) / 4;
        }
    return out;
}

// Walks the length of expected, so got must hold at least that many samples, and a sentinel behind
// them is not compared. One assertion on the worst error replaces one per sample, and the text
// names the place.
void expectClose(const float* got, const std::vector<double>& expected, double tolerance, const std::string& what) {
    WorstError error;
    for (size_t i = 0; i < expected.size(); ++i) error.add(got[i], expected[i], 1.0, what + " i=" + std::to_string(i));
    EXPECT_LE(error.worst(), tolerance) << error.text();
}

std::string sizeText(int64_t w, int64_t h, bool ec, bool er) {
    return std::to_string(w) + "x" + std::to_string(h) + (ec ? " +column" : "") + (er ? " +row" : "");
}

class PlaneResample : public ::testing::TestWithParam<bool> {
protected:
    // Built before the test body and destroyed after it, so the whole body runs under the chosen
    // parameter.
    KernelWidthScope width_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(KernelWidths, PlaneResample, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Widest" : "FourWide"; });

// Coarse sizes: scalar planes (narrower than 4 or a single row) and vector planes whose
// width is or is not a multiple of the strips.
const struct {
    int64_t width, height;
} kCoarseSizes[] = {{1, 1}, {3, 1}, {2, 5}, {3, 4}, {40, 1}, {4, 2}, {4, 4}, {5, 3}, {9, 7}, {13, 6}, {16, 9}, {17, 2}};

TEST_P(PlaneResample, ExpansionIsBilinearWithClampedBorders) {
    test::Random random(1);
    for (const auto& size : kCoarseSizes) {
        const std::vector<float> coarse = random.floats(size.width * size.height, -5.0f, 5.0f);
        for (const bool ec : {false, true}) {
            for (const bool er : {false, true}) {
                // Twelve sizes with four combinations of extra column and row give 48 planes; the
                // smallest, 1 x 1, expands to between 2 x 2 and 3 x 3.
                const std::vector<double> expected = referenceExpand(coarse, size.width, size.height, ec, er);
                std::vector<float> fine(expected.size() + 1, NAN);
                fine.back() = 12345.0f;  // nothing is written past the plane
                expandPlane(coarse.data(), fine.data(), size.width, size.height, ec, er);
                expectClose(fine.data(), expected, 1e-5, sizeText(size.width, size.height, ec, er));
                EXPECT_EQ(fine.back(), 12345.0f);
            }
        }
    }
}

TEST_P(PlaneResample, OddWidthRepeatsTheLastColumnAndRow) {
    test::Random random(2);
    for (const auto& size : {std::pair<int64_t, int64_t>{4, 3}, {3, 3}}) {  // vector and scalar planes
        const auto [cw, ch] = size;
        const std::vector<float> coarse = random.floats(cw * ch, -5.0f, 5.0f);
        const int64_t fw = 2 * cw + 1, fh = 2 * ch + 1;
        std::vector<float> fine(static_cast<size_t>(fw * fh), NAN);
        expandPlane(coarse.data(), fine.data(), cw, ch, true, true);
        // For cw = 4 the last two columns, 7 and 8, sample at u = 3.25 and 3.75. Both lie between
        // coarse column 3 and its clamped copy, so the weights do not matter and the values must
        // be equal exactly.
        for (int64_t y = 0; y < fh; ++y)
            EXPECT_EQ(fine[y * fw + fw - 1], fine[y * fw + fw - 2]) << "row " << y;
        for (int64_t x = 0; x < fw; ++x)
            EXPECT_EQ(fine[(fh - 1) * fw + x], fine[(fh - 2) * fw + x]) << "column " << x;
    }
}

TEST_P(PlaneResample, ConstantPlaneExpandsToItselfWithAZeroBand) {
    for (const auto& size : kCoarseSizes) {
        for (const float value : {1.0f, 117.25f, -3.3f}) {
            const std::vector<float> coarse(static_cast<size_t>(size.width * size.height), value);
            const int64_t fw = 2 * size.width + 1, fh = 2 * size.height + 1;
            const std::vector<float> fine(static_cast<size_t>(fw * fh), value);
            std::vector<float> expanded(fine.size(), NAN), band(fine.size(), NAN);
            expandPlane(coarse.data(), expanded.data(), size.width, size.height, true, true);
            splitBand(coarse.data(), fine.data(), band.data(), size.width, size.height, true, true);
            const std::string what = sizeText(size.width, size.height, true, true) + " of " + std::to_string(value);
            // The bilinear weights sum to one, so a constant must come back. The tolerance scales
            // with the magnitude because float rounding does, and fabs keeps it positive for -3.3.
            expectClose(expanded.data(), std::vector<double>(fine.size(), value), 1e-6 * std::fabs(value), what);
            expectClose(band.data(), std::vector<double>(fine.size(), 0.0), 1e-6 * std::fabs(value), "band " + what);
        }
    }
}

TEST_P(PlaneResample, BandIsFineMinusTheExpansion) {
    test::Random random(3);
    for (const auto& size : kCoarseSizes) {
        for (const bool ec : {false, true}) {
            for (const bool er : {false, true}) {
                const int64_t fw = 2 * size.width + ec, fh = 2 * size.height + er;
                const std::vector<float> coarse = random.floats(size.width * size.height, -5.0f, 5.0f);
                const std::vector<float> fine = random.floats(fw * fh, -5.0f, 5.0f);
                std::vector<double> expected = referenceExpand(coarse, size.width, size.height, ec, er);
                // Turns the reference expansion into the reference band in place, using the float
                // input that splitBand also gets.
                for (size_t i = 0; i < expected.size(); ++i) expected[i] = fine[i] - expected[i];
                std::vector<float> band(fine.size() + 1, NAN);
                band.back() = 12345.0f;
                splitBand(coarse.data(), fine.data(), band.data(), size.width, size.height, ec, er);
                // Twice the tolerance of the expansion alone, as the subtraction adds its own
                // rounding to that of the expansion.
                expectClose(band.data(), expected, 2e-5, "band " + sizeText(size.width, size.height, ec, er));
                EXPECT_EQ(band.back(), 12345.0f);
            }
        }
    }
}

TEST_P(PlaneResample, EmptyCoarsePlaneExpandsToZeros) {
    // The level below a single pixel has no samples: the band keeps the whole pixel.
    const float fine = 42.0f;
    float expanded = NAN, band = NAN;
    // 2 * 0 + 1 makes a fine plane of one pixel. There is no coarse sample to read, so the null
    // source must not be touched and the prediction is zero.
    expandPlane(nullptr, &expanded, 0, 0, true, true);
    splitBand(nullptr, &fine, &band, 0, 0, true, true);
    EXPECT_EQ(expanded, 0.0f);
    EXPECT_EQ(band, 42.0f);
    // The NaN fill compares unequal to zero, so a sample that was skipped fails the loop below.
    std::vector<float> column(6, NAN);  // 0 x 3 coarse columns to a 1 x 6 plane
    expandPlane(nullptr, column.data(), 0, 3, true, false);
    for (const float v : column) EXPECT_EQ(v, 0.0f);
}

TEST_P(PlaneResample, ReductionIsTheBoxMeanDecimated) {
    test::Random random(4);
    const struct {
        int64_t width, height;
    } sizes[] = {{1, 1}, {2, 2}, {3, 5}, {7, 1}, {1, 9}, {4, 2}, {9, 7}, {16, 16}, {37, 23}, {64, 3}};
    for (const auto& size : sizes) {
        const std::vector<float> fine = random.floats(size.width * size.height, -5.0f, 5.0f);
        const std::vector<double> expected = referenceReduce(fine, size.width, size.height);
        auto set = std::make_unique<LineSet>();
        // Angle 0 gives the horizontal line set. reducePlane takes no size arguments, so the set
        // has to be rebuilt for each plane size.
        buildLineSet(*set, size.width, size.height, 0.0f);
        std::vector<float> scratch(fine.size(), NAN), coarse(expected.size() + 1, NAN);
        // For sizes such as 7 x 1 or 1 x 9 the result is empty, and this marker at index 0 is then
        // the one thing checked.
        coarse.back() = 12345.0f;
        reducePlane(*set, fine.data(), coarse.data(), scratch.data());
        expectClose(coarse.data(), expected, 1e-5, sizeText(size.width, size.height, false, false));
        EXPECT_EQ(coarse.back(), 12345.0f);
        // The coarse plane may be the scratch plane.
        reducePlane(*set, fine.data(), scratch.data(), scratch.data());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(scratch[i], coarse[i]) << i;
    }
}

TEST_P(PlaneResample, SmoothRampSurvivesReductionAndExpansion) {
    const int64_t w = 64, h = 48;
    const double sx = 0.3, sy = 0.2;
    std::vector<float> fine(static_cast<size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) fine[y * w + x] = static_cast<float>(10 + sx * x + sy * y);
    auto set = std::make_unique<LineSet>();
    buildLineSet(*set, w, h, 0.0f);
    std::vector<float> scratch(fine.size()), coarse(static_cast<size_t>((w / 2) * (h / 2))), back(fine.size());
    reducePlane(*set, fine.data(), coarse.data(), scratch.data());
    // The two sampling grids cancel out: coarse column X averages fine columns 2X and 2X + 1 and
    // so stands for 2X + 0.5. Fine column 10 takes 0.25 of coarse column 4 (8.5) and 0.75 of
    // column 5 (10.5), which is 10 again.
    expandPlane(coarse.data(), back.data(), w / 2, h / 2, false, false);
    WorstError inside, everywhere;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const std::string where = std::to_string(x) + "," + std::to_string(y);
            everywhere.add(back[y * w + x], fine[y * w + x], 1.0, where);
            // Three pixels are left out per side because coarse column 0 is bent by the replicated
            // border and feeds fine columns 0, 1 and 2; column 3 reads coarse columns 1 and 2. The
            // other sides behave alike.
            if (x >= 3 && x < w - 3 && y >= 3 && y < h - 3) inside.add(back[y * w + x], fine[y * w + x], 1.0, where);
        }
    // A linear ramp is reproduced away from the borders; the replicated and clamped borders
    // bend it by less than one step (two thirds of a step in the corner pixel).
    EXPECT_LE(inside.worst(), 1e-4) << inside.text();
    // In the top left corner the box means along x are 1/3 and 1 step, so the coarse sample lies
    // 2/3 of a step off. With both axes that is 2/3 * 0.5 = 0.333, just below the limit of 0.35.
    EXPECT_LE(everywhere.worst(), 0.7 * (sx + sy)) << everywhere.text();
}

TEST(PlaneDecimation, SumsTopLeftTopRightBottomLeftBottomRight) {
    test::Random random(5);
    const int64_t w = 7, h = 5;  // the last column and row are dropped
    const std::vector<float> src = random.floats(w * h, -1e6f, 1e6f);
    std::vector<float> dst(static_cast<size_t>(3 * 2), NAN);
    decimateRows(src.data(), dst.data(), w, h);
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < 3; ++x) {
            const float* top = src.data() + 2 * y * w + 2 * x;
            // The parentheses fix the order of the float additions. Float addition is not
            // associative, and with values up to a million another order could round differently
            // and break the exact comparison.
            const float expected = (((top[0] + top[1]) + top[w]) + top[w + 1]) * 0.25f;
            EXPECT_EQ(dst[y * 3 + x], expected) << x << "," << y;
        }
    std::vector<float> inPlace = src;
    // The result for block (x, y) lands at index 3y + x, never behind its first source sample at
    // 14y + 2x, so the front of the buffer can take the output.
    decimateRows(inPlace.data(), inPlace.data(), w, h);
    for (size_t i = 0; i < dst.size(); ++i) EXPECT_EQ(inPlace[i], dst[i]) << i;
    const float rows[] = {1, 2, 3, 4, 5, 6, 7, 8};
    float out[2];
    decimateRows(rows, out, 4, 2);
    // (1 + 2 + 5 + 6) / 4 = 3.5, and the second block gives (3 + 4 + 7 + 8) / 4 = 5.5.
    EXPECT_EQ(out[0], 3.5f);
    EXPECT_EQ(out[1], 5.5f);
}

TEST(PlaneResampleChecks, BandOverItsInputIsReported) {
    testing::FatalReportRecorder reports;
    std::vector<float> coarse(16, 1.0f), fine(64, 1.0f);
    // Here the band shares the buffer of the fine plane, which is refused; the next call fails on
    // its negative width.
    EXPECT_THROW(splitBand(coarse.data(), fine.data(), fine.data(), 4, 4, false, false), EngineError);
    EXPECT_THROW(expandPlane(coarse.data(), fine.data(), -1, 4, false, false), EngineError);
    EXPECT_EQ(reports.reports().size(), 2u);
}

TEST(MaskExpansion, EveryByteFillsATwoByTwoBlock) {
    const uint8_t src[] = {1, 2, 3,
                           4, 5, 6};
    std::vector<uint8_t> dst(7 * 5, 0xEE);
    // 3 x 2 doubles to 6 x 4, and the two flags add a seventh column and a fifth row that repeat
    // the last byte.
    expandMask(src, dst.data(), 3, 2, true, true);
    const uint8_t expected[] = {1, 1, 2, 2, 3, 3, 3,
                                1, 1, 2, 2, 3, 3, 3,
                                4, 4, 5, 5, 6, 6, 6,
                                4, 4, 5, 5, 6, 6, 6,
                                4, 4, 5, 5, 6, 6, 6};
    EXPECT_EQ(dst, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
    std::vector<uint8_t> even(6 * 4, 0xEE);
    expandMask(src, even.data(), 3, 2, false, false);
    EXPECT_EQ(even[5], 3);
    EXPECT_EQ(even[23], 6);
    uint8_t single = 0xEE;
    // An empty mask with both flags set still fills one byte, and it becomes 0 as there is nothing
    // to repeat.
    expandMask(nullptr, &single, 0, 0, true, true);
    EXPECT_EQ(single, 0);
}

TEST(RegionPlacement, WholePlaneIsCopiedAndNothingZeroed) {
    test::Random random(6);
    // Values from 1 to 2 are never zero, so a sample that was wrongly cleared shows up.
    const std::vector<float> src = random.floats(9 * 5, 1.0f, 2.0f);
    std::vector<float> dst(src.size(), NAN);
    placeRegion(src.data(), dst.data(), 9, 5, LevelRect{0, 0, 9, 5}, sizeof(float));
    EXPECT_EQ(dst, src);
}

TEST(RegionPlacement, RegionLandsInPlaceAndEverythingElseIsZero) {
    const int64_t pw = 7, ph = 6;
    const LevelRect region{2, 1, 4, 3};  // top, left, width, height
    for (const int64_t elementSize : {int64_t{4}, int64_t{1}, int64_t{3}}) {
        std::vector<uint8_t> src(static_cast<size_t>(region.width * region.height * elementSize));
        // At most 4 * 3 * 4 = 48 bytes, so the values stay distinct and differ from both the zero
        // fill and the 0xEE marker.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);
        // Apart from the plane, and at the start of the plane's own buffer.
        for (const bool inPlace : {false, true}) {
            std::vector<uint8_t> dst(static_cast<size_t>(pw * ph * elementSize), 0xEE);
            const void* from = src.data();
            if (inPlace) {
                // The packed region takes elements 0 to 11, inside the top two plane rows that
                // must end up zero. Clearing those rows before the samples have moved would
                // destroy the source.
                std::memcpy(dst.data(), src.data(), src.size());
                from = dst.data();
            }
            placeRegion(from, dst.data(), pw, ph, region, elementSize);
            for (int64_t y = 0; y < ph; ++y)
                for (int64_t x = 0; x < pw; ++x)
                    for (int64_t b = 0; b < elementSize; ++b) {
                        const bool inside = y >= region.top && y < region.top + region.height && x >= region.left &&
                                            x < region.left + region.width;
                        // Read from src and not from the shared buffer, which the call has
                        // overwritten. Region sample (0, 0) belongs at plane element 2 * 7 + 1 =
                        // 15.
                        const uint8_t expected =
                            inside ? src[((y - region.top) * region.width + (x - region.left)) * elementSize + b] : 0;
                        ASSERT_EQ(dst[(y * pw + x) * elementSize + b], expected)
                            << "size " << elementSize << (inPlace ? " in place" : "") << " at " << x << "," << y;
                    }
        }
    }
}

TEST(RegionPlacement, RegionOutsideThePlaneIsReported) {
    testing::FatalReportRecorder reports;
    std::vector<float> src(100), dst(100, 7.0f);
    // In order: 11 columns in a plane of 10, a negative top, columns 8 to 10, rows 9 to 10, and a
    // negative width.
    const LevelRect bad[] = {{0, 0, 11, 1}, {-1, 0, 2, 2}, {0, 8, 3, 1}, {9, 0, 1, 2}, {0, 0, -1, 1}};
    for (const LevelRect& region : bad)
        EXPECT_THROW(placeRegion(src.data(), dst.data(), 10, 10, region, sizeof(float)), EngineError);
    EXPECT_EQ(reports.reports().size(), std::size(bad));
    EXPECT_EQ(dst, std::vector<float>(100, 7.0f));  // nothing was written
    // An empty region at the far corner is still valid. It comes after the comparison above
    // because an accepted call clears the plane outside its region.
    EXPECT_NO_THROW(placeRegion(src.data(), dst.data(), 10, 10, LevelRect{10, 10, 0, 0}, sizeof(float)));
}

}  // namespace
}  // namespace brelka
