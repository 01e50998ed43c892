#include "platform/appkit/current_event.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace platform {

std::optional<uint64_t> currentEventModifierFlags() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::nullopt;
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= kEventModifierFlagShift;
    if (modifiers & Qt::ControlModifier) flags |= kEventModifierFlagCommand;
    if (modifiers & Qt::MetaModifier) flags |= kEventModifierFlagControl;
    if (modifiers & Qt::AltModifier) flags |= kEventModifierFlagOption;
    return flags;
}

}  // namespace platform
