// 4-wide SSE2 forms of the element-wise kernels, statistics, copy and fill.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_ops_p.h"
#include "engine/kernels/plane_vector_p.h"

namespace brelka::simd {
namespace {

// Same hand-over of i as in the AVX2 form, with one vector stage: the tail must start exactly
// where the rounds stopped.
template <bool AtMost>
int64_t countInt(const int32_t* v, int64_t n, int32_t t) {
    int64_t i = 0;
    const int64_t count = countIntRoundsSse<AtMost>(v, i, n, t);
    return count + countIntTail<AtMost>(v, i, n, t);
}

// Each call returns the element where the next one starts, so the order of the stages matters.
void argMaxOverPlanes(const float* planes, int64_t planeStride, int planeCount, float* maxValue,
                      uint8_t* maxIndex, int64_t n) {
    if (planeCount < 1) return;
    int64_t i = argMaxRounds<F4, 2>(planes, planeStride, planeCount, maxValue, maxIndex, 0, n);
    i = argMaxRounds<F4, 1>(planes, planeStride, planeCount, maxValue, maxIndex, i, n);
    argMaxTail(planes, planeStride, planeCount, maxValue, maxIndex, i, n);
}

}  // namespace

// The nearest-value searches, candidate update, running maxima and index select are not set here,
// so t must already hold entries for them, such as those from installPlaneReference.
void installPlaneSse2(KernelTable& t) {
    ElementwiseKernels<SseStages>::install(t);
    installStatistics<SseStages>(t);
    t.BlockRmsDeviation32 = &blockRmsDeviation32<F4>;
    t.CountIntAtMost = &countInt<true>;
    t.CountIntAtLeast = &countInt<false>;
    t.ArgMaxOverPlanes = &argMaxOverPlanes;
    t.CopyBytes = &copyBytesVector;
    t.FillWords = &fillWordsVector;
}

}  // namespace brelka::simd
