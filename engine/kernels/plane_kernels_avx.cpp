// 8-wide AVX forms of the element-wise kernels, statistics, copy and fill.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_ops_p.h"
#include "engine/kernels/plane_vector_p.h"

namespace brelka::simd {

void installPlaneAvx(KernelTable& t) {
    // ScalePlane, MaxPlanes and AbsPlane have no AVX stage; their entries run the same
    // SSE rounds as the SSE2 table, only encoded for AVX.
    ElementwiseKernels<AvxStages>::install(t);
    installStatistics<AvxStages>(t);
    t.BlockRmsDeviation32 = &blockRmsDeviation32<F8>;
    t.CopyBytes = &copyBytesVector;
    t.FillWords = &fillWordsVector;
}

}  // namespace brelka::simd
