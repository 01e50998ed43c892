/*
 * Moves noise-profile matrix points into the equalizer graph and writes graph edits back to a
 * profile variant. Setup gives the widget its range, dimensions and colours. Loading then sets
 * values and styles, while restyling repeats only the style half. An edit stores a factor in the
 * variant and styles the point from the row it gets back, so bulk loads and single edits share one
 * set of style rules. No state is kept here between calls: the profile, the widget and the context
 * all come from the caller.
 */
#include "ui/pages/equalizer_logic.h"

#include "engine/core/device_noise_profile.h"
#include "engine/profile/building/profile_analysis.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/profile_variant.h"
#include "ui/pages/noise_level_display.h"
#include "ui/pages/profile_stats_panel_advanced.h"
#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/style/theme_colors.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

// setUpEqualizer copies these by position: active colour, inactive colour, strip start, strip end.
struct SeriesColours {
    QColor first, second, third, fourth;
};
const SeriesColours kSeriesColours[kEqualizerSeries] = {
    {QColor(192, 0, 0), QColor(255, 160, 160), QColor(Qt::black), QColor(255, 0, 0)},
    {QColor(0, 128, 0), QColor(160, 192, 160), QColor(Qt::black), QColor(0, 255, 0)},
    {QColor(0, 0, 192), QColor(160, 160, 255), QColor(Qt::black), QColor(0, 0, 255)},
};
// Outline (dark) and measured fill (light) by channel.
const QColor kDarkColours[kEqualizerSeries] = {QColor(192, 0, 0), QColor(0, 96, 0), QColor(0, 0, 192)};
const QColor kLightColours[kEqualizerSeries] = {QColor(255, 96, 96), QColor(64, 220, 64), QColor(128, 128, 255)};
const QColor kUnmeasuredFill(255, 255, 0);
const QColor kMonoMeasuredFill(96, 96, 96);
// Indexed [primary][marked], so a point that is primary but not marked gets 3.
constexpr int kPointSizes[2][2] = {{2, 3}, {3, 4}};

// No bounds check: series must be 0 to 2 and band 0 to 8, which the loops in stylePoints ensure.
const ProfileMatrixRow& pointOf(const DeviceNoiseProfile& profile, int series, int band) {
    return profile.matrices.matrices[series].rows[band];
}

// With values false the numbers already in the widget stay and only the looks are recomputed,
// which is enough after a change of primary series, marked band or mono flag.
void stylePoints(EqualizerWidget& widget, const DeviceNoiseProfile& profile, const EqualizerContext& context,
                 bool values) {
    widget.beginUpdate();
    for (int band = 0; band < kEqualizerBands; ++band) {
        for (int series = 0; series < kEqualizerSeries; ++series) {
            const ProfileMatrixRow& point = pointOf(profile, series, band);
            if (values) widget.setValue(series, band, equalizerValue(point.level));
            widget.setPointStyle(series, band, equalizerPointStyle(point, series, band, context));
        }
    }
    widget.endUpdate();
}

}  // namespace

EqualizerAppearance equalizerAppearance(const ThemeColors& colors) {
    EqualizerAppearance a;
    a.gridColor = colors.graphShadeColor;
    a.referenceLineColor = colors.graphHalfColor;
    // Over the range -100 to 200 the grid step is half the label step. The reference value 0
    // stands for factor 1.0, an unchanged level.
    a.gridStep = 50;
    a.referenceValue = 0;
    a.marginLeft = 2;
    a.marginTop = 4;
    a.marginRight = 2;
    a.marginBottom = 4;
    a.plotInset = 4;
    a.labelColor = colors.graphLabelColor;
    a.labelStep = 100;
    a.labelFormat = QStringLiteral("%1%");
    a.stripStartColor = Qt::black;
    a.stripEndColor = Qt::white;
    a.valueTextColor = colors.graphBaseColor;
    a.valueTextOutlineColor = colors.viewBackgroundColor;
    return a;
}

void setUpEqualizer(EqualizerWidget& widget, const ThemeColors& colors) {
    widget.beginUpdate();
    widget.setMinimum(kEqualizerMinimum);
    widget.setMaximum(kEqualizerMaximum);
    widget.setClampToMaximum(false);
    widget.setStep(kEqualizerStep);
    widget.setSeriesCount(kEqualizerSeries);
    widget.setPointCount(kEqualizerBands);
    widget.setAppearance(equalizerAppearance(colors));
    for (int series = 0; series < kEqualizerSeries; ++series) {
        const SeriesColours& c = kSeriesColours[series];
        EqualizerSeriesStyle style;
        style.activeColor = c.first;
        style.inactiveColor = c.second;
        style.stripStartColor = c.third;
        style.stripEndColor = c.fourth;
        style.editable = true;
        style.visible = true;
        widget.setSeriesStyle(series, style);
    }
    widget.endUpdate();
}

int equalizerPointSize(bool primary, bool marked) { return kPointSizes[primary ? 1 : 0][marked ? 1 : 0]; }

EqualizerPointStyle equalizerPointStyle(const ProfileMatrixRow& point, int series, int band,
                                        const EqualizerContext& context) {
    EqualizerPointStyle style;
    const bool primary = context.primarySeries == series;
    // The series test must come first because it guards the array index. A marked band of -1
    // matches no real band.
    const bool marked = series >= 0 && series < kEqualizerSeries && context.markedBands[size_t(series)] == band;
    style.radius = equalizerPointSize(primary, marked);
    // The order of the tests sets the priority: the mark hides the out-of-range look, which in
    // turn hides the measured or unmeasured fill.
    if (point.marked != 0) {
        // The measuring code's mark.
        style.fillColor = Qt::black;
        style.outlineColor = Qt::white;
    } else if (point.high != 0) {
        // Out of the displayable range.
        style.fillColor = context.gridColor;
        style.outlineColor = context.gridColor;
    } else {
        const int s = std::clamp(series, 0, kEqualizerSeries - 1);
        const bool monoGreen = context.mono && s == 1;
        style.outlineColor = monoGreen ? QColor(Qt::black) : kDarkColours[s];
        // A point counts as measured only if it is not flagged as estimated and has at least one
        // sample; a zero count alone is enough for the yellow fill.
        if (point.estimated != 0 || point.count <= 0) {
            style.fillColor = kUnmeasuredFill;
        } else {
            style.fillColor = monoGreen ? kMonoMeasuredFill : kLightColours[s];
        }
    }
    return style;
}

void loadEqualizer(EqualizerWidget& widget, const DeviceNoiseProfile& profile, const EqualizerContext& context) {
    stylePoints(widget, profile, context, true);
}

void restyleEqualizer(EqualizerWidget& widget, const DeviceNoiseProfile& profile, const EqualizerContext& context) {
    stylePoints(widget, profile, context, false);
}

void applyEqualizerSourceKind(EqualizerWidget& widget, bool mono) {
    widget.beginUpdate();
    for (int series : {0, 2}) {
        // The widget takes a whole style record, so the fields that do not change are copied from
        // the current series; otherwise they would fall back to their defaults.
        EqualizerSeriesStyle style;
        const EqualizerSeries& current = widget.series(series);
        style.activeColor = current.activeColor;
        style.inactiveColor = current.inactiveColor;
        style.stripStartColor = current.stripStartColor;
        style.stripEndColor = current.stripEndColor;
        style.editable = current.editable;
        style.visible = !mono;
        widget.setSeriesStyle(series, style);
    }
    const EqualizerSeries& green = widget.series(1);
    EqualizerSeriesStyle style;
    // The colour-source values repeat entries of the green row in kSeriesColours and must be kept
    // equal to them, or switching from mono back to colour would not restore the look given at
    // setup.
    style.activeColor = mono ? QColor(Qt::black) : QColor(0, 128, 0);
    style.inactiveColor = green.inactiveColor;
    style.stripStartColor = green.stripStartColor;
    style.stripEndColor = mono ? QColor(Qt::white) : QColor(0, 255, 0);
    style.editable = green.editable;
    style.visible = green.visible;
    widget.setSeriesStyle(1, style);
    widget.endUpdate();
}

void editEqualizerPoint(ProfileVariant& variant, EqualizerWidget& widget, int series, int band, double value,
                        const EqualizerContext& context) {
    // Judged on the percentage before conversion, with both limits counting as in range. For
    // example, 50 gives factor 1.5 and 200 gives 3.0, both in range, while 250 gives 3.5 and is
    // flagged.
    const bool outOfRange = value < kEqualizerMinimum || value > kEqualizerMaximum;
    const float factor = float(value / 100.0 + 1.0);
    widget.beginUpdate();
    if (context.mono) {
        for (int s = 0; s < kEqualizerSeries; ++s) {
            // A null result skips that channel, leaving its graph point as it was, and the loop
            // goes on with the others.
            if (ProfileMatrixRow* point = variant.setEqualizerPoint(s, band, factor, 1, outOfRange ? 1 : 0, 0)) {
                // The edited series is not set again here; the caller's widget is expected to hold
                // the new value for it already.
                if (s != series) widget.setValue(s, band, value);
                widget.setPointStyle(s, band, equalizerPointStyle(*point, s, band, context));
            }
        }
    } else if (ProfileMatrixRow* point = variant.setEqualizerPoint(series, band, factor, 1, outOfRange ? 1 : 0, 0)) {
        widget.setPointStyle(series, band, equalizerPointStyle(*point, series, band, context));
    }
    widget.endUpdate();
}

int fineTuningPercent(const DeviceNoiseProfile& profile) {
    // Adding 0.5 before the floor rounds halves up: a completeness of 0.625 becomes 62.5, then 63.
    return int(std::floor(100.0f * matrixCompleteness(profile.matrices) + 0.5f));
}

void refreshProfileStatistics(ProfileStatsPanelAdvanced& stats, PercentLabel& fineTuningLabel,
                              const DeviceNoiseProfile& profile) {
    if (!profileReady(profile)) return;
    fineTuningLabel.setPercent(fineTuningPercent(profile));
    // The average, y, cb and cr results are required by the call but not displayed.
    float average = 0.0f, sample = 0.0f, y = 0.0f, cb = 0.0f, cr = 0.0f;
    float levels[5] = {};
    profileStatistics(profile, average, sample, levels, y, cb, cr);
    // Starting from zero keeps the shared scale of the five graphs from going negative; it is 0
    // when no level is above zero.
    float maximum = 0.0f;
    for (float level : levels) maximum = std::max(maximum, level);
    const auto graphs = stats.frequencyGraphs();
    showFrequencyLevels(graphs, {}, levels, maximum);
    stats.noiseLevelLabel->setText(QString::number(double(sample), 'f', 1));
}

}  // namespace brelka
