// Element-wise operations and statistics shared by the reference and vector translation
// units of the plane kernels. Internal linkage throughout (see simd_p.h).
//
// An operation has a vector form (a template over F4 / F8) and a scalar form `tail` that
// computes in double and is rounded to float once. The reference kernels run the scalar
// form over every element; the vector kernels run it over the elements left after their
// vector rounds. Where a vector form uses the approximate reciprocal or reciprocal square
// root, the scalar form divides or takes the square root exactly.
#pragma once

#include "engine/kernels/kernel_table.h"
#include "engine/kernels/simd_p.h"

namespace brelka::simd {
namespace {

// ---------------------------------------------------------------------------------------
// Stage plans: which vector widths a kernel runs before its scalar tail, widest first.

struct ReferenceStages {
    template <class Fn> static void eachWidth(Fn&&) {}
};
struct SseStages {
    template <class Fn> static void eachWidth(Fn&& fn) { fn(F4{}); }
};
#ifdef __AVX__
struct AvxStages {
    template <class Fn> static void eachWidth(Fn&& fn) {
        fn(F8{});
        fn(F4{});
    }
};
#endif

// Rounds of PerRound vectors of type V from element i while a whole round remains.
// Every vector of a round is loaded and computed before any is stored, and each output
// element depends only on the same element of the inputs, so an output may be an input.
template <class V, int PerRound, class Op, class... In>
int64_t runRounds(const Op& op, int64_t i, int64_t n, float* out, const In*... in) {
    constexpr int64_t step = int64_t(V::kWidth) * PerRound;
    for (; n - i >= step; i += step) {
        V r[PerRound];
        for (int k = 0; k < PerRound; ++k) r[k] = op(V::load(in + i + k * V::kWidth)...);
        for (int k = 0; k < PerRound; ++k) r[k].store(out + i + k * V::kWidth);
    }
    return i;
}

template <class Op, class... In>
void runTail(const Op& op, int64_t i, int64_t n, float* out, const In*... in) {
    for (; i < n; ++i) out[i] = static_cast<float>(op.tail(static_cast<double>(in[i])...));
}

// The common scheme: an AVX stage of two 8-wide vectors per round (when the plan has it
// and the kernel uses it), an SSE stage of SseStep elements per round, the scalar tail.
template <class Stages, int SseStep, bool UsesAvx, class Op, class... In>
void runElementwise(const Op& op, float* out, int64_t n, const In*... in) {
    static_assert(SseStep == 4 || SseStep == 8);
    int64_t i = 0;
    Stages::eachWidth([&](auto tag) {
        using V = decltype(tag);
        if constexpr (V::kWidth == 8) {
            if constexpr (UsesAvx) i = runRounds<V, 2>(op, i, n, out, in...);
        } else {
            i = runRounds<V, SseStep / 4>(op, i, n, out, in...);
        }
    });
    runTail(op, i, n, out, in...);
}

// ---------------------------------------------------------------------------------------
// Operations.

// sqrt(y) for y >= 0 as y times the approximate 1/sqrt(y + tiny), so that 0 gives 0.
template <class V> V approxSqrt(V y) { return y * approxRsqrt(y + V::splat(kTinyFloat)); }

struct SquareOp {
    template <class V> V operator()(V x) const { return x * x; }
    double tail(double x) const { return x * x; }
};
struct SqrtAbsOp {
    template <class V> V operator()(V x) const { return approxSqrt(vabs(x)); }
    double tail(double x) const { return sqrtd(absd(x)); }
};
struct ScaledSqrtAbsOp {
    float k;
    template <class V> V operator()(V x) const { return V::splat(k) * approxSqrt(vabs(x)); }
    double tail(double x) const { return k * sqrtd(absd(x)); }
};
struct ReciprocalOffsetOp {
    float k;
    template <class V> V operator()(V x) const { return approxRcp(V::splat(k) + x); }
    double tail(double x) const { return 1.0 / (k + x); }
};
struct ScaleOp {
    float k;
    template <class V> V operator()(V x) const { return V::splat(k) * x; }
    double tail(double x) const { return k * x; }
};
struct MultiplyOp {
    template <class V> V operator()(V a, V b) const { return a * b; }
    double tail(double a, double b) const { return a * b; }
};
struct ScaledProductAddOp {
    float k;
    template <class V> V operator()(V a, V b, V c) const { return V::splat(k) * a * b + c; }
    double tail(double a, double b, double c) const { return k * a * b + c; }
};
struct AffineProductAddOp {
    float s, t;
    template <class V> V operator()(V a, V b, V c) const {
        return (V::splat(s) * a + V::splat(t)) * b + c;
    }
    double tail(double a, double b, double c) const { return (s * a + t) * b + c; }
};
struct AffineOp {
    float s, t;
    template <class V> V operator()(V x) const { return V::splat(s) * x + V::splat(t); }
    double tail(double x) const { return s * x + t; }
};
struct DivideOffsetOp {
    float k;
    template <class V> V operator()(V a, V b) const { return a * approxRcp(V::splat(k) + b); }
    double tail(double a, double b) const { return a / (k + b); }
};
struct ScaledRatioOffsetOp {
    float s, t;
    template <class V> V operator()(V a, V b) const {
        return V::splat(t) + V::splat(s) * (a * approxRcp(b));
    }
    double tail(double a, double b) const { return t + s * (a / b); }
};
struct SubtractOp {
    template <class V> V operator()(V a, V b) const { return a - b; }
    double tail(double a, double b) const { return a - b; }
};
struct AddOp {
    template <class V> V operator()(V a, V b) const { return a + b; }
    double tail(double a, double b) const { return a + b; }
};
struct ScaledAddOffsetOp {
    float s, t;
    template <class V> V operator()(V a, V b) const { return a + V::splat(s) * b + V::splat(t); }
    double tail(double a, double b) const { return a + s * b + t; }
};
struct AddScaledSquareOp {
    float k;
    template <class V> V operator()(V a, V b) const { return a + V::splat(k) * b * b; }
    double tail(double a, double b) const { return a + k * b * b; }
};
struct LinearCombination2Op {
    float s, t;
    template <class V> V operator()(V a, V b) const { return V::splat(s) * a + V::splat(t) * b; }
    double tail(double a, double b) const { return s * a + t * b; }
};
struct PositivePartTimesOp {
    template <class V> V operator()(V a, V b, V c) const { return (vmax(a, b) - b) * c; }
    double tail(double a, double b, double c) const { return (maxLikeVector(a, b) - b) * c; }
};
struct MaxOp {
    template <class V> V operator()(V a, V b) const { return vmax(a, b); }
    double tail(double a, double b) const { return maxLikeVector(a, b); }
};
struct AbsOp {
    template <class V> V operator()(V x) const { return vabs(x); }
    double tail(double x) const { return absd(x); }
};
struct ClampedAffineTimesOp {
    float s, t, lo, hi;
    template <class V> V operator()(V a, V b) const {
        return vmin(vmax(mulAdd(V::splat(s), a, V::splat(t)), V::splat(lo)), V::splat(hi)) * b;
    }
    double tail(double a, double b) const {
        return minLikeVector(maxLikeVector(s * a + t, double(lo)), double(hi)) * b;
    }
};

// The clamped linear ramp through (in0, out0) and (in1, out1).
struct RampParams {
    float gain, offset, lo, hi;
};
inline RampParams rampParams(float in0, float in1, float out0, float out1) {
    double a = in0, b = in1;
    // An empty or tiny input range is widened first (relative to the size of the values,
    // so that ranges of negative values open up as well).
    if (b - a <= absd(b) * 0.00001) {
        a -= absd(a) * 0.00001 + 0.00001;
        b += absd(b) * 0.00001 + 0.00001;
    }
    const double gain = (double(out1) - out0) / (b - a);
    RampParams p;
    p.gain = static_cast<float>(gain);
    p.offset = static_cast<float>(out0 - a * gain);
    p.lo = minLikeVector(out0, out1);
    p.hi = maxLikeVector(out0, out1);
    return p;
}
struct RampOp {
    RampParams p;
    template <class V> V operator()(V x) const {
        return vmin(vmax(mulAdd(V::splat(p.gain), x, V::splat(p.offset)), V::splat(p.lo)),
                    V::splat(p.hi));
    }
    double tail(double x) const {
        return minLikeVector(maxLikeVector(p.gain * x + p.offset, double(p.lo)), double(p.hi));
    }
};
struct RampTimesOp {
    RampParams p;
    template <class V> V operator()(V x, V b) const { return RampOp{p}(x) * b; }
    double tail(double x, double b) const { return RampOp{p}.tail(x) * b; }
};

// x / max(1, |m| / k): the vector form multiplies by the approximate reciprocal of
// max(|m| r, 1), r the approximate reciprocal of k; the scalar form divides only when the
// ratio reaches 1.
template <class V> V attenuation(V m, float k) {
    return approxRcp(vmax(vabs(m) * approxRcp(V::splat(k)), V::splat(1.0f)));
}
struct AttenuateByRatioOp {
    float k;
    template <class V> V operator()(V x, V m) const { return x * attenuation(m, k); }
    double tail(double x, double m) const {
        const double e = absd(m) / k;
        return e >= 1.0 ? x / e : x;
    }
};
struct AttenuateByRatioSquaredOp {
    float k;
    template <class V> V operator()(V x, V m) const {
        const V q = attenuation(m, k);
        return x * (q * q);
    }
    double tail(double x, double m) const {
        const double e = absd(m) / k;
        return e >= 1.0 ? x / (e * e) : x;
    }
};
struct AttenuateByDifferenceSquaredOp {
    float k;
    template <class V> V operator()(V a, V b) const {
        const V q = attenuation(a - b, k);
        return a * (q * q);
    }
    double tail(double a, double b) const {
        const double e = absd(a - b) / k;
        return e >= 1.0 ? a / (e * e) : a;
    }
};

// ---------------------------------------------------------------------------------------
// The element-wise kernels for one stage plan, with the table's signatures.

template <class S>
struct ElementwiseKernels {
    static void SquarePlane(const float* x, float* out, int64_t n) {
        runElementwise<S, 8, true>(SquareOp{}, out, n, x);
    }
    static void SqrtAbsPlane(const float* x, float* out, int64_t n) {
        runElementwise<S, 8, true>(SqrtAbsOp{}, out, n, x);
    }
    static void ScaledSqrtAbsPlane(const float* x, float* out, int64_t n, float k) {
        runElementwise<S, 8, true>(ScaledSqrtAbsOp{k}, out, n, x);
    }
    static void ReciprocalOffsetPlane(const float* x, float* out, int64_t n, float k) {
        runElementwise<S, 8, true>(ReciprocalOffsetOp{k}, out, n, x);
    }
    static void ScalePlane(const float* x, float* out, int64_t n, float k) {
        runElementwise<S, 8, false>(ScaleOp{k}, out, n, x);
    }
    static void MultiplyPlanes(const float* a, const float* b, float* out, int64_t n) {
        runElementwise<S, 8, true>(MultiplyOp{}, out, n, a, b);
    }
    static void ScaledProductAddPlanes(const float* a, const float* b, const float* c, float* out,
                                       int64_t n, float k) {
        runElementwise<S, 4, true>(ScaledProductAddOp{k}, out, n, a, b, c);
    }
    static void AffineProductAddPlanes(const float* a, const float* b, const float* c, float* out,
                                       int64_t n, float s, float t) {
        runElementwise<S, 8, true>(AffineProductAddOp{s, t}, out, n, a, b, c);
    }
    static void AffinePlane(const float* x, float* out, int64_t n, float s, float t) {
        runElementwise<S, 8, true>(AffineOp{s, t}, out, n, x);
    }
    static void DivideOffsetPlanes(const float* a, const float* b, float* out, int64_t n, float k) {
        runElementwise<S, 8, true>(DivideOffsetOp{k}, out, n, a, b);
    }
    static void ScaledRatioOffsetPlanes(const float* a, const float* b, float* out, int64_t n,
                                        float s, float t) {
        runElementwise<S, 8, true>(ScaledRatioOffsetOp{s, t}, out, n, a, b);
    }
    static void SubtractPlanes(const float* a, const float* b, float* out, int64_t n) {
        runElementwise<S, 8, true>(SubtractOp{}, out, n, a, b);
    }
    static void AddPlanes(const float* a, const float* b, float* out, int64_t n) {
        runElementwise<S, 8, true>(AddOp{}, out, n, a, b);
    }
    static void ScaledAddOffsetPlanes(const float* a, const float* b, float* out, int64_t n,
                                      float s, float t) {
        runElementwise<S, 8, true>(ScaledAddOffsetOp{s, t}, out, n, a, b);
    }
    static void AddScaledSquarePlane(const float* a, const float* b, float* out, int64_t n,
                                     float k) {
        runElementwise<S, 8, true>(AddScaledSquareOp{k}, out, n, a, b);
    }
    static void LinearCombination2(const float* a, const float* b, float* out, int64_t n, float s,
                                   float t) {
        runElementwise<S, 8, true>(LinearCombination2Op{s, t}, out, n, a, b);
    }
    static void PositivePartTimes(const float* a, const float* b, const float* c, float* out,
                                  int64_t n) {
        runElementwise<S, 4, true>(PositivePartTimesOp{}, out, n, a, b, c);
    }
    static void MaxPlanes(const float* a, const float* b, float* out, int64_t n) {
        runElementwise<S, 4, false>(MaxOp{}, out, n, a, b);
    }
    static void AbsPlane(const float* x, float* out, int64_t n) {
        runElementwise<S, 8, false>(AbsOp{}, out, n, x);
    }
    static void ClampedAffineTimes(const float* a, const float* b, float* out, int64_t n, float s,
                                   float t, float lo, float hi) {
        runElementwise<S, 8, true>(ClampedAffineTimesOp{s, t, lo, hi}, out, n, a, b);
    }
    static void RampPlane(const float* x, float* out, int64_t n, float in0, float in1, float out0,
                          float out1) {
        runElementwise<S, 8, true>(RampOp{rampParams(in0, in1, out0, out1)}, out, n, x);
    }
    static void RampTimesPlane(const float* x, const float* b, float* out, int64_t n, float in0,
                               float in1, float out0, float out1) {
        runElementwise<S, 8, true>(RampTimesOp{rampParams(in0, in1, out0, out1)}, out, n, x, b);
    }
    static void AttenuateByRatio(const float* x, const float* m, float* out, int64_t n, float k) {
        runElementwise<S, 8, true>(AttenuateByRatioOp{k}, out, n, x, m);
    }
    static void AttenuateByRatioSquared(const float* x, const float* m, float* out, int64_t n,
                                        float k) {
        runElementwise<S, 8, true>(AttenuateByRatioSquaredOp{k}, out, n, x, m);
    }
    static void AttenuateByDifferenceSquared(const float* a, const float* b, float* out, int64_t n,
                                             float k) {
        runElementwise<S, 8, true>(AttenuateByDifferenceSquaredOp{k}, out, n, a, b);
    }

    // Every element-wise entry; a vector translation unit overrides the ones it serves.
    static void install(KernelTable& t) {
        t.SquarePlane = &SquarePlane;
        t.SqrtAbsPlane = &SqrtAbsPlane;
        t.ScaledSqrtAbsPlane = &ScaledSqrtAbsPlane;
        t.ReciprocalOffsetPlane = &ReciprocalOffsetPlane;
        t.ScalePlane = &ScalePlane;
        t.MultiplyPlanes = &MultiplyPlanes;
        t.ScaledProductAddPlanes = &ScaledProductAddPlanes;
        t.AffineProductAddPlanes = &AffineProductAddPlanes;
        t.AffinePlane = &AffinePlane;
        t.DivideOffsetPlanes = &DivideOffsetPlanes;
        t.ScaledRatioOffsetPlanes = &ScaledRatioOffsetPlanes;
        t.SubtractPlanes = &SubtractPlanes;
        t.AddPlanes = &AddPlanes;
        t.ScaledAddOffsetPlanes = &ScaledAddOffsetPlanes;
        t.AddScaledSquarePlane = &AddScaledSquarePlane;
        t.LinearCombination2 = &LinearCombination2;
        t.PositivePartTimes = &PositivePartTimes;
        t.MaxPlanes = &MaxPlanes;
        t.AbsPlane = &AbsPlane;
        t.ClampedAffineTimes = &ClampedAffineTimes;
        t.RampPlane = &RampPlane;
        t.RampTimesPlane = &RampTimesPlane;
        t.AttenuateByRatio = &AttenuateByRatio;
        t.AttenuateByRatioSquared = &AttenuateByRatioSquared;
        t.AttenuateByDifferenceSquared = &AttenuateByDifferenceSquared;
    }
};

// ---------------------------------------------------------------------------------------
// Statistics.

constexpr int64_t kSumChunk = 2048;

struct IdentityTerm {
    template <class V> V operator()(V x) const { return x; }
    double tail(double x) const { return x; }
};
struct SquaredDeviationTerm {
    float m;
    template <class V> V operator()(V x) const {
        const V d = x - V::splat(m);
        return d * d;
    }
    double tail(double x) const { return (x - m) * (x - m); }
};

// Sum of term(x) over n values: float partial sums per chunk of 2048 values (two vector
// accumulators per width), chunk sums and the scalar tail added in double.
template <class Stages, class Term>
double chunkedSum(const float* x, int64_t n, const Term& term) {
    double total = 0.0;
    for (int64_t start = 0; start < n; start += kSumChunk) {
        const int64_t end = minI64(n, start + kSumChunk);
        int64_t i = start;
        F4 lanes = F4::zero();
        bool any = false;
        Stages::eachWidth([&](auto tag) {
            using V = decltype(tag);
            V a0 = V::zero(), a1 = V::zero();
            for (; end - i >= 2 * V::kWidth; i += 2 * V::kWidth) {
                a0 = a0 + term(V::load(x + i));
                a1 = a1 + term(V::load(x + i + V::kWidth));
            }
            lanes = lanes + toF4(a0 + a1);
            any = true;
        });
        if (any) total += horizontalSum(lanes);
        for (; i < end; ++i) total += term.tail(x[i]);
    }
    return total;
}

template <class Stages>
float meanPlane(const float* x, int64_t n, float* result) {
    const float mean = n > 0 ? static_cast<float>(chunkedSum<Stages>(x, n, IdentityTerm{}) / n) : 0.0f;
    if (result) *result = mean;
    return mean;
}

template <class Stages>
float rmsDeviation(const float* x, int64_t n, float m, float* result) {
    const float rms =
        n > 0 ? static_cast<float>(sqrtd(chunkedSum<Stages>(x, n, SquaredDeviationTerm{m}) / n)) : 0.0f;
    if (result) *result = rms;
    return rms;
}

template <class Stages>
void minMaxPlane(const float* x, int64_t n, float* minimum, float* maximum) {
    float lo = kMaxFloat, hi = -kMaxFloat;
    int64_t i = 0;
    Stages::eachWidth([&](auto tag) {
        using V = decltype(tag);
        V vlo = V::splat(lo), vhi = V::splat(hi);
        for (; n - i >= 2 * V::kWidth; i += 2 * V::kWidth) {
            const V a = V::load(x + i), b = V::load(x + i + V::kWidth);
            // The new value is the first operand, so a NaN never replaces the extremes.
            vlo = vmin(b, vmin(a, vlo));
            vhi = vmax(b, vmax(a, vhi));
        }
        lo = horizontalMin(vlo);
        hi = horizontalMax(vhi);
    });
    for (; i < n; ++i) {
        lo = minLikeVector(x[i], lo);
        hi = maxLikeVector(x[i], hi);
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
}

// Comparison masks (all ones where x <= t) are subtracted from integer lanes, which
// then hold the counts; the lanes are emptied before they could overflow.
constexpr int64_t kCountFlush = int64_t(1) << 28;

template <class Stages>
int64_t countAtMost(const float* x, int64_t n, float t) {
    int64_t count = 0;
    int64_t i = 0;
    Stages::eachWidth([&](auto tag) {
        using V = decltype(tag);
        const V vt = V::splat(t);
        while (n - i >= 16) {
            const int64_t end = i + minI64((n - i) & ~int64_t(15), kCountFlush);
            __m128i lanes = _mm_setzero_si128();
            for (; i < end; i += 16)
                for (int k = 0; k < 16 / V::kWidth; ++k)
                    lanes = _mm_sub_epi32(lanes, lessEqualMaskLanes(V::load(x + i + k * V::kWidth), vt));
            alignas(16) int32_t lane[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes);
            count += int64_t(lane[0]) + lane[1] + lane[2] + lane[3];
        }
    });
    for (; i < n; ++i) count += x[i] <= t ? 1 : 0;
    return count;
}

// sqrt(sum of (x - m)^2 / 1024) over 32 rows of 32 floats, accumulated in float.
template <class V>
float blockRmsDeviation32(const float* block, int64_t strideBytes, float m) {
    const V vm = V::splat(m);
    V a0 = V::zero(), a1 = V::zero();
    const char* row = reinterpret_cast<const char*>(block);
    for (int y = 0; y < 32; ++y, row += strideBytes) {
        const float* p = reinterpret_cast<const float*>(row);
        for (int c = 0; c < 32; c += 2 * V::kWidth) {
            const V d0 = V::load(p + c) - vm, d1 = V::load(p + c + V::kWidth) - vm;
            a0 = a0 + d0 * d0;
            a1 = a1 + d1 * d1;
        }
    }
    return __builtin_sqrtf(horizontalSum(toF4(a0 + a1)) * (1.0f / 1024.0f));
}

template <class Stages>
void installStatistics(KernelTable& t) {
    t.MeanPlane = &meanPlane<Stages>;
    t.RmsDeviation = &rmsDeviation<Stages>;
    t.MinMaxPlane = &minMaxPlane<Stages>;
    t.CountAtMost = &countAtMost<Stages>;
}

}  // namespace
}  // namespace brelka::simd
