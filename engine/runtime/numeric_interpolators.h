// Interpolators over (x, y) sample points: piecewise linear and natural cubic spline.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace brelka {

namespace interpolator_detail {

// True when n samples are usable: finite values, x strictly increasing.
template <typename T>
bool validSamples(const T* x, const T* y, int n) {
    if (n < 0 || (n > 0 && (!x || !y))) return false;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
        if (i > 0 && !(x[i] > x[i - 1])) return false;
    }
    return true;
}

// Index of the segment whose left knot is the last knot below x; the first segment for x at
// or before the first knot, the last segment beyond the last knot.
template <typename T>
size_t segmentFor(const std::vector<T>& knots, T x) {
    const auto firstNotBelow = std::lower_bound(knots.begin(), knots.end(), x);
    const auto below = static_cast<size_t>(firstNotBelow - knots.begin());
    const size_t segments = knots.size() - 1;
    return below == 0 ? 0 : std::min(below - 1, segments - 1);
}

}  // namespace interpolator_detail

// Straight lines between the points; constant beyond the first and the last point.
template <typename T>
class LinearInterpolator {
public:
    // Replaces the points by copies of x[0..n-1], y[0..n-1] (x strictly increasing). Answers
    // false and holds no points when the points are not usable.
    bool setup(const T* x, const T* y, int n) {
        x_.clear();
        y_.clear();
        if (!interpolator_detail::validSamples(x, y, n)) return false;
        x_.assign(x, x + n);
        y_.assign(y, y + n);
        return true;
    }

    bool empty() const { return x_.empty(); }
    int size() const { return static_cast<int>(x_.size()); }

    // 0 without points; the point's y with one point.
    T value(T x) const {
        if (x_.empty()) return T(0);
        if (x <= x_.front()) return y_.front();
        if (x >= x_.back()) return y_.back();
        const size_t i = interpolator_detail::segmentFor(x_, x);
        const T fraction = (x - x_[i]) / (x_[i + 1] - x_[i]);
        return y_[i] + fraction * (y_[i + 1] - y_[i]);
    }

private:
    std::vector<T> x_;
    std::vector<T> y_;
};

// Natural cubic spline through every point (second derivative 0 at both ends). Two points
// give a straight line, one point a horizontal line. Beyond the knots the end segments'
// cubics continue.
template <typename T>
class SplineInterpolator {
public:
    // Replaces the samples by copies of x[0..n-1], y[0..n-1] (x strictly increasing) and
    // computes the spline. Answers false and holds no samples when they are not usable.
    bool setup(const T* x, const T* y, int n) {
        x_.clear();
        segments_.clear();
        if (!interpolator_detail::validSamples(x, y, n)) return false;
        if (n == 0) return true;
        x_.assign(x, x + n);
        if (n == 1) {
            segments_.push_back({y[0], T(0), T(0), T(0)});
            return true;
        }
        // Second derivatives m_i from the tridiagonal system
        // h_{i-1} m_{i-1} + 2 (h_{i-1} + h_i) m_i + h_i m_{i+1} = 6 (s_i - s_{i-1}), m_0 = m_{n-1} = 0.
        std::vector<T> h(n - 1), slope(n - 1), m(n, T(0));
        for (int i = 0; i + 1 < n; ++i) {
            h[i] = x[i + 1] - x[i];
            slope[i] = (y[i + 1] - y[i]) / h[i];
        }
        if (n > 2) {
            std::vector<T> diagonal(n, T(0)), rhs(n, T(0));
            for (int i = 1; i + 1 < n; ++i) {
                diagonal[i] = T(2) * (h[i - 1] + h[i]);
                rhs[i] = T(6) * (slope[i] - slope[i - 1]);
            }
            for (int i = 2; i + 1 < n; ++i) {  // forward elimination
                const T factor = h[i - 1] / diagonal[i - 1];
                diagonal[i] -= factor * h[i - 1];
                rhs[i] -= factor * rhs[i - 1];
            }
            for (int i = n - 2; i >= 1; --i) m[i] = (rhs[i] - h[i] * m[i + 1]) / diagonal[i];
        }
        segments_.resize(n - 1);
        for (int i = 0; i + 1 < n; ++i) {
            segments_[i] = {y[i], slope[i] - h[i] * (T(2) * m[i] + m[i + 1]) / T(6), m[i] / T(2),
                            (m[i + 1] - m[i]) / (T(6) * h[i])};
        }
        return true;
    }

    bool empty() const { return x_.empty(); }
    int size() const { return static_cast<int>(x_.size()); }

    // 0 without samples; the sample's y for any x with one sample.
    T value(T x) const {
        if (x_.empty()) return T(0);
        if (x_.size() == 1) return segments_[0].a;
        const size_t i = interpolator_detail::segmentFor(x_, x);
        const Segment& s = segments_[i];
        const T dx = x - x_[i];
        return s.a + dx * (s.b + dx * (s.c + dx * s.d));
    }

private:
    // y = a + b dx + c dx^2 + d dx^3 with dx measured from the segment's left knot.
    struct Segment {
        T a, b, c, d;
    };
    std::vector<T> x_;
    std::vector<Segment> segments_;
};

}  // namespace brelka
