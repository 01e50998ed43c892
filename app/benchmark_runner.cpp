/*
 * Runs a benchmark's jobs on a separate thread and reports them through Qt signals. detectBest and
 * measure do nothing while thread_ is set; the thread's finished signal leads to onThreadFinished,
 * which frees it and announces the end. A registry of runners per benchmark lets broadcastLog
 * reach each one that shares it.
 */
#include "app/benchmark_runner.h"

#include "app/benchmark.h"
#include "app/benchmark_thread.h"
#include "engine/runtime/zk_static.h"

#include <QList>
#include <QMultiMap>

namespace brelka {
namespace {

using RunnerRegistry = QMultiMap<Benchmark*, BenchmarkRunner*>;

// The live runners of every benchmark; every access holds the common critical section.
constinit ZkStatic<RunnerRegistry> runnerRegistry{40, 0x5B3E1A07};

constexpr uint32_t kStackBytes = 2097152;

}  // namespace

BenchmarkRunner::BenchmarkRunner(QObject* parent, Benchmark* benchmark)
    : QObject(parent), benchmark_(benchmark) {
    LockGuard<CriticalSection> guard(commonCriticalSection());
    runnerRegistry.get().insert(benchmark_, this);
}

BenchmarkRunner::~BenchmarkRunner() {
    stop(true);
    // Taken only after the wait: broadcastLog on the job thread needs the same lock, so holding it
    // while waiting could deadlock.
    LockGuard<CriticalSection> guard(commonCriticalSection());
    runnerRegistry.get().remove(benchmark_, this);
}

void BenchmarkRunner::detectBest(int mode) {
    if (thread_ != nullptr) return;
    mode_ = mode;
    start(BenchmarkThread::kDetectBest);
}

void BenchmarkRunner::measure() {
    if (thread_ != nullptr) return;
    start(BenchmarkThread::kMeasure);
}

void BenchmarkRunner::start(int job) {
    auto* thread = new BenchmarkThread(this, static_cast<BenchmarkThread::Job>(job));
    thread->setStackSize(kStackBytes);
    connect(thread, &QThread::finished, this, &BenchmarkRunner::onThreadFinished);
    thread_ = thread;
    thread->start(QThread::InheritPriority);
}

void BenchmarkRunner::stop(bool wait) {
    if (thread_ == nullptr) return;
    if (wait) {
        waitForThread(thread_, this);
    } else {
        thread_->requestStop();
    }
}

void BenchmarkRunner::onThreadFinished() {
    // A late signal of an earlier thread must not delete a newer one.
    if (thread_ == nullptr || sender() != thread_) return;
    delete thread_;
    // Cleared before stopped is emitted, so a receiver can start the next job at once.
    thread_ = nullptr;
    emit stopped();
}

void BenchmarkRunner::broadcastLog(Benchmark* benchmark, const QString& line, bool endCurrentLine) {
    LockGuard<CriticalSection> guard(commonCriticalSection());
    const QList<BenchmarkRunner*> runners = runnerRegistry.get().values(benchmark);
    for (BenchmarkRunner* runner : runners) emit runner->logMessage(line, endCurrentLine);
}

}  // namespace brelka
