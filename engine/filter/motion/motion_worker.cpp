#include "engine/filter/motion/motion_worker.h"

#include <memory>
#include <utility>
#include <vector>

namespace brelka {

MotionWorkerThread::MotionWorkerThread(Kind kind, std::function<void()> job) : kind_(kind), job_(std::move(job)) {}

MotionWorkerThread::~MotionWorkerThread() {
    if (isStarted() && !isJoined()) join();
}

void MotionWorkerThread::run() {
    try {
        job_();
    } catch (...) {
        error_ = std::current_exception();
    }
}

void runMotionWorkers(MotionWorkerThread::Kind kind, int64_t count, const std::function<void(int64_t index)>& job) {
    if (count < 1) return;
    std::vector<std::unique_ptr<MotionWorkerThread>> workers;
    std::vector<int64_t> unstarted;
    for (int64_t k = 1; k < count; ++k) {
        auto worker = std::make_unique<MotionWorkerThread>(kind, [&job, k] { job(k); });
        if (worker->start() == 0)
            workers.push_back(std::move(worker));
        else
            unstarted.push_back(k);
    }

    std::exception_ptr first;
    try {
        job(0);
        for (int64_t k : unstarted) job(k);
    } catch (...) {
        first = std::current_exception();
    }
    for (auto& worker : workers) {
        worker->join();
        if (!first && worker->error()) first = worker->error();
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace brelka
