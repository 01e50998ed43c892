// The per-level filter of the multi-scale directional spatial filter (private to the
// filter and its calibration).
//
// One call filters one band of one pyramid level, packed to its work area: it separates
// the noise part of the band from structure with directional box means of up to three
// radii, and answers the gain plane that the level's rebuild adds to the band.
#pragma once

#include "engine/core/plane_filter_settings.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/cancellation.h"
#include "engine/filter/spatial/filter_modes.h"
#include "engine/filter/planes/line_set.h"
#include "engine/filter/spatial/spatial_noise_levels.h"

#include <array>
#include <cstdint>

namespace brelka {
struct SADAnalysis;
}

namespace brelka::spatial {

// Float planes of the work area that one level needs at most.
inline constexpr int kLevelPlanes = 26;
// Line sets: one per direction, then the plain row and column sets.
inline constexpr int kRowSet = kMaxDirections;
inline constexpr int kColumnSet = kMaxDirections + 1;
inline constexpr int kLineSets = kMaxDirections + 2;

struct LevelScratch {
    std::array<float*, kLevelPlanes> plane{};  // each of at least width x height floats
    uint8_t* index = nullptr;                   // width x height bytes
    LineSet* sets = nullptr;                    // kLineSets sets
};

// The planes passed from the coarser level to the finer one, packed to the work area; any
// of them may be null when the mode does not carry it.
struct LevelCarry {
    float* weight = nullptr;       // direction weight w (the ramp c of the coarser level)
    uint8_t* direction = nullptr;  // direction index j
    float* structure = nullptr;    // weak structure of the coarser levels (expanded)
    uint8_t* mask = nullptr;       // 1 where a coarser level found strong structure
    bool fromCoarser = false;      // the planes hold a coarser level's values
    bool carryOn = false;          // a finer level follows: write the planes for it
};

// The mean of filter quantities over the inside of the work area (the calibration): filled
// as the quantities are computed, with the energies divided by the normalisers in use.
struct LevelProbe {
    int64_t margin = 0;  // pixels left out along every edge
    double magnitude = 0.0;
    std::array<std::array<double, kMaxDirections>, kDirectionalStages> energy{};
    double residual = 0.0;
    double finalCheck = 0.0;
};

struct LevelInput {
    const FilterMode* mode = nullptr;
    const PlaneFilterSettings* settings = nullptr;
    int level = 0;
    LevelNoise noise;
    int64_t width = 0;
    int64_t height = 0;
    const float* band = nullptr;   // the weighted band B
    const float* guide = nullptr;  // the guide a of the band (null: 1 everywhere)
    // The block-matching stage (mode 4): its memory stack (null: the stage does not run),
    // the channel (0..2) and the frame set's analysis (null, or the channel not analysed:
    // the stage passes the level through).
    GrowingMemoryStack* stack = nullptr;
    int channel = 0;
    const SADAnalysis* matchAnalysis = nullptr;
};

// Filters one band into `gain` (width x height floats, none of the scratch planes). The
// line sets are built here for the work area. Answers true when `cancel` (may be null)
// asked to stop; the gain is then incomplete.
bool filterLevel(const LevelInput& in, LevelCarry& carry, LevelScratch& scratch, float* gain,
                 CancellationSource* cancel, LevelProbe* probe);

}  // namespace brelka::spatial
