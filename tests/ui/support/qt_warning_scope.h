// Fails the running test for every warning, critical or fatal message the toolkit emits
// while the scope lives (debug and information messages pass, and the offscreen platform's
// note that it cannot pass size hints on).
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace brelka::test {

class QtWarningScope {
public:
    QtWarningScope();
    ~QtWarningScope();
    QtWarningScope(const QtWarningScope&) = delete;
    QtWarningScope& operator=(const QtWarningScope&) = delete;

    // The messages seen so far; taking them leaves the scope clean (for a test that
    // provokes a warning on purpose).
    std::vector<QString> takeMessages();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QtMessageHandler previous_;
    QtWarningScope* outer_;
    std::vector<QString> messages_;
};

}  // namespace brelka::test
