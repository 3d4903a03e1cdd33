#include "platform/ui/Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace hlx::ui {

WaitCursor::WaitCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  shown_ = true;
}

WaitCursor::~WaitCursor() {
  if (shown_) QGuiApplication::restoreOverrideCursor();
}

void WaitResponsively(const std::function<bool(int milliseconds)>& waitFor) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    while (!waitFor(100)) {
    }
    return;
  }
  if (waitFor(0)) return;
  WaitCursor cursor;
  QEventLoop loop;
  QTimer poll;
  // Looked at often enough that the end is not felt as a delay.
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (waitFor(0)) loop.quit();
  });
  poll.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool PickFolder(QWidget* parent, const QString& title, const QString& initialFolder, QString& chosen) {
  chosen = QFileDialog::getExistingDirectory(parent, title, initialFolder, QFileDialog::ShowDirsOnly);
  return !chosen.isEmpty();
}

bool OpenUrl(const QString& url) {
  const QUrl parsed = QUrl::fromUserInput(url);
  if (!parsed.isValid()) return false;
  return QDesktopServices::openUrl(parsed);
}

QIcon StockIconOf(StockIcon kind) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
  switch (kind) {
    case StockIcon::Information: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    case StockIcon::Warning: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    case StockIcon::Error: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
  }
  return {};
}

}  // namespace hlx::ui
