// Content hashes over frame-sized buffers: the eight-lane form should clearly beat the scalar
// form, and its vector lanes the plain lane loop.
#include "engine/runtime/hash.h"
#include "engine/runtime/hash_p.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<unsigned char> buffer(size_t n) {
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 17);
    return bytes;
}

template <uint64_t (*Hash)(const void*, size_t)>
void hashOver(benchmark::State& state) {
    const auto bytes = buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Hash(bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(hashOver<brelka::hashBytes>)->Arg(63472)->Arg(1920 * 1080 * 4);
BENCHMARK(hashOver<brelka::hashBlock>)->Arg(63472)->Arg(1920 * 1080 * 4);
BENCHMARK(hashOver<brelka::hash_detail::hashBlockScalar>)->Arg(63472)->Arg(1920 * 1080 * 4);

}  // namespace
