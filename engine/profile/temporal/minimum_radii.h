// The smallest temporal radius at which the repeated-frames treatment and the dust-and-
// scratches filter can work with a settings record; the editor warns below them.
#pragma once

#include "engine/core/user_filter_parameters.h"

#include <cstdint>

namespace brelka {

struct MinimumTemporalRadii {
    int32_t repeatedFrames = 1;
    int32_t dustAndScratches = 1;
};

// With the repeat rate x of the settings (1 = no repeated frames; a rate fixed at 1 under
// repeat-rate mode 2) a run of equal frames is L = round(1 / x) long, L = 11 for x = 0.
// Repeated frames need r = min(5, max(1, ceil(L / 2))), so that the window holds two distinct
// frames wherever the current frame lies in its run; dust and scratches need a distinct
// frame on both sides, r = min(5, max(m, L)), with m 1 in the normal and 2 in the aggressive
// mode. `motion` (the frame analysis' motion value / 100) is accepted for a later formula
// and not used by this one.
MinimumTemporalRadii minimumTemporalRadii(const UserFilterParameters& settings, double motion);

}  // namespace brelka
