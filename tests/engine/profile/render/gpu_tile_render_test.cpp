// The spatial stage on the machine's OpenCL device (PoCL's CPU device, accepted) against the
// CPU road: whole frames through the render and the filtering jobs, with the device beside
// the CPU workers and on its own; frames too small for a device tile; a device failure in the
// middle of a frame. On the Metal road (BRELKA_TEST_GPU_ROAD=metal) the device is a stand-in
// Metal device over PoCL's.
#include "engine/core/image.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/filter_jobs.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/render_scene.h"
#include "engine/runtime/thread_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace brelka {
namespace {

constexpr float kSigma = 10.0f;

// The configured filter threads for a scope.
struct Threads {
    explicit Threads(int64_t count) : previous(filterThreads()) { setFilterThreads(count); }
    ~Threads() { setFilterThreads(previous); }
    int64_t previous;
};

bool samePlanes(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bitDepth() != b.bitDepth()) return false;
    for (int p = 0; p < a.colourPlaneCount(); ++p)
        if (std::memcmp(a.plane(p), b.plane(p), static_cast<size_t>(a.planeBytes())) != 0) return false;
    return true;
}

// A sample on the 0..255 scale.
double sampleAt(const Image& image, int plane, size_t i) {
    switch (image.bitDepth()) {
        case ImageBitDepth::UInt8: return image.planeAs<uint8_t>(plane)[i];
        case ImageBitDepth::UInt16: return image.planeAs<uint16_t>(plane)[i] / 257.0;
        default: return image.planeAs<float>(plane)[i];
    }
}

// Mean absolute difference of the colour planes (0..255 scale); `b` null: against zero.
double meanDifference(const Image& a, const Image* b) {
    double sum = 0.0;
    int64_t count = 0;
    const auto n = static_cast<size_t>(a.width() * a.height());
    for (int p = 0; p < a.colourPlaneCount(); ++p)
        for (size_t i = 0; i < n; ++i) {
            sum += std::abs(sampleAt(a, p, i) - (b != nullptr ? sampleAt(*b, p, i) : 0.0));
            ++count;
        }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The GPU layer on PoCL for the suite, every device of the road in use.
class GpuTileRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        road_ = new test::RenderRoad("GPU tile render test");
        all_ = road_->devices();
    }
    static void TearDownTestSuite() {
        delete road_;
        road_ = nullptr;
    }
    void SetUp() override {
        if (!road_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }

    inline static test::RenderRoad* road_ = nullptr;
    inline static GPUDeviceSettings all_;
};

struct Case {
    const char* name;
    ImageBitDepth depth;
    bool mono;
    bool mix;
    bool lumaOnly;
    bool gpuOnly;
};

// One frame's spatial filter with these settings; `devices` false: the CPU alone.
struct Frame {
    Frame(const Case& c, int64_t width, int64_t height) : profile(test::whiteNoiseProfile(kSigma)) {
        settings = factoryDefaultSettings();
        settings.temporalFilterOn = 0;
        settings.mixWithOriginalOn = c.mix ? 1 : 0;
        settings.mixAmount = 0.6f;
        settings.channelMixAmount[1] = 0.5f;
        settings.colourMode = c.lumaOnly ? 1 : 0;
        noisy = test::sceneFrame(width, height, c.depth, c.mono, 0, {}, kSigma, 11);
        clean = test::sceneFrame(width, height, c.depth, c.mono, 0, {}, 0.0f, 11);
        gpuOnly = c.gpuOnly;
    }
    void prepare(FilterInstance& instance, bool devices) {
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        if (devices) instance.deviceSelection() = selection;
        instance.setGpuOnlyChoice(devices && gpuOnly);
    }
    bool render(Image& out, bool devices) {
        FilterInstance instance;
        prepare(instance, devices);
        Image* frames[] = {noisy.get()};
        if (!startRenderJob(instance, frames, &out, 0)) return false;
        const bool ok = waitRenderJob(instance);
        failed = instance.gpuFailed();
        return ok;
    }
    int filter(Image& out, bool devices, TileNoiseImages noise = {}) {
        FilterInstance instance;
        prepare(instance, devices);
        FilterFramesRequest request;
        request.source = noisy.get();
        request.destination = &out;
        request.destinationBitDepth = noisy->bitDepth();
        request.noiseImages = noise;
        request.lumaOnly = settings.colourMode == 1;
        const int result = filterFrames(instance, request);
        failed = instance.gpuFailed();
        return result;
    }

    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    GPUDeviceSettings selection;
    std::unique_ptr<Image> noisy, clean;
    bool gpuOnly = false;
    bool failed = false;
};

// `deviceOnly`: the device took every tile (so the output differs from the CPU's somewhere).
void expectClose(const Frame& f, const Image& cpu, const Image& gpu, bool deviceOnly) {
    const double cpuPsnr = test::psnr(cpu, *f.clean), gpuPsnr = test::psnr(gpu, *f.clean);
    EXPECT_NEAR(gpuPsnr, cpuPsnr, 0.1) << "PSNR against the clean frame";
    EXPECT_LE(meanDifference(cpu, &gpu), 0.1);
    if (deviceOnly) {
        EXPECT_FALSE(samePlanes(cpu, gpu)) << "the device filtered the tiles";
    }
}

const Case kCases[] = {
    {"Rgb8WithCpuWorkers", ImageBitDepth::UInt8, false, false, false, false},
    {"Rgb8GpuOnly", ImageBitDepth::UInt8, false, false, false, true},
    {"Mono16GpuOnly", ImageBitDepth::UInt16, true, false, false, true},
    {"Rgb16MixWithCpuWorkers", ImageBitDepth::UInt16, false, true, false, false},
    {"RgbFloatMixGpuOnly", ImageBitDepth::Float, false, true, false, true},
    {"MonoFloatGpuOnly", ImageBitDepth::Float, true, false, false, true},
    {"Rgb8LumaOnlyMixWithCpuWorkers", ImageBitDepth::UInt8, false, true, true, false},
};

class GpuTileRenderCases : public GpuTileRender, public ::testing::WithParamInterface<Case> {};

TEST_P(GpuTileRenderCases, DeviceFramesComeWithinTheToleranceOfTheCpuRoad) {
    const Case& c = GetParam();
    Threads two(2);
    Frame f(c, 560, 150);
    f.selection = all_;
    Image cpu, gpu;
    ASSERT_TRUE(f.render(cpu, false));
    ASSERT_TRUE(f.render(gpu, true));
    EXPECT_FALSE(f.failed);
    // With CPU workers beside it the device takes the frame's large tile only when it comes
    // first; in the GPU-only cases the device filters every tile.
    expectClose(f, cpu, gpu, c.gpuOnly);
    if (!c.mix && !c.lumaOnly) {
        EXPECT_GT(test::psnr(cpu, *f.clean), test::psnr(*f.noisy, *f.clean) + 1.0);
    }
    if (c.gpuOnly) {
        Image again;
        ASSERT_TRUE(f.render(again, true));
        EXPECT_TRUE(samePlanes(gpu, again)) << "GPU only: the same output bit for bit";
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, GpuTileRenderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(GpuTileRender, FilterJobsWithLumaNoiseImagesFollowTheCpuRoad) {
    Threads two(2);
    const Case c{"8-bit RGB, luma only", ImageBitDepth::UInt8, false, false, true, true};
    Frame f(c, 560, 150);
    f.selection = all_;
    Image noiseCpu[3], noiseGpu[3];
    for (Image* set : {noiseCpu, noiseGpu})
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(set[k].Allocate(560, 150, ImageBitDepth::Float, true));
    Image cpu, gpu;
    ASSERT_EQ(f.filter(cpu, false, {&noiseCpu[0], &noiseCpu[1], &noiseCpu[2]}), 1);
    ASSERT_EQ(f.filter(gpu, true, {&noiseGpu[0], &noiseGpu[1], &noiseGpu[2]}), 1);
    EXPECT_FALSE(f.failed);
    expectClose(f, cpu, gpu, true);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(meanDifference(noiseCpu[k], &noiseGpu[k]), 0.1);
        EXPECT_GT(meanDifference(noiseGpu[k], nullptr), 1.0) << "the removed noise";
    }
}

TEST_F(GpuTileRender, AFrameSmallerThanADeviceTileStaysOnTheCpu) {
    Threads two(2);
    const Case c{"8-bit RGB", ImageBitDepth::UInt8, false, false, false, true};
    Frame f(c, 200, 96);
    f.selection = all_;
    Image cpu, gpu;
    ASSERT_TRUE(f.render(cpu, false));
    ASSERT_TRUE(f.render(gpu, true));
    EXPECT_FALSE(f.failed);
    EXPECT_TRUE(samePlanes(cpu, gpu));
}

TEST_F(GpuTileRender, AFailedLaunchRepeatsThePassWhole) {
    Threads two(2);
    const Case c{"8-bit RGB, GPU only", ImageBitDepth::UInt8, false, false, false, true};
    Frame f(c, 560, 150);
    f.selection = all_;
    Image reference, cpu;
    ASSERT_TRUE(f.render(reference, true));
    ASSERT_TRUE(f.render(cpu, false));
    {
        // One launch in the middle of the frame fails: the attempt is repeated whole.
        test::LogCapture log;
        test::FailedLaunches injector(road_->road(), 200, 1);
        Image out;
        ASSERT_TRUE(f.render(out, true));
        EXPECT_EQ(injector.failures(), 1);
        EXPECT_TRUE(samePlanes(out, reference)) << "no half-filtered tile";
    }
}

// Last in the suite: the device is disabled for the rest of the layer's life.
TEST_F(GpuTileRender, ADeviceThatKeepsFailingIsDisabledAndTheRenderEndsOnTheCpu) {
    Threads two(2);
    const Case c{"8-bit RGB, GPU only", ImageBitDepth::UInt8, false, false, false, true};
    Frame f(c, 560, 150);
    f.selection = all_;
    Image cpu;
    ASSERT_TRUE(f.render(cpu, false));
    test::LogCapture log;
    test::FailedLaunches injector(road_->road(), 1, -1);
    Image out;
    ASSERT_TRUE(f.render(out, true));
    EXPECT_TRUE(samePlanes(out, cpu)) << "the last attempt on the CPU alone";
    EXPECT_EQ(gpuLayerManager()->settings().use[road_->firstDevice()], 0) << "the device is disabled";
    bool disabled = false;
    for (const std::string& text : log.texts())
        disabled = disabled || text.find("Too many GPU errors, disabling the use of") != std::string::npos;
    EXPECT_TRUE(disabled);
}

}  // namespace
}  // namespace brelka
