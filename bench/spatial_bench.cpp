// The CPU spatial filter stage on a 1920 x 1080 RGB frame (8-bit, Gaussian noise of sigma
// 8 on a smooth scene) on every core: each worker thread takes tiles from one shared tile
// tree with its own scratch stack, as the filtering jobs do. The counter `fps` is frames
// per second of wall time. Arguments: the filter mode of the three planes (3 "Normal",
// 4 "High" with block matching, whose frame pattern analysis runs first in every frame,
// as in the render). The plane filter of one 1920 x 1080 plane in each mode (mode 4 without
// block matching, which the device road does not run) runs on one CPU thread (filterChannelSpatial) and on the machine's OpenCL
// device (filterPlaneGPU; PoCL's CPU device where there is no other), side by side.
#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/stage_context.h"
#include "engine/profile/render/cpu_tile_filter.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/render_scene.h"
#include "engine/filter/spatial/gpu_plane_filter.h"
#include "engine/filter/spatial/spatial_filter.h"
#include "engine/filter/spatial/spatial_noise_levels.h"

#include "bench/support/gpu_road.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace brelka;

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
constexpr float kSigma = 8.0f;

void noisyFrame(Image& frame) {
    frame.Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false);
    std::mt19937 engine(5);
    std::normal_distribution<float> gauss(0.0f, kSigma);
    for (int p = 0; p < 3; ++p) {
        auto* samples = frame.planeAs<uint8_t>(p);
        for (int64_t y = 0; y < kHeight; ++y)
            for (int64_t x = 0; x < kWidth; ++x) {
                const float v = 60.0f + 0.05f * static_cast<float>(x) + 20.0f * p +
                                25.0f * std::sin(0.05f * static_cast<float>(x + y)) + gauss(engine);
                samples[y * kWidth + x] = static_cast<uint8_t>(std::clamp(std::lrint(v), 0L, 255L));
            }
    }
}

// An instance ready for the spatial stage in filter mode 3 or 4.
struct StageInstance {
    explicit StageInstance(int64_t mode) : profile(test::whiteNoiseProfile(kSigma, 1, false)) {
        settings = factoryDefaultSettings();
        settings.spatialQualityMode = mode == 4 ? 1 : 0;
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        ready = instance.deriveNoiseModel() && instance.derivePlaneParameters(true);
        instance.applyChannelGains(false);
        instance.ensureScratchStacks(3);
    }
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    bool ready = false;
};

void BM_SpatialStage(benchmark::State& state) {
    StageInstance stage(state.range(0));
    if (!stage.ready) {
        state.SkipWithError("instance not ready");
        return;
    }
    FilterInstance& instance = stage.instance;
    const UserFilterParameters& settings = stage.settings;

    Image source, destination;
    noisyFrame(source);
    destination.Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false);
    const int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::unique_ptr<GrowingMemoryStack>> stacks;
    for (int w = 0; w < workers; ++w) stacks.push_back(std::make_unique<GrowingMemoryStack>());

    double analysisSeconds = 0.0;
    for (auto _ : state) {
        HeapTileTree tree;
        tree.frameWidth = tree.regionWidth = kWidth;
        tree.frameHeight = tree.regionHeight = kHeight;
        tree.tileWidth = tree.tileHeight = instance.tileSize();
        tree.overlap = instance.tileOverlap();
        tree.minPaddedSize = 48;
        tree.buildLevels();
        tree.prepareForTaking();
        instance.beginJob();
        StageContext context;
        createSpatialStageContext(context, source, settings.spatialQualityMode, instance.tileOverlap(), false);
        const auto analysisStart = std::chrono::steady_clock::now();
        analyseFramePatterns(instance.stageRun(), source, false, instance.scratchStacks(), workers, context.patterns());
        analysisSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - analysisStart).count();
        std::vector<std::thread> threads;
        for (int w = 1; w < workers; ++w)
            threads.emplace_back([&, w] {
                filterTilesOnCpu(instance.stageRun(&context), source, nullptr, destination, {}, false, tree, *stacks[w]);
            });
        filterTilesOnCpu(instance.stageRun(&context), source, nullptr, destination, {}, false, tree, *stacks[0]);
        for (std::thread& t : threads) t.join();
        benchmark::DoNotOptimize(destination.plane(0));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["analysis_ms"] = 1000.0 * analysisSeconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["workers"] = workers;
    state.counters["tile"] = static_cast<double>(instance.tileSize());
}
// The frame pattern analysis of mode 4 alone. Argument: its threads (0: every core).
void BM_FramePatterns(benchmark::State& state) {
    StageInstance stage(4);
    if (!stage.ready) {
        state.SkipWithError("instance not ready");
        return;
    }
    FilterInstance& instance = stage.instance;
    Image source;
    noisyFrame(source);
    SADAnalysis analysis;
    const int64_t threads = state.range(0) > 0 ? state.range(0) : std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        analyseFramePatterns(instance.stageRun(), source, false, instance.scratchStacks(), threads, analysis);
        benchmark::DoNotOptimize(analysis.levelHigh[1][0]);
    }
}
BENCHMARK(BM_FramePatterns)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_SpatialStage)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One plane of the frame on the 0..255 scale, its noise values and the settings of a mode.
struct PlaneCase {
    explicit PlaneCase(int64_t mode) {
        Image frame;
        noisyFrame(frame);
        const auto* samples = frame.planeAs<uint8_t>(0);
        plane.assign(samples, samples + kWidth * kHeight);
        writeSpatialNoiseLevels(noise, kSigma);
        settings.mode = mode;
        settings.levelCount = 5;
        for (int l = 0; l < kMaxPlaneLevels; ++l) {
            settings.noiseScale[l] = 1.0f;
            settings.reduction[l] = 1.0f;
        }
    }
    std::vector<float> plane;
    NoiseParameters noise;
    PlaneFilterSettings settings;
};

void BM_PlaneFilterCPU(benchmark::State& state) {
    const PlaneCase c(state.range(0));
    GrowingMemoryStack stack;
    BufferSet buffers(stack);
    std::vector<float> out(c.plane.size());
    for (auto _ : state) {
        const bool stopped = filterChannelSpatial(
            {c.plane.data(), nullptr, kWidth, kHeight, c.settings, c.noise, LevelRect{0, 0, kWidth, kHeight}},
            out.data(), nullptr, SpatialFilterOptions{}, nullptr, 0.0f, buffers);
        benchmark::DoNotOptimize(stopped);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlaneFilterCPU)->ArgName("mode")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaneFilterGPU(benchmark::State& state) {
    const PlaneCase c(state.range(0));
    bench::GPURoad road("spatial benchmark");
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUApi& api = road.api();
    {
        GrowingMemoryStackGPU stack(&api);
        const uint64_t bytes = c.plane.size() * sizeof(float);
        GPUBuffer in{nullptr, 0, 2}, out{nullptr, 0, 2};
        GPUBufferGroup planes(stack, 0xBE0C0101, {{&in, bytes}, {&out, bytes}});
        api.memcpyHtoD(c.plane.data(), in.buffer, in.byteOffset(), bytes);
        const GPUPlaneFilterContext context = makeGPUPlaneFilterContext(api, stack, kWidth * kHeight);
        for (auto _ : state) {
            const bool stopped = filterPlaneGPU({in, GPUBuffer{}, kWidth, kHeight, 0, c.settings, c.noise}, out, {},
                                                nullptr, context, nullptr);
            benchmark::DoNotOptimize(stopped);
            api.synchronize();
        }
        planes.release();
        stack.releaseAll();
    }
}
BENCHMARK(BM_PlaneFilterGPU)->ArgName("mode")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
