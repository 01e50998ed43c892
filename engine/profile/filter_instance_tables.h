// The constant tables of the filter instance: tile geometry of the spatial and temporal
// stages, the worker counts the stage tuners try, the block filter's mode per quality
// setting, the default parameter template, and the resampling grid of the noise tables.
//
// Kept in one place so that their reasons are stated next to each other:
//
// Tile geometry. A spatial tile must carry its pyramid down to the coarsest level that the
// filter uses, so both its size and its overlap grow with the number of levels. The overlap
// is the margin that the filter's level regions keep in each level's own pixels (2, 4, 4, 8
// and 32 pixels for modes 0 to 4, the same margins the multi-scale filter grows its regions
// by), taken at the coarsest level used and so doubled for every level above the first,
// rounded up to a multiple of 8 and capped at 64. With the tile sizes below the padded tile
// (size + 2 x overlap) then stays at or below 384 pixels, inside the 512-pixel width up to
// which the directional stages run, and the redundant work of the overlaps stays near 2x in
// the widest case. Smaller tiles are kept for fewer levels so that frames split into enough
// tiles for every worker. A profile measured on a small sample knows the noise of its fine
// bands only (its coarse levels are left unset and are not filtered), so its size class
// limits the levels that count.
//
// Worker counts. A stage tuner starts from the requested worker count (the machine's
// filter threads) and tries the table's smaller counts in falling order while they keep
// getting faster; below-full counts pay off when the host keeps cores busy or memory
// bandwidth saturates.
#pragma once

#include "engine/core/plane_filter_settings.h"
#include "engine/core/record_limits.h"

#include <array>
#include <cstdint>

namespace brelka {

// ---- tile geometry ----------------------------------------------------------------------

// Pyramid levels a profile of each size class (0..5, the smaller side of its sample
// against 16, 32, 64, 128 and 256 pixels) has measured.
inline constexpr std::array<int64_t, kSizeClassCount> kMeasuredLevelsBySizeClass = {2, 2, 3, 4, 5, 5};

// Inner tile size by the number of levels used (index 0..5).
inline constexpr std::array<int64_t, kMaxPlaneLevels + 1> kTileSizeByLevels = {96, 96, 128, 160, 192, 256};

// Region margin of each filter mode, in pixels of a level.
inline constexpr std::array<int64_t, kFilterModeCount> kModeLevelMargin = {2, 4, 4, 8, 32};
inline constexpr int64_t kMaxTileOverlap = 64;

// Tile overlap for a filter mode (0..4) and a number of levels used (0..5).
constexpr int64_t tileOverlapFor(int mode, int levels) {
    const int64_t margin = kModeLevelMargin[mode] << (levels > 1 ? levels - 1 : 0);
    const int64_t rounded = (margin + 7) / 8 * 8;
    return rounded < kMaxTileOverlap ? rounded : kMaxTileOverlap;
}

inline constexpr int64_t kMaxPaddedTile = 384;
static_assert([] {
    for (int mode = 0; mode < kFilterModeCount; ++mode)
        for (int levels = 0; levels <= kMaxPlaneLevels; ++levels)
            if (kTileSizeByLevels[levels] + 2 * tileOverlapFor(mode, levels) > kMaxPaddedTile) return false;
    return true;
}(), "padded tiles must stay within the directional stages' width limit");

// Temporal stage tiles (a fixed size: the temporal filter has no pyramid of its own).
inline constexpr int64_t kTemporalTileSize = 96;
// Tile records a tree is sized for: this many per tile of kTileRecordGrid pixels.
inline constexpr int64_t kTileRecordGrid = 96;
inline constexpr int64_t kTileRecordsPerCell = 4;
// Frames narrower or lower than this are copied instead of filtered.
inline constexpr int64_t kMinimumFilterSize = 48;

// ---- block filter modes -----------------------------------------------------------------

// Filter mode of the three plane blocks by the settings' spatial quality mode: 0 "Normal"
// (16 directions with stages 1 and 2), 1 "High" (adds stage 3 and block matching); code 2,
// kept valid by older records, counts as "High".
inline constexpr std::array<int64_t, kQualityModeCount> kFilterModeByQuality = {3, 4, 4};

// The parameter template used when the caller has set none. Its values are the neutral
// factors that the settings scale (see FilterInstance::derivePlaneParameters): full noise
// removal on every level, structure thresholds and block matching on the three finest
// levels, one sharpening pass there, detail enhancement at full strength when the settings
// switch it on.
inline constexpr PlaneFilterSettings kDefaultPlaneTemplate{
    .noiseScale = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    .reduction = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    .structureWeight = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    .structureSmoothing = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    .matchStrength = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    .matchParameter = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    .levelBoost = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    .sharpenDisable = 1,
    .sharpening = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    .sharpenPasses = {1, 1, 1, 0, 0},
    .overallStrength = 1.0f,
    .levelCount = kDefaultPlaneLevelCount,
    .mode = 3,
};

// ---- worker-count tuners ----------------------------------------------------------------

inline constexpr std::array<int64_t, 12> kTunerWorkerCounts = {64, 48, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};
inline constexpr int kTunerRetryBudget = 2;  // slower trials in a row before the tuner settles
inline constexpr int kTunerMaxTrials = 100;

// ---- noise tables -----------------------------------------------------------------------

// Entries of a plane noise table band: signal levels 0..256 of the 8-bit scale.
inline constexpr int kNoiseTableEntries = 257;
// The profile matrices hold one row per brightness band; band r is centred on level
// r x kBrightnessBandSpacing (0, 32, ..., 256), and the table entries between two centres
// are interpolated linearly.
inline constexpr int kBrightnessBandSpacing = 32;
// Bands of a plane noise table (the pyramid bands, finest first).
inline constexpr int kNoiseTableBands = 5;

}  // namespace brelka
