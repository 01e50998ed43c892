// The job thread of a BenchmarkRunner: runs one search or measurement of the runner's
// benchmark and emits the runner's result signal unless the job was stopped.
#pragma once

#include "app/zk_qthread.h"

namespace brelka {

class BenchmarkRunner;

class BenchmarkThread final : public ZkQThread {
public:
    enum Job : int { kDetectBest = 1, kMeasure = 2 };

    // The runner is the thread's parent.
    BenchmarkThread(BenchmarkRunner* runner, Job job);

    // Asks the benchmark to end the job.
    void requestStop() override;

    Job job() const { return job_; }

protected:
    void body() override;

private:
    BenchmarkRunner* runner_;
    Job job_;
};

}  // namespace brelka
