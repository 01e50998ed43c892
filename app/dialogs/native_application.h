// The plug-in's Qt application around the editor window, inside the host's process. The
// dialog command opens it before it shows anything and closes it after the editor window
// has closed, on every way out. While it is open there are: the application (which does not
// quit when its last window closes), the application stylist following the preferences'
// colour theme and the system's appearance, the English translator, the hidden host widget
// embedded in the host's native view (the last-resort parent of the editor and the
// dialogs, found by its object name "HostWidget"), and the lock on the host's menu
// shortcuts. Meanwhile the fatal-error reporter's alert shows as the native alert, a box of
// this application.
//
// The toolkit takes as its main thread the thread that first made one of its objects: the
// host thread that sends global setup (start-up creates the settings stores there), which
// is the main thread of the host. openApplication and closeApplication run there.
#pragma once

#include <string>
#include <vector>

class QApplication;
class QTranslator;

namespace brelka {

class ApplicationStylist;
class HostMenuLock;
class ZkMacNativeWidget;

// `hostView` is the host's native view (may be null); `menuTitles` the titles of the host's
// submenus to disable while the editor runs. Does nothing while the application is open.
// Off the main thread it reports "Assertion failed" and opens nothing.
void openApplication(void* hostView, const std::vector<std::string>& menuTitles);
// Does nothing while the application is closed.
void closeApplication();
bool applicationOpen();

// What the open application holds; null while it is closed (the host widget also when no
// view was given).
QApplication* openedApplication();
ZkMacNativeWidget* hostWidget();
ApplicationStylist* applicationStylist();
QTranslator* applicationTranslator();
const HostMenuLock* hostMenuLock();

// The native alert behind the interface's showNativeAlert (installNativeAlert puts it there;
// the module does so at load): the informational alert "Brelka Video" with the informative
// text (UTF-8) and one button. On the main thread with an interface application it runs
// modally and returns when the user closed it; without one it takes the fatal-error
// reporter's alert path (standard error and the alert hook) and returns at once; on any
// other thread it posts itself to the main queue and returns at once. Safe from any thread.
void runNativeAlert(const char* text);
void installNativeAlert();

}  // namespace brelka
