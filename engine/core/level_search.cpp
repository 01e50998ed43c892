#include "engine/core/level_search.h"

#include "engine/kernels/plane_kernels.h"

#include <algorithm>

namespace brelka {

int32_t searchLevel(const int32_t* table, int64_t count, int64_t target, int32_t low, int32_t high,
                    bool descending) {
    if (low >= high) return low;
    const int64_t wanted = target + 1;
    int64_t lo = low;
    int64_t hi = high;
    if (!descending) {
        // Smallest v in [lo, hi] with at least `wanted` values at or below it.
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            const int64_t c = CountIntAtMost(table, count, static_cast<int32_t>(mid));
            if (c == wanted) return std::max(NearestIntAtMost(table, count, static_cast<int32_t>(mid)), low);
            if (c < wanted)
                lo = mid + 1;
            else
                hi = mid;
        }
    } else {
        // Largest v in [lo, hi] with at least `wanted` values at or above it.
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo + 1) / 2;
            const int64_t c = CountIntAtLeast(table, count, static_cast<int32_t>(mid));
            if (c == wanted) return std::min(NearestIntAtLeast(table, count, static_cast<int32_t>(mid)), high);
            if (c < wanted)
                hi = mid - 1;
            else
                lo = mid;
        }
    }
    return static_cast<int32_t>(lo);
}

}  // namespace brelka
