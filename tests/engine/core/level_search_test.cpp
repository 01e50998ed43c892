/*
 * Checks searchLevel, which finds the value at a 0-based rank of an unsorted table by bisecting
 * the range from low to high, against a fixed list of cases and against plain sorting of
 * pseudo-random tables. A rank past the end of the table gives the far end of the range: high when
 * ascending, low when descending. The last test runs the same kind of selection through
 * selectOrderStatistic on unsigned values.
 */
#include "engine/core/level_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace brelka {
namespace {

// The largest int32_t, above each high used here, so it sorts last in ascending and first in
// descending order, where it pushes the measured values to later ranks.
constexpr int32_t kUnmeasured = 2147483647;

// Rank `k` by sorting, limited to the searched range the way the bisection is.
int32_t rankBySorting(std::vector<int32_t> values, int64_t k, int32_t low, int32_t high, bool descending) {
    // The table comes in by value, so sorting it leaves the caller's copy untouched for the next
    // direction.
    if (descending)
        std::sort(values.begin(), values.end(), std::greater<>());
    else
        std::sort(values.begin(), values.end());
    if (k >= static_cast<int64_t>(values.size())) return descending ? low : high;
    return std::clamp(values[k], low, high);
}

TEST(SearchLevel, SmallTables) {
    struct Case {
        const char* name;
        std::vector<int32_t> table;
        int64_t target;
        int32_t low, high;
        bool descending;
        int32_t expected;
    };
    const Case cases[] = {
        {"smallest", {7, 3, 9, 1}, 0, 0, 100, false, 1},
        {"second smallest", {7, 3, 9, 1}, 1, 0, 100, false, 3},
        {"largest ascending", {7, 3, 9, 1}, 3, 0, 100, false, 9},
        {"largest", {7, 3, 9, 1}, 0, 0, 100, true, 9},
        {"second largest", {7, 3, 9, 1}, 1, 0, 100, true, 7},
        {"ties ascending", {5, 5, 5, 2}, 2, 0, 10, false, 5},
        {"ties descending", {5, 5, 5, 2}, 1, 0, 10, true, 5},
        {"one value", {42}, 0, 0, 1000, false, 42},
        {"value at low", {0, 0, 4}, 1, 0, 8, false, 0},
        {"value at high", {8, 1, 8}, 0, 0, 8, true, 8},
        {"rank missing ascending", {1, 2}, 2, 0, 50, false, 50},
        {"rank missing descending", {1, 2}, 2, 0, 50, true, 0},
        {"empty table", {}, 0, 3, 9, false, 9},
        {"empty range", {1, 2}, 0, 6, 6, false, 6},
        {"unmeasured rank above every midpoint", {kUnmeasured, 10, 20, kUnmeasured}, 2, 0, 1000, false, 1000},
        {"unmeasured first in descending order", {kUnmeasured, 10, 20, kUnmeasured}, 2, 0, 1000, true, 20},
        {"negative values", {-5, -1, -9}, 1, -20, 20, false, -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchLevel(c.table.data(), static_cast<int64_t>(c.table.size()), c.target, c.low, c.high,
                              c.descending),
                  c.expected)
            << c.name;
}

TEST(SearchLevel, MatchesSortingOnRandomTables) {
    uint32_t state = 99;
    auto next = [&state] {
        // Unsigned arithmetic wraps, so the sequence is the same in each run; the shift below
        // drops the low bits, which have short periods in such a generator.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        const int64_t n = 1 + next() % 137;  // vector rounds and scalar tails of the counts
        const int32_t maxSad = static_cast<int32_t>(1 + next() % 3000);
        std::vector<int32_t> table(n);
        for (auto& v : table) v = (next() % 10 == 0) ? kUnmeasured : static_cast<int32_t>(next() % (maxSad + 1));
        // k stays below n, so a missing rank is covered by the small tables alone.
        const int64_t k = next() % n;
        for (bool descending : {false, true})
            EXPECT_EQ(searchLevel(table.data(), n, k, 0, maxSad, descending),
                      rankBySorting(table, k, 0, maxSad, descending))
                << "round " << round << " n " << n << " k " << k << " descending " << descending;
    }
}

TEST(SearchLevel, UnsignedSelectionByTheBlockMatchingName) {
    const std::vector<uint32_t> sads = {300, 2147483647u, 120, 480, 120, 2147483647u};
    // Two unmeasured, then the 2nd largest measured value: rank 2 + 2 - 1 in descending order.
    EXPECT_EQ(selectOrderStatistic(sads.data(), 6, 3, 0, 1000, true), 300u);
    // Ascending order starts 120, 120, 300, 480: the tie fills ranks 0 and 1, and rank 2 is 300.
    EXPECT_EQ(selectOrderStatistic(sads.data(), 6, 1, 0, 1000, false), 120u);
    EXPECT_EQ(selectOrderStatistic(sads.data(), 6, 2, 0, 1000, false), 300u);
}

}  // namespace
}  // namespace brelka
