// Throughput of byte packing and of the raw range coder.
#include "engine/runtime/byte_pack.h"
#include "engine/runtime/coder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

using brelka::CoderError;

// Times packing and unpacking of a 1 MiB block and the range coding of 262,144 symbols. The
// packing benchmarks cast their argument, 0 to 2, straight to this enum, so its order and the
// registered range must stay in step. Buffers and input are prepared before the timed loops from
// fixed seeds, so both packing benchmarks work on the same bytes.
enum class Content { Random, Noise, Runs };

// Test content: random bytes, a noisy smooth signal (like a noise sample plane), runs.
std::vector<uint8_t> makeData(Content kind, size_t n) {
    std::mt19937 rng(42);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    std::vector<uint8_t> data(n);
    uint8_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
            case Content::Random: data[i] = static_cast<uint8_t>(rng()); break;
            case Content::Noise: {
                // The base level steps through 128, 168, 208 and 248 every 64 bytes and starts
                // over: byte 200 gives 200 / 64 = 3, so 248. Noise of 9 on top makes 257, which
                // the next line stores as 255.
                const float v = 128.0f + 40.0f * static_cast<float>((i / 64) % 4) + noise(rng);
                data[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                break;
            }
            case Content::Runs:
                // A new value is drawn with a chance of 1 in 200 per byte, so runs average about
                // 200 bytes. Until the first draw the value is 0.
                if (rng() % 200 == 0) run = static_cast<uint8_t>(rng());
                data[i] = run;
                break;
        }
    }
    return data;
}

void BM_PackBytes(benchmark::State& state) {
    const auto data = makeData(static_cast<Content>(state.range(0)), 1 << 20);
    std::vector<uint8_t> packed(data.size() + data.size() / 8 + 64);
    size_t n = 0;
    for (auto _ : state) {
        n = brelka::packBytes(data, packed);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(data.size());
}

void BM_UnpackBytes(benchmark::State& state) {
    const auto data = makeData(static_cast<Content>(state.range(0)), 1 << 20);
    std::vector<uint8_t> packed(data.size() + data.size() / 8 + 64);
    // Packing runs first, into the full-sized buffer; the resize then drops the unused tail, so
    // the decoder gets the packed stream alone.
    packed.resize(brelka::packBytes(data, packed));
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        const CoderError e = brelka::unpackBytes(packed, out);
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// Raw coder over a larger alphabet, where the symbol search matters most.
void BM_EncodeSymbols(benchmark::State& state) {
    const uint32_t symbols = static_cast<uint32_t>(state.range(0));
    std::mt19937 rng(7);
    std::vector<uint32_t> input(1 << 18);
    for (auto& s : input) s = rng() % symbols;
    std::vector<uint32_t> counts(symbols);
    std::vector<uint8_t> out(input.size() * 4 + 64);
    for (auto _ : state) {
        // Model and encoder are set up anew in each pass, so their set-up and the final flush are
        // part of the measured time.
        brelka::FrequencyModel model;
        brelka::modelInit(model, symbols, counts, {}, 8, 0xFFFF, true);
        brelka::RangeEncoder enc;
        brelka::encoderInit(enc, nullptr, out.data(), out.size());
        for (uint32_t s : input) brelka::encodeSymbol(enc, model, s);
        brelka::flush(enc);
        benchmark::DoNotOptimize(enc.bytesWritten);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

}  // namespace

BENCHMARK(BM_PackBytes)->ArgName("content")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackBytes)->ArgName("content")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSymbols)->ArgName("symbols")->Arg(16)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);
