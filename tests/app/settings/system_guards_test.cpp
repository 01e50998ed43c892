#include "app/settings/system_guards.h"

#include "app/settings/shared_memory.h"
#include "app/settings/system_semaphore.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace brelka {
namespace {

QString uniqueKey(const char* what) {
    return QStringLiteral("BrelkaTest.%1.%2").arg(QLatin1String(what)).arg(getpid());
}

TEST(SystemGuards, SemaphoreIsReleasedOnceAndOnlyWhenAcquired) {
    SystemSemaphore semaphore(uniqueKey("sema"), 1);
    {
        SemaphoreGuard guard(&semaphore, 1000);
        EXPECT_TRUE(guard.acquired());
        // The only unit is taken: a second guard waits out its time and says so.
        SemaphoreGuard second(&semaphore, 0);
        EXPECT_FALSE(second.acquired());
        EXPECT_TRUE(second.timedOut());
        guard.release();
        EXPECT_FALSE(guard.acquired());
        guard.release();  // does nothing: the unit was given back already
    }
    // The unit is available again, and only one.
    {
        SemaphoreGuard guard(&semaphore, 0);
        EXPECT_TRUE(guard.acquired());
        EXPECT_FALSE(SemaphoreGuard(&semaphore, 0).acquired());
    }
    SemaphoreGuard none(nullptr, 0);
    EXPECT_FALSE(none.acquired());
    EXPECT_FALSE(none.timedOut());
}

TEST(SystemGuards, SharedMemoryIsUnlockedOnScopeExit) {
    SharedMemory memory(uniqueKey("shm"));
    ASSERT_TRUE(memory.create(16, 1000));
    {
        SharedMemoryGuard guard(&memory, 1000);
        EXPECT_TRUE(guard.locked());
        SharedMemoryGuard second(&memory, 0);
        EXPECT_FALSE(second.locked());
        EXPECT_TRUE(second.timedOut());
    }
    // Locked again after the guard: would time out if the guard had kept it.
    ASSERT_TRUE(memory.lock(0));
    memory.unlock();

    SharedMemory detached(uniqueKey("never-created"));
    SharedMemoryGuard failed(&detached, 0);
    EXPECT_FALSE(failed.locked());
    EXPECT_FALSE(failed.timedOut());
    SharedMemoryGuard none(nullptr, 0);
    EXPECT_FALSE(none.locked());
}

}  // namespace
}  // namespace brelka
