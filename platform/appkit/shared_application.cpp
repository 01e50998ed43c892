#include "platform/appkit/shared_application.h"

namespace platform::appkit {

Menu* SharedApplication::setMainMenu(std::unique_ptr<Menu> menu) {
    mainMenu_ = std::move(menu);
    return mainMenu_.get();
}

SharedApplication& sharedApplication() {
    static SharedApplication application;
    return application;
}

}  // namespace platform::appkit
