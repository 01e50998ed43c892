#include "app/settings/system_guards.h"

#include "app/settings/shared_memory.h"
#include "app/settings/system_semaphore.h"

namespace brelka {

SemaphoreGuard::SemaphoreGuard(SystemSemaphore* semaphore, int timeoutMs) : semaphore_(semaphore) {
    if (semaphore_ == nullptr) return;
    acquired_ = semaphore_->acquire(timeoutMs);
    timedOut_ = !acquired_ && semaphore_->timedOut();
}

SemaphoreGuard::~SemaphoreGuard() { release(); }

void SemaphoreGuard::release() {
    if (!acquired_) return;
    acquired_ = false;
    semaphore_->release();
}

SharedMemoryGuard::SharedMemoryGuard(SharedMemory* memory, int timeoutMs) : memory_(memory) {
    if (memory_ == nullptr) return;
    locked_ = memory_->isAttached() && memory_->lock(timeoutMs);
    timedOut_ = !locked_ && memory_->isAttached() && memory_->timedOut();
}

SharedMemoryGuard::~SharedMemoryGuard() { unlock(); }

void SharedMemoryGuard::unlock() {
    if (!locked_) return;
    locked_ = false;
    memory_->unlock();
}

}  // namespace brelka
