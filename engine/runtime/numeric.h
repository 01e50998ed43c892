// Small numeric routines: least-squares polynomials, Cramer's rule, blending ramps, normal
// quantiles, a fixed index shuffle and a sample quantile.
#pragma once

#include <array>
#include <cstdint>

namespace brelka {

// Largest system the polynomial fit and the Cramer solver handle (rows of 6 doubles).
inline constexpr int kMaxPolynomialTerms = 6;
using Matrix6 = std::array<std::array<double, kMaxPolynomialTerms>, kMaxPolynomialTerms>;

// Determinant of the leading n x n part of `matrix` by Laplace expansion along the first
// column. n = 1 gives the element; n <= 0 (or n > 6) gives 0.
double determinant(const Matrix6& matrix, int n);

// Cramer's rule on the leading n x n system: result_i = det(M with column i replaced by
// rightSide) / det(M). Answers false when n is not in 1..6 (nothing written), or, with
// result[0..n-1] set to 0, when det(M) is 0 or within the rounding error of its own expansion (a singular or numerically
// singular matrix), or when a quotient is not finite. The result never holds NaN or infinity;
// callers fall back on a simpler model when it fails.
bool solveCramer(const Matrix6& matrix, const double* rightSide, double* result, int n);

// Least-squares polynomial through (x[k], y[k]), k < n, with `termCount` coefficients
// (c_0 + c_1 x + ...; at most 6), from the normal equations solved by solveCramer; x^0 counts
// as 1 also for x = 0. Answers the number of terms actually fitted: termCount normally; fewer
// when the samples cannot determine every term (all x equal: 1 term, the mean of y), the
// coefficients above that count set to 0; 0 without samples or with termCount below 1, all
// coefficients 0. coefficients must hold max(termCount, 0) values (at most 6 are written).
// evalPolynomial(coefficients, termCount, x) evaluates the fit in every case.
int fitPolynomial(const float* x, const float* y, int n, double* coefficients, int termCount);
int fitPolynomial(const double* x, const double* y, int n, double* coefficients, int termCount);

// Sum of c_i * x^i for i < n, with x^0 taken as 1 also for x = 0.
double evalPolynomial(const double* coefficients, int n, double x);

// Ramp h = 0.5 / b / c * a + (c - 1) * 0.5 / c clamped to [0, 1]; with c = -0.25 it is 1 up
// to a = 0.75 b and 0 from a = 1.25 b on. b = 0 gives +0; an undefined ramp (NaN) gives 0.
double blendFraction(double a, double b, double c);

// Standard normal quantile z(p) from a table at steps of 0.01 (three decimals), the end
// entries -2.5 and 2.5. p is clamped to [0, 1] (NaN counts as 0) and stored in clampedP when
// given; the entry is the one at integer part of p * 100 + 0.5.
double normalQuantile(double p, double* clampedP = nullptr);

// Fills values[0..n-1] with 0..n-1 and mixes them with a fixed generator: the same order
// on every run.
void shuffledIndices(int32_t* values, int64_t n);

// A value v such that about the fraction q of the count samples lie at or below v. Above 49
// samples: a search from the mean in steps of the standard deviation towards the point where
// count * q samples lie at or below, the step halved and turned round at each crossing (at
// most 8 reversals and 100 counts); the answer is the search threshold. With fewer samples the
// empirical distribution is interpolated linearly between the samples around that point (the
// largest with fewer than count * q samples at or below it and the next larger one). q >= 1
// gives the largest sample, q <= 0 the smallest; equal samples give their common value; no
// samples give 0.
float sampleQuantile(const float* values, int64_t count, double q);

// The name the block-matching stage uses.
inline float valueQuantile(const float* values, int64_t count, double q) {
    return sampleQuantile(values, count, q);
}

}  // namespace brelka
