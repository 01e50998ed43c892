// The invariants of a preview cache, checked as failures of the running test: no empty rectangle
// list, every entry once in the age list under its own settings and rectangle, the count and
// the total size those of the entries, every lock on a current entry, every derived copy
// still referenced.
#pragma once

#include "host/tasks/preview_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace brelka::test {

template <typename S, typename V>
void expectCacheInvariants(const PreviewCacheT<S, V>& cache) {
    int64_t size = 0;
    int64_t entries = 0;
    std::set<int64_t> ages;
    for (const auto& [settings, rects] : cache.entries) {
        EXPECT_FALSE(rects.empty());
        for (const auto& [rect, item] : rects) {
            ++entries;
            size += item.size;
            EXPECT_TRUE(ages.insert(item.age).second);
            const auto lru = cache.lru.find(item.age);
            ASSERT_NE(lru, cache.lru.end());
            EXPECT_TRUE(lru->second.settings == settings);
            EXPECT_EQ(lru->second.rect, rect);
        }
    }
    EXPECT_EQ(entries, cache.count);
    EXPECT_EQ(int64_t(cache.lru.size()), cache.count);
    EXPECT_EQ(size, cache.totalSize);
    for (const auto& [object, locks] : cache.locks) {
        EXPECT_GT(locks, 0);
        bool current = false;
        for (const auto& [settings, rects] : cache.entries) {
            for (const auto& [rect, item] : rects) current = current || item.object.get() == object;
        }
        EXPECT_TRUE(current);
    }
    for (const auto& [object, info] : cache.derived) EXPECT_GT(info.refs, 0);
}

}  // namespace brelka::test
