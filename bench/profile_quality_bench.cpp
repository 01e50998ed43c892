// Quality and speed of the engine's road from a noisy clip to a filtered frame: a noise
// profile built from the area that the uniform-area search chooses in the central frame,
// then the render of consecutive frames with it (temporal radius 2, factory settings, every
// core). Counters: PSNR of the noisy frame, of its render with the area's profile and with a
// profile of the true noise (dB, against the clean frame), and frames per second.
// FrameNoiseEstimate times the render's noise re-estimation of one frame (analyseFrameNoise
// in mode 2 on every core).
//
//   build/release/bench/bench_profile_quality_bench
#include "tests/engine/profile/support/quality_clip.h"

#include "engine/profile/building/block_statistics.h"

#include <benchmark/benchmark.h>

namespace {

using namespace brelka;

// Frames rendered in turn (each window of five shares four frames with the one before).
constexpr int kWindows = 4;

void runQuality(benchmark::State& state, quality::NoiseShape noise) {
    quality::ClipShape clipSetup;
    clipSetup.width = state.range(0);
    clipSetup.height = state.range(1);
    clipSetup.noise = noise;
    const quality::Clip clip(clipSetup, kWindows - 1);

    quality::QualityResult r;
    DeviceNoiseProfile areaProfile, trueProfile;
    if (!quality::buildAreaProfile(clip, areaProfile, r) ||
        !quality::buildTrueProfile(clipSetup, r.width, r.height, trueProfile)) {
        state.SkipWithError("no profile from the chosen area");
        return;
    }
    Image output;
    quality::Renderer(clipSetup, trueProfile).render(clip.window(), output, 100);
    const double truePsnr = quality::psnr(output, *clip.clean);

    quality::Renderer renderer(clipSetup, areaProfile);
    renderer.render(clip.window(), output, 100);
    const double areaPsnr = quality::psnr(output, *clip.clean);

    int64_t t = 1;
    for (auto _ : state) {
        const bool ok = renderer.render(clip.window(t % kWindows), output, 100 + t % kWindows);
        benchmark::DoNotOptimize(ok);
        ++t;
    }
    state.counters["psnr_noisy"] = quality::psnr(clip.central(), *clip.clean);
    state.counters["psnr_after"] = areaPsnr;
    state.counters["psnr_true_noise"] = truePsnr;
    state.counters["area_side"] = static_cast<double>(r.width);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Sigma10(benchmark::State& state) { runQuality(state, {10.0f, 0.0f}); }
void Sigma20(benchmark::State& state) { runQuality(state, {20.0f, 0.0f}); }
void SigmaByBrightness(benchmark::State& state) { runQuality(state, {4.0f, 0.08f}); }

// A frame of four flat bands of brightness (60 to 210) with noise of sigma 10: every block
// takes part in the estimate.
std::unique_ptr<Image> bandedFrame(int64_t width, int64_t height) {
    auto image = std::make_unique<Image>();
    image->Allocate(width, height, ImageBitDepth::UInt8, false);
    std::mt19937 engine(77);
    std::normal_distribution<float> gauss(0.0f, 10.0f);
    for (int p = 0; p < 3; ++p)
        for (int64_t y = 0; y < height; ++y) {
            const float level = 60.0f + 50.0f * static_cast<float>(std::min<int64_t>(4 * y / height, 3));
            for (int64_t x = 0; x < width; ++x)
                image->planeAs<uint8_t>(p)[y * width + x] =
                    static_cast<uint8_t>(std::lrint(std::clamp(level + gauss(engine), 0.0f, 255.0f)));
        }
    image->InvalidateHashes();
    return image;
}

void FrameNoiseEstimate(benchmark::State& state) {
    const auto frame = bandedFrame(state.range(0), state.range(1));
    Image sample;
    frame->CropConvert(0, 0, 256, 256, sample, ImageBitDepth::UInt8);
    DeviceNoiseProfile profile;
    FilterInstance instance;
    instance.setProfile(&profile);
    if (buildProfile(instance, sample, true) != 1 || !instance.deriveNoiseModel()) {
        state.SkipWithError("no profile");
        return;
    }
    float gains[3] = {};
    for (auto _ : state) benchmark::DoNotOptimize(analyseFrameNoise(instance, *frame, nullptr, 2, gains));
    state.counters["gain_y"] = gains[0];
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Sigma10)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sigma20)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SigmaByBrightness)->Args({640, 360})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameNoiseEstimate)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
