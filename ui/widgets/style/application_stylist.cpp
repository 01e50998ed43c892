/*
 * Turns a theme setting into a theme code, and the code into a palette, a colour table and an
 * application-wide style sheet. setColorTheme and respondToPaletteChange both work out the code
 * and go on to applyStyle only when the code or the palette behind it differs. The text, icon and
 * colour helpers read that same state, so what they return can go stale at the next restyle. An
 * event filter on the application holds back tool tips and switches off focus rings.
 */
#include "ui/widgets/style/application_stylist.h"

#include "ui/widgets/style/style_sheet.h"
#include "ui/widgets/style/zk_proxy_style.h"

#include "app/application.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/runtime/fatal_error.h"
#include "ui/common/appearance.h"
#include "ui/common/high_dpi.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

// Not an owner: set at the end of the constructor and cleared by the destructor of the object it
// points to.
ApplicationStylist* currentStylist = nullptr;

// Call-site identifier of the unknown-setting report.
constexpr uint64_t kUnknownThemeSettingSite = 0x9101;

// Pressing swaps the light and dark borders and shifts the text one pixel down and right; the
// padding sums stay 4px vertically and 16px horizontally, so the button keeps its size.
constexpr char kAccentButtonSheet[] =
    "QPushButton {color: white;background-color: rgb(43, 161, 45);border-radius: 0px;border-width: 1px;"
    "border-style: solid;border-top-color: rgb(49, 185, 51);border-left-color: rgb(49, 185, 51);"
    "border-right-color: rgb(14, 53, 15);border-bottom-color: rgb(14, 53, 15);min-width: 64px;"
    "min-height: 16px;max-height: 16px;padding: 2px 8px;}"
    "QPushButton:pressed {border-bottom-color: rgb(49, 185, 51);border-right-color: rgb(49, 185, 51);"
    "border-left-color: rgb(14, 53, 15);border-top-color: rgb(14, 53, 15);padding: 3px 7px 1px 9px;}";

// The serialised palette of the resource; the default palette when the resource cannot be
// opened or its stream is not a whole palette.
QPalette readBuiltInPalette() {
    QFile file(QString::fromLatin1(kBuiltInPaletteResource));
    if (!file.open(QIODevice::ReadOnly)) return QPalette();
    QDataStream in(&file);
    QPalette palette;
    in >> palette;
    return in.status() == QDataStream::Ok ? palette : QPalette();
}

bool showToolHints() {
    const BrelkaVideoOptions* options = applicationOptions();
    return options == nullptr || options->showToolHints;
}

}  // namespace

ApplicationStylist::ApplicationStylist(QObject* mainObject) : QObject(mainObject), mainObject_(mainObject) {
    // The theme code starts at 0, so setColorTheme(0) returns without applyStyle; the colours must
    // therefore be filled here.
    colors_ = buildPaletteColors(currentPalette_);

    // The base font size: 13 points, or the environment's size (pixels converted).
    const QByteArray variable = qgetenv(kBaseFontSizeVariable);
    const BaseFontSize requested = parseBaseFontSize(qEnvironmentVariableIsSet(kBaseFontSizeVariable) ? &variable : nullptr);
    baseFontSize_ = baseFontPoints(requested);
    QFont font;
    font.setPointSizeF(baseFontSize_);
    QApplication::setFont(font);

    // QApplication takes ownership of the style, so the destructor does not delete it.
    QApplication::setStyle(new ZkProxyStyle(this));
    builtInPalette_ = readBuiltInPalette();
    qApp->installEventFilter(this);
    currentStylist = this;
}

ApplicationStylist::~ApplicationStylist() {
    if (currentStylist == this) currentStylist = nullptr;
    // qApp is already null when the application object deletes this as its child during its own
    // destruction.
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

ApplicationStylist* ApplicationStylist::current() { return currentStylist; }

void ApplicationStylist::setColorTheme(int setting) {
    if (setting == themeSetting_) return;
    // Stored even when the code stays: going from light (code 4) to follow-system that also gives
    // 4 restyles nothing, yet later palette changes are judged by the new setting.
    themeSetting_ = setting;
    const int code = themeCodeForSetting(setting);
    if (code != themeCode_) {
        themeCode_ = code;
        applyStyle();
    }
}

int ApplicationStylist::themeCodeForSetting(int setting) {
    switch (setting) {
        case int(ThemeSetting::NativeLook):
            return int(ThemeCode::NoSheet);
        case int(ThemeSetting::LightTheme):
            return int(ThemeCode::BuiltInPaletteSheet);
        case int(ThemeSetting::DarkTheme):
            return int(ThemeCode::DarkSheet);
        case int(ThemeSetting::FollowSystem): {
            if (isDarkAppearance()) return int(ThemeCode::DarkSheet);
            const QPalette system;
            // Text darker than its base means a light system palette, used as it is: black on
            // white gives 0 < 255, hence code 3. Light text on a dark base, or equal values, gives
            // code 4 with the built-in palette.
            return system.color(QPalette::Text).value() < system.color(QPalette::Base).value()
                       ? int(ThemeCode::SystemPaletteSheet)
                       : int(ThemeCode::BuiltInPaletteSheet);
        }
        default:
            reportFatal(kTitleAssertion, "", __func__, __LINE__, kUnknownThemeSettingSite, uint64_t(int64_t(setting)));
            return int(ThemeCode::NoSheet);
    }
}

void ApplicationStylist::respondToPaletteChange() {
    const int code = themeCodeForSetting(themeSetting_);
    if (code == themeCode_) {
        // Under code 4 the candidate is the built-in palette, which applyStyle already stored, so
        // a system palette change ends here; the other codes compare the application's present
        // palette.
        const QPalette candidate = code == int(ThemeCode::BuiltInPaletteSheet) ? builtInPalette_ : QPalette();
        if (candidate == currentPalette_) return;
    } else {
        themeCode_ = code;
    }
    applyStyle();
}

void ApplicationStylist::applyStyle() {
    // Override cursors form a stack, so this push needs the restore at the end; a return between
    // them would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    currentPalette_ = themeCode_ == int(ThemeCode::BuiltInPaletteSheet) ? builtInPalette_ : QPalette();
    if (isStyledTheme(themeCode_)) {
        colors_ = themeCode_ == int(ThemeCode::DarkSheet) ? buildDarkColors() : buildPaletteColors(currentPalette_);
        const QString sheet = buildStyleSheet(colors_, themeCode_, baseFontSize_);
        // Installing a sheet re-polishes every widget: only when the text changed.
        if (sheet != qApp->styleSheet()) qApp->setStyleSheet(sheet);
    } else {
        colors_ = buildPaletteColors(currentPalette_);
        if (!qApp->styleSheet().isEmpty()) qApp->setStyleSheet(QString());
    }
    // Emitted once colours and sheet are set, because directly connected slots run right here and
    // read them.
    emit styleApplied();
    QGuiApplication::restoreOverrideCursor();
}

QString ApplicationStylist::fontSizeText(double delta) const { return brelka::fontSizeText(baseFontSize_, delta); }

QString ApplicationStylist::themedResourceName(const QString& name) const {
    // Without a place marker arg() would print a warning. With one, "open%1.png" becomes
    // "openDark.png" in the dark theme and "open.png" otherwise.
    if (!name.contains(QLatin1Char('%'))) return name;
    return name.arg(themeCode_ == int(ThemeCode::DarkSheet) ? QStringLiteral("Dark") : QString());
}

QString ApplicationStylist::iconFolder() const {
    return themeCode_ == int(ThemeCode::DarkSheet) ? QStringLiteral("dark/") : QStringLiteral("light/");
}

void ApplicationStylist::setLabelTextColor(QWidget* label, bool info, bool error) const {
    // Info wins when both flags are set.
    const QColor colour = info ? colors_.infoLabelColor : error ? colors_.errorLabelColor : colors_.textQColor;
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour.name()));
}

void ApplicationStylist::setLineEditTextColor(QWidget* edit, bool error) const {
    const QColor colour = error ? colors_.errorLabelColor : colors_.textQColor;
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; }").arg(colour.name()));
}

void ApplicationStylist::setLabelsColorFromPalette(QWidget* label) const {
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(label->palette().color(QPalette::WindowText).name()));
}

void ApplicationStylist::setAccentButtonStyle(QWidget* button) const {
    button->setStyleSheet(QString::fromLatin1(kAccentButtonSheet));
}

uint32_t ApplicationStylist::adjustColorForTheme(uint32_t color) const {
    if (themeCode_ != int(ThemeCode::DarkSheet)) return color;
    float r = float(color & 0xff), g = float((color >> 8) & 0xff), b = float((color >> 16) & 0xff);
    float y = 0, cr = 0, cb = 0;
    ForwardColourTransforms[ColourModelYCrCb](&r, &g, &b, &y, &cr, &cb, 1);
    y *= 0.78f;
    InverseColourTransforms[ColourModelYCrCb](&y, &cr, &cb, &r, &g, &b, 1);
    // Luma is scaled while the chroma stays, so a saturated colour can end with a channel below
    // zero. That becomes 0 here, since a negative int would spread set bits over the other
    // channels.
    const auto channel = [](float v) { return uint32_t(int(std::max(v, 0.0f))); };
    return channel(r) | channel(g) << 8 | channel(b) << 16;
}

double ApplicationStylist::sliderTickPosition(const QStyleOption* option, QWidget* slider, int min, int max,
                                              int value) const {
    if (isStyledTheme(themeCode_)) {
        // For a width of 112 and a range of 0 to 100, value 50 lands at 50 in a span of 100, plus
        // 5.0, so 55.
        return QStyle::sliderPositionFromValue(min, max, value, slider->width() - 12, false) + 5.0;
    }
    QStyle* style = QApplication::style();
    // Without a sheet the style supplies the sizes; half the handle length leads from the handle's
    // left edge to its centre.
    const int span = style->pixelMetric(QStyle::PM_SliderSpaceAvailable, option, slider);
    return QStyle::sliderPositionFromValue(min, max, value, span, false) +
           0.5 * style->pixelMetric(QStyle::PM_SliderLength, option, slider);
}

void ApplicationStylist::thumbnailGeometry(int* width, int* height, double* ratio) const {
    // One computation for the stylist and the thumbnails of the application layer.
    brelka::thumbnailGeometry(width, height, ratio);
}

int ApplicationStylist::labelVerticalAlignment() const { return Qt::AlignTop; }

bool ApplicationStylist::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Returning true swallows the tip. The forced event has the same type, so only its class
        // tells it apart.
        if (!showToolHints() && dynamic_cast<ZkForceToolTipEvent*>(event) == nullptr) return true;
    } else if (event->type() == QEvent::Show && watched->isWidgetType()) {
        if (qobject_cast<QCheckBox*>(watched) != nullptr || qobject_cast<QListView*>(watched) != nullptr ||
            qobject_cast<QLineEdit*>(watched) != nullptr || qobject_cast<QRadioButton*>(watched) != nullptr) {
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_MacShowFocusRect, false);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace brelka
