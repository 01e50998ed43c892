/*
 * Keeps one process-wide flag, off at start, that threads may read and set without a lock.
 */
#include "engine/gpu/gpu_device_acceptance.h"

#include <atomic>

namespace brelka {
namespace {

std::atomic<bool> acceptCPU{false};

}  // namespace

bool acceptCPUOpenCLDevices() { return acceptCPU.load(std::memory_order_relaxed); }

void setAcceptCPUOpenCLDevices(bool accept) {
    acceptCPU.store(accept, std::memory_order_relaxed);
}

}  // namespace brelka
