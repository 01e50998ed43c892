// The noise-profile equalizer's routines of the advanced noise-profile panel: the graph's
// set-up and appearance, the profile's 27 points loaded into it, the style of each point
// (size by primary series and marked band; measured, hand-edited, out-of-range and specially
// marked points), the series' look for mono and colour sources, one edit of a point written
// into the profile variant, and the statistics refresh of the panel.
//
// Series 0, 1, 2 are the red, green and blue channels; bands 0 to 8 the brightness bands. A
// point's value is a percentage, (factor - 1) x 100.
#pragma once

#include "engine/core/profile_matrix_set.h"

#include <QColor>

#include <array>

class EqualizerWidget;
class PercentLabel;

namespace brelka {

class DeviceNoiseProfile;
class ProfileStatsPanelAdvanced;
class ProfileVariant;
struct EqualizerAppearance;
struct EqualizerPointStyle;
struct ThemeColors;

inline constexpr int kEqualizerSeries = 3;
inline constexpr int kEqualizerBands = 9;
inline constexpr double kEqualizerMinimum = -100.0;
inline constexpr double kEqualizerMaximum = 200.0;
inline constexpr double kEqualizerStep = 5.0;

// The marked band of each channel (-1: none), in series order.
using MarkedBands = std::array<int, 3>;

// What a point's look depends on besides the point itself.
struct EqualizerContext {
    int primarySeries = -1;
    MarkedBands markedBands = {-1, -1, -1};
    bool mono = false;
    QColor gridColor;
};

// The appearance record from the stylist's colours.
EqualizerAppearance equalizerAppearance(const ThemeColors& colors);
// Range, step, series and bands, the appearance and the three series styles.
void setUpEqualizer(EqualizerWidget& widget, const ThemeColors& colors);

// The size of a point: 2, 3 when primary or marked, 4 when both.
int equalizerPointSize(bool primary, bool marked);
EqualizerPointStyle equalizerPointStyle(const ProfileMatrixRow& point, int series, int band,
                                        const EqualizerContext& context);
// The percentage a factor is shown as.
inline double equalizerValue(float factor) { return (double(factor) - 1.0) * 100.0; }

// Values and styles of all 27 points from the profile (one widget update).
void loadEqualizer(EqualizerWidget& widget, const DeviceNoiseProfile& profile, const EqualizerContext& context);
// The styles of all 27 points again (one widget update).
void restyleEqualizer(EqualizerWidget& widget, const DeviceNoiseProfile& profile, const EqualizerContext& context);
// Series 0 and 2 visible for colour sources; series 1 black and white for mono, green else.
void applyEqualizerSourceKind(EqualizerWidget& widget, bool mono);

// One value change of the graph: factor = value / 100 + 1 stored as hand-edited, out of range
// below the minimum or above the maximum, not specially marked; with a mono source all three
// channels of the band take it and the graph's other two series follow. Restyles the edited
// points; the variant's undo bracket is the caller's.
void editEqualizerPoint(ProfileVariant& variant, EqualizerWidget& widget, int series, int band, double value,
                        const EqualizerContext& context);

// The whole percentage of the fine-tuning completeness, halves upward.
int fineTuningPercent(const DeviceNoiseProfile& profile);
// For a ready profile: the fine-tuning label, the five frequency graphs and the main-sample
// level; nothing for a profile that is not ready.
void refreshProfileStatistics(ProfileStatsPanelAdvanced& stats, PercentLabel& fineTuningLabel,
                              const DeviceNoiseProfile& profile);

}  // namespace brelka
