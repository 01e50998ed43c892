// The memory plan of a frame set on a GPU: the coefficients, the step-by-step choice of the
// working modes within a budget, and the preferences' estimate.
#include "engine/filter/gpu_memory_planning.h"

#include "engine/gpu/gpu_error.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brelka {
namespace {

FrameSetDesc frameSet(int64_t width, int64_t height, int32_t depth, int64_t n, int32_t temporalMode = 0) {
    FrameSetDesc set;
    set.width = width;
    set.height = height;
    set.bitDepth = depth;
    set.neighbourCount = n;
    set.temporalMode = temporalMode;
    set.modeTwo = temporalMode == 2 ? 1 : 0;
    for (int64_t i = 0; i <= 2 * n; ++i) set.keys[static_cast<size_t>(i)] = 10 + static_cast<uint64_t>(i);
    return set;
}

double sum(const GPUMemoryCoefficients& c) { return std::accumulate(c.begin(), c.end(), 0.0); }

// Worked out by hand from the constants of each choice.
TEST(GPUMemoryPlanning, CoefficientSumsOfKnownPlans) {
    struct Case {
        FrameSetDesc set;
        GPUWorkModes modes;
        GPUPlanSettings settings;
        double bytes;
    };
    GPUPlanSettings flagged;
    flagged.callerFlag = 1;
    flagged.callerMode = 2;
    GPUPlanSettings modeOne;
    modeOne.callerMode = 1;
    const std::vector<Case> cases = {
        // 8-bit, two neighbours a side, everything lowest:
        // 6 + 8/3 + 1 + 3 + 37 + (16 + 124) + (220 - 28)
        {frameSet(64, 64, 0, 2), GPUWorkModes{0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 381.0 + 2.0 / 3.0},
        // float, five a side, everything cached, half precision, prefetch, whole frames, caller
        // flag and mode 2: 11 x 3 x 4 + 11 x 4/3 + 1 + 16 + 6 x 4 x 5 + 12 + (16 + 112 + 4) + (356 - 28 - 12)
        {frameSet(64, 64, 2, 5), GPUWorkModes{0, 2, 2, 1, 1, 3, 2, 0, 0}, flagged, 743.0 + 2.0 / 3.0},
        // 16-bit, temporal mode 2, one neighbour a side, modes 1, float filtering, half output:
        // 18 + 16/3 + 1 + 6 + 25 + (16 + 100 + 16) + (288 - 28)
        {frameSet(64, 64, 1, 1, 2), GPUWorkModes{0, 1, 1, 0, 0, 2, 3, 0, 0}, modeOne, 447.0 + 1.0 / 3.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(sum(memoryCoefficients(c.set, c.modes, c.settings)), c.bytes, 1e-9);

    testing::FatalReportRecorder reports;
    EXPECT_THROW(memoryCoefficients(cases[0].set, GPUWorkModes{0, 3, 0, 0, 0, 0, 0, 0, 0}, {}), GPUError);
    EXPECT_THROW(memoryCoefficients(cases[0].set, GPUWorkModes{0, 0, 7, 0, 0, 0, 0, 0, 0}, {}), GPUError);
    EXPECT_EQ(reports.take().size(), 2u);
}

TEST(GPUMemoryPlanning, ABudgetTooSmallKeepsEveryChoiceLowestAndStillReportsTheNeed) {
    const FrameSetDesc set = frameSet(1920, 1080, 0, 2);
    const GPUMemoryPlan plan = chooseGPUWorkModes(set, GPUPlanSettings{}, 1000.0);
    EXPECT_EQ(plan.modes.yCacheMode, 0);
    EXPECT_EQ(plan.modes.rgbCacheMode, 0);
    EXPECT_EQ(plan.modes.centralPrefetch, 0);
    EXPECT_EQ(plan.modes.filterPrecision, 0);
    EXPECT_EQ(plan.modes.wholeFrame, 0);
    EXPECT_FALSE(plan.fits);
    EXPECT_GT(plan.need, 1000.0);

    // Without a limit every automatic choice is raised; fixed ones stay.
    GPUPlanSettings fixed;
    fixed.yCacheMode = 1;
    const GPUMemoryPlan all = chooseGPUWorkModes(set, fixed, -1.0);
    EXPECT_EQ(all.modes.yCacheMode, 1);
    EXPECT_EQ(all.modes.rgbCacheMode, 2);
    EXPECT_EQ(all.modes.centralPrefetch, 1);
    EXPECT_EQ(all.modes.filterPrecision, 2);
    EXPECT_EQ(all.modes.wholeFrame, 1);
    EXPECT_EQ(all.modes.filterJob, 1920 * 1080);
    EXPECT_TRUE(all.fits);

    // A budget between the two takes some steps; the plan keeps its jobs within it.
    const double middle = 0.5 * all.need;
    const GPUMemoryPlan some = chooseGPUWorkModes(set, GPUPlanSettings{}, middle);
    EXPECT_TRUE(some.fits);
    EXPECT_LE(some.need, middle);
    EXPECT_LT(some.modes.filterJob, 1920 * 1080);
    EXPECT_EQ(some.modes.filterJob % 4, 0);
}

TEST(GPUMemoryPlanning, TheEstimateNeverExceedsTheDeviceMemory) {
    const std::vector<std::pair<int64_t, int64_t>> sizes = {{720, 576}, {1280, 720}, {1920, 1080}, {3840, 2160}, {4096, 2160}};
    for (uint64_t memory : {uint64_t{256} << 20, uint64_t{2} << 30, uint64_t{16} << 30}) {
        for (const auto& [w, h] : sizes) {
            for (int32_t depth : {0, 1, 2}) {
                const std::array<uint64_t, 3> e = estimateGPUMemory(w, h, depth, 1, 0, memory);
                EXPECT_LE(e[0], memory) << w << "x" << h << " depth " << depth;
                EXPECT_LE(e[1], memory) << w << "x" << h << " depth " << depth;
                EXPECT_GT(e[0], 0u);
                EXPECT_GE(e[2], e[0]);  // without a limit the plan only grows
            }
        }
    }
}

}  // namespace
}  // namespace brelka
