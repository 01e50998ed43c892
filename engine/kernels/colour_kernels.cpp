/*
 * Passes each call on to the same-named entry of the active kernel table. kernels() is asked on
 * each call and no pointer is kept here, so a call made after reselectKernels uses the new choice.
 * Arguments go through unchecked: the table entries themselves must handle counts of zero or less
 * and outputs that are also inputs.
 */
#include "engine/kernels/colour_kernels.h"

#include "engine/kernels/kernel_table.h"

namespace brelka {

void ForwardYCrCbWeighted(const float* r, const float* g, const float* b, float* y, float* cr,
                          float* cb, int64_t n) {
    kernels().ForwardYCrCbWeighted(r, g, b, y, cr, cb, n);
}
void InverseYCrCbWeighted(const float* y, const float* cr, const float* cb, float* r, float* g,
                          float* b, int64_t n) {
    kernels().InverseYCrCbWeighted(y, cr, cb, r, g, b, n);
}
void RootOfWeightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                        const double* w) {
    kernels().RootOfWeightedSum3(p0, p1, p2, out, n, w);
}
void WeightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                  float w0, float w1, float w2) {
    kernels().WeightedSum3(p0, p1, p2, out, n, w0, w1, w2);
}
void NoiseSigmaFromLevels(const float* p0, const float* p1, const float* p2, const float* t0,
                          const float* t1, const float* t2, float* out0, float* out1, float* out2,
                          const float* c, int64_t n) {
    kernels().NoiseSigmaFromLevels(p0, p1, p2, t0, t1, t2, out0, out1, out2, c, n);
}

}  // namespace brelka
