/*
 * Keeps one process-wide pointer to the installed services, exchanged and read atomically, so
 * threads can look it up without a lock.
 */
#include "host/application_services.h"

#include <atomic>

namespace brelka {

namespace {
std::atomic<ApplicationServices*> installed{nullptr};
}

ApplicationServices* setApplicationServices(ApplicationServices* services) {
    return installed.exchange(services, std::memory_order_acq_rel);
}

ApplicationServices* applicationServices() { return installed.load(std::memory_order_acquire); }

}  // namespace brelka
