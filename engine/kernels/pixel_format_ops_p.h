// Per-element rules and vector helpers of the pixel format kernels, shared by the
// reference and vector translation units. Internal linkage (see simd_p.h).
#pragma once

#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/simd_p.h"

namespace brelka::simd {
namespace {

constexpr float kSplitClamp = 2.1260088e9f;

// ---------------------------------------------------------------------------------------
// Scalar rules (the reference loops and the tails of the vector forms).

// Rounded to the nearest integer (ties to even) and clamped to [0, 255]; a NaN gives 0.
// Clamping first keeps huge values from overflowing the integer conversion.
inline uint8_t toByte(float v) {
    v = minLikeVector(maxLikeVector(v, 0.0f), 255.0f);
    return static_cast<uint8_t>(static_cast<int>(__builtin_nearbyintf(v)));
}

inline float bytesAffineAdd(double u, float x, float s, float t) {
    return static_cast<float>(s * u + t + x);
}
inline float affineMulAdd(double u, float x, float y, float s, float t) {
    return static_cast<float>((s * u + t) * x + y);
}

inline float splitValue(float v, bool signedRoot, float k) {
    if (v != v || absf(v) == __builtin_inff()) v = 0.0f;  // no number: NaN and +-Inf alike
    v = minLikeVector(maxLikeVector(v, -kSplitClamp), kSplitClamp);
    if (signedRoot) v = __builtin_copysignf(__builtin_sqrtf(absf(v)), v);
    return v * k;
}
inline float mergeValue(float v, bool signedSquare, float k) {
    v = v * k;
    return signedSquare ? v * absf(v) : v;
}

inline void splitPixel8(const uint8_t* pixel, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3) {
    *p0 = pixel[0];
    *p1 = pixel[1];
    *p2 = pixel[2];
    *p3 = pixel[3];
}

// ---------------------------------------------------------------------------------------
// SSE2 helpers.

// Eight bytes or words widened to two float vectors.
inline void widen(const uint8_t* p, F4& lo, F4& hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    lo = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero))};
    hi = {_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero))};
}
inline void widen(const uint16_t* p, F4& lo, F4& hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lo = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero))};
    hi = {_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero))};
}

// Eight floats to eight clamped, rounded bytes.
inline void storeBytes8(F4 lo, F4 hi, uint8_t* out) {
    const F4 zero = F4::zero(), top = F4::splat(255.0f);
    const __m128i a = _mm_cvtps_epi32(vmin(vmax(lo, zero), top).v);
    const __m128i b = _mm_cvtps_epi32(vmin(vmax(hi, zero), top).v);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
}

#ifdef __AVX2__
// Sixteen floats to sixteen clamped, rounded bytes.
inline void storeBytes16(F8 lo, F8 hi, uint8_t* out) {
    const F8 zero = F8::zero(), top = F8::splat(255.0f);
    const __m256i a = _mm256_cvtps_epi32(vmin(vmax(lo, zero), top).v);
    const __m256i b = _mm256_cvtps_epi32(vmin(vmax(hi, zero), top).v);
    // Per 128-bit lane: a0-3 b0-3 | a4-7 b4-7 as words, then bytes; reorder the dwords.
    const __m256i words = _mm256_packs_epi32(a, b);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}
#endif

// Rounds shared by the SSE2 and AVX2 forms: each starts at element i, answers where it
// stopped.
inline int64_t floatToBytesSse(const float* x, uint8_t* out, int64_t i, int64_t n) {
    for (; n - i >= 8; i += 8) storeBytes8(F4::load(x + i), F4::load(x + i + 4), out + i);
    return i;
}
inline int64_t floatAffineToBytesSse(const float* x, uint8_t* out, int64_t i, int64_t n, float s,
                                     float t) {
    const F4 vs = F4::splat(s), vt = F4::splat(t);
    for (; n - i >= 8; i += 8)
        storeBytes8(vs * F4::load(x + i) + vt, vs * F4::load(x + i + 4) + vt, out + i);
    return i;
}
inline void floatToBytesTail(const float* x, uint8_t* out, int64_t i, int64_t n) {
    for (; i < n; ++i) out[i] = toByte(x[i]);
}
inline void floatAffineToBytesTail(const float* x, uint8_t* out, int64_t i, int64_t n, float s,
                                   float t) {
    for (; i < n; ++i) out[i] = toByte(static_cast<float>(double(s) * x[i] + t));
}

// ---------------------------------------------------------------------------------------
// Signed power with fast logarithm and exponential (approximate reciprocals).

template <class V>
V signedPowerVector(V x, float a, float b, float c) {
    using I = typename IntOf<V>::type;
    const V one = V::splat(1.0f);
    const V y = V::splat(a) * x;
    const V q = vmax(vabs(y), V::splat(kTinyFloat));
    const I bits = bitsOf(q);
    const V e = toFloat(shiftRight<23>(bits) - I::splat(127));
    const V m = floatsOf((bits & I::splat(0x007fffff)) | I::splat(0x3f800000));  // [1, 2)
    const V z = V::splat(2.0f) * (m - one) * approxRcp(m + one);
    const V w = z * z;
    const V p = (V::splat(-0.7895803f) * w + V::splat(16.386665f)) * w - V::splat(64.141f);
    const V qq = (V::splat(-35.67228f) * w + V::splat(312.09378f)) * w - V::splat(769.69196f);
    const V log2q = (z + z * w * p * approxRcp(qq)) * V::splat(1.442695f) + e;
    const V u = vmin(vmax(V::splat(b) * log2q, V::splat(-127.49999f)), V::splat(127.49999f));
    const I n = floorToInt(u + V::splat(0.5f));
    const V f = u - toFloat(n);
    const V f2 = f * f;
    const V r = f * (f2 * (f2 * V::splat(0.023093348f) + V::splat(20.202066f)) + V::splat(1513.9069f));
    const V fraction = one + V::splat(2.0f) * r * approxRcp(f2 * V::splat(233.1842f) + V::splat(4368.2114f) - r);
    const V power = fraction * floatsOf(shiftLeft<23>(n + I::splat(127)));
    const V result = (power | signBits(y)) * V::splat(c);
    return andNot(equalMask(y, V::zero()), result);
}


template <class V>
int64_t signedPowerRounds(const float* src, float* dst, int64_t i, int64_t count, float a, float b,
                          float c) {
    for (; count - i >= V::kWidth; i += V::kWidth)
        signedPowerVector(V::load(src + i), a, b, c).store(dst + i);
    return i;
}

}  // namespace
}  // namespace brelka::simd
