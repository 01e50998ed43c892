// Job side of the device manager: acquisition and release of a job's device slots, the
// binding of worker threads, and the error accounting that disables a failing device.
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/thread.h"
#include "engine/gpu/gpu_context_factory.h"
#include "engine/gpu/gpu_log_p.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/gpu_manager_p.h"

#include <cstdio>

namespace brelka {
namespace {

// The buffer adds the name capacity to room for the fixed text, and snprintf cuts off a longer
// name instead of writing past the end.
std::string attemptsLine(int attempts, const std::string& device) {
    char line[96 + kGPUDeviceNameCapacity];
    std::snprintf(line, sizeof line, "Will make %d more attempt(s) to use '%s'.", attempts,
                  device.c_str());
    return line;
}

}  // namespace

// A linear scan that answers the lowest matching index; the caller holds lock_. bindThread refuses
// a thread that already owns a slot, so a worker has one match at most. During acquireJobDevices
// the caller owns all the slots it took but gives them up in ascending order, so the first match
// is the one being set up.
int GPUManager::slotOfThread(int64_t thread) const {
    for (int i = 0; i < kSlotCount; ++i) {
        if (slots_[i].ownerThread == thread) return i;
    }
    return -1;
}

// Called with lock_ held. With errors A, B, C stored, a fourth error D leaves B, C, D and raises
// droppedErrors by one, so the newest record is the one at errorCount - 1, where accountSlot reads
// it.
void GPUManager::recordSlotError(Slot& slot, const GPUError& error) {
    // The history keeps the latest records; older ones are counted.
    if (slot.errorCount == kErrorHistory) {
        for (int k = 1; k < kErrorHistory; ++k) slot.errors[k - 1] = slot.errors[k];
        --slot.errorCount;
        ++slot.droppedErrors;
    }
    slot.errors[slot.errorCount++] = error;
    // Until accountSlot clears this flag, bindThread passes over the slot, and the release of the
    // job counts one failed use however many errors were recorded.
    slot.errorPending = true;
}

// Works in two phases: the slots are claimed together under lock_, then their contexts are set up
// one by one outside that lock section, with ownerThread marking them as taken. Finding no free
// device is not a failure: the answer is true with job.count 0.
bool GPUManager::acquireJobDevices(GPUJobDevices& job, const GPUDeviceSettings* mask,
                                   const void* jobSettings, bool reportAsYouGo, bool& failed,
                                   bool& changed) {
    failed = false;
    changed = false;
    std::vector<int> taken;
    std::array<uint8_t, kMaxGPUDevices> asked{};
    const int64_t self = currentThread();
    {
        LockGuard<CriticalSection> guard(lock_);
        job = GPUJobDevices{};
        // Ids start at 0 and grow, so any jobId of 0 or more on a slot means taken and -1 means
        // free.
        job.id = nextJobId_++;
        job.reportAsYouGo = reportAsYouGo;
        for (size_t i = 0; i < accepted_.size(); ++i) {
            Slot& slot = slots_[i];
            const bool wanted = settings_.use[i] && (!mask || mask->use[i]);
            asked[i] = wanted;
            // A device held by another job stays set in asked but not in job.use, which is what
            // raises changed at the end. With devices 0 and 1 wanted and 1 busy, asked is {1, 1},
            // use is {1, 0} and changed is true.
            if (!wanted || slot.jobId >= 0) continue;
            if (slot.ownerThread != 0) {
                reportFatal(kTitleAssertion, "A free GPU slot is still held by a thread",
                            "GPUManager::acquireJobDevices", __LINE__, 0x6A0C7301, i);
                continue;
            }
            slot.jobId = job.id;
            slot.jobReleased = false;
            slot.ownerThread = self;
            job.use[i] = 1;
            ++job.count;
            taken.push_back(static_cast<int>(i));
        }
        job.useOnlyGPU = mask ? mask->useOnlyGPU : settings_.useOnlyGPU;
        // Another job may hold every device: this one then runs on the CPU.
        if (job.count == 0) job.useOnlyGPU = 0;
        // The job counts as running even when it got no device or its set-up fails later.
        // releaseJobDevices takes the count back, so a job that is not released would hold up
        // pending settings for good.
        ++jobs_;
    }

    for (int i : taken) {
        Slot& slot = slots_[i];
        // After the first failure the remaining slots are not set up, but the loop goes on so that
        // each of them loses its owner; otherwise they would stay held by this thread.
        if (!failed && !setUpSlotForJob(slot, jobSettings, job)) failed = true;
        LockGuard<CriticalSection> guard(lock_);
        slot.ownerThread = 0;
    }
    // job.use was filled when the slots were claimed, so a set-up failure alone does not raise
    // changed; it shows only in failed.
    changed = asked != job.use;
    return !failed;
}

// Runs the general path with a mask of one device. An index out of range gives an empty mask, and
// a device switched off in the settings is filtered out as well; both end with true, changed false
// and job.count 0, so the count tells whether the device was obtained. The job is registered
// either way and must be released.
bool GPUManager::acquireDevice(GPUJobDevices& job, uint8_t device, const void* jobSettings,
                               bool& failed, bool& changed) {
    GPUDeviceSettings mask;
    if (device < kMaxGPUDevices) mask.use[device] = 1;
    mask.recount();
    return acquireJobDevices(job, &mask, jobSettings, false, failed, changed);
}

// Attaches the context kept from an earlier job or creates a new one with its stack, streams and
// limits, then detaches it so that a worker can attach it in bindThread. The three flags record
// how far the work got, so that the failure path undoes only what this call did.
bool GPUManager::setUpSlotForJob(Slot& slot, const void* jobSettings, GPUJobDevices& job) {
    GPUApi* api = slot.api;
    bool attached = false;
    bool created = false;
    bool cacheMade = false;
    GPUError error;
    try {
        if (slot.hasContext) {
            api->attachContext(slot.handle);
            attached = true;
        } else {
            api->createContext(slot.device, slot.managerIndex, temporaryFolder_, false);
            attached = true;
            // Set before the stack and streams are made: if one of those steps throws, the whole
            // slot is torn down, not just detached.
            created = true;
            {
                // The memory figures read the stack from other threads.
                LockGuard<CriticalSection> guard(lock_);
                slot.stack = std::make_unique<GrowingMemoryStackGPU>(api);
            }
            for (GPUStream& stream : slot.streams) stream = api->acquireStream();
            if (factory_) slot.limits = factory_->createContext(slot.backEndIndex, slot.device);
        }
        api->setCurrentStream(slot.streams[0]);
        // The cache stays with the slot after the job, so a later job that finds one does not
        // build it again.
        if (factory_ && !slot.frameCache) {
            slot.frameCache = factory_->createFrameCache(jobSettings);
            cacheMade = true;
        }
        if (!api->supportsRectCopies() || !api->getAuxDeviceFlag()) job.copyFallback = 1;
        GPUContextHandle handle = nullptr;
        api->releaseContext(handle);
        attached = false;
        LockGuard<CriticalSection> guard(lock_);
        // The handle is stored before hasContext is raised, both under lock_, because bindThread
        // tests hasContext under the lock and then attaches with the handle.
        slot.handle = handle;
        slot.hasContext = true;
        return true;
    } catch (const GPUError& failure) {
        error = failure;
    } catch (const std::exception& failure) {
        // A failure of the factory that is not a GPUError still fails only the slot.
        error.set(slot.backEndIndex, slot.device, static_cast<int32_t>(GPUErrorKind::InitModuleFailed),
                  0, failure.what(), "acquireJobDevices");
        reportGPUError(error, nullptr);
    }

    {
        LockGuard<CriticalSection> guard(lock_);
        recordSlotError(slot, error);
    }
    // Free what this set-up made; a context kept from earlier jobs goes back to the slot.
    if (created) {
        tearDownSlot(slot, attached);
        return false;
    }
    // Reached only for a context kept from earlier jobs. The cache is destroyed while the context
    // is still attached, and the null pointer makes the next job build a new one. cacheMade
    // implies an attached context, since the cache is made after attaching.
    if (cacheMade && factory_) {
        try {
            factory_->destroyFrameCache(slot.frameCache);
        } catch (const GPUError& failure) {
            reportGPUError(failure, nullptr);
        }
        slot.frameCache = nullptr;
    }
    // hasContext stays true here, so the handle must be refreshed for the next job to attach the
    // same context again.
    if (attached) {
        try {
            GPUContextHandle handle = nullptr;
            api->releaseContext(handle);
            slot.handle = handle;
        } catch (const GPUError& failure) {
            reportGPUError(failure, nullptr);
        }
    }
    return false;
}

// Collects the job's slots, does the accounting for each one, then marks them all released under
// one lock. The id becomes -1 at the end, so a second call with the same job returns at once and
// does not lower jobs_ twice.
void GPUManager::releaseJobDevices(GPUJobDevices& job) {
    if (job.id < 0) return;
    const int64_t self = currentThread();
    std::vector<int> slotsOfJob;
    bool anyError = false;
    {
        LockGuard<CriticalSection> guard(lock_);
        for (int i = 0; i < kSlotCount; ++i) {
            if (slots_[i].jobId != job.id) continue;
            slotsOfJob.push_back(i);
            anyError = anyError || slots_[i].errorPending;
        }
    }

    for (int i : slotsOfJob) {
        Slot& slot = slots_[i];
        bool claimed = false;
        {
            LockGuard<CriticalSection> guard(lock_);
            // A slot that a worker still holds, or one without a context, is not claimed. It still
            // goes through accountSlot, but with attached false, so its memory stack is left
            // alone.
            if (slot.ownerThread == 0 && slot.hasContext) {
                slot.ownerThread = self;
                claimed = true;
            }
        }
        // The context is attached around the accounting so that the memory stack can be
        // shrunk, and released again so that its handle waits for the next job.
        bool attached = false;
        if (claimed) {
            try {
                slot.api->attachContext(slot.handle);
                attached = true;
            } catch (const GPUError& error) {
                LockGuard<CriticalSection> guard(lock_);
                recordSlotError(slot, error);
                anyError = true;
            }
        }
        accountSlot(slot, job, attached);
        if (attached) {
            try {
                GPUContextHandle handle = nullptr;
                slot.api->releaseContext(handle);
                slot.handle = handle;
            } catch (const GPUError& error) {
                reportGPUError(error, nullptr);
            }
        }
        if (claimed) {
            LockGuard<CriticalSection> guard(lock_);
            slot.ownerThread = 0;
        }
    }

    LockGuard<CriticalSection> guard(lock_);
    for (int i : slotsOfJob) {
        Slot& slot = slots_[i];
        // The counts are cleared only when no slot of the job had an error. If device 0 has one
        // failed use and runs without error while device 1 fails, device 0 keeps its count of one.
        if (!anyError) {
            slot.failedUses = 0;
            slot.clearErrors();
        }
        // From here bindThread no longer hands the slot out, and a worker still bound to it
        // finishes the release in unbindThread.
        slot.jobReleased = true;
    }
    freeJobSlotsIfUnheld(job.id);
    if (jobs_ > 0) --jobs_;
    if (jobs_ == 0 && pendingOperation_ != kNoOperation) runPendingOperation();
    job.id = -1;
}

// Counts failed jobs, not single errors: five errors in one job raise failedUses by one. The third
// failed use without an error-free job between disables the device.
void GPUManager::accountSlot(Slot& slot, const GPUJobDevices& job, bool attached) {
    LockGuard<CriticalSection> guard(lock_);
    if (slot.errorPending) {
        ++slot.failedUses;
        const std::string name = getDeviceDisplayName(slot.managerIndex);
        if (slot.failedUses >= kFailuresToDisable) {
            // Without running reports nothing was logged for the earlier failures, so the stored
            // history is written now. With three errors the log reads: first error, 2 more
            // attempts, second error, 1 more attempt, third error.
            if (!job.reportAsYouGo) {
                for (int k = 0; k < slot.errorCount; ++k) {
                    logGPUError(slot.errors[k]);
                    if (k < kFailuresToDisable - 1) {
                        gpuLog(attemptsLine(kFailuresToDisable - 1 - k, name));
                    }
                }
            } else if (slot.errorCount > 0) {
                // The earlier failures were written as they came; this is the last one.
                logGPUError(slot.errors[slot.errorCount - 1]);
            }
            disableDevice(slot);
            // Starting again from zero gives the device the full number of attempts if the user
            // switches it back on.
            slot.failedUses = 0;
            slot.clearErrors();
        } else if (job.reportAsYouGo && slot.errorCount > 0) {
            logGPUError(slot.errors[slot.errorCount - 1]);
            gpuLog(attemptsLine(static_cast<int>(kFailuresToDisable - slot.failedUses), name));
        }

        // The slot can be bound again by the next job; failedUses keeps the memory of this
        // failure.
        slot.errorPending = false;
        if (factory_ && slot.frameCache) {
            try {
                factory_->resetFrameCache(slot.frameCache);
            } catch (const GPUError& error) {
                reportGPUError(error, nullptr);
            }
        }
        // The stack is emptied: what a failed use left pushed is of no use any more.
        if (attached && slot.stack) {
            slot.stack->discardGroups();
            slot.stack->shrink(GrowingMemoryStackGPU::kShrinkBytes);
        }
    }
    // Counts the jobs in a row that had the refresh flag: two flagged jobs give 2, and one without
    // it returns the run to 0. The flag itself lasts for one job.
    slot.refreshRun = slot.refresh ? slot.refreshRun + 1 : 0;
    slot.refresh = false;
}

// Called with lock_ held. It changes the settings only, so later jobs skip the device in
// acquireJobDevices, while the slot's context is not released here.
void GPUManager::disableDevice(Slot& slot) {
    const uint8_t index = slot.managerIndex;
    auto removeFrom = [index](GPUDeviceSettings& settings) {
        settings.use[index] = 0;
        settings.recount();
        if (settings.count == 0) settings.useOnlyGPU = 0;
    };
    removeFrom(settings_);
    // Settings waiting to be applied must not bring the device back.
    if (pendingOperation_ == kApplySettings) removeFrom(pending_);

    const std::string name = getDeviceDisplayName(index);
    gpuLog("Too many GPU errors, disabling the use of '" + name + "' by Brelka Video.");

    // Relies on removeFrom having cleared useOnlyGPU when no device is left, so the two parts are
    // never both empty. With one GPU left, mixed processing and 8 threads the text is "CPU cores
    // and the other GPU"; with no GPU left it is "CPU cores" alone.
    const std::string cpu = settings_.useOnlyGPU ? ""
                            : options_.processingThreads > 1 ? "CPU cores"
                                                             : "CPU core";
    const std::string gpu = settings_.count == 0   ? ""
                            : settings_.count == 1 ? "the other GPU"
                                                   : "other GPUs";
    const std::string both = cpu.empty() || gpu.empty() ? cpu + gpu : cpu + " and " + gpu;
    gpuLog("Brelka Video will be using " + both + " for further processing.");
}

// Frees all slots of the job or none, with lock_ held. If a job has slots 0 and 2 and a worker is
// still on 2, both keep the job's id until that worker unbinds, and then both become free.
void GPUManager::freeJobSlotsIfUnheld(int64_t jobId) {
    for (int i = 0; i < kSlotCount; ++i) {
        if (slots_[i].jobId == jobId && slots_[i].ownerThread != 0) return;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        if (slots_[i].jobId != jobId) continue;
        slots_[i].jobId = -1;
        slots_[i].jobReleased = false;
    }
}

// Claims the first suitable slot under lock_ and attaches its context after leaving the lock;
// ownerThread already keeps other threads off the slot. More workers than devices is normal: the
// surplus ones get None.
GPUBindResult GPUManager::bindThread(const GPUJobDevices& job) {
    const int64_t self = currentThread();
    Slot* slot = nullptr;
    {
        LockGuard<CriticalSection> guard(lock_);
        if (slotOfThread(self) >= 0) {
            reportFatal(kTitleAssertion, "The thread already holds a GPU device",
                        "GPUManager::bindThread", __LINE__, 0x6A0C7302, 0);
            return GPUBindResult::Failed;
        }
        if (job.id < 0) return GPUBindResult::None;
        for (int i = 0; i < kSlotCount; ++i) {
            Slot& candidate = slots_[i];
            if (candidate.jobId == job.id && !candidate.jobReleased && candidate.ownerThread == 0 &&
                candidate.hasContext && !candidate.errorPending) {
                candidate.ownerThread = self;
                slot = &candidate;
                break;
            }
        }
    }
    if (!slot) return GPUBindResult::None;
    try {
        slot->api->attachContext(slot->handle);
        slot->api->setCurrentStream(slot->streams[0]);
    } catch (const GPUError& error) {
        LockGuard<CriticalSection> guard(lock_);
        recordSlotError(*slot, error);
        // Recorded and given up under one lock, so no other thread can take the slot before its
        // error is visible.
        slot->ownerThread = 0;
        return GPUBindResult::Failed;
    }
    LockGuard<CriticalSection> guard(lock_);
    ++slot->useCount;
    return GPUBindResult::Bound;
}

// Does nothing for a thread without a slot. The context is detached and its handle stored before
// the owner is cleared, because from then on another thread may attach with that handle. A failed
// detach is recorded, and the slot is given up all the same.
void GPUManager::unbindThread() {
    Slot* slot = nullptr;
    {
        LockGuard<CriticalSection> guard(lock_);
        const int index = slotOfThread(currentThread());
        if (index < 0) return;
        slot = &slots_[index];
    }
    try {
        GPUContextHandle handle = nullptr;
        slot->api->releaseContext(handle);
        slot->handle = handle;
    } catch (const GPUError& error) {
        LockGuard<CriticalSection> guard(lock_);
        recordSlotError(*slot, error);
    }
    LockGuard<CriticalSection> guard(lock_);
    slot->ownerThread = 0;
    // When the job was released while this thread still worked, the last thread to unbind frees
    // the job's slots.
    if (slot->jobReleased) freeJobSlotsIfUnheld(slot->jobId);
}

int GPUManager::currentSlot() const {
    LockGuard<CriticalSection> guard(lock_);
    return slotOfThread(currentThread());
}

GPUApi* GPUManager::currentApi() const {
    LockGuard<CriticalSection> guard(lock_);
    const int index = slotOfThread(currentThread());
    return index < 0 ? nullptr : slots_[index].api;
}

// The slot keeps ownership of the stack; the caller only borrows the pointer.
GrowingMemoryStackGPU* GPUManager::currentMemoryStack() const {
    LockGuard<CriticalSection> guard(lock_);
    const int index = slotOfThread(currentThread());
    return index < 0 ? nullptr : slots_[index].stack.get();
}

GPUKernelLimits* GPUManager::currentKernelLimits() const {
    LockGuard<CriticalSection> guard(lock_);
    const int index = slotOfThread(currentThread());
    return index < 0 ? nullptr : slots_[index].limits;
}

GPUFilterContext* GPUManager::currentFrameCache() const {
    LockGuard<CriticalSection> guard(lock_);
    const int index = slotOfThread(currentThread());
    return index < 0 ? nullptr : slots_[index].frameCache;
}

// Marks the slot as failed but does not unbind the thread, which keeps the slot until it calls
// unbindThread.
void GPUManager::recordThreadError(const GPUError& error) {
    LockGuard<CriticalSection> guard(lock_);
    const int index = slotOfThread(currentThread());
    if (index >= 0) recordSlotError(slots_[index], error);
}

}  // namespace brelka
