// The GPU road on the machine's OpenCL implementation for one test suite: the PoCL CPU
// device accepted, the kernel sets registered and the factory made by initGPUSubsystem, the
// GPU layer started, a job holding the device, and the test thread bound to its slot. On the
// Metal road the job holds a stand-in Metal device ("AMD Radeon Pro Vega 56", a wavefront-64
// device backed by the same OpenCL device) instead, so the same tests run on the Metal
// kernel sets. Without a road given, BRELKA_TEST_GPU_ROAD=metal chooses the Metal road (the
// build registers some test programs a second time with it).
#pragma once

#include "engine/gpu/gpu_manager.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "platform/process_info.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace brelka::test {

// Puts every accepted device of the manager in use.
void useAllGPUDevices(GPUManager& manager);

enum class GPURoad { OpenCL, Metal };

// The road BRELKA_TEST_GPU_ROAD names ("metal"), else the OpenCL road.
GPURoad gpuRoadOfEnvironment();

// For its lifetime: one stand-in Metal device ("AMD Radeon Pro Vega 56", a wavefront-64
// device backed by the OpenCL device) and system version 12.6. Made before the GPU layer
// starts, ended after it has stopped.
class MetalStandIn {
public:
    MetalStandIn();
    ~MetalStandIn();
    MetalStandIn(const MetalStandIn&) = delete;
    MetalStandIn& operator=(const MetalStandIn&) = delete;
    bool ready() const { return ready_; }

private:
    std::unique_ptr<platform::ProcessInfo> previousInfo_;
    bool ready_ = false;
};

// Acquires the manager's Metal device (the devices of the Metal back end come after the
// OpenCL ones) for the job alone; false when the last device is not a Metal one.
bool acquireMetalDevice(GPUManager& manager, GPUJobDevices& job);

// For its lifetime, makes chosen kernel launches of a road fail, each raising GPUError in
// the launch itself: on the OpenCL road the nth clEnqueueNDRangeKernel call from the arming on
// (1 = the next one) and the `times` - 1 after it (times < 0: every one from the nth on)
// answer CL_OUT_OF_RESOURCES; on the Metal road the compute encoders of those launches are
// refused. It also counts the launches tried.
class FailedLaunches {
public:
    explicit FailedLaunches(GPURoad road);  // counts only, until fail
    FailedLaunches(GPURoad road, int nth, int times = 1);
    ~FailedLaunches();
    FailedLaunches(const FailedLaunches&) = delete;
    FailedLaunches& operator=(const FailedLaunches&) = delete;

    // Arms (or re-arms) the failures; clear ends them.
    void fail(int nth, int times = 1);
    void clear();
    // Launches tried since the object was made, failed ones included.
    int64_t launches() const;
    // Launches made to fail since the last arming.
    int64_t failures() const;

private:
    GPURoad road_;
    std::optional<platform::opencl::OpenCLFaultInjector> injector_;
    int64_t encodersBefore_ = 0;
    int64_t armedAt_ = 0;  // Metal: launches() when armed
    int64_t first_ = 0, last_ = 0;  // Metal: the failing ordinals from the arming (last -1: no end)
};

// The GPU layer for a suite whose renders lease devices through the manager themselves, with
// the devices the renders are to use: on the OpenCL road every device; on the Metal road the
// stand-in Metal device alone (MetalStandIn, made before the layer starts).
class RenderRoad {
public:
    explicit RenderRoad(const char* owner, GPURoad road = gpuRoadOfEnvironment());
    ~RenderRoad();
    RenderRoad(const RenderRoad&) = delete;
    RenderRoad& operator=(const RenderRoad&) = delete;

    // False when the road has no device here (the tests then skip).
    bool ready() const { return ready_; }
    GPURoad road() const { return road_; }
    // The selection to render with (useOnlyGPU clear) and the manager index of its first device.
    const GPUDeviceSettings& devices() const { return devices_; }
    uint8_t firstDevice() const { return firstDevice_; }
    // Stops the GPU layer now (the stand-in stays configured until destruction).
    void shutDown();

private:
    GPURoad road_;
    std::optional<MetalStandIn> standIn_;  // ends after the GPU layer
    GPUDeviceSettings devices_;
    uint8_t firstDevice_ = 0;
    bool started_ = false;
    bool ready_ = false;
};

class PoCLSession {
public:
    PoCLSession();
    explicit PoCLSession(GPURoad road);
    ~PoCLSession();
    PoCLSession(const PoCLSession&) = delete;
    PoCLSession& operator=(const PoCLSession&) = delete;

    // False when the machine has no OpenCL device (the tests then skip).
    bool ready() const { return bound_; }
    GPURoad road() const { return road_; }
    GPUManager& manager() { return *manager_; }
    GPUApi& api() { return *manager_->currentApi(); }

private:
    GPURoad road_;
    GPUManager* manager_ = nullptr;
    GPUJobDevices job_;
    bool held_ = false;
    bool bound_ = false;
    std::optional<MetalStandIn> standIn_;  // ends after the GPU layer
};

}  // namespace brelka::test
