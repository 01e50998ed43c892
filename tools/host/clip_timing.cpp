/*
 * Converts between frames and host ticks: of() picks a scale in which frames and fields are whole
 * numbers of ticks, and at() maps a time in any scale back to a frame and field.
 */
#include "tools/host/clip_timing.h"

#include "tools/host/host_error.h"

#include <limits>
#include <numeric>

namespace brelka::standin {

namespace {

// Plain division rounds towards zero; this rounds down, so -1 / 4 gives -1 and times before the
// clip land in frame -1.
int64_t floorDiv(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return int64_t(q);
}

}  // namespace

TimeBase TimeBase::of(const ClipTiming& timing, int32_t frameCount) {
    if (timing.fpsNumerator <= 0 || timing.fpsDenominator <= 0) {
        throw HostError("the frame rate must be positive");
    }
    const int64_t g = std::gcd(int64_t(timing.fpsNumerator), int64_t(timing.fpsDenominator));
    const int64_t num = timing.fpsNumerator / g, den = timing.fpsDenominator / g;
    // Smallest even multiplier that makes one frame at least 100 ticks long.
    int64_t k = (100 + den - 1) / den;
    // An even multiplier makes half a step exact. 30000/1001 gives k = 1, raised to 2: scale
    // 60000, step 2002, field 1001.
    k += k % 2;
    TimeBase base;
    const int64_t scale = num * k, step = den * k;
    const int64_t duration = step * int64_t(frameCount);
    if (scale > std::numeric_limits<uint32_t>::max() ||
        duration > std::numeric_limits<int32_t>::max()) {
        throw HostError("the clip is too long for the host's 32-bit times at this frame rate");
    }
    base.scale = uint32_t(scale);
    base.frameStep = int32_t(step);
    base.fieldStep = int32_t(step / 2);
    base.duration = int32_t(duration);
    return base;
}

TimeBase::Position TimeBase::at(platform::hostapi::TimeValue t,
                                platform::hostapi::TimeScale timeScale) const {
    const int64_t ticks = floorDiv(__int128(t) * scale, timeScale);
    Position p;
    p.frame = floorDiv(ticks, frameStep);
    // Gives 0 or 1: at 25 fps, tick 175 is field 3 overall, in frame 1, so 3 - 2 = 1.
    p.field = int32_t(floorDiv(ticks, fieldStep) - 2 * p.frame);
    return p;
}

}  // namespace brelka::standin
