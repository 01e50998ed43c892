// Rank selection by bisection over a value range, counting with the plane kernels instead
// of sorting.
#pragma once

#include <cstdint>

namespace brelka {

// The value of rank `target` (0-based) among table[0..count-1] in ascending order, or in
// descending order when `descending` is set, clamped to [low, high]: found by bisection over
// the values low..high. Each step counts the values at or below (descending: at or above) the
// midpoint; when exactly target + 1 are counted, the answer is the nearest value at or below
// (at or above) the midpoint, otherwise the search narrows to the side the count calls for and
// ends on the remaining bound. Values outside the range (such as an "unmeasured" marker above
// high) are counted like any other, so they rank beyond every midpoint. When the rank does not
// exist (target >= count) the answer is high (ascending) or low (descending); with
// low >= high it is low. The counts run on the plane kernels.
int32_t searchLevel(const int32_t* table, int64_t count, int64_t target, int32_t low, int32_t high,
                    bool descending);

// The same selection over unsigned values by the name the block-matching stage uses; values,
// low and high must be at most 2147483647 (the unmeasured marker).
inline uint32_t selectOrderStatistic(const uint32_t* values, int64_t n, int64_t k, uint32_t low, uint32_t high,
                                     bool descending) {
    return static_cast<uint32_t>(searchLevel(reinterpret_cast<const int32_t*>(values), n, k,
                                             static_cast<int32_t>(low), static_cast<int32_t>(high), descending));
}

}  // namespace brelka
