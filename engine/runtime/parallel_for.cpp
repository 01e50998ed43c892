/*
 * Adapts function objects to threads and passes row loops to the pool.
 */
#include "engine/runtime/parallel_for.h"

#include "engine/runtime/worker_pool.h"

#include <utility>

namespace brelka {

ZkFuncThread::ZkFuncThread(std::function<void()> function) : function_(std::move(function)) {}

// Joining here keeps function_ alive until run() has finished with it.
ZkFuncThread::~ZkFuncThread() {
    if (isStarted() && !isJoined()) join();
}

void ZkFuncThread::run() {
    if (function_) function_();
}

void ZkParallelFor(int64_t rows, int64_t threads, const std::function<void(int64_t row)>& body) {
    parallelFor(rows, threads, body);
}

}  // namespace brelka
