// The worker threads of motion work: the neighbour lanes of a compensation run, the
// assisting threads of a level's block search and the threads that synthesise the colour
// planes of a compensated neighbour.
#pragma once

#include "engine/runtime/thread.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace brelka {

class MotionWorkerThread final : public ZkThread {
public:
    enum class Kind : int32_t {
        Neighbours = 0,      // takes neighbours of a compensation run
        LevelSearch = 1,     // searches a share of one level's blocks
        PlaneSynthesis = 2,  // synthesises one plane of a compensated neighbour
    };

    MotionWorkerThread(Kind kind, std::function<void()> job);
    // Waits for a started thread that was not joined, so the job never outlives its owner.
    ~MotionWorkerThread() override;

    Kind kind() const { return kind_; }
    // What the job threw, or null.
    std::exception_ptr error() const { return error_; }

protected:
    void run() override;

private:
    Kind kind_;
    std::function<void()> job_;
    std::exception_ptr error_;
};

// Runs job(0) on the calling thread and job(1) .. job(count - 1) on worker threads of the
// given kind, and returns when all have ended. A worker that cannot be started has its job
// run on the calling thread after job(0), so every index runs exactly once (nothing runs
// for a count below 1). The first
// exception of any job is rethrown after every worker has ended.
void runMotionWorkers(MotionWorkerThread::Kind kind, int64_t count, const std::function<void(int64_t index)>& job);

}  // namespace brelka
