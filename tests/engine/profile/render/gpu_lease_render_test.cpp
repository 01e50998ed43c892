// A render that leases the machine's OpenCL device (PoCL's CPU device, accepted): the motion
// compensation of colour and mono frames runs on the device (its 8- and 16-bit compensated
// frames equal the CPU's, its fits agree to float rounding), and the frame is smaller than
// one device tile, so the spatial stage leaves no work to the device; the temporal stage of
// colour frames may run on the device (its own weights), so colour frames come close to the
// CPU road's, and mono frames (their temporal stage on the CPU) equal it bit for bit.
//
// On the panning set with a moving square, with the temporal stage on the device alone, the
// result comes within 1 dB of the CPU road's PSNR against the clean frame, far above the
// noisy input, and holds no ghost of the square where the neighbours hold it; the temporal
// preview on the device reduces the central frame's noise as the CPU's does.
//
// Two instances that render at once share the one device: the instance that finds it held
// by the other's render renders on the CPU.
//
// On the Metal road (BRELKA_TEST_GPU_ROAD=metal) the device is a stand-in Metal device over
// PoCL's.
#include "engine/core/image.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/render/temporal_preview.h"
#include "engine/profile/support/metal_argument_buffers.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/sample_frames.h"
#include "platform/metal/metal_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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

TEST(GpuLeaseRender, ALeasedDeviceLeavesTheFramesOfTheCPURoad) {
    constexpr float kSigma = 12.0f;
    struct Case {
        const char* name;
        ImageBitDepth depth;
        bool mono;
        bool motionOnDevice;
    };
    const Case cases[] = {{"8-bit", ImageBitDepth::UInt8, false, true},
                          {"16-bit", ImageBitDepth::UInt16, false, true},
                          {"mono", ImageBitDepth::UInt8, true, true}};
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

    std::optional<test::RenderRoad> road;
    road.emplace("GPU lease render test");
    if (!road->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    const GPUDeviceSettings use = road->devices();

    std::vector<Image> leased(std::size(cases));
    std::vector<int64_t> lanes(std::size(cases), -1);
    std::vector<bool> rendered(std::size(cases), false);
    for (size_t c = 0; c < std::size(cases); ++c)
        rendered[c] = render(frames[c], leased[c], kSigma, use, &lanes[c]);
    const bool context = gpuLayerManager()->slotHasContext(road->firstDevice());
    road.reset();

    EXPECT_TRUE(context);  // the render leased the device and set its context up with set B
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        ASSERT_TRUE(rendered[c]);
        EXPECT_EQ(lanes[c] > 0, cases[c].motionOnDevice) << lanes[c];
        if (cases[c].mono) {
            EXPECT_TRUE(samePlanes(cpu[c], leased[c]));
        } else {
            EXPECT_GT(test::psnr(leased[c], cpu[c]), 34.0);
        }
    }
}

bool renderSet(std::span<Image* const> frames, Image& output, float sigma, int32_t radius,
            const GPUDeviceSettings& devices = GPUDeviceSettings(), int64_t* deviceIdleSince = nullptr) {
    DeviceNoiseProfile profile = test::whiteNoiseProfile(sigma);
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = radius > 0 ? 1 : 0;
    settings.temporalRadius = std::max(radius, 1);
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    instance.deviceSelection() = devices;
    instance.setGpuOnlyChoice(devices.useOnlyGPU != 0);
    if (!startRenderJob(instance, frames, &output, 100)) return false;
    const bool ok = waitRenderJob(instance);
    if (deviceIdleSince != nullptr) *deviceIdleSince = instance.gpuIdleSince().load();
    return ok;
}

// The temporal preview of the set (the temporal stage alone), on the given devices.
bool preview(std::span<Image* const> frames, Image& output, float sigma, const GPUDeviceSettings& devices) {
    DeviceNoiseProfile profile = test::whiteNoiseProfile(sigma);
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = 1;
    settings.temporalRadius = static_cast<int32_t>(frames.size() / 2);
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    instance.deviceSelection() = devices;
    instance.setGpuOnlyChoice(devices.useOnlyGPU != 0);
    std::vector<float> weights(static_cast<size_t>(frames[0]->width() * frames[0]->height()));
    return renderTemporalPreview(instance, frames, output, weights.data(), nullptr, nullptr);
}

TEST(GpuLeaseRender, ALeasedDeviceRunsTheTemporalStage) {
    const test::RenderRoad road("GPU lease render test");
    if (!road.ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    GPUDeviceSettings use = road.devices();
    use.useOnlyGPU = 1;  // the temporal stage on the device alone

    constexpr int64_t kW = 160, kH = 120;
    const test::SceneMotion motion;
    auto clean = test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, 0, motion, 0.0f, 3);
    for (const float sigma : {10.0f, 20.0f}) {
        SCOPED_TRACE(sigma);
        std::vector<std::unique_ptr<Image>> owned;
        std::vector<Image*> frames;
        for (int64_t t = -2; t <= 2; ++t) {  // the caller's order
            owned.push_back(test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, t, motion, sigma, 3));
            frames.push_back(owned.back().get());
        }
        Image spatial, cpu, leased;
        ASSERT_TRUE(renderSet(frames, spatial, sigma, 0));
        ASSERT_TRUE(renderSet(frames, cpu, sigma, 2));
        int64_t deviceIdleSince = 0;
        ASSERT_TRUE(renderSet(frames, leased, sigma, 2, use, &deviceIdleSince));
        EXPECT_GT(deviceIdleSince, 0);  // the device ran the temporal pass
        const double spatialPsnr = test::psnr(spatial, *clean), cpuPsnr = test::psnr(cpu, *clean),
                     devicePsnr = test::psnr(leased, *clean);
        std::printf("sigma %.0f: noisy %.2f dB, spatial %.2f dB, CPU road %.2f dB, device %.2f dB\n", sigma,
                    test::psnr(*frames[2], *clean), spatialPsnr, cpuPsnr, devicePsnr);
        EXPECT_GE(devicePsnr, spatialPsnr + 1.5);
        EXPECT_GE(devicePsnr, cpuPsnr - 1.0);
        // Around the moving square (where it is now and where it was or will be within the set).
        double left = 0.0, top = 0.0;
        test::objectOrigin(0, motion, kW, kH, left, top);
        const int64_t margin = 8;
        const int64_t x0 = static_cast<int64_t>(left) - 2 * 3 - margin, y0 = static_cast<int64_t>(top) - 2 - margin;
        const int64_t w = motion.objectSize + 2 * (6 + margin), h = motion.objectSize + 2 * (2 + margin);
        for (int p = 0; p < 3; ++p) {
            const double de = test::rmsDifference(leased, *clean, p, x0, y0, w, h);
            const double se = test::rmsDifference(spatial, *clean, p, x0, y0, w, h);
            std::printf("  plane %d near the object: spatial %.2f, CPU %.2f, device %.2f\n", p, se, test::rmsDifference(cpu, *clean, p, x0, y0, w, h), de);
            EXPECT_LE(de, se) << "plane " << p;
        }
        // The temporal preview on the device reduces the central frame's noise as clearly as
        // on the CPU, without a ghost near the square.
        Image cpuPreview, devicePreview;
        ASSERT_TRUE(preview(frames, cpuPreview, sigma, GPUDeviceSettings()));
        ASSERT_TRUE(preview(frames, devicePreview, sigma, use));
        const double noisyPsnr = test::psnr(*frames[2], *clean), cpuPreviewPsnr = test::psnr(cpuPreview, *clean),
                     devicePreviewPsnr = test::psnr(devicePreview, *clean);
        std::printf("  preview: CPU %.2f dB, device %.2f dB\n", cpuPreviewPsnr, devicePreviewPsnr);
        EXPECT_GE(devicePreviewPsnr, cpuPreviewPsnr - 1.0);
        EXPECT_GE(devicePreviewPsnr, noisyPsnr + 2.0);
        for (int p = 0; p < 3; ++p)
            EXPECT_LE(test::rmsDifference(devicePreview, *clean, p, x0, y0, w, h),
                      test::rmsDifference(*frames[2], *clean, p, x0, y0, w, h))
                << "plane " << p;
    }
}

// On the Metal road, a clip of 30 frames rendered one after another (motion and temporal
// stage on the device alone): the kernel sets write finished argument buffers again, so no
// slot ever holds more than its kernel's dispatches in one frame (how many are in flight at
// once inside a frame depends on the machine's load), the device keeps no other buffer from
// frame to frame, and after shutdown no stand-in object or worker thread is left.
TEST(GpuLeaseRender, ThirtyFramesOnMetalMakeNoNewArgumentBuffersOnceSteady) {
    namespace mtl = platform::metal;
    if (test::gpuRoadOfEnvironment() != test::GPURoad::Metal) GTEST_SKIP() << "Metal road only";
    test::RenderRoad road("GPU lease render test");
    if (!road.ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    GPUDeviceSettings use = road.devices();
    use.useOnlyGPU = 1;

    constexpr float kSigma = 12.0f;
    constexpr int64_t kFrames = 30, kW = 160, kH = 120;
    const test::SceneMotion motion;
    std::vector<std::unique_ptr<Image>> clip;
    for (int64_t t = -1; t <= kFrames; ++t)
        clip.push_back(test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, t, motion, kSigma, 17));
    std::vector<int64_t> argumentBuffers, otherBuffers;
    {
        test::ArgumentBufferBound bound;
        for (int64_t f = 0; f < kFrames; ++f) {
            Image* frames[] = {clip[static_cast<size_t>(f)].get(), clip[static_cast<size_t>(f + 1)].get(),
                               clip[static_cast<size_t>(f + 2)].get()};
            Image out;
            int64_t idleSince = 0;
            ASSERT_TRUE(renderSet(frames, out, kSigma, 1, use, &idleSince)) << f;
            EXPECT_GT(idleSince, 0) << "the device ran frame " << f;
            bound.endFrame();
            const test::ArgumentBufferBound::Held held = bound.held();
            EXPECT_EQ(held.overBound, "") << "argument buffers past one frame's dispatches, frame " << f;
            const mtl::testing::Counters counters = mtl::testing::counters();
            ASSERT_EQ(counters.devices.size(), 1u);
            // Every argument buffer made is still held by its slot.
            EXPECT_EQ(counters.devices[0].writeCombinedAllocations, static_cast<int64_t>(held.held)) << "frame " << f;
            argumentBuffers.push_back(counters.devices[0].writeCombinedAllocations);
            otherBuffers.push_back(counters.devices[0].liveBuffers - static_cast<int64_t>(held.held));
        }
    }
    EXPECT_GT(argumentBuffers.front(), 0);
    constexpr size_t kSteady = 4;
    for (size_t f = kSteady; f < otherBuffers.size(); ++f)
        EXPECT_EQ(otherBuffers[f], otherBuffers[kSteady - 1]) << "Metal buffers kept, frame " << f;
    std::printf("argument buffers %lld after frame 1, %lld after frame %zu, %lld after frame %lld\n",
                static_cast<long long>(argumentBuffers.front()), static_cast<long long>(argumentBuffers[kSteady - 1]),
                kSteady, static_cast<long long>(argumentBuffers.back()), static_cast<long long>(kFrames));
    road.shutDown();
    const mtl::testing::Counters after = mtl::testing::counters();
    EXPECT_EQ(after.liveObjects, 0);
    EXPECT_EQ(after.workerThreads, 0);
}

// Holds the first device launch of the filter kernels that any render makes: the launching
// worker waits there, its render holding the lease of its devices, until released (or a
// minute has passed, so that a fault cannot hang the test).
class FirstLaunchHold {
public:
    FirstLaunchHold() {
        previous_ = setGPULaunchObserver([this](int, const GPULaunchSize&, const GPULaunchSize&) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (held_) return;
            held_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, kLimit, [this] { return released_; });
        });
    }
    ~FirstLaunchHold() {
        release();
        setGPULaunchObserver(std::move(previous_));
    }
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kLimit, [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    static constexpr std::chrono::seconds kLimit{60};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    GPULaunchObserver previous_;
};

// Two instances render the panning set at once on the device alone. The first is held at its
// first device launch, so the second finds the device held: its lease gives it no device,
// and it renders on the CPU, the frame of the CPU road bit for bit, with no device pass. The
// first then ends on the device. Both frames are good ones.
TEST(GpuLeaseRender, TheInstanceThatFindsTheDeviceHeldRendersOnTheCPU) {
    std::optional<test::RenderRoad> road;
    road.emplace("GPU lease render test");
    if (!road->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    GPUManager* manager = gpuLayerManager();
    GPUDeviceSettings use = road->devices();
    use.useOnlyGPU = 1;

    constexpr int64_t kW = 160, kH = 120;
    constexpr float kSigma = 10.0f;
    const test::SceneMotion motion;
    auto clean = test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, 0, motion, 0.0f, 3);
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    for (int64_t t = -2; t <= 2; ++t) {
        owned.push_back(test::sceneFrame(kW, kH, ImageBitDepth::UInt8, false, t, motion, kSigma, 3));
        frames.push_back(owned.back().get());
    }
    Image cpu;
    ASSERT_TRUE(renderSet(frames, cpu, kSigma, 2));

    Image first, second;
    bool firstOk = false, secondOk = false, held = false;
    int64_t firstIdleSince = 0, secondIdleSince = -1;
    {
        FirstLaunchHold hold;
        std::thread firstRender([&] { firstOk = renderSet(frames, first, kSigma, 2, use, &firstIdleSince); });
        held = hold.waitUntilHeld();
        if (held) secondOk = renderSet(frames, second, kSigma, 2, use, &secondIdleSince);
        hold.release();
        firstRender.join();
    }
    const int jobsLeft = manager->jobsInProgress();
    road.reset();

    ASSERT_TRUE(held) << "the first render made no device launch";
    ASSERT_TRUE(firstOk);
    ASSERT_TRUE(secondOk);
    EXPECT_EQ(jobsLeft, 0);
    EXPECT_TRUE(samePlanes(second, cpu)) << "the second render did not run on the CPU alone";
    EXPECT_EQ(secondIdleSince, 0);  // no device pass ran for it
    EXPECT_GT(firstIdleSince, 0);   // the device ran the first one's temporal pass
    EXPECT_FALSE(samePlanes(first, cpu));
    EXPECT_GE(test::psnr(first, *clean), test::psnr(cpu, *clean) - 1.0);
}

}  // namespace
}  // namespace brelka
