// AVX forms of the motion kernels: the float luma row, and the 8-wide float block sums,
// window accumulation, normalisation, block accumulation and cell copies (motion_ops_p.h).
#include "engine/kernels/motion_install_p.h"
#include "engine/kernels/motion_ops_p.h"

namespace brelka::simd {
namespace {

void lumaRowF(const float* a, const float* b, const float* c, uint8_t* out, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 vb = _mm256_loadu_ps(b + i);
        __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(a + i), _mm256_add_ps(vb, vb)), _mm256_loadu_ps(c + i));
        v = _mm256_mul_ps(v, _mm256_set1_ps(0.25f));
        v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
        const __m256i ints = _mm256_cvtps_epi32(v);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(ints), _mm256_extractf128_si256(ints, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    if (i < n) reference::lumaRowF(a + i, b + i, c + i, out + i, n - i);
}

}  // namespace

void installMotionAvx(MotionKernelTable& t) {
    t.lumaRowF = &lumaRowF;
    installFloatBlockKernels<F8>(t);
}

}  // namespace brelka::simd
