// A counting semaphore shared by every process on the machine that opens the same name
// (a System V semaphore keyed like Qt's QSystemSemaphore, so both meet the same object).
// Unlike Qt's, every wait is bounded: a process that hangs or is stopped while holding a
// unit cannot hang another one. A unit taken is given back by the system when the process
// ends, also when it is killed.
#pragma once

#include <QString>

namespace brelka {

class SystemSemaphore {
public:
    // Opens the semaphore of `key`; the first process to open it creates it with
    // `initialValue` units.
    SystemSemaphore(const QString& key, int initialValue);
    // The process that created the semaphore removes it, as Qt's does; a process that still
    // uses it makes a new one on its next acquire.
    ~SystemSemaphore();
    SystemSemaphore(const SystemSemaphore&) = delete;
    SystemSemaphore& operator=(const SystemSemaphore&) = delete;

    const QString& key() const { return key_; }

    // Takes one unit, waiting at most `timeoutMs` milliseconds (0: only when one is free).
    // False when the time ran out (timedOut() is then true) or the semaphore is unusable.
    bool acquire(int timeoutMs);
    // Gives one unit back.
    bool release();
    bool timedOut() const { return timedOut_; }

private:
    bool open();
    void close(bool remove);

    QString key_;
    int initialValue_;
    int id_ = -1;
    bool created_ = false;
    bool timedOut_ = false;
};

}  // namespace brelka
