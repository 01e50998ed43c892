// The cost estimates that weight the stages of a job's progress.
#include "engine/profile/job_costs.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(JobCosts, GrowWithTheFrameSize) {
    struct Size {
        int64_t width, height;
    };
    // The sizes run from smallest to largest, because the loop compares a cost with the one before
    // it.
    constexpr Size sizes[] = {{1, 1}, {48, 48}, {320, 240}, {1920, 1080}, {3840, 2160}, {8192, 4320}};
    for (const JobCost kind : {JobCost::AreaSearch, JobCost::ProfileBuild, JobCost::FineTune, JobCost::Filtering,
                               JobCost::Temporal, JobCost::Adaptation}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // A frame with a zero or negative side costs 0, while the loop below demands at least 1
        // for a real one, even 1 x 1.
        EXPECT_EQ(jobCost(kind, 0, 1080), 0u);
        EXPECT_EQ(jobCost(kind, 1920, -1), 0u);
        uint64_t previous = 0;
        for (const Size& s : sizes) {
            const uint64_t cost = jobCost(kind, s.width, s.height);
            EXPECT_GE(cost, 1u) << s.width;
            EXPECT_GE(cost, previous) << s.width;
            // 1 x 1 and 48 x 48 may tie; from 320 x 240 on, a larger frame must cost strictly
            // more.
            if (s.width >= 320) {
                EXPECT_GT(cost, previous) << s.width;
            }
            previous = cost;
        }
    }
    // The temporal filter counts every frame of its set.
    EXPECT_GT(jobCost(JobCost::Temporal, 1920, 1080, 5), 4 * jobCost(JobCost::Temporal, 1920, 1080, 1));
    // This compiles only while jobCost can be evaluated as a constant expression.
    static_assert(jobCost(JobCost::Filtering, 1920, 1080) > jobCost(JobCost::Filtering, 1280, 720));
    static_assert(kAutoProfileBuildCost == 1050);
}

}  // namespace
}  // namespace brelka
