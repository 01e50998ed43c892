/*
 * Computes, for each of three output channels, the scale and offset that turn image values into
 * display values for a viewer mode and a level. The mode's class selects the output range, and its
 * number selects the calculation: 0 to 4 use the image's minimum and maximum, 5 and 6 a fixed
 * centre, and the later ones the levels stored with the frequency image. A mode out of range gets
 * a plain scale around 128.
 */
#include "ui/widgets/views/display_levels.h"

#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"

#include <array>

namespace brelka {
namespace {

constexpr const char* kModeNames[kViewerModeCount] = {
    "Normal",  "R",      "G",      "B",       "Y",       "Cr",     "Cb",         "Y High",      "Y Mid",      "Y Low",
    "Cr High", "Cr Mid", "Cr Low", "Cb High", "Cb Mid", "Cb Low", "Y Enhanced", "Cr Enhanced", "Cb Enhanced"};

// Indexed by mode in step with kModeNames, so a new mode needs an entry at the same position in
// both.
constexpr DisplayClass kModeClasses[kViewerModeCount] = {
    DisplayClass::Full,     DisplayClass::RedTint,  DisplayClass::GreenTint, DisplayClass::BlueTint,
    DisplayClass::Full,     DisplayClass::CrChroma, DisplayClass::CbChroma,  DisplayClass::FullBand,
    DisplayClass::FullBand, DisplayClass::FullBand, DisplayClass::CrBand,    DisplayClass::CrBand,
    DisplayClass::CrBand,   DisplayClass::CbBand,   DisplayClass::CbBand,    DisplayClass::CbBand,
    DisplayClass::FullBand, DisplayClass::CrBand,   DisplayClass::CbBand};

struct Range {
    float low, high;
};
using OutputRanges = std::array<Range, 3>;

OutputRanges outputRanges(DisplayClass c) {
    // The ends lie half a step outside the whole values, so full is 256 wide and covers 0 to 255.
    constexpr Range full{-0.5f, 255.5f}, dim{-0.5f, 200.5f};
    switch (c) {
        case DisplayClass::RedTint: return {full, dim, dim};
        case DisplayClass::GreenTint: return {dim, full, dim};
        case DisplayClass::BlueTint: return {dim, dim, full};
        case DisplayClass::CrChroma:
        case DisplayClass::CrBand: return {Range{31.5f, 255.5f}, Range{-0.5f, 215.5f}, Range{-0.5f, 225.5f}};
        case DisplayClass::CbChroma:
        case DisplayClass::CbBand: return {Range{-0.5f, 235.5f}, Range{-0.5f, 225.5f}, Range{15.5f, 255.5f}};
        default: return {full, full, full};
    }
}

}  // namespace

bool DisplayLevels::operator==(const DisplayLevels& o) const {
    for (int c = 0; c < 3; ++c) {
        if (scale[c] != o.scale[c] || offset[c] != o.offset[c]) return false;
    }
    return true;
}

QString channelName(int mode) {
    static const std::array<QString, kViewerModeCount> names = [] {
        std::array<QString, kViewerModeCount> n;
        for (int i = 0; i < kViewerModeCount; ++i) n[i] = QString::fromLatin1(kModeNames[i]);
        return n;
    }();
    return mode >= 0 && mode < kViewerModeCount ? names[mode] : QString();
}

DisplayClass displayClassOf(int mode) {
    return mode >= 0 && mode < kViewerModeCount ? kModeClasses[mode] : DisplayClass::None;
}

DisplayLevels computeDisplayLevels(int mode, int level, Image* source, const ImageWithLevels* sourceFreq) {
    DisplayLevels d;
    const float L = float(level);
    if (mode < 0 || mode >= kViewerModeCount) {
        // At level 50 the scale is 1, and 0 maps to 128.
        for (int c = 0; c < 3; ++c) {
            d.scale[c] = L / 50.0f;
            d.offset[c] = 128.0f;
        }
        return d;
    }
    const OutputRanges out = outputRanges(displayClassOf(mode));
    if (mode <= 4) {
        float lo = 0.0f, hi = 255.0f;
        if (source != nullptr && source->plane(0) != nullptr) {
            source->MinMax(lo, hi);
            // 16-bit levels come in sample units; the display works on the 0..255 scale.
            if (source->bitDepth() == ImageBitDepth::UInt16) {
                lo *= 255.0f / 65535.0f;
                hi *= 255.0f / 65535.0f;
            }
        }
        float F, G, lowShift = 0, highShift = 0;
        // Level 50 gives k = 0, F = 0 and G = 255, so the image's range drops out and a full
        // channel gets scale 1 and offset 0. Towards level 0 the window from F to G closes in on
        // the top third of the image's range, towards 100 on the bottom third.
        if (L <= 50) {
            const float k = (50 - L) / 50;
            F = (hi - 0.33f * (hi - lo)) * k;
            G = 255 * (1 - k) + hi * k;
            highShift = -32 * k;
        } else {
            const float k = (L - 50) / 50;
            F = lo * k;
            G = 255 * (1 - k) + (lo + 0.33f * (hi - lo)) * k;
            lowShift = 32 * k;
        }
        for (int c = 0; c < 3; ++c) {
            const float outLow = out[c].low + lowShift, outHigh = out[c].high + highShift;
            if (F == G) {
                d.scale[c] = 1;
                d.offset[c] = out[c].low;
            } else {
                d.scale[c] = (outHigh - outLow) / (G - F + 1);
                // Puts F - 0.5 at outLow and G + 0.5 at outHigh.
                d.offset[c] = outLow - (F - 0.5f) * d.scale[c];
            }
        }
        return d;
    }
    if (mode <= 6) {
        const float t = L / 50;
        for (int c = 0; c < 3; ++c) {
            // Zero lands on the middle of the range and the level sets only the slope: for red in
            // the Cr mode at level 50, 224 / 129 = 1.74 with offset 143.5.
            d.scale[c] = (out[c].high - out[c].low) * t / 129;
            d.offset[c] = (out[c].high + out[c].low) / 2;
        }
        return d;
    }
    const float f = levelAdjustmentFactor(level);
    float low = -0.5f, high = 255.5f;
    if (sourceFreq != nullptr && sourceFreq->plane(0) != nullptr) {
        // Modes 7 to 9 take planes 0 to 2, and so does each later group of three, up to 16 to 18.
        const int plane = (mode - 7) % 3;
        low = sourceFreq->lowLevels[plane];
        high = sourceFreq->highLevels[plane];
    }
    if (low == high) {
        low += 1;
        high -= 1;
    }
    for (int c = 0; c < 3; ++c) {
        // low maps to mid - half and high to mid + half, so f stretches the output about its
        // centre. With the default levels, a full range and f = 1, the scale is 1 and the offset
        // 0.
        const float half = (out[c].high - out[c].low) * f / 2, mid = (out[c].high + out[c].low) / 2;
        d.scale[c] = 2 * half / (high - low);
        d.offset[c] = mid - half - low * d.scale[c];
    }
    return d;
}

}  // namespace brelka
