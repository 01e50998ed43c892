#include "engine/profile/render/worker_count_tuner.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace brelka {
namespace {

// Drives a tuner over simulated stage times and answers the count it settles on.
int64_t tune(WorkerCountTuner& tuner, int64_t requested, const std::function<int64_t(int64_t)>& timeOf,
             int* runs = nullptr) {
    int n = 0;
    while (!tuner.settled() && n < 1000) {
        const auto choice = tuner.choose(16, requested, false);
        tuner.record(timeOf(choice.workers));
        ++n;
    }
    if (runs != nullptr) *runs = n;
    return tuner.choose(16, requested, false).workers;
}

TEST(WorkerCountTuner, SettlesOnTheFastestCount) {
    // Fastest at 8 workers: 16 is slowed by memory bandwidth, fewer than 8 by lost parallelism.
    const std::map<int64_t, int64_t> times = {{16, 1300}, {12, 1100}, {8, 1000}, {6, 1200}, {4, 1500},
                                              {3, 1900},  {2, 2800},  {1, 5500}};
    WorkerCountTuner tuner;
    int runs = 0;
    EXPECT_EQ(tune(tuner, 16, [&](int64_t w) { return times.at(w); }, &runs), 8);
    EXPECT_EQ(tuner.bestTime(), 1000);
    // warm-up, 16, 12, 8, then 6 and 4 are slower: the budget of two ends the search.
    EXPECT_EQ(runs, 6);
}

TEST(WorkerCountTuner, FirstRunAfterARestartIsOnlyAWarmUp) {
    WorkerCountTuner tuner;
    int calls = 0;
    // The very first run is slow (allocations); counted, it would wrongly push the count down.
    const int64_t chosen = tune(tuner, 4, [&](int64_t w) { return calls++ == 0 ? 100000 : 1000 * (5 - w) + 100 * w; });
    EXPECT_EQ(chosen, 4);
}

TEST(WorkerCountTuner, RestartsWhenTheRequestOrFrameChanges) {
    WorkerCountTuner tuner;
    tune(tuner, 8, [](int64_t w) { return 1000 / w; });
    ASSERT_TRUE(tuner.settled());
    auto choice = tuner.choose(16, 8, false);
    EXPECT_EQ(choice.workers, 8);
    EXPECT_FALSE(choice.changed);
    choice = tuner.choose(16, 6, false);  // the preferences changed the thread count
    EXPECT_FALSE(tuner.settled());
    EXPECT_EQ(choice.workers, 6);
    EXPECT_TRUE(choice.changed);
    tune(tuner, 6, [](int64_t w) { return 1000 / w; });
    EXPECT_TRUE(tuner.settled());
    tuner.choose(16, 6, true);  // a new frame size
    EXPECT_FALSE(tuner.settled());
    tuner.choose(8, 6, false);  // another CPU worker count
    EXPECT_EQ(tuner.trials(), 0);
}

TEST(WorkerCountTuner, SingleWorkerNeedsNoTuningAndBadCountsAreClamped) {
    WorkerCountTuner tuner;
    auto choice = tuner.choose(1, 1, false);
    EXPECT_TRUE(tuner.settled());
    EXPECT_EQ(choice.workers, 1);
    choice = tuner.choose(0, -5, false);
    EXPECT_EQ(choice.workers, 1);
    tuner.record(-10);  // ignored once settled
    EXPECT_EQ(tuner.trials(), 0);
}

TEST(WorkerCountTuner, TriesEveryCountWhileEachIsFaster) {
    WorkerCountTuner tuner;
    int runs = 0;
    // Every smaller count is faster (a machine whose cores the host keeps busy).
    EXPECT_EQ(tune(tuner, 100, [](int64_t w) { return w; }, &runs), 1);
    EXPECT_EQ(runs, 1 + 1 + static_cast<int>(kTunerWorkerCounts.size()));
    EXPECT_LE(runs, kTunerMaxTrials);
}

}  // namespace
}  // namespace brelka
