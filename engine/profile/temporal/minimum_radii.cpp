#include "engine/profile/temporal/minimum_radii.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

constexpr int32_t kMaxRadius = 5;
// The run length of a repeat rate of 0 (every frame repeated), and the longest run counted.
constexpr int32_t kLongestRun = 11;

int32_t runLength(const UserFilterParameters& settings) {
    if (settings.repeatRateMode == 2) return 1;
    const float rate = settings.repeatRate;
    if (!std::isfinite(rate) || rate >= 1.0f) return 1;
    if (rate <= 0.0f) return kLongestRun;
    const double run = 1.0 / double(rate);
    return run >= kLongestRun ? kLongestRun : static_cast<int32_t>(std::lround(run));
}

}  // namespace

MinimumTemporalRadii minimumTemporalRadii(const UserFilterParameters& settings, double /*motion*/) {
    const int32_t run = runLength(settings);
    const int32_t dustMinimum = settings.dustMode == 1 ? 2 : 1;
    MinimumTemporalRadii radii;
    radii.repeatedFrames = std::min(kMaxRadius, std::max(1, (run + 1) / 2));
    radii.dustAndScratches = std::min(kMaxRadius, std::max(dustMinimum, run));
    return radii;
}

}  // namespace brelka
