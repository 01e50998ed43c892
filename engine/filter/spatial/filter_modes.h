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

namespace filter_modes_detail {

constexpr float kPi = 3.14159265f;

// The 16 angles of modes 3 and 4: 0, atan of 1/4, 1/2, 3/4, 1, 4/3, 2, 4, pi/2, then pi minus
// each of those from atan 4 down to atan 1/4.
constexpr std::array<float, kMaxDirections> kSixteenAngles = {
    0.0f,     0.244979f, 0.463648f, 0.643501f, 0.785398f, 0.927295f, 1.10715f, 1.32582f,
    1.5708f,  1.81578f,  2.03444f,  2.2143f,   2.35619f,  2.49809f,  2.67795f, 2.89661f};

constexpr DirectionalStage kStage1 = {4, 1, 8, 0.08f};
constexpr DirectionalStage kStage2 = {6, 2, 12, 0.053f};
constexpr DirectionalStage kStage3 = {12, 2, 24, 0.026f};

constexpr std::array<int64_t, kMaxDirections> kNoCross = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                          -1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::array<int64_t, kMaxDirections> kEightCross = {-1, -1, -1, -1, 0, 1, 1, 0,
                                                             -1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::array<int64_t, kMaxDirections> kSixteenCross = {0, 0, 0, 4, 4, 4, 8, 8,
                                                               8, 8, 8, 12, 12, 12, 0, 0};
constexpr std::array<int64_t, kMaxDirections> kUnitRadius = {1, 1, 1, 1, 1, 1, 1, 1,
                                                             1, 1, 1, 1, 1, 1, 1, 1};
constexpr std::array<int64_t, kMaxDirections> kSixteenRadius = {2, 2, 1, 2, 2, 2, 1, 2,
                                                                2, 2, 1, 2, 2, 2, 1, 2};

constexpr FilterMode makeMode0() {
    FilterMode m;
    m.weightScale = 1.0f;
    m.margin = 2;
    m.crossDirection = kNoCross;
    m.crossRadius = kUnitRadius;
    return m;
}

constexpr FilterMode makeMode1() {
    FilterMode m;
    m.directionCount = 4;
    m.angle = {0.0f, 1.5708f, 0.785398f, 2.35619f};
    m.weightScale = 1.0f;
    m.margin = 4;
    m.crossDirection = kNoCross;
    m.crossRadius = kUnitRadius;
    m.stage = {kStage1, DirectionalStage{}, DirectionalStage{}};
    return m;
}

constexpr FilterMode makeMode2() {
    FilterMode m = makeMode1();
    m.directionCount = 8;
    m.angle = {0.0f, 1.5708f, 0.785398f, 2.35619f, 0.463648f, kPi - 1.10715f, 1.10715f, kPi - 0.463648f};
    m.crossDirection = kEightCross;
    m.finalCheckRadius = 4;
    return m;
}

constexpr FilterMode makeMode3() {
    FilterMode m;
    m.directionCount = 16;
    m.angle = kSixteenAngles;
    m.maskFlag = 1;
    m.weightScale = 0.5f;
    m.margin = 8;
    m.crossDirection = kSixteenCross;
    m.crossRadius = kSixteenRadius;
    m.stage = {kStage1, kStage2, DirectionalStage{}};
    m.finalCheckRadius = 4;
    m.finalCheckTwice = 1;
    return m;
}

constexpr FilterMode makeMode4() {
    FilterMode m = makeMode3();
    m.regionFlag = 1;
    m.blockMatching = 1;
    m.margin = 32;
    m.stage = {kStage1, kStage2, kStage3};
    return m;
}

}  // namespace filter_modes_detail

// The five mode records, one definition for the CPU filter and the GPU stages.
inline constexpr std::array<FilterMode, kFilterModes> kFilterModeTable = {
    filter_modes_detail::makeMode0(), filter_modes_detail::makeMode1(), filter_modes_detail::makeMode2(),
    filter_modes_detail::makeMode3(), filter_modes_detail::makeMode4()};

// The mode record of mode 0 to 4; any other number gives mode 0.
const FilterMode& filterMode(int64_t mode);

}  // namespace brelka
