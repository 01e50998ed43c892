// The failure answer of a GPU run's passes.
#include "engine/filter/gpu_thread_binding.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(ShouldStop, AnswersTheRunsFailureAndRecordsAFailureBeforeState5) {
    EXPECT_FALSE(shouldStop(nullptr, false));
    EXPECT_TRUE(shouldStop(nullptr, true));

    struct Case {
        uint8_t runFailed;
        int32_t state;
        bool failed;
        bool answer;
        uint8_t runFailedAfter;
    };
    const Case kCases[] = {
        {0, 0, false, false, 0},  // nothing failed
        {1, 0, false, true, 1},   // the run failed elsewhere
        {0, 4, true, true, 1},    // a failure before state 5 is recorded
        {0, 5, true, false, 0},   // from state 5 on it is not
        {1, 7, true, true, 1},    // the run's own flag still answers
    };
    for (const Case& c : kCases) {
        GpuRunControl control;
        control.failed = c.runFailed;
        control.state = c.state;
        EXPECT_EQ(shouldStop(&control, c.failed), c.answer) << c.state << " " << c.failed;
        EXPECT_EQ(control.failed.load(), c.runFailedAfter);
    }
}

}  // namespace
}  // namespace brelka
