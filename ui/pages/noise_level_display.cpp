/*
 * Turns noise levels into what the profile panels show: a coloured bar, a caption and a number
 * with two decimals. showFrequencyLevels compares each level from the third on with the one before
 * it, picks a theme colour and an explanation, and passes the drawing to showNoiseLevel, which
 * converts the colour. Colours travel as integers with red in the low byte until levelColour makes
 * a QColor of them.
 */
#include "ui/pages/noise_level_display.h"

#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/style/theme_colors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>

#include <algorithm>

namespace brelka {

// For example 0x000080FF has red FF, green 80 and blue 00, and becomes 0xFF8000, an orange. Bits
// 24 to 31 are dropped, and QColor::fromRgb makes the result opaque.
QColor levelColour(uint32_t value) {
    // Swapping the outer bytes gives 0xRRGGBB.
    const uint32_t rgb = (value & 0xFFu) << 16 | (value & 0xFF00u) | (value >> 16 & 0xFFu);
    return QColor::fromRgb(rgb);
}

const ThemeColors& levelThemeColors() {
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) return stylist->colors();
    // Built once, on the first call without a stylist; later changes of the application palette do
    // not reach it. A stylist that appears later takes precedence again, as it is asked for first.
    static const ThemeColors fallback = buildPaletteColors(QApplication::palette());
    return fallback;
}

uint32_t themeAdaptedLevelColour(uint32_t value) {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    return stylist != nullptr ? stylist->adjustColorForTheme(value) : value;
}

void showNoiseLevel(HistogramWidget* graph, QLabel* captionLabel, QLabel* valueLabel, const QString& caption,
                    uint32_t colour, float maximum, float value) {
    // The graph may be null like the labels, so a panel can show just the parts it has.
    if (graph != nullptr) graph->setLevel(levelColour(colour), 0.0, maximum, value);
    if (captionLabel != nullptr && !caption.isEmpty()) captionLabel->setText(caption);
    // The number is written with a point in every locale and is not limited to the maximum: the
    // label shows the real value even where it exceeds the bar's range.
    if (valueLabel != nullptr) valueLabel->setText(QString::number(double(value), 'f', 2));
}

QString abnormalLevelText() {
    return QCoreApplication::translate(
        "profileStatsPanelAdvanced",
        "This noise level seems to be abnormally high. This indicates inaccurate profiling.\n"
        "Because of that, some image details may be lost during filtration. It is best to re-build the profile.");
}

QString higherLevelText() {
    return QCoreApplication::translate(
        "profileStatsPanelAdvanced",
        "This noise level seems to be somewhat higher than expected.\n"
        "This may indicate inaccurate profiling (perhaps some details were present in image area used for "
        "analysis).");
}

void showFrequencyLevels(std::span<HistogramWidget* const> graphs, std::span<QLabel* const> valueLabels,
                         std::span<const float> levels, float maximum) {
    const ThemeColors& colors = levelThemeColors();
    // Surplus graphs or levels are ignored, so spans of different length do not read past an end.
    const size_t count = std::min(graphs.size(), levels.size());
    for (size_t i = 0; i < count; ++i) {
        uint32_t colour = colors.noiseLevelNormal;
        // With levels 1.0, 0.9, 1.2, 0.7, 0.6 the third is above 1.2 x 0.9 = 1.08 and gets the
        // error colour; the fourth is below 0.8 x 1.2 = 0.96 and stays normal; the fifth lies
        // between 0.8 x 0.7 = 0.56 and 0.84 and gets the warning colour. The comparison uses the
        // neighbour's raw level, even if that one is marked itself.
        if (i >= 2) {
            const float previous = levels[i - 1];
            QString text;
            if (levels[i] > 1.2f * previous) {
                colour = colors.noiseLevelAbnormal;
                text = abnormalLevelText();
            } else if (levels[i] > 0.8f * previous) {
                colour = colors.noiseLevelHigh;
                text = higherLevelText();
            }
            // Runs for normal levels too, where the empty text removes an explanation left from an
            // earlier profile.
            if (graphs[i] != nullptr) graphs[i]->setExplanation(text);
        }
        QLabel* valueLabel = i < valueLabels.size() ? valueLabels[i] : nullptr;
        showNoiseLevel(graphs[i], nullptr, valueLabel, QString(), colour, maximum, levels[i]);
    }
}

}  // namespace brelka
