// An instance made ready for the stages as a render makes it ready: connected to `profile` and
// to the factory settings in `settings`, its noise model, channel gains and plane parameters
// derived, `scratchStacks` scratch stacks and a begun job.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/filter_instance.h"

#include <gtest/gtest.h>

namespace brelka::test {

inline void prepareStageInstance(FilterInstance& instance, DeviceNoiseProfile& profile, UserFilterParameters& settings,
                                 int scratchStacks) {
    settings = factoryDefaultSettings();
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    EXPECT_TRUE(instance.deriveNoiseModel());
    instance.applyChannelGains(false);
    EXPECT_TRUE(instance.derivePlaneParameters(false));
    instance.ensureScratchStacks(scratchStacks);
    instance.beginJob();
}

}  // namespace brelka::test
