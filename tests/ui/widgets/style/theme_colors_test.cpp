// The theme colours: the dark column as fixed values, and the palette derivation worked out
// by hand from the built-in light palette (":/files/palettes/macos11.pal").
#include "ui/widgets/style/theme_colors.h"
#include "ui/widgets/support/built_in_palette.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::builtInPalette;

// Pins the colours that two builders return: buildDarkColors() needs no input, while
// buildPaletteColors() derives its values from a QPalette. Each test builds one ThemeColors and
// compares its fields, the text fields as strings and the others as colours or numbers. The
// palette tests name shared intermediates (W1, W2, B, U, H1) in their comments, so one changed
// step can move several expected values at once. The last test covers themeColorText(), which
// finds a field by its name and hands back its text.
TEST(DarkColors, AreTheFixedValues) {
    const ThemeColors c = buildDarkColors();
    // The pairs refer to the fields of c instead of copying them, so c has to outlive the table.
    // Texts are compared letter by letter: "rgb(89,89,89)" and "#595959" are the same colour but
    // would not match.
    const std::pair<const QString&, const char*> texts[] = {
        {c.dialogBackground, "#484848"},        {c.panelBackground, "rgb(89,89,89)"},
        {c.textColor, "#e9e9e9"},               {c.disabledTextColor, "#9b9b9b"},
        {c.menuBackground, "rgb(58,58,58)"},    {c.menuSelectionBackground, "#6c6acc"},
        {c.menuTextColor, "#e9e9e9"},           {c.checkedIconBorderLight, "rgb(53,53,53)"},
        {c.checkedIconBorderDark, "rgb(70,70,70)"}, {c.checkedIconTop, "#7070d4"},
        {c.frameShadowColor, "rgb(48,48,48)"},  {c.frameLineColor, "#707070"},
        {c.tabBorder, "rgb(89,89,89)"},         {c.tabTextColor, "rgb(170,170,170)"},
        {c.tabBackground, "#484848"},           {c.tabsWidgetBackground, "#484848"},
        {c.editTextColor, "#e9e9e9"},           {c.editDisabledText, "#9b9b9b"},
        {c.listSelectionBackground, "#6c6acc"}, {c.pressedHoverGradientBottom, "#6161b9"},
        {c.toolButtonCheckedTop, "#7474fd"},    {c.defaultButtonBorder, "black"},
        {c.sliderAddPage, "rgb(115,115,115)"},  {c.sliderHandleBottom, "rgb(155,155,155)"},
        {c.sliderDisabledGroove, "rgb(89,89,89)"}, {c.scrollPageEnd, "rgb(66,66,66)"},
        {c.linkSet4Background, "rgb(110,110,110)"}, {c.linkSet2Color, "#00c8ff"},
        {c.toolTipBackground, "#fdfcd1"},
    };
    for (const auto& [actual, expected] : texts) EXPECT_EQ(actual, QLatin1String(expected));
    EXPECT_EQ(c.menuRadius, 5);
    EXPECT_EQ(c.defaultButtonBorderWidth, 1);
    EXPECT_TRUE(c.sliderDisabledColorOnly);
    EXPECT_EQ(c.profileIndicatorColor, QColor(0x3a, 0x3a, 0x3a).lighter(200));
    EXPECT_EQ(c.graphLabelColor, QColor(0xe9, 0xe9, 0xe9));
    EXPECT_EQ(c.graphBaseColor, QColor(Qt::black));
    EXPECT_FLOAT_EQ(c.transparentBackgroundLevel, 133.5f);
    // Three bytes are packed with the first one lowest, and << binds tighter than |, so no
    // brackets are needed: 77, 180 and 77 make 0x4DB44D.
    EXPECT_EQ(c.noiseLevelNormal, 77u | 180u << 8 | 77u << 16);
    EXPECT_EQ(c.noiseLevelAbnormal, 232u | 62u << 8 | 62u << 16);
    EXPECT_EQ(c.profileViewerTextColor, QColor(Qt::white));
    EXPECT_EQ(c.profileProgressColors[1], QColor(0, 240, 240));
}

TEST(PaletteColors, FromTheBuiltInPaletteMatchTheValuesWorkedOutByHand) {
    const QPalette palette = builtInPalette();
    // Stops the test at once if the palette file was not read, because builtInPalette() then
    // returns the toolkit's default palette. The 16-bit value is the tell: a Mid set from 8-bit
    // #a9a9a9 would hold 169 * 257 = 43433, not 43322.
    ASSERT_EQ(palette.color(QPalette::Mid).rgba64().red(), 43322);
    const ThemeColors c = buildPaletteColors(palette);
    // K: black of Disabled Window #ececec (19) and of Active WindowText black (255), halved.
    EXPECT_EQ(c.disabledTextColor, QStringLiteral("#898989"));
    EXPECT_EQ(c.frameLineColor, palette.color(QPalette::Mid).name());
    EXPECT_EQ(c.frameLineColor, QStringLiteral("#a9a9a9"));
    // Disabled ButtonText stores 37907, which is 147 in 8 bits.
    EXPECT_EQ(c.tabDisabledText, QStringLiteral("#939393"));
    // The step to 8 bits matters for this pair: 37907 / 257 gives 147 (0x93), while taking the
    // high byte, 37907 >> 8, would give 148 (0x94).
    EXPECT_EQ(c.buttonDisabledText, c.tabDisabledText);
    EXPECT_EQ(c.dialogBackground, QStringLiteral("#ececec"));
    EXPECT_EQ(c.textColor, QStringLiteral("#000000"));
    EXPECT_EQ(c.editDisabledText, QStringLiteral("#000000"));
    EXPECT_EQ(c.menuBackground, QColor(Qt::white).lighter(108).name());
    // W2 = Window.darker(140), worked in 16-bit HSV: 60652 * 100 / 140 = 43322, 8-bit 169.
    EXPECT_EQ(c.tabPaneBorder, QStringLiteral("#a9a9a9"));
    EXPECT_EQ(c.buttonBorderDark, c.tabPaneBorder);
    EXPECT_EQ(c.frameShadowColor, QColor(0xa9, 0xa9, 0xa9).darker(130).name());
    // B: gray 236 gives n = (180 - 236) / 6 = -9, so lighter(101) of #ececec; grey keeps
    // saturation 0. U and V follow from B.darker(104).
    const QColor b = QColor(0xec, 0xec, 0xec).lighter(101);
    // B holds 61258 in 16 bits. Darkened by 104 it is 58901, and lightening that by 124 passes
    // 65535, so U is capped at white. Lightening by 104 instead comes back to 61257, which prints
    // as #eeeeee.
    const QColor u = b.darker(104).lighter(124);
    EXPECT_EQ(c.buttonGradientTop, u.name());
    EXPECT_EQ(c.buttonGradientBottom, b.darker(104).lighter(104).name());
    EXPECT_EQ(c.scrollHandleEnd, u.darker(130).name());
    // H1 = 0.7 U + 0.3 #b3b3e8, truncated per channel.
    const QColor h1(int(0.3f * 0xb3 + 0.7f * u.red()), int(0.3f * 0xb3 + 0.7f * u.green()),
                    int(0.3f * 0xe8 + 0.7f * u.blue()));
    // With U at 255 the sums are 53.7 + 178.5 = 232.2 for red and green and 69.6 + 178.5 = 248.1
    // for blue, so H1 is #e8e8f8.
    EXPECT_EQ(c.hoverGradientTop, h1.name());
    EXPECT_EQ(c.pressedHoverGradientTop, QStringLiteral("#b3b3e8"));
    EXPECT_EQ(c.checkedIconBottom, QStringLiteral("#b3b3e8"));
    EXPECT_EQ(c.tabsWidgetBackground, c.panelBackground);
    EXPECT_EQ(c.sliderDisabledGroove, QStringLiteral("transparent"));
    EXPECT_EQ(c.sliderDisabledHandle, QStringLiteral("#ececec"));
    EXPECT_EQ(c.progressChunkBottom, QStringLiteral("#3c8ce6"));
    EXPECT_EQ(c.defaultButtonBorderWidth, 2);
    EXPECT_FALSE(c.sliderDisabledColorOnly);
    EXPECT_EQ(c.comboArrowTop, QStringLiteral("rgb(112,112,112)"));
    // The Window average #ececec: 80 % is 188, 50 % is 118.
    EXPECT_EQ(c.graphBaseColor, QColor(0xec, 0xec, 0xec));
    // The fractions are cut off, not rounded: 236 * 0.8 is 188.8 and becomes 188.
    EXPECT_EQ(c.graphShadeColor, QColor(188, 188, 188));
    EXPECT_EQ(c.graphHalfColor, QColor(118, 118, 118));
    EXPECT_EQ(c.graphLabelColor, c.graphHalfColor);
    EXPECT_EQ(c.textQColor.alpha(), 216);
    EXPECT_EQ(c.lineDarkColor, QColor(0xbf, 0xbf, 0xbf));
    EXPECT_FALSE(c.profileViewerTextColor.isValid());
    EXPECT_EQ(c.noiseLevelHigh, 255u | 255u << 8);
}

TEST(PaletteColors, ATextureWindowTakesTheFixedTranslucentIntermediatesAndItsAverage) {
    QPalette palette = builtInPalette();
    QImage texture(2, 1, QImage::Format_RGB32);
    texture.setPixel(0, 0, qRgb(100, 0, 200));
    texture.setPixel(1, 0, qRgb(200, 100, 0));
    // A brush made from an image keeps black as its own colour, so the average has to come from
    // the pixels. The two pixels differ in each channel, so their average (150, 50, 100) equals
    // neither of them.
    palette.setBrush(QPalette::Window, QBrush(texture));
    const ThemeColors c = buildPaletteColors(palette);
    EXPECT_EQ(c.tabPaneBorder, QStringLiteral("#000000"));                     // W2 black, alpha dropped
    EXPECT_EQ(c.tabBackground, QColor(255, 255, 255).darker(108).name());     // W1 white
    EXPECT_EQ(c.graphBaseColor, QColor(150, 50, 100));
    EXPECT_EQ(c.graphShadeColor, QColor(120, 40, 80));
    EXPECT_EQ(c.graphHalfColor, QColor(75, 25, 50));
}

TEST(ThemeColorText, NamesEveryTextAndWholeNumberFieldAndNothingElse) {
    const ThemeColors c = buildDarkColors();
    QString text = QStringLiteral("untouched");
    EXPECT_TRUE(themeColorText(c, QStringLiteral("frameLineColor"), &text));
    EXPECT_EQ(text, QStringLiteral("#707070"));
    EXPECT_TRUE(themeColorText(c, QStringLiteral("menuRadius"), &text));
    EXPECT_EQ(text, QStringLiteral("5"));
    EXPECT_TRUE(themeColorText(c, QStringLiteral("defaultButtonBorderWidth"), &text));
    EXPECT_EQ(text, QStringLiteral("1"));
    // The lookups above have overwritten the text, so it is set again: the check after the loop
    // then shows that a failed lookup writes nothing.
    text = QStringLiteral("untouched");
    // The names stand for four ways to fail: one letter in the wrong case, a QColor field, a bool
    // field and an empty name.
    for (const char* bad : {"frameLinecolor", "textQColor", "sliderDisabledColorOnly", ""}) {
        EXPECT_FALSE(themeColorText(c, QLatin1String(bad), &text)) << bad;
    }
    EXPECT_EQ(text, QStringLiteral("untouched"));
}

}  // namespace
}  // namespace brelka
