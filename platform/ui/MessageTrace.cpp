/*
 * Installs a process-wide Qt message handler that converts each message to UTF-8, prefixes its
 * severity and passes it to the debug output.
 */
#include "platform/ui/MessageTrace.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <string>

#include "platform/debug/Debug.h"

namespace hlx::ui {
namespace {

const char* KindOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
  }
  // Reached only by a value outside the listed types.
  return "message";
}

void ToDebugTrace(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  hlx::debug::Output(std::string("Qt ") + KindOf(type) + ": " + std::string(utf8.constData(), utf8.size()));
  // Comes after the output, so the fatal text is passed on before the process ends.
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

void RouteQtMessagesToDebugTrace() { qInstallMessageHandler(ToDebugTrace); }

}  // namespace hlx::ui
