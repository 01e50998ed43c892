// The process-wide processing lock: one lock for every caller, taken with a time-out.
#include "host/tasks/processing_lock.h"

#include "engine/runtime/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brelka {
namespace {

TEST(ProcessingLock, OneLockWhoseHolderMakesOthersWaitUntilTheTimeOut) {
    CriticalSection& lock = processingLock();
    EXPECT_EQ(&lock, &processingLock());

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread holder([&] {
        lock.enter();
        std::unique_lock guard(mutex);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        lock.leave();
    });
    {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return held; });
    }
    EXPECT_FALSE(lock.enterTimed(0)) << "held by another thread";

    // The holder lets go while this thread waits: the wait gets the lock within 200 ms. (The
    // release is signalled before the wait starts, so the holder may let go at any point of it.)
    {
        std::lock_guard guard(mutex);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(lock.enterTimed(200));
    lock.leave();
    holder.join();
    EXPECT_TRUE(lock.isFree());
}

}  // namespace
}  // namespace brelka
