// Motion estimation and compensation of one 1920 x 1080 8-bit RGB neighbour against its
// central frame: a textured scene with Gaussian noise (sigma 4), the neighbour moved by
// (+5.5, -3.25) pixels. `Cached` is the steady state of consecutive renders, both frames'
// analyses already in the cache (block search and synthesis only); `WithAnalysis` analyses
// both frames again every iteration (luma, detail pyramid, block means). The argument is the
// configured CPU thread count (the synthesis runs its three planes in parallel from 2).
// `PassA` is the block search alone for the same neighbour: the CPU's estimation (analyses
// cached, one thread) beside the device search on the machine's OpenCL device (PoCL's CPU
// device where there is no other), both frames' detail pyramids already on the device.
// `PassBGPU` is the device's compensated planes of that neighbour from given level-0 blocks.
#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/motion/gpu_motion_pass.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/motion/motion_estimation.h"
#include "engine/filter/motion/motion_noise_floor.h"

#include "bench/support/gpu_road.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace brelka;

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
constexpr int kStacks = 4;

class BenchInstance : public MotionInstance {
public:
    const ValidatedSettings& filterSettings() override { return settings; }
    const MotionNoiseFloors& motionNoiseFloors() override { return floors; }
    uint64_t noiseProfileHash() override { return profileHash; }
    void blockNoiseLevels(const float*, const float*, const float*, int64_t count, int64_t, float* out) override {
        std::fill(out, out + count, 1.0f);
    }
    int64_t cpuThreadCount() override { return threads; }

    ValidatedSettings settings;
    MotionNoiseFloors floors;
    uint64_t profileHash = 1;
    int64_t threads = 1;
};

// A smooth picture from a few plane waves, sampled at (x - dx, y - dy), with noise.
std::unique_ptr<Image> scene(double dx, double dy, uint32_t seed) {
    struct Wave {
        double fx, fy, phase;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Wave> waves;
    for (int i = 0; i < 12; ++i) {
        const double angle = unit(random) * 3.14159265, f = 6.2831853 / (8.0 + 32.0 * unit(random));
        waves.push_back({f * std::cos(angle), f * std::sin(angle), 6.2831853 * unit(random)});
    }
    std::mt19937 noiseRandom(seed);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    auto frame = std::make_unique<Image>();
    frame->Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false);
    for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) {
            double v = 0.0;
            for (const Wave& w : waves) v += std::sin(w.fx * (x - dx) + w.fy * (y - dy) + w.phase);
            const float base = static_cast<float>(128.0 + 9.0 * v);
            for (int p = 0; p < 3; ++p)
                frame->planeAs<uint8_t>(p)[y * kWidth + x] =
                    static_cast<uint8_t>(std::clamp(std::lround(base + noise(noiseRandom)), 0l, 255l));
        }
    frame->InvalidateHashes();
    return frame;
}

struct Scene {
    std::unique_ptr<Image> central = scene(0.0, 0.0, 1);
    std::unique_ptr<Image> neighbour = scene(5.5, -3.25, 2);
};

const Scene& sharedScene() {
    static const Scene s;
    return s;
}

// A compensator on `threads` threads over the shared scene's central frame (its noise floors
// estimated first) and its neighbour.
struct Compensation {
    explicit Compensation(int64_t threads) : stacks(std::make_unique<GrowingMemoryStack[]>(kStacks)) {
        instance.threads = threads;
        estimateMotionNoiseFloor(*scene.central, instance.floors, stacks[0]);
        compensator = std::make_unique<MotionCompensator>(nullptr, instance, 0.2f);
    }
    // One pass over the neighbour; the count of compensated neighbours.
    int once() {
        const Image* neighbours[] = {scene.neighbour.get()};
        Image* outputs[] = {&output};
        return compensator->compensateNeighbours(neighbours, outputs, *scene.central, 0, false, 0,
                                                 std::span(&result, 1), {}, std::span(stacks.get(), kStacks));
    }

    const Scene& scene = sharedScene();
    BenchInstance instance;
    std::unique_ptr<GrowingMemoryStack[]> stacks;
    std::unique_ptr<MotionCompensator> compensator;
    Image output;
    NeighbourMotionResult result;
};

void run(benchmark::State& state, bool reanalyse) {
    Compensation c(state.range(0));
    if (c.once() != 1) state.SkipWithError("compensation failed");
    for (auto _ : state) {
        if (reanalyse) ++c.instance.profileHash;  // new cache keys: both frames are analysed again
        benchmark::DoNotOptimize(c.once());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["meanVectorX"] = c.result.meanVectorX;
    state.counters["meanVectorY"] = c.result.meanVectorY;
}

void BM_Cached(benchmark::State& state) { run(state, false); }
void BM_WithAnalysis(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_Cached)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WithAnalysis)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The compensator's estimation without the synthesis.
class EstimateOnly : public NeighbourMotionSteps {
public:
    bool estimate(MotionCompensator& compensator, const FrameAnalysis& neighbour, const FrameAnalysis& central,
                  std::span<MotionBlock* const> blocks, int64_t neighbourIndex, int64_t topLevel) override {
        return estimateNeighbourMotion(compensator, neighbour, central, blocks, neighbourIndex, topLevel);
    }
    bool synthesise(MotionCompensator&, const Image&, Image&, const MotionBlock*, int64_t, int64_t,
                    NeighbourMotionResult&, GrowingMemoryStack&) override {
        return true;
    }
    void dampFit(NeighbourMotionResult&) override {}
};

void BM_PassACPU(benchmark::State& state) {
    Compensation c(1);
    EstimateOnly steps;
    c.compensator->setSteps(&steps);
    if (c.once() != 1) state.SkipWithError("estimation failed");
    for (auto _ : state) benchmark::DoNotOptimize(c.once());
}
BENCHMARK(BM_PassACPU)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PassAGPU(benchmark::State& state) {
    const Scene& s = sharedScene();
    bench::GPURoad road("Motion benchmark");
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUApi& api = road.api();
    BenchInstance instance;
    GrowingMemoryStack stack;
    estimateMotionNoiseFloor(*s.central, instance.floors, stack);
    MotionGeometry g;
    setMotionPyramidGeometry(g, *s.central, 1, 0, false);
    const size_t levels = static_cast<size_t>(g.levelCount);
    std::vector<GPUBufferHandle> buffers;
    const auto allocate = [&](uint64_t bytes) {
        buffers.push_back(api.mallocGPU(bytes));
        return buffers.back();
    };
    // Both pyramids, built once from the frames' planes.
    const auto pyramid = [&](const Image& frame) {
        std::array<PaddedPlane, kMotionMaxLevels> planes{};
        setDetailPlaneGeometry(g, planes);
        std::vector<GPULumaPlane> out;
        for (size_t l = 0; l < levels; ++l)
            out.push_back({allocate(static_cast<uint64_t>(planes[l].sizeBytes)),
                           kMotionBorder * planes[l].stride + kMotionBorder, static_cast<uint32_t>(planes[l].stride),
                           static_cast<uint32_t>(planes[l].width), static_cast<uint32_t>(planes[l].height)});
        std::array<GPUBuffer, 3> source{};
        for (int p = 0; p < 3; ++p) {
            source[static_cast<size_t>(p)] = GPUBuffer{allocate(kWidth * kHeight), 0, 0};
            api.memcpyHtoD(frame.plane(p), source[static_cast<size_t>(p)].buffer, 0, kWidth * kHeight);
        }
        launchLumaFillA(source, out[0]);
        buildDeviceDetailPyramid(out, allocate(static_cast<uint64_t>(planes[0].sizeBytes)));
        return out;
    };
    const std::vector<GPULumaPlane> central = pyramid(*s.central), neighbour = pyramid(*s.neighbour);
    const std::vector<uint64_t> noiseStarts =
        blockMeanStarts(std::span(g.blocksX.data(), levels), std::span(g.blocksY.data(), levels));
    const std::vector<float> noise(static_cast<size_t>(noiseStarts.back()), 1.0f);
    const std::vector<uint64_t> recordStarts = motionRecordStarts(g);
    DeviceMotionSearch search;
    search.central = central;
    search.neighbour = neighbour;
    search.noise = GPUBuffer{allocate(noise.size() * 4), 0, 2};
    api.memcpyHtoD(noise.data(), search.noise.buffer, 0, noise.size() * 4);
    search.records = GPUBuffer{allocate(recordStarts.back() * 4), 0, 2};
    // One search before timing: PoCL builds its kernels for each launch size on first use.
    searchDeviceMotion(instance, g, search, g.levelCount - 1);
    api.synchronize();
    for (auto _ : state) {
        searchDeviceMotion(instance, g, search, g.levelCount - 1);
        api.synchronize();
    }
    for (GPUBufferHandle b : buffers) api.freeGPU(b);
}
BENCHMARK(BM_PassAGPU)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pass B's compensated planes of the same neighbour on the device, from the level-0 blocks of
// a moved grid: per plane the windowed sums (H), with argument 1 also their normalisation
// by the weight plane (K; its reciprocals made once, as in a run) and the compensated block
// means (B).
void BM_PassBGPU(benchmark::State& state) {
    const Scene& s = sharedScene();
    bench::GPURoad road("Motion benchmark");
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUApi& api = road.api();
    MotionGeometry g;
    setMotionPyramidGeometry(g, *s.central, 1, 0, false);
    std::vector<GPUBufferHandle> buffers;
    const auto allocate = [&](uint64_t bytes) {
        buffers.push_back(api.mallocGPU(bytes));
        return buffers.back();
    };
    const int64_t count = g.blocksX[0] * g.blocksY[0];
    // Level-0 blocks moved as the scene moves, every block reliable.
    std::vector<MotionBlock> blocks(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        MotionBlock& b = blocks[static_cast<size_t>(i)];
        b.x = static_cast<int32_t>(motionBlockOrigin(i % g.blocksX[0], kWidth));
        b.y = static_cast<int32_t>(motionBlockOrigin(i / g.blocksX[0], kHeight));
        b.vectorX = -5.5f;
        b.vectorY = 3.25f;
        b.reliable = 1;
    }
    const GPUBufferHandle records = allocate(blocks.size() * sizeof(MotionBlock));
    api.memcpyHtoD(blocks.data(), records, 0, blocks.size() * sizeof(MotionBlock));
    const std::vector<float> centralMeans(static_cast<size_t>(count), 128.0f);
    const GPUBufferHandle means = allocate(centralMeans.size() * 4);
    api.memcpyHtoD(centralMeans.data(), means, 0, centralMeans.size() * 4);
    const GPUBuffer compensatedMeans{allocate(centralMeans.size() * 4), 0, 2};
    std::array<GPUCompensatedPlane, 3> planes{};
    const GPUBufferHandle blend = allocate(uint64_t{kWidth} * kHeight * 8);
    for (int p = 0; p < 3; ++p) {
        GPUCompensatedPlane& plane = planes[static_cast<size_t>(p)];
        plane.neighbour = allocate(kWidth * kHeight);
        api.memcpyHtoD(s.neighbour->plane(p), plane.neighbour, 0, kWidth * kHeight);
        plane.output = allocate(kWidth * kHeight);
        plane.blend = blend;
        plane.records = records;
        plane.centralMeans = means;
        plane.width = static_cast<uint32_t>(kWidth);
        plane.height = static_cast<uint32_t>(kHeight);
        plane.blocksX = static_cast<uint32_t>(g.blocksX[0]);
        plane.blocksY = static_cast<uint32_t>(g.blocksY[0]);
    }
    const bool whole = state.range(0) != 0;
    bool reciprocalsReady = false;  // as in a run: the first plane makes them
    const auto once = [&] {
        for (const GPUCompensatedPlane& plane : planes) {
            launchCoreKernelH(plane);
            if (!whole) continue;
            launchCoreKernelK(plane, reciprocalsReady);
            reciprocalsReady = true;
            launchCoreKernelB(plane, compensatedMeans);
        }
        api.synchronize();
    };
    once();  // PoCL builds its kernels for each launch size on first use
    for (auto _ : state) once();
    for (GPUBufferHandle b : buffers) api.freeGPU(b);
}
BENCHMARK(BM_PassBGPU)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
