// Block-matching stage on a 1920 x 1080 float plane: the plane filter of one channel (both
// passes), the pattern analysis with the contrast levels, and the block cost kernels at
// each vector width.
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/system_info.h"
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/block_matching/sad_filter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace brelka;

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;

// A repeating texture with noise, so that blocks find real matches.
std::vector<float> texturedPlane() {
    std::vector<float> plane(static_cast<size_t>(kWidth * kHeight));
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x)
            plane[y * kWidth + x] = 100.0f + 20.0f * std::sin(0.7f * x + 0.3f * y) +
                                    12.0f * std::sin(0.25f * x - 0.6f * y) + noise(random);
    return plane;
}

void BM_FilterPlane(benchmark::State& state) {
    GrowingMemoryStack stack;
    SADFilter stage(kWidth, kHeight, stack);
    const std::vector<float> plane = texturedPlane();
    std::vector<float> out(plane.size());
    SADAnalysis analysis;
    analysis.reset();
    stage.analysePatterns(plane.data(), plane.data(), kWidth, kHeight, 0, analysis);
    for (auto _ : state) {
        stage.filterPlane(plane.data(), plane.data(), out.data(), 0, analysis, 1.0f, 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth * kHeight) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterPlane)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the threads of the analysis (0: every core).
void BM_AnalysePatterns(benchmark::State& state) {
    GrowingMemoryStack stack;
    SADFilter stage(kWidth, kHeight, stack);
    const int64_t threads = state.range(0) > 0 ? state.range(0) : std::max(1u, std::thread::hardware_concurrency());
    stage.setThreads(threads);
    const std::vector<float> plane = texturedPlane();
    SADAnalysis analysis;
    for (auto _ : state) {
        analysis.reset();
        stage.analysePatterns(plane.data(), plane.data(), kWidth, kHeight, 0, analysis);
        benchmark::DoNotOptimize(analysis.levelHigh[1][0]);
    }
}
BENCHMARK(BM_AnalysePatterns)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One block against every candidate of a row of a 1920-wide plane, per table.
template <int N>
void BM_Sad(benchmark::State& state) {
    KernelFeatures features;
    features.vector = state.range(0) > 0;
    features.avx = features.avx2 = state.range(0) > 1;
    const MotionKernelTable table = makeMotionKernelTable(features);
    std::vector<uint8_t> plane(static_cast<size_t>(kWidth * (N + 1)));
    std::mt19937 random(2);
    for (auto& v : plane) v = static_cast<uint8_t>(random());
    const auto sad = N == 16 ? table.sad16 : table.sad32;
    for (auto _ : state) {
        uint32_t total = 0;
        for (int64_t x = 0; x + N <= kWidth; ++x) total += sad(plane.data(), plane.data() + x, kWidth);
        benchmark::DoNotOptimize(total);
    }
    state.counters["SAD/s"] = benchmark::Counter(static_cast<double>(kWidth - N + 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_TEMPLATE(BM_Sad, 16)->ArgName("width")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_TEMPLATE(BM_Sad, 32)->ArgName("width")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
