// Plane kernels over a 1920 x 1080 float plane at each vector width, with memcpy of a
// plane as the physical reference. Bytes per second count every byte read plus every byte
// written. See bench/README.md.
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/neighbourhood_kernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace brelka {
namespace {

// Measures the kernels of a KernelTable one family at a time, at three feature sets. A static
// initialiser registers each pairing of a family from families() with a width from widths(). When
// such a benchmark runs, it builds its table and hands the family's body to run(), which times a
// plane memcpy and then the body in each iteration. The bodies work on one shared set of planes,
// created on first use and never reset, so a body sees what earlier ones left there.
constexpr int64_t kWidth = 1920, kHeight = 1080, kPixels = kWidth * kHeight;
constexpr int64_t kPlaneBytes = kPixels * int64_t(sizeof(float));

struct Width {
    const char* name;
    KernelFeatures features;
};

// The three sets differ only in the flags cleared here. The last one keeps the defaults of
// KernelFeatures, so a change to those defaults changes what "avx" measures.
std::vector<Width> widths() {
    KernelFeatures reference;
    reference.vector = false;
    KernelFeatures sse;
    sse.avx = sse.fma = sse.avx2 = false;
    return {{"reference", reference}, {"sse", sse}, {"avx", KernelFeatures{}}};
}

// The seed is fixed, so each run of the program works on the same values and timings stay
// comparable. Values lie in [lo, hi).
std::vector<float> randomPlane(int64_t n, float lo, float hi, uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = d(engine);
    return v;
}

// Planes shared by every benchmark (allocated once, touched before timing).
struct Planes {
    std::vector<float> a = randomPlane(kPixels, 0.5f, 200.0f, 1);
    std::vector<float> b = randomPlane(kPixels, 0.5f, 200.0f, 2);
    std::vector<float> c = randomPlane(kPixels, 0.5f, 200.0f, 3);
    std::vector<float> out = std::vector<float>(kPixels);
    // A quarter of the pixels: 960 x 540 = 518400 floats, the half-size plane that
    // UpsampleResidual8 reads.
    std::vector<float> coarse = randomPlane(kPixels / 4, 0.5f, 200.0f, 4);
    // Four floats per pixel, interleaved. The range goes below 0 and above 255 on purpose of
    // coverage: both ends of the 8-bit range are exceeded.
    std::vector<float> pixels4 = randomPlane(4 * kPixels, -10.0f, 300.0f, 5);
    // Room for four planes back to back. The running maximum bodies keep payloads in the first and
    // a temporary sum in the second; SplitChannels4xFloat fills all four.
    std::vector<float> out4 = std::vector<float>(4 * kPixels);
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPixels, 77);
    std::vector<int32_t> ints = std::vector<int32_t>(kPixels, 12);
    std::vector<uint8_t> classes = [] {
        std::mt19937 engine(8);
        std::vector<uint8_t> v(kPixels);
        // 2^32 is a multiple of 8, so the classes 0..7 are equally likely and about one pixel in
        // eight carries the class that SelectByIndex asks for.
        for (uint8_t& x : v) x = static_cast<uint8_t>(engine() % 8);  // eight directions
        return v;
    }();
    // One table of 256 offsets, each smaller than half a level; the rows of FloatDitherToBytes
    // start at different places in it.
    std::vector<float> dither = randomPlane(256, -0.45f, 0.45f, 6);
    std::vector<float> copyFrom = randomPlane(kPixels, 0.0f, 1.0f, 7);
    std::vector<float> copyTo = std::vector<float>(kPixels);
};

// Built at the first call, which comes from a running benchmark and not from registration, so
// merely listing the benchmarks does not allocate the planes.
Planes& planes() {
    static Planes p;
    return p;
}

using Body = std::function<void(const KernelTable&, Planes&)>;
using Clock = std::chrono::steady_clock;

// Each iteration also copies one plane with memcpy (between planes of its own) and times
// both; the counter `of_memcpy` is the kernel's bytes per second over memcpy's, measured
// side by side so that the machine's drifting memory bandwidth cancels out.
void run(benchmark::State& state, const KernelTable& table, const Body& body, int64_t bytesPerRun) {
    // Fetched ahead of the loop, so that creating the planes in the first benchmark is not timed.
    Planes& p = planes();
    double kernelSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(p.copyTo.data(), p.copyFrom.data(), kPlaneBytes);
        // Makes the compiler treat memory as used at this point, so the copy cannot be dropped or
        // moved past the clock reading. The call after the body does the same for the kernel's
        // output.
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        body(table, p);
        benchmark::ClobberMemory();
        const auto done = Clock::now();
        const double seconds = std::chrono::duration<double>(done - copied).count();
        copySeconds += std::chrono::duration<double>(copied - start).count();
        kernelSeconds += seconds;
        // Reports the kernel's share alone. This counts only because the registration asks for
        // UseManualTime; otherwise the copy would be part of the measured time.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * bytesPerRun);
    // Skips the ratio when a clock difference came out as zero. Both sums cover the same
    // iterations, so the iteration count cancels; the 2.0 is memcpy's one plane read and one
    // written. A kernel with 3 P per run taking 3 ms beside a 2 ms copy gives (3 P / 3) / (2 P /
    // 2) = 1.
    if (kernelSeconds > 0 && copySeconds > 0)
        state.counters["of_memcpy"] = (double(bytesPerRun) / kernelSeconds) / (2.0 * kPlaneBytes / copySeconds);
}

// The body and bytesPerRun must be changed together: nothing checks the declared traffic against
// what the body does, and both the byte rate and of_memcpy rest on it.
struct Family {
    const char* name;
    int64_t bytesPerRun;
    Body body;
};

// One float plane, 1920 * 1080 * 4 = 8294400 bytes. P / 4 is therefore a plane of single bytes or
// a half-size float plane. The value is a compile-time constant, so it is ready when the static
// initialiser below calls families().
const int64_t P = kPlaneBytes;

std::vector<Family> families() {
    return {
        // Streaming element-wise kernels.
        {"AddPlanes", 3 * P, [](const KernelTable& t, Planes& p) { t.AddPlanes(p.a.data(), p.b.data(), p.out.data(), kPixels); }},
        {"MultiplyPlanes", 3 * P,
         [](const KernelTable& t, Planes& p) { t.MultiplyPlanes(p.a.data(), p.b.data(), p.out.data(), kPixels); }},
        {"AffinePlane", 2 * P,
         [](const KernelTable& t, Planes& p) { t.AffinePlane(p.a.data(), p.out.data(), kPixels, 1.5f, 0.25f); }},
        {"ScaledProductAddPlanes", 4 * P,
         [](const KernelTable& t, Planes& p) {
             // Three planes read and one written make the 4 P.
             t.ScaledProductAddPlanes(p.a.data(), p.b.data(), p.c.data(), p.out.data(), kPixels, 0.5f);
         }},
        {"LinearCombination2", 3 * P,
         [](const KernelTable& t, Planes& p) {
             t.LinearCombination2(p.a.data(), p.b.data(), p.out.data(), kPixels, 0.3f, 0.7f);
         }},
        {"SqrtAbsPlane", 2 * P, [](const KernelTable& t, Planes& p) { t.SqrtAbsPlane(p.a.data(), p.out.data(), kPixels); }},
        {"DivideOffsetPlanes", 3 * P,
         [](const KernelTable& t, Planes& p) { t.DivideOffsetPlanes(p.a.data(), p.b.data(), p.out.data(), kPixels, 1.0f); }},
        {"AttenuateByRatioSquared", 3 * P,
         [](const KernelTable& t, Planes& p) {
             t.AttenuateByRatioSquared(p.a.data(), p.b.data(), p.out.data(), kPixels, 50.0f);
         }},
        {"RampTimesPlane", 3 * P,
         [](const KernelTable& t, Planes& p) {
             t.RampTimesPlane(p.a.data(), p.b.data(), p.out.data(), kPixels, 10.0f, 20.0f, 1.0f, 0.0f);
         }},
        // Statistics.
        {"MeanPlane", P, [](const KernelTable& t, Planes& p) { benchmark::DoNotOptimize(t.MeanPlane(p.a.data(), kPixels, nullptr)); }},
        {"MinMaxPlane", P,
         [](const KernelTable& t, Planes& p) {
             float lo, hi;
             t.MinMaxPlane(p.a.data(), kPixels, &lo, &hi);
             // Using the sum keeps both results alive with one call.
             benchmark::DoNotOptimize(lo + hi);
         }},
        {"CountAtMost", P,
         [](const KernelTable& t, Planes& p) { benchmark::DoNotOptimize(t.CountAtMost(p.a.data(), kPixels, 100.0f)); }},
        {"CountIntAtMost", P,
         [](const KernelTable& t, Planes& p) { benchmark::DoNotOptimize(t.CountIntAtMost(p.ints.data(), kPixels, 20)); }},
        // The per-direction arg-max of the spatial filter: two directions per run, each read
        // value, payload, maximum, its payload and index, write the last three.
        {"RunningMaxUpdate", 13 * P,
         [](const KernelTable& t, Planes& p) {
             // One direction reads four float planes and the byte plane and writes two float
             // planes and the byte plane: 6 P + 2 * P / 4 = 6.5 P, so two directions make 13 P.
             t.RunningMaxUpdate(p.a.data(), p.c.data(), p.out.data(), p.out4.data(), p.bytes.data(), 1, kPixels);
             t.RunningMaxUpdate(p.b.data(), p.c.data(), p.out.data(), p.out4.data(), p.bytes.data(), 2, kPixels);
         }},
        // The later stages' form: the payload is the sum of two planes, and the AddPlanes pass
        // it saves runs beside it; each counts reading value, both planes and the maximum with
        // its payload, and writing the last two.
        {"RunningMaxUpdateSum", 14 * P,
         [](const KernelTable& t, Planes& p) {
             // Five planes read and two written are 7 P, twice over 14 P.
             t.RunningMaxUpdateSum(p.a.data(), p.c.data(), p.b.data(), p.out.data(), p.out4.data(), kPixels);
             t.RunningMaxUpdateSum(p.b.data(), p.c.data(), p.a.data(), p.out.data(), p.out4.data(), kPixels);
         }},
        {"RunningMaxUpdateAddPlanes", 14 * P,
         [](const KernelTable& t, Planes& p) {
             // The second plane of out4, because the first already holds the payload of the
             // maximum.
             float* sum = p.out4.data() + kPixels;
             t.AddPlanes(p.c.data(), p.b.data(), sum, kPixels);
             // No index plane is passed, as in the combined form. Both forms declare 14 P, so
             // their rates differ exactly as their times do.
             t.RunningMaxUpdate(p.a.data(), sum, p.out.data(), p.out4.data(), nullptr, 0, kPixels);
             t.AddPlanes(p.c.data(), p.a.data(), sum, kPixels);
             t.RunningMaxUpdate(p.b.data(), sum, p.out.data(), p.out4.data(), nullptr, 0, kPixels);
         }},
        {"SelectByIndex", 6 * P + P / 4,
         [](const KernelTable& t, Planes& p) {
             // The class bytes are P / 4, the two inputs 2 P, and the two output planes count as
             // both read and written, 4 P.
             t.SelectByIndex(p.classes.data(), 3, p.a.data(), p.b.data(), p.out.data(), p.out4.data(), kPixels);
         }},
        // Copy and fill.
        {"CopyBytes/plain", 2 * P,
         [](const KernelTable& t, Planes& p) { t.CopyBytes(p.out.data(), p.a.data(), P, CopyMode::Plain); }},
        {"CopyBytes/streaming", 2 * P,
         [](const KernelTable& t, Planes& p) { t.CopyBytes(p.out.data(), p.a.data(), P, CopyMode::Streaming); }},
        {"CopyBytes/prefetch", 2 * P,
         [](const KernelTable& t, Planes& p) { t.CopyBytes(p.out.data(), p.a.data(), P, CopyMode::Prefetch); }},
        {"FillWords", P,
         [](const KernelTable& t, Planes& p) {
             const uint32_t pattern = 0x3f800000u;
             t.FillWords(p.out.data(), &pattern, P);
         }},
        // Neighbourhood kernels over the whole plane.
        {"ColumnBoxMean16", 2 * P,
         [](const KernelTable& t, Planes& p) {
             // Each call handles a strip of 16 columns, 1920 / 16 = 120 calls. The width must stay
             // a multiple of 16, or the last strip would run over the row end.
             for (int64_t x = 0; x < kWidth; x += 16)
                 t.ColumnBoxMean16(p.a.data() + x, p.out.data() + x, kWidth, kHeight, 3, EdgePolicy::Zero);
         }},
        {"RowBoxMean2", 2 * P,
         [](const KernelTable& t, Planes& p) {
             // Each call takes two rows, so the height must stay even; with an odd one the last
             // call would reach past the plane.
             for (int64_t y = 0; y < kHeight; y += 2)
                 t.RowBoxMean2(p.a.data() + y * kWidth, p.out.data() + y * kWidth, kWidth, 3, EdgePolicy::Zero);
         }},
        {"RowMean3x8", 2 * P,
         [](const KernelTable& t, Planes& p) { t.RowMean3x8(p.a.data(), p.out.data(), kWidth, kHeight, EdgePolicy::Replicate); }},
        {"BoxMean3x3x8", 2 * P,
         [](const KernelTable& t, Planes& p) {
             // Strips of 8 columns, with flags for the plane's left and right border, where the
             // 3-wide window lacks a column. They are true only at x = 0 and x = 1912; a width
             // that is not a multiple of 8 would never set the second one.
             for (int64_t x = 0; x < kWidth; x += 8)
                 t.BoxMean3x3x8(p.a.data() + x, p.out.data() + x, kWidth, kHeight, EdgePolicy::Replicate, x == 0,
                                x + 8 == kWidth);
         }},
        {"LocalRms3x3x8", 2 * P,
         [](const KernelTable& t, Planes& p) {
             for (int64_t x = 0; x < kWidth; x += 8)
                 t.LocalRms3x3x8(p.a.data() + x, p.out.data() + x, kWidth, kHeight, EdgePolicy::Replicate, x == 0,
                                 x + 8 == kWidth, 1.0f);
         }},
        // The local RMS smoothed twice (radius 2, as the spatial filter's second stage): the
        // one-pass kernel, and the separate passes it replaces (squares, rows and columns twice,
        // the root), so that the two stand side by side.
        {"DoubleBoxRms", 2 * P,
         [](const KernelTable& t, Planes& p) {
             // Static, so it is allocated at the first call and reused by later ones. Its size is
             // computed for radius 2 and must follow the radius passed below. Being shared, it
             // also ties this body to one thread.
             static std::vector<float> scratch(static_cast<size_t>(DoubleBoxRmsScratch(kWidth, 2)));
             t.DoubleBoxRms(p.a.data(), p.out.data(), kWidth, kHeight, 2, 1.0f, scratch.data());
         }},
        {"DoubleBoxRmsPasses", 2 * P,
         [](const KernelTable& t, Planes& p) {
             // The squares go to c because a is the input and has to survive for the next
             // iteration.
             t.SquarePlane(p.a.data(), p.c.data(), kPixels);
             // Each pass goes by rows from c to b and by columns from b back to c, so the result
             // is in c after either pass and the root below can read it there.
             for (int pass = 0; pass < 2; ++pass) {
                 for (int64_t y = 0; y < kHeight; y += 2)
                     t.RowBoxMean2(p.c.data() + y * kWidth, p.b.data() + y * kWidth, kWidth, 2, EdgePolicy::Zero);
                 for (int64_t x = 0; x < kWidth; x += 16)
                     t.ColumnBoxMean16(p.b.data() + x, p.c.data() + x, kWidth, kHeight, 2, EdgePolicy::Zero);
             }
             t.ScaledSqrtAbsPlane(p.c.data(), p.out.data(), kPixels, 1.0f);
         }},
        // The attenuation by the residual's 3 x 3 RMS: one pass, and the three it replaces.
        {"AttenuateByResidualRms", 3 * P,
         [](const KernelTable& t, Planes& p) {
             // Shared between calls like the scratch of DoubleBoxRms, but sized by the width
             // alone.
             static std::vector<float> scratch(static_cast<size_t>(AttenuateByResidualRmsScratch(kWidth)));
             t.AttenuateByResidualRms(p.a.data(), p.b.data(), p.out.data(), kWidth, kHeight, 40.0f, scratch.data());
         }},
        {"AttenuateByResidualRmsPasses", 3 * P,
         [](const KernelTable& t, Planes& p) {
             // The residual a - b lands in c, then its local RMS in out, then the attenuated a
             // replaces that RMS.
             t.SubtractPlanes(p.a.data(), p.b.data(), p.c.data(), kPixels);
             for (int64_t x = 0; x < kWidth; x += 8)
                 t.LocalRms3x3x8(p.c.data() + x, p.out.data() + x, kWidth, kHeight, EdgePolicy::Zero, x == 0,
                                 x + 8 == kWidth, 1.0f);
             // Here out is both an input and the destination, so the kernel has to accept that
             // overlap; it saves another plane.
             t.AttenuateByRatioSquared(p.a.data(), p.out.data(), p.out.data(), kPixels, 40.0f);
         }},
        {"Downsample2x2", P + P / 4,
         [](const KernelTable& t, Planes& p) {
             // Rows y and y + 1 become row y / 2 of a 960-wide picture: y = 2 writes from float
             // 960 on. The last pair, y = 1078, fills row 539, so the output is exactly P / 4
             // bytes.
             for (int64_t y = 0; y < kHeight; y += 2)
                 t.Downsample2x2(p.a.data() + y * kWidth, p.out.data() + (y / 2) * (kWidth / 2), kWidth);
         }},
        {"UpsampleResidual8", P / 4 + 2 * P,
         [](const KernelTable& t, Planes& p) {
             // Eight coarse columns cover sixteen fine ones, hence 2 * x in the fine planes. The
             // last strip, x = 952, covers fine columns 1904 to 1919 and is the one flagged as the
             // right border.
             const int64_t cw = kWidth / 2, ch = kHeight / 2;
             for (int64_t x = 0; x < cw; x += 8)
                 t.UpsampleResidual8(p.coarse.data() + x, cw, ch, p.b.data() + 2 * x, p.out.data() + 2 * x, kWidth,
                                     x == 0, x + 8 == cw);
         }},
        // Pixel formats.
        {"BytesToFloat", P + P / 4,
         [](const KernelTable& t, Planes& p) { t.BytesToFloat(p.bytes.data(), p.out.data(), kPixels); }},
        {"FloatToBytes", P + P / 4,
         [](const KernelTable& t, Planes& p) { t.FloatToBytes(p.a.data(), p.bytes.data(), kPixels); }},
        {"FloatDitherToBytes", P + P / 4,
         [](const KernelTable& t, Planes& p) {
             // The start in the dither table moves by 8 per row and wraps: row 31 starts at 248,
             // row 32 at 0 again. The remainder keeps it inside the 256 entries.
             for (int64_t y = 0; y < kHeight; ++y)
                 t.FloatDitherToBytes(p.a.data() + y * kWidth, p.bytes.data() + y * kWidth, kWidth, p.dither.data(),
                                      int(y * 8 % 256));
         }},
        {"SplitChannels4xFloat", 8 * P,
         [](const KernelTable& t, Planes& p) {
             const int64_t n = kPixels;
             // The four outputs lie one plane apart in out4. Four floats read and four written per
             // pixel make the 8 P.
             t.SplitChannels4xFloat(p.pixels4.data(), p.out4.data(), p.out4.data() + n, p.out4.data() + 2 * n,
                                    p.out4.data() + 3 * n, true, 255.0f, n);
         }},
        {"SignedPower", 2 * P,
         [](const KernelTable& t, Planes& p) { t.SignedPower(p.a.data(), p.out.data(), kPixels, 1.0f / 255, 0.45f, 255.0f); }},
    };
}

// The absolute reference: a copy between planes the kernels also use, timed by the library's own
// clock, not by hand as in run().
void memcpyPlane(benchmark::State& state) {
    Planes& p = planes();
    for (auto _ : state) {
        std::memcpy(p.out.data(), p.a.data(), kPlaneBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kPlaneBytes);
}

// Registration is the side effect of initialising this constant, which happens before main, so the
// benchmarks are known when the library looks for them.
const bool registered = [] {
    benchmark::RegisterBenchmark("memcpy", memcpyPlane)->Unit(benchmark::kMicrosecond);
    for (const Family& family : families()) {
        for (const Width& width : widths()) {
            // Gives names such as AddPlanes/sse or CopyBytes/plain/avx, which a benchmark filter
            // can pick by family or by width.
            const std::string name = std::string(family.name) + "/" + width.name;
            // The table is made when the benchmark runs: the processor flags are not
            // queried from a static initialiser.
            benchmark::RegisterBenchmark(name.c_str(), [features = width.features, family](benchmark::State& state) {
                // The features and the family are captured by value, because the loop variables
                // and the vectors behind them are gone when the benchmark finally runs.
                run(state, makeKernelTable(features), family.body, family.bytesPerRun);
            })->UseManualTime()->Unit(benchmark::kMicrosecond);
        }
    }
    // The value itself carries nothing; the lambda returns it only so that there is a constant to
    // initialise.
    return true;
}();

}  // namespace
}  // namespace brelka
