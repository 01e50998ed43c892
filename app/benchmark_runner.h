// BenchmarkRunner: the interface-thread side of a Benchmark. It runs one job at a time on
// its own BenchmarkThread, stops it, and turns the job's results and log lines into
// signals. Several runners may serve one benchmark (the performance panel and the
// optimizer dialog share one): every log line of a job reaches all of them, the result and
// `stopped` only the runner that started the job.
//
// The signals come from the job thread, so receivers on the interface thread get them
// queued, the result before `stopped`.
#pragma once

#include <QObject>
#include <QString>

namespace brelka {

class Benchmark;
class BenchmarkThread;

class BenchmarkRunner : public QObject {
    Q_OBJECT
public:
    // `benchmark` is not owned and must outlive the runner.
    BenchmarkRunner(QObject* parent, Benchmark* benchmark);
    // Stops a running job and waits for its thread (no result signal follows).
    ~BenchmarkRunner() override;

    // Starts a search in `mode` (see Benchmark::detectBest); nothing while a job runs.
    void detectBest(int mode);
    // Starts a measurement of the configured combination; nothing while a job runs.
    void measure();
    // Asks the job to end; with `wait`, returns after its thread has ended and `stopped`
    // has been emitted.
    void stop(bool wait);
    // From detectBest/measure until `stopped`.
    bool isRunning() const { return thread_ != nullptr; }

    Benchmark* benchmark() const { return benchmark_; }
    int mode() const { return mode_; }

signals:
    void bestParametersDetected(bool gpuErrorOccurred);
    void measured(bool gpuErrorOccurred);
    void stopped();
    void logMessage(const QString& message, bool endCurrentLine);

private slots:
    void onThreadFinished();

private:
    friend class BenchmarkThread;

    void start(int job);
    // Emits logMessage on every runner of `benchmark`; from the job thread.
    static void broadcastLog(Benchmark* benchmark, const QString& line, bool endCurrentLine);

    int mode_ = 0;
    Benchmark* benchmark_;
    BenchmarkThread* thread_ = nullptr;
};

}  // namespace brelka
