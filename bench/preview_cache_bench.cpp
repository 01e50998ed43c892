// The preview caches at 200 entries of 1080p size (charged as float RGB frames; the objects
// hold no pixels, so the figures are the caches' own bookkeeping): 10,000 mixed acquires and
// inserts, and reserve and findContaining alone. Both should stay well below 1 ms per call.
#include "host/tasks/preview_build_settings.h"
#include "host/tasks/preview_cache.h"

#include <benchmark/benchmark.h>

#include <random>

namespace brelka {

struct BenchRegion {
    QRect rect;
};

template <>
struct PreviewCacheTraits<BenchRegion> {
    static int64_t chargedSize(const BenchRegion& r) { return int64_t(r.rect.width()) * r.rect.height() * 12; }
    static std::unique_ptr<BenchRegion> crop(const BenchRegion& source, int x, int y, int width, int height) {
        return std::make_unique<BenchRegion>(
            BenchRegion{QRect(source.rect.left() + x, source.rect.top() + y, width, height)});
    }
};

namespace {

constexpr int kEntries = 200;
constexpr int64_t kEntrySize = 1920LL * 1080 * 12;
using Cache = PreviewCacheT<PreviewImagePMBuildSettingsT, BenchRegion>;

PreviewImagePMBuildSettingsT key(uint64_t digest) {
    PreviewImagePMBuildSettingsT s;
    s.digest = digest;
    return s;
}

// Frames 1 to 20, ten regions each: the full frame and nine slightly smaller ones.
QRect regionOf(int i) { return i % 10 == 0 ? QRect(0, 0, 1920, 1080) : QRect(i % 10, i % 7, 1900, 1060); }

struct Filled {
    Filled() : manager(kEntries * kEntrySize), cache(&manager, PreviewCacheMemoryManagerT::kPreviewImages) {
        for (int i = 0; i < kEntries; ++i) insert(i);
    }
    void insert(int i) {
        const QRect r = regionOf(i);
        cache.insert(key(uint64_t(1 + i / 10)), r, new BenchRegion{r});
    }
    PreviewCacheMemoryManagerT manager;
    Cache cache;
};

void mixedAcquiresAndInserts(benchmark::State& state) {
    Filled f;
    std::mt19937 random(3);
    int next = kEntries;
    for (auto _ : state) {
        for (int op = 0; op < 10'000; ++op) {
            if (random() % 2 == 0) {
                f.insert(next++ % (kEntries * 2));
            } else {
                const uint64_t digest = 1 + random() % 20;
                const QRect wanted(int(random() % 400), int(random() % 300), 512, 512);
                if (BenchRegion* r = f.cache.acquire(key(digest), wanted)) f.cache.release(r);
            }
        }
        benchmark::DoNotOptimize(f.cache.count);
    }
    state.counters["entries"] = double(f.cache.count);
    state.SetItemsProcessed(state.iterations() * 10'000);
}

void reserveOneEntry(benchmark::State& state) {
    Filled f;
    int next = kEntries;
    for (auto _ : state) {
        // Over budget by one entry: reserve evicts the least recently used one.
        f.manager.reserve(kEntrySize, PreviewCacheMemoryManagerT::kPreviewImages);
        state.PauseTiming();
        f.insert(next++);
        state.ResumeTiming();
    }
    state.counters["entries"] = double(f.cache.count);
}

void findContaining(benchmark::State& state) {
    PreviewCacheMemoryManagerT manager(int64_t(1) << 50);
    Cache cache(&manager, PreviewCacheMemoryManagerT::kPreviewImages);
    // All 200 under one settings value, and a request none contains: the whole map is walked.
    for (int i = 0; i < kEntries; ++i) {
        const QRect r(i, i, 1900 - i, 1060 - i);
        cache.insert(key(1), r, new BenchRegion{r});
    }
    Cache::Found found;
    for (auto _ : state) benchmark::DoNotOptimize(cache.findContaining(key(1), QRect(0, 0, 1920, 1080), found));
    state.counters["entries"] = double(cache.count);
}

BENCHMARK(mixedAcquiresAndInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(reserveOneEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(findContaining)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brelka
