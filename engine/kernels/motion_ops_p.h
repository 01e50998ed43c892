// Private helpers of the motion kernel translation units, and the float block kernels as
// templates over F1 / F4 / F8 (simd_p.h): the reference unit runs them on one lane, the
// SSE2 and AVX units on their own width. Everything here has internal linkage: each
// translation unit is compiled for its own instruction set.
#pragma once

#include "engine/kernels/motion_kernels.h"
#include "engine/kernels/simd_p.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace brelka::simd {
namespace {

template <class T>
inline const T* rowAt(const T* p, int64_t stride, int64_t row) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(p) + row * stride);
}
template <class T>
inline T* rowAt(T* p, int64_t stride, int64_t row) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + row * stride);
}

inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Sum of the two 64-bit lanes of a psadbw accumulator.
inline uint32_t sadTotal(__m128i acc) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
           static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// Clamp to [0, 255] (NaN to 0: max takes its second operand then) and round to nearest.
inline __m128i clampRound255(__m128 v) {
    v = _mm_max_ps(v, _mm_setzero_ps());
    v = _mm_min_ps(v, _mm_set1_ps(255.0f));
    return _mm_cvtps_epi32(v);
}

// 0xFF000000 | r << 16 | g << 8 | b for four pixels of 0..255 lanes.
inline __m128i packPixels(__m128i r, __m128i g, __m128i b) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(r, 16)), _mm_or_si128(_mm_slli_epi32(g, 8), b));
}

// Horizontal sum of four floats in the order ((0 + 2) + (1 + 3)): the last folds of the
// float block sums.
inline float foldSum4(__m128 v) {
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
    return _mm_cvtss_f32(v);
}

// The last folds of a float block sum, continuing the halving over the lanes of one vector.
inline float foldLanes(F1 v) { return v.v; }
inline float foldLanes(F4 v) { return foldSum4(v.v); }
#ifdef __AVX__
inline float foldLanes(F8 v) { return foldSum4(toF4(v).v); }
#endif

// ---------------------------------------------------------------------------------------
// Float block kernels. Every lane adds and multiplies in the order of the one-lane form, so
// all widths give the same bits.

// Column sums in N / width vectors, folded in halves, then across the lanes.
template <class V, int N>
float blockSumFloat(const float* block, int64_t stride) {
    constexpr int kVectors = N / V::kWidth;
    V acc[kVectors];
    for (int k = 0; k < kVectors; ++k) acc[k] = V::zero();
    for (int y = 0; y < N; ++y) {
        const float* p = rowAt(block, stride, y);
        for (int k = 0; k < kVectors; ++k) acc[k] = acc[k] + V::load(p + V::kWidth * k);
    }
    for (int half = kVectors / 2; half >= 1; half /= 2)
        for (int k = 0; k < half; ++k) acc[k] = acc[k] + acc[k + half];
    return foldLanes(acc[0]);
}

template <class V>
void accumulateWindowF(const float* block, int64_t stride, const float* table, float* const* ring,
                       int64_t column) {
    for (int y = 0; y < 32; ++y) {
        const float* p = rowAt(block, stride, y);
        const float* w = table + y * 32;
        float* r = ring[y] + column;
        for (int x = 0; x < 32; x += V::kWidth) (V::load(r + x) + V::load(p + x) * V::load(w + x)).store(r + x);
    }
}

// out = sums reciprocals from element i on, in whole vectors; answers where it stopped.
template <class V>
int64_t multiplyRounds(const float* sums, const float* reciprocals, float* out, int64_t i, int64_t n) {
    for (; i + V::kWidth <= n; i += V::kWidth) (V::load(sums + i) * V::load(reciprocals + i)).store(out + i);
    return i;
}

template <class V>
void normaliseRowF(const float* sums, const float* reciprocals, float* out, int64_t n) {
    int64_t i = multiplyRounds<V>(sums, reciprocals, out, 0, n);
    if constexpr (V::kWidth > 4) i = multiplyRounds<F4>(sums, reciprocals, out, i, n);
    if constexpr (V::kWidth > 1) multiplyRounds<F1>(sums, reciprocals, out, i, n);
}

template <class V, int N>
void accumulateBlock(const float* src, int64_t srcStride, float* dst, int64_t dstStride, const float* window,
                     float weight) {
    const V vw = V::splat(weight);
    for (int y = 0; y < N; ++y) {
        const float* s = rowAt(src, srcStride, y);
        float* d = rowAt(dst, dstStride, y);
        const float* w = window + y * N;
        for (int x = 0; x < N; x += V::kWidth) (V::load(d + x) + (vw * V::load(w + x)) * V::load(s + x)).store(d + x);
    }
}

template <class V, int N>
void copyCell(const float* src, int64_t srcStride, float* dst, int64_t dstStride) {
    for (int y = 0; y < N; ++y) {
        const float* s = rowAt(src, srcStride, y);
        float* d = rowAt(dst, dstStride, y);
        for (int x = 0; x < N; x += V::kWidth) V::load(s + x).store(d + x);
    }
}

// Fills the table entries that the float block templates serve, at the width of V.
template <class V>
void installFloatBlockKernels(MotionKernelTable& t) {
    t.blockSumF = &blockSumFloat<V, 16>;
    t.blockSumF32 = &blockSumFloat<V, 32>;
    t.accumulateWindowF = &accumulateWindowF<V>;
    t.normaliseRowF = &normaliseRowF<V>;
    t.accumulate16 = &accumulateBlock<V, 16>;
    t.accumulate32 = &accumulateBlock<V, 32>;
    t.copyCell8 = &copyCell<V, 8>;
    t.copyCell16 = &copyCell<V, 16>;
}

}  // namespace
}  // namespace brelka::simd
