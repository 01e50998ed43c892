#include "engine/gpu/setup/support/pocl_session.h"

#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_types.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_testing.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace brelka::test {
namespace {

// The system version under which the Metal back end offers its devices.
class MetalSystem final : public platform::ProcessInfo {
public:
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {12, 6, 0}; }
};

// Starts the GPU layer for `owner` as the suites want it: PoCL's kernel cache in the build's
// folder, PoCL's CPU device accepted and, on the Metal road, the stand-in Metal device made
// first. False, with nothing started, when the road's stand-in cannot be made.
bool startTestGpuLayer(GPURoad road, std::optional<MetalStandIn>& standIn, const char* owner) {
#ifdef BRELKA_POCL_CACHE_DIR
    // The last argument 0 keeps a cache folder already set in the environment.
    setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
    setAcceptCPUOpenCLDevices(true);
    if (road == GPURoad::Metal && !standIn.emplace().ready()) return false;
    initGPUSubsystem();
    initGpuLayer(owner);
    return true;
}

}  // namespace

GPURoad gpuRoadOfEnvironment() {
    const char* road = std::getenv("BRELKA_TEST_GPU_ROAD");
    return road && std::string_view(road) == "metal" ? GPURoad::Metal : GPURoad::OpenCL;
}

MetalStandIn::MetalStandIn() {
    // The previous process info is kept so that the destructor can put it back.
    previousInfo_ = platform::setProcessInfo(std::make_unique<MetalSystem>());
    platform::metal::Configuration configuration;
    platform::metal::DeviceDescription device;
    device.name = "AMD Radeon Pro Vega 56";
    device.memoryBytes = 512ull << 20;
    device.maxThreadsPerThreadgroup = {256, 256, 256};
    configuration.devices.push_back(device);
    ready_ = platform::metal::setConfiguration(configuration);
}

MetalStandIn::~MetalStandIn() {
    platform::metal::testing::reset();
    platform::setProcessInfo(std::move(previousInfo_));
}

bool acquireMetalDevice(GPUManager& manager, GPUJobDevices& job) {
    if (manager.deviceCount() == 0) return false;
    // The count is checked above because with no device the subtraction would wrap to 255 in the
    // cast.
    const auto last = static_cast<uint8_t>(manager.deviceCount() - 1);
    const GPUApi* api = manager.deviceApi(last);
    if (!api || api->getApiIndex() != kGPUBackEndMetal) return false;
    bool failed = false;
    bool changed = false;
    return manager.acquireDevice(job, last, nullptr, failed, changed) && !failed;
}

void useAllGPUDevices(GPUManager& manager) {
    GPUDeviceSettings settings;
    for (int i = 0; i < manager.deviceCount(); ++i) settings.use[static_cast<size_t>(i)] = 1;
    // The entries of use are written directly, so the selection's totals are brought up to date
    // before it is applied.
    settings.recount();
    manager.applySettings(settings);
}

FailedLaunches::FailedLaunches(GPURoad road) : road_(road) {
    if (road_ == GPURoad::Metal) {
        // The encoder counter is shared by the whole process, so launches() reports the difference
        // from this start value. On this road injector_ stays empty, which is why the other
        // methods test road_ before they touch it.
        encodersBefore_ = platform::metal::testing::counters().computeEncoders;
    } else {
        injector_.emplace(*platform::opencl::openCLFunctions());
    }
}

FailedLaunches::FailedLaunches(GPURoad road, int nth, int times) : FailedLaunches(road) { fail(nth, times); }

FailedLaunches::~FailedLaunches() { clear(); }

void FailedLaunches::fail(int nth, int times) {
    namespace mtl = platform::metal;
    if (road_ == GPURoad::Metal) {
        armedAt_ = launches();
        first_ = nth;
        // Ordinals count from 1 at the arming and include both ends: nth 5 with times 2 gives 5 to
        // 6.
        last_ = times < 0 ? -1 : nth + times - 1;
        mtl::testing::failDispatches(nth, times, mtl::testing::DispatchFailure::Refused, "");
    } else {
        injector_->failCall(platform::opencl::OpenCLEntry::clEnqueueNDRangeKernel, CL_OUT_OF_RESOURCES, nth, times);
    }
}

void FailedLaunches::clear() {
    namespace mtl = platform::metal;
    if (road_ == GPURoad::Metal) {
        first_ = last_ = 0;
        mtl::testing::failDispatches(0, 0, mtl::testing::DispatchFailure::Refused, "");
    } else {
        injector_->clearFailures();
    }
}

int64_t FailedLaunches::launches() const {
    if (road_ == GPURoad::Metal) return platform::metal::testing::counters().computeEncoders - encodersBefore_;
    return injector_->calls(platform::opencl::OpenCLEntry::clEnqueueNDRangeKernel);
}

int64_t FailedLaunches::failures() const {
    if (road_ != GPURoad::Metal) return injector_->failures(platform::opencl::OpenCLEntry::clEnqueueNDRangeKernel);
    if (first_ < 1) return 0;
    // The stand-in's rule counts every compute encoder from the arming on.
    const int64_t tried = launches() - armedAt_;
    // With nth 3 and times 2 the range is 3 to 4: after 10 launches end is 4 and the result 2,
    // after 2 launches end is 2 and the result 0. An open range ends at the launches tried so far.
    const int64_t end = last_ < 0 ? tried : std::min(tried, last_);
    return std::max<int64_t>(0, end - first_ + 1);
}

RenderRoad::RenderRoad(const char* owner, GPURoad road) : road_(road) {
    if (!startTestGpuLayer(road_, standIn_, owner)) return;
    // Set before the device checks, so that a road without a usable device still stops the layer
    // it started.
    started_ = true;
    GPUManager* manager = gpuLayerManager();
    if (!manager || manager->deviceCount() == 0) return;
    for (int i = 0; i < manager->deviceCount(); ++i) {
        const GPUApi* api = manager->deviceApi(static_cast<uint8_t>(i));
        const bool metal = api && api->getApiIndex() == kGPUBackEndMetal;
        if ((road_ == GPURoad::Metal) != metal) continue;
        // Relies on recount below: the count is 0 only until the first matching device is entered.
        if (devices_.count == 0) firstDevice_ = static_cast<uint8_t>(i);
        devices_.use[static_cast<size_t>(i)] = 1;
        devices_.recount();
    }
    if (devices_.count == 0) return;
    manager->applySettings(devices_);
    ready_ = true;
}

// May be called early and again from the destructor; started_ makes the second call do nothing.
void RenderRoad::shutDown() {
    if (started_) {
        shutDownGpuLayer();
        deinitGPUSubsystem();
    }
    started_ = false;
    ready_ = false;
}

RenderRoad::~RenderRoad() {
    shutDown();
    setAcceptCPUOpenCLDevices(false);
}

PoCLSession::PoCLSession() : PoCLSession(gpuRoadOfEnvironment()) {}

PoCLSession::PoCLSession(GPURoad road) : road_(road) {
    if (!startTestGpuLayer(road_, standIn_, "GPU test session")) return;
    manager_ = gpuLayerManager();
    if (!manager_ || manager_->deviceCount() == 0) return;
    useAllGPUDevices(*manager_);
    bool failed = false;
    bool changed = false;
    // Set before the acquisition, so the destructor releases the job even when acquiring fails.
    held_ = true;
    if (road_ == GPURoad::Metal) {
        if (!acquireMetalDevice(*manager_, job_)) return;
    } else if (!manager_->acquireJobDevices(job_, nullptr, nullptr, false, failed, changed) || failed) {
        return;
    }
    bound_ = manager_->bindThread(job_) == GPUBindResult::Bound;
}

PoCLSession::~PoCLSession() {
    // The thread leaves its slot before the job's devices are released, and both happen while the
    // manager's layer still runs.
    if (bound_) manager_->unbindThread();
    if (held_) manager_->releaseJobDevices(job_);
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);
}

}  // namespace brelka::test
