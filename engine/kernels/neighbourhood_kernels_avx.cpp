// 8-wide AVX forms of the neighbourhood kernels.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/neighbourhood_ops_p.h"
#include "engine/kernels/plane_ops_p.h"

namespace brelka::simd {
namespace {

void rowBoxMeanAvx(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMean<AvxStages>(src, dst, length, radius, edge);
}
void rowBoxMean2Avx(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMean<AvxStages>(src, dst, length, radius, edge);
    rowBoxMean<AvxStages>(src + length, dst + length, length, radius, edge);
}

void boxMean3x3x8(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                  bool atLeft, bool atRight) {
    box3x3<F8, 1, false>(src, dst, pitch, rows, edge, atLeft, atRight, 1.0f);
}

void upsampleLinear8(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                     bool atLeft, bool atRight) {
    upsample2x<F8, 1, false>(src, srcPitch, rows, nullptr, dst, dstPitch, atLeft, atRight);
}

}  // namespace

void installNeighbourhoodAvx(KernelTable& t) {
    t.ColumnBoxMean16 = &columnBoxMean<F8, 2>;
    t.RowBoxMean = &rowBoxMeanAvx;
    t.RowBoxMean2 = &rowBoxMean2Avx;
    t.RowMean3x8 = &rowMean3<AvxStages>;
    t.BoxMean3x3x8 = &boxMean3x3x8;
    t.LocalRms3x3x8 = &box3x3<F8, 1, true>;
    t.Downsample2x2 = &downsample2x2<AvxStages>;
    t.Upsample2xLinear8 = &upsampleLinear8;
    t.UpsampleResidual8 = &upsample2x<F8, 1, true>;
}

}  // namespace brelka::simd
