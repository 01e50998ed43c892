#include "engine/runtime/parallel_for.h"

#include "engine/runtime/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace brelka {
namespace {

TEST(ZkFuncThread, RunsItsFunctionOnAnotherThread) {
    const pthread_t caller = pthread_self();
    std::atomic<bool> ran{false};
    std::atomic<bool> otherThread{false};
    ZkFuncThread thread([&] {
        ran = true;
        otherThread = !pthread_equal(pthread_self(), caller);
    });
    ASSERT_EQ(thread.start(), 0);
    EXPECT_EQ(thread.join(), 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(otherThread);
}

TEST(ZkFuncThread, DeletingAStartedThreadWaitsForIt) {
    std::atomic<bool> finished{false};
    {
        ZkFuncThread thread([&] {
            sleepMs(20);
            finished = true;
        });
        ASSERT_EQ(thread.start(), 0);
    }
    EXPECT_TRUE(finished);
}

// Every row is visited exactly once, whatever the thread count.
TEST(ZkParallelFor, VisitsEveryRowOnce) {
    for (const int64_t threads : {-3, 0, 1, 2, 3, 8, 64}) {
        for (const int64_t rows : {0, 1, 2, 7, 1000}) {
            std::vector<std::atomic<int>> visits(static_cast<size_t>(rows));
            ZkParallelFor(rows, threads, [&](int64_t row) { visits[size_t(row)].fetch_add(1); });
            for (int64_t row = 0; row < rows; ++row) {
                EXPECT_EQ(visits[size_t(row)].load(), 1)
                    << "row " << row << " of " << rows << " with " << threads << " threads";
            }
        }
    }
}

TEST(ZkParallelFor, OneThreadRunsInOrderOnTheCallingThread) {
    const pthread_t caller = pthread_self();
    std::vector<int64_t> order;
    bool allOnCaller = true;
    ZkParallelFor(50, 1, [&](int64_t row) {
        order.push_back(row);
        allOnCaller = allOnCaller && pthread_equal(pthread_self(), caller);
    });
    ASSERT_EQ(order.size(), 50u);
    for (int64_t i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
    EXPECT_TRUE(allOnCaller);
}

TEST(ZkParallelFor, SeveralThreadsShareTheRows) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<pthread_t> seen;
    // Each row holds on until a second thread has taken one, so the caller cannot finish the
    // loop alone however the threads are scheduled (bounded only for a worker that could not
    // start).
    ZkParallelFor(64, 4, [&](int64_t) {
        std::unique_lock lock(mutex);
        seen.insert(pthread_self());
        arrived.notify_all();
        arrived.wait_for(lock, std::chrono::seconds(60), [&] { return seen.size() > 1; });
    });
    EXPECT_GT(seen.size(), 1u);
    EXPECT_LE(seen.size(), 4u);
}

TEST(ZkParallelFor, AThrowingRowStopsTheLoopAndRethrowsOnTheCaller) {
    std::atomic<int64_t> visited{0};
    std::atomic<bool> thrown{false};
    EXPECT_THROW(ZkParallelFor(10000, 4,
                               [&](int64_t row) {
                                   if (row == 10) {
                                       thrown = true;
                                       throw std::runtime_error("row failed");
                                   }
                                   // Later rows hold on until the failing row has run, so a
                                   // descheduled worker cannot let the others finish the loop.
                                   for (int i = 0; row > 10 && !thrown && i < 2000; ++i) sleepMs(1);
                                   visited.fetch_add(1);
                               }),
                 std::runtime_error);
    EXPECT_LT(visited.load(), 10000);
}

}  // namespace
}  // namespace brelka
