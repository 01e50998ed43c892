// NoiseParameters: the measured noise of one plane of a noise sample, as the filter passes
// and the profile building read it. A noise model holds six of them (the three planes of
// the sample and the same pixels in the profile's colour space), and a profile file stores
// each as one 8,020-byte block.
//
// Layout (32-bit floats, 2,005 in all):
//   levels    [0, 1305)     the noise level table (noise_levels.h) whose magnitudes and
//                           normalisers the spatial filter and the GPU stages read;
//                           kLevelUnset marks an entry that was not measured
//   analysis  [1305, 2005)  the per-scale analysis record of the noise analysis passes
//                           (levels, frequency weights, scale levels, reference levels)
// The level table comes first, so a plane's level data start at its record's address.
#pragma once

#include "engine/core/noise_levels.h"

#include <cstddef>
#include <type_traits>

namespace brelka {

inline constexpr int kNoiseAnalysisSize = 700;
// The unset marker of the analysis record.
inline constexpr float kAnalysisUnset = -1.0f;

struct NoiseParameters {
    // The table initialisation of the denoising core: every level unset (kLevelUnset) and
    // every analysis entry unset (kAnalysisUnset).
    NoiseParameters() { initialise(); }
    void initialise();

    LevelTable levelTable() { return LevelTable(levels); }
    ConstLevelTable levelTable() const { return ConstLevelTable(levels); }

    float levels[kLevelTableSize];
    float analysis[kNoiseAnalysisSize];
};

static_assert(sizeof(NoiseParameters) == 8020);
static_assert(offsetof(NoiseParameters, levels) == 0);
static_assert(offsetof(NoiseParameters, analysis) == 5220);
static_assert(std::is_trivially_copyable_v<NoiseParameters>);

// The process-wide default table (a static holder of priority 50), initialised as above.
const NoiseParameters& defaultNoiseParameters();

}  // namespace brelka
