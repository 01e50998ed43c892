// The preview caches' shared memory budget. Four caches (frequency images, preview images,
// temporal previews and the data temporal previews share) are held to one budget in bytes:
// before a cache adds an entry it asks the manager to make room, and the manager evicts one
// entry at a time, choosing the cache by a fixed list of rules that favour what the current
// view and the playback animation need, until the total plus the incoming entry fits.
//
// User-interface thread only; no locks.
#pragma once

#include <QMetaType>
#include <QObject>

#include <array>
#include <cstdint>

namespace brelka {

class PreviewCacheMemoryManagerT;

// What the manager sees of a cache.
class PreviewCacheBaseT {
public:
    // Registers the cache in the manager's slot `index` (0 to 3); it stays there until the
    // manager goes, so caches are destroyed before their manager.
    PreviewCacheBaseT(PreviewCacheMemoryManagerT* manager, int32_t index);
    PreviewCacheBaseT(const PreviewCacheBaseT&) = delete;
    PreviewCacheBaseT& operator=(const PreviewCacheBaseT&) = delete;

    virtual bool hasEvictable() const = 0;
    // The object of the last removed entry is kept.
    virtual bool hasPending() const = 0;
    // Entries whose object is not handed out.
    virtual int64_t evictableCount() const = 0;
    // Removes up to n least recently used unlocked entries.
    virtual void evict(int64_t n) = 0;
    // Every unlocked entry and the pending object.
    virtual void purge() = 0;
    // The age of the least recently used unlocked entry; -1 when there is none.
    virtual int64_t oldestUnlockedAge() const = 0;
    virtual ~PreviewCacheBaseT();

    int32_t index = 0;
    int64_t count = 0;
    int64_t totalSize = 0;
    PreviewCacheMemoryManagerT* manager = nullptr;
};

class PreviewCacheMemoryManagerT : public QObject {
    Q_OBJECT

public:
    // How many temporal previews the budget is meant to hold.
    enum class TemporalModeT : int32_t {
        OneFrame = 0,
        PlaybackWindow = 1,  // a whole playback window, 2 x radius + 1 frames
    };

    static constexpr int kCacheCount = 4;
    static constexpr int32_t kFrequencyImages = 0;
    static constexpr int32_t kPreviewImages = 1;
    static constexpr int32_t kTemporalPreviews = 2;
    static constexpr int32_t kSharedTemporalData = 3;

    // The playback radius starts at the "PlaybackRadius" preference (5 without preferences).
    explicit PreviewCacheMemoryManagerT(int64_t maxSize, QObject* parent = nullptr);

    // Each stores its value and, only when it changed, makes the caches fit the budget.
    void setMaxSize(int64_t value);
    void setPlaybackActive(int32_t value);
    void setTemporalMode(TemporalModeT value);
    void setPlaybackRadius(int64_t value);
    void setCacheProtected(int32_t cacheIndex, bool value);

    // Makes room for `incoming` bytes that cache `requester` (-1: none) is about to add. The
    // budget is a target: when nothing more can be evicted the entry goes in above it.
    void reserve(int64_t incoming, int32_t requester);
    // Purges the four caches in index order, announcing each.
    void purgeAll();

    // The next stamp; one counter for all caches, so a smaller age is older in any cache.
    int64_t takeAge() { return ageCounter++; }

    int64_t maxSize = 0;
    int64_t ageCounter = 0;
    int32_t playbackActive = 0;
    TemporalModeT temporalMode = TemporalModeT::OneFrame;
    int64_t playbackRadius = 5;
    std::array<PreviewCacheBaseT*, kCacheCount> caches = {};
    std::array<bool, kCacheCount> cacheProtected = {true, true, true, true};

signals:
    // Fully qualified, so that the type name matches its registration.
    void cacheElemEvicted(brelka::PreviewCacheBaseT* cache);
    void cachePurged(brelka::PreviewCacheBaseT* cache);

private:
    // The cache that gives up its next entry, null when none can.
    PreviewCacheBaseT* chooseVictim(int32_t requester) const;
    int64_t cachedTotal() const;
};

}  // namespace brelka

// The signals carry the cache; queued receivers and signal spies need the type.
Q_DECLARE_METATYPE(brelka::PreviewCacheBaseT*)
