// Stand-in for the process's shared application object: its optional main menu and the
// key window (whose content view a plug-in embeds its interface in). There is one per
// process, since this library is shared by the host program and the modules it loads.
// Used on the main thread.
#pragma once

#include "platform/appkit/menu.h"
#include "platform/appkit/native_view.h"

#include <memory>

namespace platform::appkit {

class SharedApplication {
public:
    // Null when the application has no main menu.
    Menu* mainMenu() const { return mainMenu_.get(); }
    // Takes the menu (null removes the main menu).
    Menu* setMainMenu(std::unique_ptr<Menu> menu);

    // The host's key window; not owned, null when there is none.
    NativeWindow* keyWindow() const { return keyWindow_; }
    void setKeyWindow(NativeWindow* window) { keyWindow_ = window; }

private:
    std::unique_ptr<Menu> mainMenu_;
    NativeWindow* keyWindow_ = nullptr;
};

SharedApplication& sharedApplication();

}  // namespace platform::appkit
