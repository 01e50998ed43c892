// The GPU devices a filtering run may use and the binding of one worker thread to one of
// them, on top of the device manager's job leases.
//
//   GpuDeviceSet devices{manager, &lease};      // the lease the render road opened
//   GpuThreadBinding binding;
//   bool failed = false;
//   if (bindThreadToDevice(binding, devices, failed) == GPUBindResult::Bound) {
//       ... // device work through the manager's current context
//   }
//   unbindThread(binding);
#pragma once

#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/gpu_types.h"

#include <atomic>
#include <cstdint>

namespace brelka {

// The devices of a run: the manager that lent them and the lease. Either may be null (no
// GPU): the run then has no devices.
struct GpuDeviceSet {
    GPUManager* manager = nullptr;
    const GPUJobDevices* lease = nullptr;

    // Devices held by the lease; 0 without a manager or a held lease.
    int64_t deviceCount() const {
        return manager != nullptr && lease != nullptr && lease->id >= 0 ? lease->count : 0;
    }
    // The lease asks for processing on its devices alone (no CPU share).
    bool gpuOnly() const { return deviceCount() > 0 && lease->useOnlyGPU != 0; }
};

// The calling thread's hold on a device of a lease for one stage.
struct GpuThreadBinding {
    const GPUJobDevices* lease = nullptr;  // set once a binding was attempted with a device answer
    GPUManager* manager = nullptr;
    GPUApi* context = nullptr;              // the device interface, once the stage asked for it
    uint8_t device = kNoGPUDevice;          // 255: no device index taken yet
    bool holdsDevice = false;               // the manager bound the thread; unbindThread releases it

    bool bound() const { return holdsDevice; }
};

// Binds the calling thread to a free device of the set's lease. None (0): no free device
// (or no devices at all), the record is left as it is and the thread works on the CPU.
// Bound (1) and Failed (2): the record takes the lease, no device context yet and the
// device index 255; Failed also sets `failed` (the error was counted against the device).
GPUBindResult bindThreadToDevice(GpuThreadBinding& binding, const GpuDeviceSet& devices, bool& failed);

// Releases the thread's device when the record holds one and clears the record.
void unbindThread(GpuThreadBinding& binding);

// The device interface of the calling thread's bound device (its current context), or null.
GPUApi* currentGpuContext(GpuThreadBinding& binding);

// Binds for the life of a scope and unbinds on every way out.
class ScopedGpuBinding {
public:
    ScopedGpuBinding(const GpuDeviceSet& devices, bool& failed)
        : result_(bindThreadToDevice(binding_, devices, failed)) {}
    ~ScopedGpuBinding() { unbindThread(binding_); }
    ScopedGpuBinding(const ScopedGpuBinding&) = delete;
    ScopedGpuBinding& operator=(const ScopedGpuBinding&) = delete;

    GPUBindResult result() const { return result_; }
    GpuThreadBinding& binding() { return binding_; }

private:
    GpuThreadBinding binding_;
    GPUBindResult result_;
};

// The control object of a GPU run that its passes consult: the run's failure flag and its
// state value (states from 5 on are past the point where a failure is recorded).
struct GpuRunControl {
    std::atomic<uint8_t> failed{0};
    std::atomic<int32_t> state{0};
};

// The failure flag to go on with after a pass. Without a control object: `failed`. With one:
// its failure flag when `failed` is clear; when it is set, the control object's flag is first
// set if its state is below 5, and then answered.
bool shouldStop(GpuRunControl* control, bool failed);

}  // namespace brelka
