/*
 * Gives the shared application a main menu and a key window for as long as a HostApplication
 * lives, and switches the system appearance. The menu is built first and handed over whole; the
 * window stays owned by the HostApplication, and the application is only given its pointer.
 */
#include "tools/host/host_application.h"

#include "platform/appkit/current_event.h"
#include "platform/appkit/notification_center.h"
#include "platform/appkit/shared_application.h"
#include "platform/appkit/user_defaults.h"

namespace brelka::standin {
namespace {

namespace appkit = platform::appkit;

constexpr uint64_t kCommand = platform::kEventModifierFlagCommand;
constexpr uint64_t kShift = platform::kEventModifierFlagShift;
constexpr uint64_t kOption = platform::kEventModifierFlagOption;

std::unique_ptr<appkit::Menu> hostMainMenu() {
    auto main = std::make_unique<appkit::Menu>("Main Menu");

    auto file = std::make_unique<appkit::Menu>(kFileMenuTitle);
    file->addItem("New Project", "n", kCommand);
    file->addItem("Save", "s", kCommand);
    file->addItem("Save As...", "s", kCommand | kShift);
    file->addItem("Close");
    auto exportMenu = std::make_unique<appkit::Menu>(kExportMenuTitle);
    exportMenu->addItem("Media...", "m", kCommand);
    file->addSubmenu(std::move(exportMenu));
    main->addSubmenu(std::move(file));

    auto edit = std::make_unique<appkit::Menu>(kEditMenuTitle);
    // With automatic enabling on, the menu would decide item states itself and could override the
    // disabled Paste Attributes.
    edit->setAutoenablesItems(false);
    edit->addItem("Undo", "z", kCommand);
    edit->addItem("Redo", "z", kCommand | kShift);
    edit->addItem("Paste Attributes", "v", kCommand | kOption).setEnabled(false);
    edit->addItem("Clear");
    main->addSubmenu(std::move(edit));
    return main;
}

}  // namespace

HostApplication::HostApplication() : window_(std::make_unique<appkit::NativeWindow>()) {
    appkit::SharedApplication& application = appkit::sharedApplication();
    application.setMainMenu(hostMainMenu());
    application.setKeyWindow(window_.get());
}

HostApplication::~HostApplication() {
    appkit::SharedApplication& application = appkit::sharedApplication();
    // A different window that has become key meanwhile is left in place. This runs before window_
    // is destroyed, so the application keeps no pointer to it.
    if (application.keyWindow() == window_.get()) application.setKeyWindow(nullptr);
    application.setMainMenu(nullptr);
}

void setSystemAppearance(bool dark) {
    if (dark) {
        platform::setUserDefaultString("AppleInterfaceStyle", "Dark");
    } else {
        // The light appearance is the absence of the default, not a second value.
        platform::removeUserDefault("AppleInterfaceStyle");
    }
    // Posted last, so an observer that reads the default on this notification finds the new value.
    appkit::distributedNotificationCenter().postNotificationName("AppleInterfaceThemeChangedNotification");
}

}  // namespace brelka::standin
