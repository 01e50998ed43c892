#include "app/dialogs/native_application.h"

#include "app/dialogs/host_menu_lock.h"
#include "app/dialogs/theme_observer.h"
#include "app/dialogs/zk_mac_native_widget.h"

#include "app/application.h"
#include "app/options_hooks.h"
#include "engine/runtime/fatal_error.h"
#include "platform/appkit/alert.h"
#include "platform/appkit/main_queue.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/hooks.h"
#include "ui/widgets/style/application_stylist.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <memory>
#include <optional>

namespace brelka {
namespace {

// Call-site identifiers of the refusals.
constexpr uint64_t kIdOpenOffMainThread = 0x0D660101;
constexpr uint64_t kIdForeignApplication = 0x0D660102;

constexpr char kTranslation[] = ":/translations/zt_en";
// The toolkit version the application is made for (5.15.2).
constexpr int kToolkitVersion = 0x050F02;

// The argument count lives as long as the application does.
int argumentCount = 0;

struct OpenState {
    QApplication* application = nullptr;
    QPointer<ApplicationStylist> stylist;
    QPointer<QTranslator> translator;
    HostWidget* hostWidget = nullptr;
    std::unique_ptr<HostMenuLock> menuLock;
    StylistThemeHook previousThemeHook;
    FatalAlertHook previousAlertHook;
};

OpenState& state() {
    static OpenState instance;
    return instance;
}

// The appearance notification only schedules the palette's recomputation for the next turn
// of the event loop, never inside the notification.
void onThemeChanged() {
    if (ApplicationStylist* stylist = state().stylist.data()) {
        QTimer::singleShot(0, stylist, &ApplicationStylist::respondToPaletteChange);
    }
}

}  // namespace

void openApplication(void* hostView, const std::vector<std::string>& menuTitles) {
    OpenState& s = state();
    if (s.application != nullptr) return;
    if (!platform::appkit::isMainThread()) {
        // Qt cannot be given a main thread: an application made here would live on the
        // wrong thread.
        reportFatal(kTitleAssertion, "", __func__, __LINE__, kIdOpenOffMainThread, 0);
        return;
    }
    if (QCoreApplication::instance() != nullptr) {
        // Someone else's application: the toolkit allows one.
        reportFatal(kTitleAssertion, "", __func__, __LINE__, kIdForeignApplication, 0);
        return;
    }

    QCoreApplication::setAttribute(Qt::AA_PluginApplication);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    BrelkaVideoOptions* options = applicationOptions();
    {
        std::optional<OptionsAccess> access;
        if (options != nullptr) access.emplace(*options, false);
        argumentCount = 0;
        s.application = new QApplication(argumentCount, nullptr, kToolkitVersion);
    }
    QApplication::setQuitOnLastWindowClosed(false);

    installThemeObserver(&onThemeChanged);

    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus);

    // The module stays loaded for the rest of the process: it is linked not to be unloaded.

    s.stylist = new ApplicationStylist(s.application);
    s.previousThemeHook = setStylistThemeHook([](int theme) {
        if (ApplicationStylist* stylist = state().stylist.data()) stylist->setColorTheme(theme);
    });

    s.translator = new QTranslator(s.application);
    // A translation that cannot be loaded leaves the texts in English.
    if (s.translator->load(QString::fromLatin1(kTranslation))) {
        QCoreApplication::installTranslator(s.translator);
    }

    if (hostView != nullptr) {
        s.hostWidget = new HostWidget(hostView);
        s.hostWidget->setObjectName(QString::fromLatin1(kHostWidgetName));
        s.hostWidget->setWindowModality(Qt::ApplicationModal);
        s.hostWidget->move(0, 0);
        if (const QScreen* screen = s.hostWidget->screen()) {
            s.hostWidget->resize(screen->geometry().width(), screen->geometry().height());
        }
    }

    if (options != nullptr) options->applyColorTheme();

    if (!s.menuLock) s.menuLock = std::make_unique<HostMenuLock>(menuTitles);

    // Fatal reports show as boxes of this application while it is open.
    s.previousAlertHook = setFatalAlertHook([](const FatalReport& report) { runNativeAlert(report.text.c_str()); });
}

void closeApplication() {
    OpenState& s = state();
    if (s.application == nullptr) return;

    delete s.hostWidget;
    s.hostWidget = nullptr;
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher()) dispatcher->flush();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    setFatalAlertHook(std::move(s.previousAlertHook));
    s.previousAlertHook = nullptr;

    if (s.stylist) s.stylist->setColorTheme(0);
    removeThemeObserver();
    setStylistThemeHook(std::move(s.previousThemeHook));
    s.previousThemeHook = nullptr;

    delete s.application;  // with it the stylist and the translator
    s.application = nullptr;
    s.menuLock.reset();
}

bool applicationOpen() { return state().application != nullptr; }
QApplication* openedApplication() { return state().application; }
ZkMacNativeWidget* hostWidget() { return state().hostWidget; }
ApplicationStylist* applicationStylist() { return state().stylist.data(); }
QTranslator* applicationTranslator() { return state().translator.data(); }
const HostMenuLock* hostMenuLock() { return state().menuLock.get(); }

void installNativeAlert() { uiHooks().showNativeAlert = &runNativeAlert; }

void runNativeAlert(const char* text) {
    const std::string informative = text != nullptr ? text : "";
    if (!platform::appkit::isMainThread()) {
        platform::appkit::dispatchAsyncMain([informative] { runNativeAlert(informative.c_str()); });
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        reportFatal(kTitleProduct, informative.c_str(), nullptr, -1, 0, 0);
        return;
    }
    platform::appkit::Alert alert;
    alert.messageText = kTitleProduct;
    alert.informativeText = informative;
    alert.addButtonWithTitle("OK");
    alert.runModal();
}

}  // namespace brelka
