// AVX2 form of the noise sigma from level tables: eight elements per round with gathers
// from the three tables, fused mixing and the approximate square root. The last partial
// round is moved back to end exactly at the count (recomputing a few elements) when no
// output plane overlaps an input plane; otherwise, and for counts below eight, the
// remaining elements are computed one at a time with the same arithmetic.
#include "engine/kernels/colour_ops_p.h"

namespace brelka::simd {
namespace {

inline __m256i levelIndices(const float* p) {
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(p), _mm256_setzero_ps()),
                                         _mm256_set1_ps(255.0f));
    return _mm256_cvtps_epi32(clamped);
}

inline __m256 approxSqrt8(__m256 x) {
    return _mm256_mul_ps(x, _mm256_rsqrt_ps(_mm256_add_ps(x, _mm256_set1_ps(kTinyFloat))));
}

inline float approxSqrt1(float x) {
    return x * _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x + kTinyFloat)));
}

void sigmaRound(const float* p0, const float* p1, const float* p2, const float* t0, const float* t1,
                const float* t2, float* out0, float* out1, float* out2, const __m256* c, int64_t i) {
    const __m256 a = _mm256_i32gather_ps(t0, levelIndices(p0 + i), 4);
    const __m256 b = _mm256_i32gather_ps(t1, levelIndices(p1 + i), 4);
    const __m256 d = _mm256_i32gather_ps(t2, levelIndices(p2 + i), 4);
    const __m256 v0 = _mm256_fmadd_ps(c[2], d, _mm256_fmadd_ps(c[1], b, _mm256_mul_ps(c[0], a)));
    const __m256 v1 = _mm256_fmadd_ps(c[5], d, _mm256_fmadd_ps(c[4], b, _mm256_mul_ps(c[3], a)));
    const __m256 v2 = _mm256_fmadd_ps(c[8], d, _mm256_fmadd_ps(c[7], b, _mm256_mul_ps(c[6], a)));
    _mm256_storeu_ps(out0 + i, approxSqrt8(v0));
    _mm256_storeu_ps(out1 + i, approxSqrt8(v1));
    _mm256_storeu_ps(out2 + i, approxSqrt8(v2));
}

bool overlaps(const float* a, const float* b, int64_t n) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

void noiseSigmaFromLevels(const float* p0, const float* p1, const float* p2, const float* t0, const float* t1,
                          const float* t2, float* out0, float* out1, float* out2, const float* c, int64_t n) {
    if (n <= 0) return;
    __m256 weights[9];
    for (int k = 0; k < 9; ++k) weights[k] = _mm256_set1_ps(c[k]);
    int64_t i = 0;
    for (; n - i >= 8; i += 8) sigmaRound(p0, p1, p2, t0, t1, t2, out0, out1, out2, weights, i);
    if (i == n) return;
    bool shiftBack = n >= 8;
    const float* inputs[3] = {p0, p1, p2};
    const float* outputs[3] = {out0, out1, out2};
    for (const float* in : inputs)
        for (const float* out : outputs) shiftBack = shiftBack && !overlaps(in, out, n);
    if (shiftBack) {
        sigmaRound(p0, p1, p2, t0, t1, t2, out0, out1, out2, weights, n - 8);
        return;
    }
    for (; i < n; ++i) {
        float v0, v1, v2;
        mixedVariances(p0, p1, p2, t0, t1, t2, c, i, v0, v1, v2);
        out0[i] = approxSqrt1(v0);
        out1[i] = approxSqrt1(v1);
        out2[i] = approxSqrt1(v2);
    }
}

}  // namespace

void installColourAvx2Fma(KernelTable& t) { t.NoiseSigmaFromLevels = &noiseSigmaFromLevels; }

}  // namespace brelka::simd
