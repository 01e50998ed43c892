// A memory segment shared by every process on the machine that opens the same name (a
// System V segment keyed like Qt's QSharedMemory, with its lock on the system semaphore of
// the same name, so both meet the same objects). Every wait for the lock is bounded; the
// lock is given back by the system when its holder ends, also when it is killed.
#pragma once

#include "app/settings/system_semaphore.h"

#include <QString>

#include <cstddef>

namespace brelka {

class SharedMemory {
public:
    explicit SharedMemory(const QString& key);
    // Detaches (waiting at most a second for the lock); see detach.
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    const QString& key() const { return key_; }

    // Attaches to the segment of the name, read-write. False when there is none, the lock
    // could not be had in time (timedOut()) or the system refused.
    bool attach(int timeoutMs);
    // Makes a segment of `bytes` (zeroed by the system) and attaches to it. False when one
    // exists already, on a time-out (timedOut()) or when the system refused.
    bool create(size_t bytes, int timeoutMs);
    // Detaches; the last process to detach removes the segment. When the lock cannot be had
    // in time this process only detaches and leaves the segment to the others.
    void detach(int timeoutMs);

    // The cross-process lock of the segment.
    bool lock(int timeoutMs);
    bool unlock();
    bool timedOut() const { return timedOut_; }

    bool isAttached() const { return data_ != nullptr; }
    void* data() const { return data_; }
    size_t size() const { return size_; }

private:
    bool attachLocked();
    void detachLocked(bool removeWhenLast);

    QString key_;
    SystemSemaphore lock_;
    void* data_ = nullptr;
    size_t size_ = 0;
    bool timedOut_ = false;
};

}  // namespace brelka
