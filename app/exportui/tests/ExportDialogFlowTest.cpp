// The movie export dialog run as the settings pane runs it (open() and a
// local loop), with the real controller over a scripted manager: a start
// hides it, each end of the export finishes it and it is deleted later; a
// refusal leaves it up; Cancel, the folder picker and the Enter key.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/exportui/VRExportDialogRun.h"
#include "app/exportui/tests/ExportDialogSupport.h"

namespace dialogtest {
namespace {

// Steps that need the dialog's own loop go through RunWith, which queues them with a zero timer
// and then blocks in RunExportDialog until the dialog ends. Results are therefore gathered in
// locals inside the loop and checked after it. The other tests open the dialog through the rig,
// with no nested loop, and call Deliver to let posted work happen. A dialog that was run is
// deleted by a deferred event, which the tests send themselves.
const auto* const kFlowEnvironment = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

// Runs the dialog with RunExportDialog; `during` runs inside its loop.
struct RunOutcome {
  // Neither Rejected (0) nor Accepted (1), so an unset result cannot pass for a real one.
  int result = -1;
  bool returned = false;
};
// The callback may capture the test's locals by reference, because this call does not return
// before the dialog's loop has ended.
RunOutcome RunWith(DialogRig& rig, int kind, std::function<void(VR_UI_ExportVideo&)> during) {
  VR_UI_ExportVideo& dialog = rig.Make(kind);
  // Without this the rig's destructor would delete the dialog a second time. The rig's List must
  // not be used afterwards, since it goes through this pointer.
  rig.dialog = nullptr;  // the run owns it now
  QPointer<VR_UI_ExportVideo> alive(&dialog);
  RunOutcome run;
  // With the dialog as context the callback is dropped if the dialog dies first. The zero delay
  // makes it run once the loop below is turning.
  QTimer::singleShot(0, &dialog, [&] { during(dialog); });
  run.result = RunExportDialog(&dialog);
  run.returned = true;
  return run;
}

TEST(ExportDialogFlow, AStartHidesTheDialogAndEachEndFinishesIt) {
  struct Row {
    const char* name;
    std::function<void(VRExportVideoController&)> end;
  } rows[] = {
      {"finished", [](VRExportVideoController& c) { c.HandleExportFinished(); }},
      {"failed", [](VRExportVideoController& c) { c.HandleExportError(std::make_unique<std::int32_t>(2)); }},
      {"stopped by the manager",
       [](VRExportVideoController& c) { c.HandleExportCanceled(std::make_unique<VRExportStopInfo>()); }},
      {"cancelled in the progress dialog", [](VRExportVideoController& c) { c.HandleCancelExportProgress(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DialogRig rig;
    rig.TwoClips();
    // Format 2 is listed whatever the encoder flags are, so the start does not depend on them.
    rig.Model().ExportVideoTypeFormat = 2;
    QPointer<VR_UI_ExportVideo> watched;
    // Both start at the opposite of what is expected: an ASSERT inside the callback leaves just
    // the callback, and these values then make the checks below fail too.
    bool hiddenWhileRunning = false, finishedWhileRunning = true;
    const RunOutcome run = RunWith(rig, 2, [&](VR_UI_ExportVideo& d) {
      watched = &d;
      ASSERT_TRUE(d.isVisible());
      d.ExportButton()->click();
      ASSERT_EQ(rig.manager.setups, 1);
      hiddenWhileRunning = d.isHidden();
      finishedWhileRunning = d.IsFinished();
      EXPECT_EQ(rig.app->categorizeListModel->fileSelectedIndex, -1);
      // The export runs a while; then it ends.
      QTimer::singleShot(0, &d, [&rig, &row] { row.end(rig.Controller()); });
    });
    EXPECT_TRUE(hiddenWhileRunning);
    EXPECT_FALSE(finishedWhileRunning);
    // A finished export gives Rejected as well, so the result does not tell a caller whether a
    // movie was made.
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_EQ(rig.progress.destroyed, 1);
    EXPECT_FALSE(rig.Controller().HasProgressDialog());
    ASSERT_TRUE(watched);  // deleted later, not under its handler
    // Qt's processEvents does not carry out deferred deletes, so they are sent explicitly here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched);
    // One call per run, although the dialog is first hidden and later finished.
    EXPECT_EQ(rig.mainWindowShown, 1);
  }
}

TEST(ExportDialogFlow, ARefusedExportLeavesTheDialogUp) {
  DialogRig rig;
  rig.TwoClips();
  // This folder does not exist, so the controller refuses with message 15 before the manager is
  // set up.
  rig.Model().VideoSelecFolder = U16(rig.root + "/gone");
  bool visibleAfterRefusal = false, finishedAfterRefusal = true;
  const RunOutcome run = RunWith(rig, 2, [&](VR_UI_ExportVideo& d) {
    d.ExportButton()->click();
    visibleAfterRefusal = d.isVisible();
    finishedAfterRefusal = d.IsFinished();
    // After a refusal nothing else ends the loop; without this click RunWith would not return.
    d.CancelButton()->click();
  });
  EXPECT_EQ(rig.messages, std::vector<int>{15});
  EXPECT_EQ(rig.manager.setups, 0);
  EXPECT_TRUE(visibleAfterRefusal);
  EXPECT_FALSE(finishedAfterRefusal);
  EXPECT_EQ(run.result, QDialog::Rejected);
  EXPECT_EQ(rig.mainWindowShown, 1);
  // The rig gave the dialog up, so the pending delete has to be carried out here or the dialog
  // outlives the test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ExportDialogFlow, CancelAsksTheControllerFirstAndEndsOnce) {
  DialogRig rig;
  rig.TwoClips();
  rig.Model().ExportVideoTypeFormat = 2;
  int finishedSignals = 0;
  RunWith(rig, 2, [&](VR_UI_ExportVideo& d) {
    // Counts the ends: the controller's end and the button's own end must together give one
    // signal.
    QObject::connect(&d, &QDialog::finished, [&] { ++finishedSignals; });
    d.ExportButton()->click();
    // Without a progress dialog the cancel below would take another path and the test would prove
    // nothing.
    ASSERT_TRUE(rig.Controller().HasProgressDialog());
    // With a progress dialog the controller ends both dialogs itself; the
    // button's own end then finds the dialog finished.
    d.OnCancelButton();
    EXPECT_TRUE(d.IsFinished());
  });
  EXPECT_EQ(finishedSignals, 1);
  EXPECT_EQ(rig.progress.destroyed, 1);
  // The start switches keep-awake on and the cancel switches it off once, so the pair is balanced.
  EXPECT_EQ(*rig.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
  ASSERT_FALSE(rig.fileSelects.empty());  // the clip selection is refreshed
  EXPECT_TRUE(rig.fileSelects.back().second);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ExportDialogFlow, TheFolderPickerKeepsTheFolderWhenCancelled) {
  DialogRig rig;
  rig.OneClip();
  VR_UI_ExportVideo& d = rig.Open(0);
  QString startFolder, title;
  bool confirm = false;
  const std::string chosen = rig.root + "/elsewhere";
  // One picker serves both clicks: it reads `confirm` by reference, and when it returns false it
  // leaves `picked` untouched, as a cancelled picker does.
  d.SetFolderPicker([&](QWidget*, const QString& t, const QString& initial, QString& picked) {
    title = t;
    startFolder = initial;
    if (confirm) picked = QString::fromStdString(chosen);
    return confirm;
  });
  d.BrowseButton()->click();
  EXPECT_EQ(startFolder, QString::fromStdString(rig.out));
  EXPECT_EQ(title, Text(9039));
  EXPECT_EQ(d.FolderEdit()->text(), QString::fromStdString(rig.out));
  EXPECT_EQ(rig.Model().VideoSelecFolder, U16(rig.out));

  confirm = true;
  d.BrowseButton()->click();
  // The field follows the model's posted notification, so the loop has to turn before it is read.
  Deliver();
  EXPECT_EQ(d.FolderEdit()->text(), QString::fromStdString(chosen));
  EXPECT_EQ(rig.Model().VideoSelecFolder, U16(chosen));  // through the setter, at once
}

TEST(ExportDialogFlow, BrowseAfterARefusedExportKeepsTheNameWithoutExtension) {
  DialogRig rig;
  rig.OneClip();
  rig.Model().ExportVideoTypeFormat = 2;
  rig.Model().VideoSelecFolder = U16(rig.root + "/gone");
  VR_UI_ExportVideo& d = rig.Open(0);
  ASSERT_EQ(d.FileNameEdit()->text(), QStringLiteral("A001"));
  d.ExportButton()->click();
  ASSERT_EQ(rig.messages, std::vector<int>{15});
  // The refused export has already written the field's text to the model, without the extension.
  ASSERT_EQ(rig.Model().VideoFileNameClip, u"A001");
  d.SetFolderPicker([&](QWidget*, const QString&, const QString&, QString& picked) {
    picked = QString::fromStdString(rig.out);
    return true;
  });
  // Browse has the controller store a clip name again. The notification of that must not replace
  // the text in the field.
  d.BrowseButton()->click();
  Deliver();  // the name's notification arrives after Browse
  EXPECT_EQ(d.FileNameEdit()->text(), QStringLiteral("A001"));
  d.ExportButton()->click();
  ASSERT_EQ(rig.manager.setups, 1);
  ASSERT_EQ(rig.manager.items.size(), 1u);
  EXPECT_EQ(rig.manager.items[0].param->outputName->View(), u"A001");  // not "A001.MP4"
}

TEST(ExportDialogFlow, EnterInAListedFieldExportsLikeTheButton) {
  using V = VR_UI_ExportVideo;
  // The casts give the list one element type, int, as the ids need not come from the same enum.
  for (const int field : {static_cast<int>(V::kFileNameEdit), static_cast<int>(V::kVRFormat),
                          static_cast<int>(V::kVRResolution), static_cast<int>(V::kVRImageType)}) {
    SCOPED_TRACE(field);
    DialogRig rig;
    rig.TwoClips();
    rig.Model().ExportVideoTypeFormat = 2;
    VR_UI_ExportVideo& d = rig.Open(2);
    d.show();
    QWidget* w = d.Control(field);
    w->setFocus();
    // Qt sends a focus event from setFocus only when the window is active, which a test run cannot
    // count on, so one is sent by hand.
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(w, &focusIn);
    EXPECT_TRUE(d.ExportButton()->isDefault());
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(rig.manager.setups, 0);  // posted, as the command would be
    Deliver();
    EXPECT_EQ(rig.manager.setups, 1);
    EXPECT_TRUE(d.isHidden());
    EXPECT_FALSE(d.IsFinished());
    rig.Controller().HandleExportFinished();
    EXPECT_TRUE(d.IsFinished());
  }
}

TEST(ExportDialogRun, HidingDoesNotEndTheRunAndTheDialogIsDeletedLater) {
  auto* dialog = new QDialog;
  QPointer<QDialog> alive(dialog);
  bool hiddenAndWaiting = false;
  QTimer::singleShot(0, dialog, [&] {
    // QDialog::exec would return at this hide. The run must go on, because the dialog stays hidden
    // while an export is working.
    dialog->hide();
    // This second timer fires inside the run only if the loop outlived the hide.
    QTimer::singleShot(0, dialog, [&] {
      hiddenAndWaiting = dialog->isHidden();
      dialog->accept();
    });
  });
  EXPECT_EQ(RunExportDialog(dialog), QDialog::Accepted);
  EXPECT_TRUE(hiddenAndWaiting);
  // Still alive right after the run: the delete is posted, so a handler further up the stack can
  // finish with the dialog.
  ASSERT_TRUE(alive);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
}

TEST(ExportDialogRun, ADialogDeletedDuringTheRunEndsIt) {
  auto* dialog = new QDialog;
  // No accept or reject happens here, so the run has to notice the destruction itself or it would
  // wait forever.
  QTimer::singleShot(0, [dialog] { delete dialog; });
  EXPECT_EQ(RunExportDialog(dialog), QDialog::Rejected);
  // A null dialog gives Rejected at once, with no loop.
  EXPECT_EQ(RunExportDialog(nullptr), QDialog::Rejected);
}

}  // namespace
}  // namespace dialogtest
