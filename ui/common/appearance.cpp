#include "ui/common/appearance.h"

#include "platform/appkit/user_defaults.h"

namespace brelka {

bool isDarkAppearance() {
    return platform::userDefaultString("AppleInterfaceStyle") == std::optional<std::string>("Dark");
}

}  // namespace brelka
