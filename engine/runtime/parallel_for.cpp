#include "engine/runtime/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace brelka {

ZkFuncThread::ZkFuncThread(std::function<void()> function) : function_(std::move(function)) {}

ZkFuncThread::~ZkFuncThread() {
    if (isStarted() && !isJoined()) join();
}

void ZkFuncThread::run() {
    if (function_) function_();
}

namespace {

// What the threads of one loop share.
class RowLoop {
public:
    RowLoop(int64_t rows, const std::function<void(int64_t)>& body) : rows_(rows), body_(body) {}

    void run() {
        for (;;) {
            const int64_t row = atomicAdd(next_, 1);
            if (row >= rows_) return;
            try {
                body_(row);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    }

    void rethrowFailure() {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void fail(std::exception_ptr failure) {
        {
            std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = std::move(failure);
        }
        // No further rows for anyone.
        next_.store(rows_, std::memory_order_seq_cst);
    }

    const int64_t rows_;
    const std::function<void(int64_t)>& body_;
    std::atomic<int64_t> next_{0};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace

void ZkParallelFor(int64_t rows, int64_t threads, const std::function<void(int64_t row)>& body) {
    if (rows <= 0) return;
    RowLoop loop(rows, body);
    const int64_t workerCount = std::clamp<int64_t>(threads, 1, rows) - 1;

    std::vector<std::unique_ptr<ZkFuncThread>> workers;
    workers.reserve(size_t(workerCount));
    for (int64_t i = 0; i < workerCount; ++i) {
        auto worker = std::make_unique<ZkFuncThread>([&loop] { loop.run(); });
        if (worker->start() == 0) workers.push_back(std::move(worker));
    }
    loop.run();
    for (auto& worker : workers) worker->join();
    workers.clear();
    loop.rethrowFailure();
}

}  // namespace brelka
