/*
 * Checks the thread wrapper, the atomic add, sleeping, the stopwatch and thread identity.
 * CountingThread does the work for the wrapper tests: start() leads to run() on a new thread,
 * which adds to a counter owned by the test. The counter is declared before the threads so that it
 * outlives them.
 */
#include "engine/runtime/thread.h"
#include "engine/runtime/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace brelka {
namespace {

class CountingThread : public ZkThread {
public:
    explicit CountingThread(std::atomic<int64_t>& counter, int rounds = 1000)
        : counter_(counter), rounds_(rounds) {}
    std::atomic<bool> sawRunning{false};

protected:
    void run() override {
        // Records the state as seen from inside run(); the test reads it after join().
        sawRunning = isRunning();
        for (int i = 0; i < rounds_; ++i) atomicAdd(counter_, 1);
    }

private:
    std::atomic<int64_t>& counter_;
    int rounds_;
};

TEST(ZkThread, RunsAndJoins) {
    std::atomic<int64_t> counter{0};
    std::vector<std::unique_ptr<CountingThread>> threads;
    for (int i = 0; i < 8; ++i) threads.push_back(std::make_unique<CountingThread>(counter));
    for (auto& t : threads) ASSERT_EQ(t->start(), 0);
    for (auto& t : threads) {
        EXPECT_EQ(t->join(), 0);
        EXPECT_TRUE(t->isJoined());
        EXPECT_TRUE(t->sawRunning);
        EXPECT_FALSE(t->isRunning());
    }
    // 8 threads of 1000 rounds each; a lost update would leave less than 8000.
    EXPECT_EQ(counter.load(), 8000);
}

TEST(ZkThread, AtomicAddAnswersPreviousValue) {
    std::atomic<int64_t> c{5};
    EXPECT_EQ(atomicAdd(c, -7), 5);
    EXPECT_EQ(c.load(), -2);
}

std::atomic<int> endCalls{0};
void onThreadEnd(pthread_t) { ++endCalls; }

TEST(ZkThread, UnjoinedThreadIsDetachedAndEndCallbackRuns) {
    std::atomic<int64_t> counter{0};
    setThreadEndCallback(&onThreadEnd);
    endCalls = 0;
    {
        // One round is enough here. The first wait proves that run() has begun, the second that it
        // is over, so the destructor meets a thread that has ended but was not joined.
        CountingThread t(counter, 1);
        ASSERT_EQ(t.start(), 0);
        while (counter.load() == 0) yieldProcessor();
        while (t.isRunning()) yieldProcessor();
        EXPECT_FALSE(t.isJoined());
    }  // detached here; a joinable leftover would show as a leak under the sanitizer build
    setThreadEndCallback(nullptr);
    EXPECT_EQ(endCalls.load(), 1);
}

// A failed join must not mark the thread as joined.
TEST(ZkThread, JoinWithoutStartFails) {
    std::atomic<int64_t> counter{0};
    CountingThread t(counter);
    EXPECT_NE(t.join(), 0);
    EXPECT_FALSE(t.isJoined());
}

TEST(Sleep, RequestSplitsSecondsAndNanoseconds) {
    // 1500 ms is 1 s and 500 ms, or 500 * 1000000 ns; the nanosecond part has to stay below one
    // second, as 999 ms does.
    const timespec r = sleepRequest(1500);
    EXPECT_EQ(r.tv_sec, 1);
    EXPECT_EQ(r.tv_nsec, 500000000);
    const timespec z = sleepRequest(999);
    EXPECT_EQ(z.tv_sec, 0);
    EXPECT_EQ(z.tv_nsec, 999000000);
}

TEST(Stopwatch, MeasuresSleep) {
    int64_t start = 0;
    stopwatchStart(start);
    sleepMs(20);
    const int64_t ms = stopwatchElapsedMs(start);
    // The lower bound leaves 1 ms of slack under the 20 ms asked for.
    EXPECT_GE(ms, 19);
    EXPECT_LT(ms, 2000);  // generous: shared machines stall
    EXPECT_GE(stopwatchElapsedUs(start), 19000);
    const int64_t seed = timeSeedMicroseconds();
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 999999);
}

TEST(CurrentThread, DiffersBetweenThreads) {
    const int64_t self = currentThread();
    EXPECT_NE(self, 0);
    int64_t other = 0;
    pthread_t t;
    // A lambda without captures converts to the plain function pointer pthread_create takes, so
    // the result travels through the void pointer. Joining first makes reading it well ordered.
    pthread_create(&t, nullptr, [](void* p) -> void* {
        *static_cast<int64_t*>(p) = currentThread();
        return nullptr;
    }, &other);
    pthread_join(t, nullptr);
    EXPECT_NE(other, self);
}

}  // namespace
}  // namespace brelka
