#pragma once
// A screen-saver service of the test's own on the session bus (run the test
// under dbus-run-session): it answers Inhibit with a new cookie and records
// every call. It lives on a thread and a connection of its own, so the
// blocking calls the keep-awake backend makes on the test's thread are
// answered.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <mutex>
#include <string>
#include <vector>

namespace hlx::ui::testing {

// The process's Qt application, made on first use.
inline QCoreApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "dbus_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() != nullptr ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

class FakeScreenSaver {
 public:
  // False from Start when there is no session bus or the name is taken.
  bool Start() {
    TestApplication();
    thread_.start();
    service_ = new Service;
    service_->moveToThread(&thread_);
    connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    return connection_.isConnected() &&
           connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), service_) &&
           connection_.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
  }
  ~FakeScreenSaver() {
    connection_.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    QDBusConnection::disconnectFromBus(kConnection);
    thread_.quit();
    thread_.wait();
    delete service_;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(service_->lock);
    return service_->calls;
  }

 private:
  class Service final : public QDBusVirtualObject {
   public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      std::lock_guard<std::mutex> hold(lock);
      if (message.member() == QLatin1String("Inhibit") && message.arguments().size() == 2) {
        const quint32 cookie = ++nextCookie;
        calls.push_back("Inhibit " + message.arguments()[0].toString().toStdString() + " -> " +
                        std::to_string(cookie));
        connection.send(message.createReply(QVariant::fromValue(cookie)));
        return true;
      }
      if (message.member() == QLatin1String("UnInhibit") && message.arguments().size() == 1) {
        calls.push_back("UnInhibit " + std::to_string(message.arguments()[0].toUInt()));
        connection.send(message.createReply());
        return true;
      }
      return false;
    }
    std::mutex lock;
    std::vector<std::string> calls;
    quint32 nextCookie = 40;
  };

  inline static const QString kConnection = QStringLiteral("fake-screensaver");
  QThread thread_;
  Service* service_ = nullptr;
  QDBusConnection connection_{QString()};
};

}  // namespace hlx::ui::testing
