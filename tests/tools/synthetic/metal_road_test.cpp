// The Metal road end to end: the plug-in module in the stand-in host, started with one
// stand-in Metal device (the device-list file that BRELKA_METAL_STANDIN names, system version
// 12.6, backed by PoCL's CPU device), renders the demonstration's clip on that device by
// default: the preferences only select the device and the GPU alone, the application turns
// OpenCL off and Metal on because Metal is available. The frames equal those of the OpenCL
// road on the same PoCL device bit for bit, for a wavefront-64 and a wavefront-32 device
// name, differ from the CPU road's (the device filtered) and come within 1 dB of its PSNR.
//
// The module built with the OpenCL road test's hooks shows its device-check report: with the
// stand-in's device and version 12.6 it has the Metal lines and the text for disabled OpenCL
// support.
//
// The module reads the device list once, when it is first loaded into the process, so each
// case (one device name) is a test process of its own.
#include "engine/core/device_noise_profile.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/profile/files/default_filter_settings.h"
#include "tools/host/clip.h"
#include "tools/host/effect_host.h"
#include "tools/host/effect_instance.h"
#include "tools/synthetic/generic_profile.h"
#include "tools/synthetic/host_frames.h"
#include "support/process_temp_folder.h"
#include "tests/tools/synthetic/road_module/road_hooks.h"
#include "tests/tools/synthetic/support/module_road.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brelka::synthetic {
namespace {

namespace fs = std::filesystem;

using road::RoadRun;

// Renders the clip through the module with the preferences in `folder` (its Settings.ini):
// the default settings with the temporal filter on, radius 1.
RoadRun render(const fs::path& folder, const std::vector<standin::Frame>& noisy, const std::vector<PlanarFrame>& clean) {
    UserFilterParameters settings = defaultFilterSettings().settings;
    settings.temporalFilterOn = 1;
    settings.temporalRadius = 1;
    return road::renderThroughModule(folder.string(), settings, noisy, clean);
}

// Names a device-list file of one stand-in device with system version 12.6 for the module's
// first load in this process.
void nameMetalStandIn(const fs::path& folder, const std::string& deviceName) {
    const fs::path devices = folder / "metal-devices.txt";
    std::ofstream(devices) << deviceName << "; 2048; no; no; 1024\nsystem-version: 12.6\n";
    setenv("BRELKA_METAL_STANDIN", devices.c_str(), 1);
}

void writeSettings(const fs::path& folder, const std::string& lines) {
    fs::create_directories(folder);
    std::ofstream(folder / "Settings.ini") << "[General]\n" << lines;
}

// The CPU, OpenCL and Metal roads over the demonstration's clip, with one stand-in Metal
// device named `deviceName`.
void checkRoads(const std::string& deviceName) {
    const std::string openCL = road::allOpenCLDevicesText("Metal road test");
    if (openCL.empty()) GTEST_SKIP() << "no OpenCL device on this machine";
    static const test::ProcessTempFolder folder("brelka-metal-road-tests");
    const fs::path root = folder.path();
    // Metal off: the CPU road. OpenCL on (which keeps Metal off) with PoCL's device selected.
    writeSettings(root / "cpu", "EnableMetalSupport=0\n");
    writeSettings(root / "opencl", "EnableOpenCLSupport=1\nAcceptCPUOpenCLDevices=1\nGPUDevices=\"" + openCL +
                                       "\"\nUseOnlyGPU=1\n");
    // Only the device and the GPU alone: the Metal support comes from its default.
    writeSettings(root / "metal", "GPUDevices=\"" + deviceName + "=1,100\"\nUseOnlyGPU=1\n");
    // Read by the module when it is first loaded, below.
    nameMetalStandIn(root, deviceName);

    constexpr int kFrames = 3, kWidth = 256, kHeight = 144;
    const road::Clip clip = road::makeClip(kFrames, kWidth, kHeight, road::kDemoClipSeed);
    const std::vector<PlanarFrame>& clean = clip.clean;
    const std::vector<standin::Frame>& noisy = clip.noisy;
    const RoadRun cpu = render(root / "cpu", noisy, clean);
    const RoadRun opencl = render(root / "opencl", noisy, clean);
    const RoadRun metal = render(root / "metal", noisy, clean);
    std::printf("%s: noisy %.3f dB, CPU road %.3f dB, OpenCL road %.3f dB, Metal road %.3f dB\n", deviceName.c_str(),
                cpu.noisy, cpu.filtered, opencl.filtered, metal.filtered);
    EXPECT_GT(metal.filtered, cpu.filtered - 1.0);
    EXPECT_GT(metal.filtered, metal.noisy + 1.0);
    ASSERT_EQ(metal.frames.size(), size_t(kFrames));
    ASSERT_EQ(opencl.frames.size(), size_t(kFrames));
    bool differsFromCpu = false;
    for (size_t k = 0; k < metal.frames.size(); ++k) {
        EXPECT_EQ(metal.frames[k].data, opencl.frames[k].data) << "frame " << k;
        differsFromCpu = differsFromCpu || metal.frames[k].data != cpu.frames[k].data;
    }
    EXPECT_TRUE(differsFromCpu) << "the Metal road gave the CPU road's frames: no stage ran on the device";
    unsetenv("BRELKA_METAL_STANDIN");
}

TEST(MetalRoad, AWavefront64DeviceRendersTheOpenCLRoadsFrames) { checkRoads("AMD Radeon Pro Vega 56"); }

TEST(MetalRoad, AWavefront32DeviceRendersTheOpenCLRoadsFrames) { checkRoads("AMD Radeon Pro 5500M"); }

TEST(MetalRoad, TheDetectionLogHasTheMetalDeviceAndOpenCLSwitchedOff) {
    if (road::allOpenCLDevicesText("Metal road test").empty()) GTEST_SKIP() << "no OpenCL device on this machine";
    static const test::ProcessTempFolder folder("brelka-metal-road-tests");
    writeSettings(folder.path() / "defaults", "");
    setenv("Ts5PR_QX_PATH", (folder.path() / "defaults").c_str(), 1);
    nameMetalStandIn(folder.path(), "AMD Radeon Pro Vega 56");
    std::string log;
    {
        standin::Host host(standin::HostConfig{});
        host.loadModule(ROAD_TEST_MODULE_PATH);
        ASSERT_TRUE(host.globalSetup().ok());
        void* module = dlopen(ROAD_TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        const auto detectionLog = reinterpret_cast<RoadDetectionLogFunction>(dlsym(module, "roadDetectionLog"));
        ASSERT_NE(detectionLog, nullptr);
        log.assign(detectionLog(nullptr, 0), '\0');
        detectionLog(log.data(), log.size() + 1);
        dlclose(module);
        EXPECT_TRUE(host.globalSetdown().ok());
        host.unloadModule();
    }
    unsetenv("BRELKA_METAL_STANDIN");
    for (const char* part : {"Looking for AMD OpenCL-capable devices...\n"
                             "Brelka Video OpenCL support was disabled either manually or after a previous failed "
                             "attempt to initialize AMD OpenCL.\n",
                             "Looking for AMD Metal-capable devices...\n"
                             "Metal initialized successfully.\n"
                             "Checking Metal GPU 1:\n"
                             "GPU device name is: AMD Radeon Pro Vega 56\n",
                             "Check passed - will attempt to use the device\n"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\nin:\n" << log;
    EXPECT_EQ(log.find("MacOS 11.0 or newer is required"), std::string::npos) << log;
}

}  // namespace
}  // namespace brelka::synthetic
