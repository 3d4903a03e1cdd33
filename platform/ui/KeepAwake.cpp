/*
 * Counts holds in one shared state and turns the change from 0 to 1 into the backend's Inhibit,
 * and the change back to 0 into Uninhibit if that request succeeded. The state's mutex guards the
 * count, the flag and the backend, which is made on the first request unless one was installed.
 * The D-Bus backend remembers which service answered, so the release goes to the same place.
 */
#include "platform/ui/KeepAwake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QVariant>

#include <mutex>

namespace hlx::ui {
namespace {

// A desktop that does not answer within this time is taken as absent: the
// caller is the user-interface thread.
constexpr int kCallTimeoutMs = 2000;

constexpr char kScreenSaverService[] = "org.freedesktop.ScreenSaver";
constexpr char kLoginService[] = "org.freedesktop.login1";

class DBusKeepAwake final : public KeepAwakeBackend {
 public:
  // The login manager is asked only after both screen-saver paths failed. If all three calls time
  // out, the caller is blocked for about 6 s (3 x 2000 ms).
  bool Inhibit() override {
    if (InhibitScreenSaver()) return true;
    return InhibitLogin();
  }

  void Uninhibit() override {
    if (screenSaverHeld_) {
      QDBusConnection bus = QDBusConnection::sessionBus();
      if (bus.isConnected()) {
        // Goes to the path whose Inhibit reply gave the cookie.
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, screenSaverPath_,
                                                           kScreenSaverService, "UnInhibit");
        call << cookie_;
        bus.call(call, QDBus::Block, kCallTimeoutMs);
      }
      // Cleared even when the bus is gone or the call failed, so the same cookie is not sent
      // twice.
      screenSaverHeld_ = false;
    }
    // Closing the last copy of the descriptor ends logind's inhibitor.
    loginLock_ = QDBusUnixFileDescriptor();
  }

 private:
  bool InhibitScreenSaver() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Desktops register the service under one of two object paths.
    for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
      QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, path, kScreenSaverService, "Inhibit");
      call << QStringLiteral("Halvista") << QStringLiteral("Exporting movies");
      const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
      // An error, a timeout or a reply of another shape moves on to the next path.
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) continue;
      bool ok = false;
      cookie_ = reply.arguments().front().toUInt(&ok);
      if (!ok) continue;
      screenSaverPath_ = QString::fromLatin1(path);
      screenSaverHeld_ = true;
      return true;
    }
    return false;
  }

  bool InhibitLogin() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    call << QStringLiteral("sleep:idle") << QStringLiteral("Halvista") << QStringLiteral("Exporting movies")
         << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    const QDBusUnixFileDescriptor fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
    if (!fd.isValid()) return false;
    // This copy keeps the descriptor, and with it the inhibitor, open after the reply and fd are
    // destroyed.
    loginLock_ = fd;
    return true;
  }

  bool screenSaverHeld_ = false;
  QString screenSaverPath_;
  quint32 cookie_ = 0;
  QDBusUnixFileDescriptor loginLock_;
};

// Whenever the lock is free, requested implies a count above 0 and a backend that exists. The
// reverse does not hold: after a failed Inhibit the count is above 0 and requested is false.
struct KeepAwakeState {
  std::mutex lock;
  std::unique_ptr<KeepAwakeBackend> backend;
  std::int32_t count = 0;
  bool requested = false;
};

KeepAwakeState& State() {
  // Never destroyed: holds may be given back while statics go.
  static KeepAwakeState* state = new KeepAwakeState;
  return *state;
}

// The caller must hold state.lock.
KeepAwakeBackend& BackendLocked(KeepAwakeState& state) {
  if (!state.backend) state.backend = MakeDBusKeepAwakeBackend();
  return *state.backend;
}

}  // namespace

std::unique_ptr<KeepAwakeBackend> MakeDBusKeepAwakeBackend() { return std::make_unique<DBusKeepAwake>(); }

void SetKeepAwakeBackend(std::unique_ptr<KeepAwakeBackend> backend) {
  KeepAwakeState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // The backend is not null here, since requested becomes true only through BackendLocked.
  if (state.requested) state.backend->Uninhibit();
  state.requested = false;
  state.backend = std::move(backend);
  // Existing holds carry over to the new backend; a null one is replaced by the D-Bus backend at
  // the next BackendLocked.
  if (state.count > 0) state.requested = BackendLocked(state).Inhibit();
}

std::int32_t KeepAwakeHoldCount() {
  KeepAwakeState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.count;
}

bool KeepAwakeRequested() {
  KeepAwakeState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.requested;
}

KeepAwakeHold::~KeepAwakeHold() { Give(); }

void KeepAwakeHold::Take() {
  if (held_) return;
  held_ = true;
  KeepAwakeState& state = State();
  // The lock is kept over the call so that a release cannot overtake the
  // request it withdraws.
  std::lock_guard<std::mutex> hold(state.lock);
  // With two holds, the first Take (0 to 1) asks and the second (1 to 2) only counts. A failed
  // request is not repeated by later Takes while the count stays above 0.
  if (state.count++ == 0) state.requested = BackendLocked(state).Inhibit();
}

void KeepAwakeHold::Give() {
  if (!held_) return;
  held_ = false;
  KeepAwakeState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Uninhibit is skipped when Inhibit had failed, as the backend's contract demands.
  if (--state.count == 0 && state.requested) {
    state.requested = false;
    BackendLocked(state).Uninhibit();
  }
}

}  // namespace hlx::ui
