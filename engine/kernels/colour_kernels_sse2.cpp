// 4-wide SSE2 forms of the colour kernels.
#include "engine/kernels/colour_ops_p.h"

namespace brelka::simd {
namespace {

void forwardYCrCb(const float* r, const float* g, const float* b, float* y, float* cr, float* cb, int64_t n) {
    // The rounds run first, as an argument, and return the first element they left: with n = 10
    // they do 0 to 7 and the tail does 8 and 9.
    transformTail<true>(r, g, b, y, cr, cb, forwardRounds4(r, g, b, y, cr, cb, 0, n), n);
}

void inverseYCrCb(const float* y, const float* cr, const float* cb, float* r, float* g, float* b, int64_t n) {
    const int64_t i = transformRounds<F4, PlainAccess<F4>, false>(y, cr, cb, r, g, b, 0, n);
    transformTail<false>(y, cr, cb, r, g, b, i, n);
}

// Eight elements per round as two 4-wide vectors.
void weightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n, float w0, float w1,
                  float w2) {
    // With n = 15 one round runs and the tail takes the other seven elements.
    const int64_t i = weightedSumRounds<F4, 2, false>(p0, p1, p2, out, 0, n, w0, w1, w2);
    weightedSumTail(p0, p1, p2, out, i, n, w0, w1, w2);
}

}  // namespace

// The two entries not set here keep their reference forms.
void installColourSse2(KernelTable& t) {
    t.ForwardYCrCbWeighted = &forwardYCrCb;
    t.InverseYCrCbWeighted = &inverseYCrCb;
    t.WeightedSum3 = &weightedSum3;
}

}  // namespace brelka::simd
