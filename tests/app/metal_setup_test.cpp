// The application's GPU set-up with the real GPU subsystem: with a stand-in Metal device and
// system version 12.6 the preferences choose Metal over OpenCL, the detection log has the
// Metal lines and the text for disabled OpenCL support, the device is in use and the host's
// frames go into pinned blocks, whose transfers take the pinned road; without the stand-in
// the log says Metal needs a newer system and frames stay in ordinary memory.
#include "app/application.h"

#include "engine/core/image.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_types.h"
#include "engine/gpu/metal/gpu_metal_api.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/profile/render/pinned_frames.h"
#include "platform/metal/metal_testing.h"
#include "support/app_fixture.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brelka {
namespace {

// The real back ends for the scope, as the plug-in module installs them.
struct Subsystem {
    Subsystem() { initGPUSubsystem(); }
    ~Subsystem() { deinitGPUSubsystem(); }
};

// Buffers the stand-in has made on its first device so far.
int64_t metalBufferAllocations() {
    const auto counters = platform::metal::testing::counters();
    return counters.devices.empty() ? 0 : counters.devices[0].bufferAllocations;
}

TEST(MetalSetUpTest, StandInDevicesOnANewerSystemMakeTheApplicationUseMetal) {
    test::MetalStandIn standIn;
    ASSERT_TRUE(standIn.ready());
    Subsystem subsystem;
    test::EnvironmentFolder folder;
    {
        // The device chosen in the preferences, as the benchmark or the user would.
        QSettings store(folder.settingsFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("GPUDevices"), QStringLiteral("AMD Radeon Pro Vega 56=1,100"));
        store.setValue(QStringLiteral("UseOnlyGPU"), 0);
    }
    {
        test::StartedApplication app;
        GPUManager* manager = gpuLayerManager();
        ASSERT_NE(manager, nullptr);
        if (manager->backEndDeviceCount(kGPUBackEndMetal) == 0) GTEST_SKIP() << "no OpenCL device under the stand-in";
        EXPECT_EQ(manager->backEndDeviceCount(kGPUBackEndOpenCL), 0);
        ASSERT_EQ(manager->deviceCount(), 1);
        EXPECT_EQ(manager->settings().use[0], 1) << "renders use the Metal device";
        EXPECT_FALSE(app.options().isGpuApiEnabled(kGPUBackEndOpenCL));
        EXPECT_TRUE(app.options().isGpuApiEnabled(kGPUBackEndMetal));

        const std::string log = gpuDetectionLog();
        EXPECT_NE(log.find("Brelka Video OpenCL support was disabled either manually or after a previous failed "
                           "attempt to initialize AMD OpenCL.\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Looking for AMD Metal-capable devices...\nMetal initialized successfully.\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("AMD Radeon Pro Vega 56"), std::string::npos) << log;
        EXPECT_NE(log.find("Check passed - will attempt to use the device\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("MacOS 11.0 or newer is required"), std::string::npos) << log;

        // Frames come in pinned blocks, and a transfer from one needs no staging buffer.
        EXPECT_EQ(usePinnedFrames(), 1);
        GPUJobDevices job;
        ASSERT_TRUE(test::acquireMetalDevice(*manager, job));
        ASSERT_EQ(manager->bindThread(job), GPUBindResult::Bound);
        auto* metal = static_cast<GPUMetalApi*>(manager->currentApi());
        const size_t rangesBefore = metal->pinnedRangeCount();
        Image pinned, ordinary;
        pinned.SetUsePinnedMemory(usePinnedFrames() != 0);
        ASSERT_TRUE(pinned.Allocate(256, 64, ImageBitDepth::Float, true));
        ASSERT_TRUE(ordinary.Allocate(256, 64, ImageBitDepth::Float, true));
        EXPECT_GT(metal->pinnedRangeCount(), rangesBefore);
        const uint64_t bytes = static_cast<uint64_t>(pinned.planeBytes());
        GPUBufferHandle device = metal->mallocGPU(bytes);
        const int64_t before = metalBufferAllocations();
        metal->memcpyHtoD(pinned.plane(0), device, 0, bytes);
        EXPECT_EQ(metalBufferAllocations(), before) << "the pinned road blits from the block";
        metal->memcpyHtoD(ordinary.plane(0), device, 0, bytes);
        EXPECT_EQ(metalBufferAllocations(), before + 1) << "ordinary memory is staged";
        metal->synchronize();
        metal->freeGPU(device);
        manager->unbindThread();
        manager->releaseJobDevices(job);
    }
    EXPECT_EQ(usePinnedFrames(), 0);
    QSettings store(folder.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(store.value(QStringLiteral("EnableMetalSupport")).toInt(), 1);
    EXPECT_EQ(store.value(QStringLiteral("EnableOpenCLSupport")).toInt(), 0);
}

// Metal switched off in the preferences on a system that has it: the log says so, the device
// is not offered and frames stay in ordinary memory.
TEST(MetalSetUpTest, SwitchedOffMetalIsNotUsed) {
    test::MetalStandIn standIn;
    ASSERT_TRUE(standIn.ready());
    Subsystem subsystem;
    test::EnvironmentFolder folder;
    {
        QSettings store(folder.settingsFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("EnableMetalSupport"), 0);
    }
    test::StartedApplication app;
    ASSERT_NE(gpuLayerManager(), nullptr);
    EXPECT_EQ(gpuLayerManager()->backEndDeviceCount(kGPUBackEndMetal), 0);
    EXPECT_NE(gpuDetectionLog().find("Looking for AMD Metal-capable devices...\nBrelka Video Metal support was "
                                     "disabled either manually or after a previous failed attempt to initialize "
                                     "Metal.\n"),
              std::string::npos)
        << gpuDetectionLog();
    EXPECT_EQ(usePinnedFrames(), 0);
}

TEST(MetalSetUpTest, WithoutTheStandInMetalStaysOffAndFramesUnpinned) {
    Subsystem subsystem;
    test::EnvironmentFolder folder;
    test::StartedApplication app;
    ASSERT_NE(gpuLayerManager(), nullptr);
    EXPECT_EQ(gpuLayerManager()->backEndDeviceCount(kGPUBackEndMetal), 0);
    EXPECT_FALSE(app.options().isGpuApiEnabled(kGPUBackEndMetal));
    EXPECT_NE(gpuDetectionLog().find("Looking for AMD Metal-capable devices...\n"
                                     "MacOS 11.0 or newer is required for Metal support in Brelka Video.\n"),
              std::string::npos)
        << gpuDetectionLog();
    EXPECT_EQ(usePinnedFrames(), 0);
}

}  // namespace
}  // namespace brelka
