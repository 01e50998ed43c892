// The directional stages of one pyramid level on a GPU device: the device form of the
// CPU level filter's stage 1 and final check (spatial_level_filter.cpp) for the modes
// whose stages run on the device, over kernel sets B and C.
//
//   const GPULineDirection d = gpuLineDirection(mode.angle[k]);
//   launchFilterKernel4(dst, src, w, h, radius, d.kind, d.slope);   // boxAlongLines
#pragma once

#include <cstdint>

namespace brelka {

// The digital lines of one angle as the device's line box mean walks them: the same lines
// as buildLineSet's for every plane size (no limit on the line length or count).
struct GPULineDirection {
    uint32_t kind = 0;   // 0 rows, 1 columns, 2 one sample per column, 3 one per row; + 4 mirrored
    float slope = 0.0f;  // the line's step per sample
};

// The lines of `angle` (radians, 0 to pi).
GPULineDirection gpuLineDirection(float angle);

}  // namespace brelka
