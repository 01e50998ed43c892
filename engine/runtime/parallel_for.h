// Row loops on worker threads. ZkFuncThread runs one function object on its own thread;
// ZkParallelFor spreads the rows of a loop over the calling thread and a few workers of the
// process's worker pool (it is parallelFor of worker_pool.h).
#pragma once

#include "engine/runtime/thread.h"

#include <cstdint>
#include <functional>

namespace brelka {

// A ZkThread that runs one function object. The owner starts it, joins it and deletes it;
// deleting a started thread that was not joined waits for it first, so the function never
// outlives the object. The function must not throw: nothing on its thread could catch it.
class ZkFuncThread final : public ZkThread {
public:
    explicit ZkFuncThread(std::function<void()> function);
    ~ZkFuncThread() override;

protected:
    void run() override;

private:
    std::function<void()> function_;
};

// Calls body(row) once for every row 0 .. rows - 1 and returns when all are done.
//
// With threads above 1, threads - 1 pool workers (never more than there are rows) run the
// same loop as the calling thread: each takes the next row from a shared counter
// (atomic fetch-and-add of 1) until the counter passes the last row. Rows are handed out
// one at a time, so every thread stays busy however long each row takes. A worker that
// cannot be started leaves its share to the others; with threads 1 (or less) every row runs
// on the calling thread, in order.
//
// Rows run concurrently, so the body must only write what belongs to its row. When a body
// throws, no further rows are handed out and the first exception is rethrown on the calling
// thread after every worker has ended.
void ZkParallelFor(int64_t rows, int64_t threads, const std::function<void(int64_t row)>& body);

}  // namespace brelka
