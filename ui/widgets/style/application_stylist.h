// ApplicationStylist: the one owner of the interface's look while an editor window is open.
// It turns the colour-theme setting into a theme code, keeps the built-in light palette and
// the palette the colours were last derived from, builds the theme colours and the
// application style sheet, installs the proxy style, filters tool tips and emits
// styleApplied() after every (re)styling.
//
// The constructor publishes the object in current(); the destructor clears it. Whoever
// creates the stylist installs the preferences' theme hook (setStylistThemeHook) that calls
// setColorTheme, and removes it before the stylist goes. Styled widgets connect
// styleApplied() to their onStylistStyleChanged() and re-read colours, icons and fonts
// there; nothing keeps the stylist's values beyond its life.
#pragma once

#include "ui/widgets/style/theme_colors.h"

#include <QEvent>
#include <QHelpEvent>
#include <QObject>
#include <QPalette>
#include <QString>

#include <cstdint>

class QStyleOption;
class QWidget;

namespace brelka {

// The value handed to setColorTheme.
enum class ThemeSetting : int { NativeLook = 0, LightTheme = 1, DarkTheme = 2, FollowSystem = 3 };

// The effective theme. Codes 2, 3 and 4 are styled (isStyledTheme).
enum class ThemeCode : int { NoSheet = 0, DarkSheet = 2, SystemPaletteSheet = 3, BuiltInPaletteSheet = 4 };

constexpr bool isStyledTheme(int code) { return unsigned(code - 2) < 3u; }

inline constexpr char kBuiltInPaletteResource[] = ":/files/palettes/macos11.pal";

// A tool-tip event that widgets post to show a tip even when tool hints are off.
class ZkForceToolTipEvent : public QHelpEvent {
public:
    ZkForceToolTipEvent(const QPoint& pos, const QPoint& globalPos) : QHelpEvent(QEvent::ToolTip, pos, globalPos) {}
};

class ApplicationStylist : public QObject {
    Q_OBJECT

public:
    // `mainObject` becomes the parent (start-up passes the application object).
    explicit ApplicationStylist(QObject* mainObject);
    ~ApplicationStylist() override;
    ApplicationStylist(const ApplicationStylist&) = delete;
    ApplicationStylist& operator=(const ApplicationStylist&) = delete;

    // The stylist that exists now, or null.
    static ApplicationStylist* current();

    void setColorTheme(int setting);
    // 0 -> 0, 1 -> 4, 2 -> 2, 3 -> the system rule; other values report "Assertion failed"
    // with the setting as the second identifier and give 0.
    static int themeCodeForSetting(int setting);

    int themeSetting() const { return themeSetting_; }
    int themeCode() const { return themeCode_; }
    const ThemeColors& colors() const { return colors_; }
    const QPalette& builtInPalette() const { return builtInPalette_; }
    const QPalette& currentPalette() const { return currentPalette_; }
    double baseFontSize() const { return baseFontSize_; }

    // "%1pt" of the base size plus delta (at least 0.1).
    QString fontSizeText(double delta) const;
    // The name with "%1" filled by "Dark" in theme code 2 and by nothing otherwise.
    QString themedResourceName(const QString& name) const;
    // "dark/" in theme code 2, "light/" otherwise.
    QString iconFolder() const;

    void setLabelTextColor(QWidget* label, bool info, bool error) const;
    void setLineEditTextColor(QWidget* edit, bool error) const;
    void setLabelsColorFromPalette(QWidget* label) const;
    void setAccentButtonStyle(QWidget* button) const;
    // A 32-bit colour (red in bits 0-7, green 8-15, blue 16-23) darkened for the dark theme:
    // luma times 0.78 through the engine's weighted colour transforms; unchanged otherwise.
    uint32_t adjustColorForTheme(uint32_t color) const;
    double sliderTickPosition(const QStyleOption* option, QWidget* slider, int min, int max, int value) const;
    // 231 x 172 and the largest device pixel ratio of the screens, at least 2.
    void thumbnailGeometry(int* width, int* height, double* ratio) const;
    int labelVerticalAlignment() const;

signals:
    void styleApplied();

public slots:
    void respondToPaletteChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStyle();

    QObject* mainObject_;
    int themeSetting_ = 0;
    int themeCode_ = 0;
    ThemeColors colors_;
    QPalette builtInPalette_;
    QPalette currentPalette_;
    double baseFontSize_ = 13.0;
};

}  // namespace brelka
