// The OpenCL road end to end: the plug-in module in the stand-in host renders a noisy clip of
// the synthetic camera with preferences that accept PoCL's CPU device, select it
// ("GPUDevices", as the preferences write it) and process on the GPU alone. With the temporal
// filter on, the result comes within 1 dB of the CPU road's PSNR, gains clearly over the input
// and is not the CPU road's frame (the temporal stage ran on the device). With the spatial
// filter alone, the demonstration's clip comes within 0.1 dB of the CPU road and is not its
// frame (the device filtered the spatial stage's tiles).
//
// The module built with the test's hooks (road_module/) shows its device-check report, which
// lists PoCL's device and its check, and renders two instances at once: while one render
// holds the device, the other instance finds it held and renders the CPU road's frame; both
// instances' frames are as good as the CPU road's.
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

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace brelka::synthetic {
namespace {

namespace api = platform::hostapi;

using road::RoadRun;

// The default settings with the temporal filter on (radius 2) or off.
UserFilterParameters roadSettings(bool temporal) {
    UserFilterParameters settings = defaultFilterSettings().settings;
    settings.temporalFilterOn = temporal ? 1 : 0;
    if (temporal) settings.temporalRadius = 2;
    return settings;
}

// The instance record of the generic profile and `roadSettings(temporal)`.
std::vector<uint8_t> roadRecord(bool temporal) {
    DeviceNoiseProfile profile;
    std::string error;
    EXPECT_TRUE(buildGenericProfile(ScanKind::Progressive, profile, error)) << error;
    return instanceRecord(profile, roadSettings(temporal));
}

// Renders the clip through the module with the preferences in `folder` (its Settings.ini) and
// `roadSettings(temporal)`, in the clip's order or in `order`; the frames are kept by their
// number.
RoadRun render(const std::string& folder, const std::vector<standin::Frame>& noisy, const std::vector<PlanarFrame>& clean,
               bool temporal = true, std::vector<int> order = {}) {
    return road::renderThroughModule(folder, roadSettings(temporal), noisy, clean, std::move(order));
}

// Preference folders: `cpu` with no device, `opencl` selecting every device, GPU only.
struct RoadFolders {
    std::string cpu, opencl;
};

RoadFolders roadFolders(const std::string& devices) {
    static const test::ProcessTempFolder folder("brelka-opencl-road-tests");
    const std::filesystem::path cpuFolder = std::filesystem::path(folder.path()) / "cpu";
    const std::filesystem::path openclFolder = std::filesystem::path(folder.path()) / "opencl";
    std::filesystem::create_directories(cpuFolder);
    std::filesystem::create_directories(openclFolder);
    std::ofstream(openclFolder / "Settings.ini") << "[General]\nAcceptCPUOpenCLDevices=1\nGPUDevices=\"" << devices
                                                 << "\"\nUseOnlyGPU=1\n";
    return {cpuFolder.string(), openclFolder.string()};
}

bool framesDiffer(const RoadRun& a, const RoadRun& b) {
    bool differs = false;
    for (size_t k = 0; k < a.frames.size() && k < b.frames.size(); ++k) differs = differs || a.frames[k].data != b.frames[k].data;
    return differs;
}

// Every case selects all of the machine's OpenCL devices (and skips without one).
class OpenCLRoad : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string devices = road::allOpenCLDevicesText("OpenCL road test");
        if (devices.empty()) GTEST_SKIP() << "no OpenCL device on this machine";
        folders = roadFolders(devices);
    }

    RoadFolders folders;
};

TEST_F(OpenCLRoad, TheClipRendersOnTheDeviceAsWellAsOnTheCPU) {
    constexpr int kFrames = 5, kWidth = 160, kHeight = 96;
    const road::Clip clip = road::makeClip(kFrames, kWidth, kHeight, 300);
    const std::vector<PlanarFrame>& clean = clip.clean;
    const std::vector<standin::Frame>& noisy = clip.noisy;
    const RoadRun cpu = render(folders.cpu, noisy, clean);
    const RoadRun opencl = render(folders.opencl, noisy, clean);
    std::printf("noisy %.2f dB, CPU road %.2f dB, OpenCL road %.2f dB\n", cpu.noisy, cpu.filtered, opencl.filtered);
    EXPECT_GT(opencl.filtered, cpu.filtered - 1.0);
    EXPECT_GT(opencl.filtered, opencl.noisy + 1.0);
    ASSERT_EQ(cpu.frames.size(), opencl.frames.size());
    EXPECT_TRUE(framesDiffer(cpu, opencl)) << "the OpenCL road gave the CPU road's frames: no stage ran on the device";
}

// The demonstration's clip (its scene, camera noise and frame seeds) with the spatial filter
// alone, so the spatial stage is the only one that can run on the device. On the GPU alone
// the device's worker takes the frame's large tiles (the frames are large enough for tiles
// above the finest level) and only the finest tiles it leaves go to the CPU, so a frame
// unlike the CPU road's shows the device's work.
TEST_F(OpenCLRoad, TheSpatialStageFiltersTheDemoClipOnTheDevice) {
    constexpr int kFrames = 2, kWidth = 560, kHeight = 150;
    const road::Clip clip = road::makeClip(kFrames, kWidth, kHeight, road::kDemoClipSeed);
    const std::vector<PlanarFrame>& clean = clip.clean;
    const std::vector<standin::Frame>& noisy = clip.noisy;
    const RoadRun cpu = render(folders.cpu, noisy, clean, false);
    const RoadRun opencl = render(folders.opencl, noisy, clean, false);
    std::printf("noisy %.3f dB, CPU road %.3f dB, OpenCL road %.3f dB\n", cpu.noisy, cpu.filtered, opencl.filtered);
    EXPECT_GT(cpu.filtered, cpu.noisy + 1.0);
    EXPECT_NEAR(opencl.filtered, cpu.filtered, 0.1);
    ASSERT_EQ(cpu.frames.size(), opencl.frames.size());
    EXPECT_TRUE(framesDiffer(cpu, opencl)) << "the OpenCL road gave the CPU road's frames: the device filtered no tile";
}

// The hooks of the test module, found in the loaded module.
struct RoadHooks {
    void* handle = nullptr;
    RoadDetectionLogFunction detectionLog = nullptr;
    RoadArmHoldFunction armHold = nullptr;
    RoadWaitUntilHeldFunction waitUntilHeld = nullptr;
    RoadReleaseHoldFunction releaseHold = nullptr;

    explicit RoadHooks(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
        if (handle == nullptr) return;
        detectionLog = reinterpret_cast<RoadDetectionLogFunction>(dlsym(handle, "roadDetectionLog"));
        armHold = reinterpret_cast<RoadArmHoldFunction>(dlsym(handle, "roadArmHold"));
        waitUntilHeld = reinterpret_cast<RoadWaitUntilHeldFunction>(dlsym(handle, "roadWaitUntilHeld"));
        releaseHold = reinterpret_cast<RoadReleaseHoldFunction>(dlsym(handle, "roadReleaseHold"));
    }
    ~RoadHooks() {
        if (handle != nullptr) dlclose(handle);
    }
    bool complete() const { return detectionLog && armHold && waitUntilHeld && releaseHold; }
    std::string log() const {
        std::string text(detectionLog(nullptr, 0), '\0');
        detectionLog(text.data(), text.size() + 1);
        return text;
    }
};

double averagePsnr(const std::vector<standin::Frame>& frames, const std::vector<PlanarFrame>& clean) {
    double sum = 0.0;
    for (size_t k = 0; k < frames.size(); ++k) sum += psnr(fromHostFrame(frames[k]), clean[k]);
    return sum / double(frames.size());
}

TEST_F(OpenCLRoad, TwoInstancesRenderAtOnceAndTheReportListsTheDevice) {
    constexpr int kFrames = 5, kWidth = 160, kHeight = 96;
    const road::Clip clip = road::makeClip(kFrames, kWidth, kHeight, 300);
    const std::vector<PlanarFrame>& clean = clip.clean;
    const std::vector<standin::Frame>& noisy = clip.noisy;
    // Each instance renders the middle frame first, then the others.
    const std::vector<int> rest = {0, 1, 3, 4};
    const RoadRun cpu = render(folders.cpu, noisy, clean, true, {2, 0, 1, 3, 4});

    setenv("Ts5PR_QX_PATH", folders.opencl.c_str(), 1);
    const std::vector<uint8_t> record = roadRecord(true);
    standin::MemoryClip clipA(noisy), clipB(noisy);
    standin::Host host(standin::HostConfig{});
    host.loadModule(ROAD_TEST_MODULE_PATH);
    std::string report;
    std::vector<standin::Frame> framesA(kFrames), framesB(kFrames);
    bool held = false;
    {
        const RoadHooks hooks(ROAD_TEST_MODULE_PATH);
        ASSERT_TRUE(hooks.complete()) << dlerror();
        EXPECT_TRUE(host.globalSetup().ok());
        EXPECT_TRUE(host.paramsSetup().ok());
        report = hooks.log();

        std::unique_ptr<standin::EffectInstance> a = host.createInstance(clipA, standin::ClipTiming{});
        std::unique_ptr<standin::EffectInstance> b = host.createInstance(clipB, standin::ClipTiming{});
        EXPECT_TRUE(a->resetup(record).ok());
        EXPECT_TRUE(b->resetup(record).ok());
        for (size_t k = 0; k < framesA.size(); ++k) {
            framesA[k] = standin::Frame(a->outputWidth(), a->outputHeight(), 8, false);
            framesB[k] = standin::Frame(b->outputWidth(), b->outputHeight(), 8, false);
        }
        auto renderFrames = [](standin::EffectInstance& instance, std::vector<standin::Frame>& out,
                               const std::vector<int>& order) {
            for (const int k : order) {
                const standin::CommandOutcome outcome = instance.render(k, 0, &out[size_t(k)]);
                EXPECT_TRUE(outcome.ok()) << outcome.error << " " << outcome.message;
            }
        };

        // A's render of the middle frame is held at its first device launch, so B's render
        // finds the device leased.
        hooks.armHold();
        std::thread first([&] { renderFrames(*a, framesA, {2}); });
        held = hooks.waitUntilHeld(60);
        if (held) renderFrames(*b, framesB, {2});
        hooks.releaseHold();
        first.join();

        // The rest of the clip, both instances at once.
        std::thread others([&] { renderFrames(*a, framesA, rest); });
        renderFrames(*b, framesB, rest);
        others.join();
        EXPECT_TRUE(a->setdown().ok());
        EXPECT_TRUE(b->setdown().ok());
        EXPECT_TRUE(host.globalSetdown().ok());
    }
    host.unloadModule();
    for (const standin::Issue& issue : host.issues()) EXPECT_NE(issue.severity, standin::Severity::Error) << issue.text;

    using ::testing::HasSubstr;
    EXPECT_THAT(report, HasSubstr("Checking OpenCL GPU 1:\nGPU device name is: pthread-"));
    EXPECT_THAT(report, HasSubstr("Check passed - will attempt to use the device\n"));

    ASSERT_TRUE(held) << "the first instance's render made no device launch";
    EXPECT_EQ(framesB[2].data, cpu.frames[2].data) << "the instance that found the device held did not render on the CPU";
    EXPECT_NE(framesA[2].data, cpu.frames[2].data) << "the instance holding the device did not render on it";
    const double psnrA = averagePsnr(framesA, clean), psnrB = averagePsnr(framesB, clean);
    std::printf("noisy %.2f dB, CPU road %.2f dB, instances at once %.2f / %.2f dB\n", cpu.noisy, cpu.filtered, psnrA,
                psnrB);
    for (const double filtered : {psnrA, psnrB}) {
        EXPECT_GT(filtered, cpu.filtered - 1.0);
        EXPECT_GT(filtered, cpu.noisy + 1.0);
    }
}

// The demonstration's clip (its scene, camera noise and frame seeds) with the
// demonstration's settings (the default ones: the temporal filter on, radius 2) on the device
// the preferences select, GPU only, as tools/demo --opencl renders it: the motion
// compensation and the temporal stage of its frame sets run on the device (the temporal
// stage with its own weights), and the result comes within 1 dB of the CPU road's PSNR and
// gains clearly over the input.
TEST_F(OpenCLRoad, TheDemoClipWithItsDefaultSettingsRendersOnTheDeviceAsOnTheCPU) {
    constexpr int kFrames = 5, kWidth = 320, kHeight = 180;
    const road::Clip clip = road::makeClip(kFrames, kWidth, kHeight, road::kDemoClipSeed);
    const std::vector<PlanarFrame>& clean = clip.clean;
    const std::vector<standin::Frame>& noisy = clip.noisy;
    const RoadRun cpu = render(folders.cpu, noisy, clean);
    const RoadRun opencl = render(folders.opencl, noisy, clean);
    std::printf("noisy %.3f dB, CPU road %.3f dB, OpenCL road %.3f dB\n", cpu.noisy, cpu.filtered, opencl.filtered);
    EXPECT_GT(cpu.filtered, cpu.noisy + 1.0);
    EXPECT_GT(opencl.filtered, opencl.noisy + 1.0);
    EXPECT_NEAR(opencl.filtered, cpu.filtered, 1.0);
}

}  // namespace
}  // namespace brelka::synthetic
