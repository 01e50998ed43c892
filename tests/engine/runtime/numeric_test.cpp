/*
 * Checks small numeric routines against values worked out by hand: determinants and linear systems
 * up to 6 x 6, polynomial fits, a clipped ramp, normal quantiles, a repeatable shuffle and sample
 * quantiles. Much of the weight is on input at the edges, such as sizes out of range, singular
 * systems, repeated x and empty sample sets, where a defined result is expected instead of NaN.
 * Output arrays are often filled with a marker value first, so that an entry left unwritten or
 * wrongly written shows up. The shuffle also supplies the unordered samples for the large quantile
 * test.
 */
#include "engine/runtime/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace brelka {
namespace {

// Fills from the top left corner and leaves the other entries zero. The indexes are not checked,
// so pass at most six rows of at most six values.
Matrix6 matrixOf(std::initializer_list<std::initializer_list<double>> rows) {
    Matrix6 m{};
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double v : row) m[i][j++] = v;
        ++i;
    }
    return m;
}

TEST(Determinant, TableOfCases) {
    struct Case {
        const char* name;
        Matrix6 m;
        int n;
        double det;
    };
    // A size outside 1 to 6 gives 0. In the leading block case only the first two rows and columns
    // count: 1 * 4 - 2 * 3 = -2, whatever the nines hold.
    const Case cases[] = {
        {"n = 0", matrixOf({{5}}), 0, 0.0},
        {"n < 0", matrixOf({{5}}), -3, 0.0},
        {"n > 6", matrixOf({{5}}), 7, 0.0},
        {"1 x 1", matrixOf({{-7.5}}), 1, -7.5},
        {"2 x 2", matrixOf({{3, 8}, {4, 6}}), 2, -14.0},
        {"3 x 3", matrixOf({{6, 1, 1}, {4, -2, 5}, {2, 8, 7}}), 3, -306.0},
        {"leading block only", matrixOf({{1, 2, 9}, {3, 4, 9}, {9, 9, 9}}), 2, -2.0},
        {"zero first column", matrixOf({{0, 1}, {0, 2}}), 2, 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(determinant(c.m, c.n), c.det) << c.name;

    // 6 x 6: upper triangular part plus a row swap gives -(product of the diagonal).
    Matrix6 m{};
    // Zeros below the diagonal make the determinant the product 1 * 2 * 3 * 4 * 5 * 6 = 720.
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) m[i][j] = (i == j) ? i + 1.0 : 0.5 * (i + j);
    EXPECT_DOUBLE_EQ(determinant(m, 6), 720.0);
    // Swapping two rows flips the sign. It also puts a zero at m[0][0], so an elimination that
    // divides by the first entry without exchanging rows would break down.
    std::swap(m[0], m[3]);
    EXPECT_DOUBLE_EQ(determinant(m, 6), -720.0);
}

TEST(SolveCramer, SolvesRegularSystems) {
    const Matrix6 m = matrixOf({{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}});
    const double b[] = {8, -11, -3};
    double x[3] = {9, 9, 9};
    ASSERT_TRUE(solveCramer(m, b, x, 3));
    EXPECT_NEAR(x[0], 2.0, 1e-12);
    EXPECT_NEAR(x[1], 3.0, 1e-12);
    EXPECT_NEAR(x[2], -1.0, 1e-12);
}

TEST(SolveCramer, ReportsSingularSystemsWithoutNaN) {
    struct Case {
        const char* name;
        Matrix6 m;
        int n;
    };
    // In the rounding case the exact determinant is 0.09 - 0.09 = 0, but these decimals have no
    // exact binary form, so a plain comparison with zero may miss it. In the tiny case the product
    // 1e-400 is too small for a double and becomes 0.
    const Case cases[] = {
        {"zero matrix", Matrix6{}, 3},
        {"equal rows", matrixOf({{1, 2}, {1, 2}}), 2},
        {"dependent rows with rounding", matrixOf({{3, 0.3}, {0.3, 0.03}}), 2},
        {"tiny determinant", matrixOf({{1e-200, 0}, {0, 1e-200}}), 2},
        {"n = 0", matrixOf({{1}}), 0},
        {"n = 7", matrixOf({{1}}), 7},
    };
    for (const Case& c : cases) {
        const double b[6] = {1, 2, 3, 4, 5, 6};
        double x[6] = {7, 7, 7, 7, 7, 7};
        EXPECT_FALSE(solveCramer(c.m, b, x, c.n)) << c.name;
        // In range the result is cleared; out of range nothing is written.
        const double expected = (c.n >= 1 && c.n <= 6) ? 0.0 : 7.0;
        // With n = 0 the loop has nothing to check; with n = 7 it checks that all six entries
        // still hold the marker 7.
        for (int i = 0; i < std::clamp(c.n, 0, 6); ++i) EXPECT_EQ(x[i], expected) << c.name;
        if (c.n > 6) {
            EXPECT_EQ(x[5], 7.0) << c.name;
        }
    }
    // Well-scaled small values are fine: only a determinant lost in rounding counts as zero.
    const Matrix6 small = matrixOf({{1e-100, 0}, {0, 1e-100}});
    const double b[2] = {1e-100, 2e-100};
    double x[2];
    ASSERT_TRUE(solveCramer(small, b, x, 2));
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 2.0);
}

TEST(FitPolynomial, RecoversExactPolynomials) {
    std::vector<double> x, y;
    for (int k = 0; k < 9; ++k) {
        x.push_back(k);
        y.push_back(1.5 - 0.25 * k + 0.125 * k * k);
    }
    double c[6];
    ASSERT_EQ(fitPolynomial(x.data(), y.data(), 9, c, 3), 3);
    // Coefficients come lowest power first, the order evalPolynomial reads them in.
    EXPECT_NEAR(c[0], 1.5, 1e-9);
    EXPECT_NEAR(c[1], -0.25, 1e-9);
    EXPECT_NEAR(c[2], 0.125, 1e-9);

    // Float samples, straight line over brightness-bucket centres.
    std::vector<float> xf, yf;
    for (int k = 0; k < 8; ++k) {
        xf.push_back(16.0f + 32.0f * k);
        yf.push_back(2.0f + 0.01f * xf.back());
    }
    ASSERT_EQ(fitPolynomial(xf.data(), yf.data(), 8, c, 2), 2);
    // The tolerances are wider than for the double samples, because the float inputs are
    // themselves rounded.
    EXPECT_NEAR(c[0], 2.0, 1e-5);
    EXPECT_NEAR(c[1], 0.01, 1e-7);
    EXPECT_NEAR(evalPolynomial(c, 2, 128.0), 3.28, 1e-5);
}

TEST(FitPolynomial, LeastSquaresLineThroughNoisyPoints) {
    const double x[] = {0, 1, 2, 3};
    const double y[] = {1, 3, 2, 5};  // slope 1.1, intercept 1.1
    double c[2];
    ASSERT_EQ(fitPolynomial(x, y, 4, c, 2), 2);
    // With mean x = 1.5 and mean y = 2.75, the slope is 5.5 / 5 = 1.1 and the intercept 2.75 - 1.1
    // * 1.5 = 1.1.
    EXPECT_NEAR(c[0], 1.1, 1e-12);
    EXPECT_NEAR(c[1], 1.1, 1e-12);
}

TEST(FitPolynomial, DegenerateSamplesFallBackToFewerTerms) {
    struct Case {
        const char* name;
        std::vector<double> x, y;
        int terms;
        int fitted;
        double c0, c1;
    };
    const Case cases[] = {
        {"all x = 0 counts 0^0 as 1", {0, 0, 0}, {1, 2, 6}, 3, 1, 3.0, 0.0},
        {"all x equal", {2.5, 2.5, 2.5, 2.5}, {1, 1, 2, 2}, 2, 1, 1.5, 0.0},
        {"all x equal, inexact", {0.1, 0.1, 0.1}, {4, 5, 6}, 2, 1, 5.0, 0.0},
        {"two distinct x for three terms", {0, 0, 1, 1}, {1, 1, 3, 3}, 3, 2, 1.0, 2.0},
        {"one sample", {4}, {7}, 3, 1, 7.0, 0.0},
        {"no samples", {}, {}, 3, 0, 0.0, 0.0},
        {"termCount 0", {1, 2}, {1, 2}, 0, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Six entries leave room for a marker behind the largest termCount used here, which is 3.
        double coefficients[6] = {9, 9, 9, 9, 9, 9};
        const int fitted = fitPolynomial(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), coefficients, c.terms);
        EXPECT_EQ(fitted, c.fitted);
        if (c.terms > 0) {
            EXPECT_NEAR(coefficients[0], c.c0, 1e-12);
        }
        if (c.terms > 1) {
            EXPECT_NEAR(coefficients[1], c.c1, 1e-12);
        }
        // Starts at 2 because the table's c0 and c1 already cover the first two. The terms that
        // were dropped must be set to 0, not left at the marker.
        for (int i = std::max(fitted, 2); i < c.terms; ++i) EXPECT_EQ(coefficients[i], 0.0);
        for (int i = 0; i < c.terms; ++i) EXPECT_TRUE(std::isfinite(coefficients[i]));
        EXPECT_EQ(coefficients[std::max(c.terms, 0)], 9.0);  // nothing written past termCount
    }
}

TEST(EvalPolynomial, CountsZeroToTheZeroAsOne) {
    const double c[] = {2, 3, 4};
    EXPECT_DOUBLE_EQ(evalPolynomial(c, 3, 0.0), 2.0);
    EXPECT_DOUBLE_EQ(evalPolynomial(c, 3, 2.0), 2 + 6 + 16);
    EXPECT_DOUBLE_EQ(evalPolynomial(c, 1, 5.0), 2.0);
    // No terms make an empty sum, so the value is 0 and not the first coefficient.
    EXPECT_DOUBLE_EQ(evalPolynomial(c, 0, 5.0), 0.0);
}

TEST(BlendFraction, TableOfCases) {
    struct Case {
        double a, b, c, expected;
    };
    // The results match 0.5 + (a - b) / (2 * b * c), clipped to 0 and 1. For a = 4.5, b = 4, c =
    // -0.25 that is 0.5 - 0.5 / 2 = 0.25. The ramp is centred on a = b and widens with b.
    const Case cases[] = {
        {0.0, 1.0, -0.25, 1.0},   {0.75, 1.0, -0.25, 1.0}, {1.0, 1.0, -0.25, 0.5},
        {1.25, 1.0, -0.25, 0.0},  {5.0, 1.0, -0.25, 0.0},  {1.5, 2.0, -0.25, 1.0},
        {2.0, 2.0, -0.25, 0.5},   {3.0, 4.0, -0.25, 1.0},  {4.5, 4.0, -0.25, 0.25},
        {10000, 0.1, -0.25, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(blendFraction(c.a, c.b, c.c), c.expected, 1e-12) << c.a << " " << c.b << " " << c.c;

    // b = 0 gives positive zero whatever the signs.
    for (double a : {-1.0, 1.0})
        for (double c : {-0.25, 0.25}) {
            const double r = blendFraction(a, 0.0, c);
            EXPECT_EQ(r, 0.0);
            // Needed besides the comparison, since -0.0 == 0.0 is true.
            EXPECT_FALSE(std::signbit(r));
        }
    EXPECT_EQ(blendFraction(0.0, 0.0, 0.0), 0.0);
    // An undefined ramp (c = 0 with a = b) answers 0, never NaN.
    EXPECT_EQ(blendFraction(1.0, 1.0, 0.0), 0.0);
    EXPECT_FALSE(std::signbit(blendFraction(-3.0, 1.0, -0.25)));
}

TEST(NormalQuantile, TableOfCases) {
    struct Case {
        double p, z, clamped;
    };
    // z belongs to p rounded to hundredths: 0.504 answers like 0.5, and 0.006 like 0.01. The
    // second result is p limited to 0 to 1 but not rounded, so 0.504 comes back unchanged. NaN is
    // treated as 0.
    const Case cases[] = {
        {-1.0, -2.5, 0.0},    {0.0, -2.5, 0.0},     {0.004, -2.5, 0.004}, {0.006, -2.326, 0.006},
        {0.01, -2.326, 0.01}, {0.05, -1.645, 0.05}, {0.5, 0.0, 0.5},      {0.504, 0.0, 0.504},
        {0.84, 0.994, 0.84},  {0.95, 1.645, 0.95},  {0.99, 2.326, 0.99},  {0.995, 2.5, 0.995},
        {1.0, 2.5, 1.0},      {7.0, 2.5, 1.0},      {NAN, -2.5, 0.0},
    };
    for (const Case& c : cases) {
        double clamped = -9;
        EXPECT_DOUBLE_EQ(normalQuantile(c.p, &clamped), c.z) << c.p;
        EXPECT_DOUBLE_EQ(clamped, c.clamped) << c.p;
    }
    // Symmetric and increasing.
    for (int k = 0; k <= 100; ++k) {
        EXPECT_DOUBLE_EQ(normalQuantile(k / 100.0), -normalQuantile((100 - k) / 100.0)) << k;
        if (k > 0) {
            // Strict growth holds only because the loop steps by whole hundredths; 0.5 and 0.504
            // give the same value.
            EXPECT_GT(normalQuantile(k / 100.0), normalQuantile((k - 1) / 100.0)) << k;
        }
    }
}

TEST(ShuffledIndices, FixedOrders) {
    struct Case {
        std::vector<int32_t> order;
    };
    // The order depends on the count alone, as no seed is passed in. These lists pin it down, so a
    // change in how the shuffle draws its numbers fails here even if it still yields valid
    // permutations.
    const std::vector<std::vector<int32_t>> cases = {
        {0},
        {0, 1},
        {1, 2, 4, 3, 0},
        {0, 3, 1, 6, 7, 8, 5, 4, 9, 2},
        {1, 14, 0, 6, 2, 12, 5, 4, 9, 15, 13, 7, 11, 8, 3, 10},
        {8, 6, 0, 5, 12, 10, 3, 4, 9, 14, 13, 7, 15, 2, 16, 11, 1},
    };
    for (const auto& expected : cases) {
        // -1 is not a valid index, so an entry the shuffle leaves out cannot go unnoticed.
        std::vector<int32_t> values(expected.size(), -1);
        shuffledIndices(values.data(), static_cast<int64_t>(values.size()));
        EXPECT_EQ(values, expected);
    }
    shuffledIndices(nullptr, 0);  // nothing to do

    // Large n stays a permutation.
    std::vector<int32_t> values(100000);
    shuffledIndices(values.data(), static_cast<int64_t>(values.size()));
    std::vector<int32_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> identity(values.size());
    std::iota(identity.begin(), identity.end(), 0);
    // Sorting to exactly 0 .. n - 1 proves that each index occurs once. The second check asks for
    // a real reordering, which would not hold for the smallest counts: one and two entries stay in
    // order.
    EXPECT_EQ(sorted, identity);
    EXPECT_NE(values, identity);
}

TEST(SampleQuantile, SmallSampleSets) {
    struct Case {
        const char* name;
        std::vector<float> values;
        double q;
        float expected;
    };
    // The quantile is interpolated on the count of samples at or below a value. For {0, 10} at
    // 0.66 the target is 1.32 samples; 0 accounts for 1 and 10 for 2, so the answer is 0.32 * 10 =
    // 3.2. The values need not be sorted.
    const Case cases[] = {
        {"no samples", {}, 0.66, 0.0f},
        {"one sample", {4.0f}, 0.66, 4.0f},
        {"all equal", {2.5f, 2.5f, 2.5f, 2.5f}, 0.66, 2.5f},
        {"1..10", {3, 1, 4, 10, 5, 9, 2, 6, 8, 7}, 0.66, 6.6f},
        {"1..10 at 0.5", {3, 1, 4, 10, 5, 9, 2, 6, 8, 7}, 0.5, 5.0f},
        {"1..10 at 0.55", {3, 1, 4, 10, 5, 9, 2, 6, 8, 7}, 0.55, 5.5f},
        // Between 1 (1 sample at or below) and 2 (5 samples): 3.96 samples at 1 + 2.96 / 4.
        {"ties", {1, 2, 2, 2, 2, 3}, 0.66, 1.74f},
        {"two values", {0, 10}, 0.66, 3.2f},
        {"q = 1 gives the largest", {3, 1, 4, 1, 5}, 1.0, 5.0f},
        {"q > 1 gives the largest", {3, 1, 4, 1, 5}, 1.5, 5.0f},
        {"q = 0 gives the smallest", {3, 1, 4, 1, 5}, 0.0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(sampleQuantile(c.values.data(), static_cast<int64_t>(c.values.size()), c.q), c.expected, 1e-5)
            << c.name;
    // Entry 3 is the shuffled 1..10 set; both functions must agree exactly on it, hence no
    // tolerance. Inserting a case above it would change which set is used.
    EXPECT_EQ(valueQuantile(cases[3].values.data(), 10, 0.66), sampleQuantile(cases[3].values.data(), 10, 0.66));
}

TEST(SampleQuantile, LargeSampleSetsUseTheSearchThreshold) {
    // 0..999 shuffled: about 660 samples lie at or below the answer.
    std::vector<float> values(1000);
    std::vector<int32_t> order(1000);
    shuffledIndices(order.data(), 1000);
    // Each value 0 to 999 occurs once, in mixed order, so the number of samples at or below v is
    // about v + 1.
    for (int i = 0; i < 1000; ++i) values[i] = static_cast<float>(order[i]);
    const float v = sampleQuantile(values.data(), 1000, 0.66);
    EXPECT_NEAR(v, 660.0f, 2.0f);

    // Equal samples answer their common value, not 0.
    std::vector<float> equal(200, 7.25f);
    EXPECT_EQ(sampleQuantile(equal.data(), 200, 0.66), 7.25f);

    // A skewed set: 50 zeros and 50 tens; 66 samples lie at or below any value in [10, ...).
    std::vector<float> skewed(100, 0.0f);
    std::fill(skewed.begin() + 50, skewed.end(), 10.0f);
    const float s = sampleQuantile(skewed.data(), 100, 0.66);
    // The target is 66 samples and the zeros supply only 50, so the answer has to reach 10.
    // Interpolating as for the small sets would give 16 / 50 * 10 = 3.2, so the two ways of
    // working differ visibly here.
    EXPECT_GE(s, 10.0f);
    EXPECT_LT(s, 10.1f);

    // At q = 1 the answer is exactly the largest sample, without the tolerance allowed at 0.66.
    EXPECT_EQ(sampleQuantile(values.data(), 1000, 1.0), 999.0f);
}

}  // namespace
}  // namespace brelka
