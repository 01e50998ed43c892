// The directional stages of a level on the device.
#include "engine/filter/spatial/gpu_level_stages.h"

#include <cmath>

namespace brelka {
namespace {

// The constants of the CPU line sets (line_set.cpp), so both cut a plane the same way.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr float kPlainTolerance = 0.01f;

}  // namespace

GPULineDirection gpuLineDirection(float angle) {
    GPULineDirection d;
    if (std::fabs(angle) < kPlainTolerance) return d;
    if (std::fabs(angle - kHalfPi) < kPlainTolerance) {
        d.kind = 1;
        return d;
    }
    const bool mirrored = angle > kHalfPi;
    const float folded = mirrored ? kPi - angle : angle;
    const float result = std::tan(folded);
    const bool alongX = folded <= kQuarterPi;
    d.slope = alongX ? result : std::tan(kHalfPi - folded);
    d.kind = (alongX ? 2u : 3u) | (mirrored ? 4u : 0u);
    return d;
}

}  // namespace brelka
