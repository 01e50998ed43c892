// The plug-in module's road through the stand-in host, shared by the device-road tests: the
// preferences text that selects every OpenCL device of the machine, and a render of a clip
// through the module with the generic profile and given settings under the preferences of one
// folder. Header-only: the tests define BRELKA_MODULE_PATH (and BRELKA_POCL_CACHE_DIR).
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "tools/host/clip.h"
#include "tools/host/effect_host.h"
#include "tools/host/effect_instance.h"
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/generic_profile.h"
#include "tools/synthetic/host_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace brelka::synthetic::road {

// The "GPUDevices" text selecting every OpenCL device the GPU layer finds with CPU devices
// accepted; empty without one. `user` names the caller in the layer's log. Asked before a Metal
// stand-in's device list is named, it lists OpenCL devices only.
inline std::string allOpenCLDevicesText(const char* user) {
#ifdef BRELKA_POCL_CACHE_DIR
    setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer(user);
    std::vector<std::string> names;
    if (GPUManager* manager = gpuLayerManager()) names = manager->deviceDisplayNames();
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);
    if (names.empty()) return {};
    GPUDeviceSettings settings;
    for (size_t i = 0; i < names.size() && i < settings.use.size(); ++i) settings.use[i] = 1;
    settings.recount();
    return formatGPUDeviceSettings(settings, names);
}

// A clip of the synthetic camera: `frames` frames of the test scene with the generic camera's
// noise, frame k seeded by firstSeed + k; the clean frames are quantised as the noisy ones are.
struct Clip {
    std::vector<PlanarFrame> clean;
    std::vector<standin::Frame> noisy;
};

// The demonstration's first noise seed (tools/demo's seed 2027).
inline constexpr uint64_t kDemoClipSeed = 2027ull * 1000003u;

inline Clip makeClip(int frames, int32_t width, int32_t height, uint64_t firstSeed) {
    Clip clip;
    for (int k = 0; k < frames; ++k) {
        PlanarFrame scene = testScene(width, height, k);
        clip.noisy.push_back(toHostFrame(addCameraNoise(scene, kGenericCameraModel, firstSeed + uint64_t(k))));
        quantise(scene);
        clip.clean.push_back(std::move(scene));
    }
    return clip;
}

// One road's frames (kept by their number) and mean PSNRs against the clean clip.
struct RoadRun {
    double noisy = 0.0, filtered = 0.0;
    std::vector<standin::Frame> frames;
};

// Renders the clip through the module with the preferences in `folder` (its Settings.ini), the
// generic profile and `settings`, in the clip's order or in `order`.
inline RoadRun renderThroughModule(const std::string& folder, const UserFilterParameters& settings,
                                   const std::vector<standin::Frame>& noisy, const std::vector<PlanarFrame>& clean,
                                   std::vector<int> order = {}) {
    setenv("Ts5PR_QX_PATH", folder.c_str(), 1);
    DeviceNoiseProfile profile;
    std::string error;
    EXPECT_TRUE(buildGenericProfile(ScanKind::Progressive, profile, error)) << error;
    const std::vector<uint8_t> record = instanceRecord(profile, settings);
    standin::MemoryClip clip(noisy);
    standin::Host host(standin::HostConfig{});
    host.loadModule(BRELKA_MODULE_PATH);
    EXPECT_TRUE(host.globalSetup().ok());
    EXPECT_TRUE(host.paramsSetup().ok());
    RoadRun run;
    {
        std::unique_ptr<standin::EffectInstance> instance = host.createInstance(clip, standin::ClipTiming{});
        EXPECT_TRUE(instance->resetup(record).ok());
        const int frames = static_cast<int>(noisy.size());
        if (order.empty())
            for (int k = 0; k < frames; ++k) order.push_back(k);
        run.frames.resize(size_t(frames));
        for (const int k : order) {
            standin::Frame out(instance->outputWidth(), instance->outputHeight(), 8, false);
            const standin::CommandOutcome outcome = instance->render(k, 0, &out);
            EXPECT_TRUE(outcome.ok()) << outcome.error << " " << outcome.message;
            run.noisy += psnr(fromHostFrame(noisy[size_t(k)]), clean[size_t(k)]) / frames;
            run.filtered += psnr(fromHostFrame(out), clean[size_t(k)]) / frames;
            run.frames[size_t(k)] = std::move(out);
        }
        EXPECT_TRUE(instance->setdown().ok());
    }
    EXPECT_TRUE(host.globalSetdown().ok());
    host.unloadModule();
    for (const standin::Issue& issue : host.issues()) EXPECT_NE(issue.severity, standin::Severity::Error) << issue.text;
    return run;
}

}  // namespace brelka::synthetic::road
