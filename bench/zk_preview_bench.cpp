// The preview calculation on a 1920 x 1080 task (the synthetic task frames, temporal radius
// 2: a five-frame set) with a built profile: the first preview of a 640 x 480 rectangle with
// empty caches (temporal stage over the whole frame, then the spatial stage), and a change
// of the rectangle served from the temporal cache (the spatial stage alone). Milliseconds of
// wall time per preview.
#include "bench/support/task_scene.h"
#include "host/tasks/preview_cache_memory_manager.h"
#include "host/tasks/zk_preview.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace {

using namespace brelka;

constexpr int64_t kBudget = int64_t{2} << 30;

using Scene = bench::TaskScene;

Scene& scene() { return Scene::shared(); }

bool computePreview(ZkPreview& preview, Scene& s, PreviewCacheEntryT& entry, const QRect& rect) {
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&preview, &ZkPreview::calculationFinished, &loop, [&](Bool success) {
        ok = success;
        loop.quit();
    });
    QObject::connect(&preview, &ZkPreview::calculationStopped, &loop, &QEventLoop::quit);
    preview.startCalculation(&s.task, &entry, s.settings, rect, 0, 0, 0);
    if (preview.isCalculating()) loop.exec();
    return ok;
}

void BM_FirstPreview(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        PreviewCacheMemoryManagerT manager(kBudget);
        ZkPreview preview(nullptr, &manager);
        PreviewCacheEntryT entry;
        if (!computePreview(preview, s, entry, QRect(640, 300, 640, 480))) {
            state.SkipWithError("preview failed");
            return;
        }
        benchmark::DoNotOptimize(entry.preview.get());
    }
}
BENCHMARK(BM_FirstPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RectangleChangeFromTheTemporalCache(benchmark::State& state) {
    Scene& s = scene();
    PreviewCacheMemoryManagerT manager(kBudget);
    ZkPreview preview(nullptr, &manager);
    PreviewCacheEntryT warm;
    if (!computePreview(preview, s, warm, QRect(0, 0, 640, 480))) {
        state.SkipWithError("preview failed");
        return;
    }
    const QRect rects[] = {QRect(640, 300, 640, 480), QRect(1000, 500, 640, 480)};
    int next = 0;
    for (auto _ : state) {
        PreviewCacheEntryT entry;
        if (!computePreview(preview, s, entry, rects[next])) {
            state.SkipWithError("preview failed");
            return;
        }
        next ^= 1;
        benchmark::DoNotOptimize(entry.preview.get());
    }
    state.counters["temporal_jobs"] = static_cast<double>(preview.temporalJobCount());
}
BENCHMARK(BM_RectangleChangeFromTheTemporalCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
