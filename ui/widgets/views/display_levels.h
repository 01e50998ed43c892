// The image drawers' viewer modes and display transform: the mode names, the display-range
// class of each mode and the per-channel scale and offset that map sample values (0..255
// scale) to output levels for a level adjustment (0..100, 50 neutral).
#pragma once

#include <QString>

namespace brelka {

class Image;
class ImageWithLevels;

inline constexpr int kViewerModeCount = 19;  // 0 "Normal" … 18 "Cb Enhanced"

// The name of a viewer mode 0-18 ("Normal", "R", …, "Cb Enhanced"); empty for others.
QString channelName(int mode);

enum class DisplayClass { Full, RedTint, GreenTint, BlueTint, CrChroma, CbChroma, FullBand, CrBand, CbBand, None };
DisplayClass displayClassOf(int mode);

struct DisplayLevels {
    float scale[3] = {1, 1, 1};
    float offset[3] = {0, 0, 0};
    bool operator==(const DisplayLevels& o) const;
    bool operator!=(const DisplayLevels& o) const { return !(*this == o); }
};

// The transform for `mode` at level adjustment `level`. Modes 0-4 take the source's darkest
// and brightest samples (on the 0..255 scale: 16-bit levels are scaled by 255/65535 like the
// samples), the band modes the stored levels of their plane of `sourceFreq` (-0.5..255.5
// when it is missing or holds no pixels).
DisplayLevels computeDisplayLevels(int mode, int level, Image* source, const ImageWithLevels* sourceFreq);

// The contrast factor of a level adjustment (0..100) for the component images: one third at
// 0, 1 at 50 and 3 at 100, linear on each side of 50.
inline float levelAdjustmentFactor(int level) {
    const float L = float(level);
    return L <= 50 ? L * 0.013333334f + 0.33333334f : L * 0.04f - 1;
}

}  // namespace brelka
