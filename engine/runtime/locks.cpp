/*
 * Implements locks that wait by spinning on atomic counters. A caller adds 1 and looks at the
 * value from before; if the place was taken it takes the 1 back and waits, so a counter can
 * briefly read higher than the number of holders. The recursive locks add an owner and a recursion
 * count, and the priority section pairs such a lock with a list of waiting priorities guarded by a
 * second one. A successful enter or acquire needs one matching leave or release.
 */
#include "engine/runtime/locks.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/timer.h"

#include <algorithm>

namespace brelka {
namespace detail {

void RecursiveLockWords::init() {
    lock_.store(0);
    owner_.store(0);
    recursion_.store(0);
}

// A relaxed read is enough: a thread's id is stored here only by that thread, so a stale value
// left by another one cannot match the caller.
bool RecursiveLockWords::isOwnedByCaller() const {
    return owner_.load(std::memory_order_relaxed) == currentThread();
}

bool RecursiveLockWords::isFree() const {
    return lock_.load() == 0 && owner_.load() == 0 && recursion_.load() == 0;
}

bool RecursiveLockWords::attempt() {
    if (atomicAdd(lock_, 1) == 0) return true;
    atomicAdd(lock_, -1);
    return false;
}

void RecursiveLockWords::takeOwnership() { owner_.store(currentThread(), std::memory_order_relaxed); }

void RecursiveLockWords::enter() {
    if (isOwnedByCaller()) {
        recursion_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Waiting on plain reads between attempts keeps the waiters' own increments from making a free
    // word look taken.
    while (!attempt()) {
        while (lock_.load(std::memory_order_relaxed) != 0) yieldProcessor();
    }
    takeOwnership();
}

bool RecursiveLockWords::tryEnter() {
    if (isOwnedByCaller()) {
        recursion_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (!attempt()) return false;
    takeOwnership();
    return true;
}

bool RecursiveLockWords::enterTimed(int64_t timeoutMs) {
    if (isOwnedByCaller()) {
        recursion_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    const bool unlimited = timeoutMs < 0 || timeoutMs == std::numeric_limits<int64_t>::max();
    int64_t start = 0;
    stopwatchStart(start);
    while (!attempt()) {
        // The failed attempt may only have met another thread's short-lived increment, so a zero
        // timeout gives up only if the word still reads taken and otherwise tries again.
        if (timeoutMs == 0) {
            if (lock_.load(std::memory_order_relaxed) != 0) return false;
            continue;
        }
        while (lock_.load(std::memory_order_relaxed) != 0) {
            if (!unlimited && stopwatchElapsedMsDouble(start) > static_cast<double>(timeoutMs))
                return false;
            yieldProcessor();
        }
    }
    takeOwnership();
    return true;
}

void RecursiveLockWords::leave() {
    if (recursion_.load(std::memory_order_relaxed) > 0) {
        recursion_.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    // The owner is cleared before the lock word drops. The other way round, the next thread could
    // enter and store its id, only for this store to wipe it.
    owner_.store(0, std::memory_order_relaxed);
    atomicAdd(lock_, -1);
}

}  // namespace detail

void RecursiveSpinLock::destructionCheck() const {
    if (!isFree()) reportFatal(kTitleProduct, "Error: FD9AE0", __func__, __LINE__, 0xFD9AE0, lockWord());
}

void CriticalSection::destructionCheck() const {
    if (!isFree()) reportFatal(kTitleProduct, "Error: 9AB770", __func__, __LINE__, 0x9AB770, lockWord());
}

void SpinSemaphore::init(int64_t limit) {
    count_.store(0);
    limit_ = limit;
}

void SpinSemaphore::acquire() {
    for (;;) {
        // With a limit of 2 and two holders, a third caller gets 2 back, which is not below the
        // limit, so it undoes its add and spins until the count reads under 2.
        if (atomicAdd(count_, 1) < limit_) return;
        atomicAdd(count_, -1);
        while (count_.load(std::memory_order_relaxed) >= limit_) yieldProcessor();
    }
}

void SpinSemaphore::release() { atomicAdd(count_, -1); }

void SpinSemaphore::destructionCheck() const {
    if (count_.load() != 0)
        reportFatal(kTitleProduct, "Error: FD9AE1", __func__, __LINE__, 0xFD9AE1, count_.load());
}

void SpinBarrier::init(int64_t parties) {
    arrived_.store(0);
    leaving_.store(0);
    parties_ = parties < 1 ? 1 : parties;
}

// Threads returning for the next round are held at the first loop until the last one of this round
// has left.
void SpinBarrier::wait() {
    while (leaving_.load() > 0) yieldProcessor();
    atomicAdd(arrived_, 1);
    while (arrived_.load() < parties_) yieldProcessor();
    if (atomicAdd(leaving_, 1) + 1 == parties_) {
        // arrived_ must drop first: once leaving_ is 0, returning threads move on, and an arrived_
        // still at parties_ would let them straight through.
        atomicAdd(arrived_, -parties_);
        atomicAdd(leaving_, -parties_);
    }
}

void PriorityCriticalSection::init() {
    listLock_.init();
    main_.init();
    length_ = 0;
}

bool PriorityCriticalSection::appendPriority(int64_t priority) {
    LockGuard<RecursiveSpinLock> guard(listLock_);
    if (length_ >= kListCapacity) return false;
    list_[length_++] = priority;
    if (length_ == kListCapacity)
        reportFatal(kTitleProduct, "CS priority list overflow!", __func__, __LINE__, 0xC5F10, priority);
    return true;
}

int64_t PriorityCriticalSection::smallestPriority() {
    LockGuard<RecursiveSpinLock> guard(listLock_);
    return length_ == 0 ? std::numeric_limits<int64_t>::max()
                        : *std::min_element(list_, list_ + length_);
}

void PriorityCriticalSection::removePriority(int64_t priority) {
    LockGuard<RecursiveSpinLock> guard(listLock_);
    int64_t* end = list_ + length_;
    int64_t* found = std::find(list_, end, priority);
    if (found == end) return;
    // Only the first match goes, so other waiters with the same priority keep their entries.
    std::copy(found + 1, end, found);
    --length_;
}

int PriorityCriticalSection::waitingCount() const {
    auto& self = const_cast<PriorityCriticalSection&>(*this);
    LockGuard<RecursiveSpinLock> guard(self.listLock_);
    return length_;
}

// The priority stays listed until the main lock is held, so waiters with larger numbers hold back.
// With 5 and 9 listed, only the caller with 5 tries the lock; callers with equal numbers compete
// in no set order.
void PriorityCriticalSection::enter(int64_t priority, int64_t sleepMs) {
    if (main_.isOwnedByCaller()) {
        main_.tryEnter();  // counts one more recursion
        return;
    }
    auto pause = [sleepMs] {
        if (sleepMs <= 0)
            yieldProcessor();
        else
            brelka::sleepMs(sleepMs);
    };
    // A full list never grows: the caller waits until an entry leaves.
    while (!appendPriority(priority)) pause();
    for (;;) {
        if (smallestPriority() == priority && main_.tryEnter()) break;
        pause();
    }
    removePriority(priority);
}

// Does not consult the waiting list, so it can get in ahead of listed waiters.
bool PriorityCriticalSection::tryEnter() {
    if (main_.isOwnedByCaller()) return main_.tryEnter();
    for (;;) {
        if (main_.tryEnter()) return true;
        if (main_.lockWord() != 0) return false;
    }
}

void PriorityCriticalSection::leave() { main_.leave(); }

void PriorityCriticalSection::destructionCheck() const {
    // main_ is a bare RecursiveLockWords without a destructor check, unlike listLock_, so its
    // state is reported here.
    if (!main_.isFree())
        reportFatal(kTitleProduct, "Error: FD9AE0", __func__, __LINE__, 0xFD9AE0, main_.lockWord());
}

}  // namespace brelka
