// The preview caches' budget: which cache gives up its next entry, rule by rule, over caches
// whose entries (age, size, locked) a test sets up directly.
#include "host/tasks/preview_cache_memory_manager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace brelka {
namespace {

using Manager = PreviewCacheMemoryManagerT;

// A cache of bare entries: evict removes the oldest unlocked one.
class FakeCache : public PreviewCacheBaseT {
public:
    // Entries are plain records without objects behind them, so a test controls age, size and lock
    // directly and no image data is needed to drive the manager's choices.
    struct Entry {
        int64_t age;
        int64_t size;
        bool locked;
    };

    // Passing the index to the base is what puts the cache into the manager's slot of that number;
    // the manager's rules address caches by that index.
    FakeCache(Manager* manager, int32_t index) : PreviewCacheBaseT(manager, index) {}

    // The age comes from the manager's single counter, so ages can be compared between caches.
    // Appending keeps the vector sorted by age, which evict and oldestUnlockedAge rely on. The
    // base's count and totalSize must be updated by hand here. Nothing is reserved, so adding
    // never evicts by itself.
    void add(int64_t size, bool locked = false) {
        entries.push_back({manager->takeAge(), size, locked});
        ++count;
        totalSize += size;
    }
    // The default of 10 bytes is the size that the budget arithmetic in victims assumes for each
    // entry.
    void addMany(int n, int64_t size = 10) {
        for (int i = 0; i < n; ++i) add(size);
    }

    bool hasEvictable() const override { return evictableCount() > 0; }
    bool hasPending() const override { return false; }
    int64_t evictableCount() const override {
        return std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.locked; });
    }
    // Stops early when only locked entries remain, so n may be larger than the number of evictable
    // ones.
    void evict(int64_t n) override {
        for (int64_t i = 0; i < n; ++i) {
            auto it = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.locked; });
            if (it == entries.end()) return;
            --count;
            // The size has to be subtracted before erase, which invalidates the iterator.
            totalSize -= it->size;
            entries.erase(it);
        }
    }
    // n is passed by value, so the decrements of count inside evict do not shorten the loop.
    // Locked entries survive.
    void purge() override { evict(count); }
    // The first unlocked entry is the oldest because the vector is in age order; -1 stands for an
    // empty or fully locked cache.
    int64_t oldestUnlockedAge() const override {
        for (const Entry& e : entries) {
            if (!e.locked) return e.age;
        }
        return -1;
    }

    std::vector<Entry> entries;  // oldest first
};

class PreviewCacheMemoryManager : public ::testing::Test {
protected:
    // The budget of 1,000,000 bytes is far above what the tests add, so nothing is evicted until a
    // test lowers it.
    PreviewCacheMemoryManager()
        : manager(1'000'000), frequency(&manager, 0), previews(&manager, 1), temporal(&manager, 2), shared(&manager, 3) {}

    int64_t total() const {
        return frequency.totalSize + previews.totalSize + temporal.totalSize + shared.totalSize;
    }
    // Which caches the next `n` evictions hit, by index.
    std::vector<int32_t> victims(int n, int64_t incoming, int32_t requester) {
        QSignalSpy evicted(&manager, &Manager::cacheElemEvicted);
        // Sets the field instead of calling setMaxSize, which would evict before reserve runs.
        // With 290 bytes stored, nothing incoming and n = 2, the budget becomes 279: one eviction
        // leaves 280, still too much, and the second leaves 270. This holds only while each
        // evicted entry has 10 bytes.
        manager.maxSize = total() + incoming - 1 - 10 * (n - 1);  // n evictions of 10 bytes
        manager.reserve(incoming, requester);
        std::vector<int32_t> indices;
        for (const auto& arguments : evicted) indices.push_back(arguments[0].value<PreviewCacheBaseT*>()->index);
        return indices;
    }

    // Declared before the caches because they take its address on construction; it is therefore
    // also destroyed after them.
    Manager manager;
    FakeCache frequency, previews, temporal, shared;
};

TEST_F(PreviewCacheMemoryManager, CachesRegisterInTheirSlots) {
    EXPECT_EQ(manager.caches[0], &frequency);
    EXPECT_EQ(manager.caches[3], &shared);
    EXPECT_EQ(manager.playbackRadius, 5);
    EXPECT_EQ(manager.temporalMode, Manager::TemporalModeT::OneFrame);
    for (bool p : manager.cacheProtected) EXPECT_TRUE(p);
}

TEST_F(PreviewCacheMemoryManager, EvictsOnlyBeyondTheBudget) {
    frequency.addMany(3);
    manager.setCacheProtected(0, false);  // under budget: nothing to do
    // Written directly, so the change of budget itself triggers no eviction and the two reserve
    // calls below are tested alone.
    manager.maxSize = 50;
    QSignalSpy evicted(&manager, &Manager::cacheElemEvicted);
    manager.reserve(20, 1);  // 30 + 20 == 50: fits exactly
    EXPECT_EQ(evicted.count(), 0);
    // 30 + 21 = 51 is one byte over, and removing a single 10-byte entry is enough.
    manager.reserve(21, 1);
    EXPECT_EQ(evicted.count(), 1);
    EXPECT_EQ(frequency.count, 2);

    // A setter with the stored value evicts nothing; lowering the budget evicts at once.
    manager.setMaxSize(50);
    manager.setCacheProtected(0, false);
    manager.setPlaybackRadius(5);
    manager.setPlaybackActive(0);
    manager.setTemporalMode(Manager::TemporalModeT::OneFrame);
    EXPECT_EQ(evicted.count(), 1);
    // 5 bytes cannot hold even one of the two remaining entries, so both go and the signal count
    // rises from 1 to 3.
    manager.setMaxSize(5);
    EXPECT_EQ(frequency.count, 0);
    EXPECT_EQ(evicted.count(), 3);
}

TEST_F(PreviewCacheMemoryManager, TheTemporalWindowGoesFirst) {
    const struct {
        Manager::TemporalModeT mode;
        int32_t requester;
        // The threshold is one lower when cache 2 is itself the requester. With the default radius
        // of 5, the larger window value is 2 x 5 + 1 = 11.
        int64_t threshold;  // cache 2 gives up entries while it holds more than this
    } cases[] = {
        {Manager::TemporalModeT::OneFrame, 1, 1},
        {Manager::TemporalModeT::OneFrame, 2, 0},
        {Manager::TemporalModeT::PlaybackWindow, 1, 11},
        {Manager::TemporalModeT::PlaybackWindow, 2, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        // The fixture lives through all cases, so the entries of the previous one must go first;
        // none are locked here, so purge empties the caches.
        for (FakeCache* cache : {&frequency, &previews, &temporal, &shared}) cache->purge();
        manager.temporalMode = c.mode;
        previews.addMany(3);
        shared.addMany(3);
        // Added last, so these entries are the youngest. Their being evicted first therefore
        // follows from the rule and not from age.
        temporal.addMany(14);
        // One eviction more than the rule covers shows where it stops: for threshold 11, three
        // hits on cache 2 and a fourth on cache 3.
        const std::vector<int32_t> hit = victims(int(14 - c.threshold) + 1, 0, c.requester);
        // Fatal on purpose: hit.back() below needs a non-empty vector.
        ASSERT_EQ(hit.size(), size_t(14 - c.threshold) + 1);
        for (size_t i = 0; i + 1 < hit.size(); ++i) EXPECT_EQ(hit[i], 2) << i;
        EXPECT_EQ(hit.back(), 3) << "then the shared temporal data";
        EXPECT_EQ(temporal.count, c.threshold);
    }
}

TEST_F(PreviewCacheMemoryManager, ManyPreviewImagesAgeOutWhileNotPlaying) {
    const struct {
        int previewCount;
        int frequencyCount;
        bool frequencyProtected;
        bool frequencyOlder;
        int32_t expected;
    } cases[] = {
        {23, 5, true, true, 1},     // cache 0 protected and few: only cache 1
        {23, 5, false, true, 0},    // unprotected: the older of the two
        {23, 13, true, true, 0},    // above 12 entries: takes part although protected
        {23, 13, true, false, 1},
        {22, 13, true, true, 3},    // rule does not apply: the shared data go
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previewCount * 100 + c.frequencyCount);
        for (FakeCache* cache : {&frequency, &previews, &temporal, &shared}) cache->purge();
        manager.cacheProtected[0] = c.frequencyProtected;
        // The order of adding decides which cache holds the oldest entry, since ages are handed
        // out in sequence.
        if (c.frequencyOlder) {
            frequency.addMany(c.frequencyCount);
            previews.addMany(c.previewCount);
        } else {
            previews.addMany(c.previewCount);
            frequency.addMany(c.frequencyCount);
        }
        // A single, youngest entry gives the fallback case a victim, while the other cases show
        // that it is passed over.
        shared.addMany(1);
        // Requester -1 matches no cache index, so no rule that depends on the requester takes
        // part.
        const std::vector<int32_t> hit = victims(1, 0, -1);
        ASSERT_EQ(hit.size(), 1u);
        EXPECT_EQ(hit[0], c.expected);
    }
}

TEST_F(PreviewCacheMemoryManager, PlaybackBalancesFrequencyAndPreviewImages) {
    // Both caches keep their default protection here, so the expected victims show that balancing
    // during playback picks from protected caches too.
    manager.playbackActive = 1;
    const struct {
        int frequencyCount, previewCount;
        // In the first two cases the larger cache is the younger one, which shows that a
        // difference of 2 in the counts outweighs age.
        bool previewsOlder;
        int32_t expected;
    } cases[] = {
        {5, 3, true, 0},  // counts differ by 2: the larger
        {3, 5, false, 1},
        {4, 3, true, 1},  // by 1: the older of the two
        {4, 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequencyCount * 10 + c.previewCount);
        for (FakeCache* cache : {&frequency, &previews, &temporal, &shared}) cache->purge();
        if (c.previewsOlder) {
            previews.addMany(c.previewCount);
            frequency.addMany(c.frequencyCount);
        } else {
            frequency.addMany(c.frequencyCount);
            previews.addMany(c.previewCount);
        }
        const std::vector<int32_t> hit = victims(1, 0, -1);
        ASSERT_EQ(hit.size(), 1u);
        EXPECT_EQ(hit[0], c.expected);
    }
}

TEST_F(PreviewCacheMemoryManager, LockedEntriesStayAndTheTotalMayExceedTheBudget) {
    for (FakeCache* cache : {&frequency, &previews, &temporal, &shared}) {
        cache->add(100, true);
        cache->add(100, true);
    }
    // Without protection on cache 0, the locks alone are what keeps its entries.
    manager.cacheProtected[0] = false;
    manager.maxSize = 100;
    QSignalSpy evicted(&manager, &Manager::cacheElemEvicted);
    // 800 bytes are stored and 500 requested against a budget of 100, yet reserve has to return
    // without finding a victim instead of looping on.
    manager.reserve(500, 1);
    EXPECT_EQ(evicted.count(), 0);
    EXPECT_EQ(total(), 800);

    // purgeAll leaves the locked entries and announces every cache in index order.
    frequency.add(10);
    shared.add(10);
    QSignalSpy purged(&manager, &Manager::cachePurged);
    manager.purgeAll();
    // Caches 1 and 2 had nothing to give up but are announced as well. The fatal check guards the
    // indexing below.
    ASSERT_EQ(purged.count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(purged[i][0].value<PreviewCacheBaseT*>()->index, i);
    EXPECT_EQ(total(), 800);
}

}  // namespace
}  // namespace brelka
