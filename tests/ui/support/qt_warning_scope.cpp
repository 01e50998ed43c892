#include "ui/support/qt_warning_scope.h"

#include <gtest/gtest.h>

#include <mutex>

namespace brelka::test {
namespace {

// The offscreen platform has no window system to pass size hints to, and says so for every
// shown window with a fixed or minimum size; that is no fault of the widget under test.
constexpr char kOffscreenSizeHints[] = "This plugin does not support propagateSizeHints()";

// The innermost live scope. Scopes nest on the test's thread; messages may come from any.
std::mutex mutex;
QtWarningScope* current = nullptr;

}  // namespace

QtWarningScope::QtWarningScope() {
    std::lock_guard lock(mutex);
    outer_ = current;
    current = this;
    previous_ = qInstallMessageHandler(&handle);
}

QtWarningScope::~QtWarningScope() {
    {
        std::lock_guard lock(mutex);
        current = outer_;
        qInstallMessageHandler(previous_);
    }
    for (const QString& message : messages_) {
        ADD_FAILURE() << "Qt message: " << message.toStdString();
    }
}

std::vector<QString> QtWarningScope::takeMessages() {
    std::lock_guard lock(mutex);
    return std::exchange(messages_, {});
}

void QtWarningScope::handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message == QLatin1String(kOffscreenSizeHints)) {
        return;
    }
    std::lock_guard lock(mutex);
    if (current == nullptr) {
        return;
    }
    current->messages_.push_back(message);
}

}  // namespace brelka::test
