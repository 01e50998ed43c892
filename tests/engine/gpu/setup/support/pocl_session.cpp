#include "engine/gpu/setup/support/pocl_session.h"

#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_types.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_testing.h"

#include <cstdlib>
#include <string_view>

namespace brelka::test {
namespace {

// The system version under which the Metal back end offers its devices.
class MetalSystem final : public platform::ProcessInfo {
public:
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {12, 6, 0}; }
};

GPURoad roadOfEnvironment() {
    const char* road = std::getenv("BRELKA_TEST_GPU_ROAD");
    return road && std::string_view(road) == "metal" ? GPURoad::Metal : GPURoad::OpenCL;
}

}  // namespace

void useAllGPUDevices(GPUManager& manager) {
    GPUDeviceSettings settings;
    for (int i = 0; i < manager.deviceCount(); ++i) settings.use[static_cast<size_t>(i)] = 1;
    settings.recount();
    manager.applySettings(settings);
}

PoCLSession::PoCLSession() : PoCLSession(roadOfEnvironment()) {}

PoCLSession::PoCLSession(GPURoad road) : road_(road) {
#ifdef BRELKA_POCL_CACHE_DIR
    setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
    setAcceptCPUOpenCLDevices(true);
    if (road_ == GPURoad::Metal) {
        previousInfo_ = platform::setProcessInfo(std::make_unique<MetalSystem>());
        platform::metal::Configuration configuration;
        platform::metal::DeviceDescription device;
        device.name = "AMD Radeon Pro Vega 56";
        device.memoryBytes = 512ull << 20;
        device.maxThreadsPerThreadgroup = {256, 256, 256};
        configuration.devices.push_back(device);
        if (!platform::metal::setConfiguration(configuration)) return;
    }
    initGPUSubsystem();
    initGpuLayer("GPU test session");
    manager_ = gpuLayerManager();
    if (!manager_ || manager_->deviceCount() == 0) return;
    useAllGPUDevices(*manager_);
    bool failed = false;
    bool changed = false;
    held_ = true;
    if (road_ == GPURoad::Metal) {
        // The Metal devices come after the OpenCL ones.
        const int last = manager_->deviceCount() - 1;
        const GPUApi* api = manager_->deviceApi(static_cast<uint8_t>(last));
        if (!api || api->getApiIndex() != kGPUBackEndMetal) return;
        if (!manager_->acquireDevice(job_, static_cast<uint8_t>(last), nullptr, failed, changed) || failed) return;
    } else if (!manager_->acquireJobDevices(job_, nullptr, nullptr, false, failed, changed) || failed) {
        return;
    }
    bound_ = manager_->bindThread(job_) == GPUBindResult::Bound;
}

PoCLSession::~PoCLSession() {
    if (bound_) manager_->unbindThread();
    if (held_) manager_->releaseJobDevices(job_);
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);
    if (road_ == GPURoad::Metal) {
        platform::metal::testing::reset();
        platform::setProcessInfo(std::move(previousInfo_));
    }
}

}  // namespace brelka::test
