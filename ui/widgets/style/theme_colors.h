// ThemeColors: the named colours of the current theme, read by the application style sheet
// and by the widgets. Built from fixed dark values (theme code 2) or derived from a palette
// (every other code). Text fields hold colour texts as the sheet writes them (#rrggbb,
// rgb(n,n,n), "black", "transparent"); colour fields are QColor.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>
#include <cstdint>

namespace brelka {

struct ThemeColors {
    QString dialogBackground;
    QString panelBackground;
    QString textColor;
    QString disabledTextColor;
    QString comboArrowTop;
    QString comboArrowBottom;
    QString menuBackground;
    QString menuSelectionBackground;
    QString menuTextColor;
    int menuRadius = 0;
    QString checkedIconBorderLight;
    QString checkedIconBorderDark;
    QString checkedIconTop;
    QString checkedIconBottom;
    QString frameShadowColor;
    QString frameLightColor;
    QString frameLineColor;
    QString tabPaneBorder;
    QString tabBorder;
    QString tabTextColor;
    QString tabDisabledText;
    QString tabBackground;
    QString tabSelectedBackground;
    QString tabsWidgetBackground;
    QString editBackground;
    QString editTextColor;
    QString editDisabledText;
    QString listSelectionBackground;
    QString buttonBorderLight;
    QString buttonBorderDark;
    QString pressedBorderLight;
    QString pressedBorderDark;
    QString disabledBorderLight;
    QString disabledBorderDark;
    QString disabledPressedBorderLight;
    QString disabledPressedBorderDark;
    QString buttonGradientTop;
    QString buttonGradientBottom;
    QString pressedGradientTop;
    QString pressedGradientBottom;
    QString hoverGradientTop;
    QString hoverGradientBottom;
    QString pressedHoverGradientTop;
    QString pressedHoverGradientBottom;
    QString toolButtonCheckedTop;
    QString toolButtonCheckedBottom;
    QString buttonDisabledText;
    QString defaultButtonBorder;
    int defaultButtonBorderWidth = 0;
    QString sliderGrooveBorder;
    QString sliderSubPage;
    QString sliderAddPage;
    QString sliderHandleTop;
    QString sliderHandleBottom;
    QString sliderDisabledBorder;
    QString sliderDisabledGroove;
    QString sliderDisabledHandle;
    bool sliderDisabledColorOnly = false;
    QString progressBackground;
    QString progressBorder;
    QString progressChunkTop;
    QString progressChunkBottom;
    QString scrollBarBackground;
    QString scrollHandleBorder;
    QString scrollPageStart;
    QString scrollPageEnd;
    QString scrollHandleStart;
    QString scrollHandleEnd;
    QString percentLabelBackground;
    QString cornerBackground;
    QString groupTitleBackground;
    QString linkSet4Color;
    QString linkSet4Background;
    QString linkHoverColor;
    QString highlightDisabledText;
    QString highlightText;
    QString toolTipText;
    QString toolTipBackground;
    QString linkSet1Color;
    QString linkSet1Disabled;
    QString linkSet2Color;
    QString linkSet2Disabled;
    QColor infoLabelColor;
    QColor errorLabelColor;
    QColor textQColor;
    QColor profileIndicatorColor;
    QColor profileIndicatorHighlightColor;
    QColor viewBackgroundColor;
    float transparentBackgroundLevel = 0.0f;
    QColor lineDarkColor;
    QColor lineLightColor;
    QColor graphShadeColor;
    QColor graphBaseColor;
    QColor graphHalfColor;
    QColor graphLabelColor;
    // Red in bits 0-7, green in 8-15, blue in 16-23 (the profile viewer swaps them).
    uint32_t noiseLevelNormal = 0;
    uint32_t noiseLevelHigh = 0;
    uint32_t noiseLevelAbnormal = 0;
    QColor histogramColor;
    QColor profileViewerTextColor;
    std::array<QColor, 2> profileProgressColors;
    std::array<QColor, 2> previewProgressColors;
    QColor preciseSliderMarkColor;
};

// The fixed dark theme (code 2).
ThemeColors buildDarkColors();

// The colours derived from a palette (codes 0, 3 and 4), from its Current group (Disabled
// for the fields that name it).
ThemeColors buildPaletteColors(const QPalette& palette);

// The red, green and blue of a noise-level value (red in bits 0-7).
constexpr uint32_t noiseLevelValue(int red, int green, int blue) {
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

// The text or whole-number field of that name as the style sheet writes it; false (and
// `text` untouched) for a name that is no such field.
bool themeColorText(const ThemeColors& colors, const QString& field, QString* text);

}  // namespace brelka
