// The noise data a filter instance derives from its profile for filtering, and the
// per-frame state that carries from one rendered frame to the next.
//
// Levels are noise standard deviations in the 8-bit scale (0..255 signal); tables hold
// their squares (variances). Bands are the pyramid bands, finest first.
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/profile/filter_instance_tables.h"

#include <cstdint>
#include <limits>

namespace brelka {

// The noise model as deriveNoiseModel leaves it: the profile's measured band levels with
// the profile's adjustments (generic strength, overall, frequency and channel factors)
// applied.
struct DerivedNoiseModel {
    // Colour model of the profile's working channels and of the filter planes (0 RGB,
    // 1 YCrCb, 2 YCrCb with equal weights).
    int32_t colourModel = ColourModelRGB;
    // Index of the channel-mixing routine (kChannelMixers) that carries the working
    // channels' variances into the red, green and blue planes.
    int32_t mixer = ColourModelRGB;
    // Weights of the mixer: mixing[3 p + j] is the share of working channel j's variance in
    // the variance of colour plane p.
    ColourMatrix mixing = kIdentityVariance;
    // The overall gain 1.1 ^ (strength - 25) x overall factor.
    float gain = 1.0f;
    // Band b of working channel k (luma and the two colour differences, or red, green and
    // blue for the RGB model): the measured level times the gain, the band's frequency
    // factor and the channel factor.
    float channelLevel[kNoiseTableBands][3] = {};
    // Band b of colour plane p: sqrt(sum_j w_pj level_j^2 / sum_j w_pj measured_j^2), how
    // much the adjustments raise the plane's noise (1 where nothing is measured).
    float planeLevel[kNoiseTableBands][3] = {};
    // The content hash of the profile it was derived from (0: not derived).
    uint64_t profileHash = 0;
    bool valid = false;
};

// One colour plane's noise table: per band, the noise variance by 8-bit signal level
// (entries 0..256) and the brightness-independent band variance.
struct PlaneNoiseTable {
    float variance[kNoiseTableBands][kNoiseTableEntries] = {};
    float bandVariance[kNoiseTableBands] = {};
};

// The per-frame state record (five 64-bit words); the task saves and restores it around
// preview jobs.
struct FrameState {
    int64_t framesUntilEstimate = 1;  // frames left until the next noise estimate; 1: now
    int64_t lastPosition = std::numeric_limits<int64_t>::max();  // largest value: none
    float colourGains[3] = {1.0f, 1.0f, 1.0f};  // measured noise gains of the colour planes
    float temporalStrength = 1.0f;
    uint64_t noiseKey = 0;  // cache key of the last noise estimate; 0: none

    bool operator==(const FrameState&) const = default;
};
static_assert(sizeof(FrameState) == 40);

// The noise level of one pyramid band measured in a noise table: the first row of scale
// levels of its analysis record, 0 where unset or not a finite positive value.
float measuredBandLevel(const NoiseParameters& table, int band);

// The channel mixers by index: the inverse variance matrix of each colour model (working
// channel variances into red, green and blue variances).
inline constexpr std::array<VarianceMatrixFill, kColourModelCount> kChannelMixers = {
    InverseVarianceMatrices[ColourModelRGB], InverseVarianceMatrices[ColourModelYCrCb],
    InverseVarianceMatrices[ColourModelYCrCbEqual]};

}  // namespace brelka
