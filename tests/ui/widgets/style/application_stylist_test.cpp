// The application stylist and its proxy style on the offscreen platform: theme settings
// against the system's appearance and palette, the sheet it installs, the helpers widgets
// call, the tool-tip filter, the preferences' theme hook and the disabled-icon look.
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/style/style_sheet.h"
#include "ui/widgets/style/zk_proxy_style.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/options_hooks.h"
#include "platform/appkit/user_defaults.h"
#include "support/fatal_report_recorder.h"
#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// A fresh stylist per test on a system in the given appearance and palette; the sheet,
// the application palette and the appearance are put back afterwards.
class StylistTest : public ::testing::Test {
protected:
    // The palette is saved before a test can replace it. The appearance is set to light before the
    // stylist is built, so a test that sets no appearance of its own runs on a light system
    // whatever the machine's setting is.
    void SetUp() override {
        savedPalette_ = QApplication::palette();
        setAppearance(false);
        stylist_ = std::make_unique<ApplicationStylist>(nullptr);
    }
    // The stylist is destroyed first, so the sheet, the palette and the user defaults are put back
    // with no stylist left to react. Sheet and palette belong to the application and would
    // otherwise reach the next test.
    void TearDown() override {
        stylist_.reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(savedPalette_);
        platform::resetUserDefaults();
    }
    static void setAppearance(bool dark) {
        platform::setUserDefaultString("AppleInterfaceStyle", dark ? "Dark" : "Light");
    }
    // An application palette whose Text is (or is not) darker than its Base.
    static void setSystemPalette(bool darkTextOnLightBase) {
        // Starts from the current application palette, so only Text and Base change and any other
        // role set earlier in the test is kept.
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Text, darkTextOnLightBase ? QColor(20, 20, 20) : QColor(230, 230, 230));
        palette.setColor(QPalette::Base, darkTextOnLightBase ? QColor(250, 250, 250) : QColor(40, 40, 40));
        QApplication::setPalette(palette);
    }

    QPalette savedPalette_;
    std::unique_ptr<ApplicationStylist> stylist_;
};

TEST_F(StylistTest, ConstructionPublishesTheStylistAndReadsTheBuiltInPalette) {
    EXPECT_EQ(ApplicationStylist::current(), stylist_.get());
    EXPECT_EQ(stylist_->themeSetting(), 0);
    EXPECT_EQ(stylist_->themeCode(), 0);
    EXPECT_DOUBLE_EQ(stylist_->baseFontSize(), 13.0);
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 13.0);
    // Compared as a 16-bit channel: 43322 lies between 168 * 257 = 43176 and 169 * 257 = 43433, so
    // it is no widened 8-bit value, and an 8-bit comparison would not notice lost precision.
    EXPECT_EQ(stylist_->builtInPalette().color(QPalette::Mid).rgba64().red(), 43322);
    // The cast works because no application sheet is installed. With a sheet Qt wraps the style in
    // one of its own, and QApplication::style() returns that wrapper.
    EXPECT_NE(dynamic_cast<ZkProxyStyle*>(QApplication::style()), nullptr);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    stylist_.reset();
    EXPECT_EQ(ApplicationStylist::current(), nullptr);
}

// One stylist runs through the rows in order, so whether a row emits depends on the code the row
// before it left. Setting 3 gives code 2 on a dark system, whatever the palette, and on a light
// one 3 or 4 as Text is darker than Base or not. In "dark theme, same code" the setting goes from
// 3 to 2 while the code stays 2, so nothing is emitted.
TEST_F(StylistTest, SettingsAgainstTheSystemGiveTheirCodesSheetsAndSignals) {
    struct Step {
        const char* what;
        bool darkSystem;
        bool lightPalette;  // Text darker than Base
        int setting;
        int code;
        bool emits;
        const char* folder;
    };
    const Step steps[] = {
        {"light theme", false, true, 1, 4, true, "light/"},
        {"light theme again", false, true, 1, 4, false, "light/"},
        {"follow a light system", false, true, 3, 3, true, "light/"},
        {"native look", false, true, 0, 0, true, "light/"},
        {"follow a dark system", true, true, 3, 2, true, "dark/"},
        {"dark theme, same code", true, true, 2, 2, false, "dark/"},
        {"native look again", false, true, 0, 0, true, "light/"},
        {"follow a system whose text is not darker", false, false, 3, 4, true, "light/"},
    };
    QString previousSheet;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        setAppearance(step.darkSystem);
        setSystemPalette(step.lightPalette);
        // Created after the appearance and the palette have been changed, so it counts what
        // setColorTheme() emits and nothing those two changes may have set off.
        QSignalSpy applied(stylist_.get(), &ApplicationStylist::styleApplied);
        stylist_->setColorTheme(step.setting);
        EXPECT_EQ(stylist_->themeSetting(), step.setting);
        EXPECT_EQ(stylist_->themeCode(), step.code);
        EXPECT_EQ(applied.count(), step.emits ? 1 : 0);
        EXPECT_EQ(stylist_->iconFolder(), QLatin1String(step.folder));
        // Code 0 means no sheet at all. A row that emits must have replaced the sheet, even
        // between codes 4 and 3, which share the light icon folder; a row that does not emit has
        // its sheet left unchecked.
        if (step.code == 0) {
            EXPECT_TRUE(qApp->styleSheet().isEmpty());
        } else if (step.emits) {
            EXPECT_NE(qApp->styleSheet(), previousSheet);
            EXPECT_EQ(qApp->styleSheet(),
                      buildStyleSheet(stylist_->colors(), step.code, stylist_->baseFontSize()));
        }
        previousSheet = qApp->styleSheet();
    }
}

TEST_F(StylistTest, PaletteNotificationsRestyleOnlyWhenPaletteOrCodeChanged) {
    setSystemPalette(true);
    stylist_->setColorTheme(3);
    ASSERT_EQ(stylist_->themeCode(), 3);
    const QString sheet = qApp->styleSheet();
    QSignalSpy applied(stylist_.get(), &ApplicationStylist::styleApplied);
    // Nothing has changed since setColorTheme(3), so the notification must leave the sheet alone.
    stylist_->respondToPaletteChange();
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(qApp->styleSheet(), sheet);
    // A new system palette: new colours, same code.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(200, 220, 240));
    QApplication::setPalette(palette);
    stylist_->respondToPaletteChange();
    EXPECT_EQ(applied.count(), 1);
    // The dialog background is the palette's Window colour in hex: 200, 220, 240 is c8, dc, f0.
    // The code is still 3, so a changed palette alone is enough to restyle.
    EXPECT_EQ(stylist_->colors().dialogBackground, QStringLiteral("#c8dcf0"));
    EXPECT_NE(qApp->styleSheet(), sheet);
    // The system turns dark: the code changes.
    setAppearance(true);
    stylist_->respondToPaletteChange();
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(stylist_->themeCode(), 2);
    // The dark theme has its own colours: the Window colour set above no longer shows in the
    // dialog background.
    EXPECT_EQ(stylist_->colors().dialogBackground, QStringLiteral("#484848"));
}

TEST_F(StylistTest, AnUnknownSettingReportsAnAssertionAndGivesTheNativeLook) {
    testing::FatalReportRecorder recorder;
    // A valid setting comes first. The stylist starts at code 0, so without this step the check
    // for code 0 below would also pass if setting 7 were simply ignored. It also shows that
    // setting 2 raises no report, as one is expected in total.
    stylist_->setColorTheme(2);
    stylist_->setColorTheme(7);
    const std::vector<FatalReport> reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, kTitleAssertion);
    EXPECT_EQ(reports[0].id2, 7u);
    EXPECT_EQ(stylist_->themeCode(), 0);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(StylistTest, ThemedNamesAndDarkenedColoursFollowTheCode) {
    // Colours are packed with red in the low byte, green in bits 8 to 15 and blue in bits 16 to
    // 23.
    const uint32_t teal = 0u | 128u << 8 | 128u << 16;
    // None of these settings gives code 2 on the fixture's light system, so the placeholder
    // becomes empty and colours pass through unchanged.
    for (int setting : {0, 1, 3}) {
        stylist_->setColorTheme(setting);
        EXPECT_EQ(stylist_->themedResourceName(QStringLiteral("FinishTuning%1.png")), QStringLiteral("FinishTuning.png"));
        EXPECT_EQ(stylist_->adjustColorForTheme(teal), teal);
        EXPECT_EQ(stylist_->adjustColorForTheme(0xffffffu), 0xffffffu);
    }
    stylist_->setColorTheme(2);
    EXPECT_EQ(stylist_->themedResourceName(QStringLiteral("FinishTuning%1.png")), QStringLiteral("FinishTuningDark.png"));
    EXPECT_EQ(stylist_->themedResourceName(QStringLiteral("Undo.png")), QStringLiteral("Undo.png"));
    // Teal: luma 89.74 becomes 70.0; red goes below 0 and is cut there.
    const float y = 0.5866f * 128 + 0.1145f * 128, cr = (0 - y) * 0.71316504f, cb = (128 - y) * 0.56465274f;
    const float y2 = y * 0.78f;
    const uint32_t green = uint32_t(y2 - 0.3456f * cb - 0.7145f * cr), blue = uint32_t(y2 + 1.771f * cb);
    EXPECT_EQ(stylist_->adjustColorForTheme(teal), 0u | green << 8 | blue << 16);
    EXPECT_EQ(green, 108u);
    // The argument is an offset to the base size: 13 - 2 = 11.
    EXPECT_EQ(stylist_->fontSizeText(-2), QStringLiteral("11pt"));
    EXPECT_EQ(stylist_->labelVerticalAlignment(), int(Qt::AlignTop));
}

TEST_F(StylistTest, LabelEditAndAccentSheets) {
    stylist_->setColorTheme(2);
    QLabel label;
    // The first flag selects the blue colour. With it off, the second flag chooses between the red
    // and the theme's normal text colour. Each call replaces the label's whole sheet, so no
    // earlier colour is left behind.
    stylist_->setLabelTextColor(&label, true, true);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel { color: #2da4ff; }"));
    stylist_->setLabelTextColor(&label, false, true);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel { color: #ff8080; }"));
    stylist_->setLabelTextColor(&label, false, false);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel { color: #e9e9e9; }"));
    QLineEdit edit;
    stylist_->setLineEditTextColor(&edit, true);
    EXPECT_EQ(edit.styleSheet(), QStringLiteral("QLineEdit { color: #ff8080; }"));
    // The label still carries the sheet of the step before. The call must take WindowText from the
    // label's palette and write it out as a sheet, 1, 2, 3 becoming #010203.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    label.setPalette(palette);
    stylist_->setLabelsColorFromPalette(&label);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel { color: #010203; }"));
    QPushButton button;
    stylist_->setAccentButtonStyle(&button);
    EXPECT_TRUE(button.styleSheet().startsWith(QStringLiteral("QPushButton {color: white;background-color: rgb(43, 161, 45);")));
    EXPECT_TRUE(button.styleSheet().endsWith(QStringLiteral("padding: 3px 7px 1px 9px;}")));
}

TEST_F(StylistTest, SliderTicksAndThumbnailGeometry) {
    QSlider slider(Qt::Horizontal);
    slider.resize(112, 20);
    QStyleOptionSlider option;
    // initFrom() fills in what all widgets share; orientation, range and the like belong to the
    // slider option and are set by hand.
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.rect = slider.rect();
    option.minimum = 0;
    option.maximum = 10;
    stylist_->setColorTheme(1);
    // With a sheet the position does not come from the style's metrics. Value 5 of 0 to 10 is half
    // of a travel of 100, plus an offset of 5: 55 on a slider 112 wide, not its middle at 56.
    EXPECT_DOUBLE_EQ(stylist_->sliderTickPosition(&option, &slider, 0, 10, 5), 50.0 + 5.0);
    stylist_->setColorTheme(0);
    QStyle* style = QApplication::style();
    const int span = style->pixelMetric(QStyle::PM_SliderSpaceAvailable, &option, &slider);
    // In the native look the style's own metrics count. The last value lies at the full travel
    // plus half the handle's length, which is the centre of the handle there.
    EXPECT_DOUBLE_EQ(stylist_->sliderTickPosition(&option, &slider, 0, 10, 10),
                     span + 0.5 * style->pixelMetric(QStyle::PM_SliderLength, &option, &slider));

    int width = 0, height = 0;
    double ratio = 0;
    stylist_->thumbnailGeometry(&width, &height, &ratio);
    EXPECT_EQ(width, 231);
    EXPECT_EQ(height, 172);
    // 2 at scales 1 and 1.5; the screen's ratio where it is larger.
    EXPECT_DOUBLE_EQ(ratio, std::max(2.0, QGuiApplication::primaryScreen()->devicePixelRatio()));
}

TEST_F(StylistTest, TheBaseStyleIsTheSameUnderEverySettingAndItsHintsHold) {
    // Fetched while no sheet is installed, or the cast would meet Qt's wrapper and give null. The
    // pointer is then used across the theme changes below.
    auto* style = dynamic_cast<ZkProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    QStyle* base = style->baseStyle();
    // Setting 2 comes again after 0, so going back from the native look to a sheet is covered too.
    for (int setting : {1, 2, 3, 0, 2}) {
        stylist_->setColorTheme(setting);
        EXPECT_EQ(style->baseStyle(), base);
        EXPECT_EQ(style->styleHint(QStyle::SH_ScrollBar_Transient), 0);
        EXPECT_EQ(style->styleHint(QStyle::SH_ToolButton_PopupDelay), 350);
        EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap), 0);
        // Etched disabled text is left to the base style in the native look and switched off under
        // the other settings.
        EXPECT_EQ(style->styleHint(QStyle::SH_EtchDisabledText),
                  setting == 0 ? base->styleHint(QStyle::SH_EtchDisabledText) : 0);
    }
    // Without a sheet the application draws with the proxy style itself.
    stylist_->setColorTheme(0);
    EXPECT_EQ(QApplication::style(), style);
}

TEST(ZkProxyStyle, DisabledIconsAreGreyAtHalfAlpha) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(2, 0, qRgba(10, 200, 30, 200));
    const QImage grey = ZkProxyStyle::disabledIconImage(image);
    // Pure red gives 0.2989 * 255 = 76.2, cut to 76, and alpha 255 is halved to 127.
    EXPECT_EQ(grey.pixel(0, 0), qRgba(76, 76, 76, 127));
    EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 0);
    // 3.435 + 117.32 + 2.989 = 123.74, cut to 123; alpha 200 becomes 100.
    const int g = int(0.1145 * 30 + (0.5866 * 200 + 0.2989 * 10));
    EXPECT_EQ(grey.pixel(2, 0), qRgba(g, g, g, 100));
    ZkProxyStyle style;
    // Goes through the virtual function Qt calls for disabled icons. The result is converted back
    // to ARGB32 because a pixmap's image may come in another format.
    const QImage viaStyle =
        style.generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), nullptr).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(viaStyle.pixel(0, 0), qRgba(76, 76, 76, 127));
}

// Tool tips are dropped while the preferences turn hints off, unless forced.
TEST_F(StylistTest, ToolTipsFollowTheHintsPreferenceUnlessForced) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Points the preferences at a temporary folder. The process id in the key names below keeps
    // test processes that run at the same time from sharing memory or a semaphore.
    qputenv("Ts5PR_QX_PATH", QFile::encodeName(folder.path()));
    OptionsSharingKeys keys;
    const QString tag = QStringLiteral("BrelkaTest-%1-stylist").arg(getpid());
    keys.sharedMemory = tag + QStringLiteral(".shmem");
    keys.semaphore = tag + QStringLiteral(".sema");
    BrelkaVideoOptions& options = createApplicationOptions(keys);

    QWidget widget;
    QHelpEvent plain(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    ZkForceToolTipEvent forced(QPoint(1, 1), QPoint(1, 1));
    QEvent other(QEvent::FocusIn);
    const auto filtered = [&](QEvent* e) {
        // The application hands every event to its filters first.
        return static_cast<QObject*>(stylist_.get())->eventFilter(&widget, e);
    };
    options.showToolHints = true;
    EXPECT_FALSE(filtered(&plain));
    options.showToolHints = false;
    EXPECT_TRUE(filtered(&plain));
    EXPECT_FALSE(filtered(&forced));
    EXPECT_FALSE(filtered(&other));
    // Ends the life of the object that `options` refers to, so the reference must not be used
    // below.
    destroyApplicationOptions();
    qunsetenv("Ts5PR_QX_PATH");
    // Without a preferences object tips are shown.
    EXPECT_FALSE(filtered(&plain));
}

TEST_F(StylistTest, FocusRectanglesAreSwitchedOffOnShow) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* check = new QCheckBox;
    auto* edit = new QLineEdit;
    auto* button = new QPushButton;
    layout->addWidget(check);
    layout->addWidget(edit);
    layout->addWidget(button);
    // Switched on by hand to show that the stylist picks its widgets by kind and does not clear
    // the attribute on every child.
    button->setAttribute(Qt::WA_MacShowFocusRect, true);
    window.show();
    EXPECT_FALSE(check->testAttribute(Qt::WA_MacShowFocusRect));
    EXPECT_FALSE(edit->testAttribute(Qt::WA_MacShowFocusRect));
    EXPECT_TRUE(button->testAttribute(Qt::WA_MacShowFocusRect));
}

TEST_F(StylistTest, ThePreferencesThemeReachesTheStylistThroughTheHook) {
    ApplicationStylist* stylist = stylist_.get();
    // The hook holds a plain pointer to the fixture's stylist, so it has to be removed before
    // TearDown() destroys it.
    setStylistThemeHook([stylist](int theme) { stylist->setColorTheme(theme); });
    applyStylistTheme(2);
    EXPECT_EQ(stylist_->themeCode(), 2);
    applyStylistTheme(1);
    EXPECT_EQ(stylist_->themeCode(), 4);
    setStylistThemeHook(nullptr);
    // With the hook gone the call reaches no one, and code 4 from the step before stays.
    applyStylistTheme(2);
    EXPECT_EQ(stylist_->themeCode(), 4);
}

// Reviewed pictures of a push button, a check box and a disabled icon in the light theme,
// the dark theme and following a light system (the system palette).
TEST_F(StylistTest, StyledControlsMatchTheirPictures) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}, std::pair{3, "system"}}) {
        stylist_->setColorTheme(setting);
        QWidget panel;
        // The sheet selects the panel by this object name. A plain QWidget also needs
        // WA_StyledBackground before it paints a background from a sheet.
        panel.setObjectName(QStringLiteral("editorWidget"));
        panel.setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(&panel);
        auto* button = new QPushButton(QStringLiteral("Apply"));
        auto* check = new QCheckBox(QStringLiteral("Check"));
        check->setChecked(true);
        auto* tool = new QToolButton;
        tool->setIcon(QIcon(QStringLiteral(":/icons/small/Undo.png")));
        tool->setEnabled(false);
        layout->addWidget(button);
        layout->addWidget(check);
        layout->addWidget(tool);
        panel.resize(panel.sizeHint());
        const QImage picture = test::grabImage(&panel);
        EXPECT_TRUE(test::matchesGolden(picture, QStringLiteral("widgets/styled_controls_%1").arg(QLatin1String(theme))));
        // Pictures are in device pixels, so the logical point (1, 1) is scaled: (1, 1) at ratios 1
        // and 1.5, (2, 2) at 2. It lies in the layout's margin, clear of the controls.
        const qreal r = picture.devicePixelRatio();
        // Probes: the panel takes the theme's panel colour (#ececec, rgb(89,89,89)).
        // Following a light system the panel is the system palette's Button colour.
        const QColor panelColour = setting == 1   ? QColor(0xec, 0xec, 0xec)
                                   : setting == 2 ? QColor(89, 89, 89)
                                                  : QApplication::palette().color(QPalette::Button);
        EXPECT_EQ(QColor(picture.pixel(int(1 * r), int(1 * r))), panelColour) << theme;
    }
}

}  // namespace
}  // namespace brelka
