// The preview cache template: containment in the rectangle order, hand-outs and their locks,
// shared cropped copies, the pending object, eviction order and replacement, over a small
// value type whose live objects the test counts.
#include "host/tasks/preview_cache.h"

#include "host/tasks/preview_build_settings.h"
#include "host/tasks/support/cache_invariants.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace brelka {

// A region of a frame: where it lies in the frame, and a tag that crops keep.
struct Tile {
    // Both constructors count up and the destructor counts down; with copying deleted, which also
    // rules out implicit moves, no object can escape the count.
    Tile() { ++alive; }
    Tile(QRect region, int tagValue) : rect(region), tag(tagValue) { ++alive; }
    Tile(const Tile&) = delete;
    ~Tile() { --alive; }

    QRect rect;
    int tag = 0;
    // Shared by all tests in the process, so most tests compare against a value read beforehand.
    // The random test expects exactly 0 and so depends on earlier tests leaving no tile behind.
    static inline int alive = 0;
};

template <>
struct PreviewCacheTraits<Tile> {
    // Charges the area, so a 100 x 50 tile counts as 5000. The cast comes first to make the
    // multiplication 64 bits wide.
    static int64_t chargedSize(const Tile& tile) { return int64_t(tile.rect.width()) * tile.rect.height(); }
    // x and y are offsets within the source, while the result's rect is again in frame
    // coordinates: offset (5, 5) in a tile at (10, 0) gives a tile at (15, 5). That lets a test
    // check the offset the cache computed.
    static std::unique_ptr<Tile> crop(const Tile& source, int x, int y, int width, int height) {
        auto copy = std::make_unique<Tile>();
        copy->rect = QRect(source.rect.left() + x, source.rect.top() + y, width, height);
        copy->tag = source.tag;
        return copy;
    }
};

namespace {

using Settings = FreqImageBuildSettingsT;
using Cache = PreviewCacheT<Settings, Tile>;

// Only the digest differs between the settings made here, so it alone tells the keys apart.
Settings settingsOf(uint64_t digest) {
    Settings s;
    s.digest = digest;
    return s;
}

class PreviewCache : public ::testing::Test {
protected:
    // Runs while the cache still exists. Each test must give back whatever it acquired, or a lock
    // or a derived copy is left over here.
    void TearDown() override {
        EXPECT_TRUE(cache.locks.empty());
        EXPECT_TRUE(cache.derived.empty());
    }
    // The cache takes ownership of the tile. The returned pointer serves for comparison and must
    // not be deleted unless the object comes back through takePending.
    Tile* insert(uint64_t settings, QRect rect, int tag = 0) {
        auto* tile = new Tile(rect, tag);
        cache.insert(settingsOf(settings), rect, tile);
        return tile;
    }

    PreviewCacheMemoryManagerT manager{1'000'000'000};
    Cache cache{&manager, 1};
    const Settings a = settingsOf(1);
};

TEST_F(PreviewCache, TheWidestContainingEntryServesARequest) {
    insert(1, QRect(0, 0, 100, 50), 1);
    insert(1, QRect(10, 0, 80, 60), 2);
    Cache::Found found;
    ASSERT_TRUE(cache.findContaining(a, QRect(15, 5, 20, 20), found));
    EXPECT_EQ(found.rect, QRect(0, 0, 100, 50)) << "wider wins over taller";
    // The request spans rows 40 to 59, beyond the 50 rows of the wider entry, so the search must
    // go on to the next one.
    EXPECT_TRUE(cache.findContaining(a, QRect(10, 40, 80, 20), found));
    EXPECT_EQ(found.rect, QRect(10, 0, 80, 60)) << "only the taller one contains it";
    // Columns 95 to 104 run past the right edge of both entries; a partial overlap is not enough.
    EXPECT_FALSE(cache.findContaining(a, QRect(95, 0, 10, 10), found));
    EXPECT_FALSE(cache.findContaining(a, QRect(), found)) << "a null rectangle is never contained";
    EXPECT_FALSE(cache.findContaining(settingsOf(2), QRect(0, 0, 1, 1), found));

    Tile* copy = cache.acquire(a, QRect(15, 5, 20, 20));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tag, 1);
    EXPECT_EQ(copy->rect, QRect(15, 5, 20, 20)) << "cut at the offset within the entry";
    cache.release(copy);
}

TEST_F(PreviewCache, SubRegionsShareOneCopyThatTheLastReleaseDeletes) {
    insert(1, QRect(0, 0, 100, 50));
    const int before = Tile::alive;
    const int64_t size = cache.totalSize;
    Tile* first = cache.acquire(a, QRect(5, 5, 10, 10));
    Tile* second = cache.acquire(a, QRect(5, 5, 10, 10));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Two acquires of the same region count two references on one copy, so two releases are
    // needed.
    EXPECT_EQ(cache.derived.at(first).refs, 2);
    EXPECT_EQ(cache.count, 1);
    EXPECT_EQ(cache.totalSize, size) << "copies are not charged";
    EXPECT_EQ(Tile::alive, before + 1);
    cache.release(first);
    EXPECT_EQ(Tile::alive, before + 1);
    cache.release(second);
    // The copy is deleted at once and does not wait as the pending object, which would keep the
    // count one higher.
    EXPECT_EQ(Tile::alive, before);
    EXPECT_TRUE(cache.derivedByKey.empty());
}

TEST_F(PreviewCache, AHandedOutEntryIsKeptUntilEveryHolderGaveItBack) {
    Tile* tile = insert(1, QRect(0, 0, 10, 10));
    // A request for exactly the stored rectangle hands out the entry itself, locked, instead of a
    // cropped copy.
    EXPECT_EQ(cache.acquire(a, QRect(0, 0, 10, 10)), tile);
    EXPECT_EQ(cache.acquire(a, QRect(0, 0, 10, 10)), tile);
    EXPECT_EQ(cache.locks.at(tile), 2);
    EXPECT_EQ(cache.evictableCount(), 0);
    EXPECT_EQ(cache.oldestUnlockedAge(), -1);
    cache.evict(1);
    cache.purge();
    manager.setMaxSize(0);
    EXPECT_EQ(cache.count, 1);
    cache.release(tile);
    cache.purge();
    EXPECT_EQ(cache.count, 1);
    cache.release(tile);
    // The budget is still 0 from setMaxSize above, so this needs the entry's space now that its
    // last lock is gone.
    manager.reserve(1, -1);  // cache 1 is protected, but the fallback takes it
    EXPECT_EQ(cache.count, 0);
    EXPECT_TRUE(cache.entries.empty()) << "the last rectangle takes its settings with it";
    Cache::Found found;
    EXPECT_FALSE(cache.findContaining(a, QRect(0, 0, 1, 1), found));
}

TEST_F(PreviewCache, AcquireRefreshesTheAgeAlsoForAnExistingCopy) {
    insert(1, QRect(0, 0, 100, 50));
    insert(2, QRect(0, 0, 100, 50));
    Tile* copy = cache.acquire(a, QRect(1, 1, 5, 5));
    const int64_t age = cache.entries.at(a).begin()->second.age;
    Tile* again = cache.acquire(a, QRect(1, 1, 5, 5));
    // The second acquire finds the copy already made, yet must still renew the age of the entry it
    // was cut from; otherwise an entry in steady use would look old.
    EXPECT_GT(cache.entries.at(a).begin()->second.age, age);
    // Entry 2 is now the oldest and goes first.
    cache.evict(1);
    EXPECT_EQ(cache.entries.count(settingsOf(2)), 0u);
    EXPECT_EQ(cache.entries.count(a), 1u);
    // copy and again are the same pointer with two references, hence two releases.
    cache.release(copy);
    cache.release(again);
}

TEST_F(PreviewCache, TheLastRemovedObjectWaitsAsPending) {
    Tile* first = insert(1, QRect(0, 0, 10, 10));
    Tile* second = insert(1, QRect(0, 0, 20, 10));
    static_cast<void>(first);
    const int before = Tile::alive;
    // Eviction goes by age: first is removed and becomes pending, then second takes its place and
    // first is deleted.
    cache.evict(2);
    EXPECT_EQ(Tile::alive, before - 1) << "the first removed object is deleted";
    EXPECT_TRUE(cache.hasPending());
    // Ownership passes to the caller, who has to delete the object; the cache then has nothing
    // pending.
    Tile* taken = cache.takePending();
    EXPECT_EQ(taken, second);
    EXPECT_EQ(cache.takePending(), nullptr);
    EXPECT_FALSE(cache.hasPending());
    delete taken;

    // Empty cache.
    EXPECT_EQ(cache.oldestUnlockedAge(), -1);
    EXPECT_EQ(cache.evictableCount(), 0);
    EXPECT_FALSE(cache.hasEvictable());
}

TEST_F(PreviewCache, ForeignAndNullReleasesChangeNothing) {
    Tile* tile = insert(1, QRect(0, 0, 10, 10));
    // Lives on the stack, so a release that deleted an unknown pointer would destroy it twice.
    Tile foreign;
    cache.release(nullptr);
    cache.release(&foreign);
    cache.release(tile);  // never handed out
    EXPECT_EQ(cache.addRef(nullptr), nullptr);
    // An unknown pointer comes back unchanged and no lock is recorded for it.
    EXPECT_EQ(cache.addRef(&foreign), &foreign);
    EXPECT_TRUE(cache.locks.empty());
    EXPECT_EQ(cache.count, 1);
}

TEST_F(PreviewCache, InsertingAnExistingPairReplacesIt) {
    Tile* old = insert(1, QRect(0, 0, 10, 10), 1);
    Tile* held = cache.acquire(a, QRect(0, 0, 10, 10));
    ASSERT_EQ(held, old);
    // The old tile is still locked by held, so it leaves the cache's count and size but must not
    // be deleted yet.
    Tile* replacement = insert(1, QRect(0, 0, 10, 10), 2);
    EXPECT_EQ(cache.count, 1);
    EXPECT_EQ(cache.totalSize, 100);
    EXPECT_EQ(cache.acquire(a, QRect(0, 0, 10, 10)), replacement);
    cache.release(replacement);
    // The old object stays with its holder until given back, then goes.
    EXPECT_EQ(held->tag, 1);
    const int before = Tile::alive;
    cache.release(held);
    // Once replaced, a tile that loses its last lock is deleted directly and does not become
    // pending.
    EXPECT_EQ(Tile::alive, before - 1);

    // Unlocked, the old object becomes the pending one.
    Tile* third = insert(1, QRect(0, 0, 10, 10), 3);
    static_cast<void>(third);
    EXPECT_EQ(cache.takePending(), replacement);
    delete replacement;
}

// Random inserts, acquires, releases, evictions and purges over two caches that share a
// budget, checked after every step against the cache's invariants.
TEST(PreviewCacheRandom, KeepsItsInvariants) {
    // The tiles measure up to 40 x 30 = 1200, so some dozens of entries reach this budget and the
    // caches compete for it.
    PreviewCacheMemoryManagerT manager(20'000);
    manager.setCacheProtected(0, false);
    Cache first(&manager, 0);
    Cache second(&manager, 1);
    std::mt19937 random(7);
    // Holds one element per successful acquire, so a tile may appear several times. The cache is
    // kept with it because the release must go to the cache that handed it out.
    std::vector<std::pair<Cache*, Tile*>> held;
    auto pick = [&](int n) { return int(random() % unsigned(n)); };

    auto check = [](const Cache& cache) { test::expectCacheInvariants(cache); };

    for (int step = 0; step < 3000; ++step) {
        Cache& cache = pick(2) == 0 ? first : second;
        const Settings settings = settingsOf(uint64_t(1 + pick(3)));
        // Few positions and sizes on a grid of 10 make equal, contained and replaced rectangles
        // frequent.
        const QRect rect(pick(4) * 10, pick(4) * 10, 10 + pick(4) * 10, 10 + pick(3) * 10);
        switch (pick(6)) {
            case 0:
            case 1: cache.insert(settings, rect, new Tile(rect, step)); break;
            case 2:
                // Null means that no entry contains the rectangle; there is nothing to give back
                // then.
                if (Tile* tile = cache.acquire(settings, rect)) held.emplace_back(&cache, tile);
                break;
            case 3:
                if (!held.empty()) {
                    const int i = pick(int(held.size()));
                    held[size_t(i)].first->release(held[size_t(i)].second);
                    held.erase(held.begin() + i);
                }
                break;
            case 4: cache.evict(1 + pick(3)); break;
            default:
                // About one step in 60, so the caches have time to fill between purges.
                if (pick(10) == 0) manager.purgeAll();
                break;
        }
        // Both are checked after each step because the shared budget and purgeAll reach beyond the
        // cache that was picked.
        check(first);
        check(second);
        if (::testing::Test::HasFailure()) break;
    }
    // Must come before the purges, which leave locked entries in place.
    for (auto& [cache, tile] : held) cache->release(tile);
    first.purge();
    second.purge();
    // Both caches still exist here, so the purges themselves must have freed everything, including
    // a pending object.
    EXPECT_EQ(Tile::alive, 0);
}

}  // namespace
}  // namespace brelka
