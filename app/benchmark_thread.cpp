/*
 * Carries one benchmark job on its own thread: body calls measure or detectBest, which return when
 * the job has ended, then emits the matching signal on the runner.
 */
#include "app/benchmark_thread.h"

#include "app/application.h"
#include "app/benchmark.h"
#include "app/benchmark_runner.h"

namespace brelka {

BenchmarkThread::BenchmarkThread(BenchmarkRunner* runner, Job job)
    : ZkQThread(runner), runner_(runner), job_(job) {}

void BenchmarkThread::requestStop() { runner_->benchmark()->stop(); }

void BenchmarkThread::body() {
    Benchmark& benchmark = *runner_->benchmark();
    if (job_ == kMeasure) {
        benchmark.measure();
        // A GPU error doesn't hold the signal back but travels in its argument; after a stop the
        // speed is 0 and there is nothing to report.
        if (!benchmark.stopRequested()) emit runner_->measured(benchmark.gpuErrorOccurred());
        return;
    }
    const Benchmark::LogFunction log = [](Benchmark& from, const std::string& line, bool endCurrentLine) {
        BenchmarkRunner::broadcastLog(&from, QString::fromUtf8(line.data(), static_cast<int>(line.size())),
                                      endCurrentLine);
    };
    benchmark.detectBest(log, productTitle().toStdString(), runner_->mode());
    if (!benchmark.stopRequested()) emit runner_->bestParametersDetected(benchmark.gpuErrorOccurred());
}

}  // namespace brelka
