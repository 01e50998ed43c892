// Private helpers of the motion kernel translation units. Everything here has internal
// linkage: each translation unit is compiled for its own instruction set.
#pragma once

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

}  // namespace
}  // namespace brelka::simd
