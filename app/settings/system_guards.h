// Scope guards for the cross-process objects: a system semaphore acquired, or a shared
// memory segment locked, for the guard's lifetime, each waiting at most the time given.
// Each remembers whether it succeeded, so the owner gives back only what it holds.
#pragma once

namespace brelka {

class SharedMemory;
class SystemSemaphore;

class SemaphoreGuard {
public:
    // A null semaphore is never acquired.
    SemaphoreGuard(SystemSemaphore* semaphore, int timeoutMs);
    ~SemaphoreGuard();
    SemaphoreGuard(const SemaphoreGuard&) = delete;
    SemaphoreGuard& operator=(const SemaphoreGuard&) = delete;

    bool acquired() const { return acquired_; }
    // Not acquired because another process held the semaphore for the whole wait.
    bool timedOut() const { return timedOut_; }
    // Releases early (once); later calls and the destructor do nothing.
    void release();

private:
    SystemSemaphore* semaphore_;
    bool acquired_ = false;
    bool timedOut_ = false;
};

class SharedMemoryGuard {
public:
    // A null segment is never locked.
    SharedMemoryGuard(SharedMemory* memory, int timeoutMs);
    ~SharedMemoryGuard();
    SharedMemoryGuard(const SharedMemoryGuard&) = delete;
    SharedMemoryGuard& operator=(const SharedMemoryGuard&) = delete;

    bool locked() const { return locked_; }
    bool timedOut() const { return timedOut_; }
    void unlock();

private:
    SharedMemory* memory_;
    bool locked_ = false;
    bool timedOut_ = false;
};

}  // namespace brelka
