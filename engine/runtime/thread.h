// The engine's thread wrapper and the primitives every lock is built on.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace brelka {

// Atomic fetch-and-add on a signed 64-bit counter; answers the value before the addition.
inline int64_t atomicAdd(std::atomic<int64_t>& counter, int64_t delta) {
    return counter.fetch_add(delta, std::memory_order_seq_cst);
}

// Gives up the rest of the time slice.
void yieldProcessor();

// The nanosleep request for `ms` milliseconds (whole seconds plus the remainder in ns).
timespec sleepRequest(int64_t ms);
void sleepMs(int64_t ms);

// The calling thread's identity as used for lock owners; never 0.
int64_t currentThread();

// Process-wide hook called with the POSIX handle when a ZkThread is destroyed.
using ThreadEndCallback = void (*)(pthread_t);
void setThreadEndCallback(ThreadEndCallback callback);

// Threads the engine has started in this process (every ZkThread start that succeeded).
int64_t startedThreadCount();

// Base of the engine's worker threads. Subclasses implement run(); the owner starts the
// thread and joins it before the subclass is destroyed (a thread that was never joined is
// detached by the destructor, so its resources are not leaked).
class ZkThread {
public:
    static constexpr size_t kStackSize = 0x200000;

    ZkThread();
    virtual ~ZkThread();

    ZkThread(const ZkThread&) = delete;
    ZkThread& operator=(const ZkThread&) = delete;

    // Creates the thread; answers 0 or the creation error (also when not startable).
    int start();
    // Waits for the thread; answers the wait's error code.
    int join();

    bool isStarted() const { return started_; }
    bool isJoined() const { return joined_; }
    // True while run() executes.
    bool isRunning() const { return running_.load(std::memory_order_acquire); }

protected:
    virtual void run() = 0;

private:
    static void* entry(void* self);

    pthread_t handle_{};
    pthread_attr_t attributes_{};
    bool startable_ = false;
    bool joined_ = false;
    bool started_ = false;
    std::atomic<bool> running_{false};
};

}  // namespace brelka
