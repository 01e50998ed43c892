#include "ui/support/qt_warning_scope.h"

#include <gtest/gtest.h>

#include <mutex>

namespace brelka::test {
namespace {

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
    if (type == QtDebugMsg || type == QtInfoMsg) {
        return;
    }
    std::lock_guard lock(mutex);
    if (current == nullptr) {
        return;
    }
    current->messages_.push_back(message);
}

}  // namespace brelka::test
