// PlaneFilterSettings: the 208-byte settings of the block filter for one colour plane. The
// filter instance derives three of them (one per plane) from a template, the noise profile
// and the filter settings; the CPU spatial filter and the GPU stages read them.
//
// Per-level arrays have one entry per pyramid level, finest first. The GPU stages read the
// block as 28 words from byte 80 (the 16 words from matchStrength to sharpenDisable, then
// the sharpening words), the level count at 192 and the mode at 200.
#pragma once

#include "engine/core/record_limits.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace brelka {

inline constexpr int64_t kDefaultPlaneLevelCount = 5;
inline constexpr int64_t kDefaultFilterMode = 0;

struct PlaneFilterSettings {
    float noiseScale[kMaxPlaneLevels] = {};          // multiplies the noise level in the threshold
    float reduction[kMaxPlaneLevels] = {};           // amount of noise removal (0 leaves the level)
    float structureWeight[kMaxPlaneLevels] = {};     // > 0 softens the noise mask near structure
    float structureSmoothing[kMaxPlaneLevels] = {};  // > 0 smooths the structure weight
    float matchStrength[kMaxPlaneLevels] = {};       // > 0 enables block matching (mode 4)
    float matchParameter[kMaxPlaneLevels] = {};      // second block-matching parameter
    float levelBoost[kMaxPlaneLevels] = {};          // raises the structure thresholds
    uint8_t sharpenDisable = 0;                      // the halo-free sharpening stage
    uint8_t padding0[3] = {};
    float sharpening[kMaxPlaneLevels] = {};          // amount of detail enhancement
    int32_t sharpenPasses[kMaxPlaneLevels] = {};     // 0..2 extra 3 x 3 smoothing passes
    float overallStrength = 0.0f;                    // > 0 forces filtering
    uint8_t padding1[4] = {};
    int64_t levelCount = kDefaultPlaneLevelCount;    // pyramid levels used, at most 5
    int64_t mode = kDefaultFilterMode;               // filter mode 0..4

    // Puts the level count, the mode and the sharpening passes back to their defaults when
    // they are out of range; answers whether anything changed.
    bool repair();
};

using ChannelSpatialSettings = PlaneFilterSettings;

static_assert(sizeof(PlaneFilterSettings) == 208);
static_assert(std::is_trivially_copyable_v<PlaneFilterSettings>);
static_assert(offsetof(PlaneFilterSettings, matchStrength) == 80);
static_assert(offsetof(PlaneFilterSettings, sharpenDisable) == 140);
static_assert(offsetof(PlaneFilterSettings, sharpening) == 144);
static_assert(offsetof(PlaneFilterSettings, sharpenPasses) == 164);
static_assert(offsetof(PlaneFilterSettings, overallStrength) == 184);
static_assert(offsetof(PlaneFilterSettings, levelCount) == 192);
static_assert(offsetof(PlaneFilterSettings, mode) == 200);

constexpr int64_t checkedLevelCount(const PlaneFilterSettings& s) {
    return checkedValue<int64_t>(s.levelCount, 0, kMaxPlaneLevels, kDefaultPlaneLevelCount);
}
constexpr int64_t checkedFilterMode(const PlaneFilterSettings& s) {
    return checkedValue<int64_t>(s.mode, 0, kFilterModeCount - 1, kDefaultFilterMode);
}
constexpr int32_t checkedSharpenPasses(const PlaneFilterSettings& s, int level) {
    return level < 0 || level >= kMaxPlaneLevels ? 0 : checkedValue(s.sharpenPasses[level], 0, kMaxSharpenPasses, 0);
}

inline bool PlaneFilterSettings::repair() {
    bool changed = repairValue<int64_t>(levelCount, 0, kMaxPlaneLevels, kDefaultPlaneLevelCount);
    changed |= repairValue<int64_t>(mode, 0, kFilterModeCount - 1, kDefaultFilterMode);
    for (int32_t& passes : sharpenPasses) changed |= repairValue(passes, 0, kMaxSharpenPasses, 0);
    return changed;
}

}  // namespace brelka
