/*
 * Fills a ThemeColors in one of two ways, from fixed dark values or from a QPalette, and looks its
 * fields up by name as text. Both builders start with the shared constants, then set their own
 * text fields, then call copySameAs for the fields that duplicate another one, so that step has to
 * follow the fields it reads. The remaining QColor and number fields come last and are written
 * apart from the text fields, even where the shade is the same. themeColorText knows a field only
 * if it is in kTextFields or is one of the two whole-number fields handled after it.
 */
#include "ui/widgets/style/theme_colors.h"

#include "ui/common/utilities.h"

#include <QBrush>

namespace brelka {
namespace {

using TextField = QString ThemeColors::*;

// A fixed text of the dark theme: a colour text, or a grey level written "rgb(n,n,n)".
struct DarkText {
    // A pointer to member, so that one loop can assign the different text fields of a ThemeColors
    // object.
    TextField field;
    const char* text;  // null for a grey
    // Read only when text is null; the entries made by text() hold -1 here.
    int grey;
};

// The null text is what makes buildDarkColors format the level with greyText, so level 89 ends up
// as "rgb(89,89,89)".
constexpr DarkText grey(TextField field, int level) { return {field, nullptr, level}; }
constexpr DarkText text(TextField field, const char* value) { return {field, value, -1}; }

// Text fields missing here, such as menuBackground or tabBorder, stay empty until buildDarkColors
// or copySameAs copies them from another field, so removing an entry can also blank the fields
// copied from it.
constexpr DarkText kDarkTexts[] = {
    text(&ThemeColors::dialogBackground, "#484848"),
    grey(&ThemeColors::panelBackground, 89),
    text(&ThemeColors::textColor, "#e9e9e9"),
    text(&ThemeColors::disabledTextColor, "#9b9b9b"),
    grey(&ThemeColors::comboArrowTop, 112),
    grey(&ThemeColors::comboArrowBottom, 96),
    text(&ThemeColors::menuSelectionBackground, "#6c6acc"),
    grey(&ThemeColors::frameShadowColor, 48),
    grey(&ThemeColors::frameLightColor, 110),
    text(&ThemeColors::frameLineColor, "#707070"),
    grey(&ThemeColors::tabPaneBorder, 115),
    grey(&ThemeColors::tabTextColor, 170),
    grey(&ThemeColors::tabDisabledText, 100),
    grey(&ThemeColors::editBackground, 58),
    grey(&ThemeColors::buttonBorderLight, 70),
    grey(&ThemeColors::buttonBorderDark, 53),
    grey(&ThemeColors::pressedBorderLight, 53),
    grey(&ThemeColors::pressedBorderDark, 70),
    grey(&ThemeColors::disabledBorderLight, 70),
    grey(&ThemeColors::disabledBorderDark, 53),
    grey(&ThemeColors::disabledPressedBorderLight, 53),
    grey(&ThemeColors::disabledPressedBorderDark, 53),
    grey(&ThemeColors::buttonGradientTop, 120),
    grey(&ThemeColors::buttonGradientBottom, 98),
    text(&ThemeColors::pressedGradientTop, "#7070d4"),
    text(&ThemeColors::pressedGradientBottom, "#6161b9"),
    grey(&ThemeColors::hoverGradientTop, 132),
    grey(&ThemeColors::hoverGradientBottom, 110),
    text(&ThemeColors::toolButtonCheckedTop, "#7474fd"),
    text(&ThemeColors::toolButtonCheckedBottom, "#6464db"),
    grey(&ThemeColors::buttonDisabledText, 158),
    text(&ThemeColors::defaultButtonBorder, "black"),
    grey(&ThemeColors::sliderGrooveBorder, 57),
    grey(&ThemeColors::sliderSubPage, 115),
    grey(&ThemeColors::sliderHandleTop, 155),
    grey(&ThemeColors::sliderDisabledBorder, 67),
    grey(&ThemeColors::sliderDisabledHandle, 115),
    grey(&ThemeColors::progressBackground, 66),
    grey(&ThemeColors::progressBorder, 44),
    grey(&ThemeColors::progressChunkTop, 157),
    grey(&ThemeColors::progressChunkBottom, 93),
    grey(&ThemeColors::scrollBarBackground, 58),
    grey(&ThemeColors::scrollHandleBorder, 72),
    grey(&ThemeColors::scrollPageStart, 51),
    grey(&ThemeColors::scrollPageEnd, 66),
    grey(&ThemeColors::scrollHandleStart, 139),
    grey(&ThemeColors::scrollHandleEnd, 107),
    grey(&ThemeColors::percentLabelBackground, 62),
    grey(&ThemeColors::cornerBackground, 59),
    grey(&ThemeColors::groupTitleBackground, 110),
    text(&ThemeColors::linkHoverColor, "#ffffff"),
    text(&ThemeColors::highlightDisabledText, "#969650"),
    text(&ThemeColors::highlightText, "#ffff70"),
    text(&ThemeColors::toolTipText, "#11110e"),
    text(&ThemeColors::toolTipBackground, "#fdfcd1"),
    text(&ThemeColors::linkSet1Color, "#e9e9e9"),
    text(&ThemeColors::linkSet1Disabled, "#9b9b9b"),
    text(&ThemeColors::linkSet2Color, "#00c8ff"),
    text(&ThemeColors::linkSet2Disabled, "#9b9b9b"),
};

// A single arg() call replaces every %1, so all three channels get the same level.
QString greyText(int level) { return QStringLiteral("rgb(%1,%1,%1)").arg(level); }

// The colours that do not depend on the theme source.
void setCommonColors(ThemeColors& c) {
    c.menuRadius = 5;
    // The dark table writes both tooltip texts again after this, so a change made only here shows
    // up in the palette themes alone.
    c.toolTipText = QStringLiteral("#11110e");
    c.toolTipBackground = QStringLiteral("#fdfcd1");
    c.profileIndicatorHighlightColor = QColor(0xff, 0xdd, 0x50);
    c.profileProgressColors = {QColor(0, 110, 110), QColor(0, 240, 240)};
    c.previewProgressColors = {QColor(110, 110, 0), QColor(240, 240, 0)};
    c.preciseSliderMarkColor = QColor(200, 117, 117);
}

// The fields that copy another field's final value, alike in both columns.
void copySameAs(ThemeColors& c) {
    // Reads fields that the builders must have set already; called earlier it would copy null
    // strings without any error. None of its sources is itself a target here, so the order of
    // these lines is free.
    c.menuTextColor = c.textColor;
    c.checkedIconBorderLight = c.pressedBorderLight;
    c.checkedIconBorderDark = c.pressedBorderDark;
    c.checkedIconTop = c.pressedGradientTop;
    // Takes the top colour as well, so the checked icon has the same colour at both ends, #7070d4
    // in the dark theme.
    c.checkedIconBottom = c.pressedGradientTop;
    c.listSelectionBackground = c.menuSelectionBackground;
    c.pressedHoverGradientTop = c.pressedGradientTop;
    c.pressedHoverGradientBottom = c.pressedGradientBottom;
    c.linkSet4Color = c.textColor;
    c.linkSet4Background = c.groupTitleBackground;
}

// 0.3 × other + 0.7 × base per channel, in single precision, truncated.
QColor mix(const QColor& base, const QColor& other) {
    // The weights add up to 1, so a result stays between its two inputs. For example base 100 and
    // other 179 give 70 + 53.7 = 123.7, cut to 123. Alpha is not carried over: the mixed colour is
    // opaque.
    const auto channel = [](int b, int o) { return int(0.3f * float(o) + 0.7f * float(b)); };
    return QColor(channel(base.red(), other.red()), channel(base.green(), other.green()),
                  channel(base.blue(), other.blue()));
}

}  // namespace

// Applies the constants, the table, the copies and the QColor fields in that order; later steps
// read or overwrite what earlier ones set.
ThemeColors buildDarkColors() {
    ThemeColors c;
    setCommonColors(c);
    for (const DarkText& entry : kDarkTexts) {
        c.*entry.field = entry.text != nullptr ? QString::fromLatin1(entry.text) : greyText(entry.grey);
    }
    // From here on fields copy finished table values, so this block has to stay after the loop.
    c.menuBackground = c.editBackground;
    c.tabBorder = c.panelBackground;
    c.tabBackground = c.dialogBackground;
    c.tabSelectedBackground = c.panelBackground;
    // Needs tabBackground from two lines above, and so ends up as the dialog background, #484848.
    c.tabsWidgetBackground = c.tabBackground;
    c.editTextColor = c.textColor;
    c.editDisabledText = c.disabledTextColor;
    c.defaultButtonBorderWidth = 1;
    c.sliderAddPage = c.sliderSubPage;
    c.sliderHandleBottom = c.sliderHandleTop;
    c.sliderDisabledGroove = c.panelBackground;
    // Together with the groove colour above this differs from the palette themes, which use a
    // transparent groove and false.
    c.sliderDisabledColorOnly = true;
    // Comes after the table and the copies, since it reads textColor, the pressed colours and
    // groupTitleBackground.
    copySameAs(c);

    c.infoLabelColor = QColor(0x2d, 0xa4, 0xff);
    c.errorLabelColor = QColor(0xff, 0x80, 0x80);
    // The QColor twin of textColor (#e9e9e9); the two are separate literals and have to be changed
    // together.
    c.textQColor = QColor(0xe9, 0xe9, 0xe9);
    // lighter(200) doubles the HSV value, so 0x3a (58) becomes 116, the grey #747474.
    c.profileIndicatorColor = QColor(0x3a, 0x3a, 0x3a).lighter(200);
    c.viewBackgroundColor = QColor(0x3a, 0x3a, 0x3a);
    c.transparentBackgroundLevel = 133.5f;
    // 0x30 and 0x6e are 48 and 110, the same greys as frameShadowColor and frameLightColor in the
    // table.
    c.lineDarkColor = QColor(0x30, 0x30, 0x30);
    c.lineLightColor = QColor(0x6e, 0x6e, 0x6e);
    c.graphShadeColor = QColor(0x96, 0x96, 0x96);
    c.graphBaseColor = QColor(Qt::black);
    c.graphHalfColor = QColor(0x70, 0x70, 0x70);
    c.graphLabelColor = c.textQColor;
    c.noiseLevelNormal = noiseLevelValue(77, 180, 77);
    // With red in the lowest byte, 210, 210, 0 becomes 0x00d2d2; read as a QRgb it would come out
    // cyan instead of yellow.
    c.noiseLevelHigh = noiseLevelValue(210, 210, 0);
    c.noiseLevelAbnormal = noiseLevelValue(232, 62, 62);
    c.histogramColor = QColor(48, 48, 48);
    c.profileViewerTextColor = QColor(Qt::white);
    return c;
}

// Works in three steps: intermediate shades from a few palette roles, then the text fields, then
// the QColor fields. color() with only a role reads the palette's current group, so the result
// depends on the group the caller has set.
ThemeColors buildPaletteColors(const QPalette& palette) {
    const QColor button = palette.color(QPalette::Button);
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const QColor dark = palette.color(QPalette::Dark);
    // True when the window background is a picture; w1 and w2 then come from fixed white and black
    // instead of the palette's colours.
    const bool texture = palette.brush(QPalette::Window).style() == Qt::TexturePattern;

    // The intermediate colours, in order.
    const int n = (180 - qGray(button.rgb())) / 6;
    // n grows as the button gets darker: grey 120 gives 60 / 6 = 10 and lighter(110), black gives
    // 30 and lighter(130). From grey 175 up n is 0 or negative and the factor 101 is used, so the
    // factor never drops to 100 or below.
    QColor b = button.lighter(n < 1 ? 101 : 100 + n);
    // Keeps hue and value but cuts the saturation to three quarters, truncated (100 becomes 75),
    // and makes the colour opaque. A grey has hue -1, which setHsv accepts.
    b.setHsv(b.hsvHue(), int(b.hsvSaturation() * 0.75), b.value(), 255);
    // The name() calls below write #rrggbb without alpha, so only the red, green and blue parts of
    // w1 and w2 reach the text fields.
    const QColor w1 = texture ? QColor(255, 255, 255, 8) : b.lighter(104);
    const QColor w2 = texture ? QColor(0, 0, 0, 160) : window.darker(140);
    const QColor a(60, 140, 230);
    // black() is the CMYK black part, 0 to 255, so the average is a valid grey level. A disabled
    // window of #f0f0f0 has 15 and black text has 255: v is 270 / 2 = 135 and the disabled text
    // becomes #878787.
    const int v = (palette.color(QPalette::Disabled, QPalette::Window).black() +
                   palette.color(QPalette::Active, QPalette::WindowText).black()) /
                  2;
    const QColor k(v, v, v);
    // u and vv start from the same darkened b and differ only in how far they are lightened, 124
    // against 104. They serve as top and bottom of the button, the slider handle and the checked
    // tool button.
    const QColor u = b.darker(104).lighter(124);
    const QColor vv = b.darker(104).lighter(104);
    // The hover gradient is the normal one with 30 % of the pressed one mixed in; the two literals
    // equal pressedGradientTop and pressedGradientBottom below and have to change with them.
    const QColor h1 = mix(u, QColor(0xb3, 0xb3, 0xe8));
    const QColor h2 = mix(vv, QColor(0xa0, 0xa0, 0xd6));

    ThemeColors c;
    setCommonColors(c);
    c.dialogBackground = window.name();
    c.panelBackground = button.name();
    c.textColor = palette.color(QPalette::WindowText).name();
    c.disabledTextColor = k.name();
    c.comboArrowTop = greyText(112);
    c.comboArrowBottom = greyText(96);
    c.menuBackground = base.lighter(108).name();
    c.menuSelectionBackground = QStringLiteral("#8d8bd0");
    c.frameShadowColor = w2.darker(130).name();
    // Darkening by 130 and then lightening by 150 comes to about 1.15 times the value of w2, so
    // this edge is lighter than w2 and the shadow edge darker, unless w2 is black.
    c.frameLightColor = w2.darker(130).lighter(150).name();
    c.frameLineColor = palette.color(QPalette::Mid).name();
    c.tabPaneBorder = w2.name();
    c.tabBorder = w2.lighter(110).name();
    c.tabTextColor = c.textColor;
    c.tabDisabledText = palette.color(QPalette::Disabled, QPalette::ButtonText).name();
    c.tabBackground = w1.darker(108).name();
    c.tabSelectedBackground = w1.lighter(104).name();
    // The palette themes use the panel colour here, while the dark theme uses the tab background.
    c.tabsWidgetBackground = c.panelBackground;
    c.editBackground = base.name();
    c.editTextColor = palette.color(QPalette::Text).name();
    c.editDisabledText = palette.color(QPalette::Disabled, QPalette::Text).name();
    c.buttonBorderLight = w2.name();
    c.buttonBorderDark = w2.name();
    c.pressedBorderLight = w2.name();
    c.pressedBorderDark = w2.name();
    // The other three disabled borders copy this one, and so does sliderDisabledBorder further
    // down.
    c.disabledBorderLight = w2.lighter(115).name();
    c.disabledBorderDark = c.disabledBorderLight;
    c.disabledPressedBorderLight = c.disabledBorderLight;
    c.disabledPressedBorderDark = c.disabledBorderLight;
    c.buttonGradientTop = u.name();
    c.buttonGradientBottom = vv.name();
    c.pressedGradientTop = QStringLiteral("#b3b3e8");
    c.pressedGradientBottom = QStringLiteral("#a0a0d6");
    c.hoverGradientTop = h1.name();
    c.hoverGradientBottom = h2.name();
    c.toolButtonCheckedTop = u.name();
    c.toolButtonCheckedBottom = vv.name();
    c.buttonDisabledText = palette.color(QPalette::Disabled, QPalette::ButtonText).name();
    c.defaultButtonBorder = QStringLiteral("#8d8be4");
    c.defaultButtonBorderWidth = 2;
    c.sliderGrooveBorder = dark.darker(120).name();
    c.sliderSubPage = window.darker(130).name();
    c.sliderAddPage = window.darker(110).name();
    c.sliderHandleTop = u.name();
    c.sliderHandleBottom = vv.name();
    c.sliderDisabledBorder = c.disabledBorderLight;
    c.sliderDisabledGroove = QStringLiteral("transparent");
    c.sliderDisabledHandle = c.panelBackground;
    c.sliderDisabledColorOnly = false;
    c.progressBackground = base.name();
    c.progressBorder = w2.name();
    c.progressChunkTop = a.lighter(120).name();
    c.progressChunkBottom = a.name();
    c.scrollBarBackground = window.name();
    c.scrollHandleBorder = dark.darker(140).name();
    c.scrollPageStart = window.lighter(110).name();
    // Both ends are equal here, while the dark theme runs from grey 51 to 66.
    c.scrollPageEnd = c.scrollPageStart;
    c.scrollHandleStart = u.darker(104).name();
    c.scrollHandleEnd = u.darker(130).name();
    c.percentLabelBackground = c.panelBackground;
    c.cornerBackground = window.darker(120).name();
    c.groupTitleBackground = window.darker(110).name();
    c.linkHoverColor = QStringLiteral("#000080");
    c.highlightDisabledText = QStringLiteral("#7080a0");
    c.highlightText = QStringLiteral("#4000c8");
    c.linkSet1Color = QStringLiteral("#000080");
    c.linkSet1Disabled = QStringLiteral("#76746c");
    c.linkSet2Color = QStringLiteral("#000080");
    c.linkSet2Disabled = QStringLiteral("#76746c");
    // Has to come after menuSelectionBackground, the pressed colours and groupTitleBackground are
    // set, as it copies them.
    copySameAs(c);

    c.infoLabelColor = QColor(Qt::blue);
    c.errorLabelColor = QColor(Qt::red);
    // Keeps the palette's QColor, alpha included, whereas textColor holds only its #rrggbb text.
    c.textQColor = palette.color(QPalette::WindowText);
    c.profileIndicatorColor = window.darker(120);
    c.viewBackgroundColor = window.darker(120);
    c.transparentBackgroundLevel = 192.0f;
    c.lineDarkColor = dark;
    c.lineLightColor = palette.color(QPalette::Light);
    // The Window average, 80 % and 50 % of it in integers, each through its #rrggbb text.
    const QColor average = brushColour(palette.brush(QPalette::Window));
    // Multiplies before dividing, so only the final result is truncated: 241 at 4/5 gives 964 / 5
    // = 192. The trip through name() leaves a plain opaque RGB colour.
    const auto scaled = [&](int numerator, int denominator) {
        return QColor(QColor(average.red() * numerator / denominator, average.green() * numerator / denominator,
                             average.blue() * numerator / denominator)
                          .name());
    };
    c.graphShadeColor = scaled(4, 5);
    c.graphBaseColor = average;
    c.graphHalfColor = scaled(1, 2);
    // Depends on graphHalfColor just above; the dark theme uses its text colour instead.
    c.graphLabelColor = c.graphHalfColor;
    c.noiseLevelNormal = noiseLevelValue(100, 235, 100);
    c.noiseLevelHigh = noiseLevelValue(255, 255, 0);
    c.noiseLevelAbnormal = noiseLevelValue(255, 85, 85);
    c.histogramColor = QColor(96, 96, 96);
    // A default QColor is invalid, so isValid() is false here, while the dark theme gives white.
    c.profileViewerTextColor = QColor();
    return c;
}

namespace {

// Pairs the name used for a lookup with the field that supplies its text.
struct NamedText {
    const char* name;
    TextField field;
};

// Makes the name from the identifier itself, so the two cannot drift apart; renaming a field
// therefore also changes the name that a lookup has to use.
#define BRELKA_TEXT_FIELD(name) NamedText{#name, &ThemeColors::name}
// Every QString field of ThemeColors is listed. A new one compiles without an entry, but
// themeColorText then returns false for it. The order has no effect on results, as the names are
// unique.
constexpr NamedText kTextFields[] = {
    BRELKA_TEXT_FIELD(dialogBackground), BRELKA_TEXT_FIELD(panelBackground),
    BRELKA_TEXT_FIELD(textColor), BRELKA_TEXT_FIELD(disabledTextColor),
    BRELKA_TEXT_FIELD(comboArrowTop), BRELKA_TEXT_FIELD(comboArrowBottom),
    BRELKA_TEXT_FIELD(menuBackground), BRELKA_TEXT_FIELD(menuSelectionBackground),
    BRELKA_TEXT_FIELD(menuTextColor), BRELKA_TEXT_FIELD(checkedIconBorderLight),
    BRELKA_TEXT_FIELD(checkedIconBorderDark), BRELKA_TEXT_FIELD(checkedIconTop),
    BRELKA_TEXT_FIELD(checkedIconBottom), BRELKA_TEXT_FIELD(frameShadowColor),
    BRELKA_TEXT_FIELD(frameLightColor), BRELKA_TEXT_FIELD(frameLineColor),
    BRELKA_TEXT_FIELD(tabPaneBorder), BRELKA_TEXT_FIELD(tabBorder),
    BRELKA_TEXT_FIELD(tabTextColor), BRELKA_TEXT_FIELD(tabDisabledText),
    BRELKA_TEXT_FIELD(tabBackground), BRELKA_TEXT_FIELD(tabSelectedBackground),
    BRELKA_TEXT_FIELD(tabsWidgetBackground), BRELKA_TEXT_FIELD(editBackground),
    BRELKA_TEXT_FIELD(editTextColor), BRELKA_TEXT_FIELD(editDisabledText),
    BRELKA_TEXT_FIELD(listSelectionBackground), BRELKA_TEXT_FIELD(buttonBorderLight),
    BRELKA_TEXT_FIELD(buttonBorderDark), BRELKA_TEXT_FIELD(pressedBorderLight),
    BRELKA_TEXT_FIELD(pressedBorderDark), BRELKA_TEXT_FIELD(disabledBorderLight),
    BRELKA_TEXT_FIELD(disabledBorderDark), BRELKA_TEXT_FIELD(disabledPressedBorderLight),
    BRELKA_TEXT_FIELD(disabledPressedBorderDark), BRELKA_TEXT_FIELD(buttonGradientTop),
    BRELKA_TEXT_FIELD(buttonGradientBottom), BRELKA_TEXT_FIELD(pressedGradientTop),
    BRELKA_TEXT_FIELD(pressedGradientBottom), BRELKA_TEXT_FIELD(hoverGradientTop),
    BRELKA_TEXT_FIELD(hoverGradientBottom), BRELKA_TEXT_FIELD(pressedHoverGradientTop),
    BRELKA_TEXT_FIELD(pressedHoverGradientBottom), BRELKA_TEXT_FIELD(toolButtonCheckedTop),
    BRELKA_TEXT_FIELD(toolButtonCheckedBottom), BRELKA_TEXT_FIELD(buttonDisabledText),
    BRELKA_TEXT_FIELD(defaultButtonBorder), BRELKA_TEXT_FIELD(sliderGrooveBorder),
    BRELKA_TEXT_FIELD(sliderSubPage), BRELKA_TEXT_FIELD(sliderAddPage),
    BRELKA_TEXT_FIELD(sliderHandleTop), BRELKA_TEXT_FIELD(sliderHandleBottom),
    BRELKA_TEXT_FIELD(sliderDisabledBorder), BRELKA_TEXT_FIELD(sliderDisabledGroove),
    BRELKA_TEXT_FIELD(sliderDisabledHandle), BRELKA_TEXT_FIELD(progressBackground),
    BRELKA_TEXT_FIELD(progressBorder), BRELKA_TEXT_FIELD(progressChunkTop),
    BRELKA_TEXT_FIELD(progressChunkBottom), BRELKA_TEXT_FIELD(scrollBarBackground),
    BRELKA_TEXT_FIELD(scrollHandleBorder), BRELKA_TEXT_FIELD(scrollPageStart),
    BRELKA_TEXT_FIELD(scrollPageEnd), BRELKA_TEXT_FIELD(scrollHandleStart),
    BRELKA_TEXT_FIELD(scrollHandleEnd), BRELKA_TEXT_FIELD(percentLabelBackground),
    BRELKA_TEXT_FIELD(cornerBackground), BRELKA_TEXT_FIELD(groupTitleBackground),
    BRELKA_TEXT_FIELD(linkSet4Color), BRELKA_TEXT_FIELD(linkSet4Background),
    BRELKA_TEXT_FIELD(linkHoverColor), BRELKA_TEXT_FIELD(highlightDisabledText),
    BRELKA_TEXT_FIELD(highlightText), BRELKA_TEXT_FIELD(toolTipText),
    BRELKA_TEXT_FIELD(toolTipBackground), BRELKA_TEXT_FIELD(linkSet1Color),
    BRELKA_TEXT_FIELD(linkSet1Disabled), BRELKA_TEXT_FIELD(linkSet2Color),
    BRELKA_TEXT_FIELD(linkSet2Disabled),
};
#undef BRELKA_TEXT_FIELD

}  // namespace

// Compares exactly and case-sensitively, one entry after another, so an empty or misspelt name
// falls through to false. On a match text is dereferenced, so it must not be null.
bool themeColorText(const ThemeColors& colors, const QString& field, QString* text) {
    for (const NamedText& entry : kTextFields) {
        if (field == QLatin1String(entry.name)) {
            *text = colors.*entry.field;
            return true;
        }
    }
    // The two int fields cannot sit in a table of QString members, so they are matched and
    // converted separately; a radius of 5 is written "5".
    if (field == QLatin1String("menuRadius")) {
        *text = QString::number(colors.menuRadius);
        return true;
    }
    // Gives "1" in the dark theme and "2" in the palette themes.
    if (field == QLatin1String("defaultButtonBorderWidth")) {
        *text = QString::number(colors.defaultButtonBorderWidth);
        return true;
    }
    // The names of the QColor, float, noise-level and bool fields end here as well.
    return false;
}

}  // namespace brelka
