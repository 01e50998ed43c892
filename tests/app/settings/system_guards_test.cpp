#include "app/settings/system_guards.h"

#include <QCoreApplication>
#include <QSharedMemory>
#include <QSystemSemaphore>

#include <gtest/gtest.h>

#include <unistd.h>

namespace brelka {
namespace {

QString uniqueKey(const char* what) {
    return QStringLiteral("BrelkaTest.%1.%2").arg(QLatin1String(what)).arg(getpid());
}

TEST(SystemGuards, SemaphoreIsReleasedOnceAndOnlyWhenAcquired) {
    QSystemSemaphore semaphore(uniqueKey("sema"), 1, QSystemSemaphore::Create);
    {
        SemaphoreGuard guard(&semaphore);
        EXPECT_TRUE(guard.acquired());
        guard.release();
        EXPECT_FALSE(guard.acquired());
        guard.release();  // does nothing: the unit was given back already
    }
    // The unit is available again (a guard that kept it would block here).
    {
        SemaphoreGuard guard(&semaphore);
        EXPECT_TRUE(guard.acquired());
    }
    SemaphoreGuard none(nullptr);
    EXPECT_FALSE(none.acquired());
}

TEST(SystemGuards, SharedMemoryIsUnlockedOnScopeExit) {
    QSharedMemory memory(uniqueKey("shm"));
    ASSERT_TRUE(memory.create(16));
    {
        SharedMemoryGuard guard(&memory);
        EXPECT_TRUE(guard.locked());
    }
    // Locked again after the guard: would fail or deadlock if the guard had kept it.
    ASSERT_TRUE(memory.lock());
    memory.unlock();

    QSharedMemory detached(uniqueKey("never-created"));
    SharedMemoryGuard failed(&detached);
    EXPECT_FALSE(failed.locked());
    SharedMemoryGuard none(nullptr);
    EXPECT_FALSE(none.locked());
}

}  // namespace
}  // namespace brelka
