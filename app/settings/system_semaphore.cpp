#include "app/settings/system_semaphore.h"

#include "app/settings/ipc_key_p.h"

#include <QFile>

#include <sys/sem.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace brelka {
namespace {

constexpr char kKeyPrefix[] = "qipc_systemsem_";

union SemaphoreValue {
    int val;
    semid_ds* buf;
    unsigned short* array;
};

}  // namespace

SystemSemaphore::SystemSemaphore(const QString& key, int initialValue)
    : key_(key), initialValue_(std::max(0, initialValue)) {
    open();
}

SystemSemaphore::~SystemSemaphore() { close(created_); }

bool SystemSemaphore::open() {
    if (id_ >= 0) return true;
    if (key_.isEmpty()) return false;
    const ipc::KeyFile file = ipc::keyFor(ipc::keyFilePath(key_, kKeyPrefix));
    if (file.key == -1) return false;
    id_ = semget(file.key, 1, 0600 | IPC_CREAT | IPC_EXCL);
    if (id_ >= 0) {
        SemaphoreValue value{};
        value.val = initialValue_;
        if (semctl(id_, 0, SETVAL, value) == -1) {
            semctl(id_, 0, IPC_RMID);
            id_ = -1;
            return false;
        }
        created_ = true;
        return true;
    }
    if (errno == EEXIST) id_ = semget(file.key, 1, 0600 | IPC_CREAT);
    return id_ >= 0;
}

void SystemSemaphore::close(bool remove) {
    if (id_ >= 0 && remove) {
        semctl(id_, 0, IPC_RMID);
        QFile::remove(ipc::keyFilePath(key_, kKeyPrefix));
    }
    id_ = -1;
    created_ = false;
}

bool SystemSemaphore::acquire(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    timedOut_ = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    bool reopened = false;
    while (open()) {
        const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // SEM_UNDO: the system gives the unit back when this process ends without release.
        sembuf take{0, -1, SEM_UNDO};
        if (semtimedop(id_, &take, 1, &wait) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            timedOut_ = true;
            return false;
        }
        if ((errno == EIDRM || errno == EINVAL) && !reopened) {
            // Removed by the process that made it: open (or make) the current one.
            close(false);
            reopened = true;
            continue;
        }
        return false;
    }
    return false;
}

bool SystemSemaphore::release() {
    if (id_ < 0) return false;
    sembuf give{0, 1, SEM_UNDO};
    while (semop(id_, &give, 1) == -1) {
        // A removed semaphore has nothing to give back to: the next one starts full.
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace brelka
