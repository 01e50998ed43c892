// The minimum temporal radii of the repeated-frames treatment and the dust-and-scratches
// filter, by repeat rate and dust mode.
#include "engine/profile/temporal/minimum_radii.h"

#include <gtest/gtest.h>

#include <limits>

namespace brelka {
namespace {

TEST(MinimumTemporalRadii, FollowTheRunOfRepeatedFrames) {
    const struct {
        float rate;
        int32_t repeatedFrames, dustNormal, dustAggressive;
    } cases[] = {
        {1.0f, 1, 1, 2},  {0.5f, 1, 2, 2},  {0.33f, 2, 3, 3}, {0.2f, 3, 5, 5}, {0.0f, 5, 5, 5},
        // Out of range: above 1 is no repetition, below 0 and NaN count as the edges.
        {1.5f, 1, 1, 2},  {-1.0f, 5, 5, 5}, {std::numeric_limits<float>::quiet_NaN(), 1, 1, 2},
        // A tiny rate: the run is capped, never overflows.
        {1e-30f, 5, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        UserFilterParameters settings = kFactoryDefaultSettings;
        settings.repeatRate = c.rate;
        for (int32_t mode : {0, 1}) {
            settings.dustMode = mode;
            const MinimumTemporalRadii radii = minimumTemporalRadii(settings, 0.0);
            EXPECT_EQ(radii.repeatedFrames, c.repeatedFrames);
            EXPECT_EQ(radii.dustAndScratches, mode == 0 ? c.dustNormal : c.dustAggressive);
        }
    }
}

TEST(MinimumTemporalRadii, ARateFixedAtOneNeedsNoRadius) {
    UserFilterParameters settings = kFactoryDefaultSettings;
    settings.repeatRate = 0.2f;
    settings.repeatRateMode = 2;
    const MinimumTemporalRadii radii = minimumTemporalRadii(settings, 0.7);
    EXPECT_EQ(radii.repeatedFrames, 1);
    EXPECT_EQ(radii.dustAndScratches, 1);
}

}  // namespace
}  // namespace brelka
