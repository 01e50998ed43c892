// The noise values that the spatial filter reads from a channel's NoiseParameters, where
// they lie in the record's level table, and the calibration that gives them for a known
// noise level.
//
// Per pyramid level l (0 finest .. 4) and filter mode m (0..4) the level table holds:
//   the level magnitude sigma_l     15 + 8 l + 5    (the 40-float block: 8 floats per level)
//   stage-1 normalisers nu1[k]      levelEntryIndex(0, l, m, k), k = 0..15 (the directions)
//   stage-2 normalisers nu2[k]      levelEntryIndex(1, l, m, k)
//   stage-3 normalisers nu3[k]      levelEntryIndex(2, l, m, k)
//   direction-stage magnitude s2    levelBandIndex(0, l, m)
//   final-check magnitude s3        levelBandIndex(1, l, m)
// An entry equal to kLevelUnset switches off what reads it (see spatial_filter.h).
//
// Calibration: every value is the expected response of the filter quantity it normalises
// (a local RMS, a directional energy, a residual RMS) to white noise of unit variance,
// measured once per process on generated noise with a fixed seed, times the margin by
// which that quantity must exceed its noise response to count as structure (the filter's
// thresholds sit just above 1 in these units, and the largest of up to 16 directional
// energies, raised by the memory of the coarser level, lies well above the mean of one).
// All of them scale linearly with the noise level, so a channel whose noise equals white
// noise of standard deviation sigma at pyramid level l gets sigma times the calibrated
// values of level l:
//
//   NoiseParameters noise;                    // every value unset
//   writeSpatialNoiseLevels(noise, 10.0f);    // white noise of sigma 10 at every level
//   filterChannelSpatial({plane, guide, width, height, settings, noise, region}, ...);
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/filter/spatial/filter_modes.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

inline constexpr int kSpatialLevels = 5;

// ---- where the values lie -------------------------------------------------------------

constexpr int levelMagnitudeIndex(int level) { return kLevelBlockStart + 8 * level + 5; }
constexpr int stageNormaliserIndex(int stage, int mode, int level, int direction) {
    return levelEntryIndex(stage, level, mode, direction);
}
constexpr int directionStageIndex(int mode, int level) { return levelBandIndex(0, level, mode); }
constexpr int finalCheckIndex(int mode, int level) { return levelBandIndex(1, level, mode); }

// True when an entry holds a usable value: not the unset marker and not 0, by which nothing
// can be normalised.
constexpr bool levelValueSet(float v) { return v != kLevelUnset && v != 0.0f; }

// The values of one mode and level as the filter uses them: magnitudes, and a flag per
// stage that tells whether all of its normalisers are set.
struct LevelNoise {
    bool magnitudeSet = false;
    float sigma = 0.0f;  // |level magnitude|
    std::array<bool, kDirectionalStages> stageSet{};
    std::array<std::array<float, kMaxDirections>, kDirectionalStages> normaliser{};  // |nu|
    bool directionStageSet = false;
    float sigma2 = 0.0f;  // |direction-stage magnitude|
    bool finalCheckSet = false;
    float sigma3 = 0.0f;  // |final-check magnitude|
};

// Reads mode `mode` (0..4) and level `level` (0..4) of the table.
LevelNoise readLevelNoise(const NoiseParameters& noise, int mode, int level);

// ---- calibration ----------------------------------------------------------------------

// Margins of the written values over the expected noise responses: the directional
// energies (all three stages), the residual RMS of the noise mask, the final check.
inline constexpr float kEnergyMargin = 3.0f;
inline constexpr float kResidualMargin = 1.3f;
inline constexpr float kFinalCheckMargin = 1.3f;

// Expected responses to unit-variance white noise (the filter's settings all neutral,
// noise scale 1, each stage measured with the margin-scaled values of the stages before
// it). Entries of stages or directions a mode does not have are 0.
struct SpatialNoiseResponse {
    std::array<float, kSpatialLevels> bandRms{};   // RMS of the band of each level
    std::array<float, kSpatialLevels> magnitude{}; // mean local RMS (radius 1): sigma_l
    // [stage][mode][level][direction]
    std::array<std::array<std::array<std::array<float, kMaxDirections>, kSpatialLevels>, kFilterModes>,
               kDirectionalStages>
        normaliser{};
    std::array<std::array<float, kSpatialLevels>, kFilterModes> directionStage{};  // s2 [mode][level]
    std::array<std::array<float, kSpatialLevels>, kFilterModes> finalCheck{};      // s3 [mode][level]
};

// The responses, measured on first use (about a second of work, once per process, safe
// from any thread) and kept.
const SpatialNoiseResponse& spatialNoiseResponse();

// Writes the spatial values of every mode and level for noise whose level-l band equals
// that of white noise of standard deviation whiteSigma[l] (0..255 scale like the planes):
// response x margin x whiteSigma[l] (the level magnitude without a margin).
// Values of stages a mode does not have stay as they are.
void writeSpatialNoiseLevels(NoiseParameters& noise, std::span<const float, kSpatialLevels> whiteSigma);
void writeSpatialNoiseLevels(NoiseParameters& noise, float whiteSigma);

// The seed of the calibration noise (the engine's word generator).
inline constexpr uint32_t kCalibrationSeed = 305419896u;

}  // namespace brelka
