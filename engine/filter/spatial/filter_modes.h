// The five modes of the multi-scale directional spatial filter: how many directions each
// mode analyses, the angles of their line sets, the second (cross) box mean of each
// direction, the radii of the three directional stages, and the few per-mode switches.
//
//   const FilterMode& mode = filterMode(settings.mode);
//   for (int k = 0; k < mode.directionCount; ++k) buildLineSet(sets[k], w, h, mode.angle[k]);
#pragma once

#include <array>
#include <cstdint>

namespace brelka {

inline constexpr int kFilterModes = 5;
inline constexpr int kMaxDirections = 16;
inline constexpr int kDirectionalStages = 3;

// One directional stage: the radius of its directional box means, the radius of the 2-D
// box means that smooth its energies, and the radius and threshold that smooth its
// structure weight. A stage radius of 0 switches the stage off.
struct DirectionalStage {
    int64_t stageRadius = 0;
    int64_t stageBoxRadius = 0;
    int64_t smoothRadius = 0;
    float smoothThreshold = 0.0f;
};

struct FilterMode {
    int directionCount = 0;
    std::array<float, kMaxDirections> angle{};  // radians, 0 to pi
    uint8_t maskFlag = 0;     // energies from the local RMS of the line residual; structure plane
    uint8_t regionFlag = 0;   // the byte mask of structure found at coarser levels
    uint8_t blockMatching = 0;  // the block-matching stage may run
    float weightScale = 0.0f; // > 0: the direction weight and index carried between levels
    int64_t margin = 0;       // pixels of each level that the work area extends past the region
    // Per direction: the line set of a second box mean that follows the first one (-1: none)
    // and its radius.
    std::array<int64_t, kMaxDirections> crossDirection{};
    std::array<int64_t, kMaxDirections> crossRadius{};
    std::array<DirectionalStage, kDirectionalStages> stage{};
    // The final residual check: its box radius (0: none) and whether it smooths twice.
    int64_t finalCheckRadius = 0;
    uint8_t finalCheckTwice = 0;
};

// The mode record of mode 0 to 4; any other number gives mode 0.
const FilterMode& filterMode(int64_t mode);

}  // namespace brelka
