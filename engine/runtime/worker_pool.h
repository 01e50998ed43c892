// WorkerPool: the one set of persistent worker threads of the process, on which the engine's
// stage work runs (the parallel stages, the motion lanes and searches, the render job, the
// row loops of the frame copies).
//
// A task handed to the pool starts at once on an idle worker; when none is idle the pool makes
// one more. So tasks handed out together always run together, as the barriers between the
// parties of a motion search need, and nested work (a stage worker that runs a row loop) never
// waits for a worker that waits for it. Workers stay for the next task: once the pool has as
// many workers as a render uses at its busiest, a render creates no thread. The shared pool is
// made on first use with workers for the configured thread count and joined when the process
// ends.
//
//   WorkerTasks tasks;                       // tasks the caller waits for
//   if (!tasks.launch([&] { part(1); })) part(1);  // no thread to be had: run it here
//   part(0);
//   if (std::exception_ptr e = tasks.wait()) std::rethrow_exception(e);
//
//   parallelFor(rows, threads, [&](int64_t row) { filterRow(row); });
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace brelka {

class WorkerTasks;

class WorkerPool {
public:
    // The process's pool: made on first use with workers for the configured thread counts.
    static WorkerPool& shared();

    explicit WorkerPool(int64_t readyWorkers = 0);
    // Lets every worker finish its task and joins it.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Workers made so far; they stay until the pool ends.
    int64_t workerCount() const;
    // Makes workers until the pool has `count`, so that work that needs that many at its
    // busiest (a render) finds them ready instead of making them on the way; answers the
    // workers the pool has.
    int64_t reserve(int64_t count);

private:
    friend class WorkerTasks;
    class Worker;

    // An idle worker, or a new one; null when the system refuses a thread.
    Worker* take();
    void giveBack(Worker* worker);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;
};

// Tasks on a pool that one caller waits for. Destroying the object waits for its tasks.
class WorkerTasks {
public:
    explicit WorkerTasks(WorkerPool& pool = WorkerPool::shared());
    ~WorkerTasks();
    WorkerTasks(const WorkerTasks&) = delete;
    WorkerTasks& operator=(const WorkerTasks&) = delete;

    // Starts `task` on a worker at once; false when no worker could be had (the caller then
    // runs the task itself).
    bool launch(std::function<void()> task);
    // Waits for every launched task; answers the first exception a task threw (null when none
    // did) and forgets it.
    std::exception_ptr wait();

private:
    friend class WorkerPool;
    void finished(std::exception_ptr error);

    WorkerPool& pool_;
    std::mutex mutex_;
    std::condition_variable done_;
    int64_t running_ = 0;
    std::exception_ptr error_;
};

// Runs body(0) on the calling thread and body(1) .. body(count - 1) on pool workers, all at
// the same time; an index that gets no worker runs on the calling thread after body(0), so
// every index runs exactly once. Returns when all have ended; the first exception is rethrown
// then.
void runOnWorkers(int64_t count, const std::function<void(int64_t index)>& body);

// The one parallel-for helper: body(row) once for every row 0 .. rows - 1. The calling thread
// and threads - 1 pool workers (never more than there are rows) take the next row from a
// shared counter until none is left, so every thread stays busy however long a row takes;
// with threads 1 (or less) the rows run on the calling thread, in order. The body must only
// write what belongs to its row. When a body throws, no further rows are handed out and the
// first exception is rethrown on the calling thread after every worker has ended.
void parallelFor(int64_t rows, int64_t threads, const std::function<void(int64_t row)>& body);

}  // namespace brelka
