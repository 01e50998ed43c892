// Reference loops of the colour kernels.
#include "engine/kernels/colour_ops_p.h"

namespace brelka::simd {
namespace {

void forwardYCrCb(const float* r, const float* g, const float* b, float* y, float* cr, float* cb, int64_t n) {
    // Starting the one-element tail at 0 makes it the whole loop, so the reference and the
    // leftover elements of the vector forms share one definition of the arithmetic.
    transformTail<true>(r, g, b, y, cr, cb, 0, n);
}

void inverseYCrCb(const float* y, const float* cr, const float* cb, float* r, float* g, float* b, int64_t n) {
    transformTail<false>(y, cr, cb, r, g, b, 0, n);
}

void weightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n, float w0, float w1,
                  float w2) {
    weightedSumTail(p0, p1, p2, out, 0, n, w0, w1, w2);
}

void rootOfWeightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                        const double* w) {
    rootOfWeightedSumTail(p0, p1, p2, out, 0, n, w);
}

void noiseSigmaFromLevels(const float* p0, const float* p1, const float* p2, const float* t0, const float* t1,
                          const float* t2, float* out0, float* out1, float* out2, const float* c, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        float v0, v1, v2;
        // A level of 2.5 reads entry 2, 3.5 reads entry 4 and 300 reads entry 255. All three
        // variances are ready before the first store, so out0 may be the same array as p1.
        mixedVariances(p0, p1, p2, t0, t1, t2, c, i, v0, v1, v2);
        out0[i] = __builtin_sqrtf(v0);
        out1[i] = __builtin_sqrtf(v1);
        out2[i] = __builtin_sqrtf(v2);
    }
}

}  // namespace

// Sets all five colour entries, so none stays null when no vector form replaces it.
void installColourReference(KernelTable& t) {
    t.ForwardYCrCbWeighted = &forwardYCrCb;
    t.InverseYCrCbWeighted = &inverseYCrCb;
    t.WeightedSum3 = &weightedSum3;
    t.RootOfWeightedSum3 = &rootOfWeightedSum3;
    t.NoiseSigmaFromLevels = &noiseSigmaFromLevels;
}

}  // namespace brelka::simd
