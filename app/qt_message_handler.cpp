/*
 * Turns a Qt message into one line of text and writes it to the error log. The formatter also acts
 * as the filter: its empty result tells the handler to log nothing.
 */
#include "app/qt_message_handler.h"

#include "engine/runtime/error_log.h"

#include <QMessageLogContext>
#include <QString>

namespace brelka {

std::string qtMessageLogText(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    // The types are compared by name because their numbers do not rise with severity: QtFatalMsg
    // is 3, but QtInfoMsg is 4.
    if (type != QtCriticalMsg && type != QtFatalMsg) return {};
    // One substitution pass, so that "%" sequences in the message stay as they are.
    const QString text = QStringLiteral("Qt error level %1: %2 (%3:%4, %5)")
                             .arg(QString::number(static_cast<int>(type)), message,
                                  QString::fromUtf8(context.file != nullptr ? context.file : ""),
                                  QString::number(context.line),
                                  QString::fromUtf8(context.function != nullptr ? context.function : ""));
    return text.toUtf8().toStdString();
}

// Qt aborts the process once the handler returns from a fatal message, so the entry is written
// before returning.
void ZkQtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string text = qtMessageLogText(type, context, message);
    if (!text.empty()) writeErrorLog(text.c_str(), "ZkQtMessageHandler", 94);
}

}  // namespace brelka
