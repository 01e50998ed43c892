// The GPU road of a benchmark: started on the machine's OpenCL devices (CPU devices accepted),
// one job's devices held and the calling thread bound; everything undone in reverse order.
#pragma once

#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/setup/gpu_subsystem.h"

namespace brelka::bench {

class GPURoad {
public:
    explicit GPURoad(const char* title) {
        setAcceptCPUOpenCLDevices(true);
        initGPUSubsystem();
        initGpuLayer(title);
        manager_ = gpuLayerManager();
        if (!manager_ || manager_->deviceCount() == 0) return;
        GPUDeviceSettings settings;
        for (int i = 0; i < manager_->deviceCount(); ++i) settings.use[static_cast<size_t>(i)] = 1;
        settings.recount();
        manager_->applySettings(settings);
        bool failed = false, changed = false;
        held_ = manager_->acquireJobDevices(job_, nullptr, nullptr, false, failed, changed) && !failed;
        bound_ = held_ && manager_->bindThread(job_) == GPUBindResult::Bound;
    }
    ~GPURoad() {
        if (bound_) manager_->unbindThread();
        if (held_) manager_->releaseJobDevices(job_);
        shutDownGpuLayer();
        deinitGPUSubsystem();
        setAcceptCPUOpenCLDevices(false);
    }
    GPURoad(const GPURoad&) = delete;
    GPURoad& operator=(const GPURoad&) = delete;

    bool ready() const { return bound_; }
    GPUApi& api() { return *manager_->currentApi(); }

private:
    GPUManager* manager_ = nullptr;
    GPUJobDevices job_;
    bool held_ = false;
    bool bound_ = false;
};

}  // namespace brelka::bench
