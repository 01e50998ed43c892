// Renders a 1920 x 1080 clip of the synthetic camera through the plug-in module in the host
// stand-in, as a host plays it: frame after frame, each render checking out the frames its
// window needs. The instance filters with the generic profile and the default settings at
// temporal radius 1 or 2, in the 8-bit or the float pixel format. items_per_second is the
// rendered frames per second (input hashing of the stand-in is off, so the figure is the
// effect's). With opencl 1 the preferences accept PoCL's CPU device, select every OpenCL
// device and process on the GPU alone (the OpenCL road).
//
// EngineRender renders the same clip with the same profile and settings through the engine
// alone (the render job on the engine's images, no host, no frame copies), in the same run:
// beside HostRender it shows what the host road adds to the engine's own render.
// `frame_ms` is the engine's own measure of its render. Both report `cpu_ms`, the CPU time
// of every thread of the process per frame: on a busy machine, where the wall times swing,
// HostRender's cpu_ms less EngineRender's is the work the host road adds.
#include "engine/core/image.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_frame.h"
#include "engine/runtime/thread_counts.h"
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

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace brelka {
namespace {

namespace api = platform::hostapi;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kClipFrames = 12;

// The clip's noisy frames, planar.
const std::vector<synthetic::PlanarFrame>& noisyFrames() {
    static const std::vector<synthetic::PlanarFrame> frames = [] {
        std::vector<synthetic::PlanarFrame> noisy;
        for (int k = 0; k < kClipFrames; ++k) {
            const synthetic::PlanarFrame scene = synthetic::testScene(kWidth, kHeight, k);
            noisy.push_back(synthetic::addCameraNoise(scene, synthetic::kGenericCameraModel, 500 + uint64_t(k)));
        }
        return noisy;
    }();
    return frames;
}

const standin::MemoryClip& noisyClip() {
    static const standin::MemoryClip clip = [] {
        std::vector<standin::Frame> frames;
        for (const synthetic::PlanarFrame& frame : noisyFrames()) frames.push_back(synthetic::toHostFrame(frame));
        return standin::MemoryClip(std::move(frames));
    }();
    return clip;
}

// The CPU time of every thread of the process so far, in milliseconds.
double processCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

const DeviceNoiseProfile& profile() {
    static const DeviceNoiseProfile generic = [] {
        DeviceNoiseProfile p;
        std::string error;
        if (!synthetic::buildGenericProfile(synthetic::ScanKind::Progressive, p, error)) std::abort();
        return p;
    }();
    return generic;
}

// The "GPUDevices" text selecting every device the GPU layer finds with CPU devices accepted.
std::string allDevicesText() {
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer("host render benchmark");
    std::vector<std::string> names;
    if (GPUManager* manager = gpuLayerManager()) names = manager->deviceDisplayNames();
    shutDownGpuLayer();
    deinitGPUSubsystem();
    setAcceptCPUOpenCLDevices(false);
    GPUDeviceSettings settings;
    for (size_t i = 0; i < names.size() && i < settings.use.size(); ++i) settings.use[i] = 1;
    settings.recount();
    return names.empty() ? std::string() : formatGPUDeviceSettings(settings, names);
}

void HostRender(benchmark::State& state) {
    const api::PixelFormat format = state.range(0) == 8 ? api::kPixelFormatArgb8 : api::kPixelFormatArgbFloat;
    const int32_t radius = int32_t(state.range(1));
    const standin::MemoryClip& clip = noisyClip();

    // The module's application layer keeps its settings in a folder of this run, removed
    // when the benchmark ends.
    struct SettingsFolder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("brelka-bench-" + std::to_string(getpid()));
        SettingsFolder() { std::filesystem::create_directories(path); }
        ~SettingsFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } settings;
    setenv("Ts5PR_QX_PATH", settings.path.c_str(), 1);
    if (state.range(2) != 0) {
        const std::string devices = allDevicesText();
        if (devices.empty()) {
            state.SkipWithError("no OpenCL device on this machine");
            return;
        }
        std::ofstream(settings.path / "Settings.ini")
            << "[General]\nAcceptCPUOpenCLDevices=1\nGPUDevices=\"" << devices << "\"\nUseOnlyGPU=1\n";
    }

    standin::HostConfig config;
    config.renderFormat = format;
    config.checkInputs = false;
    standin::Host host(config);
    host.loadModule(BRELKA_MODULE_PATH);
    if (!host.globalSetup().ok() || !host.paramsSetup().ok()) {
        state.SkipWithError("the module's global setup failed");
        return;
    }
    {
        UserFilterParameters settingsRecord = defaultFilterSettings().settings;
        settingsRecord.temporalFilterOn = 1;
        settingsRecord.temporalRadius = radius;
        std::unique_ptr<standin::EffectInstance> instance = host.createInstance(clip, standin::ClipTiming{});
        if (!instance->resetup(synthetic::instanceRecord(profile(), settingsRecord)).ok()) {
            state.SkipWithError("the instance did not take its record");
            return;
        }
        standin::Frame out(instance->outputWidth(), instance->outputHeight(), 8, false);
        // One untimed render fills the window, so every timed render is a sequential one.
        instance->render(0, 0, &out);
        int32_t frame = 1;
        const double cpuStart = processCpuMilliseconds();
        for (auto _ : state) {
            if (!instance->render(frame, 0, &out).ok()) {
                state.SkipWithError("a render failed");
                break;
            }
            frame = frame + 1 < kClipFrames ? frame + 1 : 0;
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
        state.counters["cpu_ms"] =
            (processCpuMilliseconds() - cpuStart) / double(std::max<int64_t>(state.iterations(), 1));
        instance->setdown();
    }
    host.globalSetdown();
    host.unloadModule();
}
// The clip's frames as the engine's images (8-bit, or converted to float by the engine).
std::vector<std::unique_ptr<Image>> engineFrames(ImageBitDepth depth) {
    std::vector<std::unique_ptr<Image>> images;
    for (const synthetic::PlanarFrame& frame : noisyFrames()) {
        auto bytes = std::make_unique<Image>();
        bytes->Allocate(frame.width, frame.height, ImageBitDepth::UInt8, false);
        for (int p = 0; p < 3; ++p) {
            uint8_t* samples = bytes->planeAs<uint8_t>(p);
            for (size_t i = 0; i < frame.planes[p].size(); ++i)
                samples[i] = uint8_t(std::clamp(std::lrint(frame.planes[p][i]), 0L, 255L));
        }
        bytes->InvalidateHashes();
        if (depth == ImageBitDepth::UInt8) {
            images.push_back(std::move(bytes));
            continue;
        }
        auto converted = std::make_unique<Image>();
        if (!bytes->CropConvert(0, 0, bytes->width(), bytes->height(), *converted, depth)) return {};
        converted->InvalidateHashes();
        images.push_back(std::move(converted));
    }
    return images;
}

void EngineRender(benchmark::State& state) {
    const ImageBitDepth depth = state.range(0) == 8 ? ImageBitDepth::UInt8 : ImageBitDepth::Float;
    const int32_t radius = int32_t(state.range(1));
    std::vector<std::unique_ptr<Image>> clip = engineFrames(depth);
    if (clip.empty()) {
        state.SkipWithError("the frames did not convert");
        return;
    }
    DeviceNoiseProfile noise = profile();
    UserFilterParameters settings = defaultFilterSettings().settings;
    settings.temporalFilterOn = 1;
    settings.temporalRadius = radius;
    FilterInstance instance;
    instance.setProfile(&noise);
    instance.setSettings(&settings);
    Image output;
    // The window the host checks out for a frame: centred on it, kept inside the clip.
    auto render = [&](int32_t frame) {
        const int32_t centre = std::clamp(frame, radius, kClipFrames - 1 - radius);
        std::vector<Image*> window;
        for (int32_t k = centre - radius; k <= centre + radius; ++k) window.push_back(clip[size_t(k)].get());
        return startRenderJob(instance, window, &output, frame) && waitRenderJob(instance);
    };
    // One untimed render first, as in HostRender.
    if (!render(0)) {
        state.SkipWithError("render failed");
        return;
    }
    int32_t frame = 1;
    double frameMs = 0.0;
    const double cpuStart = processCpuMilliseconds();
    for (auto _ : state) {
        if (!render(frame)) {
            state.SkipWithError("render failed");
            break;
        }
        frameMs += double(instance.renderTimes().frame) / 1000.0;
        benchmark::DoNotOptimize(output.plane(0));
        frame = frame + 1 < kClipFrames ? frame + 1 : 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["frame_ms"] = frameMs / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["cpu_ms"] =
        (processCpuMilliseconds() - cpuStart) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(EngineRender)
    ->ArgNames({"bits", "radius"})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Args({32, 1})
    ->Args({32, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

BENCHMARK(HostRender)
    ->ArgNames({"bits", "radius", "opencl"})
    ->Args({8, 1, 0})
    ->Args({8, 2, 0})
    ->Args({32, 1, 0})
    ->Args({32, 2, 0})
    ->Args({8, 1, 1})
    ->Args({8, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace
}  // namespace brelka
