// The per-device kernel-set tables: per kernel-set interface one object per device slot of
// the device manager, indexed by the slot index of the calling thread's context. Kernel-set
// factories fill an entry when a context is set up and clear it when the context goes; the
// launchers read the entry of the calling thread on that thread.
#pragma once

#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace brelka {

inline constexpr size_t kGPUKernelSetSlots = 34;

// The device-manager slot index of the calling thread's GPU context (on any back end), or
// kNoGPUDevice when the thread holds none.
uint8_t currentGPUContextSlot();

// Reports the broken invariant of a GPU road (reportFatal with the assertion title) and
// raises it as GPUError (kind 16, code 0) naming `operation`.
[[noreturn]] void raiseGPUInvariant(const char* message, const char* operation, uint64_t id1,
                                    uint64_t id2);

template <class Set>
class GPUKernelSetTable {
public:
    // False (and nothing stored) for a slot outside the table.
    bool store(size_t slot, Set* set) {
        if (slot >= kGPUKernelSetSlots) return false;
        entries_[slot].store(set, std::memory_order_release);
        return true;
    }
    // Takes the object out of the entry (null when empty or outside the table).
    Set* take(size_t slot) {
        if (slot >= kGPUKernelSetSlots) return nullptr;
        return entries_[slot].exchange(nullptr, std::memory_order_acq_rel);
    }
    Set* at(size_t slot) const {
        if (slot >= kGPUKernelSetSlots) return nullptr;
        return entries_[slot].load(std::memory_order_acquire);
    }
    // The object of the calling thread's context; a thread without a context, or a slot
    // whose set was not created, is a broken invariant: reported and raised as GPUError.
    Set& current(const char* operation) const {
        const uint8_t slot = currentGPUContextSlot();
        if (slot == kNoGPUDevice) {
            raiseGPUInvariant("Kernel launch on a thread without a GPU context", operation,
                              0x6A0C7401, slot);
        }
        Set* set = at(slot);
        if (!set) {
            raiseGPUInvariant("No kernel set for the GPU context's slot", operation, 0x6A0C7402,
                              slot);
        }
        return *set;
    }

private:
    std::array<std::atomic<Set*>, kGPUKernelSetSlots> entries_{};
};

// The process-wide tables of the four interfaces.
GPUKernelSetTable<GPUSADKernels>& sadKernelSets();
GPUKernelSetTable<GPUFilterKernels>& filterKernelSets();
GPUKernelSetTable<GPUPlaneKernels>& planeKernelSets();
GPUKernelSetTable<GPUSupportKernels>& supportKernelSets();

}  // namespace brelka
