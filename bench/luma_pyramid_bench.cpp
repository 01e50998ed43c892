// The motion search's detail pyramid of a 1920 x 1080 frame: the CPU's luma picture and
// detail pyramid beside the device's luma fill and pyramid on the machine's OpenCL device
// (PoCL's CPU device where there is no other), in one run, and the filter context's pyramid
// of a frame that is on the device already. Milliseconds per frame.
#include "engine/filter/gpu_filter_context.h"
#include "engine/filter/gpu_memory_planning.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_support_launchers.h"
#include "engine/runtime/memory_stack.h"

#include "bench/support/gpu_road.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace brelka;

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;

// An 8-bit frame of smooth structure plus noise.
std::unique_ptr<Image> makeFrame(uint32_t seed) {
    auto f = std::make_unique<Image>();
    f->Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false);
    std::mt19937 engine(seed);
    std::normal_distribution<float> noise(0.0f, 10.0f);
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < kWidth * kHeight; ++i) {
            const float v = 128.0f + 80.0f * std::sin(0.01f * static_cast<float>(i % kWidth) + p) + noise(engine);
            f->planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
    f->InvalidateHashes();
    return f;
}

const Image& frame() {
    static const std::unique_ptr<Image> image = makeFrame(5);
    return *image;
}

struct Levels {
    MotionGeometry geometry;
    std::array<PaddedPlane, kMotionMaxLevels> planes{};
    std::vector<std::vector<uint8_t>> memory;

    Levels() {
        setMotionPyramidGeometry(geometry, frame(), 2, 0, false);
        setDetailPlaneGeometry(geometry, planes);
        for (int64_t l = 0; l < geometry.levelCount; ++l) {
            memory.emplace_back(static_cast<size_t>(planes[l].sizeBytes), uint8_t{0});
            planes[l].attach(memory.back().data());
        }
    }
};

void BM_LumaPyramidCPU(benchmark::State& state) {
    Levels levels;
    GrowingMemoryStack stack;
    for (auto _ : state) {
        buildLumaPicture(frame(), levels.planes[0]);
        buildDetailPyramid(std::span(levels.planes.data(), static_cast<size_t>(levels.geometry.levelCount)), stack);
        benchmark::DoNotOptimize(levels.memory[0].data());
    }
}
BENCHMARK(BM_LumaPyramidCPU)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame's planes are on the device already (the upload belongs to the frame cache).
void BM_LumaPyramidGPU(benchmark::State& state) {
    bench::GPURoad road("Luma pyramid benchmark");
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUApi& api = road.api();
    Levels levels;
    std::vector<GPUBufferHandle> buffers;
    std::array<GPUBuffer, 3> planes{};
    const uint64_t planeBytes = kWidth * kHeight;
    for (int p = 0; p < 3; ++p) {
        buffers.push_back(api.mallocGPU(planeBytes));
        api.memcpyHtoD(frame().plane(p), buffers.back(), 0, planeBytes);
        planes[static_cast<size_t>(p)] = GPUBuffer{buffers.back(), 0, 0};
    }
    std::vector<GPULumaPlane> device;
    for (int64_t l = 0; l < levels.geometry.levelCount; ++l) {
        const PaddedPlane& plane = levels.planes[l];
        buffers.push_back(api.mallocGPU(static_cast<uint64_t>(plane.sizeBytes)));
        device.push_back({buffers.back(), plane.origin - levels.memory[l].data(), static_cast<uint32_t>(plane.stride),
                          static_cast<uint32_t>(plane.width), static_cast<uint32_t>(plane.height)});
    }
    buffers.push_back(api.mallocGPU(static_cast<uint64_t>(levels.planes[0].sizeBytes)));
    const GPUBufferHandle scratch = buffers.back();
    // One pyramid before timing: PoCL builds its kernels for each launch size on first use.
    launchLumaFillA(planes, device[0]);
    buildDeviceDetailPyramid(device, scratch);
    api.synchronize();
    for (auto _ : state) {
        launchLumaFillA(planes, device[0]);
        buildDeviceDetailPyramid(device, scratch);
        api.synchronize();
    }
    for (GPUBufferHandle b : buffers) api.freeGPU(b);
}
BENCHMARK(BM_LumaPyramidGPU)->Unit(benchmark::kMillisecond)->UseRealTime();

// Through the filter context: a frame set of three frames whose planes stay in the
// whole-frame grid, and two luma slots, so that every request in turn misses its slot and
// runs the fill and the pyramid from the device planes.
void BM_LumaPyramidContext(benchmark::State& state) {
    bench::GPURoad road("Luma pyramid benchmark");
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUManager& manager = *gpuLayerManager();
    const std::array<std::unique_ptr<Image>, 3> frames = {makeFrame(5), makeFrame(6), makeFrame(7)};
    const Image* neighbours[] = {frames[1].get(), frames[2].get()};
    GPUFrameSetRequest request;
    request.frameSet = makeFrameSetDesc(*frames[0], neighbours, 0);
    request.deviceMemory = uint64_t{1} << 30;
    request.api = &road.api();
    request.stack = manager.currentMemoryStack();
    request.limits = manager.currentKernelLimits();
    request.settings.yCacheMode = 0;  // two luma slots for the three frames
    {
        GPUFilterContext context;
        context.beginFrame(request);
        context.beginMotionStage();
        // One round before timing: the uploads and PoCL's first builds of each launch size.
        for (const auto& f : frames) {
            GPULumaPyramid pyramid = context.getLumaPyramid(*f);
            context.releaseLuma(pyramid, 1);
        }
        road.api().synchronize();
        size_t next = 0;
        for (auto _ : state) {
            GPULumaPyramid pyramid = context.getLumaPyramid(*frames[next]);
            context.releaseLuma(pyramid, 1);
            road.api().synchronize();
            next = (next + 1) % frames.size();
        }
        state.counters["fills"] = static_cast<double>(context.lumaFills());
        context.endStage(GPUFilterContext::kMotionStage);
        context.endFrame();
        context.destroyContents();
    }
}
BENCHMARK(BM_LumaPyramidContext)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
