// Scope guards for the cross-process objects: a system semaphore acquired, or a shared
// memory segment locked, for the guard's lifetime. Each remembers whether it succeeded, so
// the owner gives back only what it holds.
#pragma once

class QSharedMemory;
class QSystemSemaphore;

namespace brelka {

class SemaphoreGuard {
public:
    // A null semaphore is never acquired.
    explicit SemaphoreGuard(QSystemSemaphore* semaphore);
    ~SemaphoreGuard();
    SemaphoreGuard(const SemaphoreGuard&) = delete;
    SemaphoreGuard& operator=(const SemaphoreGuard&) = delete;

    bool acquired() const { return acquired_; }
    // Releases early (once); later calls and the destructor do nothing.
    void release();

private:
    QSystemSemaphore* semaphore_;
    bool acquired_ = false;
};

class SharedMemoryGuard {
public:
    // A null segment is never locked.
    explicit SharedMemoryGuard(QSharedMemory* memory);
    ~SharedMemoryGuard();
    SharedMemoryGuard(const SharedMemoryGuard&) = delete;
    SharedMemoryGuard& operator=(const SharedMemoryGuard&) = delete;

    bool locked() const { return locked_; }
    void unlock();

private:
    QSharedMemory* memory_;
    bool locked_ = false;
};

}  // namespace brelka
