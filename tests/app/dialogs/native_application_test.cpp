// The plug-in's Qt application as the dialog command opens and closes it around the editor:
// what it holds while open, the appearance observer, the alerts and the refusal off the main
// thread. Each test opens and closes the application itself (no shared application).
#include "app/dialogs/native_application.h"

#include "app/dialogs/host_menu_lock.h"
#include "app/dialogs/theme_observer.h"
#include "app/dialogs/zk_mac_native_widget.h"
#include "app/options_hooks.h"
#include "app/resource_bundles.h"
#include "engine/runtime/fatal_error.h"
#include "support/fatal_report_recorder.h"
#include "platform/appkit/main_queue.h"
#include "platform/appkit/notification_center.h"
#include "platform/appkit/user_defaults.h"
#include "platform/process_info.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/common/message_boxes.h"
#include "ui/widgets/style/application_stylist.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTranslator>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brelka {
namespace {

namespace appkit = platform::appkit;

// The titles of the fatal reports recorded so far.
std::vector<std::string> titles(testing::FatalReportRecorder& reports) {
    // Texts are left out, so a comparison with this list checks which kinds of report came and in
    // what order, not their wording.
    std::vector<std::string> out;
    for (const FatalReport& report : reports.reports()) out.push_back(report.title);
    return out;
}

// Answers as a 10.13.6 system, one minor version below the 10.14 from which the appearance
// observer is registered.
class OldSystem final : public platform::ProcessInfo {
public:
    bool answersOperatingSystemVersion() const override { return true; }
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {10, 13, 6}; }
};

// Each test starts from a light system appearance with no application open. The cleanup also
// serves tests that end early: a failed ASSERT returns from the test body, and the application it
// left open must not reach the next test.
class NativeApplication : public ::testing::Test {
protected:
    void SetUp() override {
        registerResourceBundles();
        // The appearance test depends on this value: it needs a theme that is not dark before it
        // writes "Dark".
        platform::setUserDefaultString("AppleInterfaceStyle", "Light");
    }
    void TearDown() override {
        // Harmless after a test that has closed the application itself, since a second close does
        // nothing.
        closeApplication();
        platform::resetUserDefaults();
    }
};

TEST_F(NativeApplication, OpeningTwiceMakesOneApplication) {
    appkit::NativeWindow window;
    openApplication(&window.contentView(), {});
    QApplication* application = openedApplication();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), application);
    ZkMacNativeWidget* widget = hostWidget();
    // Opens are not counted. The second one keeps the application and the host widget, and a
    // second subview here would mean that the widget had been attached again.
    openApplication(&window.contentView(), {});
    EXPECT_EQ(openedApplication(), application);
    EXPECT_EQ(hostWidget(), widget);
    EXPECT_EQ(window.contentView().subviews().size(), 1u);
    // One close ends the application although it was opened twice.
    closeApplication();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    closeApplication();  // closed already: nothing happens
    EXPECT_FALSE(applicationOpen());
}

TEST_F(NativeApplication, TwoCyclesEachMakeAndDestroyWhatTheApplicationHolds) {
    // The second cycle shows that the first left nothing behind that prevents a new opening. Each
    // cycle has a window of its own, so a subview left from the first could not be mistaken for
    // one of the second.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        appkit::NativeWindow window;
        openApplication(&window.contentView(), {});
        ASSERT_TRUE(applicationOpen());
        // Qt's default is true, and then closing the last visible dialog would make the
        // application quit while the plug-in still uses it.
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        // This attribute tells Qt that it runs inside another program, so that it leaves the
        // host's native application object alone.
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_PluginApplication));
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar));
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontShowIconsInMenus));
        EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(),
                  Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

        // The guarded pointers here and below turn null when the object itself is deleted. An
        // accessor that returns null after the close would not prove that.
        QPointer<ApplicationStylist> stylist = applicationStylist();
        ASSERT_FALSE(stylist.isNull());
        EXPECT_EQ(ApplicationStylist::current(), stylist.data());
        // As a child of the application, the stylist cannot outlive it.
        EXPECT_EQ(stylist->parent(), openedApplication());
        // The preferences' theme reaches the stylist while it exists.
        applyStylistTheme(2);
        EXPECT_EQ(stylist->themeCode(), int(ThemeCode::DarkSheet));

        QPointer<QTranslator> translator = applicationTranslator();
        ASSERT_FALSE(translator.isNull());
        EXPECT_FALSE(translator->language().isEmpty());
        // Installed: removing it succeeds (and it goes back for the rest of the cycle).
        EXPECT_TRUE(QCoreApplication::removeTranslator(translator));
        QCoreApplication::installTranslator(translator);

        QPointer<QWidget> widget = hostWidget();
        ASSERT_FALSE(widget.isNull());
        EXPECT_EQ(widget->objectName(), QStringLiteral("HostWidget"));
        EXPECT_EQ(widget->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(widget->isWindow());
        EXPECT_FALSE(widget->isVisible());
        EXPECT_EQ(widget->pos(), QPoint(0, 0));
        EXPECT_EQ(widget->size(), widget->screen()->geometry().size());
        EXPECT_TRUE(hostWidget()->attached());
        ASSERT_EQ(window.contentView().subviews().size(), 1u);
        // Addresses are compared: the one subview must be the host widget's own native view.
        EXPECT_EQ(window.contentView().subviews()[0], &hostWidget()->nativeView());

        closeApplication();
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
        EXPECT_TRUE(stylist.isNull());
        EXPECT_TRUE(translator.isNull());
        EXPECT_TRUE(widget.isNull());
        EXPECT_EQ(hostWidget(), nullptr);
        EXPECT_EQ(ApplicationStylist::current(), nullptr);
        EXPECT_TRUE(window.contentView().subviews().empty());
        // No expectation follows: a hook still set would reach the destroyed stylist, and the test
        // passes this step by returning from the call.
        applyStylistTheme(2);  // the hook is gone with the stylist
    }
}

// Two kinds of bad handle end differently. A pointer to something that is no view still gives a
// host widget, but an unattached one; a null handle gives no widget at all. The application opens
// in both cases, so code that uses the widget has to allow for null and for unattached.
TEST_F(NativeApplication, AHandleThatIsNoViewGivesAnUnattachedHostWidget) {
    int notAView = 0;
    openApplication(&notAView, {});
    ASSERT_NE(hostWidget(), nullptr);
    EXPECT_FALSE(hostWidget()->attached());
    closeApplication();

    // The application was closed just before, so the null handle meets a fresh opening and not one
    // already running.
    openApplication(nullptr, {});
    EXPECT_TRUE(applicationOpen());
    EXPECT_EQ(hostWidget(), nullptr);
}

TEST_F(NativeApplication, AnAppearanceChangeRestylesOnTheNextEventLoopTurn) {
    openApplication(nullptr, {});
    ApplicationStylist* stylist = applicationStylist();
    ASSERT_NE(stylist, nullptr);
    // Following the system makes the theme depend on the user default, which is still "Light" from
    // SetUp.
    stylist->setColorTheme(int(ThemeSetting::FollowSystem));
    ASSERT_NE(stylist->themeCode(), int(ThemeCode::DarkSheet));
    ASSERT_NE(themeObserver(), nullptr);
    EXPECT_EQ(appkit::distributedNotificationCenter().observerCount(kThemeChangedNotification), 1u);

    int styled = 0;
    // Connected after the theme was set, so the count starts at 0 and holds only what the
    // notification causes.
    QObject::connect(stylist, &ApplicationStylist::styleApplied, [&styled] { ++styled; });
    platform::setUserDefaultString("AppleInterfaceStyle", "Dark");
    // The result 1 shows that the observer was reached. The unchanged count below therefore means
    // that the restyling was put off, not that the notification was lost.
    EXPECT_EQ(appkit::distributedNotificationCenter().postNotificationName(kThemeChangedNotification), 1u);
    // Not inside the post...
    EXPECT_EQ(styled, 0);
    EXPECT_NE(stylist->themeCode(), int(ThemeCode::DarkSheet));
    // ...but on the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(styled, 1);
    EXPECT_EQ(stylist->themeCode(), int(ThemeCode::DarkSheet));

    closeApplication();
    EXPECT_EQ(themeObserver(), nullptr);
    // An observer left registered would be called for an application that no longer exists.
    EXPECT_EQ(appkit::distributedNotificationCenter().observerCount(kThemeChangedNotification), 0u);
}

TEST_F(NativeApplication, OnSystemsBefore1014NoObserverIsRegistered) {
    // The old version has to be in place before the opening, which decides whether an observer is
    // registered.
    auto previous = platform::setProcessInfo(std::make_unique<OldSystem>());
    openApplication(nullptr, {});
    EXPECT_TRUE(applicationOpen());
    EXPECT_EQ(themeObserver(), nullptr);
    EXPECT_EQ(appkit::distributedNotificationCenter().observerCount(kThemeChangedNotification), 0u);
    closeApplication();
    EXPECT_FALSE(applicationOpen());
    platform::setProcessInfo(std::move(previous));
}

TEST_F(NativeApplication, OpeningOffTheMainThreadIsRefused) {
    // The recorder is set up before the worker starts, so it catches the report made on that
    // thread.
    testing::FatalReportRecorder reports;
    std::thread worker([] { openApplication(nullptr, {}); });
    worker.join();
    EXPECT_FALSE(applicationOpen());
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // The refusal is one assertion report; the call itself returns normally and the worker can be
    // joined.
    EXPECT_EQ(titles(reports), std::vector<std::string>{kTitleAssertion});
}

TEST_F(NativeApplication, AnAlertFromAWorkerThreadReturnsBeforeItShows) {
    installNativeAlert();
    openApplication(nullptr, {});
    uiauto::MessageBoxAnswer answer(QStringLiteral("OK"));
    // Through the interface's alert, which the module routes here.
    std::thread worker([] { showNativeAlert("Written from a worker."); });
    // The join is part of the test. The main thread is blocked here and cannot show a box, so an
    // alert that waited for its answer would never let the worker end.
    worker.join();
    EXPECT_FALSE(answer.answered());
    // The alert is a single block in the main queue, which runs once waitFor lets the main thread
    // handle its events.
    EXPECT_EQ(appkit::pendingMainQueueBlocks(), 1u);
    ASSERT_TRUE(uiauto::waitFor([&answer] { return answer.answered(); }));
    EXPECT_EQ(answer.text(), QStringLiteral("Brelka Video"));
    EXPECT_EQ(answer.informativeText(), QStringLiteral("Written from a worker."));
}

TEST_F(NativeApplication, FatalReportsShowAsAlertsWhileTheApplicationIsOpen) {
    // Made before the opening, so the application's own hook goes over the recorder's and the
    // close can give the recorder's back.
    testing::FatalReportRecorder reports;
    openApplication(nullptr, {});
    {
        uiauto::MessageBoxAnswer answer(QStringLiteral("OK"));
        std::thread worker([] { reportFatal(kTitleError, "Cannot allocate.", nullptr, -1, 7, 0); });
        worker.join();
        EXPECT_FALSE(answer.answered());
        ASSERT_TRUE(uiauto::waitFor([&answer] { return answer.answered(); }));
        EXPECT_EQ(answer.text(), QStringLiteral("Brelka Video"));
        // Only a part of the text is compared, which leaves open what the report adds from its
        // other arguments.
        EXPECT_TRUE(answer.informativeText().contains(QStringLiteral("Error: Cannot allocate.")));
    }
    // While the alert hook is in place it replaces the recorder's: the report was shown but not
    // recorded.
    EXPECT_TRUE(titles(reports).empty());
    closeApplication();
    // Closed: the previous hook is back.
    reportFatal(kTitleError, "After closing.", nullptr, -1, 0, 0);
    EXPECT_EQ(titles(reports), std::vector<std::string>{kTitleError});
}

TEST_F(NativeApplication, WithoutAnApplicationTheAlertTakesTheReportersPathOrTheMainQueue) {
    testing::FatalReportRecorder reports;
    // With no application to show a box, the main thread reports at once, under the product's
    // title.
    runNativeAlert("On the main thread.");
    EXPECT_EQ(titles(reports), std::vector<std::string>{kTitleProduct});

    std::thread worker([] { runNativeAlert("Queued."); });
    worker.join();
    // Still the one report from before: the worker has ended, but its alert waits in the queue.
    EXPECT_EQ(titles(reports).size(), 1u);
    // The host drains the main queue between its commands.
    EXPECT_EQ(appkit::drainMainQueue(), 1u);
    // The drained block found no application either and took the reporter's path, which brings the
    // count from 1 to 2.
    EXPECT_EQ(titles(reports).size(), 2u);
}

}  // namespace
}  // namespace brelka

// The offscreen platform plugin of Qt 5.15 leaves its screen objects behind when the
// application ends, so under the asan preset the leak check ignores what that plugin made,
// and only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
