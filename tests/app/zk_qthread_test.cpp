// The thread base and its stop-and-wait helper.
#include "app/zk_qthread.h"

#include "support/app_fixture.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brelka {
namespace {

// Runs until asked to stop.
class StoppableThread final : public ZkQThread {
public:
    // This is called from the waiting thread while body() reads the flag in its own, hence the
    // atomic.
    void requestStop() override { stopRequested = true; }
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ran{false};

protected:
    void body() override {
        // This is set before the flag is looked at, so it becomes true even when the stop request
        // arrives before the body starts.
        ran = true;
        while (!stopRequested) std::this_thread::yield();
    }
};

TEST(WaitForThread, NullThreadDoesNothing) {
    test::ensureCoreApplication();
    waitForThread(nullptr, nullptr);
}

TEST(WaitForThread, StopsWaitsAndDeliversTheFinishedNotice) {
    test::ensureCoreApplication();
    QObject receiver;
    StoppableThread thread;
    int finished = 0;
    // The receiver is the context object and lives in the test's thread. The lambda therefore runs
    // there, and the plain int needs no lock.
    QObject::connect(&thread, &QThread::finished, &receiver, [&] { ++finished; });
    thread.start();
    waitForThread(&thread, &receiver);
    EXPECT_TRUE(thread.ran);
    EXPECT_TRUE(thread.stopRequested);
    // The thread object is destroyed at the end of the test, and a QThread must not be running
    // then.
    EXPECT_TRUE(thread.isFinished());
    EXPECT_EQ(finished, 1);  // queued to the receiver's thread, delivered before returning
}

TEST(WaitForThread, WithoutReceiverDeliversToEveryObjectOfTheThread) {
    test::ensureCoreApplication();
    QObject first;
    QObject second;
    StoppableThread thread;
    int delivered = 0;
    QObject::connect(&thread, &QThread::finished, &first, [&] { ++delivered; });
    QObject::connect(&thread, &QThread::finished, &second, [&] { ++delivered; });
    thread.start();
    // Without a named receiver, the notices queued for both objects must have arrived when the
    // call returns.
    waitForThread(&thread, nullptr);
    EXPECT_EQ(delivered, 2);
}

// A thread without its own stop: waiting lets the body run to its end.
TEST(WaitForThread, BaseStopDoesNothing) {
    test::ensureCoreApplication();
    class Counting final : public ZkQThread {
    protected:
        void body() override {
            for (int i = 0; i < 1000; ++i) ++count;
        }

    public:
        std::atomic<int> count{0};
    } thread;
    thread.start();
    waitForThread(&thread, nullptr);
    // The base requestStop() does not cut the loop short, so the wait has to last until all 1000
    // steps are done.
    EXPECT_EQ(thread.count, 1000);
}

}  // namespace
}  // namespace brelka
