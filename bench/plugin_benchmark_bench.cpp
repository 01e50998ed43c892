// The plug-in's own benchmark searching the CPU-only combinations (1 to all logical CPUs) on
// 1920 x 1080 8-bit progressive test frames with the built-in filter settings, as the
// optimizer dialog runs it; the search log is printed as it goes. The counters are the best
// combination's thread count and speed in frames per second, to set beside the host render
// benchmark's figure of the same frame size (which adds the host's frame copies).
#include "app/application.h"
#include "app/zt_benchmark.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace brelka {
namespace {

void PluginBenchmarkCpuSearch(benchmark::State& state) {
    ZtBenchmark plugin(1, /*richText=*/false);
    plugin.setFrameSize(1920, 1080);
    plugin.setBitDepth(0);
    plugin.setInterlaced(false);
    const Benchmark::LogFunction log = [](Benchmark&, const std::string& line, bool endCurrentLine) {
        std::fputs(line.c_str(), stdout);
        if (endCurrentLine) std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    for (auto _ : state) plugin.detectBest(log, productTitle().toStdString(), kBenchmarkCpuOnly);
    if (plugin.bestSpeed() <= 0.0f) {
        state.SkipWithError("the search found no speed");
        return;
    }
    state.counters["best_fps"] = plugin.bestSpeed();
    state.counters["best_threads"] = static_cast<double>(plugin.bestParams().threads);
}
BENCHMARK(PluginBenchmarkCpuSearch)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace brelka
