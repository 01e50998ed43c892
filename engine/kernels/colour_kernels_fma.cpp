// AVX form with fused multiply-add of the three-plane weighted sum.
#include "engine/kernels/colour_ops_p.h"

namespace brelka::simd {
namespace {

void weightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n, float w0, float w1,
                  float w2) {
    int64_t i = weightedSumRounds<F8, 2, true>(p0, p1, p2, out, 0, n, w0, w1, w2);
    i = weightedSumRounds<F4, 2, false>(p0, p1, p2, out, i, n, w0, w1, w2);
    weightedSumTail(p0, p1, p2, out, i, n, w0, w1, w2);
}

}  // namespace

void installColourFma(KernelTable& t) { t.WeightedSum3 = &weightedSum3; }

}  // namespace brelka::simd
