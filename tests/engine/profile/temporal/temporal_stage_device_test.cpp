// The temporal stage with a leased OpenCL device (PoCL's CPU device, accepted): a worker bound
// to the device runs the pass driver over the stage's tile tree. When a device launch fails
// inside the pass, the stage reports the error, raises gpuFailed and answers false, and the job
// the device held (the whole frame: the driver's job capacity takes the tree's root) is
// filtered on the CPU by the same worker, so the stage's result is the CPU stage's, bit for
// bit, with the busy counter back at 0. Without the failure the device's result differs from
// the CPU's (its own weights) but averages the noise away as well. On the Metal road
// (BRELKA_TEST_GPU_ROAD=metal) the device is a stand-in Metal device over PoCL's.
#include "engine/profile/temporal/temporal_stage.h"

#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/stage_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace brelka {
namespace {

bool samePlanes(const Image& a, const Image& b) {
    for (int p = 0; p < a.colourPlaneCount(); ++p)
        if (std::memcmp(a.plane(p), b.plane(p), static_cast<size_t>(a.planeBytes())) != 0) return false;
    return true;
}

class TemporalStageOnPoCL : public ::testing::Test {
protected:
    static constexpr int64_t kW = 150, kH = 110;
    static constexpr float kSigma = 8.0f;

    TemporalStageOnPoCL() : profile(test::whiteNoiseProfile(kSigma)) {
        test::prepareStageInstance(instance, profile, settings, 2);
        const test::SceneMotion still{0.0, 0.0, 0.0, 0.0, 16};
        clean = test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, 0, still, 0.0f, 1);
        central = test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, 0, still, kSigma, 1);
        for (int i = 0; i < 2; ++i)
            neighbours.push_back(test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, 0, still, kSigma, 10 + i));
    }

    void SetUp() override {
        road.emplace("Temporal stage test");
        if (!road->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
        manager = gpuLayerManager();
        use = road->devices();
    }
    void TearDown() override { road.reset(); }

    // Runs the stage over the set on `workers` workers, with a lease of the devices (on them
    // alone when gpuOnly) or, without `leased`, on the CPU.
    bool run(Image& output, bool leased, bool gpuOnly, int64_t workers) {
        TemporalStageData data;
        data.central = central.get();
        data.radius = 1;
        for (size_t i = 0; i < neighbours.size(); ++i) data.neighbours[i] = neighbours[i].get();
        int32_t excluded = 0;
        pairNeighbours(data.flags, data.radius, data.pairs, excluded);
        prepareTemporalPass(data, instance.refreshSettings());
        EXPECT_TRUE(output.Allocate(kW, kH, central->bitDepth(), central->mono()));
        data.output = &output;
        GPUJobDevices lease;
        if (leased) {
            GPUDeviceSettings mask = use;
            mask.useOnlyGPU = gpuOnly ? 1 : 0;
            bool failed = false, changed = false;
            EXPECT_TRUE(manager->acquireJobDevices(lease, &mask, nullptr, false, failed, changed));
            data.devices = GpuDeviceSet{manager, &lease};
        }
        const bool ok = runTemporalStage(instance.stageRun(), instance.stageHandle(), data, workers);
        if (leased) manager->releaseJobDevices(lease);
        return ok;
    }

    test::LogCapture log;
    std::optional<test::RenderRoad> road;
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    std::unique_ptr<Image> clean, central;
    std::vector<std::unique_ptr<Image>> neighbours;
    GPUManager* manager = nullptr;
    GPUDeviceSettings use;
};

TEST_F(TemporalStageOnPoCL, AFailedDeviceLeavesTheHeldJobToTheCPU) {
    Image cpu;
    ASSERT_TRUE(run(cpu, false, false, 1));
    const double noisy = test::rmsDifference(*central, *clean, 0, 0, 0, kW, kH);

    instance.beginJob();
    Image device;
    ASSERT_TRUE(run(device, true, true, 2));
    EXPECT_FALSE(instance.gpuFailed());
    EXPECT_GT(instance.gpuIdleSince().load(), 0);  // the device ran the pass
    EXPECT_FALSE(samePlanes(device, cpu));
    EXPECT_LT(test::rmsDifference(device, *clean, 0, 0, 0, kW, kH), 0.75 * noisy);

    // On the device alone (the other worker takes nothing) and with a CPU share (the one
    // worker is the device's): either way the device fails within its first job.
    struct Case {
        const char* name;
        bool gpuOnly;
        int64_t workers;
    };
    for (const Case& c : {Case{"GPU only, two workers", true, 2}, Case{"GPU and CPU, one worker", false, 1}}) {
        SCOPED_TRACE(c.name);
        instance.beginJob();
        Image failed;
        int64_t failures = 0;
        bool ok = true;
        {
            test::FailedLaunches injector(road->road(), 20);
            ok = run(failed, true, c.gpuOnly, c.workers);
            failures = injector.failures();
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(instance.gpuFailed());
        EXPECT_EQ(instance.gpuBusyCounter().load(), 0);
        EXPECT_TRUE(samePlanes(failed, cpu)) << "the job the device held was not filtered on the CPU";
        instance.clearFailureFlags();
        log.fatal.clear();
    }
}

}  // namespace
}  // namespace brelka
