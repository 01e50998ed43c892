// The application's handler of the toolkit's own messages: critical and fatal messages go
// to the plug-in's error log, everything else is dropped. Installed by the start-up and
// removed by the shutdown of the application layer.
#pragma once

#include <QtGlobal>

#include <string>

class QMessageLogContext;
class QString;

namespace brelka {

void ZkQtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The text the handler logs for a critical or fatal message, or empty for any other type:
// "Qt error level %1: %2 (%3:%4, %5)" with the type number, the message, the file, the
// line and the function (missing names stay empty).
std::string qtMessageLogText(QtMsgType type, const QMessageLogContext& context,
                             const QString& message);

}  // namespace brelka
