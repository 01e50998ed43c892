// Block-matching stage on a 1920 x 1080 float plane: the plane filter of one channel (both
// passes, on the CPU and on the machine's OpenCL device), the pattern analysis with the contrast levels, the block cost kernels at each
// vector width, and the removal of repeated patterns on the CPU beside the machine's OpenCL
// device (PoCL's CPU device where there is no other) in one run, and the directional search's
// 8-bit guide on both.
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/system_info.h"
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/block_matching/gpu_sad_filter.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/block_matching/sad_filter_p.h"
#include "engine/filter/block_matching/smoothing_object.h"
#include "engine/filter/planes/padded_plane.h"

#include "bench/support/gpu_road.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace brelka;

// Times the block-matching stage on synthetic planes whose fixed random seeds give the CPU and
// device runs the same input. Planes are filled before the timed loops, which repeat a stage call
// on unchanged input. The filter and the removal both need a finished pattern analysis: it is
// computed on the CPU even for the device runs, which then upload it as tables. Device runs also
// upload the plane once, wait for the device inside the loop, and afterwards pop their buffer
// groups before the device is let go.
constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;

// A repeating texture with noise, so that blocks find real matches.
std::vector<float> texturedPlane() {
    // Rows are packed without padding, so sample (x, y) sits at y * 1920 + x; the plane holds
    // 2,073,600 floats.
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
    // Runs once, outside the timed loop: filterPlane takes the filled analysis as input, and its
    // cost must not enter the filter's figure.
    stage.analysePatterns(plane.data(), plane.data(), kWidth, kHeight, 0, analysis);
    for (auto _ : state) {
        stage.filterPlane(plane.data(), plane.data(), out.data(), 0, analysis, 1.0f, 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
    // One iteration handles 2.0736 Mpixel. The library multiplies that by the iteration count and
    // divides by the elapsed time, so 10 iterations in 0.5 s show as 41.472.
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth * kHeight) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterPlane)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same plane filter through the GPU stage on the machine's OpenCL device.
void BM_FilterPlaneGPU(benchmark::State& state) {
    const std::vector<float> plane = texturedPlane();
    SADAnalysis analysis;
    analysis.reset();
    {
        // The inner scope frees the CPU stage and its stack before the device is started; just the
        // analysis lives on.
        GrowingMemoryStack host;
        SADFilter cpu(kWidth, kHeight, host);
        cpu.analysePatterns(plane.data(), plane.data(), kWidth, kHeight, 0, analysis);
    }
    bench::GPURoad road("SAD benchmark");
    // ready() is true only once this thread is bound to a device, and api() dereferences the
    // manager's pointer, so this check has to come first.
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUApi& api = road.api();
    {
        // This block destroys the stage and the stack before the road's destructor unbinds the
        // thread and shuts the device layer down.
        GrowingMemoryStackGPU stack(&api);
        const uint64_t bytes = plane.size() * sizeof(float);
        GPUBuffer in, out;
        stack.push(0xBE0C0003, {{&in, bytes}, {&out, bytes}});
        for (GPUBuffer* b : {&in, &out}) {
            // Turns the offset from bytes into floats: 4096 becomes 1024, and log2ElementSize 2
            // leads back to 1024 << 2 = 4096. It must precede the upload, which asks for
            // byteOffset().
            b->elementOffset >>= 2;
            b->log2ElementSize = 2;
        }
        api.memcpyHtoD(plane.data(), in.buffer, in.byteOffset(), bytes);
        std::array<GPUSADSetTables, 2> tables{};
        uploadSADFilterStatics({&analysis, nullptr, nullptr}, stack, tables);
        GPUSADNormPlanes norms;
        uploadSADNormPlanes(kWidth, kHeight, stack, norms);
        GPUSADFilter stage(kWidth, kHeight, norms, stack);
        for (auto _ : state) {
            stage.filterPlane(in, in, out, 0, analysis, 1.0f, 1.0f, tables);
            // Device work is queued, so without this wait an iteration could end before the filter
            // has run.
            api.synchronize();
        }
        // One pop per group, last in first out: the norm planes, the analysis tables, then the in
        // and out pair. A further group pushed above needs a further pop here.
        stack.pop();
        stack.pop();
        stack.pop();
        stack.releaseAll();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth * kHeight) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterPlaneGPU)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Argument: the threads of the analysis (0: every core).
void BM_AnalysePatterns(benchmark::State& state) {
    GrowingMemoryStack stack;
    SADFilter stage(kWidth, kHeight, stack);
    // hardware_concurrency() may return 0 when the count is unknown; the maximum then gives one
    // thread.
    const int64_t threads = state.range(0) > 0 ? state.range(0) : std::max(1u, std::thread::hardware_concurrency());
    stage.setThreads(threads);
    const std::vector<float> plane = texturedPlane();
    SADAnalysis analysis;
    for (auto _ : state) {
        // Clears the previous iteration's results so that each pass does the full analysis; the
        // small cost of the reset is timed with it.
        analysis.reset();
        stage.analysePatterns(plane.data(), plane.data(), kWidth, kHeight, 0, analysis);
        benchmark::DoNotOptimize(analysis.levelHigh[1][0]);
    }
}
// Wall time matters here: the library's default CPU time covers the calling thread and would leave
// out work done on other threads.
BENCHMARK(BM_AnalysePatterns)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One block against every candidate of a row of a 1920-wide plane, per table.
template <int N>
void BM_Sad(benchmark::State& state) {
    KernelFeatures features;
    // The widths build on each other: 0 leaves these three flags off, 1 sets vector alone, 2 sets
    // vector, avx and avx2.
    features.vector = state.range(0) > 0;
    features.avx = features.avx2 = state.range(0) > 1;
    const MotionKernelTable table = makeMotionKernelTable(features);
    // For N = 16 the last candidate starts at x = 1904 and its block ends at byte 15 * 1920 + 1919
    // = 30719, inside the 32640 allocated; one row is spare.
    std::vector<uint8_t> plane(static_cast<size_t>(kWidth * (N + 1)));
    std::mt19937 random(2);
    for (auto& v : plane) v = static_cast<uint8_t>(random());
    const auto sad = N == 16 ? table.sad16 : table.sad32;
    for (auto _ : state) {
        uint32_t total = 0;
        // Candidate 0 is the block itself. For N = 32 the 1889 sums of at most 1024 * 255 reach
        // 493,255,680, so the 32-bit total cannot overflow.
        for (int64_t x = 0; x + N <= kWidth; ++x) total += sad(plane.data(), plane.data() + x, kWidth);
        benchmark::DoNotOptimize(total);
    }
    state.counters["SAD/s"] = benchmark::Counter(static_cast<double>(kWidth - N + 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_TEMPLATE(BM_Sad, 16)->ArgName("width")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_TEMPLATE(BM_Sad, 32)->ArgName("width")->Arg(0)->Arg(1)->Arg(2);

// A 1920 x 1080 period-8 tiling with noise, analysed on the CPU: the removal's input.
struct TiledRemoval {
    std::vector<float> plane;
    SADAnalysis analysis;
    TiledRemoval() : plane(static_cast<size_t>(kWidth * kHeight)) {
        std::mt19937 random(3);
        std::normal_distribution<float> tile(100.0f, 30.0f), noise(0.0f, 6.0f);
        float motif[64];
        // The motif is drawn before the noise from the same generator, so changing the order
        // changes the whole plane.
        for (float& v : motif) v = tile(random);
        // Both coordinates wrap at 8: the sample at x = 10, y = 9 takes motif[1 * 8 + 2], entry
        // 10, plus fresh noise, so the tiles are similar but not identical.
        for (int64_t y = 0; y < kHeight; ++y)
            for (int64_t x = 0; x < kWidth; ++x) plane[y * kWidth + x] = motif[(y % 8) * 8 + x % 8] + noise(random);
        analysis.reset();
        GrowingMemoryStack stack;
        SADFilter stage(kWidth, kHeight, stack);
        stage.analysePatterns(plane.data(), plane.data(), kWidth, kHeight, 0, analysis);
    }
};

void BM_RemovePatternsCPU(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the tiling and its analysis are then built just once.
    static const TiledRemoval input;
    GrowingMemoryStack stack;
    SADFilter stage(kWidth, kHeight, stack);
    std::vector<float> out(input.plane.size()), scratch(out.size()), removed(out.size());
    for (auto _ : state) {
        // The removed plane comes before the scratch plane in this call, the reverse of their
        // declaration; both are float pointers, so the compiler would not notice a swap.
        stage.removePatterns(input.plane.data(), out.data(), 0, removed.data(), scratch.data(), input.analysis);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RemovePatternsCPU)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemovePatternsGPU(benchmark::State& state) {
    static const TiledRemoval input;
    bench::GPURoad road("SAD benchmark");
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUApi& api = road.api();
    {
        GrowingMemoryStackGPU stack(&api);
        const uint64_t bytes = input.plane.size() * sizeof(float);
        GPUBuffer in, out, work, removed;
        // Four planes in one group, so a single pop returns them together.
        stack.push(0xBE0C0001, {{&in, bytes}, {&out, bytes}, {&work, bytes}, {&removed, bytes}});
        for (GPUBuffer* b : {&in, &out, &work, &removed}) {
            b->elementOffset >>= 2;
            b->log2ElementSize = 2;
        }
        api.memcpyHtoD(input.plane.data(), in.buffer, in.byteOffset(), bytes);
        std::array<GPUSADSetTables, 2> tables{};
        uploadSADFilterStatics({&input.analysis, nullptr, nullptr}, stack, tables);
        GPUSADFilter stage(kWidth, kHeight, stack);
        for (auto _ : state) {
            stage.removePatterns(in, out, 0, 0, &removed, work, input.analysis);
            api.synchronize();
        }
        // Two pops match the two groups, tables first; this stage is built without norm planes.
        stack.pop();
        stack.pop();
        stack.releaseAll();
    }
}
BENCHMARK(BM_RemovePatternsGPU)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The directional search's guide: the plane plus its 3 x 3 mean, in 8 bits with a border
// of 8 mirrored.
void BM_PrepareGuideCPU(benchmark::State& state) {
    static const std::vector<float> guide = texturedPlane();
    const SmoothingObject smoothing(kWidth, kHeight);
    std::vector<float> flat(guide.size()), scratch(guide.size());
    PaddedPlane q;
    // The geometry comes first because sizeBytes, read for the allocation below, depends on it;
    // attach then gives the plane its memory.
    q.setGeometry(kWidth, kHeight, 8, 1, 32);
    std::vector<uint8_t> block(static_cast<size_t>(q.sizeBytes));
    q.attach(block.data());
    for (auto _ : state) {
        smoothing.boxMean3x3(guide.data(), flat.data(), scratch.data());
        // boxMean3x3 writes flat afresh in each iteration, so this in-place sum does not build up
        // from one iteration to the next.
        for (size_t i = 0; i < flat.size(); ++i) flat[i] += guide[i];
        sad::normaliseTo8(flat.data(), kWidth, q);
        // The mirror copies finished 8-bit samples into the border, so it has to follow the
        // normalisation.
        q.mirrorBorders(8);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_PrepareGuideCPU)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareGuideGPU(benchmark::State& state) {
    static const std::vector<float> guide = texturedPlane();
    bench::GPURoad road("SAD benchmark");
    if (!road.ready()) return state.SkipWithError("no OpenCL device");
    GPUApi& api = road.api();
    {
        GrowingMemoryStackGPU stack(&api);
        const uint64_t bytes = guide.size() * sizeof(float);
        // 16 bytes of margin on either side of a row give a pitch of 1952; with 8 rows above and
        // below, the plane takes 1952 * 1096 = 2,139,392 bytes.
        const int64_t pitch = kWidth + 32;
        GPUBuffer in, plane;
        stack.push(0xBE0C0002, {{&in, bytes}, {&plane, static_cast<uint64_t>(pitch * (kHeight + 16))}});
        in.elementOffset >>= 2;
        in.log2ElementSize = 2;
        // Moves the start to the first picture sample, 8 * 1952 + 16 = 15,632 bytes in, so the
        // border lies at negative coordinates. The samples are single bytes, so this offset is not
        // shifted as the float plane's is.
        plane.elementOffset += 8 * pitch + 16;
        api.memcpyHtoD(guide.data(), in.buffer, in.byteOffset(), bytes);
        GPUSADFilter stage(kWidth, kHeight, stack);
        for (auto _ : state) {
            stage.prepareGuide(in, GPUSADPlane8{plane, pitch}, 8);
            api.synchronize();
        }
        stack.pop();
        stack.releaseAll();
    }
}
BENCHMARK(BM_PrepareGuideGPU)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
