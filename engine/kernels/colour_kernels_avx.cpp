// 8-wide AVX forms of the colour kernels. The transforms take whole 8-wide rounds and leave
// the rest (fewer than eight elements) to the scalar tail; counts below eight use the
// 4-wide rounds as the SSE2 table does.
#include "engine/kernels/colour_ops_p.h"

namespace brelka::simd {
namespace {

void forwardYCrCb(const float* r, const float* g, const float* b, float* y, float* cr, float* cb, int64_t n) {
    const int64_t i = n >= 8 ? transformRounds<F8, PlainAccess<F8>, true>(r, g, b, y, cr, cb, 0, n)
                             : forwardRounds4(r, g, b, y, cr, cb, 0, n);
    transformTail<true>(r, g, b, y, cr, cb, i, n);
}

void inverseYCrCb(const float* y, const float* cr, const float* cb, float* r, float* g, float* b, int64_t n) {
    const int64_t i = n >= 8 ? transformRounds<F8, PlainAccess<F8>, false>(y, cr, cb, r, g, b, 0, n)
                             : transformRounds<F4, PlainAccess<F4>, false>(y, cr, cb, r, g, b, 0, n);
    transformTail<false>(y, cr, cb, r, g, b, i, n);
}

// Two 8-wide vectors per round while 16 elements remain, then 8 per round as two 4-wide
// vectors, then the tail.
void weightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n, float w0, float w1,
                  float w2) {
    int64_t i = weightedSumRounds<F8, 2, false>(p0, p1, p2, out, 0, n, w0, w1, w2);
    i = weightedSumRounds<F4, 2, false>(p0, p1, p2, out, i, n, w0, w1, w2);
    weightedSumTail(p0, p1, p2, out, i, n, w0, w1, w2);
}

// Four elements per round in double; the maximum takes the sum second, so that a NaN sum
// stays NaN as in the scalar form.
void rootOfWeightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                        const double* w) {
    const __m256d w0 = _mm256_set1_pd(w[0]), w1 = _mm256_set1_pd(w[1]), w2 = _mm256_set1_pd(w[2]);
    const __m256d zero = _mm256_setzero_pd();
    int64_t i = 0;
    for (; n - i >= 4; i += 4) {
        __m256d sum = _mm256_add_pd(zero, _mm256_mul_pd(w0, _mm256_cvtps_pd(_mm_loadu_ps(p0 + i))));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(w1, _mm256_cvtps_pd(_mm_loadu_ps(p1 + i))));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(w2, _mm256_cvtps_pd(_mm_loadu_ps(p2 + i))));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_max_pd(zero, sum))));
    }
    rootOfWeightedSumTail(p0, p1, p2, out, i, n, w);
}

}  // namespace

void installColourAvx(KernelTable& t) {
    t.ForwardYCrCbWeighted = &forwardYCrCb;
    t.InverseYCrCbWeighted = &inverseYCrCb;
    t.WeightedSum3 = &weightedSum3;
    t.RootOfWeightedSum3 = &rootOfWeightedSum3;
}

}  // namespace brelka::simd
