/*
 * Computes sizes and buffer offsets of the pyramid levels, then maps a level-0 rectangle onto the
 * levels that carry a region. The second step reads the widths and heights the first one stored,
 * so the geometry must be filled beforehand.
 */
#include "engine/filter/planes/pyramid_geometry.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"

#include <algorithm>

namespace brelka {

void computePyramidGeometry(PyramidGeometry& geometry, int64_t width, int64_t height) {
    if (width < 0 || height < 0)
        reportAndThrow(kTitleAssertion, "Negative plane size", __func__, __LINE__, 0x9E0A0001,
                       static_cast<uint64_t>(std::min(width, height)));
    int64_t w = width, h = height;
    // Padding applies to offsets, not sizes: a 101 x 50 plane has 5050 floats, so level 1 starts
    // at 5056; its 50 x 25 floats pad to 1264 and level 2 starts at 6320.
    int64_t next = alignUp16(w * h);
    geometry.offset[0] = 0;
    for (int l = 0; l < kPyramidLevels - 1; ++l) {
        geometry.width[l] = w;
        geometry.oddWidth[l] = static_cast<uint8_t>(w & 1);
        geometry.height[l] = h;
        geometry.oddHeight[l] = static_cast<uint8_t>(h & 1);
        geometry.size[l] = w * h;
        geometry.offset[l + 1] = next;
        w >>= 1;
        h >>= 1;
        next += alignUp16(w * h);
    }
    constexpr int last = kPyramidLevels - 1;
    geometry.width[last] = w;
    geometry.height[last] = h;
    geometry.size[last] = w * h;
    geometry.oddWidth[last] = static_cast<uint8_t>((width >> last) & 1);
    geometry.oddHeight[last] = static_cast<uint8_t>((height >> last) & 1);
}

void computeLevelRegions(LevelRegions& regions, const PyramidGeometry& geometry, const LevelRect& rect,
                         int64_t margin) {
    // Inclusive last pixel, so that shifting it gives the coarse pixel containing it: left 10,
    // width 20 ends at 29, which is column 7 of level 2.
    const int64_t lastColumn0 = rect.left + rect.width - 1;
    const int64_t lastRow0 = rect.top + rect.height - 1;
    for (int l = 0; l < kRegionLevels; ++l) {
        const int64_t levelWidth = geometry.width[l];
        const int64_t levelHeight = geometry.height[l];
        const int64_t first = (rect.left >> l) - margin;
        const int64_t top = (rect.top >> l) - margin;
        const int64_t last = (lastColumn0 >> l) + margin;
        const int64_t bottom = (lastRow0 >> l) + margin;

        LevelRect& r = regions.region[l];
        // The upper bound is the level size itself, so a rectangle past the right edge gets width
        // 0.
        r.left = std::clamp<int64_t>(first, 0, levelWidth);
        r.top = std::clamp<int64_t>(top, 0, levelHeight);
        r.width = std::max<int64_t>(std::min(last, levelWidth - 1) - r.left + 1, 0);
        r.height = std::max<int64_t>(std::min(bottom, levelHeight - 1) - r.top + 1, 0);

        const bool whole = first <= 0 && top <= 0 && last >= levelWidth - 1 && bottom >= levelHeight - 1;
        regions.partial[l] = whole ? 0 : 1;
    }
}

}  // namespace brelka
