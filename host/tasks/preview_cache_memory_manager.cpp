#include "host/tasks/preview_cache_memory_manager.h"

#include "app/application.h"

namespace brelka {

namespace {

constexpr int64_t kPreviewImagesBeforeAging = 22;   // cache 1 above this: rule 2 applies
constexpr int64_t kFrequencyImagesKept = 12;        // cache 0 above this joins rule 2
constexpr int64_t kPlaybackBalanceGap = 2;

bool evictable(const PreviewCacheBaseT* cache) { return cache != nullptr && cache->hasEvictable(); }

// Of the candidates that can give up an entry, the one with the oldest unlocked entry; in
// index order, a later one only when strictly older.
template <size_t N>
PreviewCacheBaseT* oldestOf(const std::array<PreviewCacheBaseT*, N>& candidates) {
    PreviewCacheBaseT* victim = nullptr;
    int64_t age = 0;
    for (PreviewCacheBaseT* cache : candidates) {
        if (!evictable(cache)) continue;
        const int64_t own = cache->oldestUnlockedAge();
        if (victim == nullptr || own < age) {
            victim = cache;
            age = own;
        }
    }
    return victim;
}

}  // namespace

PreviewCacheBaseT::PreviewCacheBaseT(PreviewCacheMemoryManagerT* owner, int32_t slot) : index(slot), manager(owner) {
    if (manager != nullptr && slot >= 0 && slot < PreviewCacheMemoryManagerT::kCacheCount) manager->caches[slot] = this;
}

PreviewCacheBaseT::~PreviewCacheBaseT() = default;

PreviewCacheMemoryManagerT::PreviewCacheMemoryManagerT(int64_t budget, QObject* parent)
    : QObject(parent), maxSize(budget) {
    qRegisterMetaType<PreviewCacheBaseT*>();
    if (const BrelkaVideoOptions* options = applicationOptions()) playbackRadius = options->playbackRadius;
}

void PreviewCacheMemoryManagerT::setMaxSize(int64_t value) {
    if (value == maxSize) return;
    maxSize = value;
    reserve(0, -1);
}

void PreviewCacheMemoryManagerT::setPlaybackActive(int32_t value) {
    if (value == playbackActive) return;
    playbackActive = value;
    reserve(0, -1);
}

void PreviewCacheMemoryManagerT::setTemporalMode(TemporalModeT value) {
    if (value == temporalMode) return;
    temporalMode = value;
    reserve(0, -1);
}

void PreviewCacheMemoryManagerT::setPlaybackRadius(int64_t value) {
    if (value == playbackRadius) return;
    playbackRadius = value;
    reserve(0, -1);
}

void PreviewCacheMemoryManagerT::setCacheProtected(int32_t cacheIndex, bool value) {
    if (cacheIndex < 0 || cacheIndex >= kCacheCount || cacheProtected[cacheIndex] == value) return;
    cacheProtected[cacheIndex] = value;
    reserve(0, -1);
}

int64_t PreviewCacheMemoryManagerT::cachedTotal() const {
    int64_t total = 0;
    for (const PreviewCacheBaseT* cache : caches) {
        if (cache != nullptr) total += cache->totalSize;
    }
    return total;
}

PreviewCacheBaseT* PreviewCacheMemoryManagerT::chooseVictim(int32_t requester) const {
    PreviewCacheBaseT* const frequency = caches[kFrequencyImages];
    PreviewCacheBaseT* const previews = caches[kPreviewImages];
    PreviewCacheBaseT* const temporal = caches[kTemporalPreviews];
    PreviewCacheBaseT* const shared = caches[kSharedTemporalData];

    // 1. The temporal window: no more temporal previews than the playback setup needs.
    if (evictable(temporal) &&
        (temporalMode == TemporalModeT::OneFrame || temporalMode == TemporalModeT::PlaybackWindow)) {
        int64_t limit = temporalMode == TemporalModeT::PlaybackWindow ? 2 * playbackRadius + 1 : 1;
        if (requester == kTemporalPreviews) --limit;
        if (temporal->count > limit) return temporal;
    }
    // 2. Preview images age out while not playing, with the frequency images when they are
    //    not protected or many.
    if (playbackActive == 0 && previews != nullptr && previews->count > kPreviewImagesBeforeAging) {
        PreviewCacheBaseT* const withFrequency =
            frequency != nullptr && (!cacheProtected[kFrequencyImages] || frequency->count > kFrequencyImagesKept)
                ? frequency
                : nullptr;
        if (PreviewCacheBaseT* victim = oldestOf(std::array{withFrequency, previews})) return victim;
    }
    // 3. The oldest entry of any unprotected cache.
    {
        std::array<PreviewCacheBaseT*, kCacheCount> unprotected = {};
        for (int i = 0; i < kCacheCount; ++i) unprotected[i] = cacheProtected[i] ? nullptr : caches[i];
        if (PreviewCacheBaseT* victim = oldestOf(unprotected)) return victim;
    }
    // 4. Shared temporal data.
    if (evictable(shared)) return shared;
    // 5. During playback, keep the frequency and preview images balanced.
    if (playbackActive == 1 && evictable(frequency) && evictable(previews)) {
        const int64_t a = frequency->evictableCount();
        const int64_t b = previews->evictableCount();
        if (a - b >= kPlaybackBalanceGap) return frequency;
        if (b - a >= kPlaybackBalanceGap) return previews;
    }
    // 6. The older of the frequency and preview images.
    return oldestOf(std::array{frequency, previews});
}

void PreviewCacheMemoryManagerT::reserve(int64_t incoming, int32_t requester) {
    int64_t total = cachedTotal();
    while (total + incoming > maxSize) {
        PreviewCacheBaseT* victim = chooseVictim(requester);
        if (victim == nullptr) return;
        const int64_t sizeBefore = victim->totalSize;
        const int64_t countBefore = victim->count;
        victim->evict(1);
        // An eviction that removed nothing would choose the same victim again.
        if (victim->count == countBefore) return;
        total += victim->totalSize - sizeBefore;
        emit cacheElemEvicted(victim);
    }
}

void PreviewCacheMemoryManagerT::purgeAll() {
    for (PreviewCacheBaseT* cache : caches) {
        if (cache == nullptr) continue;
        cache->purge();
        emit cachePurged(cache);
    }
}

}  // namespace brelka
