// Chooses the worker count of a parallel stage by measuring it: the stage runs with the
// requested count first, then with the smaller counts of kTunerWorkerCounts in falling
// order while they keep getting faster; after kTunerRetryBudget slower runs in a row (or
// the last candidate, or kTunerMaxTrials runs) the fastest count is kept. The first run
// after a restart only warms caches and allocations up and is not counted.
//
//   const auto choice = tuner.choose(cpuWorkers, requestedWorkers, frameChanged);
//   const int64_t start = nowMicroseconds();
//   ... run the stage with choice.workers ...
//   tuner.record(nowMicroseconds() - start);
//
// One stage of one instance uses it; it has no lock.
#pragma once

#include "engine/profile/filter_instance_tables.h"

#include <cstdint>
#include <limits>

namespace brelka {

class WorkerCountTuner {
public:
    struct Choice {
        int64_t workers = 1;
        bool changed = false;  // differs from the count of the previous choice
    };

    // The count for the next run. Restarts the tuning when the CPU worker count or the
    // requested count differ from those it was tuned for, or when the frame changed.
    // Counts below 1 count as 1.
    Choice choose(int64_t cpuWorkers, int64_t requestedWorkers, bool frameChanged);
    // The time of the run made with the last choice (microseconds; negative counts as 0).
    void record(int64_t elapsed);

    bool settled() const { return settled_; }
    int64_t bestWorkers() const { return candidates_[best_]; }
    int64_t bestTime() const { return bestTime_; }
    int trials() const { return trials_; }

private:
    void restart(int64_t cpuWorkers, int64_t requestedWorkers);

    // Candidate counts: the requested count, then the smaller table counts, falling.
    int64_t candidates_[kTunerWorkerCounts.size() + 1] = {1};
    int candidateCount_ = 1;
    int candidate_ = 0;  // the next candidate to try
    int current_ = 0;    // the candidate the last choice used
    int best_ = 0;
    int64_t bestTime_ = std::numeric_limits<int64_t>::max();
    int trials_ = 0;
    int retries_ = kTunerRetryBudget;
    int64_t tunedCpuWorkers_ = -1;
    int64_t tunedRequest_ = -1;
    int64_t lastChoice_ = -1;
    bool warmUp_ = true;
    bool settled_ = false;
};

}  // namespace brelka
