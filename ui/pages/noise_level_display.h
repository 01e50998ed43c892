// The two ways the profile panels show noise levels as small bar graphs: one level with its
// caption and value, and the five frequency levels, where a lower frequency that is noisier
// than the one above it is marked with a warning or error colour and an explanation.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <span>

class QLabel;

namespace brelka {

class HistogramWidget;
struct ThemeColors;

// A colour kept with blue in the high byte (red in bits 0-7) as an opaque colour.
QColor levelColour(uint32_t value);
// The current stylist's colours, or the colours of the application palette without one.
const ThemeColors& levelThemeColors();
// The stylist's theme form of a colour kept with blue in the high byte (unchanged without a
// stylist).
uint32_t themeAdaptedLevelColour(uint32_t value);

// The bar graph takes the colour, the range 0 ... maximum and the value; the caption label
// (optional) the caption when it is not empty; the value label (optional) the value with
// two decimals.
void showNoiseLevel(HistogramWidget* graph, QLabel* captionLabel, QLabel* valueLabel, const QString& caption,
                    uint32_t colour, float maximum, float value);

// The explanations of a frequency level that looks too high.
QString abnormalLevelText();
QString higherLevelText();

// The frequency levels, highest frequency first: the first two in the normal colour with
// their explanation left as it is; from the third on, a level above 1.2 times the one
// before it in the error colour with abnormalLevelText(), else above 0.8 times it in the
// warning colour with higherLevelText(), else normal without explanation. `valueLabels` is
// empty or holds one label (or null) per graph.
void showFrequencyLevels(std::span<HistogramWidget* const> graphs, std::span<QLabel* const> valueLabels,
                         std::span<const float> levels, float maximum);

}  // namespace brelka
