/*
 * Ties the calling thread to one device of a lease through the manager and keeps the outcome in a
 * GpuThreadBinding, so that releasing the thread and looking up its context act only on a thread
 * that was really bound.
 */
#include "engine/filter/gpu_thread_binding.h"

namespace brelka {

GPUBindResult bindThreadToDevice(GpuThreadBinding& binding, const GpuDeviceSet& devices, bool& failed) {
    if (devices.deviceCount() <= 0) return GPUBindResult::None;
    const GPUBindResult result = devices.manager->bindThread(*devices.lease);
    if (result == GPUBindResult::None) return result;
    binding.lease = devices.lease;
    binding.manager = devices.manager;
    binding.context = nullptr;
    binding.device = kNoGPUDevice;
    // A failed binding still records the lease and manager but holds nothing, so unbindThread then
    // only clears the record.
    binding.holdsDevice = result == GPUBindResult::Bound;
    if (result == GPUBindResult::Failed) failed = true;
    return result;
}

void unbindThread(GpuThreadBinding& binding) {
    if (binding.holdsDevice && binding.manager != nullptr) binding.manager->unbindThread();
    binding = GpuThreadBinding{};
}

GPUApi* currentGpuContext(GpuThreadBinding& binding) {
    if (!binding.holdsDevice || binding.manager == nullptr) return nullptr;
    if (binding.context == nullptr) binding.context = binding.manager->currentApi();
    return binding.context;
}

bool shouldStop(GpuRunControl* control, bool failed) {
    if (control == nullptr) return failed;
    // From state 5 on a failure is not stored here, so the answer can be false although `failed`
    // is true.
    if (failed && control->state.load(std::memory_order_acquire) < 5)
        control->failed.store(1, std::memory_order_release);
    return control->failed.load(std::memory_order_acquire) != 0;
}

}  // namespace brelka
