/*
 * Runs tasks on threads that outlive them. WorkerTasks::launch takes a worker from the pool,
 * counts the task and assigns it; the worker runs it, goes back on the idle list and reports to
 * the group, whose wait() returns once the count is zero. The pool's mutex guards the worker
 * lists, a worker's mutex its task slot, and a group's mutex its count and first error.
 */
#include "engine/runtime/worker_pool.h"

#include "engine/runtime/thread.h"
#include "engine/runtime/thread_counts.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace brelka {

// A persistent thread that runs the tasks the pool assigns to it, one at a time.
class WorkerPool::Worker final : public ZkThread {
public:
    explicit Worker(WorkerPool& pool) : pool_(pool) {}
    ~Worker() override {
        // Joined here because the base destructor would only detach, while the thread still uses
        // the members of this class. stop() must come first, or run() does not end.
        if (isStarted() && !isJoined()) join();
    }

    void assign(std::function<void()> task, WorkerTasks* group) {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        group_ = group;
        wake_.notify_one();
    }

    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }

protected:
    void run() override {
        for (;;) {
            std::function<void()> task;
            WorkerTasks* group = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return task_ != nullptr || stopping_; });
                // Reached with an empty slot only when stopping, so a task assigned before stop()
                // still runs and its group's count still drops.
                if (task_ == nullptr) return;
                task = std::move(task_);
                // A moved-from std::function has an unspecified value; the wait above relies on
                // null meaning no task.
                task_ = nullptr;
                group = group_;
            }
            // An exception leaving the thread function would end the process, so it is carried to
            // the group instead.
            std::exception_ptr error;
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            task = nullptr;  // what the task captured goes before its caller is told
            // Idle again before the caller learns that the task ended, so that the caller's
            // next task finds this worker instead of making another.
            pool_.giveBack(this);
            group->finished(error);
        }
    }

private:
    WorkerPool& pool_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> task_;
    WorkerTasks* group_ = nullptr;
    bool stopping_ = false;
};

WorkerPool& WorkerPool::shared() {
    // One less, because the calling thread does a share itself: counts of 8 and 6 make 7 workers.
    // Later changes of the counts do not resize the pool; take() adds workers on demand.
    static WorkerPool pool(std::max(filterThreads(), renderThreads()) - 1);
    return pool;
}

WorkerPool::WorkerPool(int64_t readyWorkers) { reserve(readyWorkers); }

WorkerPool::~WorkerPool() {
    std::vector<std::unique_ptr<Worker>> workers;
    {
        // The lists are emptied under the lock but the joins happen outside it: a worker ending
        // its task calls giveBack(), which needs this mutex, so joining while holding it would
        // deadlock.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
        idle_.clear();
    }
    for (auto& worker : workers) worker->stop();
    for (auto& worker : workers) worker->join();
}

int64_t WorkerPool::workerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int64_t>(workers_.size());
}

int64_t WorkerPool::reserve(int64_t count) {
    std::lock_guard lock(mutex_);
    while (static_cast<int64_t>(workers_.size()) < count) {
        auto worker = std::make_unique<Worker>(*this);
        // Only started workers enter the lists; a refused thread ends the loop and keeps those
        // already made.
        if (worker->start() != 0) break;
        idle_.push_back(worker.get());
        workers_.push_back(std::move(worker));
    }
    return static_cast<int64_t>(workers_.size());
}

WorkerPool::Worker* WorkerPool::take() {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
        Worker* worker = idle_.back();
        idle_.pop_back();
        return worker;
    }
    // Not listed as idle, since it goes straight to the caller; giveBack() lists it after its
    // first task.
    auto worker = std::make_unique<Worker>(*this);
    if (worker->start() != 0) return nullptr;
    workers_.push_back(std::move(worker));
    return workers_.back().get();
}

void WorkerPool::giveBack(Worker* worker) {
    std::lock_guard lock(mutex_);
    idle_.push_back(worker);
}

// ---- WorkerTasks ------------------------------------------------------------------------

WorkerTasks::WorkerTasks(WorkerPool& pool) : pool_(pool) {}

WorkerTasks::~WorkerTasks() { wait(); }

bool WorkerTasks::launch(std::function<void()> task) {
    WorkerPool::Worker* worker = pool_.take();
    if (worker == nullptr) return false;
    {
        // Counted before the worker gets the task; otherwise a quick task could call finished()
        // first and take the count below zero.
        std::lock_guard lock(mutex_);
        ++running_;
    }
    worker->assign(std::move(task), this);
    return true;
}

std::exception_ptr WorkerTasks::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    // Leaves error_ null, so the group can launch again and report only the new tasks' exceptions.
    return std::exchange(error_, nullptr);
}

void WorkerTasks::finished(std::exception_ptr error) {
    // Notified under the lock: the waiter cannot go (and destroy this object) before the
    // lock is released.
    std::lock_guard lock(mutex_);
    // Later exceptions are dropped.
    if (error && !error_) error_ = std::move(error);
    --running_;
    done_.notify_all();
}

// ---- helpers ----------------------------------------------------------------------------

void runOnWorkers(int64_t count, const std::function<void(int64_t index)>& body) {
    if (count < 1) return;
    std::exception_ptr first;
    {
        WorkerTasks tasks;
        std::vector<int64_t> unstarted;
        for (int64_t k = 1; k < count; ++k) {
            // Capturing body by reference is sound because the group is waited for before this
            // function returns; k is copied, as the loop changes it.
            if (!tasks.launch([&body, k] { body(k); })) unstarted.push_back(k);
        }
        try {
            body(0);
            for (int64_t k : unstarted) body(k);
        } catch (...) {
            // Held rather than thrown on, so that the workers, which still use body, end first.
            first = std::current_exception();
        }
        std::exception_ptr other = tasks.wait();
        // An exception from the calling thread wins over one from a worker, whichever came
        // earlier.
        if (!first) first = other;
    }
    if (first) std::rethrow_exception(first);
}

void parallelFor(int64_t rows, int64_t threads, const std::function<void(int64_t row)>& body) {
    if (rows <= 0) return;
    std::atomic<int64_t> next{0};
    const auto loop = [&](int64_t) {
        for (;;) {
            // The atomic step gives each row to one thread. With 3 rows the counter hands out 0, 1
            // and 2, and a thread that gets 3 or more leaves.
            const int64_t row = next.fetch_add(1);
            if (row >= rows) return;
            try {
                body(row);
            } catch (...) {
                next.store(rows);  // no further rows for anyone
                throw;
            }
        }
    };
    // For 3 rows, 8 threads become 3 and 0 threads become 1. The early return above keeps the
    // upper bound at 1 or more, as std::clamp needs.
    runOnWorkers(std::clamp<int64_t>(threads, 1, rows), loop);
}

}  // namespace brelka
