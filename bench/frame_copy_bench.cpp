// The frame copies between a host layer and the engine's planar image at 1920 x 1080: host
// to image (CopyAEToImage) and image to host (CopyImageRectToAE), 8-bit and float, on one
// thread and on every render thread. bytes_per_second counts the host layer's bytes.
#include "engine/core/image.h"
#include "engine/runtime/thread_counts.h"
#include "host/frame_copy.h"

#include <benchmark/benchmark.h>

#include <random>
#include <thread>
#include <vector>

namespace brelka {
namespace {

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;

// A layer of random samples: bytes for 8-bit, floats in 0..1 for float.
std::vector<uint8_t> hostLayer(ImageBitDepth depth) {
    const int64_t sampleBytes = depth == ImageBitDepth::Float ? 4 : 1;
    std::vector<uint8_t> bytes(size_t(kWidth * kHeight * 4 * sampleBytes));
    std::mt19937 random(1);
    if (depth == ImageBitDepth::Float) {
        auto* f = reinterpret_cast<float*>(bytes.data());
        for (size_t i = 0; i < bytes.size() / 4; ++i) f[i] = float(random() % 1000) / 999.0f;
    } else {
        for (uint8_t& b : bytes) b = uint8_t(random());
    }
    return bytes;
}

void setThreads(benchmark::State& state) {
    setRenderThreads(state.range(1) == 0 ? int64_t(std::thread::hardware_concurrency()) : state.range(1));
}

void HostToImage(benchmark::State& state) {
    const ImageBitDepth depth = ImageBitDepth(state.range(0));
    setThreads(state);
    const std::vector<uint8_t> layer = hostLayer(depth);
    const int64_t rowbytes = kWidth * 4 * bytesPerSample(depth);
    Image image;
    for (auto _ : state) {
        CopyAEToImage(layer.data(), kWidth, kHeight, 0, 0, rowbytes, depth, ImageGamma::AsDelivered, 0, &image, false);
        benchmark::DoNotOptimize(image.plane(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(layer.size()));
}

void ImageToHost(benchmark::State& state) {
    const ImageBitDepth depth = ImageBitDepth(state.range(0));
    setThreads(state);
    std::vector<uint8_t> layer = hostLayer(depth);
    const int64_t rowbytes = kWidth * 4 * bytesPerSample(depth);
    Image image;
    CopyAEToImage(layer.data(), kWidth, kHeight, 0, 0, rowbytes, depth, ImageGamma::AsDelivered, 0, &image, false);
    for (auto _ : state) {
        CopyImageRectToAE(&image, &image, 0, 0, kWidth, kHeight, layer.data(), rowbytes, kHeight, false);
        benchmark::DoNotOptimize(layer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(layer.size()));
}

// Arguments: depth code (0 8-bit, 2 float), threads (0: every hardware thread).
BENCHMARK(HostToImage)->ArgNames({"depth", "threads"})->ArgsProduct({{0, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageToHost)->ArgNames({"depth", "threads"})->ArgsProduct({{0, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brelka
