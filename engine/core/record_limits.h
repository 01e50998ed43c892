// Ranges of the record fields that select table entries.
//
// Profiles and filter settings come from files, project data and undo histories, so a value
// that later indexes a table is checked twice: when a record is read or copied in, and
// again where the value is used as an index. A value out of range falls back to the field's
// default instead of reaching past a table.
#pragma once

#include <cstdint>

namespace brelka {

inline constexpr int32_t kMaxTemporalRadius = 5;
inline constexpr int32_t kFilterModeCount = 5;      // filter modes 0..4
inline constexpr int32_t kColourModelCount = 3;     // 0 RGB, 1 YCrCb, 2 YCrCb symmetric
inline constexpr int32_t kSizeClassCount = 6;       // size classes 0..5
inline constexpr int32_t kMaxSharpenPasses = 2;     // extra 3 x 3 passes of the sharpening
inline constexpr int32_t kMaxPlaneLevels = 5;       // pyramid levels a plane filter uses
inline constexpr int32_t kQualityModeCount = 3;     // quality modes 0..2

// `value` when lo <= value <= hi, else `fallback`.
template <class T>
constexpr T checkedValue(T value, T lo, T hi, T fallback) {
    return value >= lo && value <= hi ? value : fallback;
}

// Replaces an out-of-range field by `fallback`; answers whether it did.
template <class T>
constexpr bool repairValue(T& field, T lo, T hi, T fallback) {
    if (field >= lo && field <= hi) return false;
    field = fallback;
    return true;
}

}  // namespace brelka
