#include "app/shell/frame/VRSessionEndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <memory>
#include <string>

#include "app/shell/frame/VRMainFrame.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/debug/Debug.h"

namespace {

// Written by the signal handler, read on the GUI thread: a write to a pipe
// is all a handler may safely do.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// Ends every event loop that runs now and every one started after it: a
// signal that comes while the start-up shows a message ends that message's
// loop, and the start-up then goes on into the main loop, which must end too.
void ExitEveryLoop() {
  static QTimer* repeat = nullptr;
  QCoreApplication::exit(0);
  if (repeat != nullptr) return;
  repeat = new QTimer(QCoreApplication::instance());
  QObject::connect(repeat, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  repeat->start(100);
}

// At a session's end nobody answers: a message the close would show goes to
// the debug trace and is answered with its first button, as a worker's
// one-button message is, so the close goes on and saves what it can.
class UnattendedPresenter final : public VRMessagePresenter {
 public:
  int Present(VRMessageDialog& dialog) override {
    hlx::debug::Output("VRSessionEnd: a message at the session's end, not shown: " +
                       dialog.MessageText().toStdString() + "\n");
    return 1;
  }
};

void CloseLikeExit(int boundMs) {
  static bool asked = false;
  if (asked) {
    ExitEveryLoop();
    return;
  }
  asked = true;
  SetMessagePresenter(std::make_shared<UnattendedPresenter>());
  // Armed before the close: a close that waits (a dialog already open runs
  // its own loop) is ended by it too.
  QTimer::singleShot(boundMs, [] { ExitEveryLoop(); });
  bool closing = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* frame = dynamic_cast<VRMainFrame*>(widget)) {
      frame->close();
      closing = true;
    }
  }
  if (!closing) ExitEveryLoop();
}

}  // namespace

void VRCloseOnSessionEndSignals(int boundMs) {
  if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [boundMs] {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    CloseLikeExit(boundMs);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}
