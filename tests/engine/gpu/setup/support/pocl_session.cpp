#include "engine/gpu/setup/support/pocl_session.h"

#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_layer.h"

#include <cstdlib>

namespace brelka::test {

void useAllGPUDevices(GPUManager& manager) {
    GPUDeviceSettings settings;
    for (int i = 0; i < manager.deviceCount(); ++i) settings.use[static_cast<size_t>(i)] = 1;
    settings.recount();
    manager.applySettings(settings);
}

PoCLSession::PoCLSession() {
#ifdef BRELKA_POCL_CACHE_DIR
    setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer("GPU test session");
    manager_ = gpuLayerManager();
    if (!manager_ || manager_->deviceCount() == 0) return;
    useAllGPUDevices(*manager_);
    bool failed = false;
    bool changed = false;
    held_ = true;
    if (!manager_->acquireJobDevices(job_, nullptr, nullptr, false, failed, changed) || failed) return;
    bound_ = manager_->bindThread(job_) == GPUBindResult::Bound;
}

PoCLSession::~PoCLSession() {
    if (bound_) manager_->unbindThread();
    if (held_) manager_->releaseJobDevices(job_);
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);
}

}  // namespace brelka::test
