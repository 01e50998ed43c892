// Busy-waiting locks built on one atomic add: recursive spin lock, recursive critical
// section with timed enter, counting semaphore, barrier and priority critical section.
// None uses an operating-system mutex; waiting threads yield or sleep. A zeroed lock is
// free; each destructor reports a lock that is still held.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace brelka {

namespace detail {

// The three words shared by the recursive locks.
class RecursiveLockWords {
public:
    void init();
    void enter();
    bool tryEnter();
    // timeoutMs 0: fail at once when held; negative or the largest value: no limit.
    bool enterTimed(int64_t timeoutMs);
    void leave();

    bool isFree() const;
    bool isOwnedByCaller() const;
    int64_t lockWord() const { return lock_.load(std::memory_order_relaxed); }
    int64_t recursion() const { return recursion_.load(std::memory_order_relaxed); }

protected:
    // One attempt; on failure the increment is undone before returning.
    bool attempt();
    void takeOwnership();

    std::atomic<int64_t> lock_{0};
    std::atomic<int64_t> owner_{0};
    std::atomic<int64_t> recursion_{0};
};

}  // namespace detail

class RecursiveSpinLock : public detail::RecursiveLockWords {
public:
    RecursiveSpinLock() = default;
    RecursiveSpinLock(const RecursiveSpinLock&) = delete;
    RecursiveSpinLock& operator=(const RecursiveSpinLock&) = delete;
    ~RecursiveSpinLock() { destructionCheck(); }
    // Reports "Error: FD9AE0" when any word is not 0.
    void destructionCheck() const;
};
static_assert(sizeof(RecursiveSpinLock) == 24);

class CriticalSection : public detail::RecursiveLockWords {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { destructionCheck(); }
    // Reports "Error: 9AB770" when any word is not 0.
    void destructionCheck() const;
};

class SpinSemaphore {
public:
    explicit SpinSemaphore(int64_t limit = 1) { init(limit); }
    SpinSemaphore(const SpinSemaphore&) = delete;
    SpinSemaphore& operator=(const SpinSemaphore&) = delete;
    ~SpinSemaphore() { destructionCheck(); }

    void init(int64_t limit);
    void acquire();
    void release();
    int64_t count() const { return count_.load(std::memory_order_relaxed); }
    // Reports "Error: FD9AE1" when holders remain.
    void destructionCheck() const;

private:
    std::atomic<int64_t> count_{0};
    int64_t limit_ = 1;
};

class SpinBarrier {
public:
    explicit SpinBarrier(int64_t parties = 1) { init(parties); }
    void init(int64_t parties);
    void wait();

private:
    std::atomic<int64_t> arrived_{0};
    std::atomic<int64_t> leaving_{0};
    int64_t parties_ = 1;
};

class PriorityCriticalSection {
public:
    static constexpr int kListCapacity = 1024;

    PriorityCriticalSection() = default;
    PriorityCriticalSection(const PriorityCriticalSection&) = delete;
    PriorityCriticalSection& operator=(const PriorityCriticalSection&) = delete;
    ~PriorityCriticalSection() { destructionCheck(); }

    void init();
    // Smaller priority numbers enter first; waiting yields (sleepMs <= 0) or sleeps.
    void enter(int64_t priority, int64_t sleepMs = 0);
    bool tryEnter();
    void leave();
    // Reports "Error: FD9AE0" when the main lock is held.
    void destructionCheck() const;

    int waitingCount() const;

private:
    // Appends under the list lock; false when the list is full (the caller waits for room).
    bool appendPriority(int64_t priority);
    int64_t smallestPriority();
    void removePriority(int64_t priority);

    RecursiveSpinLock listLock_;
    detail::RecursiveLockWords main_;
    int64_t list_[kListCapacity] = {};
    int length_ = 0;
};

// Scope guard for any lock with enter()/leave().
template <class Lock>
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.enter(); }
    ~LockGuard() { lock_.leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

}  // namespace brelka
