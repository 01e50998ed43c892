/*
 * Resets the display levels together with the planes, but only when the base class reports a
 * release; a false answer leaves them as they were.
 */
#include "engine/core/image_with_levels.h"

#include <algorithm>
#include <iterator>

namespace brelka {

bool ImageWithLevels::Release() {
    const bool released = Image::Release();
    if (released) {
        std::fill(std::begin(lowLevels), std::end(lowLevels), kLevelNotMeasured);
        std::fill(std::begin(highLevels), std::end(highLevels), kLevelNotMeasured);
    }
    return released;
}

// Each non-null destination needs room for three floats.
void ImageWithLevels::getLevels(float* low, float* high) const {
    if (low != nullptr) std::copy(std::begin(lowLevels), std::end(lowLevels), low);
    if (high != nullptr) std::copy(std::begin(highLevels), std::end(highLevels), high);
}

}  // namespace brelka
