// The filtering jobs of the editor and the preview: whole frames through the spatial stage
// driver, with bounded retries when a device fails, cancellation, the job slot shared with
// the render, and results that do not depend on the number of workers.
#include "engine/profile/render/filter_jobs.h"

#include "engine/core/image.h"
#include "engine/runtime/thread_counts.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/support/manager_harness.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/render_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace brelka {
namespace {

constexpr float kSigma = 8.0f;

// An instance with a white-noise profile, and a noisy frame of the render scene.
struct Job {
    explicit Job(int64_t width = 300, int64_t height = 220) : profile(test::whiteNoiseProfile(kSigma)) {
        settings = factoryDefaultSettings();
        settings.temporalFilterOn = 0;
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        noisy = test::sceneFrame(width, height, ImageBitDepth::UInt8, false, 0, {}, kSigma, 7);
        clean = test::sceneFrame(width, height, ImageBitDepth::UInt8, false, 0, {}, 0.0f, 7);
    }
    int filter(Image& out, TileNoiseImages noise = {}) {
        FilterFramesRequest request;
        request.source = noisy.get();
        request.destination = &out;
        request.destinationBitDepth = ImageBitDepth::UInt8;
        request.noiseImages = noise;
        return filterFrames(instance, request);
    }
    double gain(const Image& out) const { return test::psnr(out, *clean) - test::psnr(*noisy, *clean); }

    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    std::unique_ptr<Image> noisy, clean;
};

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

TEST(FilterJobs, FramesBelow48PixelsAndProfilesNotBuilt) {
    Job job(47, 1000);
    Image out;
    EXPECT_EQ(job.filter(out), 0);
    Image copy;
    ASSERT_TRUE(copy.Allocate(10, 10, ImageBitDepth::UInt8, false));
    EXPECT_EQ(filterOutputImage(job.instance, *job.noisy, copy, 0), 1);
    EXPECT_TRUE(samePlanes(copy, *job.noisy)) << "an exact copy";

    test::LogCapture log;
    DeviceNoiseProfile unbuilt;
    job.instance.setProfile(&unbuilt);
    Image untouched;
    EXPECT_EQ(job.filter(untouched), 0);
    EXPECT_EQ(filterOutputImage(job.instance, *job.noisy, untouched, 0), 0);
    EXPECT_FALSE(untouched.allocated()) << "nothing allocated";
    EXPECT_EQ(log.texts(), (std::vector<std::string>(2, "Warning: calling filter without initialized profile.")));
}

TEST(FilterJobs, OneThreadWithoutDevicesFiltersEveryTileOnTheCallingThread) {
    Threads one(1);
    Job job;
    Image out;
    ASSERT_EQ(job.filter(out), 1);
    EXPECT_TRUE(job.instance.jobThreads().empty()) << "no job thread started";
    EXPECT_FALSE(job.instance.gpuFailed());
    // Every tile of the 2 x 1 tree was filtered: each half of the frame gained.
    const int64_t half = job.noisy->width() / 2;
    for (int64_t left : {int64_t{0}, half}) {
        const double before = test::rmsDifference(*job.noisy, *job.clean, 0, left, 0, half, job.noisy->height());
        const double after = test::rmsDifference(out, *job.clean, 0, left, 0, half, job.noisy->height());
        EXPECT_LT(after, 0.8 * before) << left;
    }

    // The preview of one request filters alike, in its own sample type, with the fourth
    // plane when asked.
    Image preview;
    ASSERT_TRUE(preview.Allocate(4, 4, ImageBitDepth::Float, false));
    ASSERT_EQ(filterOutputImage(job.instance, *job.noisy, preview, 1), 1);
    EXPECT_EQ(preview.bitDepth(), ImageBitDepth::Float);
    EXPECT_EQ(preview.width(), job.noisy->width());
    EXPECT_GT(test::psnr(preview, *job.clean), test::psnr(*job.noisy, *job.clean) + 1.0);
}

TEST(FilterJobs, SeveralWorkersGiveTheResultOfOne) {
    Job job;
    job.settings.spatialQualityMode = 1;  // with the block-matching stage and its analysis
    Image images[2][4];
    for (int run = 0; run < 2; ++run) {
        Threads threads(run == 0 ? 1 : 4);
        ASSERT_EQ(job.filter(images[run][0], {&images[run][1], &images[run][2], &images[run][3]}), 1);
    }
    EXPECT_GT(job.gain(images[0][0]), 1.0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(samePlanes(images[0][k], images[1][k])) << k;
        EXPECT_EQ(images[1][k].width(), job.noisy->width());
    }
    EXPECT_EQ(images[1][1].bitDepth(), ImageBitDepth::Float);
}

TEST(FilterJobs, ACancelDuringThePassGivesZero) {
    Threads two(2);
    Job job;
    // The worker cancels the job after its own tiles are done.
    static EngineJobTable cancelling = engineJobTable();
    cancelling[static_cast<size_t>(EngineJobKind::SpatialStage)] = [](EngineJobThread& worker) {
        const bool ok = runSpatialStageJob(worker);
        worker.instance->requestCancel();
        return ok;
    };
    job.instance.setJobTable(cancelling);
    Image out;
    EXPECT_EQ(job.filter(out), 0);
    job.instance.setJobTable(engineJobTable());
    job.instance.clearCancel();
    EXPECT_EQ(job.filter(out), 1);
}

TEST(FilterJobs, AJobWaitsForTheRenderOfItsInstance) {
    Job job;
    static std::atomic<bool> release{false};
    static std::atomic<bool> renderEnded{false};
    static EngineJobTable held = engineJobTable();
    held[static_cast<size_t>(EngineJobKind::RenderFrame)] = [](EngineJobThread& render) {
        while (!release.load()) std::this_thread::yield();
        const bool ok = runRenderFrameJob(render);
        renderEnded.store(true);
        return ok;
    };
    release = false;
    renderEnded = false;
    job.instance.setJobTable(held);
    Image* frames[] = {job.noisy.get()};
    Image rendered, filtered;
    ASSERT_TRUE(startRenderJob(job.instance, frames, &rendered, 1));
    std::atomic<bool> sawRenderEnded{false};
    std::thread editor([&] {
        FilterFramesRequest request;
        request.source = job.noisy.get();
        request.destination = &filtered;
        // The destination is allocated after the job took the slot.
        const int result = filterFrames(job.instance, request);
        sawRenderEnded = renderEnded.load();
        EXPECT_EQ(result, 1);
    });
    for (int i = 0; i < 1000 && !filtered.allocated(); ++i) std::this_thread::yield();
    EXPECT_FALSE(filtered.allocated()) << "the job started while the render ran";
    release = true;
    EXPECT_TRUE(waitRenderJob(job.instance));
    editor.join();
    EXPECT_TRUE(sawRenderEnded.load());
    job.instance.setJobTable(engineJobTable());
    // Both outputs are the spatial filter of the same frame.
    EXPECT_TRUE(samePlanes(rendered, filtered));
    EXPECT_GT(job.gain(filtered), 1.0);
}

// A context factory whose first `failures` device set-ups fail.
class FailingFactory final : public test::FakeContextFactory {
public:
    explicit FailingFactory(int failures) : left(failures) {}
    GPUKernelLimits* createContext(int32_t backEnd, uint8_t device) override {
        ++calls;
        failCreateContext = left-- > 0;
        return FakeContextFactory::createContext(backEnd, device);
    }
    std::atomic<int> left;
    std::atomic<int> calls{0};
};

// The GPU layer started with one fake OpenCL device for the scope.
class OneFakeDevice {
public:
    explicit OneFakeDevice(FailingFactory& factory) {
        GpuLayerComponents components;
        components.factory = &factory;
        components.backEnds.push_back(GPUBackEndEntry{
            kGPUBackEndOpenCL, [](std::string*, bool&) { return true; },
            [] { return std::unique_ptr<GPUApi>(new test::FakeGPUApi(kGPUBackEndOpenCL, test::devicesNamed({"Fake"}))); }});
        previous_ = setGpuLayerComponents(std::move(components));
        devices = initGpuLayer("filter jobs test");
    }
    ~OneFakeDevice() {
        shutDownGpuLayer();
        setGpuLayerComponents(std::move(previous_));
    }
    int devices = 0;

private:
    GpuLayerComponents previous_;
};

TEST(FilterJobs, ADeviceFailureRepeatsThePassAndPersistingOnesEndOnTheCpu) {
    Threads two(2);
    Job job;
    Image reference;
    ASSERT_EQ(job.filter(reference), 1);
    for (int failures : {1, 100}) {
        SCOPED_TRACE(failures);
        FailingFactory factory(failures);
        OneFakeDevice layer(factory);
        ASSERT_EQ(layer.devices, 1);
        GPUDeviceSettings all;
        all.use[0] = 1;
        all.recount();
        gpuLayerManager()->applySettings(all);
        job.instance.deviceSelection() = all;
        test::LogCapture log;
        Image out;
        EXPECT_EQ(job.filter(out), 1);
        EXPECT_TRUE(job.instance.gpuFailed()) << "the failed attempt stays recorded";
        EXPECT_TRUE(samePlanes(out, reference)) << "the last attempt's frame";
        // A failure in the first lease only: the second attempt leases the device. A
        // persisting one: at most three leases, then the last attempt on the CPU alone.
        if (failures == 1) EXPECT_EQ(factory.calls.load(), 2);
        else EXPECT_LE(factory.calls.load(), 3);
    }
}

TEST(FilterJobs, TheLeaseCarriesTheInstancesGpuOnlyChoice) {
    Threads four(4);
    Job job;
    FailingFactory factory(0);
    OneFakeDevice layer(factory);
    ASSERT_EQ(layer.devices, 1);
    GPUDeviceSettings all;
    all.use[0] = 1;
    all.recount();
    gpuLayerManager()->applySettings(all);
    job.instance.deviceSelection() = all;
    Image out;
    // GPUs alone: as many workers as devices held, so no job thread.
    job.instance.setGpuOnlyChoice(true);
    ASSERT_EQ(job.filter(out), 1);
    EXPECT_TRUE(job.instance.jobThreads().empty());
    // With a CPU share: the configured threads.
    job.instance.setGpuOnlyChoice(false);
    ASSERT_EQ(job.filter(out), 1);
    EXPECT_EQ(job.instance.jobThreads().size(), 3u);
    EXPECT_FALSE(job.instance.gpuFailed());
}

TEST(FilterJobs, PreviewRectanglesAlignToTheInstancesTileSize) {
    Job job;
    UserFilterParameters fewBands = factoryDefaultSettings();
    fewBands.temporalFilterOn = 0;
    for (float& b : fewBands.bandReduction) b = 0.0f;
    fewBands.sharpeningOn = 0;
    fewBands.detailEnhanceOn = 0;
    std::vector<int64_t> sizes;
    for (UserFilterParameters* settings : {&job.settings, &fewBands}) {
        job.instance.setSettings(settings);
        for (const bool mode4 : {false, true}) {
            SCOPED_TRACE(mode4);
            const int64_t size = previewBlockSize(job.instance, mode4);
            ASSERT_TRUE(job.instance.derivePlaneParameters(mode4));
            EXPECT_EQ(size, job.instance.tileSize());
            sizes.push_back(size);
        }
    }
    EXPECT_EQ(sizes[1], 256) << "all five levels";
    EXPECT_EQ(sizes[3], 256);
    EXPECT_LT(sizes[2], sizes[0]) << "fewer bands, smaller tiles";
    FilterInstance unset;
    EXPECT_EQ(previewBlockSize(unset, false), 0);
}

}  // namespace
}  // namespace brelka
