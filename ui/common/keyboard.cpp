#include "ui/common/keyboard.h"

#include "platform/appkit/current_event.h"

namespace brelka {
namespace {

bool currentEventHas(uint64_t flag) {
    const std::optional<uint64_t> flags = platform::currentEventModifierFlags();
    return flags.has_value() && (*flags & flag) != 0;
}

}  // namespace

bool isCommandKeyDown() { return currentEventHas(platform::kEventModifierFlagCommand); }
bool isShiftKeyDown() { return currentEventHas(platform::kEventModifierFlagShift); }

}  // namespace brelka
