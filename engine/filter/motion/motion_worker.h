// The workers of motion work: the neighbour lanes of a compensation run, the assisting
// workers of a level's block search and the workers that synthesise the colour planes of a
// compensated neighbour. They run on the process's worker pool (worker_pool.h).
#pragma once

#include "engine/runtime/worker_pool.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace brelka {

class MotionWorkerThread final {
public:
    enum class Kind : int32_t {
        Neighbours = 0,      // takes neighbours of a compensation run
        LevelSearch = 1,     // searches a share of one level's blocks
        PlaneSynthesis = 2,  // synthesises one plane of a compensated neighbour
    };

    MotionWorkerThread(Kind kind, std::function<void()> job);
    // Waits for a started job that was not joined, so the job never outlives its owner.
    ~MotionWorkerThread();
    MotionWorkerThread(const MotionWorkerThread&) = delete;
    MotionWorkerThread& operator=(const MotionWorkerThread&) = delete;

    Kind kind() const { return kind_; }
    // Starts the job on a pool worker; 0, or EAGAIN when no worker could be had (the job
    // has not run).
    int start();
    // Waits for the started job; 0, or ESRCH when it was not started.
    int join();
    // What the job threw, or null.
    std::exception_ptr error() const { return error_; }

private:
    Kind kind_;
    std::function<void()> job_;
    std::exception_ptr error_;
    WorkerTasks task_;
    bool started_ = false;
    bool joined_ = false;
};

// Runs job(0) on the calling thread and job(1) .. job(count - 1) on pool workers of the
// given kind, and returns when all have ended. A worker that cannot be had has its job run
// on the calling thread after job(0), so every index runs exactly once (nothing runs for a
// count below 1). The first exception of any job is rethrown after every worker has ended.
void runMotionWorkers(MotionWorkerThread::Kind kind, int64_t count, const std::function<void(int64_t index)>& job);

}  // namespace brelka
