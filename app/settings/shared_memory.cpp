#include "app/settings/shared_memory.h"

#include "app/settings/ipc_key_p.h"

#include <QFile>

#include <sys/shm.h>

namespace brelka {
namespace {

constexpr char kKeyPrefix[] = "qipc_sharedmemory_";
constexpr int kDestructorWaitMs = 1000;

}  // namespace

SharedMemory::SharedMemory(const QString& key) : key_(key), lock_(key, 1) {}

SharedMemory::~SharedMemory() { detach(kDestructorWaitMs); }

bool SharedMemory::lock(int timeoutMs) {
    const bool locked = lock_.acquire(timeoutMs);
    timedOut_ = lock_.timedOut();
    return locked;
}

bool SharedMemory::unlock() { return lock_.release(); }

bool SharedMemory::attachLocked() {
    const ipc::KeyFile file = ipc::keyFor(ipc::keyFilePath(key_, kKeyPrefix));
    if (file.key == -1) return false;
    const int id = shmget(file.key, 0, 0600);
    if (id == -1) {
        if (file.created) QFile::remove(ipc::keyFilePath(key_, kKeyPrefix));
        return false;
    }
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) return false;
    shmid_ds status{};
    if (shmctl(id, IPC_STAT, &status) == -1) {
        shmdt(memory);
        return false;
    }
    data_ = memory;
    size_ = status.shm_segsz;
    return true;
}

bool SharedMemory::attach(int timeoutMs) {
    if (isAttached() || !lock(timeoutMs)) return false;
    const bool attached = attachLocked();
    unlock();
    return attached;
}

bool SharedMemory::create(size_t bytes, int timeoutMs) {
    if (isAttached() || bytes == 0 || !lock(timeoutMs)) return false;
    const QString path = ipc::keyFilePath(key_, kKeyPrefix);
    const ipc::KeyFile file = ipc::keyFor(path);
    bool attached = false;
    if (file.key != -1) {
        if (shmget(file.key, bytes, 0600 | IPC_CREAT | IPC_EXCL) != -1) {
            attached = attachLocked();
        } else if (file.created) {
            QFile::remove(path);
        }
    }
    unlock();
    return attached;
}

void SharedMemory::detachLocked(bool removeWhenLast) {
    shmdt(data_);
    data_ = nullptr;
    size_ = 0;
    if (!removeWhenLast) return;
    const QString path = ipc::keyFilePath(key_, kKeyPrefix);
    const ipc::KeyFile file = ipc::keyFor(path);
    const int id = file.key == -1 ? -1 : shmget(file.key, 0, 0600);
    shmid_ds status{};
    if (id == -1) {
        if (file.created) QFile::remove(path);
    } else if (shmctl(id, IPC_STAT, &status) == 0 && status.shm_nattch == 0) {
        shmctl(id, IPC_RMID, nullptr);
        QFile::remove(path);
    }
}

void SharedMemory::detach(int timeoutMs) {
    if (!isAttached()) return;
    const bool locked = lock(timeoutMs);
    detachLocked(locked);
    if (locked) unlock();
}

}  // namespace brelka
