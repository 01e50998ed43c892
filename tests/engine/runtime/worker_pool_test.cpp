#include "engine/runtime/worker_pool.h"

#include "engine/runtime/thread.h"
#include "engine/runtime/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace brelka {
namespace {

// Waits (yielding) until `counter` reaches `target`; false after 10 s, so that a pool that
// does not run its tasks together fails instead of hanging.
bool awaitCount(const std::atomic<int64_t>& counter, int64_t target) {
    const int64_t start = nowMicroseconds();
    while (counter.load() < target) {
        if (nowMicroseconds() - start > 10'000'000) return false;
        yieldProcessor();
    }
    return true;
}

// Tasks handed out together run together: each waits for all the others, as the parties of
// a barrier do. The pool makes the workers it lacks, and keeps them for the next round.
TEST(WorkerPool, TasksHandedOutTogetherRunTogetherOnWorkersThatStay) {
    WorkerPool pool;
    EXPECT_EQ(pool.workerCount(), 0);
    for (int round = 0; round < 3; ++round) {
        const int64_t startedBefore = startedThreadCount();
        std::atomic<int64_t> arrived{0};
        std::atomic<bool> allMet{true};
        {
            WorkerTasks tasks(pool);
            for (int k = 0; k < 6; ++k) {
                ASSERT_TRUE(tasks.launch([&] {
                    arrived.fetch_add(1);
                    if (!awaitCount(arrived, 7)) allMet = false;
                }));
            }
            arrived.fetch_add(1);
            EXPECT_TRUE(awaitCount(arrived, 7));
            EXPECT_EQ(tasks.wait(), nullptr);
        }
        EXPECT_TRUE(allMet);
        EXPECT_EQ(pool.workerCount(), 6);
        if (round > 0) {
            EXPECT_EQ(startedThreadCount(), startedBefore) << "round " << round << " made a thread";
        }
    }
}

TEST(WorkerPool, ReserveMakesIdleWorkersAndAThrownExceptionReachesTheCaller) {
    WorkerPool pool(2);
    EXPECT_EQ(pool.workerCount(), 2);
    EXPECT_EQ(pool.reserve(5), 5);
    EXPECT_EQ(pool.reserve(3), 5);
    WorkerTasks tasks(pool);
    ASSERT_TRUE(tasks.launch([] { throw std::runtime_error("task failed"); }));
    ASSERT_TRUE(tasks.launch([] {}));
    const std::exception_ptr error = tasks.wait();
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_EQ(tasks.wait(), nullptr) << "the error is answered once";
    EXPECT_EQ(pool.workerCount(), 5);
}

// A worker's task may run a parallel loop of its own on the same pool: the inner loop gets
// workers of its own and never waits for the worker that waits for it.
TEST(WorkerPool, NestedLoopsFinish) {
    std::atomic<int64_t> rows{0};
    runOnWorkers(4, [&](int64_t) { parallelFor(50, 4, [&](int64_t) { rows.fetch_add(1); }); });
    EXPECT_EQ(rows.load(), 4 * 50);
}

TEST(WorkerPool, RunOnWorkersRunsEveryIndexOnceAndRethrowsTheFirstError) {
    std::vector<std::atomic<int>> runs(9);
    runOnWorkers(9, [&](int64_t k) { runs[size_t(k)].fetch_add(1); });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_THROW(runOnWorkers(3,
                              [](int64_t k) {
                                  if (k == 2) throw std::runtime_error("index 2");
                              }),
                 std::runtime_error);
    runOnWorkers(0, [](int64_t) { ADD_FAILURE() << "nothing runs for a count of 0"; });
}

}  // namespace
}  // namespace brelka
