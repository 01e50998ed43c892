// The synchronisation watchdog of the device manager.
#include "engine/runtime/thread.h"
#include "engine/gpu/gpu_log_p.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/gpu_manager_p.h"

namespace brelka {
namespace {

// Null entries count as finished, so an empty or all-null list ends the wait at once.
bool anyPending(std::span<GPUCompletionNotice* const> notices) {
    for (const GPUCompletionNotice* notice : notices) {
        if (notice && notice->pending()) return true;
    }
    return false;
}

}  // namespace

// Returns only once no listed callback is still running. Both early exits of waitForCompletion go
// through here, since the caller may drop its data as soon as the wait returns.
void GPUManager::withdrawNotices(std::span<GPUCompletionNotice* const> notices) const {
    for (GPUCompletionNotice* notice : notices) {
        if (!notice) continue;
        // A callback that runs right now touches the caller's data until it returns.
        while (abandonCompletionNotice(*notice) == GPUAbandonResult::Running) yieldProcessor();
    }
}

// Polls until nothing is pending. Completion is tested first in each round, so it wins over a
// cancel or a timeout. The flag `failed` is only ever set to true, so the caller must initialise
// it, and it can be true next to a Completed result.
GPUWaitResult GPUManager::waitForCompletion(std::span<GPUCompletionNotice* const> notices,
                                            const std::atomic<bool>* cancel, bool& failed) {
    Slot* slot = nullptr;
    int64_t warningMs = 0;
    int64_t timeoutMs = 0;
    {
        // The lock covers only the slot lookup and the copied limits, not the wait itself. A
        // thread without a slot waits with a null slot and skips synchronize().
        LockGuard<CriticalSection> guard(lock_);
        const int index = slotOfThread(currentThread());
        if (index >= 0) slot = &slots_[index];
        warningMs = options_.watchdogWarningMs;
        timeoutMs = options_.watchdogTimeoutMs;
    }
    // Taken before synchronize(), so time spent in there counts towards both limits.
    const int64_t start = nowMs();
    bool firstRound = true;
    bool warned = false;
    while (anyPending(notices)) {
        if (firstRound) {
            firstRound = false;
            // Submitting and waiting for all streams lets the back end deliver completions
            // that only wait for a flush.
            if (slot && slot->api) {
                try {
                    slot->api->synchronize();
                } catch (const GPUError& error) {
                    LockGuard<CriticalSection> guard(lock_);
                    recordSlotError(*slot, error);
                    failed = true;
                }
            }
            // Tests the notices again before the clock: a slow synchronize() that delivered
            // everything still ends as Completed.
            continue;
        }
        const int64_t elapsed = nowMs() - start;
        if (!warned && elapsed > warningMs) {
            warned = true;
            const std::string name =
                getDeviceDisplayName(slot ? slot->managerIndex : kNoGPUDevice);
            gpuLog("WARNING: GPU synchronization is taking too long (" + name +
                   ").\nIf this error persists, please contact developers.");
        }
        // Checked before the timeout, so when both apply the answer is Cancelled and no error is
        // recorded.
        if (cancel && cancel->load(std::memory_order_acquire)) {
            withdrawNotices(notices);
            return GPUWaitResult::Cancelled;
        }
        if (elapsed > timeoutMs) {
            // Completions that never come: the device counts as failed.
            const GPUError error(slot ? slot->backEndIndex : kGPUBackEndNone,
                                 slot ? slot->device : kNoGPUDevice,
                                 GPUErrorKind::NoDeviceFound, 0, "Completion timed out",
                                 "waitForCompletion");
            reportGPUError(error, nullptr);
            if (slot) {
                // recordSlotError runs under the lock here as it does above; without a slot the
                // error is only reported.
                LockGuard<CriticalSection> guard(lock_);
                recordSlotError(*slot, error);
            }
            failed = true;
            withdrawNotices(notices);
            return GPUWaitResult::TimedOut;
        }
        yieldProcessor();
    }
    return GPUWaitResult::Completed;
}

}  // namespace brelka
