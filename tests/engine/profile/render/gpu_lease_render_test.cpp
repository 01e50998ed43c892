// A render that leases the machine's OpenCL device (PoCL's CPU device, accepted) gives the
// CPU road's frames bit for bit when neither the spatial tree nor the motion lanes leave work
// to it: the frame is smaller than one device tile.
#include "engine/core/image.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace brelka {
namespace {

bool render(std::span<Image* const> frames, Image& output, float sigma,
            const GPUDeviceSettings& devices = GPUDeviceSettings()) {
    DeviceNoiseProfile profile = test::whiteNoiseProfile(sigma);
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = 1;
    settings.temporalRadius = 1;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    instance.deviceSelection() = devices;
    if (!startRenderJob(instance, frames, &output, 100)) return false;
    return waitRenderJob(instance);
}

bool samePlanes(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bitDepth() != b.bitDepth()) return false;
    for (int p = 0; p < a.colourPlaneCount(); ++p) {
        if (std::memcmp(a.plane(p), b.plane(p), static_cast<size_t>(a.planeBytes())) != 0) return false;
    }
    return true;
}

TEST(GpuLeaseRender, LeasedOpenCLDeviceLeavesTheFramesOfTheCPURoad) {
    constexpr float kSigma = 12.0f;
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    for (int t = -1; t <= 1; ++t) {
        owned.push_back(test::sceneFrame(160, 120, ImageBitDepth::UInt8, false, t, {}, kSigma, 5));
        frames.push_back(owned.back().get());
    }
    Image cpu;
    ASSERT_TRUE(render(frames, cpu, kSigma));

#ifdef BRELKA_POCL_CACHE_DIR
    setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer("GPU lease render test");
    GPUManager* manager = gpuLayerManager();
    if (!manager || manager->deviceCount() == 0) {
        shutDownGpuLayer();
        deinitGPUSubsystem();
        setAcceptCPUOpenCLDevices(false);
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    GPUDeviceSettings use;
    for (int i = 0; i < manager->deviceCount(); ++i) use.use[static_cast<size_t>(i)] = 1;
    use.recount();
    manager->applySettings(use);

    Image leased;
    const bool rendered = render(frames, leased, kSigma, use);
    const bool context = manager->slotHasContext(0);
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);

    ASSERT_TRUE(rendered);
    EXPECT_TRUE(context);  // the render leased the device and set its context up with set B
    EXPECT_TRUE(samePlanes(cpu, leased));
}

}  // namespace
}  // namespace brelka
