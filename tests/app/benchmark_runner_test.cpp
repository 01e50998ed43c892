// The benchmark runner: jobs on their own thread, signals to the starter, log lines to
// every runner of the benchmark, stopping and destruction while a job runs.
#include "app/benchmark_runner.h"

#include "app/application.h"
#include "support/app_fixture.h"
#include "support/fake_gpu_layer.h"
#include "support/test_benchmark.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace brelka {
namespace {

using test::ScopedGpuLayer;
using test::TestBenchmark;

// Holds the first run of a job until released or until the job is asked to stop.
class RunGate {
public:
    std::function<void(TestBenchmark&, const TestBenchmark::Run&)> hook() {
        return [this](TestBenchmark& benchmark, const TestBenchmark::Run&) {
            std::unique_lock<std::mutex> lock(mutex_);
            started_ = true;
            changed_.notify_all();
            while (!released_ && !benchmark.stopRequested()) {
                changed_.wait_for(lock, std::chrono::milliseconds(1));
            }
        };
    }
    void waitStarted() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
};

// What one runner received, in order, on the interface thread.
struct Received {
    explicit Received(BenchmarkRunner& runner) {
        QObject::connect(&runner, &BenchmarkRunner::logMessage, &runner,
                         [this](const QString& line, bool end) { lines << line + (end ? "" : "+"); });
        QObject::connect(&runner, &BenchmarkRunner::bestParametersDetected, &runner,
                         [this](bool error) { events << (error ? "best(error)" : "best"); });
        QObject::connect(&runner, &BenchmarkRunner::measured, &runner,
                         [this](bool error) { events << (error ? "measured(error)" : "measured"); });
        QObject::connect(&runner, &BenchmarkRunner::stopped, &runner, [this, &runner] {
            events << (runner.isRunning() ? "stopped(running)" : "stopped");
            ++stops;
        });
    }
    void waitForStop(int count = 1) {
        while (stops < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QStringList lines;
    QStringList events;
    int stops = 0;
};

// Result signals as the job thread emits them (direct, so they are counted even when the
// runner is gone before they could be delivered).
struct EmittedResults {
    explicit EmittedResults(BenchmarkRunner& runner) {
        QObject::connect(&runner, &BenchmarkRunner::bestParametersDetected, [this](bool) { ++count; });
        QObject::connect(&runner, &BenchmarkRunner::measured, [this](bool) { ++count; });
    }
    std::atomic<int> count{0};
};

class BenchmarkRunnerTest : public ::testing::Test {
protected:
    BenchmarkRunnerTest() {
        test::ensureCoreApplication();
        benchmark_.total = 2;
    }

    ScopedGpuLayer layer_;
    TestBenchmark benchmark_{2};
};

TEST_F(BenchmarkRunnerTest, TwoRunnersShareTheLogOnlyTheStarterGetsTheResult) {
    BenchmarkRunner first(nullptr, &benchmark_);
    BenchmarkRunner second(nullptr, &benchmark_);
    { BenchmarkRunner gone(nullptr, &benchmark_); }  // unregistered again
    Received atFirst(first);
    Received atSecond(second);

    first.detectBest(kBenchmarkCpuOnly);
    EXPECT_TRUE(first.isRunning());
    EXPECT_FALSE(second.isRunning());
    atFirst.waitForStop();
    QCoreApplication::processEvents();

    ASSERT_FALSE(atFirst.lines.isEmpty());
    EXPECT_EQ(atFirst.lines.front(), productTitle() + " (MacOS)");
    EXPECT_TRUE(atFirst.lines.contains("1 core: +"));
    EXPECT_EQ(atFirst.lines.back().left(18), QStringLiteral("Best combination: "));
    EXPECT_EQ(atSecond.lines, atFirst.lines);
    EXPECT_EQ(atFirst.events, QStringList({"best", "stopped"}));
    EXPECT_TRUE(atSecond.events.isEmpty());
    EXPECT_FALSE(first.isRunning());

    // A measurement writes no log and answers only its starter.
    atFirst.lines.clear();
    second.measure();
    atSecond.waitForStop();
    QCoreApplication::processEvents();
    EXPECT_EQ(atSecond.events, QStringList({"measured", "stopped"}));
    EXPECT_TRUE(atFirst.lines.isEmpty());
    EXPECT_EQ(atFirst.events, QStringList({"best", "stopped"}));
    EXPECT_FLOAT_EQ(benchmark_.bestSpeed(), 1000.0f);
}

TEST_F(BenchmarkRunnerTest, StopWithoutWaitReturnsAtOnce) {
    RunGate gate;
    benchmark_.onRun = gate.hook();
    BenchmarkRunner runner(nullptr, &benchmark_);
    Received received(runner);
    EmittedResults results(runner);

    runner.detectBest(kBenchmarkCpuOnly);
    gate.waitStarted();
    runner.detectBest(kBenchmarkGpuOnly);  // ignored while running
    runner.measure();
    EXPECT_EQ(runner.mode(), kBenchmarkCpuOnly);
    runner.stop(false);
    EXPECT_TRUE(runner.isRunning());
    // The job ends on its own thread; the runner runs until the finished notice arrives.
    while (benchmark_.busy() != BenchmarkBusy::Idle) std::this_thread::yield();
    EXPECT_TRUE(runner.isRunning());
    received.waitForStop();
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(received.events, QStringList({"stopped"}));
    EXPECT_EQ(results.count, 0);
    EXPECT_EQ(received.lines.back(), QStringLiteral("Detection of best combination terminated"));
    EXPECT_EQ(benchmark_.prepared, 1);
}

TEST_F(BenchmarkRunnerTest, StopWithWaitReturnsAfterStopped) {
    RunGate gate;
    benchmark_.onRun = gate.hook();
    BenchmarkRunner runner(nullptr, &benchmark_);
    Received received(runner);
    EmittedResults results(runner);

    runner.measure();
    gate.waitStarted();
    runner.stop(true);
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(received.events, QStringList({"stopped"}));
    EXPECT_EQ(results.count, 0);
    EXPECT_EQ(benchmark_.finished, 1);
    runner.stop(true);  // nothing runs: nothing happens
    EXPECT_EQ(received.stops, 1);
}

TEST_F(BenchmarkRunnerTest, DestroyedWhileRunningWaitsAndSendsNoResult) {
    RunGate gate;
    benchmark_.onRun = gate.hook();
    auto runner = std::make_unique<BenchmarkRunner>(nullptr, &benchmark_);
    EmittedResults results(*runner);

    runner->detectBest(kBenchmarkAll);
    gate.waitStarted();
    runner.reset();
    // The job had ended when the destructor returned.
    EXPECT_EQ(benchmark_.busy(), BenchmarkBusy::Idle);
    EXPECT_EQ(benchmark_.finished, 1);
    EXPECT_TRUE(benchmark_.stopRequested());
    EXPECT_EQ(results.count, 0);
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace brelka
