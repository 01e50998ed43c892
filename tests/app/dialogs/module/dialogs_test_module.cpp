// A loadable module built on the application's Qt side as the plug-in is (linked not to be
// unloaded), for the test program that loads it: it opens and closes the Qt application
// around the host's view and tells what the application holds.
#include "app/dialogs/native_application.h"
#include "app/dialogs/zk_mac_native_widget.h"
#include "app/resource_bundles.h"
#include "ui/widgets/style/application_stylist.h"

#include <QApplication>
#include <QTranslator>

#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Bits of dialogsModuleState.
enum : int { kApplication = 1, kStylist = 2, kTranslator = 4, kHostWidget = 8, kAttached = 16 };

TEST_MODULE_EXPORT void dialogsModuleOpen(void* hostView) {
    brelka::registerResourceBundles();
    brelka::openApplication(hostView, {});
}

TEST_MODULE_EXPORT void dialogsModuleClose() { brelka::closeApplication(); }

TEST_MODULE_EXPORT int dialogsModuleState() {
    int state = 0;
    if (brelka::openedApplication() != nullptr && QCoreApplication::instance() == brelka::openedApplication()) {
        state |= kApplication;
    }
    if (brelka::ApplicationStylist::current() != nullptr) state |= kStylist;
    if (brelka::applicationTranslator() != nullptr) state |= kTranslator;
    if (brelka::hostWidget() != nullptr) state |= kHostWidget;
    if (brelka::hostWidget() != nullptr && brelka::hostWidget()->attached()) state |= kAttached;
    return state;
}
