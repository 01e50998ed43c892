#include "app/settings/system_guards.h"

#include <QSharedMemory>
#include <QSystemSemaphore>

namespace brelka {

SemaphoreGuard::SemaphoreGuard(QSystemSemaphore* semaphore) : semaphore_(semaphore) {
    acquired_ = semaphore_ != nullptr && semaphore_->acquire();
}

SemaphoreGuard::~SemaphoreGuard() { release(); }

void SemaphoreGuard::release() {
    if (!acquired_) return;
    acquired_ = false;
    semaphore_->release();
}

SharedMemoryGuard::SharedMemoryGuard(QSharedMemory* memory) : memory_(memory) {
    locked_ = memory_ != nullptr && memory_->lock();
}

SharedMemoryGuard::~SharedMemoryGuard() { unlock(); }

void SharedMemoryGuard::unlock() {
    if (!locked_) return;
    locked_ = false;
    memory_->unlock();
}

}  // namespace brelka
