// Per-element rules of the colour kernels, written once over the vector types of simd_p.h
// (F1 is the scalar form), so that every path computes the same operations in the same
// order. Internal linkage throughout (see simd_p.h).
#pragma once

#include "engine/kernels/colour_kernels.h"
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/simd_p.h"

namespace brelka::simd {
namespace {

constexpr float kInverseCr = 1.4022f;    // R = Y + 1.4022 Cr
constexpr float kInverseGCb = 0.3456f;   // G = (Y - 0.3456 Cb) - 0.7145 Cr
constexpr float kInverseGCr = 0.7145f;
constexpr float kInverseCb = 1.771f;     // B = Y + 1.771 Cb

// Loads and stores of one width; the aligned form is the 4-wide kernel for planes that all
// start on 16-byte boundaries (the same arithmetic).
template <class V>
struct PlainAccess {
    static V load(const float* p) { return V::load(p); }
    static void store(const V& v, float* p) { v.store(p); }
};
struct AlignedAccess4 {
    static F4 load(const float* p) { return {_mm_load_ps(p)}; }
    static void store(const F4& v, float* p) { _mm_store_ps(p, v.v); }
};

template <class V>
inline void forwardWeighted(V r, V g, V b, V& y, V& cr, V& cb) {
    const V luma = V::splat(kLumaWeightB) * b + (V::splat(kLumaWeightG) * g + V::splat(kLumaWeightR) * r);
    y = luma;
    cr = (r - luma) * V::splat(kCrScale);
    cb = (b - luma) * V::splat(kCbScale);
}

template <class V>
inline void inverseWeighted(V y, V cr, V cb, V& r, V& g, V& b) {
    r = y + V::splat(kInverseCr) * cr;
    g = (y - V::splat(kInverseGCb) * cb) - V::splat(kInverseGCr) * cr;
    b = y + V::splat(kInverseCb) * cb;
}

// Rounds of one vector from element i while a whole vector remains; all three inputs of a
// round are loaded before its outputs are stored, so outputs may be inputs.
template <class V, class Access, bool Forward>
int64_t transformRounds(const float* in0, const float* in1, const float* in2, float* out0, float* out1,
                        float* out2, int64_t i, int64_t n) {
    for (; n - i >= V::kWidth; i += V::kWidth) {
        const V a = Access::load(in0 + i), b = Access::load(in1 + i), c = Access::load(in2 + i);
        V x, y, z;
        if constexpr (Forward)
            forwardWeighted(a, b, c, x, y, z);
        else
            inverseWeighted(a, b, c, x, y, z);
        Access::store(x, out0 + i);
        Access::store(y, out1 + i);
        Access::store(z, out2 + i);
    }
    return i;
}

template <bool Forward>
inline void transformTail(const float* in0, const float* in1, const float* in2, float* out0, float* out1,
                          float* out2, int64_t i, int64_t n) {
    transformRounds<F1, PlainAccess<F1>, Forward>(in0, in1, in2, out0, out1, out2, i, n);
}

inline bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

// The 4-wide rounds of the forward transform: aligned loads and stores when all six planes
// allow them.
inline int64_t forwardRounds4(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                              int64_t i, int64_t n) {
    if (aligned16(r + i) && aligned16(g + i) && aligned16(b + i) && aligned16(y + i) && aligned16(cr + i) &&
        aligned16(cb + i))
        return transformRounds<F4, AlignedAccess4, true>(r, g, b, y, cr, cb, i, n);
    return transformRounds<F4, PlainAccess<F4>, true>(r, g, b, y, cr, cb, i, n);
}

// w2 p2 + (w1 p1 + w0 p0), fused as fma(w2, p2, fma(w1, p1, w0 p0)) when Fused (mulAdd
// fuses only in the translation units compiled with FMA).
template <bool Fused, class V>
inline V weightedSum(V p0, V p1, V p2, V w0, V w1, V w2) {
    if constexpr (Fused)
        return mulAdd(w2, p2, mulAdd(w1, p1, w0 * p0));
    else
        return w2 * p2 + (w1 * p1 + w0 * p0);
}

template <class V, int PerRound, bool Fused>
int64_t weightedSumRounds(const float* p0, const float* p1, const float* p2, float* out, int64_t i, int64_t n,
                          float w0, float w1, float w2) {
    constexpr int64_t step = int64_t(V::kWidth) * PerRound;
    const V v0 = V::splat(w0), v1 = V::splat(w1), v2 = V::splat(w2);
    for (; n - i >= step; i += step) {
        V r[PerRound];
        for (int k = 0; k < PerRound; ++k) {
            const int64_t at = i + k * V::kWidth;
            r[k] = weightedSum<Fused>(V::load(p0 + at), V::load(p1 + at), V::load(p2 + at), v0, v1, v2);
        }
        for (int k = 0; k < PerRound; ++k) r[k].store(out + i + k * V::kWidth);
    }
    return i;
}

inline void weightedSumTail(const float* p0, const float* p1, const float* p2, float* out, int64_t i, int64_t n,
                            float w0, float w1, float w2) {
    weightedSumRounds<F1, 1, false>(p0, p1, p2, out, i, n, w0, w1, w2);
}

// ---------------------------------------------------------------------------------------
// Noise sigma from level tables.

// The table index of a level: clamped to [0, 255] (NaN to 0), rounded to nearest, ties to
// even (the default rounding mode, as the vector conversion does).
inline int levelIndex(float v) {
    v = minLikeVector(maxLikeVector(v, 0.0f), 255.0f);
    return static_cast<int>(__builtin_nearbyintf(v));
}

// One element: the three mixed variances (fused in order c0 a, + c1 b, + c2 d).
inline void mixedVariances(const float* p0, const float* p1, const float* p2, const float* t0, const float* t1,
                           const float* t2, const float* c, int64_t i, float& v0, float& v1, float& v2) {
    const float a = t0[levelIndex(p0[i])], b = t1[levelIndex(p1[i])], d = t2[levelIndex(p2[i])];
    v0 = __builtin_fmaf(c[2], d, __builtin_fmaf(c[1], b, c[0] * a));
    v1 = __builtin_fmaf(c[5], d, __builtin_fmaf(c[4], b, c[3] * a));
    v2 = __builtin_fmaf(c[8], d, __builtin_fmaf(c[7], b, c[6] * a));
}

// ---------------------------------------------------------------------------------------
// The root of a weighted sum of three planes, in double (elements i .. n - 1).

inline void rootOfWeightedSumTail(const float* p0, const float* p1, const float* p2, float* out, int64_t i,
                                  int64_t n, const double* w) {
    for (; i < n; ++i) {
        double sum = 0.0;
        sum += w[0] * double(p0[i]);
        sum += w[1] * double(p1[i]);
        sum += w[2] * double(p2[i]);
        // max(sum, 0) as std::max takes it: a NaN sum stays NaN.
        out[i] = static_cast<float>(sqrtd(sum < 0.0 ? 0.0 : sum));
    }
}

}  // namespace
}  // namespace brelka::simd
