// Plane pyramid of a 1920 x 1080 float plane: the decomposition into five bands and a
// residual (3 x 3 reduction, band split per level), the rebuild (expansion plus band per
// level), and the single steps on the full-size level.
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/system_info.h"
#include "engine/filter/planes/band_pyramid.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/planes/line_set.h"
#include "engine/filter/planes/plane_resample.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace brelka;

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
// The residual sits one past the bands, at index 5 of the geometry's arrays, while the bands take
// indices 0 to 4.
constexpr int kLevels = 5;
constexpr uint32_t kTag = 0xBE9C0001;

// Narrows the kernels to 4-wide vectors for the `sse` runs and restores them afterwards.
class Width {
public:
    // Argument 1 leaves the first three features on and 0 turns them off; the fourth stays on in
    // both cases. The limits are set before the kernels are selected again, so that the selection
    // is made under them.
    explicit Width(const benchmark::State& state) {
        const bool wide = state.range(0) != 0;
        restrictSystemFeatures(wide, wide, wide, true);
        reselectKernels();
    }
    // Turns all four features on rather than bringing back an earlier state, so two of these
    // objects must not be nested.
    ~Width() {
        restrictSystemFeatures(true, true, true, true);
        reselectKernels();
    }
};

// The stack is declared before the buffers because they hold a reference to it, and members are
// destroyed in reverse order.
struct Pass {
    GrowingMemoryStack stack;
    BufferSet buffers{stack};
    PyramidGeometry geometry;
    float* plane = nullptr;
    float* pyramid = nullptr;
    float* work0 = nullptr;
    float* work1 = nullptr;

    Pass() {
        computePyramidGeometry(geometry, kWidth, kHeight);
        const int64_t planeBytes = geometry.size[0] * 4;
        // Takes the addresses of the four pointers, which are null until this call, so the fill
        // below must come after it. Sizes are in bytes, hence the factor 4 per float.
        takeBuffers(buffers, kTag,
                    {{&plane, planeBytes}, {&pyramid, geometry.bufferFloats() * 4}, {&work0, planeBytes},
                     {&work1, planeBytes}});
        // The fixed seed gives every benchmark the same plane.
        std::mt19937 random(1);
        std::uniform_real_distribution<float> value(0.0f, 255.0f);
        for (int64_t i = 0; i < geometry.size[0]; ++i) plane[i] = value(random);
    }

    // Residual expanded level by level, each band added: the plane again in work0.
    void rebuild() {
        const PyramidGeometry& g = geometry;
        const float* coarse = pyramid + g.offset[kLevels];
        for (int l = kLevels - 1; l >= 0; --l) {
            // Levels 4, 3, 2, 1, 0 write to work0, work1, work0, work1, work0, so a level never
            // expands onto its own source and the full-size result ends in work0.
            float* fine = (l % 2 == 0) ? work0 : work1;
            // The sizes are those of the coarse level, the odd flags those of the fine one, since
            // a halved size alone cannot tell whether the larger was odd.
            expandPlane(coarse, fine, g.width[l + 1], g.height[l + 1], g.oddWidth[l] != 0, g.oddHeight[l] != 0);
            AddPlanes(fine, pyramid + g.offset[l], fine, g.size[l]);
            coarse = fine;
        }
    }
};

// One plane counts as 1920 * 1080 * 4 = 8,294,400 bytes.
void setBytes(benchmark::State& state, int64_t planesPerRun) {
    state.SetBytesProcessed(state.iterations() * planesPerRun * kWidth * kHeight * 4);
}

// The loop is that of BM_PyramidDecompose plus the rebuild, so the difference between their times
// is the rebuild's cost.
void BM_PyramidReduceExpand(benchmark::State& state) {
    Width width(state);
    Pass pass;
    for (auto _ : state) {
        const bool cancelled = buildBandPyramid(pass.geometry, kLevels, pass.plane, pass.pyramid, pass.work0,
                                                pass.work1, nullptr);
        benchmark::DoNotOptimize(cancelled);
        pass.rebuild();
        benchmark::DoNotOptimize(pass.work0[0]);
    }
    setBytes(state, 1);  // one input plane per run
}

void BM_PyramidDecompose(benchmark::State& state) {
    Width width(state);
    Pass pass;
    for (auto _ : state) {
        const bool cancelled = buildBandPyramid(pass.geometry, kLevels, pass.plane, pass.pyramid, pass.work0,
                                                pass.work1, nullptr);
        benchmark::DoNotOptimize(cancelled);
    }
    setBytes(state, 1);
}

void BM_ReducePlane(benchmark::State& state) {
    Width width(state);
    Pass pass;
    auto rows = std::make_unique<LineSet>();
    buildLineSet(*rows, kWidth, kHeight, 0.0f);
    for (auto _ : state) {
        reducePlane(*rows, pass.plane, pass.work0, pass.work0);
        benchmark::DoNotOptimize(pass.work0[0]);
    }
    setBytes(state, 1);
}

void BM_SplitBand(benchmark::State& state) {
    Width width(state);
    Pass pass;
    for (auto _ : state) {
        splitBand(pass.work1, pass.plane, pass.work0, kWidth / 2, kHeight / 2, false, false);
        benchmark::DoNotOptimize(pass.work0[0]);
    }
    setBytes(state, 1);
}

void BM_ExpandPlane(benchmark::State& state) {
    Width width(state);
    Pass pass;
    for (auto _ : state) {
        // The coarse plane is 960 x 540, and both odd flags are false because 1920 and 1080 are
        // even; odd constants would need them set.
        expandPlane(pass.work1, pass.work0, kWidth / 2, kHeight / 2, false, false);
        benchmark::DoNotOptimize(pass.work0[0]);
    }
    setBytes(state, 1);
}

// Width reads this argument through state.range(0), so a benchmark that creates one has to be
// registered with it.
void widths(benchmark::internal::Benchmark* b) {
    b->ArgName("avx")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PyramidReduceExpand)->Apply(widths);
BENCHMARK(BM_PyramidDecompose)->Apply(widths);
BENCHMARK(BM_ReducePlane)->Apply(widths);
BENCHMARK(BM_SplitBand)->Apply(widths);
BENCHMARK(BM_ExpandPlane)->Apply(widths);

}  // namespace
