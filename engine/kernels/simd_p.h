// Thin vector types over the SSE and AVX registers for the kernel translation units.
//
// Every translation unit of this folder is compiled for one instruction set. Whatever this
// header defines therefore has internal linkage (anonymous namespace): an inline function
// shared through the linker could hand AVX code to a baseline caller. For the same reason
// the vector translation units use compiler built-ins instead of std::sqrt, std::max and
// other library templates.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace brelka::simd {
namespace {

constexpr float kTinyFloat = 1.1754944e-38f;  // added before the approximate 1/sqrt
constexpr float kMaxFloat = 3.4028235e38f;

// ---------------------------------------------------------------------------------------
// Scalar helpers with the same comparison rules as the vector min/max instructions:
// the second operand wins when either is NaN.

inline float maxLikeVector(float a, float b) { return a > b ? a : b; }
inline float minLikeVector(float a, float b) { return a < b ? a : b; }
inline double maxLikeVector(double a, double b) { return a > b ? a : b; }
inline double minLikeVector(double a, double b) { return a < b ? a : b; }
inline double absd(double x) { return __builtin_fabs(x); }
inline float absf(float x) { return __builtin_fabsf(x); }
inline double sqrtd(double x) { return __builtin_sqrt(x); }
inline int64_t minI64(int64_t a, int64_t b) { return a < b ? a : b; }


// ---------------------------------------------------------------------------------------
// One-lane stand-in with the vector interface, so that a vector template run on it is the
// reference loop of the same arithmetic. Its reciprocal and reciprocal square root are
// exact.

struct F1 {
    float v;
    static constexpr int kWidth = 1;
    static F1 load(const float* p) { return {*p}; }
    static F1 splat(float x) { return {x}; }
    static F1 zero() { return {0.0f}; }
    void store(float* p) const { *p = v; }
};

inline F1 operator+(F1 a, F1 b) { return {a.v + b.v}; }
inline F1 operator-(F1 a, F1 b) { return {a.v - b.v}; }
inline F1 operator*(F1 a, F1 b) { return {a.v * b.v}; }
inline F1 vmax(F1 a, F1 b) { return {maxLikeVector(a.v, b.v)}; }
inline F1 vmin(F1 a, F1 b) { return {minLikeVector(a.v, b.v)}; }
inline F1 vabs(F1 a) { return {absf(a.v)}; }
inline F1 approxRcp(F1 a) { return {1.0f / a.v}; }
inline F1 approxRsqrt(F1 a) { return {1.0f / __builtin_sqrtf(a.v)}; }
inline F1 mulAdd(F1 a, F1 b, F1 c) { return a * b + c; }
inline F1 shiftInFirst(F1, float fill) { return {fill}; }
inline F1 shiftInLast(F1, float fill) { return {fill}; }
inline F1 prefixSum(F1 a) { return a; }
inline F1 broadcastLast(F1 a) { return a; }
inline void interleave(F1 a, F1 b, F1& first, F1& second) {
    first = a;
    second = b;
}
inline F1 pairSums(F1 a, F1 b) { return a + b; }

// ---------------------------------------------------------------------------------------
// 4-wide float vector (SSE2).

struct F4 {
    __m128 v;
    static constexpr int kWidth = 4;
    static F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    static F4 splat(float x) { return {_mm_set1_ps(x)}; }
    static F4 zero() { return {_mm_setzero_ps()}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }
};

inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 vmax(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline F4 vmin(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline F4 vabs(F4 a) { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))}; }
inline F4 vsqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
inline F4 approxRcp(F4 a) { return {_mm_rcp_ps(a.v)}; }
inline F4 approxRsqrt(F4 a) { return {_mm_rsqrt_ps(a.v)}; }
// The SSE stages never fuse: a * b + c with two roundings.
inline F4 mulAdd(F4 a, F4 b, F4 c) { return a * b + c; }
// a <= b as 32-bit lanes of -1 / 0.
inline __m128i lessEqualMaskLanes(F4 a, F4 b) { return _mm_castps_si128(_mm_cmple_ps(a.v, b.v)); }
inline F4 toF4(F4 a) { return a; }
inline float horizontalSum(F4 a) {
    alignas(16) float lane[4];
    _mm_store_ps(lane, a.v);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}
inline float horizontalMin(F4 a) {
    alignas(16) float lane[4];
    _mm_store_ps(lane, a.v);
    return minLikeVector(minLikeVector(lane[0], lane[1]), minLikeVector(lane[2], lane[3]));
}
inline float horizontalMax(F4 a) {
    alignas(16) float lane[4];
    _mm_store_ps(lane, a.v);
    return maxLikeVector(maxLikeVector(lane[0], lane[1]), maxLikeVector(lane[2], lane[3]));
}

// (fill, a0, a1, a2): the vector moved one element towards the end.
inline F4 shiftInFirst(F4 a, float fill) {
    const __m128 moved = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a.v), 4));
    return {_mm_move_ss(moved, _mm_set_ss(fill))};
}
// (a1, a2, a3, fill): the vector moved one element towards the start.
inline F4 shiftInLast(F4 a, float fill) {
    const __m128 moved = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(a.v), 4));
    const __m128 f = _mm_set_ss(fill);
    return {_mm_or_ps(moved, _mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 1, 1, 1)))};
}
inline float firstLane(F4 a) { return _mm_cvtss_f32(a.v); }
inline float lastLane(F4 a) { return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3))); }

// Inclusive prefix sum of the lanes, in two shift-and-add steps.
inline F4 prefixSum(F4 a) {
    __m128 s = _mm_add_ps(a.v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a.v), 4)));
    s = _mm_add_ps(s, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(s), 8)));
    return {s};
}
inline F4 broadcastLast(F4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3))}; }

// Interleaves (a0, b0, a1, b1) and (a2, b2, a3, b3).
inline void interleave(F4 a, F4 b, F4& first, F4& second) {
    first = {_mm_unpacklo_ps(a.v, b.v)};
    second = {_mm_unpackhi_ps(a.v, b.v)};
}

// Sums of adjacent pairs of the eight lanes of a and b: (a0+a1, a2+a3, b0+b1, b2+b3).
inline F4 pairSums(F4 a, F4 b) {
    const __m128 even = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 1, 3, 1));
    return {_mm_add_ps(even, odd)};
}

// ---------------------------------------------------------------------------------------
// 4-wide 32-bit integer vector (SSE2).

struct I4 {
    __m128i v;
    static I4 load(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    static I4 splat(int32_t x) { return {_mm_set1_epi32(x)}; }
};
inline I4 operator+(I4 a, I4 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline I4 operator-(I4 a, I4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline I4 operator&(I4 a, I4 b) { return {_mm_and_si128(a.v, b.v)}; }
inline I4 operator|(I4 a, I4 b) { return {_mm_or_si128(a.v, b.v)}; }
template <int Bits> inline I4 shiftLeft(I4 a) { return {_mm_slli_epi32(a.v, Bits)}; }
template <int Bits> inline I4 shiftRight(I4 a) { return {_mm_srli_epi32(a.v, Bits)}; }
inline I4 bitsOf(F4 a) { return {_mm_castps_si128(a.v)}; }
inline F4 floatsOf(I4 a) { return {_mm_castsi128_ps(a.v)}; }
inline F4 toFloat(I4 a) { return {_mm_cvtepi32_ps(a.v)}; }
inline I4 truncateToInt(F4 a) { return {_mm_cvttps_epi32(a.v)}; }

// ---------------------------------------------------------------------------------------
// Float comparisons and selections shared by both widths.

inline F4 greaterMask(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline F4 lessMask(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline F4 greaterEqualMask(F4 a, F4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline F4 equalMask(F4 a, F4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline F4 orderedMask(F4 a) { return {_mm_cmpord_ps(a.v, a.v)}; }
inline F4 operator&(F4 a, F4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline F4 operator|(F4 a, F4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline F4 andNot(F4 mask, F4 a) { return {_mm_andnot_ps(mask.v, a.v)}; }
// mask ? a : b
inline F4 select(F4 mask, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))}; }
inline F4 signBits(F4 a) { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)))}; }

// floor(a) for |a| < 2^31, exact.
inline I4 floorToInt(F4 a) {
    const I4 t = truncateToInt(a);
    const F4 above = greaterMask(toFloat(t), a);  // truncation went up for negative a
    return t + I4{_mm_castps_si128(above.v)};    // adds -1 there
}

#ifdef __AVX__
// ---------------------------------------------------------------------------------------
// 8-wide float vector (AVX).

struct F8 {
    __m256 v;
    static constexpr int kWidth = 8;
    static F8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static F8 splat(float x) { return {_mm256_set1_ps(x)}; }
    static F8 zero() { return {_mm256_setzero_ps()}; }
    void store(float* p) const { _mm256_storeu_ps(p, v); }
};

inline F8 operator+(F8 a, F8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline F8 operator-(F8 a, F8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline F8 operator*(F8 a, F8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline F8 vmax(F8 a, F8 b) { return {_mm256_max_ps(a.v, b.v)}; }
inline F8 vmin(F8 a, F8 b) { return {_mm256_min_ps(a.v, b.v)}; }
inline F8 vabs(F8 a) { return {_mm256_and_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)))}; }
inline F8 vsqrt(F8 a) { return {_mm256_sqrt_ps(a.v)}; }
inline F8 approxRcp(F8 a) { return {_mm256_rcp_ps(a.v)}; }
inline F8 approxRsqrt(F8 a) { return {_mm256_rsqrt_ps(a.v)}; }
// Fused in the translation units compiled with FMA (the kernels whose AVX stage fuses).
inline F8 mulAdd(F8 a, F8 b, F8 c) {
#ifdef __FMA__
    return {_mm256_fmadd_ps(a.v, b.v, c.v)};
#else
    return a * b + c;
#endif
}
// The two halves of the 8-lane mask added, as four 32-bit lanes of -2 / -1 / 0.
inline __m128i lessEqualMaskLanes(F8 a, F8 b) {
    const __m256 mask = _mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ);
    return _mm_add_epi32(_mm_castps_si128(_mm256_castps256_ps128(mask)),
                         _mm_castps_si128(_mm256_extractf128_ps(mask, 1)));
}
inline F4 toF4(F8 a) { return {_mm_add_ps(_mm256_castps256_ps128(a.v), _mm256_extractf128_ps(a.v, 1))}; }
inline F4 lowHalf(F8 a) { return {_mm256_castps256_ps128(a.v)}; }
inline F4 highHalf(F8 a) { return {_mm256_extractf128_ps(a.v, 1)}; }
inline float horizontalMin(F8 a) { return horizontalMin(vmin(lowHalf(a), highHalf(a))); }
inline float horizontalMax(F8 a) { return horizontalMax(vmax(lowHalf(a), highHalf(a))); }

inline F8 greaterMask(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
inline F8 lessMask(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
inline F8 greaterEqualMask(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
inline F8 equalMask(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
inline F8 orderedMask(F8 a) { return {_mm256_cmp_ps(a.v, a.v, _CMP_ORD_Q)}; }
inline F8 operator&(F8 a, F8 b) { return {_mm256_and_ps(a.v, b.v)}; }
inline F8 operator|(F8 a, F8 b) { return {_mm256_or_ps(a.v, b.v)}; }
inline F8 andNot(F8 mask, F8 a) { return {_mm256_andnot_ps(mask.v, a.v)}; }
inline F8 select(F8 mask, F8 a, F8 b) { return {_mm256_blendv_ps(b.v, a.v, mask.v)}; }
inline F8 signBits(F8 a) { return {_mm256_and_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN)))}; }

// (fill, a0, ..., a6)
inline F8 shiftInFirst(F8 a, float fill) {
    const __m256 t = _mm256_permute2f128_ps(a.v, a.v, 0x08);  // (0 | a_lo)
    const __m256 u = _mm256_shuffle_ps(t, a.v, _MM_SHUFFLE(0, 0, 3, 3));
    const __m256 moved = _mm256_shuffle_ps(u, a.v, _MM_SHUFFLE(2, 1, 2, 0));
    return {_mm256_blend_ps(moved, _mm256_set1_ps(fill), 0x01)};
}
// (a1, ..., a7, fill)
inline F8 shiftInLast(F8 a, float fill) {
    const __m256 t = _mm256_permute2f128_ps(a.v, a.v, 0x81);  // (a_hi | 0)
    const __m256 u = _mm256_shuffle_ps(a.v, t, _MM_SHUFFLE(0, 0, 3, 3));
    const __m256 moved = _mm256_shuffle_ps(a.v, u, _MM_SHUFFLE(2, 0, 2, 1));
    return {_mm256_blend_ps(moved, _mm256_set1_ps(fill), 0x80)};
}
inline float firstLane(F8 a) { return _mm256_cvtss_f32(a.v); }
inline float lastLane(F8 a) { return lastLane(highHalf(a)); }

// Inclusive prefix sum of the eight lanes (within each half, then the low half's total
// added to the high half).
inline F8 prefixSum(F8 a) {
    const F4 lo = prefixSum(lowHalf(a));
    const F4 hi = prefixSum(highHalf(a)) + broadcastLast(lo);
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(lo.v), hi.v, 1)};
}
inline F8 broadcastLast(F8 a) {
    const __m256 hi = _mm256_permute2f128_ps(a.v, a.v, 0x11);
    return {_mm256_shuffle_ps(hi, hi, _MM_SHUFFLE(3, 3, 3, 3))};
}

// (a0, b0, a1, b1, a2, b2, a3, b3) and (a4, b4, ..., a7, b7).
inline void interleave(F8 a, F8 b, F8& first, F8& second) {
    const __m256 lo = _mm256_unpacklo_ps(a.v, b.v);  // a0 b0 a1 b1 | a4 b4 a5 b5
    const __m256 hi = _mm256_unpackhi_ps(a.v, b.v);  // a2 b2 a3 b3 | a6 b6 a7 b7
    first = {_mm256_permute2f128_ps(lo, hi, 0x20)};
    second = {_mm256_permute2f128_ps(lo, hi, 0x31)};
}

// Sums of adjacent pairs of the sixteen lanes of a and b.
inline F8 pairSums(F8 a, F8 b) {
    const __m256 lo = _mm256_permute2f128_ps(a.v, b.v, 0x20);  // a0..a3 | b0..b3
    const __m256 hi = _mm256_permute2f128_ps(a.v, b.v, 0x31);  // a4..a7 | b4..b7
    const __m256 even = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    return {_mm256_add_ps(even, odd)};
}
#endif  // __AVX__

#ifdef __AVX2__
// ---------------------------------------------------------------------------------------
// 8-wide 32-bit integer vector (AVX2).

struct I8 {
    __m256i v;
    static I8 load(const int32_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
    static I8 splat(int32_t x) { return {_mm256_set1_epi32(x)}; }
};
inline I8 operator+(I8 a, I8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline I8 operator-(I8 a, I8 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline I8 operator&(I8 a, I8 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline I8 operator|(I8 a, I8 b) { return {_mm256_or_si256(a.v, b.v)}; }
template <int Bits> inline I8 shiftLeft(I8 a) { return {_mm256_slli_epi32(a.v, Bits)}; }
template <int Bits> inline I8 shiftRight(I8 a) { return {_mm256_srli_epi32(a.v, Bits)}; }
inline I8 bitsOf(F8 a) { return {_mm256_castps_si256(a.v)}; }
inline F8 floatsOf(I8 a) { return {_mm256_castsi256_ps(a.v)}; }
inline F8 toFloat(I8 a) { return {_mm256_cvtepi32_ps(a.v)}; }
inline I8 truncateToInt(F8 a) { return {_mm256_cvttps_epi32(a.v)}; }
inline I8 floorToInt(F8 a) {
    const I8 t = truncateToInt(a);
    const F8 above = greaterMask(toFloat(t), a);
    return t + I8{_mm256_castps_si256(above.v)};
}
#endif  // __AVX2__

// Integer vector type that goes with a float vector type.
template <class V> struct IntOf;
template <> struct IntOf<F4> { using type = I4; };
#ifdef __AVX2__
template <> struct IntOf<F8> { using type = I8; };
#endif

}  // namespace
}  // namespace brelka::simd
