/*
 * Small helpers for the GPU filter passes: they hand a tile of the tree to a worker, copy band
 * tables, and turn user settings and noise records into the plain floats the passes read. They
 * keep no state; unusable settings fall back to fixed values.
 */
#include "engine/filter/gpu_engine_services.h"

#include "engine/filter/spatial/spatial_noise_levels.h"

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

float positiveOr(float v, float fallback) { return std::isfinite(v) && v > 0.0f ? v : fallback; }

}  // namespace

TileRecord* takeNextJob(TileTree& tree, int64_t capacity, int64_t minimum, int64_t* sequence) {
    return tree.takeTile(capacity, minimum, sequence);
}

void copyBandTable(std::span<const float, kBandTableEntries> source, std::span<float, kBandTableEntries> destination) {
    std::copy(source.begin(), source.end(), destination.begin());
}

float temporalSettingsScale(const UserFilterParameters& settings) {
    if (settings.flickerMode == 1) return 64.0f;
    // An infinite threshold also counts as 0, so the scale stays finite here; a threshold of 10
    // gives 1.6 squared = 2.56.
    const float strength = std::isfinite(settings.frameFlickerThreshold) ? settings.frameFlickerThreshold : 0.0f;
    return (0.16f * strength) * (0.16f * strength);
}

void bandFactors(const UserFilterParameters& settings, std::span<float, kBandFactorCount> out) {
    const float v = positiveOr(settings.jitterThreshold, 1.0f);
    std::fill(out.begin(), out.end(), v);
    // With a jitter threshold of 2, mode 1 gives 2, 2, 2, 100, 100 and mode 2 gives 100, 100, 100,
    // 2, 2.
    switch (checkedDetailMode(settings)) {
        case 1: out[3] = out[4] = kFixedBandFactor; break;
        case 2: out[0] = out[1] = out[2] = kFixedBandFactor; break;
        default: break;
    }
}

void uniformBandFactors(const UserFilterParameters& settings, std::span<float, kBandFactorCount> out) {
    std::fill(out.begin(), out.end(), positiveOr(settings.jitterThreshold, 1.0f));
}

float gpuLevelParameter(const NoiseParameters& noise, int64_t mode, int64_t level, int which) {
    // Tested on the 64-bit values, before the narrowing to int could wrap a large index into
    // range.
    if (mode < 0 || mode >= kFilterModes || level < 0 || level >= kSpatialLevels) return kAbsentLevelParameter;
    const int m = static_cast<int>(mode), l = static_cast<int>(level);
    switch (which) {
        case 0:
        case 1:
        case 2: return noise.levels[stageNormaliserIndex(which, m, l, 0)];
        case 3: return noise.levels[finalCheckIndex(m, l)];
        default: return kAbsentLevelParameter;
    }
}

}  // namespace brelka
