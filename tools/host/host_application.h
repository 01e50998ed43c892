// What the stand-in host shows of itself to an effect through the platform's shared
// application, as an editing host does: a main menu with its shortcuts and a key window
// whose content view the effect's dialog embeds its interface in; and the system's
// appearance, switched as a user would switch it.
#pragma once

#include "platform/appkit/native_view.h"

#include <memory>

namespace brelka::standin {

// The titles and shortcuts of the host's main menu.
inline constexpr char kFileMenuTitle[] = "File";
inline constexpr char kEditMenuTitle[] = "Edit";
inline constexpr char kExportMenuTitle[] = "Export";

// Installs the main menu and the key window in the shared application for its lifetime and
// takes them out again at the end. The menu: "File" (New Project Command-N, Save Command-S,
// Save As... Shift-Command-S, Close without a shortcut, the submenu "Export" with
// Media... Command-M), "Edit" with automatic enabling off (Undo Command-Z, Redo
// Shift-Command-Z, Paste Attributes Option-Command-V disabled, Clear without a shortcut).
class HostApplication {
public:
    HostApplication();
    ~HostApplication();
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    platform::appkit::NativeWindow& keyWindow() { return *window_; }

private:
    std::unique_ptr<platform::appkit::NativeWindow> window_;
};

// Sets the user default "AppleInterfaceStyle" to "Dark" (or removes it for the light
// appearance) and posts "AppleInterfaceThemeChangedNotification", as the system does when
// the user switches.
void setSystemAppearance(bool dark);

}  // namespace brelka::standin
