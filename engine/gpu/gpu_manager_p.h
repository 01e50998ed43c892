// The device slot of the device manager.
#pragma once

#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/gpu_memory_stack.h"

namespace brelka {

struct GPUManager::Slot {
    int64_t jobId = -1;          // owning job; -1 when free
    int64_t ownerThread = 0;     // thread that holds the context now; 0 when none
    bool jobReleased = false;    // the job ended while a thread still held the slot
    bool hasContext = false;
    GPUContextHandle handle = nullptr;  // detached context kept for the next job
    int32_t backEndIndex = kGPUBackEndNone;
    GPUApi* api = nullptr;
    uint8_t managerIndex = kNoGPUDevice;
    uint8_t device = kNoGPUDevice;  // the back end's index
    std::array<GPUStream, kSlotStreams> streams{};
    GPUKernelLimits* limits = nullptr;
    GPUFilterContext* frameCache = nullptr;
    std::unique_ptr<GrowingMemoryStackGPU> stack;

    // The latest errors, oldest first; older ones are only counted.
    std::array<GPUError, kErrorHistory> errors{};
    int errorCount = 0;
    int64_t droppedErrors = 0;
    int64_t failedUses = 0;  // consecutive failed uses
    bool errorPending = false;
    int64_t useCount = 0;
    bool refresh = false;
    int refreshRun = 0;  // jobs in a row that had the refresh flag

    void clearErrors() {
        errors.fill(GPUError{});
        errorCount = 0;
    }
};

}  // namespace brelka
