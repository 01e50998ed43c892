// SSE4.1 forms of the nearest-value searches (signed 32-bit minimum and maximum).
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_vector_p.h"

namespace brelka::simd {
namespace {

template <bool AtMost>
int32_t nearestInt(const int32_t* v, int64_t n, int32_t t) {
    NearestState s;
    int64_t i = 0;
    nearestRoundsSse41<AtMost>(s, v, i, n, t);
    nearestTail<AtMost>(s, v, i, n, t);
    return nearestResult(s, t, AtMost);
}

}  // namespace

void installPlaneSse41(KernelTable& t) {
    t.NearestIntAtMost = &nearestInt<true>;
    t.NearestIntAtLeast = &nearestInt<false>;
}

}  // namespace brelka::simd
