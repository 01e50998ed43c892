// Vector forms of the neighbourhood kernels as templates over F4 / F8, shared by the SSE2,
// AVX and FMA translation units. Internal linkage (see simd_p.h).
//
// The column means, row three-tap means, 3x3 means and 2x2 reduction compute in float in
// exactly the order of the reference loops, so every form gives the same bits. The row
// box mean adds its differences by an in-register prefix sum, the local RMS uses the
// approximate reciprocal square root, and the fused forms of the 2x expansion round once
// per multiply-add: those differ from the reference by rounding only.
#pragma once

#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_ops_p.h"
#include "engine/kernels/simd_p.h"

namespace brelka::simd {
namespace {

constexpr float kOneThird = 0.33333334f;
constexpr float kOneNinth = 0.11111111f;

// ---------------------------------------------------------------------------------------
// Running box mean down a strip of K vectors of V (K * width adjacent columns).

template <class V, int K>
void columnBoxMean(const float* src, float* dst, int64_t pitch, int64_t rows, int radius,
                   EdgePolicy edge) {
    if (rows <= 0 || radius < 0) return;
    if (!reference::columnBoxMeanRuns(rows, radius)) {
        reference::columnBoxMean(src, dst, pitch, rows, radius, edge, K * V::kWidth);
        return;
    }
    const bool replicate = edge == EdgePolicy::Replicate;
    const int64_t r = radius;
    const V f = V::splat(1.0f / static_cast<float>(2 * radius + 1));
    auto at = [&](int64_t row, int k) { return V::load(src + row * pitch + k * V::kWidth); };
    auto put = [&](int64_t row, int k, V value) { value.store(dst + row * pitch + k * V::kWidth); };

    V sum[K], pad[K];
    for (int k = 0; k < K; ++k) {
        const V first = at(0, k);
        pad[k] = replicate ? first : V::zero();
        sum[k] = first;
        for (int64_t j = 1; j <= r; ++j) sum[k] = sum[k] + (at(j, k) + pad[k]);
    }
    int64_t i = 0;
    for (; i < r; ++i)
        for (int k = 0; k < K; ++k) {
            put(i, k, sum[k] * f);
            sum[k] = (sum[k] - pad[k]) + at(i + r + 1, k);
        }
    for (; i <= rows - r - 2; ++i)
        for (int k = 0; k < K; ++k) {
            put(i, k, sum[k] * f);
            sum[k] = (sum[k] - at(i - r, k)) + at(i + r + 1, k);
        }
    for (int k = 0; k < K; ++k) pad[k] = replicate ? at(rows - 1, k) : V::zero();
    for (; i < rows; ++i)
        for (int k = 0; k < K; ++k) {
            put(i, k, sum[k] * f);
            if (i + 1 < rows) sum[k] = (sum[k] + pad[k]) - at(i - r, k);
        }
}

// ---------------------------------------------------------------------------------------
// Running box mean along one row; the middle elements are formed a vector at a time by a
// prefix sum of the scaled differences added to the last output.

template <class Stages>
void rowBoxMean(const float* x, float* out, int64_t length, int radius, EdgePolicy edge) {
    if (length <= 0 || radius < 0) return;
    if (!reference::rowBoxMeanRuns(length, radius)) {
        reference::rowBoxMean(x, out, length, radius, edge);
        return;
    }
    const bool replicate = edge == EdgePolicy::Replicate;
    const int64_t r = radius;
    const float h = 1.0f / static_cast<float>(2 * radius + 1);
    const float leftPad = replicate ? x[0] : 0.0f;
    const float rightPad = replicate ? x[length - 1] : 0.0f;

    float sum = x[0];
    for (int64_t j = 1; j <= r; ++j) sum = sum + (x[j] + leftPad);
    out[0] = sum * h;
    int64_t i = 1;
    for (; i <= r; ++i) out[i] = out[i - 1] + (x[i + r] - leftPad) * h;
    const int64_t middleEnd = length - r;  // first element of the right margin
    Stages::eachWidth([&](auto tag) {
        using V = decltype(tag);
        const V vh = V::splat(h);
        V last = V::splat(out[i - 1]);
        for (; middleEnd - i >= V::kWidth; i += V::kWidth) {
            const V d = (V::load(x + i + r) - V::load(x + i - r - 1)) * vh;
            const V values = prefixSum(d) + last;
            values.store(out + i);
            last = broadcastLast(values);
        }
    });
    for (; i < middleEnd; ++i) out[i] = out[i - 1] + (x[i + r] - x[i - r - 1]) * h;
    for (; i < length; ++i) out[i] = out[i - 1] + (rightPad - x[i - r - 1]) * h;
}

// Two rows of the same length by the same steps as rowBoxMean (so the same bits), their
// middle rounds interleaved: each row's chain of prefix sums waits on its last output, and
// the other row's round fills the wait.
template <class Stages>
void rowBoxMeanPair(const float* x0, float* out0, const float* x1, float* out1, int64_t length, int radius,
                    EdgePolicy edge) {
    if (length <= 0 || radius < 0) return;
    if (!reference::rowBoxMeanRuns(length, radius)) {
        rowBoxMean<Stages>(x0, out0, length, radius, edge);
        rowBoxMean<Stages>(x1, out1, length, radius, edge);
        return;
    }
    const bool replicate = edge == EdgePolicy::Replicate;
    const int64_t r = radius;
    const float h = 1.0f / static_cast<float>(2 * radius + 1);
    const float* x[2] = {x0, x1};
    float* out[2] = {out0, out1};
    float leftPad[2], rightPad[2];
    for (int k = 0; k < 2; ++k) {
        leftPad[k] = replicate ? x[k][0] : 0.0f;
        rightPad[k] = replicate ? x[k][length - 1] : 0.0f;
        float sum = x[k][0];
        for (int64_t j = 1; j <= r; ++j) sum = sum + (x[k][j] + leftPad[k]);
        out[k][0] = sum * h;
        for (int64_t i = 1; i <= r; ++i) out[k][i] = out[k][i - 1] + (x[k][i + r] - leftPad[k]) * h;
    }
    int64_t i = r + 1;
    const int64_t middleEnd = length - r;  // first element of the right margin
    Stages::eachWidth([&](auto tag) {
        using V = decltype(tag);
        const V vh = V::splat(h);
        V last0 = V::splat(out0[i - 1]), last1 = V::splat(out1[i - 1]);
        for (; middleEnd - i >= V::kWidth; i += V::kWidth) {
            const V d0 = (V::load(x0 + i + r) - V::load(x0 + i - r - 1)) * vh;
            const V d1 = (V::load(x1 + i + r) - V::load(x1 + i - r - 1)) * vh;
            const V values0 = prefixSum(d0) + last0;
            const V values1 = prefixSum(d1) + last1;
            values0.store(out0 + i);
            values1.store(out1 + i);
            last0 = broadcastLast(values0);
            last1 = broadcastLast(values1);
        }
    });
    for (int k = 0; k < 2; ++k) {
        int64_t j = i;
        for (; j < middleEnd; ++j) out[k][j] = out[k][j - 1] + (x[k][j + r] - x[k][j - r - 1]) * h;
        for (; j < length; ++j) out[k][j] = out[k][j - 1] + (rightPad[k] - x[k][j - r - 1]) * h;
    }
}

// ---------------------------------------------------------------------------------------
// Three-tap mean along rows stored one after another.

template <class Stages>
void rowMean3(const float* src, float* dst, int64_t length, int64_t rowCount, EdgePolicy edge) {
    if (length <= 0) return;
    const bool replicate = edge == EdgePolicy::Replicate;
    for (int64_t row = 0; row < rowCount; ++row) {
        const float* x = src + row * length;
        float* out = dst + row * length;
        const float leftPad = replicate ? x[0] : 0.0f;
        const float rightPad = replicate ? x[length - 1] : 0.0f;
        if (length == 1) {
            out[0] = ((leftPad + x[0]) + rightPad) * kOneThird;
            continue;
        }
        out[0] = ((leftPad + x[0]) + x[1]) * kOneThird;
        int64_t i = 1;
        Stages::eachWidth([&](auto tag) {
            using V = decltype(tag);
            const V c = V::splat(kOneThird);
            for (; length - 1 - i >= V::kWidth; i += V::kWidth)
                (((V::load(x + i - 1) + V::load(x + i)) + V::load(x + i + 1)) * c).store(out + i);
        });
        for (; i < length - 1; ++i) out[i] = ((x[i - 1] + x[i]) + x[i + 1]) * kOneThird;
        out[length - 1] = ((x[length - 2] + x[length - 1]) + rightPad) * kOneThird;
    }
}

// ---------------------------------------------------------------------------------------
// 3x3 mean and local RMS over a strip of K vectors of V.

template <class V, int K, bool Squares>
struct RowTriples {
    V sum[K];
};

template <class V, int K, bool Squares>
RowTriples<V, K, Squares> horizontalTriples(const float* row, bool replicate, bool atLeft,
                                            bool atRight) {
    RowTriples<V, K, Squares> h;
    V centre[K];
    for (int k = 0; k < K; ++k) centre[k] = V::load(row + k * V::kWidth);
    const float leftFill = replicate ? row[0] : 0.0f;
    const float rightFill = replicate ? row[K * V::kWidth - 1] : 0.0f;
    for (int k = 0; k < K; ++k) {
        const V left = (k == 0 && atLeft) ? shiftInFirst(centre[k], leftFill)
                                          : V::load(row + k * V::kWidth - 1);
        const V right = (k == K - 1 && atRight) ? shiftInLast(centre[k], rightFill)
                                                : V::load(row + k * V::kWidth + 1);
        if constexpr (Squares)
            h.sum[k] = (left * left + centre[k] * centre[k]) + right * right;
        else
            h.sum[k] = (left + centre[k]) + right;
    }
    return h;
}

template <class V, int K, bool Rms>
void box3x3(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
            bool atLeft, bool atRight, float scale) {
    if (rows <= 0) return;
    using Triples = RowTriples<V, K, Rms>;
    const bool replicate = edge == EdgePolicy::Replicate;
    auto rowSums = [&](int64_t row) {
        return horizontalTriples<V, K, Rms>(src + row * pitch, replicate, atLeft, atRight);
    };
    const Triples zero = [] {
        Triples z;
        for (int k = 0; k < K; ++k) z.sum[k] = V::zero();
        return z;
    }();
    const V ninth = V::splat(kOneNinth);
    const V rmsScale = V::splat((kOneNinth * scale) * scale);
    const V tiny = V::splat(kTinyFloat);
    auto put = [&](int64_t row, const V* sum) {
        for (int k = 0; k < K; ++k) {
            V value;
            if constexpr (Rms) {
                // A carried sum of squares can fall a rounding below zero: clamp it.
                const V y = vmax(rmsScale * sum[k], V::zero());
                value = y * approxRsqrt(y + tiny);
            } else {
                value = sum[k] * ninth;
            }
            value.store(dst + row * pitch + k * V::kWidth);
        }
    };

    Triples current = rowSums(0);
    Triples leaving = replicate ? current : zero;                            // row -1
    Triples next = rows > 1 ? rowSums(1) : (replicate ? current : zero);     // row 1
    V sum[K];
    for (int k = 0; k < K; ++k) sum[k] = (leaving.sum[k] + current.sum[k]) + next.sum[k];
    put(0, sum);
    for (int64_t i = 1; i < rows; ++i) {
        const Triples entering = i + 1 < rows ? rowSums(i + 1) : (replicate ? next : zero);
        for (int k = 0; k < K; ++k) sum[k] = (sum[k] + entering.sum[k]) - leaving.sum[k];
        put(i, sum);
        leaving = current;
        current = next;
        next = entering;
    }
}

// ---------------------------------------------------------------------------------------
// scale sqrt|B(B(x^2))| in one pass, B the 2-D box mean with zero outside the plane. The
// box means are separable and commute, so each row's squares go through both row means
// (into padded rows of L1-sized scratch) and then into a ring of the window's rows; the
// column means are direct sums over that ring and over a second ring of their results.
// The four 1 / (2r + 1) factors are taken once, at the end.

inline int64_t doubleBoxRmsScratch(int64_t width, int radius) {
    const int64_t r = radius < 0 ? 0 : radius;
    return 2 * (2 * r + 1) * width + 2 * (width + 2 * r);
}

// Calls fn(V{}, i) over i in [0, n): vectors of the plan's widths, then single lanes.
template <class Stages, class Fn>
void acrossRow(int64_t n, Fn&& fn) {
    int64_t i = 0;
    Stages::eachWidth([&](auto tag) {
        for (; n - i >= decltype(tag)::kWidth; i += decltype(tag)::kWidth) fn(tag, i);
    });
    for (; i < n; ++i) fn(F1{}, i);
}

// The sum of `count` values `step` apart; Count > 0 fixes the count at compile time, so
// that the additions unroll.
template <class V, int Count = 0>
V windowSum(const float* p, int64_t step, int64_t count) {
    if constexpr (Count > 0) count = Count;
    V sum = V::load(p);
#pragma GCC unroll 16
    for (int64_t d = 1; d < count; ++d) sum = sum + V::load(p + d * step);
    return sum;
}

// Radius R > 0 is fixed at compile time; R = 0 takes it from `radius`.
template <class Stages, int R>
void doubleBoxRmsOf(const float* src, float* dst, int64_t width, int64_t height, int radius, float scale,
                    float* scratch) {
    constexpr int N = R > 0 ? 2 * R + 1 : 0;
    const int64_t r = R > 0 ? R : radius, window = 2 * r + 1, w = width;
    float* ringH = scratch;               // rows t - 2r ... t of both row means
    float* ringV = ringH + window * w;    // rows of the first column mean
    float* squares = ringV + window * w;  // r zeros, the row's squares, r zeros
    float* rowMeans = squares + w + 2 * r;
    std::memset(scratch, 0, static_cast<size_t>(doubleBoxRmsScratch(width, radius)) * sizeof(float));
    const float f = 1.0f / static_cast<float>(window);
    const float k = (scale * f) * f;
    for (int64_t t = 0; t < height + 2 * r; ++t) {
        float* h = ringH + (t % window) * w;
        if (t < height) {
            const float* x = src + t * w;
            acrossRow<Stages>(w, [&](auto tag, int64_t i) {
                using U = decltype(tag);
                const U v = U::load(x + i);
                (v * v).store(squares + r + i);
            });
            acrossRow<Stages>(w, [&](auto tag, int64_t i) {
                windowSum<decltype(tag), N>(squares + i, 1, window).store(rowMeans + r + i);
            });
            acrossRow<Stages>(w, [&](auto tag, int64_t i) { windowSum<decltype(tag), N>(rowMeans + i, 1, window).store(h + i); });
        } else {
            std::memset(h, 0, static_cast<size_t>(w) * sizeof(float));
        }
        const int64_t u = t - r;  // the row of the first column mean
        if (u < 0) continue;
        float* v = ringV + (u % window) * w;
        if (u < height)
            acrossRow<Stages>(w, [&](auto tag, int64_t i) { windowSum<decltype(tag), N>(ringH + i, w, window).store(v + i); });
        else
            std::memset(v, 0, static_cast<size_t>(w) * sizeof(float));
        const int64_t y = u - r;  // the output row
        if (y < 0) continue;
        float* out = dst + y * w;
        acrossRow<Stages>(w, [&](auto tag, int64_t i) {
            using U = decltype(tag);
            const U sum = windowSum<U, N>(ringV + i, w, window);
            (U::splat(k) * approxSqrt(vabs(sum))).store(out + i);
        });
    }
}

template <class Stages>
void doubleBoxRms(const float* src, float* dst, int64_t width, int64_t height, int radius, float scale,
                  float* scratch) {
    if (width <= 0 || height <= 0 || radius < 0) return;
    switch (radius) {
    case 1: return doubleBoxRmsOf<Stages, 1>(src, dst, width, height, radius, scale, scratch);
    case 2: return doubleBoxRmsOf<Stages, 2>(src, dst, width, height, radius, scale, scratch);
    case 4: return doubleBoxRmsOf<Stages, 4>(src, dst, width, height, radius, scale, scratch);
    default: return doubleBoxRmsOf<Stages, 0>(src, dst, width, height, radius, scale, scratch);
    }
}

// x attenuated by the 3 x 3 RMS of x - m (zero outside), squared, in one pass: the squared
// residuals' three-tap row sums go into a ring of three rows, and each output row takes the
// ring's column sums, the approximate root of their ninth and the squared attenuation of
// AttenuateByRatioSquared. Row y of x and m is read before row y of out is written and
// never after, so out may be x or m.

template <class Stages>
void attenuateByResidualRms(const float* x, const float* m, float* out, int64_t width, int64_t height, float k,
                            float* scratch) {
    if (width <= 0 || height <= 0) return;
    const int64_t w = width;
    float* ring = scratch;          // row sums of rows t - 2 ... t
    float* squares = ring + 3 * w;  // a zero, the row's squared residuals, a zero
    std::memset(scratch, 0, static_cast<size_t>(4 * w + 2) * sizeof(float));
    const AttenuateByRatioSquaredOp attenuate{k};
    for (int64_t t = 0; t <= height; ++t) {
        float* h = ring + (t % 3) * w;
        if (t < height) {
            const float* a = x + t * w;
            const float* b = m + t * w;
            acrossRow<Stages>(w, [&](auto tag, int64_t i) {
                using U = decltype(tag);
                const U d = U::load(a + i) - U::load(b + i);
                (d * d).store(squares + 1 + i);
            });
            acrossRow<Stages>(w, [&](auto tag, int64_t i) { windowSum<decltype(tag), 3>(squares + i, 1, 3).store(h + i); });
        } else {
            std::memset(h, 0, static_cast<size_t>(w) * sizeof(float));
        }
        const int64_t y = t - 1;
        if (y < 0) continue;
        const float* a = x + y * w;
        float* o = out + y * w;
        acrossRow<Stages>(w, [&](auto tag, int64_t i) {
            using U = decltype(tag);
            // A sum of squares cannot be negative, but keep the clamp of the local RMS.
            const U s = vmax(U::splat(kOneNinth) * windowSum<U, 3>(ring + i, w, 3), U::zero());
            const U rms = s * approxRsqrt(s + U::splat(kTinyFloat));
            attenuate(U::load(a + i), rms).store(o + i);
        });
    }
}

// ---------------------------------------------------------------------------------------
// 2x2 reduction of two consecutive rows of n elements.

template <class Stages>
void downsample2x2(const float* rows, float* out, int64_t n) {
    if (n <= 0) return;
    const float* x = rows;
    const float* y = rows + n;
    int64_t j = 0;
    Stages::eachWidth([&](auto tag) {
        using V = decltype(tag);
        const V quarter = V::splat(0.25f);
        for (; n - 2 * j >= 2 * V::kWidth; j += V::kWidth) {
            const V s0 = V::load(x + 2 * j) + V::load(y + 2 * j);
            const V s1 = V::load(x + 2 * j + V::kWidth) + V::load(y + 2 * j + V::kWidth);
            (pairSums(s0, s1) * quarter).store(out + j);
        }
    });
    for (; 2 * j + 1 < n; ++j)
        out[j] = ((x[2 * j] + y[2 * j]) + (x[2 * j + 1] + y[2 * j + 1])) * 0.25f;
}

// ---------------------------------------------------------------------------------------
// 2x expansion with bilinear weights of a strip of K vectors of V input columns, writing
// 2n rows of 2 K width values; with Residual, each output is fine minus the expansion.

template <class V>
V weigh(V main, V other) {  // 0.75 main + 0.25 other
    return mulAdd(V::splat(0.75f), main, V::splat(0.25f) * other);
}

template <class V, int K>
struct ExpandedRow {
    V part[2 * K];
};

template <class V, int K>
ExpandedRow<V, K> expandRow(const float* row, bool atLeft, bool atRight) {
    ExpandedRow<V, K> e;
    for (int k = 0; k < K; ++k) {
        const V c = V::load(row + k * V::kWidth);
        const V left = (k == 0 && atLeft) ? shiftInFirst(c, row[0]) : V::load(row + k * V::kWidth - 1);
        const V right = (k == K - 1 && atRight) ? shiftInLast(c, row[K * V::kWidth - 1])
                                                : V::load(row + k * V::kWidth + 1);
        interleave(weigh(c, left), weigh(c, right), e.part[2 * k], e.part[2 * k + 1]);
    }
    return e;
}

template <class V, int K, bool Residual>
void upsample2x(const float* src, int64_t srcPitch, int64_t rows, const float* fine, float* dst,
                int64_t dstPitch, bool atLeft, bool atRight) {
    if (rows <= 0) return;
    using Row = ExpandedRow<V, K>;
    auto put = [&](int64_t row, const Row& value) {
        for (int p = 0; p < 2 * K; ++p) {
            const int64_t offset = row * dstPitch + p * V::kWidth;
            if constexpr (Residual)
                (V::load(fine + offset) - value.part[p]).store(dst + offset);
            else
                value.part[p].store(dst + offset);
        }
    };
    Row previous = expandRow<V, K>(src, atLeft, atRight);
    put(0, previous);
    for (int64_t i = 1; i < rows; ++i) {
        const Row current = expandRow<V, K>(src + i * srcPitch, atLeft, atRight);
        Row upper, lower;
        for (int p = 0; p < 2 * K; ++p) {
            upper.part[p] = weigh(previous.part[p], current.part[p]);
            lower.part[p] = weigh(current.part[p], previous.part[p]);
        }
        put(2 * i - 1, upper);
        put(2 * i, lower);
        previous = current;
    }
    put(2 * rows - 1, previous);
}

}  // namespace
}  // namespace brelka::simd
