// Colour kernels over the three planes of a 1920 x 1080 float frame at each vector width.
// Bytes per second count every byte read plus every byte written.
#include "engine/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace brelka {
namespace {

// Runs four colour kernels on one shared frame of random levels, with the kernel table limited to
// the vector width given as the benchmark's argument. The kernels read the p planes and write the
// o planes, so one benchmark leaves the input of the next unchanged. Table and frame are obtained
// before the timed loop, which holds just the kernel call and a memory barrier for the compiler.
constexpr int64_t kPixels = 1920 * 1080;

struct Frame {
    std::vector<float> p0, p1, p2, o0, o1, o2, t0, t1, t2;
    Frame() : p0(kPixels), p1(kPixels), p2(kPixels), o0(kPixels), o1(kPixels), o2(kPixels), t0(256), t1(256), t2(256) {
        std::mt19937 engine(3);
        std::uniform_real_distribution<float> level(0.0f, 255.0f);
        for (int64_t i = 0; i < kPixels; ++i) {
            p0[i] = level(engine);
            p1[i] = level(engine);
            p2[i] = level(engine);
        }
        // The three tables are alike and rise from 1.00 at index 0 to 3.55 at index 255, spanning
        // the same range as the random levels.
        for (int k = 0; k < 256; ++k) t0[k] = t1[k] = t2[k] = 1.0f + 0.01f * k;
    }
};

Frame& frame() {
    // Built on the first call and then kept, so the planes are allocated and filled once for the
    // whole run.
    static Frame f;
    return f;
}

KernelTable tableFor(int width) {
    KernelFeatures f;
    // Features are only taken away: width 1 passes both tests and loses the vector and AVX flags,
    // width 4 loses the AVX group alone, and width 8 keeps the defaults of KernelFeatures.
    if (width == 1) f.vector = false;
    if (width <= 4) f.avx = f.fma = f.avx2 = false;
    return makeKernelTable(f);
}

void ForwardYCrCb(benchmark::State& state) {
    const KernelTable t = tableFor(static_cast<int>(state.range(0)));
    Frame& f = frame();
    for (auto _ : state) {
        t.ForwardYCrCbWeighted(f.p0.data(), f.p1.data(), f.p2.data(), f.o0.data(), f.o1.data(), f.o2.data(), kPixels);
        // Makes the compiler treat the output planes as read, so the stores cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 6 * int64_t(sizeof(float)));
}

void InverseYCrCb(benchmark::State& state) {
    const KernelTable t = tableFor(static_cast<int>(state.range(0)));
    Frame& f = frame();
    for (auto _ : state) {
        t.InverseYCrCbWeighted(f.p0.data(), f.p1.data(), f.p2.data(), f.o0.data(), f.o1.data(), f.o2.data(), kPixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 6 * int64_t(sizeof(float)));
}

void WeightedSum3(benchmark::State& state) {
    const KernelTable t = tableFor(static_cast<int>(state.range(0)));
    Frame& f = frame();
    for (auto _ : state) {
        t.WeightedSum3(f.p0.data(), f.p1.data(), f.p2.data(), f.o0.data(), kPixels, 0.2989f, 0.5866f, 0.1145f);
        benchmark::ClobberMemory();
    }
    // Three planes read and one written: 2,073,600 pixels * 4 planes * 4 bytes = 33,177,600 bytes
    // per iteration.
    state.SetBytesProcessed(state.iterations() * kPixels * 4 * int64_t(sizeof(float)));
}

void NoiseSigmaFromLevels(benchmark::State& state) {
    const KernelTable t = tableFor(static_cast<int>(state.range(0)));
    Frame& f = frame();
    const float c[9] = {0.0893f, 0.344f, 0.0131f, 0.25f, 0.175f, 0.0066f, 0.0284f, 0.1096f, 0.25f};
    for (auto _ : state) {
        t.NoiseSigmaFromLevels(f.p0.data(), f.p1.data(), f.p2.data(), f.t0.data(), f.t1.data(), f.t2.data(),
                               f.o0.data(), f.o1.data(), f.o2.data(), c, kPixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 6 * int64_t(sizeof(float)));
}

// Argument: the widest vector the table may use (1 reference, 4 SSE, 8 AVX and up).
BENCHMARK(ForwardYCrCb)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(InverseYCrCb)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(WeightedSum3)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(NoiseSigmaFromLevels)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brelka
