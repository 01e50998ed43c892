// The tuned profile: a copy of a noise profile whose noise tables carry its adjustments
// (generic strength, overall, frequency and channel factors) the way the filter instance
// applies them when it derives its noise model, and the equalizer levels folded into each
// scale's noise, with the factors and equalizer levels neutral in the copy. The profile
// statistics of the copy (profileStatistics) are then the levels that the filter works with.
#pragma once

#include "engine/core/device_noise_profile.h"

namespace brelka {

// The working object: the caller creates it, attaches the source profile, runs
// buildTunedProfile and reads `tuned`.
struct TunedProfileWork {
    const DeviceNoiseProfile* source = nullptr;
    DeviceNoiseProfile tuned;
};

// False, leaving `tuned` as it was, when no source is attached or the source's noise model
// is not built.
bool buildTunedProfile(TunedProfileWork& work);

}  // namespace brelka
