// PreviewCacheT: one of the four preview caches. It maps a build-settings value (which
// computation made a result) and a rectangle of the frame (which region it covers) to the
// computed object, charges the object's size to the memory manager's budget and keeps its
// entries in least-recently-used order. A request is served by any cached result of the same
// settings whose rectangle contains it: an equal rectangle hands out the cached object itself,
// locked against eviction until it is given back; a smaller one gets a cropped copy that every
// holder of that same region shares. The object of the last removed entry stays as the pending
// object, which the owner can take over as a ready-made buffer.
//
// PreviewCacheTraits<V> gives, per value type, the size charged for an object and the cropped
// copy of a region of it. User-interface thread only; no locks.
#pragma once

#include "host/tasks/preview_cache_memory_manager.h"

#include <QHash>
#include <QRect>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace brelka {

// Specialised per value type:
//   static int64_t chargedSize(const V& object);
//   // A default-constructed V filled from `source`'s region at (x, y) of width x height.
//   static std::unique_ptr<V> crop(const V& source, int x, int y, int width, int height);
template <typename V>
struct PreviewCacheTraits;

// The order of the rectangles within one settings value: wider first, then taller, then the
// smaller left, then the smaller top.
struct PreviewRectOrder {
    bool operator()(const QRect& a, const QRect& b) const {
        if (a.width() != b.width()) return a.width() > b.width();
        if (a.height() != b.height()) return a.height() > b.height();
        if (a.left() != b.left()) return a.left() < b.left();
        return a.top() < b.top();
    }
};

inline bool sameRect(const QRect& a, const QRect& b) {
    return a.left() == b.left() && a.top() == b.top() && a.width() == b.width() && a.height() == b.height();
}

template <typename S, typename V>
class PreviewCacheT : public PreviewCacheBaseT {
public:
    struct CachedItem {
        std::unique_ptr<V> object;
        int64_t age = 0;
        int64_t size = 0;
    };
    struct LruRef {
        S settings;
        QRect rect;
    };
    struct DerivedInfo {
        int64_t refs = 0;
        S settings;
        QRect rect;
    };
    struct DerivedKey {
        S settings;
        QRect rect;
        bool operator==(const DerivedKey& other) const {
            return settings == other.settings && sameRect(rect, other.rect);
        }
    };
    struct SettingsHash {
        size_t operator()(const S& settings) const { return settings.hash(); }
    };
    struct DerivedKeyHash {
        size_t operator()(const DerivedKey& key) const {
            const uint32_t h = settingsHash(key.settings);
            const uint32_t rotated = (h << 16) | (h >> 16);
            return rotated ^ uint32_t(qHashBits(rectWords(key.rect).data(), sizeof(int) * 4));
        }
        static uint32_t settingsHash(const S& settings) { return settings.hash(); }
        static std::array<int, 4> rectWords(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }
    };
    struct Found {
        S settings;
        QRect rect;
    };
    using RectMap = std::map<QRect, CachedItem, PreviewRectOrder>;

    PreviewCacheT(PreviewCacheMemoryManagerT* owner, int32_t slot) : PreviewCacheBaseT(owner, slot) {}

    // Objects still locked and copies still held are not deleted here: the owners give them
    // back first.
    ~PreviewCacheT() override {
        evict(count);
        pending.reset();
        Q_ASSERT(locks.empty());
        Q_ASSERT(derived.empty());
        for (auto& [settings, rects] : entries) {
            for (auto& [rect, item] : rects) {
                if (locks.count(item.object.get()) != 0) static_cast<void>(item.object.release());
            }
        }
    }

    // Whether an entry of `settings` contains `requested`, and which; the widest containing
    // rectangle wins, then the tallest, the leftmost and the topmost.
    bool findContaining(const S& settings, const QRect& requested, Found& found) const {
        const auto it = entries.find(settings);
        if (it == entries.end()) return false;
        for (const auto& [rect, item] : it->second) {
            if (rect.contains(requested, false)) {
                found = {settings, rect};
                return true;
            }
        }
        return false;
    }

    // An object for exactly `requested`, null when nothing cached contains it; each non-null
    // result is given back with release.
    V* acquire(const S& settings, const QRect& requested) {
        Found found;
        if (!findContaining(settings, requested, found)) return nullptr;
        CachedItem& item = entries.find(settings)->second.find(found.rect)->second;
        lru.erase(item.age);
        item.age = manager->takeAge();
        lru.emplace(item.age, LruRef{settings, found.rect});

        if (sameRect(found.rect, requested)) {
            ++locks[item.object.get()];
            return item.object.get();
        }
        const DerivedKey key{settings, requested};
        if (const auto copy = derivedByKey.find(key); copy != derivedByKey.end()) {
            ++derived[copy->second].refs;
            return copy->second;
        }
        std::unique_ptr<V> copy = PreviewCacheTraits<V>::crop(*item.object, requested.left() - found.rect.left(),
                                                              requested.top() - found.rect.top(), requested.width(),
                                                              requested.height());
        if (copy == nullptr) return nullptr;
        V* object = copy.release();
        derived.emplace(object, DerivedInfo{1, settings, requested});
        derivedByKey.emplace(key, object);
        return object;
    }

    // Gives back an object from acquire or addRef; null and foreign objects change nothing.
    void release(V* object) {
        if (object == nullptr) return;
        if (const auto lock = locks.find(object); lock != locks.end()) {
            if (--lock->second <= 0) locks.erase(lock);
            return;
        }
        const auto copy = derived.find(object);
        if (copy == derived.end() || --copy->second.refs > 0) return;
        const auto byKey = derivedByKey.find(DerivedKey{copy->second.settings, copy->second.rect});
        if (byKey != derivedByKey.end() && byKey->second == object) derivedByKey.erase(byKey);
        derived.erase(copy);
        delete object;
    }

    // One more holder of an object that acquire handed out.
    V* addRef(V* object) {
        if (object == nullptr) return nullptr;
        if (const auto lock = locks.find(object); lock != locks.end()) {
            ++lock->second;
        } else if (const auto copy = derived.find(object); copy != derived.end()) {
            ++copy->second.refs;
        }
        return object;
    }

    // Adds a newly computed result, which the cache owns from then on. An entry of the same
    // settings and rectangle is replaced (removed as an eviction removes it).
    void insert(const S& settings, const QRect& rect, V* object) {
        if (object == nullptr) return;
        std::unique_ptr<V> owned(object);
        const int64_t size = PreviewCacheTraits<V>::chargedSize(*owned);
        if (const auto it = entries.find(settings); it != entries.end() && it->second.count(rect) != 0) {
            removeEntry(settings, rect);
        }
        manager->reserve(size, index);
        const int64_t age = manager->takeAge();
        entries[settings][rect] = CachedItem{std::move(owned), age, size};
        lru.emplace(age, LruRef{settings, rect});
        ++count;
        totalSize += size;
    }

    // The pending object, now the caller's; null when there is none.
    V* takePending() { return pending.release(); }

    bool hasEvictable() const override { return evictableCount() > 0; }
    bool hasPending() const override { return pending != nullptr; }
    int64_t evictableCount() const override { return count - int64_t(locks.size()); }

    void evict(int64_t n) override {
        for (int64_t i = 0; i < n; ++i) {
            const LruRef* victim = oldestUnlocked();
            if (victim == nullptr) return;
            const LruRef ref = *victim;
            removeEntry(ref.settings, ref.rect);
        }
    }

    void purge() override {
        evict(count);
        pending.reset();
    }

    int64_t oldestUnlockedAge() const override {
        for (const auto& [age, ref] : lru) {
            if (!isLocked(ref)) return age;
        }
        return -1;
    }

    // The containers, for the owners' checks.
    std::unordered_map<S, RectMap, SettingsHash> entries;
    std::map<int64_t, LruRef> lru;
    std::unordered_map<V*, int64_t> locks;
    std::unordered_map<V*, DerivedInfo> derived;
    std::unordered_map<DerivedKey, V*, DerivedKeyHash> derivedByKey;
    std::unique_ptr<V> pending;

private:
    bool isLocked(const LruRef& ref) const {
        const V* object = entries.find(ref.settings)->second.find(ref.rect)->second.object.get();
        return locks.count(const_cast<V*>(object)) != 0;
    }

    const LruRef* oldestUnlocked() const {
        for (const auto& [age, ref] : lru) {
            if (!isLocked(ref)) return &ref;
        }
        return nullptr;
    }

    // The entry's object becomes the pending one (the earlier pending object is deleted).
    // An object still handed out (only an entry being replaced can be) is kept as a copy
    // that its holders give back.
    void removeEntry(const S& settings, const QRect& rect) {
        const auto byRect = entries.find(settings);
        if (byRect == entries.end()) return;
        const auto it = byRect->second.find(rect);
        if (it == byRect->second.end()) return;
        CachedItem& item = it->second;
        if (const auto lock = locks.find(item.object.get()); lock != locks.end()) {
            derived.emplace(item.object.release(), DerivedInfo{lock->second, settings, rect});
            locks.erase(lock);
        } else {
            pending = std::move(item.object);
        }
        totalSize -= item.size;
        lru.erase(item.age);
        byRect->second.erase(it);
        if (byRect->second.empty()) entries.erase(byRect);
        --count;
    }
};

}  // namespace brelka
