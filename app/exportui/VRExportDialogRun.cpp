/*
 * Blocks its caller in a nested event loop until the dialog ends; two connections, removed
 * afterwards, write to this function's locals.
 */
#include "app/exportui/VRExportDialogRun.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

int RunExportDialog(QDialog* dialog) {
  if (dialog == nullptr) return QDialog::Rejected;
  QPointer<QDialog> alive(dialog);
  QEventLoop loop;
  int result = QDialog::Rejected;
  bool ended = false;
  const auto finished = QObject::connect(dialog, &QDialog::finished, &loop, [&](int r) {
    if (ended) return;
    ended = true;
    result = r;
    loop.quit();
  });
  const auto destroyed = QObject::connect(dialog, &QObject::destroyed, &loop, [&] {
    ended = true;
    loop.quit();
  });
  dialog->open();
  // A quit() before exec() has no effect, so a dialog that finished inside open() would leave the
  // loop waiting forever.
  if (!ended) loop.exec();
  QObject::disconnect(finished);
  QObject::disconnect(destroyed);
  if (alive) alive->deleteLater();
  return result;
}
