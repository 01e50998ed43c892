/*
 * Finds the fastest worker count by trial: choose hands out the candidate under test and record
 * judges its time, so the two calls must alternate around each run. Once settled, choose keeps
 * returning the best candidate and record ignores times.
 */
#include "engine/profile/render/worker_count_tuner.h"

#include <algorithm>

namespace brelka {

void WorkerCountTuner::restart(int64_t cpuWorkers, int64_t requestedWorkers) {
    tunedCpuWorkers_ = cpuWorkers;
    tunedRequest_ = requestedWorkers;
    candidates_[0] = requestedWorkers;
    candidateCount_ = 1;
    for (int64_t count : kTunerWorkerCounts)
        if (count < requestedWorkers) candidates_[candidateCount_++] = count;
    candidate_ = current_ = best_ = 0;
    bestTime_ = std::numeric_limits<int64_t>::max();
    trials_ = 0;
    retries_ = kTunerRetryBudget;
    warmUp_ = true;
    // With no smaller count to compare, there is nothing to tune and bestTime_ keeps its maximum.
    settled_ = candidateCount_ == 1;
}

WorkerCountTuner::Choice WorkerCountTuner::choose(int64_t cpuWorkers, int64_t requestedWorkers, bool frameChanged) {
    cpuWorkers = std::max<int64_t>(cpuWorkers, 1);
    requestedWorkers = std::max<int64_t>(requestedWorkers, 1);
    if (frameChanged || cpuWorkers != tunedCpuWorkers_ || requestedWorkers != tunedRequest_)
        restart(cpuWorkers, requestedWorkers);
    current_ = settled_ ? best_ : candidate_;
    Choice choice;
    choice.workers = candidates_[current_];
    // lastChoice_ survives a restart, so a new frame reports a change only when the count differs.
    choice.changed = lastChoice_ >= 0 && choice.workers != lastChoice_;
    lastChoice_ = choice.workers;
    return choice;
}

void WorkerCountTuner::record(int64_t elapsed) {
    if (settled_ || current_ != candidate_) return;  // a run outside the tuning order
    elapsed = std::max<int64_t>(elapsed, 0);
    ++trials_;
    if (warmUp_) {
        warmUp_ = false;
        return;
    }
    // An equal time is no improvement and uses up a retry, while a faster one refills the budget.
    if (elapsed < bestTime_) {
        bestTime_ = elapsed;
        best_ = candidate_;
        retries_ = kTunerRetryBudget;
    } else {
        --retries_;
    }
    if (retries_ <= 0 || candidate_ + 1 >= candidateCount_ || trials_ >= kTunerMaxTrials) {
        settled_ = true;
        return;
    }
    ++candidate_;
}

}  // namespace brelka
