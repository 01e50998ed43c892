// 4-wide SSE2 forms of the neighbourhood kernels.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/neighbourhood_ops_p.h"
#include "engine/kernels/plane_ops_p.h"

namespace brelka::simd {
namespace {

// Middle elements are formed four at a time from prefix sums, so results can differ from the
// reference by rounding.
void rowBoxMeanSse(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMean<SseStages>(src, dst, length, radius, edge);
}
// Interleaves the two rows instead of running them in turn, yet gives the same bits as two calls
// of rowBoxMeanSse.
void rowBoxMean2Sse(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMeanPair<SseStages>(src, dst, src + length, dst + length, length, radius, edge);
}

// Covers 4 * K columns. Unless atLeft or atRight is set, the column just outside that side of the
// strip is read and must exist.
template <int K>
void boxMean3x3(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                bool atLeft, bool atRight) {
    box3x3<F4, K, false>(src, dst, pitch, rows, edge, atLeft, atRight, 1.0f);
}

// K counts input vectors: 4 * K columns in, 8 * K columns and twice the rows out.
template <int K>
void upsampleLinear(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                    bool atLeft, bool atRight) {
    upsample2x<F4, K, false>(src, srcPitch, rows, nullptr, dst, dstPitch, atLeft, atRight);
}

}  // namespace

// Replaces only the slots that have a 4-wide form here. ColumnBoxMean1, LaneBoxMean8, the skewed
// copies, LineSumsStep and the strip transposes keep what the table already held, so
// installNeighbourhoodReference has to run first; run afterwards, it would overwrite these
// entries.
void installNeighbourhoodSse2(KernelTable& t) {
    t.ColumnBoxMean4 = &columnBoxMean<F4, 1>;
    t.ColumnBoxMean8 = &columnBoxMean<F4, 2>;
    t.ColumnBoxMean16 = &columnBoxMean<F4, 4>;
    t.RowBoxMean = &rowBoxMeanSse;
    t.RowBoxMean2 = &rowBoxMean2Sse;
    t.RowMean3x4 = &rowMean3<SseStages>;
    t.RowMean3x8 = &rowMean3<SseStages>;
    t.BoxMean3x3x4 = &boxMean3x3<1>;
    t.BoxMean3x3x8 = &boxMean3x3<2>;
    t.LocalRms3x3x4 = &box3x3<F4, 1, true>;
    t.LocalRms3x3x8 = &box3x3<F4, 2, true>;
    t.DoubleBoxRms = &doubleBoxRms<SseStages>;
    t.AttenuateByResidualRms = &attenuateByResidualRms<SseStages>;
    t.Downsample2x2 = &downsample2x2<SseStages>;
    t.Upsample2xLinear4 = &upsampleLinear<1>;
    t.Upsample2xLinear8 = &upsampleLinear<2>;
    t.UpsampleResidual4 = &upsample2x<F4, 1, true>;
    t.UpsampleResidual8 = &upsample2x<F4, 2, true>;
}

}  // namespace brelka::simd
