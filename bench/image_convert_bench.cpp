// Conversion of a 1920 x 1080 RGB frame between sample types, in bytes of the source
// frame per second: the whole-frame conversion of the image (CropConvert, three planes),
// and the dithered float output.
#include "engine/core/image.h"
#include "engine/core/sample_convert.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace brelka {
namespace {

// Times two ways of converting a three-plane frame held in Image objects. Both benchmarks allocate
// the source, fill it with a fixed pattern and set up the destination before the loop, so that
// work stays out of the timing. One goes through the image's own CropConvert, the other calls
// WriteFloatRowsDithered plane by plane on raw pointers. Rates count source bytes only, so runs
// with different source types do not compare as pixels per second.
constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;

void fillFrame(Image& image) {
    const int64_t n = kWidth * kHeight;
    for (int p = 0; p < 3; ++p) {
        for (int64_t i = 0; i < n; ++i) {
            // 13 shares no factor with 256, so 256 consecutive samples of a plane hit each level
            // once; 71 shifts the planes apart. For p = 1, i = 15 the sum is 195 + 71 = 266, hence
            // level 10.
            const int level = int((i * 13 + p * 71) % 256);
            switch (image.bitDepth()) {
                case ImageBitDepth::UInt8: image.planeAs<uint8_t>(p)[i] = uint8_t(level); break;
                // 257 stretches 0..255 over the full 16-bit range: 255 * 257 = 65535.
                case ImageBitDepth::UInt16: image.planeAs<uint16_t>(p)[i] = uint16_t(level * 257); break;
                // The fraction gives conversion to integers something to round or dither; the
                // largest sample is 255.3.
                case ImageBitDepth::Float: image.planeAs<float>(p)[i] = float(level) + 0.3f; break;
            }
        }
    }
    image.InvalidateHashes();
}

void BM_ConvertFrame(benchmark::State& state) {
    const auto from = static_cast<ImageBitDepth>(state.range(0));
    const auto to = static_cast<ImageBitDepth>(state.range(1));
    Image source;
    Image destination;
    source.Allocate(kWidth, kHeight, from, false);
    fillFrame(source);
    source.CropConvert(0, 0, kWidth, kHeight, destination, to);  // allocate once
    for (auto _ : state) {
        source.CropConvert(0, 0, kWidth, kHeight, destination, to);
        benchmark::DoNotOptimize(destination.plane(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.ByteSize());
}

void BM_DitheredFrame(benchmark::State& state) {
    const auto to = static_cast<ImageBitDepth>(state.range(0));
    Image source;
    Image destination;
    source.Allocate(kWidth, kHeight, ImageBitDepth::Float, false);
    fillFrame(source);
    destination.Allocate(kWidth, kHeight, to, false);
    for (auto _ : state) {
        for (int p = 0; p < 3; ++p) {
            WriteFloatRowsDithered(source.planeAs<float>(p), source.rowBytes(), destination.plane(p),
                                   to, destination.rowBytes(), kWidth, kHeight);
        }
        benchmark::DoNotOptimize(destination.plane(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.ByteSize());
}

// Arguments: source type, destination type (0 8-bit, 1 16-bit, 2 float).
BENCHMARK(BM_ConvertFrame)
    ->ArgNames({"from", "to"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
// The source is float here, so only the two integer destinations are run.
BENCHMARK(BM_DitheredFrame)->ArgName("to")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brelka
