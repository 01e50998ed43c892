/*
 * Runs one job on a pool worker and keeps its exception for the owner, or passes a range of
 * indexed jobs straight to the pool.
 */
#include "engine/filter/motion/motion_worker.h"

#include <cerrno>
#include <utility>

namespace brelka {

MotionWorkerThread::MotionWorkerThread(Kind kind, std::function<void()> job) : kind_(kind), job_(std::move(job)) {}

MotionWorkerThread::~MotionWorkerThread() { join(); }

int MotionWorkerThread::start() {
    if (started_) return EINVAL;
    started_ = task_.launch([this] {
        try {
            job_();
        } catch (...) {
            // An exception is held here instead of leaving the worker; read it after join, when
            // the job can no longer write it.
            error_ = std::current_exception();
        }
    });
    return started_ ? 0 : EAGAIN;
}

int MotionWorkerThread::join() {
    if (!started_) return ESRCH;
    // Repeated joins wait once, including the destructor's after an explicit join.
    if (!joined_) {
        task_.wait();
        joined_ = true;
    }
    return 0;
}

void runMotionWorkers(MotionWorkerThread::Kind /*kind*/, int64_t count,
                      const std::function<void(int64_t index)>& job) {
    runOnWorkers(count, job);
}

}  // namespace brelka
