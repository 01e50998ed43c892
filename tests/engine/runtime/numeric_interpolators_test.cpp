/*
 * Feeds sample points to a piecewise linear and a cubic spline interpolator and compares the
 * values between, at and beyond the points. Both take their points through setup, which replaces
 * earlier ones and refuses unusable input, and both answer 0 while empty. They differ outside the
 * points: the linear model stays constant, while the spline carries on its end segments.
 */
#include "engine/runtime/numeric_interpolators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brelka {
namespace {

TEST(LinearInterpolator, BrightnessModelPoints) {
    std::vector<double> x, y;
    for (int k = 0; k < 8; ++k) {
        // The points lie at x = 16, 48, ... 240 with y = 1, 2, 5, ... 50. For x = 232, three
        // quarters of the way from 208 to 240, the result is 37 + 0.75 * 13 = 46.75.
        x.push_back((k + 0.5) * 32);
        y.push_back(1.0 + k * k);
    }
    LinearInterpolator<double> model;
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(model.value(100.0), 0.0);
    ASSERT_TRUE(model.setup(x.data(), y.data(), 8));
    EXPECT_EQ(model.size(), 8);
    struct Case {
        double x, y;
    };
    const Case cases[] = {
        {16, 1}, {48, 2}, {32, 1.5}, {40, 1.75}, {240, 50}, {232, 46.75},
        {0, 1},  {-5, 1}, {256, 50}, {1e9, 50},  // constant beyond the ends
    };
    for (const Case& c : cases) EXPECT_NEAR(model.value(c.x), c.y, 1e-12) << c.x;
}

TEST(LinearInterpolator, RejectsUnusablePointsAndReplacesOnSetup) {
    const double x[] = {0, 1, 1};
    const double y[] = {0, 1, 2};
    LinearInterpolator<double> model;
    // Two points at the same x would give a segment of zero width to divide by.
    EXPECT_FALSE(model.setup(x, y, 3));  // x not strictly increasing
    EXPECT_TRUE(model.empty());
    const double nanY[] = {0, NAN};
    EXPECT_FALSE(model.setup(x, nanY, 2));
    EXPECT_FALSE(model.setup(x, y, -1));
    // The same arrays work with a count of 2, which leaves out the repeated x.
    ASSERT_TRUE(model.setup(x, y, 2));
    EXPECT_DOUBLE_EQ(model.value(0.25), 0.25);
    const double x2[] = {5};
    const double y2[] = {3};
    ASSERT_TRUE(model.setup(x2, y2, 1));
    EXPECT_DOUBLE_EQ(model.value(-100.0), 3.0);
    EXPECT_DOUBLE_EQ(model.value(100.0), 3.0);
}

TEST(SplineInterpolator, PassesThroughEveryKnot) {
    const double x[] = {0, 1, 2.5, 3, 7};
    const double y[] = {2, -1, 4, 4, 0.5};
    SplineInterpolator<double> spline;
    ASSERT_TRUE(spline.setup(x, y, 5));
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(spline.value(x[i]), y[i], 1e-12) << i;
    // Continuous across knots.
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(spline.value(x[i] - 1e-9), spline.value(x[i] + 1e-9), 1e-6) << i;
}

TEST(SplineInterpolator, NaturalCubicValues) {
    // Through (0, 0), (1, 1), (2, 0): m1 = -3, first segment 1.5 t - 0.5 t^3.
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 0};
    SplineInterpolator<double> spline;
    ASSERT_TRUE(spline.setup(x, y, 3));
    // 1.5 * 0.5 - 0.5 * 0.125 = 0.6875; the samples are symmetric about x = 1, so 1.5 gives the
    // same.
    EXPECT_NEAR(spline.value(0.5), 0.6875, 1e-12);
    EXPECT_NEAR(spline.value(1.5), 0.6875, 1e-12);
    // Before the first knot the first segment's cubic continues.
    EXPECT_NEAR(spline.value(-1.0), -1.5 + 0.5, 1e-12);

    // Straight-line samples give the line everywhere, also beyond the knots.
    const double lx[] = {0, 2, 3, 10};
    const double ly[] = {1, 5, 7, 21};
    ASSERT_TRUE(spline.setup(lx, ly, 4));
    // -2 and 12 lie outside the knots, where the line must go on instead of levelling off.
    for (double v : {-2.0, 0.0, 1.0, 2.5, 9.0, 12.0}) EXPECT_NEAR(spline.value(v), 1 + 2 * v, 1e-12) << v;
}

TEST(SplineInterpolator, FewSamples) {
    SplineInterpolator<double> spline;
    EXPECT_EQ(spline.value(1.0), 0.0);
    const double x1[] = {4};
    const double y1[] = {2.5};
    ASSERT_TRUE(spline.setup(x1, y1, 1));
    for (double v : {-1e6, 0.0, 4.0, 1e6}) EXPECT_EQ(spline.value(v), 2.5) << v;
    const double x2[] = {0, 4};
    const double y2[] = {0, 2};
    ASSERT_TRUE(spline.setup(x2, y2, 2));
    EXPECT_NEAR(spline.value(1.0), 0.5, 1e-12);
    // A count of 0 is accepted and empties the spline, unlike the unordered x below, which setup
    // refuses.
    ASSERT_TRUE(spline.setup(x2, y2, 0));
    EXPECT_TRUE(spline.empty());
    const double bad[] = {1, 0};
    EXPECT_FALSE(spline.setup(bad, y2, 2));
    EXPECT_TRUE(spline.empty());
}

TEST(SplineInterpolator, CopiesOwnTheirSamples) {
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 0};
    SplineInterpolator<double> a;
    ASSERT_TRUE(a.setup(x, y, 3));
    SplineInterpolator<double> b = a;
    const double y2[] = {5, 5, 5};
    ASSERT_TRUE(a.setup(x, y2, 3));
    // Setting up a again must not reach b, which still answers from the samples it was copied
    // with.
    EXPECT_NEAR(b.value(0.5), 0.6875, 1e-12);
    EXPECT_NEAR(a.value(0.5), 5.0, 1e-12);
}

}  // namespace
}  // namespace brelka
