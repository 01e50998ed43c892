// The render of one 1920 x 1080 RGB frame (8-bit, Gaussian noise of sigma 8 on a textured
// picture panning by sub-pixel steps) through the whole road on every core: motion
// compensation of the neighbours, the temporal stage and the spatial stage, as the host's
// render job runs it. Argument: the temporal radius (1 or 2; 0 renders the spatial stage
// alone). BM_RenderFrameFloat renders float frames of the same values, BM_RenderThreads
// radius 1 on 1, 4, 8 and 15 filter threads. Counters: `fps` (frames per second of wall
// time) and the milliseconds per frame of each stage (`motion_ms`, `temporal_ms`, `spatial_ms`) and of the whole frame (`frame_ms`),
// and the CPU time the whole process spent per frame (`cpu_ms`, every thread's): cpu_ms over
// frame_ms is the number of cores the render had on average.
// The stages' worker-count tuners run as they do in use, so the first iterations try
// smaller worker counts.
//
// Beside it, on the same frames and all cores: BM_FilterFrames (the editor's filtering job,
// filterFrames, on the central frame) and BM_TemporalPreview (renderTemporalPreview on the
// 5-frame set), in frames per second, and BM_AutoFineTune (the automatic fine-tune of the
// profile's band rows over the central frame), in milliseconds per frame.
//
// BM_RenderFrameOpenCL renders radius 1 and 2 with the machine's OpenCL device (PoCL's CPU
// device where there is no other), GPU only; BM_RenderFrameMetal the same on one stand-in
// Metal device over that OpenCL device.
// BM_TemporalStageDevice renders the temporal stage without the spatial one, radius 1 and 2,
// on the CPU and on the OpenCL device alone, side by side in one run.
//
// BM_SpatialStageDevice renders the spatial stage alone (radius 0) of the same frame on every
// core, argument 0 on the CPU only and 1 with the machine's OpenCL device (PoCL's CPU device
// where there is no other) leased beside the CPU workers, side by side in one run.
//
// BM_RenderMemory renders 100 frames of one instance at radius 2 (argument: the width, 960 x 540
// for a run of a minute or so, or 1920 x 1080) and reports the process's resident memory: after
// the first frame (`rss_first_mb`), after the tenth and the fiftieth (`rss_10_mb`, `rss_50_mb`),
// at the end (`rss_end_mb`), the growth over the last fifty frames (`growth_mb`, the steady
// state once the scratch memory has grown to its use) and the process's peak (`peak_mb`, which
// includes the clip's frames and every benchmark run before in the same process).
#include "engine/core/image.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/runtime/thread_counts.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/auto_fine_tune.h"
#include "engine/profile/render/filter_jobs.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/render/temporal_preview.h"
#include "engine/profile/support/render_scene.h"
#include "platform/metal/metal_configuration.h"
#include "platform/process_info.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace brelka;

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
constexpr float kSigma = 8.0f;

// Frame t of the panning picture (8-bit; as float samples of the same values with `asFloat`),
// 1920 x 1080 unless told.
std::unique_ptr<Image> frameAt(int64_t t, bool asFloat = false, int64_t width = kWidth, int64_t height = kHeight) {
    auto frame = std::make_unique<Image>();
    frame->Allocate(width, height, ImageBitDepth::UInt8, false);
    std::mt19937 engine(static_cast<uint32_t>(t + 11));
    std::normal_distribution<float> gauss(0.0f, kSigma);
    const double dx = 0.6 * static_cast<double>(t), dy = 0.35 * static_cast<double>(t);
    for (int p = 0; p < 3; ++p) {
        auto* samples = frame->planeAs<uint8_t>(p);
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                const double u = static_cast<double>(x) + dx, v = static_cast<double>(y) + dy;
                const double clean = 110.0 + 35.0 * std::sin(0.21 * u + 0.10 * v) +
                                     25.0 * std::sin(0.055 * u - 0.13 * v) + 15.0 * p +
                                     18.0 * std::sin(0.41 * u) * std::cos(0.33 * v);
                samples[y * width + x] =
                    static_cast<uint8_t>(std::clamp(std::lrint(clean + gauss(engine)), 0L, 255L));
            }
    }
    frame->InvalidateHashes();
    if (!asFloat) return frame;
    auto floats = std::make_unique<Image>();
    floats->Allocate(width, height, ImageBitDepth::Float, false);
    for (int p = 0; p < 3; ++p)
        std::copy_n(frame->planeAs<uint8_t>(p), width * height, floats->planeAs<float>(p));
    floats->InvalidateHashes();
    return floats;
}

// The CPU time of every thread of the process so far, in milliseconds.
double processCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The render of the frames -radius..radius on `threads` filter threads (0: every core), on
// the devices of `devices` when given (GPU only), with the spatial stage or without.
void renderFrames(benchmark::State& state, int radius, bool asFloat, int64_t threads,
                  const GPUDeviceSettings* devices = nullptr, bool spatial = true) {
    const int64_t cores = static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency()));
    setFilterThreads(threads > 0 ? std::min(threads, cores) : cores);
    DeviceNoiseProfile profile = test::whiteNoiseProfile(kSigma);
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = radius > 0 ? 1 : 0;
    settings.temporalRadius = std::max(radius, 1);
    if (!spatial) settings.spatialFilterOn = 0;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    if (devices != nullptr) {
        instance.deviceSelection() = *devices;
        instance.setGpuOnlyChoice(true);
    }

    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    for (int t = -radius; t <= radius; ++t) owned.push_back(frameAt(t, asFloat));
    for (auto& f : owned) frames.push_back(f.get());
    Image output;

    int64_t position = 1000;
    RenderStageTimes sum;
    const double cpuStart = processCpuMilliseconds();
    for (auto _ : state) {
        // The same frames at the next position: the noise model and the caches stay, as
        // between the frames of a clip.
        if (!startRenderJob(instance, frames, &output, position++) || !waitRenderJob(instance)) {
            state.SkipWithError("render failed");
            return;
        }
        const RenderStageTimes& t = instance.renderTimes();
        sum.motion += t.motion;
        sum.temporal += t.temporal;
        sum.spatial += t.spatial;
        sum.frame += t.frame;
        benchmark::DoNotOptimize(output.plane(0));
    }
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["motion_ms"] = static_cast<double>(sum.motion) / 1000.0 / n;
    state.counters["temporal_ms"] = static_cast<double>(sum.temporal) / 1000.0 / n;
    state.counters["spatial_ms"] = static_cast<double>(sum.spatial) / 1000.0 / n;
    state.counters["frame_ms"] = static_cast<double>(sum.frame) / 1000.0 / n;
    state.counters["cpu_ms"] = (processCpuMilliseconds() - cpuStart) / n;
    state.counters["threads"] = static_cast<double>(instance.cpuThreadCount());
}

void BM_RenderFrame(benchmark::State& state) { renderFrames(state, static_cast<int>(state.range(0)), false, 0); }
// The same render from float frames of the same values.
void BM_RenderFrameFloat(benchmark::State& state) { renderFrames(state, static_cast<int>(state.range(0)), true, 0); }
// Radius 1 on a given number of filter threads.
void BM_RenderThreads(benchmark::State& state) { renderFrames(state, 1, false, state.range(0)); }
// The process's resident memory now, in megabytes (0 where /proc is not there).
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0.0, resident = 0.0;
    if (!(statm >> pages >> resident)) return 0.0;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 100 frames of one instance at radius 2, and the resident memory between them.
void BM_RenderMemory(benchmark::State& state) {
    const int64_t width = state.range(0), height = width * 9 / 16;
    constexpr int radius = 2;
    setFilterThreads(static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency())));
    DeviceNoiseProfile profile = test::whiteNoiseProfile(kSigma);
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = 1;
    settings.temporalRadius = radius;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    // A clip of nine different frames, each render taking the window around its position, so
    // that the instance sees new neighbours as in playback.
    constexpr int clipFrames = 9;
    std::vector<std::unique_ptr<Image>> clip;
    for (int t = 0; t < clipFrames; ++t) clip.push_back(frameAt(t, false, width, height));
    Image output;
    double first = 0.0, tenth = 0.0, fiftieth = 0.0;
    int64_t frame = 0;
    for (auto _ : state) {
        std::vector<Image*> window;
        for (int t = -radius; t <= radius; ++t)
            window.push_back(clip[static_cast<size_t>((frame + t + clipFrames) % clipFrames)].get());
        if (!startRenderJob(instance, window, &output, frame) || !waitRenderJob(instance)) {
            state.SkipWithError("render failed");
            return;
        }
        benchmark::DoNotOptimize(output.plane(0));
        ++frame;
        state.PauseTiming();
        const double now = residentMegabytes();
        if (frame == 1) first = now;
        if (frame == 10) tenth = now;
        if (frame == 50) fiftieth = now;
        state.ResumeTiming();
    }
    const double end = residentMegabytes();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rss_first_mb"] = first;
    state.counters["rss_10_mb"] = tenth;
    state.counters["rss_50_mb"] = fiftieth;
    state.counters["rss_end_mb"] = end;
    state.counters["growth_mb"] = end - fiftieth;
    state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderMemory)->ArgName("width")->Arg(960)->Arg(1920)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// An instance with the noise profile and the factory settings, and the frames -radius..radius.
struct BenchJob {
    explicit BenchJob(int radius) : profile(test::whiteNoiseProfile(kSigma)) {
        setFilterThreads(static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency())));
        settings = factoryDefaultSettings();
        settings.temporalFilterOn = radius > 0 ? 1 : 0;
        settings.temporalRadius = std::max(radius, 1);
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        for (int t = -radius; t <= radius; ++t) owned.push_back(frameAt(t));
        for (auto& f : owned) frames.push_back(f.get());
    }
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
};

void BM_FilterFrames(benchmark::State& state) {
    BenchJob job(0);
    Image output;
    FilterFramesRequest request;
    request.source = job.frames[0];
    request.destination = &output;
    for (auto _ : state) {
        if (filterFrames(job.instance, request) != 1) {
            state.SkipWithError("filterFrames failed");
            return;
        }
        benchmark::DoNotOptimize(output.plane(0));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_TemporalPreview(benchmark::State& state) {
    BenchJob job(2);
    Image output;
    std::vector<float> weights(static_cast<size_t>(kWidth * kHeight));
    for (auto _ : state) {
        if (!renderTemporalPreview(job.instance, job.frames, output, weights.data(), nullptr, nullptr)) {
            state.SkipWithError("renderTemporalPreview failed");
            return;
        }
        benchmark::DoNotOptimize(output.plane(0));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TemporalPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_AutoFineTune(benchmark::State& state) {
    BenchJob job(0);
    const ProfileMatrixSet original = job.profile.matrices;
    for (auto _ : state) {
        // Every pass starts from the same rows, so that each measures the same blocks.
        job.profile.matrices = original;
        job.instance.beginJob();
        if (!autoFineTune(job.instance, *job.frames[0], FineTuneFrame::OtherFrame)) {
            state.SkipWithError("autoFineTune failed");
            return;
        }
        benchmark::DoNotOptimize(job.profile.matrices);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutoFineTune)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The render on the machine's OpenCL device alone (PoCL's CPU device accepted, GPU only).
void renderOnDevices(benchmark::State& state, int radius, bool spatial) {
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer("render benchmark");
    GPUManager* manager = gpuLayerManager();
    if (manager == nullptr || manager->deviceCount() == 0) {
        state.SkipWithError("no OpenCL device on this machine");
    } else {
        GPUDeviceSettings use;
        for (int i = 0; i < manager->deviceCount(); ++i) use.use[static_cast<size_t>(i)] = 1;
        use.recount();
        manager->applySettings(use);
        use.useOnlyGPU = 1;
        renderFrames(state, radius, false, 0, &use, spatial);
    }
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);
}

// The render with its stages on the device: temporal_ms beside BM_RenderFrame's, the CPU stage's.
void BM_RenderFrameOpenCL(benchmark::State& state) { renderOnDevices(state, static_cast<int>(state.range(0)), true); }
BENCHMARK(BM_RenderFrameOpenCL)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same render on one stand-in Metal device ("AMD Radeon Pro Vega 56", wavefront 64, system
// version 12.6) over the same OpenCL device, no OpenCL device accepted as such: beside
// BM_RenderFrameOpenCL, the cost of the Metal road and of the stand-in's translation.
class MetalSystem final : public platform::ProcessInfo {
public:
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {12, 6, 0}; }
};

void BM_RenderFrameMetal(benchmark::State& state) {
    std::unique_ptr<platform::ProcessInfo> previous = platform::setProcessInfo(std::make_unique<MetalSystem>());
    platform::metal::Configuration configuration;
    platform::metal::DeviceDescription device;
    device.name = "AMD Radeon Pro Vega 56";
    device.memoryBytes = 4096ull << 20;
    configuration.devices.push_back(device);
    if (!platform::metal::setConfiguration(configuration)) {
        state.SkipWithError("the Metal stand-in refused the device");
        platform::setProcessInfo(std::move(previous));
        return;
    }
    initGPUSubsystem();
    initGpuLayer("render benchmark");
    GPUManager* manager = gpuLayerManager();
    if (manager == nullptr || manager->backEndDeviceCount(kGPUBackEndMetal) == 0) {
        state.SkipWithError("no OpenCL device under the Metal stand-in");
    } else {
        GPUDeviceSettings use;
        for (int i = 0; i < manager->deviceCount(); ++i) use.use[static_cast<size_t>(i)] = 1;
        use.recount();
        use.useOnlyGPU = 1;
        manager->applySettings(use);
        renderFrames(state, static_cast<int>(state.range(0)), false, 0, &use);
    }
    shutDownGpuLayer();
    deinitGPUSubsystem();
    platform::metal::setConfiguration(platform::metal::Configuration{});
    platform::setProcessInfo(std::move(previous));
}
BENCHMARK(BM_RenderFrameMetal)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// The temporal stage of the frame set (radius 1 and 2) with the spatial filter off, on the CPU
// (device 0) or on the OpenCL device alone (1), side by side in one run: temporal_ms is the
// stage (motion_ms the compensation before it, on the same road).
void BM_TemporalStageDevice(benchmark::State& state) {
    const int radius = static_cast<int>(state.range(0));
    if (state.range(1) != 0) {
        renderOnDevices(state, radius, false);
    } else {
        renderFrames(state, radius, false, 0, nullptr, false);
    }
}
BENCHMARK(BM_TemporalStageDevice)
    ->ArgNames({"radius", "device"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The spatial stage of one frame on the CPU alone (0) or with the OpenCL devices leased (1).
void BM_SpatialStageDevice(benchmark::State& state) {
    const bool device = state.range(0) != 0;
    if (device) {
        setAcceptCPUOpenCLDevices(true);
        initGPUSubsystem();
        initGpuLayer("Render benchmark");
    }
    GPUManager* manager = device ? gpuLayerManager() : nullptr;
    if (device && (manager == nullptr || manager->deviceCount() == 0)) {
        state.SkipWithError("no OpenCL device");
    } else {
        BenchJob job(0);
        if (device) {
            GPUDeviceSettings use;
            for (int i = 0; i < manager->deviceCount(); ++i) use.use[static_cast<size_t>(i)] = 1;
            use.recount();
            manager->applySettings(use);
            job.instance.deviceSelection() = use;
        }
        Image output;
        int64_t position = 1000;
        int64_t spatial = 0;
        for (auto _ : state) {
            if (!startRenderJob(job.instance, job.frames, &output, position++) || !waitRenderJob(job.instance)) {
                state.SkipWithError("render failed");
                break;
            }
            spatial += job.instance.renderTimes().spatial;
            benchmark::DoNotOptimize(output.plane(0));
        }
        const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["spatial_ms"] = static_cast<double>(spatial) / 1000.0 / n;
        state.counters["gpu_failed"] = job.instance.gpuFailed() ? 1.0 : 0.0;
    }
    if (device) {
        shutDownGpuLayer();
        deinitGPUSubsystem();
        setAcceptCPUOpenCLDevices(false);
    }
}
BENCHMARK(BM_SpatialStageDevice)->ArgName("device")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RenderFrameFloat)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RenderThreads)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
