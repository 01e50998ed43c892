// The GPU road on stand-in Metal devices: the subsystem's Metal back end and kernel sets, a
// device slot with its kernel sets and kernel limits, and nothing of the stand-in left once
// the layer has stopped.
#include "engine/filter/gpu_context_factory.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"
#include "engine/gpu/metal/gpu_plane_kernels_metal.h"
#include "engine/gpu/metal/gpu_sad_kernels_metal.h"
#include "engine/gpu/metal/gpu_support_kernels_metal.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_testing.h"
#include "platform/process_info.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <thread>

namespace brelka {
namespace {

namespace mtl = platform::metal;

// Reports system version 12.6.0, so the test does not depend on the version of the machine it runs
// on.
class Version12 final : public platform::ProcessInfo {
public:
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {12, 6, 0}; }
};

TEST(GPUMetalRoad, AMetalSlotSetsUpItsKernelSetsAndLimits) {
    brelka::testing::FatalReportRecorder fatal;
    mtl::testing::reset();
    mtl::setDiagnosticHandler([](const std::string& text) { ADD_FAILURE() << text; });
    // The previous process information is kept, because it has to be put back on both ways out,
    // the skip and the normal end.
    auto previous = platform::setProcessInfo(std::make_unique<Version12>());
    mtl::Configuration configuration;
    mtl::DeviceDescription device;
    device.name = "AMD Radeon Pro Vega 56";
    device.memoryBytes = 512ull << 20;
    device.maxThreadsPerThreadgroup = {256, 256, 256};
    configuration.devices.push_back(device);
    ASSERT_TRUE(mtl::setConfiguration(configuration));
    if (mtl::copyAllDevices().empty()) {
        platform::setProcessInfo(std::move(previous));
        GTEST_SKIP() << "no OpenCL device";
    }

    // The subsystem is set up before the layer, and they are taken down in the opposite order at
    // the end.
    initGPUSubsystem();
    initGpuLayer("Metal road test");
    ASSERT_NE(gpuLayerManager(), nullptr);
    GPUManager& manager = *gpuLayerManager();
    EXPECT_NE(manager.report().find("Metal initialized successfully.\n"), std::string::npos);
    ASSERT_EQ(manager.backEndDeviceCount(kGPUBackEndMetal), 1);
    test::useAllGPUDevices(manager);
    // The Metal device comes after the OpenCL ones.
    const uint8_t metalDevice = static_cast<uint8_t>(manager.deviceCount() - 1);
    ASSERT_EQ(manager.deviceApi(metalDevice)->getApiIndex(), kGPUBackEndMetal);

    GPUJobDevices job;
    bool failed = false, changed = false;
    ASSERT_TRUE(manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));
    EXPECT_TRUE(manager.slotHasContext(metalDevice));
    // Each cast gives null for a missing set as well as for one of another class, so one check
    // covers both the presence and the kind of the kernel set.
    EXPECT_NE(dynamic_cast<GPUFilterKernelsMetalWf64*>(filterKernelSets().at(metalDevice)), nullptr);
    EXPECT_NE(dynamic_cast<GPUSADKernelsMetalWf64*>(sadKernelSets().at(metalDevice)), nullptr);
    EXPECT_NE(dynamic_cast<GPUPlaneKernelsMetalWf64*>(planeKernelSets().at(metalDevice)), nullptr);
    EXPECT_NE(dynamic_cast<GPUSupportKernelsMetalWf64*>(supportKernelSets().at(metalDevice)), nullptr);
    manager.releaseJobDevices(job);

    // The slot's kernel limits come from the Metal pipelines (tuning class 1 on Metal).
    GPUJobDevices one;
    ASSERT_TRUE(manager.acquireDevice(one, metalDevice, nullptr, failed, changed));
    // A thread of its own is bound to the device and unbinds itself before it ends. The job's
    // device is released only after the join. A failed ASSERT in here leaves the lambda, not the
    // test.
    std::thread worker([&] {
        ASSERT_EQ(manager.bindThread(one), GPUBindResult::Bound);
        GPUKernelLimits* limits = manager.currentKernelLimits();
        ASSERT_NE(limits, nullptr);
        EXPECT_EQ(limits->backEnd, kGPUBackEndMetal);
        EXPECT_EQ(limits->tuningClass, 1);
        // Entry 1 is the smallest limit of set B's buffer kernels.
        const auto& set = dynamic_cast<const GPUFilterKernelsMetal&>(*filterKernelSets().at(metalDevice));
        // Starts from the largest value so that the first kernel replaces it. Slot numbers are two
        // above the index in the limits array, hence the subtraction.
        uint64_t smallest = ~uint64_t{0};
        for (const GPUFilterKernelSlot& slot : kGPUFilterKernelSlots) {
            smallest = std::min(smallest, set.maxThreadsPerKernel()[slot.slot - 2]);
        }
        EXPECT_GT(smallest, 0u);
        // 256 is the threadgroup limit given in the device description above.
        EXPECT_LE(smallest, 256u);
        EXPECT_EQ(limits->entries[1], smallest);

        // Set B's buffer launchers run on the Metal set of the slot.
        GPUApi& api = *manager.currentApi();
        GPUBuffer buffer{api.mallocGPU(4096), 0, 2};
        fillGPUBuffer(buffer, 1024, 2.5f);
        // The offset 64 counts floats while the length 400 counts bytes, so 100 floats are
        // cleared: entries 64 to 163. The checks below look at both sides of each edge.
        clearGPUBuffer(GPUBuffer{buffer.buffer, 64, 2}, 400);
        api.synchronize();
        std::vector<float> values(1024);
        api.memcpyDtoH(buffer, values.data(), 4096);
        EXPECT_EQ(values[0], 2.5f);
        EXPECT_EQ(values[63], 2.5f);
        EXPECT_EQ(values[64], 0.0f);
        EXPECT_EQ(values[163], 0.0f);
        EXPECT_EQ(values[164], 2.5f);
        EXPECT_EQ(values[1023], 2.5f);
        api.freeGPU(buffer.buffer);
        manager.unbindThread();
    });
    worker.join();
    manager.releaseJobDevices(one);

    shutDownGpuLayer();
    deinitGPUSubsystem();
    EXPECT_EQ(filterKernelSets().at(metalDevice), nullptr);
    EXPECT_EQ(sadKernelSets().at(metalDevice), nullptr);
    EXPECT_EQ(planeKernelSets().at(metalDevice), nullptr);
    EXPECT_EQ(supportKernelSets().at(metalDevice), nullptr);
    const mtl::testing::Counters counters = mtl::testing::counters();
    EXPECT_EQ(counters.liveObjects, 0);
    EXPECT_EQ(counters.workerThreads, 0);
    EXPECT_TRUE(fatal.reports().empty());
    mtl::testing::reset();
    mtl::setDiagnosticHandler(nullptr);
    platform::setProcessInfo(std::move(previous));
}

}  // namespace
}  // namespace brelka
