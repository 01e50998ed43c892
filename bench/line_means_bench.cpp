// The box means along slanted lines (boxAlongLines on a line set that is neither rows nor
// columns, zero outside the plane as the spatial filter asks), single-threaded on a
// 256 x 256 float plane (a spatial tile). Names read `LineMeans/<angle in degrees>/<radius>`;
// `LineMeansPlain` runs the plain one-line-at-a-time form beside it. Lines step one column
// per sample up to 45 and from 135 degrees, one row per sample between (45 and 135 are the
// spatial filter's diagonals, on the column side). `TileBoxMeans/<kind>` times the level
// loop's other box means on the same plane. `bytes_per_second` counts one plane read and
// one written per run; `of_memcpy` is that rate over memcpy's on a plane of the same size,
// timed in the same iteration so that the machine's load cancels out.
#include "engine/filter/planes/box_filters.h"
#include "engine/filter/planes/box_filters_p.h"
#include "engine/filter/planes/line_set.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace brelka;
using Clock = std::chrono::steady_clock;

constexpr int64_t kSide = 256;
constexpr int64_t kPlaneFloats = kSide * kSide;
constexpr int64_t kPlaneBytes = kPlaneFloats * static_cast<int64_t>(sizeof(float));
constexpr double kPi = 3.14159265358979;

// Times `run` (one pass over the tile plane) against memcpy of a plane of the same size in
// each iteration and sets the counters.
template <class Run>
void timeAgainstMemcpy(benchmark::State& state, Run&& run) {
    std::vector<float> copyFrom(kPlaneFloats), copyTo(kPlaneFloats);
    double kernelSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(copyTo.data(), copyFrom.data(), kPlaneBytes);
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        run();
        benchmark::ClobberMemory();
        const auto done = Clock::now();
        const double seconds = std::chrono::duration<double>(done - copied).count();
        copySeconds += std::chrono::duration<double>(copied - start).count();
        kernelSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * 2 * kPlaneBytes);
    if (kernelSeconds > 0 && copySeconds > 0)
        state.counters["of_memcpy"] = (2.0 * kPlaneBytes / kernelSeconds) / (2.0 * kPlaneBytes / copySeconds);
}

std::vector<float> tilePlane() {
    std::vector<float> src(kPlaneFloats);
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    for (float& v : src) v = value(engine);
    return src;
}

template <bool Plain>
void lineMeans(benchmark::State& state) {
    // The diagonals as the spatial filter's modes give them (just below 45 degrees and just
    // above 135, so their samples step one column each).
    const int64_t degrees = state.range(0);
    const float angle = degrees == 45    ? 0.785398f
                        : degrees == 135 ? 2.35619f
                                         : static_cast<float>(static_cast<double>(degrees) * kPi / 180.0);
    const int radius = static_cast<int>(state.range(1));
    auto set = std::make_unique<LineSet>();
    buildLineSet(*set, kSide, kSide, angle);
    const std::vector<float> src = tilePlane();
    std::vector<float> dst(kPlaneFloats);
    timeAgainstMemcpy(state, [&] {
        if (Plain)
            detail::boxSlantedLines(*set, src.data(), dst.data(), radius, true);
        else
            boxAlongLines(*set, src.data(), dst.data(), radius, true);
    });
}

void BM_LineMeans(benchmark::State& state) { lineMeans<false>(state); }
void BM_LineMeansPlain(benchmark::State& state) { lineMeans<true>(state); }

void arguments(benchmark::internal::Benchmark* b) {
    for (const int angle : {22, 45, 67, 112, 135, 157})
        for (const int radius : {2, 6}) b->Args({angle, radius});
    b->ArgNames({"angle", "radius"})->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_LineMeans)->Apply(arguments);
BENCHMARK(BM_LineMeansPlain)->Apply(arguments);

// The other box means of the spatial filter's level loop on the same tile plane, zero
// outside: 0 rows of radius 2, 1 columns of radius 2, 2 the 3 x 3 mean, 3 the 3 x 3 local
// root mean square.
void BM_TileBoxMeans(benchmark::State& state) {
    auto rows = std::make_unique<LineSet>();
    buildLineSet(*rows, kSide, kSide, 0.0f);
    auto columns = std::make_unique<LineSet>();
    buildLineSet(*columns, kSide, kSide, 1.5707964f);
    const std::vector<float> src = tilePlane();
    std::vector<float> out(kPlaneFloats), spare(kPlaneFloats);
    const int64_t kind = state.range(0);
    timeAgainstMemcpy(state, [&] {
        float* dst = out.data();
        float* tmp = spare.data();
        switch (kind) {
        case 0: boxRows(*rows, src.data(), dst, 2, true); break;
        case 1: boxColumns(*columns, src.data(), dst, 2, true); break;
        case 2: boxMean2D(*rows, src.data(), dst, tmp, 1, true); break;
        default: localRms(*rows, src.data(), dst, tmp, 1, true, 1.0f); break;
        }
    });
}
BENCHMARK(BM_TileBoxMeans)->DenseRange(0, 3)->ArgName("kind")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
