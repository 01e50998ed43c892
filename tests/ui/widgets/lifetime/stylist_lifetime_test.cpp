// The application object and its stylist as the editor window's opening and closing make
// them: created, used with styled widgets and destroyed, twice in one process. Has its own
// main: the other widget tests keep one application for the whole run.
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/style/zk_proxy_style.h"

#include "app/options_hooks.h"
#include "app/resource_bundles.h"
#include "platform/appkit/user_defaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// Qt 5.15's offscreen platform plug-in never frees the screen it creates with the
// application; the leak checker of sanitizer builds is told so (full stacks are needed to
// see where the allocation came from). Plain builds ignore both functions.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QGuiApplicationPrivate::createEventDispatcher\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace brelka {
namespace {

TEST(StylistLifetime, ApplicationAndStylistComeAndGoTwiceInOneProcess) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    registerResourceBundles();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        platform::setUserDefaultString("AppleInterfaceStyle", opening == 0 ? "Light" : "Dark");
        int argc = 1;
        char name[] = "stylist-lifetime";
        char* argv[] = {name, nullptr};
        auto application = std::make_unique<QApplication>(argc, argv);
        EXPECT_EQ(ApplicationStylist::current(), nullptr);
        QPointer<ApplicationStylist> stylist = new ApplicationStylist(application.get());
        ASSERT_EQ(ApplicationStylist::current(), stylist.data());
        setStylistThemeHook([s = stylist.data()](int theme) { s->setColorTheme(theme); });

        applyStylistTheme(3);  // follow the system
        // A light system gives code 3 or 4 by its palette, a dark one code 2.
        EXPECT_TRUE(isStyledTheme(stylist->themeCode()));
        EXPECT_EQ(stylist->themeCode() == 2, opening == 1);
        EXPECT_FALSE(qApp->styleSheet().isEmpty());
        {
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(new QPushButton(QStringLiteral("Apply")));
            layout->addWidget(new QCheckBox(QStringLiteral("Check")));
            auto* combo = new QComboBox;
            combo->addItem(QStringLiteral("One"));
            layout->addWidget(combo);
            window.show();
            QCoreApplication::processEvents();
            EXPECT_FALSE(window.grab().isNull());
            applyStylistTheme(opening == 0 ? 2 : 1);
            EXPECT_FALSE(window.grab().isNull());
        }

        // Closing: native look, the hook removed, the application (and with it the stylist)
        // destroyed.
        stylist->setColorTheme(0);
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        setStylistThemeHook(nullptr);
        application.reset();
        EXPECT_TRUE(stylist.isNull());
        EXPECT_EQ(ApplicationStylist::current(), nullptr);
        applyStylistTheme(2);  // without a hook nothing happens
    }
    platform::resetUserDefaults();
}

}  // namespace
}  // namespace brelka
