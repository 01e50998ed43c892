// Tuned launch configurations of the directional kernels: for a plane of size (a, b), a
// count c of passes and a direction (an angle in radians), the work-group shape that the
// device's tuning class prefers. The tables are ours (docs/gpu-kernels.md).
#pragma once

#include "engine/gpu/gpu_kernel_limits.h"

#include <cstdint>

namespace brelka {

struct GPULaunchConfig {
    int32_t constant1 = 0;  // the tuning class's threads per group
    int32_t constant2 = 0;  // the tuning class's items per thread
    int32_t value1 = 0;     // the row's groups along the direction
    int32_t value2 = 0;     // the row's rows per group
    double differenceA = 0;  // relative difference of a to the chosen size
    double differenceB = 0;  // relative difference of b to the chosen size
    int32_t entry = -1;      // the chosen entry of the size columns
};

// The direction class of an angle (within 1e-6): 0 atan(1/2), 1 pi/4, 2 atan 2,
// 3 pi - atan 2, 4 3pi/4, 5 pi - atan(1/2), 6 atan(1/4), 7 atan(3/4), 8 atan(4/3), 9 atan 4,
// 10 pi - atan 4, 11 pi - atan(4/3), 12 pi - atan(3/4), 13 pi - atan(1/4); -1 for none.
int directionClass(double angle);

// 0: no tuned configuration (the outputs stay untouched for an angle of no class); 1: the
// outputs hold one (2 for the diagonals pi/4 and 3pi/4); 3 or 4 at once for c = 1 on the
// diagonals pi/4 or 3pi/4.
int findLaunchConfig(const GPUKernelLimits& limits, double a, double b, int32_t c, double angle,
                     GPULaunchConfig& outputs);

}  // namespace brelka
