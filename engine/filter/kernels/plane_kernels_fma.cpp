// AVX forms with fused multiply-add of the clamped affine and ramp kernels.
#include "engine/filter/kernels/kernel_install_p.h"
#include "engine/filter/kernels/plane_ops_p.h"

namespace brelka::simd {

void installPlaneFma(KernelTable& t) {
    using Fused = ElementwiseKernels<AvxStages>;
    t.ClampedAffineTimes = &Fused::ClampedAffineTimes;
    t.RampPlane = &Fused::RampPlane;
    t.RampTimesPlane = &Fused::RampTimesPlane;
}

}  // namespace brelka::simd
