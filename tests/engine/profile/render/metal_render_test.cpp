// Whole renders on stand-in Metal devices (backed by PoCL's device; no OpenCL device is
// accepted, so the Metal devices are the only ones): a clip of 30 frames on one device makes
// no new Metal buffer after the first frames and leaves nothing of the stand-in alive after
// shutdown; two devices of one wavefront width share the work and give the frames of one
// device; command-buffer failures on one device in three successive renders disable it with
// the manager's log lines, and every frame still comes out as the other roads give it.
#include "engine/core/image.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"
#include "engine/gpu/metal/gpu_plane_kernels_metal.h"
#include "engine/gpu/metal/gpu_sad_kernels_metal.h"
#include "engine/gpu/metal/gpu_support_kernels_metal.h"
#include "engine/gpu/metal/metal_kernel_set.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/metal_argument_buffers.h"
#include "engine/profile/support/render_scene.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_testing.h"
#include "platform/process_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brelka {
namespace {

namespace mtl = platform::metal;

constexpr float kSigma = 10.0f;
constexpr int64_t kWidth = 320, kHeight = 180;

class Version12 final : public platform::ProcessInfo {
public:
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {12, 6, 0}; }
};

// For its lifetime: `count` stand-in Metal devices named `name`, system version 12.6, the
// GPU layer started with every device in use. Ends with the layer stopped and the stand-in
// reset.
class MetalDevices {
public:
    MetalDevices(int count, const std::string& name = "AMD Radeon Pro Vega 56") {
#ifdef BRELKA_POCL_CACHE_DIR
        setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
        previous_ = platform::setProcessInfo(std::make_unique<Version12>());
        mtl::testing::reset();
        mtl::Configuration configuration;
        for (int i = 0; i < count; ++i) {
            mtl::DeviceDescription device;
            device.name = name;
            device.memoryBytes = 1024ull << 20;
            configuration.devices.push_back(device);
        }
        if (!mtl::setConfiguration(configuration) || mtl::copyAllDevices().empty()) return;
        initGPUSubsystem();
        initGpuLayer("Metal render test");
        GPUManager* manager = gpuLayerManager();
        if (manager == nullptr || manager->backEndDeviceCount(kGPUBackEndMetal) != count ||
            manager->deviceCount() != count)
            return;
        for (int i = 0; i < count; ++i) selection.use[static_cast<size_t>(i)] = 1;
        selection.recount();
        selection.useOnlyGPU = 1;
        manager->applySettings(selection);
        ready_ = true;
    }
    ~MetalDevices() {
        stop();
        mtl::testing::reset();
        platform::setProcessInfo(std::move(previous_));
    }
    MetalDevices(const MetalDevices&) = delete;
    MetalDevices& operator=(const MetalDevices&) = delete;

    bool ready() const { return ready_; }
    void stop() {
        shutDownGpuLayer();
        deinitGPUSubsystem();
    }

    GPUDeviceSettings selection;

private:
    std::unique_ptr<platform::ProcessInfo> previous_;
    bool ready_ = false;
};

// The clip: a panning scene with a moving square, noise of kSigma.
struct Clip {
    explicit Clip(int64_t frames) : profile(test::whiteNoiseProfile(kSigma)) {
        for (int64_t t = 0; t < frames; ++t) {
            noisy.push_back(test::sceneFrame(kWidth, kHeight, ImageBitDepth::UInt8, false, t, motion, kSigma, 7));
            clean.push_back(test::sceneFrame(kWidth, kHeight, ImageBitDepth::UInt8, false, t, motion, 0.0f, 7));
        }
    }
    test::SceneMotion motion;
    DeviceNoiseProfile profile;
    std::vector<std::unique_ptr<Image>> noisy, clean;
};

// Renders the clip's frames in order through one instance, as a host does: frame k with its
// neighbours k - 1 and k + 1 (the nearest frame at the clip's ends), temporal radius 1. Each
// output goes to `sink` (which may keep it) before the next frame starts.
using FrameSink = std::function<void(int64_t frame, std::unique_ptr<Image> output)>;

bool renderClip(const Clip& clip, const GPUDeviceSettings& devices, const FrameSink& sink,
                const std::function<void(int64_t frame)>& beforeFrame = nullptr) {
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = 1;
    settings.temporalRadius = 1;
    DeviceNoiseProfile profile = clip.profile;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    instance.deviceSelection() = devices;
    instance.setGpuOnlyChoice(devices.useOnlyGPU != 0);
    const auto last = static_cast<int64_t>(clip.noisy.size()) - 1;
    for (int64_t k = 0; k <= last; ++k) {
        Image* frames[] = {clip.noisy[size_t(std::max<int64_t>(k - 1, 0))].get(), clip.noisy[size_t(k)].get(),
                           clip.noisy[size_t(std::min(k + 1, last))].get()};
        if (beforeFrame) beforeFrame(k);
        auto output = std::make_unique<Image>();
        if (!startRenderJob(instance, frames, output.get(), k) || !waitRenderJob(instance)) return false;
        sink(k, std::move(output));
    }
    return true;
}

// The clip's outputs, kept.
using Frames = std::vector<std::unique_ptr<Image>>;
bool renderClip(const Clip& clip, const GPUDeviceSettings& devices, Frames& out,
                const std::function<void(int64_t frame)>& beforeFrame = nullptr) {
    out.clear();
    return renderClip(
        clip, devices, [&](int64_t, std::unique_ptr<Image> image) { out.push_back(std::move(image)); }, beforeFrame);
}

// The argument buffers the kernel sets of context slot `slot` hold.
size_t argumentBuffers(size_t slot) {
    size_t held = 0;
    const auto add = [&](const auto& table) {
        const auto* object = dynamic_cast<const MetalKernelObject*>(table.at(slot));
        if (object == nullptr) return;
        for (size_t k = 0; k < table.at(slot)->kernelCount(); ++k) held += object->kernelSlot(k).argumentBuffers.size();
    };
    add(sadKernelSets());
    add(filterKernelSets());
    add(planeKernelSets());
    add(supportKernelSets());
    return held;
}

bool samePlanes(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bitDepth() != b.bitDepth()) return false;
    for (int p = 0; p < a.colourPlaneCount(); ++p)
        if (std::memcmp(a.plane(p), b.plane(p), static_cast<size_t>(a.planeBytes())) != 0) return false;
    return true;
}

bool sameFrames(const Frames& a, const Frames& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!samePlanes(*a[k], *b[k])) return false;
    return true;
}

// Steady frames make no argument buffers beyond what one frame's dispatches can have in
// flight (how many that is inside a frame depends on the machine's load, so the count may rise
// once after the first frames, but never past that bound), keep no other Metal buffer, and
// leave nothing alive after shutdown.
TEST(MetalRender, ThirtyFramesMakeNoNewBuffersAfterTheFirstAndLeaveNothingAlive) {
    constexpr int64_t kFrames = 30, kWarmUp = 3;
    const Clip clip(kFrames);
    double cpuPsnr = 0.0, metalPsnr = 0.0;
    ASSERT_TRUE(renderClip(clip, GPUDeviceSettings(), [&](int64_t k, std::unique_ptr<Image> out) {
        cpuPsnr += test::psnr(*out, *clip.clean[size_t(k)]) / kFrames;
    }));

    // After each frame, its output dropped (the render pins the output's memory for the
    // device while the image lives).
    std::vector<mtl::testing::DeviceCounters> after;
    std::vector<test::ArgumentBufferBound::Held> arguments;
    {
        MetalDevices devices(1);
        if (!devices.ready()) GTEST_SKIP() << "no OpenCL device under the Metal stand-in";
        test::ArgumentBufferBound bound;
        ASSERT_TRUE(renderClip(clip, devices.selection, [&](int64_t k, std::unique_ptr<Image> out) {
            metalPsnr += test::psnr(*out, *clip.clean[size_t(k)]) / kFrames;
            out.reset();
            bound.endFrame();
            after.push_back(mtl::testing::counters().devices.at(0));
            arguments.push_back(bound.held());
        }));
        EXPECT_GT(argumentBuffers(0), 0u) << "the first context rendered nothing";
        devices.stop();
        const mtl::testing::Counters stopped = mtl::testing::counters();
        EXPECT_EQ(stopped.liveObjects, 0);
        EXPECT_EQ(stopped.workerThreads, 0);
        EXPECT_EQ(stopped.devices.at(0).liveBuffers, 0);
    }
    ASSERT_EQ(after.size(), size_t(kFrames));
    std::printf("argument buffers %zu after frame 1, %zu after frame %lld, %zu after frame %lld; "
                "Metal buffers made %lld, %lld, %lld after frames 1, %lld, %lld (staging buffers of the "
                "transfers among them); live %lld, %lld\n",
                arguments[0].held, arguments[kWarmUp - 1].held, static_cast<long long>(kWarmUp),
                arguments.back().held, static_cast<long long>(kFrames),
                static_cast<long long>(after[0].bufferAllocations),
                static_cast<long long>(after[kWarmUp - 1].bufferAllocations),
                static_cast<long long>(after.back().bufferAllocations), static_cast<long long>(kWarmUp),
                static_cast<long long>(kFrames), static_cast<long long>(after[kWarmUp - 1].liveBuffers),
                static_cast<long long>(after.back().liveBuffers));
    EXPECT_GT(arguments[0].held, 0u) << "the device rendered nothing";
    // The live Metal buffers that are not argument buffers.
    const auto others = [&](size_t k) { return after[k].liveBuffers - static_cast<int64_t>(arguments[k].held); };
    for (int64_t k = 0; k < kFrames; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(arguments[size_t(k)].overBound, "") << "argument buffers past one frame's dispatches";
        if (k > 0) {
            EXPECT_GE(arguments[size_t(k)].held, arguments[size_t(k) - 1].held) << "an argument buffer dropped";
        }
        if (k >= kWarmUp) {
            EXPECT_EQ(others(size_t(k)), others(kWarmUp - 1)) << "Metal buffers kept";
        }
    }
    std::printf("noisy %.2f dB, CPU road %.2f dB, Metal road %.2f dB\n", test::psnr(*clip.noisy[0], *clip.clean[0]),
                cpuPsnr, metalPsnr);
    EXPECT_GT(metalPsnr, cpuPsnr - 1.0);
}

TEST(MetalRender, TwoDevicesShareTheWorkAndGiveTheFramesOfOne) {
    const Clip clip(4);
    Frames one, two;
    {
        MetalDevices devices(1);
        if (!devices.ready()) GTEST_SKIP() << "no OpenCL device under the Metal stand-in";
        ASSERT_TRUE(renderClip(clip, devices.selection, one));
    }
    MetalDevices devices(2);
    ASSERT_TRUE(devices.ready());
    ASSERT_TRUE(renderClip(clip, devices.selection, two));
    EXPECT_GT(argumentBuffers(0), 0u) << "the first device took no work";
    EXPECT_GT(argumentBuffers(1), 0u) << "the second device took no work";
    EXPECT_TRUE(sameFrames(one, two));
}

// A launch refused on the device in the middle of a frame: the attempt repeats (more
// launches than the run without the failure), the frame comes out as without the failure,
// and a failure followed by a good use neither disables the device nor writes to the log.
TEST(MetalRender, ALaunchFailureMidFrameRepeatsTheAttempt) {
    const Clip clip(3);
    MetalDevices devices(1);
    if (!devices.ready()) GTEST_SKIP() << "no OpenCL device under the Metal stand-in";
    Frames reference, failed;
    int64_t encoders = mtl::testing::counters().computeEncoders;
    ASSERT_TRUE(renderClip(clip, devices.selection, reference));
    const int64_t referenceLaunches = mtl::testing::counters().computeEncoders - encoders;
    test::LogCapture log;
    encoders = mtl::testing::counters().computeEncoders;
    ASSERT_TRUE(renderClip(clip, devices.selection, failed, [](int64_t k) {
        if (k == 1) mtl::testing::failDispatches(40, 1, mtl::testing::DispatchFailure::Refused, "Injected failure");
    }));
    mtl::testing::clearInjections();
    const int64_t launches = mtl::testing::counters().computeEncoders - encoders;
    std::printf("launches: %lld without the failure, %lld with it\n", static_cast<long long>(referenceLaunches),
                static_cast<long long>(launches));
    EXPECT_GT(launches, referenceLaunches) << "the frame's attempt did not repeat";
    EXPECT_TRUE(sameFrames(reference, failed));
    EXPECT_EQ(gpuLayerManager()->settings().use[0], 1);
    EXPECT_TRUE(log.texts().empty());
    EXPECT_TRUE(log.fatal.reports().empty());
}

// Every launch on the first device failing from the second frame on: after three failed uses
// the manager disables it with its log lines, and every frame still comes out as the
// remaining road gives it: the other device's (the frames of one device) or, with one
// device, the CPU's (the first frame was the device's).
TEST(MetalRender, ADeviceThatKeepsFailingIsDisabledAndEveryFrameComesOut) {
    const Clip clip(4);
    Frames cpu, oneDevice;
    ASSERT_TRUE(renderClip(clip, GPUDeviceSettings(), cpu));
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        MetalDevices devices(count);
        if (!devices.ready()) GTEST_SKIP() << "no OpenCL device under the Metal stand-in";
        if (count == 1) {
            ASSERT_TRUE(renderClip(clip, devices.selection, oneDevice));
        }
        const std::vector<std::shared_ptr<mtl::Device>> metal = mtl::copyAllDevices();
        test::LogCapture log;
        Frames out;
        ASSERT_TRUE(renderClip(clip, devices.selection, out, [&](int64_t k) {
            if (k == 1)
                mtl::testing::failDispatches(1, -1, mtl::testing::DispatchFailure::Refused, "Injected failure",
                                             metal.at(0).get());
        }));
        mtl::testing::clearInjections();
        EXPECT_EQ(gpuLayerManager()->settings().use[0], 0) << "the device is disabled";
        const std::string name = count == 1 ? "AMD Radeon Pro Vega 56" : "AMD Radeon Pro Vega 56 #1";
        const std::vector<std::string> expected = {
            "Will make 2 more attempt(s) to use '" + name + "'.",
            "Will make 1 more attempt(s) to use '" + name + "'.",
            "Too many GPU errors, disabling the use of '" + name + "' by Brelka Video.",
            std::string("Brelka Video will be using ") + (count == 1 ? "CPU cores" : "the other GPU") +
                " for further processing."};
        const std::vector<std::string> texts = log.texts();
        auto at = texts.begin();
        for (const std::string& line : expected) {
            at = std::find(at, texts.end(), line);
            EXPECT_NE(at, texts.end()) << "missing, or out of order: " << line;
        }
        ASSERT_EQ(out.size(), clip.noisy.size());
        EXPECT_TRUE(samePlanes(*out[0], *oneDevice[0]));
        for (size_t k = 1; k < out.size(); ++k)
            EXPECT_TRUE(samePlanes(*out[k], count == 1 ? *cpu[k] : *oneDevice[k])) << "frame " << k;
        EXPECT_TRUE(log.fatal.reports().empty());
    }
}

}  // namespace
}  // namespace brelka
