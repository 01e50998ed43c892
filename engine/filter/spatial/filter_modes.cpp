#include "engine/filter/spatial/filter_modes.h"

#include <cstddef>

namespace brelka {
namespace {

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

constexpr std::array<FilterMode, kFilterModes> kModes = {makeMode0(), makeMode1(), makeMode2(), makeMode3(),
                                                         makeMode4()};

}  // namespace

const FilterMode& filterMode(int64_t mode) {
    return mode >= 0 && mode < kFilterModes ? kModes[static_cast<size_t>(mode)] : kModes[0];
}

}  // namespace brelka
