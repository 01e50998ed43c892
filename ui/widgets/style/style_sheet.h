// The application style sheet of the styled themes (codes 2, 3 and 4) and the base font
// size of the interface. Everything here is a function of its inputs (the theme colours,
// the theme code, the base font size), so the stylist only stores and installs results.
#pragma once

#include "ui/widgets/style/theme_colors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brelka {

inline constexpr double kDefaultBaseFontSize = 13.0;
inline constexpr char kBaseFontSizeVariable[] = "BRELKALAB_BASE_FONT_SIZE";

// The base font size that a value of "BRELKALAB_BASE_FONT_SIZE" asks for: its leading number
// (read with "." as the decimal point under every locale, the rest ignored, unreadable
// gives 0), narrowed to single precision; taken when above 0, in pixels when the text
// contains "px" anywhere, otherwise in points. Null text or a value not above 0 gives
// 13 points.
struct BaseFontSize {
    double size = kDefaultBaseFontSize;
    bool pixels = false;
};
BaseFontSize parseBaseFontSize(const QByteArray* text);

// The size in points: a pixel size goes through the font system (a default font at that
// pixel size, truncated to whole pixels, and the point size it shows at).
double baseFontPoints(const BaseFontSize& size);

// "%1pt" with max(base + delta, 0.1), shortest form (13pt, 12.5pt).
QString fontSizeText(double baseFontSize, double delta);

// A vertical (top to bottom) or horizontal linear gradient from a to b; a alone when equal.
QString gradientText(const QString& a, const QString& b, bool horizontal);

// A one-pixel border, a on the left and top and b on the right and bottom; a single rule
// when the colours are equal.
QString borderText(const QString& a, const QString& b);

// The whole sheet. Placeholders that name no theme field are left in the text and added
// to `unresolved` when it is given.
QString buildStyleSheet(const ThemeColors& colors, int themeCode, double baseFontSize,
                        QStringList* unresolved = nullptr);

}  // namespace brelka
