// Profile fine-tuning: a built profile is adjusted to a frame through its three profile
// matrices (one per channel, one row per brightness band of 32 levels). A measurement of a
// sample against the profile, per channel its noise level, its noise shape over the scales
// and its mean brightness, is merged into the band row that the mean picks.
//
//   // after the user chose an area of another brightness:
//   fineTuneFromSample(instance, area, stack);   // the instance's current profile
#pragma once

#include "engine/core/profile_matrix_set.h"

#include <cstdint>

namespace brelka {

class DeviceNoiseProfile;
class FilterInstance;
class GrowingMemoryStack;
class Image;
class JobProgress;

// One measurement of the three channels (in the order of the profile's matrices).
struct FineTuneMeasurement {
    // Per channel and scale, the noise relative to the profile's, divided by the channel's
    // mean over the scales (1.0: the profile's shape).
    float weights[kProfileChannels][kProfileRowWeights] = {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                                           {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                                           {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
    // Per channel the noise level relative to the profile's (the row's level).
    float amounts[kProfileChannels] = {1.0f, 1.0f, 1.0f};
    // Per channel the mean brightness (0..255 scale), which picks the band row.
    float means[kProfileChannels] = {};
    // Per channel the mark of the row: set for a channel whose sample is clipped, so that a
    // measured row is not overwritten by it.
    uint8_t flags[kProfileChannels] = {};
    // Channels without a measurement leave their rows alone.
    bool measured[kProfileChannels] = {true, true, true};
};

// For each channel the band b = trunc((mean + 16) / 32), clamped to 0..8, takes the
// measurement through the row update of the profile analysis (updateBandRow: an empty,
// estimated or marked row is set, a measured one is merged with it unless the flag is set).
// Nothing else of the matrices changes; a channel not measured, or with a level that is not
// a positive finite value or a weight that is not finite, keeps its rows.
void applyFineTune(ProfileMatrixSet& matrices, const FineTuneMeasurement& measurement);

// Scales fineTuneFromSample analyses at most.
inline constexpr int kFineTuneScales = 5;

// Measures `image` (an area of a frame) against the instance's current profile and applies
// the measurement: each channel is analysed with as many scales as the image's size class
// allows (at least one), its noise per scale is compared with the profile's noise table of
// that channel, and the ratios, normalised by their mean, become the row weights (scales not
// analysed 1.0), the mean the row's level. Progress runs from 0 to 1 in thirds. Answers 1
// when done (the profile's hash is then invalidated), 0 when cancelled or when there is no
// built profile or the image is smaller than 16 pixels on a side (the profile unchanged).
int fineTuneFromSample(FilterInstance& instance, const Image& image, GrowingMemoryStack& stack);

// fineTuneFromSample of `profile` (null: none), with the job's progress and cancellation.
int fineTuneProfile(JobProgress& job, DeviceNoiseProfile* profile, const Image& image, GrowingMemoryStack& stack);

}  // namespace brelka
