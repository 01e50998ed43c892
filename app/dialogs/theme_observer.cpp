/*
 * Keeps the single observer in a file-wide pointer that owns it: installing registers it with the
 * notification centre, removing unregisters and frees it.
 */
#include "app/dialogs/theme_observer.h"

#include "engine/runtime/system_info.h"
#include "platform/appkit/notification_center.h"

#include <memory>

namespace brelka {
namespace {

std::unique_ptr<ThemeChangedObserver> observer;

bool systemSwitchesAppearance() {
    int major = 0, minor = 0, patch = 0;
    osVersion(major, minor, patch);
    // 10.13 gives false; 10.14 and 11.0 give true.
    return major > 10 || (major == 10 && minor > 13);
}

}  // namespace

bool installThemeObserver(ThemeChangedCallback callback) {
    if (!systemSwitchesAppearance()) return true;
    // A second install replaces the first, so its callback stops being called.
    removeThemeObserver();
    observer = std::make_unique<ThemeChangedObserver>();
    observer->setCallback(callback);
    ThemeChangedObserver* target = observer.get();
    platform::appkit::distributedNotificationCenter().addObserver(target, kThemeChangedNotification,
                                                                  [target] { target->themeChanged(); });
    return true;
}

bool removeThemeObserver() {
    if (observer) {
        // Must come before the reset, because the registered lambda holds the raw pointer.
        platform::appkit::distributedNotificationCenter().removeObserver(observer.get());
        observer.reset();
    }
    return true;
}

const ThemeChangedObserver* themeObserver() { return observer.get(); }

}  // namespace brelka
