// A render that leases the machine's OpenCL device (PoCL's CPU device, accepted) gives the
// CPU road's frames bit for bit: the motion compensation of colour frames runs on the device
// (its 8- and 16-bit compensated frames equal the CPU's, its fits agree to float rounding),
// mono frame sets stay on the CPU lanes, and the frame is smaller than one device tile, so
// the spatial stage leaves no work to the device.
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
            const GPUDeviceSettings& devices = GPUDeviceSettings(), int64_t* deviceLanes = nullptr) {
    DeviceNoiseProfile profile = test::whiteNoiseProfile(sigma);
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = 1;
    settings.temporalRadius = 1;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    instance.deviceSelection() = devices;
    if (!startRenderJob(instance, frames, &output, 100)) return false;
    const bool ok = waitRenderJob(instance);
    if (deviceLanes != nullptr) *deviceLanes = instance.compensator() ? instance.compensator()->servedGpuLanes() : -1;
    return ok;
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
    struct Case {
        const char* name;
        ImageBitDepth depth;
        bool mono;
        bool motionOnDevice;
    };
    const Case cases[] = {{"8-bit", ImageBitDepth::UInt8, false, true},
                          {"16-bit", ImageBitDepth::UInt16, false, true},
                          {"mono", ImageBitDepth::UInt8, true, false}};
    std::vector<std::vector<std::unique_ptr<Image>>> owned(std::size(cases));
    std::vector<std::vector<Image*>> frames(std::size(cases));
    std::vector<Image> cpu(std::size(cases));
    for (size_t c = 0; c < std::size(cases); ++c) {
        for (int t = -1; t <= 1; ++t) {
            owned[c].push_back(test::sceneFrame(160, 120, cases[c].depth, cases[c].mono, t, {}, kSigma, 5));
            frames[c].push_back(owned[c].back().get());
        }
        ASSERT_TRUE(render(frames[c], cpu[c], kSigma)) << cases[c].name;
    }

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

    std::vector<Image> leased(std::size(cases));
    std::vector<int64_t> lanes(std::size(cases), -1);
    std::vector<bool> rendered(std::size(cases), false);
    for (size_t c = 0; c < std::size(cases); ++c)
        rendered[c] = render(frames[c], leased[c], kSigma, use, &lanes[c]);
    const bool context = manager->slotHasContext(0);
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);

    EXPECT_TRUE(context);  // the render leased the device and set its context up with set B
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        ASSERT_TRUE(rendered[c]);
        EXPECT_EQ(lanes[c] > 0, cases[c].motionOnDevice) << lanes[c];
        EXPECT_TRUE(samePlanes(cpu[c], leased[c]));
    }
}

}  // namespace
}  // namespace brelka
