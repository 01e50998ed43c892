#include "engine/runtime/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace brelka {
namespace {

// Standard normal quantiles z(k / 100) to three decimals; the end entries stand for the tails.
constexpr std::array<double, 101> kNormalQuantiles = {
    -2.5,   -2.326, -2.054, -1.881, -1.751, -1.645, -1.555, -1.476, -1.405, -1.341, -1.282,
    -1.227, -1.175, -1.126, -1.080, -1.036, -0.994, -0.954, -0.915, -0.878, -0.842, -0.806,
    -0.772, -0.739, -0.706, -0.674, -0.643, -0.613, -0.583, -0.553, -0.524, -0.496, -0.468,
    -0.440, -0.412, -0.385, -0.358, -0.332, -0.305, -0.279, -0.253, -0.228, -0.202, -0.176,
    -0.151, -0.126, -0.100, -0.075, -0.050, -0.025, 0.000,  0.025,  0.050,  0.075,  0.100,
    0.126,  0.151,  0.176,  0.202,  0.228,  0.253,  0.279,  0.305,  0.332,  0.358,  0.385,
    0.412,  0.440,  0.468,  0.496,  0.524,  0.553,  0.583,  0.613,  0.643,  0.674,  0.706,
    0.739,  0.772,  0.806,  0.842,  0.878,  0.915,  0.954,  0.994,  1.036,  1.080,  1.126,
    1.175,  1.227,  1.282,  1.341,  1.405,  1.476,  1.555,  1.645,  1.751,  1.881,  2.054,
    2.326,  2.5,
};

// Laplace expansion along column `col` over the listed rows. `magnitude` receives the same
// expansion over absolute values: the size of the terms that cancel, which bounds the
// rounding error of the determinant.
double expand(const Matrix6& m, const int* rows, int n, int col, double& magnitude) {
    if (n == 1) {
        magnitude = std::fabs(m[rows[0]][col]);
        return m[rows[0]][col];
    }
    double sum = 0.0;
    double sign = 1.0;
    magnitude = 0.0;
    int minor[kMaxPolynomialTerms];
    for (int i = 0; i < n; ++i) {
        int k = 0;
        for (int j = 0; j < n; ++j)
            if (j != i) minor[k++] = rows[j];
        double minorMagnitude = 0.0;
        const double element = m[rows[i]][col];
        sum += sign * element * expand(m, minor, n - 1, col + 1, minorMagnitude);
        magnitude += std::fabs(element) * minorMagnitude;
        sign = -sign;
    }
    return sum;
}

double determinantWithMagnitude(const Matrix6& matrix, int n, double& magnitude) {
    magnitude = 0.0;
    if (n <= 0 || n > kMaxPolynomialTerms) return 0.0;
    const int rows[kMaxPolynomialTerms] = {0, 1, 2, 3, 4, 5};
    return expand(matrix, rows, n, 0, magnitude);
}

template <typename Sample>
int fitPolynomialImpl(const Sample* x, const Sample* y, int n, double* coefficients, int termCount) {
    const int terms = std::min(termCount, kMaxPolynomialTerms);
    for (int i = 0; i < terms; ++i) coefficients[i] = 0.0;
    if (terms < 1 || n < 1) return 0;

    // Normal equations: M_ij = sum of x^(i+j), r_i = sum of y * x^i.
    std::array<double, 2 * kMaxPolynomialTerms - 1> powerSums{};
    std::array<double, kMaxPolynomialTerms> rightSide{};
    for (int k = 0; k < n; ++k) {
        const double xk = x[k];
        double power = 1.0;
        for (int p = 0; p < 2 * terms - 1; ++p) {
            powerSums[p] += power;
            if (p < terms) rightSide[p] += static_cast<double>(y[k]) * power;
            power *= xk;
        }
    }
    Matrix6 matrix{};
    for (int i = 0; i < terms; ++i)
        for (int j = 0; j < terms; ++j) matrix[i][j] = powerSums[i + j];

    // Samples that cannot determine every term (too few distinct x) get the best fit of
    // fewer terms; one term is always solvable (the mean of y).
    for (int used = terms; used >= 1; --used)
        if (solveCramer(matrix, rightSide.data(), coefficients, used)) return used;
    return 0;
}

}  // namespace

double determinant(const Matrix6& matrix, int n) {
    double magnitude = 0.0;
    return determinantWithMagnitude(matrix, n, magnitude);
}

bool solveCramer(const Matrix6& matrix, const double* rightSide, double* result, int n) {
    if (n < 1 || n > kMaxPolynomialTerms) return false;
    for (int i = 0; i < n; ++i) result[i] = 0.0;
    // A determinant within the rounding error of its own expansion is indistinguishable from 0:
    // the quotients would be noise (or infinite).
    double magnitude = 0.0;
    const double d = determinantWithMagnitude(matrix, n, magnitude);
    const double roundingBound = n * std::numeric_limits<double>::epsilon() * magnitude;
    if (!std::isfinite(d) || !(std::fabs(d) > roundingBound)) return false;
    double quotients[kMaxPolynomialTerms];
    for (int i = 0; i < n; ++i) {
        Matrix6 replaced = matrix;
        for (int r = 0; r < n; ++r) replaced[r][i] = rightSide[r];
        quotients[i] = determinant(replaced, n) / d;
        if (!std::isfinite(quotients[i])) return false;
    }
    std::copy(quotients, quotients + n, result);
    return true;
}

int fitPolynomial(const float* x, const float* y, int n, double* coefficients, int termCount) {
    return fitPolynomialImpl(x, y, n, coefficients, termCount);
}

int fitPolynomial(const double* x, const double* y, int n, double* coefficients, int termCount) {
    return fitPolynomialImpl(x, y, n, coefficients, termCount);
}

double evalPolynomial(const double* coefficients, int n, double x) {
    double sum = 0.0;
    double power = 1.0;
    for (int i = 0; i < n; ++i) {
        sum += coefficients[i] * power;
        power *= x;
    }
    return sum;
}

double blendFraction(double a, double b, double c) {
    if (b == 0.0) return 0.0;
    const double h = 0.5 / b / c * a + (c - 1.0) * 0.5 / c;
    if (std::isnan(h)) return 0.0;
    return std::clamp(h, 0.0, 1.0) + 0.0;  // + 0.0 turns -0 into +0
}

double normalQuantile(double p, double* clampedP) {
    p = p > 0.0 ? std::min(p, 1.0) : 0.0;
    if (clampedP) *clampedP = p;
    return kNormalQuantiles[static_cast<size_t>(p * 100.0 + 0.5)];
}

void shuffledIndices(int32_t* values, int64_t n) {
    if (n <= 0) return;
    for (int64_t i = 0; i < n; ++i) values[i] = static_cast<int32_t>(i);
    int bits = 0;
    for (uint64_t v = static_cast<uint64_t>(n); v != 0; v >>= 1) ++bits;
    const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    uint32_t s = 123;
    for (int64_t j = 0; j < n; ++j) {
        const auto k = static_cast<int64_t>((mask & s) % static_cast<uint64_t>(n));
        std::swap(values[j], values[k]);
        const uint32_t t = ((s >> 16) + s) * 257u + (s >> 24);
        s = (t << 16) | (s >> 16);
    }
}

float sampleQuantile(const float* values, int64_t count, double q) {
    if (count <= 0) return 0.0f;
    if (q >= 1.0) return *std::max_element(values, values + count);
    if (q <= 0.0) return *std::min_element(values, values + count);

    const auto countAtMost = [&](double t) {
        int64_t c = 0;
        for (int64_t i = 0; i < count; ++i) c += values[i] <= t;
        return static_cast<double>(c);
    };
    const double target = static_cast<double>(count) * q;

    if (count <= 49) {
        // Few samples: interpolate the empirical distribution between the two samples around
        // the point where `target` samples lie at or below: the largest sample below the
        // threshold the search converges to and the smallest at or above it. Taking them by
        // their counts gives the same pair wherever the search stops near that point.
        double above = std::numeric_limits<double>::infinity();
        for (int64_t i = 0; i < count; ++i)
            if (values[i] < above && countAtMost(values[i]) >= target) above = values[i];
        double below = -std::numeric_limits<double>::infinity();
        for (int64_t i = 0; i < count; ++i)
            if (values[i] < above) below = std::max(below, static_cast<double>(values[i]));
        if (std::isinf(below)) return static_cast<float>(above);  // also: all samples equal
        const double atBelow = countAtMost(below);
        const double atAbove = countAtMost(above);
        const double fraction = std::clamp((target - atBelow) / (atAbove - atBelow), 0.0, 1.0);
        return static_cast<float>(below + fraction * (above - below));
    }

    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) sum += values[i];
    const double mean = sum / static_cast<double>(count);
    double squares = 0.0;
    for (int64_t i = 0; i < count; ++i) squares += (values[i] - mean) * (values[i] - mean);
    const double sigma = std::sqrt(squares / static_cast<double>(count));
    if (!(sigma > 0.0)) return static_cast<float>(mean);  // all samples equal: their value

    // Move t towards the point where `target` samples lie at or below it; every crossing
    // turns the step round and halves it.
    double t = mean;
    double step = sigma;
    int direction = 0;
    int reversals = 0;
    for (int round = 0; round < 100; ++round) {
        const int wanted = countAtMost(t) < target ? 1 : -1;
        if (direction != 0 && wanted != direction) {
            if (++reversals > 8) break;
            step *= 0.5;
        }
        direction = wanted;
        t += direction * step;
    }
    return static_cast<float>(t);
}

}  // namespace brelka
