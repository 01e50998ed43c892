// A wall-clock stopwatch in microseconds since the epoch. The start time is atomic, so
// threads may read and restart one timer without a lock.
#pragma once

#include "engine/runtime/timer.h"

#include <atomic>
#include <cstdint>

namespace brelka {

class PreciseTimer {
public:
    // Started on construction.
    PreciseTimer() { startTimer(); }

    void startTimer() { start_.store(nowMicroseconds(), std::memory_order_relaxed); }
    void restartTimer() { startTimer(); }

    int64_t elapsedMicroseconds() const {
        return nowMicroseconds() - start_.load(std::memory_order_relaxed);
    }
    int64_t elapsedMs() const { return elapsedMicroseconds() / 1000; }

    // Restarts the timer when more than `ms` milliseconds have passed since the last start
    // and answers whether it did. Of several threads that find the time passed at once,
    // exactly one restarts it.
    bool restartIfElapsed(int64_t ms) {
        const int64_t now = nowMicroseconds();
        int64_t start = start_.load(std::memory_order_relaxed);
        if ((now - start) / 1000 <= ms) return false;
        return start_.compare_exchange_strong(start, now, std::memory_order_relaxed);
    }

private:
    std::atomic<int64_t> start_{0};
};

}  // namespace brelka
