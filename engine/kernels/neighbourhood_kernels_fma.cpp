// 8-wide 2x expansion with fused multiply-add.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/neighbourhood_ops_p.h"

namespace brelka::simd {
namespace {

// The plain expansion subtracts from no fine plane, so null is passed for it.
void upsampleLinear8(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                     bool atLeft, bool atRight) {
    upsample2x<F8, 1, false>(src, srcPitch, rows, nullptr, dst, dstPitch, atLeft, atRight);
}

}  // namespace

// Sets two entries that installNeighbourhoodAvx also sets, so on a shared table it must run later
// to take effect.
void installNeighbourhoodFma(KernelTable& t) {
    t.Upsample2xLinear8 = &upsampleLinear8;
    t.UpsampleResidual8 = &upsample2x<F8, 1, true>;
}

}  // namespace brelka::simd
