// Geometry of the plane pyramid: six levels, each half the size of the one before (level 0
// is the full plane), laid out one after another in a single float buffer, and the region
// of interest that each of the first five levels must cover for a requested output area.
//
// Every level starts on a 16-float (64-byte) boundary so that the vector kernels run on
// aligned rows. A level l + 1 expands back to 2 width[l + 1] + oddWidth[l] by
// 2 height[l + 1] + oddHeight[l], which is width[l] by height[l].
#pragma once

#include <array>
#include <cstdint>

namespace brelka {

inline constexpr int kPyramidLevels = 6;
// Levels that carry a band and a region of interest (the last level is only a residual).
inline constexpr int kRegionLevels = 5;

// n rounded up to a multiple of 16.
constexpr int64_t alignUp16(int64_t n) { return (n + 15) & ~int64_t{15}; }

struct PyramidGeometry {
    std::array<int64_t, kPyramidLevels> width{};     // width[l] = width[0] >> l
    std::array<uint8_t, kPyramidLevels> oddWidth{};  // width[l] & 1
    std::array<int64_t, kPyramidLevels> height{};    // height[l] = height[0] >> l
    std::array<uint8_t, kPyramidLevels> oddHeight{}; // height[l] & 1
    std::array<int64_t, kPyramidLevels> offset{};    // start of level l in the shared buffer, in floats
    std::array<int64_t, kPyramidLevels> size{};      // width[l] * height[l]

    // Floats of a buffer that holds every level.
    int64_t bufferFloats() const { return offset[kPyramidLevels - 1] + alignUp16(size[kPyramidLevels - 1]); }
};

// A rectangle in pixels of one level.
struct LevelRect {
    int64_t top = 0;
    int64_t left = 0;
    int64_t width = 0;
    int64_t height = 0;

    bool operator==(const LevelRect&) const = default;
};

struct LevelRegions {
    std::array<LevelRect, kRegionLevels> region{};
    // True when the margin-expanded rectangle stops short of at least one edge of the
    // level, so that work on the level may stay inside the region.
    std::array<uint8_t, kRegionLevels> partial{};
};

// Fills `geometry` for a level-0 plane of width x height. Negative sizes are reported and
// throw EngineError.
void computePyramidGeometry(PyramidGeometry& geometry, int64_t width, int64_t height);

// The regions of levels 0 to 4 for the level-0 rectangle `rect`, each grown by `margin`
// pixels of its own level and clipped to the level. A rectangle that misses a level
// entirely gives an empty region there.
void computeLevelRegions(LevelRegions& regions, const PyramidGeometry& geometry, const LevelRect& rect,
                         int64_t margin);

}  // namespace brelka
