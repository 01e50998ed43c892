// ValidatedSettings: the filter settings as the stages read them. The stored record
// (UserFilterParameters) keeps its bytes, because files, hosts and caches rely on them; the
// filter instance reads it once per change into this view, in which every float is finite
// and within its range and every index is in range. A field that is not takes its factory
// default, so a damaged preset or instance record filters like the defaults instead of
// ruining the frame.
//
//   const ValidatedSettings view(stored);
//   const float amount = view.mixAmount * view.channelMixAmount[c];   // finite, 0..1
//   const int32_t radius = view.effectiveTemporalRadius();            // 0 with the temporal filter off
#pragma once

#include "engine/core/user_filter_parameters.h"

#include <cstdint>

namespace brelka {

// The range of a float field: lo <= v <= hi, or lo < v <= hi for a field whose value
// divides, scales a threshold or raises a weight and must stay above lo.
struct SettingsRange {
    float lo;
    float hi;
    bool lowOpen = false;
    constexpr bool contains(float v) const { return (lowOpen ? v > lo : v >= lo) && v <= hi; }
};

// Factors of the spatial filter (noise levels, reductions, thresholds, amounts): 1 is the
// neutral value, 0 switches a band off.
inline constexpr SettingsRange kFactorRange{0.0f, 16.0f};
// Thresholds and exponents of the temporal filter and the motion search.
inline constexpr SettingsRange kPositiveFactorRange{0.0f, 16.0f, true};
// Mix amounts and other shares of the filtered result.
inline constexpr SettingsRange kShareRange{0.0f, 1.0f};
// Flicker thresholds: 50 matches the strongest correction (flicker mode 1).
inline constexpr SettingsRange kFlickerRange{0.0f, 50.0f};
// The share of new frames: 1 none repeated.
inline constexpr SettingsRange kRepeatRateRange{0.0f, 1.0f, true};

struct ValidatedSettings : UserFilterParameters {
    // The factory defaults.
    ValidatedSettings() = default;
    // `stored` with every out-of-range field at its default.
    explicit ValidatedSettings(const UserFilterParameters& stored);

    // Frames on each side that the temporal filter uses: the radius, 0 with the filter off.
    int32_t effectiveTemporalRadius() const { return temporalFilterOn != 0 ? temporalRadius : 0; }
    // Whether the spatial stage mixes the original back in (a mix amount below 1).
    bool mixesOriginal() const;
};

}  // namespace brelka
