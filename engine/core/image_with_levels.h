// ImageWithLevels: an image with a lower and an upper display level per plane, as the
// frequency-component images carry them (the views stretch each plane between its two
// levels). The levels are "not measured" (-999) in a new image and after Release.
#pragma once

#include "engine/core/image.h"

namespace brelka {

class ImageWithLevels : public Image {
public:
    static constexpr float kLevelNotMeasured = -999.0f;

    ImageWithLevels() = default;

    // Frees the planes as Image::Release does and forgets the levels.
    bool Release() override;

    // Copies the three lower and the three upper levels; a null destination is skipped.
    void getLevels(float* low, float* high) const;

    float lowLevels[3] = {kLevelNotMeasured, kLevelNotMeasured, kLevelNotMeasured};
    float highLevels[3] = {kLevelNotMeasured, kLevelNotMeasured, kLevelNotMeasured};
};

}  // namespace brelka
