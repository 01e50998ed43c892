/*
 * Answers whether a job should stop; the latch is read first, so after one reported stop the
 * observer is not asked again until the latch is cleared.
 */
#include "engine/filter/job_progress.h"

namespace brelka {

bool TerminateNotifier::cancelRequested() {
    if (cancelled_.load(std::memory_order_acquire)) return true;
    const TerminationObserver* observer = observer_.load(std::memory_order_acquire);
    if (observer != nullptr && observer->terminationRequested()) {
        cancelled_.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

}  // namespace brelka
