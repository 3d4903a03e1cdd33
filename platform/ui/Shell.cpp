#include "platform/ui/Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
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

namespace {

// How long the desktop's opener may take to say whether a program took the
// file or page; one still running then has handed it to a program that
// runs in its place.
constexpr int kOpenerAnswerMilliseconds = 3000;

}  // namespace

bool OpenUrl(const QString& url) {
  const QUrl parsed = QUrl::fromUserInput(url);
  if (!parsed.isValid()) return false;
  // Qt starts the desktop's opener without waiting for its answer, so an
  // opener that finds no program for the file ends silently. It is run
  // here instead, and its exit tells.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QDesktopServices::openUrl(parsed);
  // Without a parent: one still running when the program ends is left to
  // run (a browser it started in its place stays open).
  auto* process = new QProcess();
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(opener, {parsed.toString(QUrl::FullyEncoded)});
  if (!process->waitForStarted(kOpenerAnswerMilliseconds)) {
    delete process;
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  WaitResponsively([&](int milliseconds) {
    if (process->state() == QProcess::NotRunning) return true;
    if (clock.elapsed() >= kOpenerAnswerMilliseconds) return true;
    // Off the GUI thread nothing else delivers the process's end.
    if (milliseconds > 0) process->waitForFinished(milliseconds);
    return process->state() == QProcess::NotRunning;
  });
  if (process->state() != QProcess::NotRunning) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
  }
  const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  delete process;
  return opened;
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
