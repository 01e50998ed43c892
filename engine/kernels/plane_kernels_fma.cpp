// AVX forms with fused multiply-add of the clamped affine and ramp kernels.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_ops_p.h"

namespace brelka::simd {

void installPlaneFma(KernelTable& t) {
    using Fused = ElementwiseKernels<AvxStages>;
    t.ClampedAffineTimes = &Fused::ClampedAffineTimes;
    t.RampPlane = &Fused::RampPlane;
    t.RampTimesPlane = &Fused::RampTimesPlane;
}

}  // namespace brelka::simd
