// The cross-process semaphore and shared memory: bounded waits, a holder that dies gives its
// unit back, and the objects are the very ones Qt's classes of the same name open.
#include "app/settings/shared_memory.h"
#include "app/settings/system_semaphore.h"

#include "support/holding_child.h"

#include <QSharedMemory>
#include <QSystemSemaphore>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace brelka {
namespace {

QString uniqueKey(const char* what) {
    return QStringLiteral("BrelkaTest.%1.%2").arg(QLatin1String(what)).arg(getpid());
}

TEST(SystemSemaphoreTest, WaitsAreBoundedAndADeadHolderGivesItsUnitBack) {
    SystemSemaphore semaphore(uniqueKey("held"), 1);
    test::HoldingChild child(semaphore);
    ASSERT_TRUE(child.holding());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.acquire(200));
    EXPECT_TRUE(semaphore.timedOut());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    child.kill();  // dies holding the unit: the system gives it back
    EXPECT_TRUE(semaphore.acquire(0));
    EXPECT_FALSE(semaphore.timedOut());
    EXPECT_FALSE(semaphore.acquire(0));  // one unit only
    EXPECT_TRUE(semaphore.release());
}

TEST(SystemSemaphoreTest, ARemovedSemaphoreIsMadeAgainOnTheNextAcquire) {
    const QString key = uniqueKey("removed");
    SystemSemaphore user(key, 1);
    {
        QSystemSemaphore creator(key, 1, QSystemSemaphore::Create);  // removes it when it goes
    }
    EXPECT_TRUE(user.acquire(0));
    EXPECT_TRUE(user.release());
}

TEST(SystemSemaphoreTest, QtsSemaphoreOfTheSameNameIsTheSameObject) {
    const QString key = uniqueKey("qt");
    SystemSemaphore ours(key, 1);
    ASSERT_TRUE(ours.acquire(0));
    EXPECT_FALSE(ours.acquire(0));
    QSystemSemaphore qt(key, 1, QSystemSemaphore::Open);
    ASSERT_TRUE(qt.release());  // gives a unit to our semaphore
    ASSERT_TRUE(ours.acquire(0));
    EXPECT_TRUE(ours.release());
    ASSERT_TRUE(qt.acquire());  // and takes the one we gave back
    EXPECT_FALSE(ours.acquire(0));
    EXPECT_TRUE(ours.release());
}

TEST(SharedMemoryTest, QtsSegmentOfTheSameNameSharesTheBytesAndTheLock) {
    const QString key = uniqueKey("shm");
    SharedMemory ours(key);
    ASSERT_TRUE(ours.create(64, 1000));
    EXPECT_EQ(ours.size(), 64u);
    std::memcpy(ours.data(), "block", 6);
    EXPECT_FALSE(SharedMemory(key).create(64, 1000));  // exists already

    QSharedMemory qt(key);
    ASSERT_TRUE(qt.attach());
    EXPECT_STREQ(static_cast<const char*>(qt.constData()), "block");
    ASSERT_TRUE(qt.lock());
    EXPECT_FALSE(ours.lock(50));
    EXPECT_TRUE(ours.timedOut());
    qt.unlock();
    EXPECT_TRUE(ours.lock(0));
    EXPECT_TRUE(ours.unlock());

    qt.detach();
    ours.detach(1000);  // the last one removes the segment
    SharedMemory later(key);
    EXPECT_FALSE(later.attach(1000));
    EXPECT_FALSE(later.timedOut());
}

}  // namespace
}  // namespace brelka
