/*
 * Exercises the engine's locks by holding one on the test thread, or queueing several threads on
 * it, and checking who gets in and when. Results cross threads through atomics, or through plain
 * variables that are read only after the writing thread has been joined. Short sleeps give a
 * waiter the chance to get in wrongly, so a slow machine weakens such a check but does not fail
 * it. Messages about misuse, such as destroying a held lock or overfilling a waiting list, are
 * collected by a recorder that must be alive when the misuse happens.
 */
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/timer.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using ReportRecorder = testing::FatalReportRecorder;

TEST(RecursiveSpinLock, OwnerMustLeaveAsOftenAsItEntered) {
    RecursiveSpinLock lock;
    lock.enter();
    lock.enter();
    lock.enter();
    std::atomic<bool> got{false};
    std::thread other([&] {
        lock.enter();
        got = true;
        lock.leave();
    });
    // Two of the three levels are given back, so the other thread must still be shut out. The
    // third leave below lets it in.
    lock.leave();
    lock.leave();
    sleepMs(20);
    EXPECT_FALSE(got.load());
    lock.leave();
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_TRUE(lock.isFree());
}

TEST(RecursiveSpinLock, TryEnterOnHeldLockLeavesWordUnchanged) {
    RecursiveSpinLock lock;
    lock.enter();
    // Both results start at values the test does not accept, so the checks cannot pass unless the
    // thread has written them.
    bool result = true;
    int64_t wordAfter = -1;
    std::thread([&] {
        result = lock.tryEnter();
        wordAfter = lock.lockWord();
    }).join();
    EXPECT_FALSE(result);
    // The word is 1 after a single enter. If a refused tryEnter left a trace in it, the owner's
    // leaves would no longer bring the lock back to free.
    EXPECT_EQ(wordAfter, 1);
    EXPECT_TRUE(lock.tryEnter());  // the owner re-enters
    // recursion() counts the levels beyond the first, so two entries give 1.
    EXPECT_EQ(lock.recursion(), 1);
    lock.leave();
    lock.leave();
    EXPECT_TRUE(lock.isFree());
}

TEST(RecursiveSpinLock, MutualExclusionUnderContention) {
    RecursiveSpinLock lock;
    // Deliberately not atomic: if two threads were ever inside together, increments could be lost
    // and the total would fall short of 8 * 20000 = 160000.
    int64_t plain = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                LockGuard<RecursiveSpinLock> g(lock);
                ++plain;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(plain, 160000);
}

TEST(Locks, DestroyingHeldLocksReports) {
    // Declared outside the block so that it is still recording when the locks are destroyed at the
    // closing brace.
    ReportRecorder recorder;
    {
        RecursiveSpinLock lock;
        lock.enter();
        CriticalSection cs;
        cs.enter();
        SpinSemaphore sem(2);
        sem.acquire();
        PriorityCriticalSection pcs;
        pcs.enter(1);
    }
    // Locals are destroyed in reverse order of declaration, so the list starts with the priority
    // section's message and ends with the spin lock's.
    EXPECT_EQ(recorder.messages(),
              (std::vector<std::string>{"Error: FD9AE0", "Error: FD9AE1", "Error: 9AB770", "Error: FD9AE0"}));
}

TEST(CriticalSection, TimedEnter) {
    CriticalSection cs;
    cs.enter();
    bool zero = true, fifty = true;
    double zeroMs = 0, fiftyMs = 0;
    std::thread([&] {
        // Both attempts run on a second thread, because the owner would simply re-enter without
        // waiting.
        int64_t start;
        stopwatchStart(start);
        zero = cs.enterTimed(0);
        zeroMs = stopwatchElapsedMsDouble(start);
        stopwatchStart(start);
        fifty = cs.enterTimed(50);
        fiftyMs = stopwatchElapsedMsDouble(start);
    }).join();
    EXPECT_FALSE(zero);
    EXPECT_LT(zeroMs, 20.0);
    EXPECT_FALSE(fifty);
    // A failed timed enter must use up its whole limit. The upper bounds are loose to leave room
    // for a busy machine.
    EXPECT_GE(fiftyMs, 50.0);
    EXPECT_LT(fiftyMs, 2000.0);
    // Adds a second level, which is why two leaves follow.
    EXPECT_TRUE(cs.enterTimed(0));  // owner re-entry
    cs.leave();
    cs.leave();

    // A waiter with a limit gets the section once the owner leaves in time.
    cs.enter();
    std::atomic<bool> result{false};
    std::thread waiter([&] {
        result = cs.enterTimed(5000);
        // Only a thread that got in may leave, and it has to do so itself, since the section
        // belongs to the thread that entered.
        if (result) cs.leave();
    });
    sleepMs(10);
    cs.leave();
    waiter.join();
    EXPECT_TRUE(result.load());
    EXPECT_TRUE(cs.isFree());
}

TEST(SpinSemaphore, LimitHoldsExtraThreads) {
    SpinSemaphore sem(2);
    sem.acquire();
    sem.acquire();
    std::atomic<bool> third{false};
    std::thread t([&] {
        sem.acquire();
        third = true;
        sem.release();
    });
    sleepMs(20);
    EXPECT_FALSE(third.load());
    // The count covers holders only: it stays at 2 while a third thread waits.
    EXPECT_EQ(sem.count(), 2);
    sem.release();
    t.join();
    EXPECT_TRUE(third.load());
    // The third thread has released its own place, so this gives back the second of the two taken
    // above and the count reaches 0.
    sem.release();
    EXPECT_EQ(sem.count(), 0);
}

TEST(SpinBarrier, ReleasesOnlyWhenAllArriveAndIsReusable) {
    constexpr int kParties = 4, kRounds = 50;
    SpinBarrier barrier(kParties);
    // Each round has its own counter, so a thread that runs ahead into the next round cannot
    // disturb the check of a slower one. Each thread counts itself before it waits; reading fewer
    // than 4 afterwards means the barrier opened early.
    std::atomic<int> arrivedInRound[kRounds] = {};
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kParties; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                ++arrivedInRound[r];
                barrier.wait();
                if (arrivedInRound[r].load() != kParties) ok = false;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ok.load());
}

TEST(PriorityCriticalSection, SmallestPriorityEntersFirst) {
    PriorityCriticalSection pcs;
    // Holding the section keeps all three threads in the list until the leave below picks the
    // first.
    pcs.enter(0);
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    // Each thread is seen in the waiting list before the next one starts, so they queue as 3, 1,
    // 2. The expected 1, 2, 3 can then come neither from arrival order nor from its reverse.
    for (int priority : {3, 1, 2}) {
        threads.emplace_back([&, priority] {
            pcs.enter(priority);
            {
                // Keeps the vector intact even if the section under test let two threads in at
                // once.
                std::lock_guard<std::mutex> lock(orderMutex);
                order.push_back(priority);
            }
            pcs.leave();
        });
        while (pcs.waitingCount() < static_cast<int>(threads.size())) yieldProcessor();
    }
    pcs.leave();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pcs.waitingCount(), 0);
}

TEST(PriorityCriticalSection, RecursionAndTryEnter) {
    PriorityCriticalSection pcs;
    pcs.enter(5);
    pcs.enter(9);  // owner: one more level, no list entry
    EXPECT_EQ(pcs.waitingCount(), 0);
    bool other = true;
    std::thread([&] { other = pcs.tryEnter(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(pcs.tryEnter());
    // One leave for each of the two enters and the successful tryEnter. Only after the third can
    // another thread get in.
    pcs.leave();
    pcs.leave();
    pcs.leave();
    std::thread([&] {
        other = pcs.tryEnter();
        if (other) pcs.leave();
    }).join();
    EXPECT_TRUE(other);
}

TEST(PriorityCriticalSection, FullListReportsAndNeverGrowsPastCapacity) {
    ReportRecorder recorder;
    PriorityCriticalSection pcs;
    pcs.enter(0);
    // Four more threads than the list can hold, so some find it full while the section is held.
    constexpr int kWaiters = PriorityCriticalSection::kListCapacity + 4;
    std::atomic<int> entered{0};
    std::vector<std::thread> threads;
    threads.reserve(kWaiters);
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&, i] {
            pcs.enter(1 + i % 7, 1);
            ++entered;
            pcs.leave();
        });
    int maxSeen = 0;
    // Waits up to 200 * 10 ms for the list to fill, and stops as soon as it is seen full.
    for (int spins = 0; spins < 200 && maxSeen < PriorityCriticalSection::kListCapacity; ++spins) {
        maxSeen = std::max(maxSeen, pcs.waitingCount());
        sleepMs(10);
    }
    EXPECT_LE(pcs.waitingCount(), PriorityCriticalSection::kListCapacity);
    pcs.leave();
    for (auto& t : threads) t.join();
    // Threads that found the list full must still get in later: overflow is reported, but no
    // waiter is lost.
    EXPECT_EQ(entered.load(), kWaiters);
    const auto messages = recorder.messages();
    // The report is only demanded if the list was actually seen full, since slow thread starts may
    // have kept it shorter.
    if (maxSeen == PriorityCriticalSection::kListCapacity) {
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), "CS priority list overflow!");
    }
}

}  // namespace
}  // namespace brelka
