// The export progress dialog on the offscreen platform with the program's
// text library: the phases, the time texts, the keys and the close box, the
// end at the last phase and the leftover dialog of an earlier export.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/shell/program/VRExportVideoProgram.h"
#include "app/exportui/VR_ProgressDiaglog.h"
#include "app/shell/common/VRUIText.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

namespace {

// googletest runs this before the first test, so the library path is set by the time a test asks
// for a text.
class TextsEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so"); }
};
// Registration has to come before RUN_ALL_TESTS, which the static initialiser ensures. googletest
// takes ownership of the object, so it must not be deleted here.
const auto* const kTexts = ::testing::AddGlobalTestEnvironment(new TextsEnvironment);

QString Text(std::uint32_t id) { return QString::fromStdU16String(LoadResString(id)); }

// Records the calls of both controllers; the finish handler ends the
// dialog as the controllers do.
struct Controller final : VRExportProgressHandler {
  int finished = 0;
  int cancels = 0;
  VR_ProgressDiaglog* dialog = nullptr;
  void HandleExportFinished() override {
    ++finished;
    if (dialog != nullptr) dialog->DestroyDialog();
  }
  void HandleCancelExportNotify() override { ++cancels; }
};
struct Owner final : VRExportProgressOwner {
  // Mode 1 sends the dialog's calls to image, 0 to video. The dialog is given pointers into this
  // object, so the owner must live as long as the dialog may call it.
  std::int32_t mode = 0;
  Controller video;
  Controller image;
  std::int32_t CurrentMode() override { return mode; }
  VRExportProgressHandler* VideoExportController() override { return &video; }
  VRExportProgressHandler* ImageExportController() override { return &image; }
};

// Builds the record whose ownership passes to the dialog. remaining is in milliseconds; flag picks
// between two phase texts in phases 7 and 8.
std::unique_ptr<VRExportProgressInfo> Info(std::uint32_t phase, std::uint64_t remaining, bool flag = false,
                                           std::int32_t percent = 50, std::u16string name = u"clip") {
  auto info = std::make_unique<VRExportProgressInfo>();
  info->name = std::move(name);
  info->percent = percent;
  info->remainingTime = remaining;
  info->phase = phase;
  info->flag = flag;
  return info;
}

// A destroyed dialog is deleted through Qt's deferred deletion. With no event loop running, those
// events would stay queued, so they are sent by hand; the tests check their QPointer guards after
// this call.
void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(ProgressDialog, InitialState) {
  auto* dialog = new VR_ProgressDiaglog;
  QPointer<VR_ProgressDiaglog> guard(dialog);
  ASSERT_TRUE(dialog->Create());
  EXPECT_EQ(dialog->windowTitle(), Text(9204));
  EXPECT_EQ(dialog->CancelButton()->text(), Text(9323));
  EXPECT_EQ(dialog->TimeText()->text(), Text(9045));
  EXPECT_TRUE(dialog->NameText()->text().isEmpty());
  for (QProgressBar* bar : {dialog->OverallBar(), dialog->PhaseBar()}) {
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->palette().color(QPalette::Highlight), QColor(0, 255, 0));
  }
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(dialog->CancelButton()->isDefault());
  for (int id : {1245, 1243, 1244, 9737, 9739, 9323}) EXPECT_NE(dialog->Control(id), nullptr) << id;
  dialog->DestroyDialog();
  DeleteLater();
  EXPECT_TRUE(guard.isNull());
}

TEST(ProgressDialog, LayoutInDialogUnitsAtBothScales) {
  int widths[2] = {};
  int i = 0;
  for (double scale : {1.0, 1.5}) {
    // The scale has to be set before the dialog is constructed, as the layout is already in place
    // then: the sizes are checked without a Create call.
    hlx::ui::ScopedDpi dpi(scale);
    VR_ProgressDiaglog dialog;
    const hlx::ui::DialogBaseUnits base = hlx::ui::BaseUnitsOf(dialog.font());
    const auto px = [&](int x, int y, int w, int h) {
      return QRect(hlx::ui::DialogUnitsToPixelsX(x, base), hlx::ui::DialogUnitsToPixelsY(y, base),
                   hlx::ui::DialogUnitsToPixelsX(w, base), hlx::ui::DialogUnitsToPixelsY(h, base));
    };
    EXPECT_EQ(dialog.size(), px(0, 0, 289, 137).size()) << scale;
    EXPECT_EQ(dialog.CancelButton()->geometry(), px(201, 111, 50, 19)) << scale;
    EXPECT_EQ(dialog.TimeText()->geometry(), px(34, 60, 150, 8)) << scale;
    EXPECT_EQ(dialog.PhaseBar()->geometry(), px(34, 81, 217, 12)) << scale;
    widths[i++] = dialog.width();
  }
  // Sizes are whole pixels worked out from font units, so the ratio need not be exactly 1.5; 1.35
  // to 1.65 passes.
  EXPECT_NEAR(static_cast<double>(widths[1]) / widths[0], 1.5, 0.15);
}

TEST(ProgressDialog, PhaseTable) {
  // Before each row the dialog shows phase 5 of another clip: phase text
  // 9735, phase bar 30, 2 minutes left, overall 10.
  const QString before = QString::fromStdU16String(VR_ProgressDiaglog::FormatRemainingTime(120000));
  const QString left = QString::fromStdU16String(VR_ProgressDiaglog::FormatRemainingTime(5000));
  struct Row {
    std::uint32_t phase;
    bool flag;
    std::optional<std::uint32_t> phaseText;  // empty: unchanged
    int phaseBar;
    int time;  // 0 text 9045, 1 the remaining time, 2 unchanged
  };
  // Phases 0 and 10 have no entry of their own: name and overall bar still change, the rest keeps
  // the earlier state. Phase 5 follows another phase 5 report, 120000 then 5000, and expects 5
  // seconds at once; moving by a fifth of the gap would have given 97000, about 1 minute.
  const Row rows[] = {
      {1, false, 9734, 0, 0},  {2, false, 9734, 0, 1},  {3, false, 9734, 30, 1}, {4, false, 9735, 30, 0},
      {5, false, 9735, 30, 1}, {6, false, 9735, 70, 2}, {7, false, 9745, 70, 0}, {7, true, 9936, 70, 0},
      {8, false, 9745, 70, 1}, {8, true, 9936, 70, 1},  {9, false, 9745, 100, 1}, {0, false, {}, 30, 2},
      {10, true, {}, 30, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "phase " << row.phase << " flag " << row.flag);
    Owner owner;
    auto* dialog = new VR_ProgressDiaglog;
    QPointer<VR_ProgressDiaglog> guard(dialog);
    owner.video.dialog = dialog;
    dialog->SetOwner(&owner);
    dialog->Create();
    dialog->OnUpdateProgressBar(Info(5, 120000, false, 10, u"earlier"));
    ASSERT_EQ(dialog->PhaseText()->text(), Text(9735));
    ASSERT_EQ(dialog->TimeText()->text(), before);

    EXPECT_EQ(dialog->OnUpdateProgressBar(Info(row.phase, 5000, row.flag, 42, u"C0001")), 0);
    // At phase 9 the finish handler has already destroyed the dialog, yet its widgets can still be
    // read here: the deletion waits for DeleteLater below.
    EXPECT_EQ(dialog->NameText()->text(), QString("C0001"));
    EXPECT_EQ(dialog->OverallBar()->value(), 42);
    EXPECT_EQ(dialog->PhaseText()->text(), row.phaseText ? Text(*row.phaseText) : Text(9735));
    EXPECT_EQ(dialog->PhaseBar()->value(), row.phaseBar);
    const QString time = row.time == 0 ? Text(9045) : row.time == 1 ? left : before;
    EXPECT_EQ(dialog->TimeText()->text(), time);
    EXPECT_EQ(owner.video.finished, row.phase == 9 ? 1 : 0);
    EXPECT_EQ(owner.video.cancels, 0);
    if (row.phase != 9) dialog->DestroyDialog();
    DeleteLater();
    EXPECT_TRUE(guard.isNull());
  }
}

TEST(ProgressDialog, RemainingTimeTexts) {
  struct Case {
    std::uint64_t milliseconds;
    std::uint32_t text;
    std::u16string expected;
  };
  // Units are cut, not rounded: 59999 ms is 59 seconds and 3599999 ms is 59 minutes. From an hour
  // on the text has two numbers, with singular or plural chosen for each: 3660000 ms is 1 hour 1
  // minute, 7260000 ms is 2 hours 1 minute. Zero takes the plural.
  const Case cases[] = {
      {0, 9042, u"About 0 seconds left"},
      {1000, 9990, u"About 1 second left"},
      {59999, 9042, u"About 59 seconds left"},
      {60000, 9991, u"About 1 minute left"},
      {120000, 9043, u"About 2 minutes left"},
      {3599999, 9043, u"About 59 minutes left"},
      {3600000, 9992, u"About 1 hour 0 minutes left"},
      {3660000, 9994, u"About 1 hour 1 minute left"},
      {7260000, 9995, u"About 2 hours 1 minute left"},
      {7320000, 9044, u"About 2 hours 2 minutes left"},
  };
  // The wording is the library's; the numbers are put into its formats.
  ASSERT_EQ(LoadResString(9044), u"About %1 hours %2 minutes left");
  for (const Case& c : cases) {
    EXPECT_EQ(VR_ProgressDiaglog::FormatRemainingTime(c.milliseconds), c.expected) << c.milliseconds;
    // The text of that number, as the library holds it.
    EXPECT_NE(LoadResString(c.text), u"") << c.text;
  }
}

TEST(ProgressDialog, RemainingTimeCountsDownSteadily) {
  // An estimate and the moment it arrives, both in milliseconds; the smoother is told the time, so
  // the test needs no waiting.
  struct Told {
    std::uint64_t estimate;
    std::int64_t at;
  };
  struct Case {
    const char* name;
    std::vector<Told> told;
    std::vector<std::uint64_t> shown;
  };
  // The shown time first counts down by the time passed, then moves a fifth of the way to the new
  // estimate. In leaps, 300000 has become 290000 and a fifth of the 490000 gap gives 388000; ten
  // seconds later 378000 plus 44400 gives 422400. In silence the count-down stops at 0, not at
  // -10000, so a fifth of 60000 gives 12000.
  const Case cases[] = {
      // An estimate that agrees with the count-down is shown as it is.
      {"steady", {{600000, 0}, {590000, 10000}, {580000, 20000}}, {600000, 590000, 580000}},
      // 5, 13, 10 minutes told ten seconds apart: a fifth of each leap.
      {"leaps", {{300000, 0}, {780000, 10000}, {600000, 20000}}, {300000, 388000, 422400}},
      // Long without news: the shown time has counted down to nothing.
      {"silence", {{30000, 0}, {60000, 40000}}, {30000, 12000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One smoother for each case, because Next builds on the value and time of the call before.
    VRRemainingTimeSmoother smoother;
    std::vector<std::uint64_t> shown;
    for (const Told& t : c.told) shown.push_back(smoother.Next(t.estimate, t.at));
    EXPECT_EQ(shown, c.shown);
    smoother.Reset();
    EXPECT_EQ(smoother.Next(777000, 99000), 777000u) << "after a reset the estimate is shown as it is";
  }
}

TEST(ProgressDialog, ExportReportsAreSmoothedAndOtherPhasesStartAfresh) {
  Owner owner;
  auto* dialog = new VR_ProgressDiaglog;
  QPointer<VR_ProgressDiaglog> guard(dialog);
  owner.video.dialog = dialog;
  dialog->SetOwner(&owner);
  dialog->Create();
  const auto shownFor = [&](std::uint32_t phase, std::uint64_t milliseconds) {
    dialog->OnUpdateProgressBar(Info(phase, milliseconds, false, 50, u"C0001"));
    return dialog->TimeText()->text();
  };
  const QString five = QString::fromStdU16String(VR_ProgressDiaglog::FormatRemainingTime(300000));
  EXPECT_EQ(shownFor(8, 300000), five);
  // A leap to 13 minutes moves the line by a fifth of it: 6 minutes.
  EXPECT_EQ(shownFor(8, 780000), QString::fromStdU16String(VR_ProgressDiaglog::FormatRemainingTime(396000)));
  // The stabilisation's estimate is its own.
  EXPECT_EQ(shownFor(5, 780000), QString::fromStdU16String(VR_ProgressDiaglog::FormatRemainingTime(780000)));
  // Returning to phase 8 starts afresh too: had the earlier 396000 been kept, the line would show
  // 376800, still 6 minutes.
  EXPECT_EQ(shownFor(8, 300000), five);
  dialog->DestroyDialog();
  DeleteLater();
  EXPECT_TRUE(guard.isNull());
}

TEST(ProgressDialog, TimeFormatsArePlainText) {
  const std::uint64_t one = 1;
  struct Case {
    std::u16string format;
    bool two;
    std::u16string expected;
  };
  // The first number is 2 throughout and the second, when given, is 1; a null pointer means there
  // is no second. A repeated placeholder is filled each time. A format lacking a place for a
  // number falls back to the bare numbers and loses its words: "%1 only" becomes "2 1".
  const Case cases[] = {
      {u"%2 h %1 min", true, u"1 h 2 min"},
      {u"%1%%2", true, u"2%1"},          // what is put in is not searched again
      {u"%1 and %1", false, u"2 and 2"},
      {u"%s %d", false, u"2"},            // no placeholder: the bare number
      {u"%1 only", true, u"2 1"},         // the second one missing
      {u"", false, u"2"},
      {u"100%", false, u"2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VRFormatTimeText(c.format, 2, c.two ? &one : nullptr), c.expected)
        << std::string(c.format.begin(), c.format.end());
  }
}

TEST(ProgressDialog, NullRecordIsIgnored) {
  VR_ProgressDiaglog dialog;
  dialog.Create();
  // No owner has been set: a phase 5 report needs none.
  dialog.OnUpdateProgressBar(Info(5, 1000, false, 33));
  const QString time = dialog.TimeText()->text();
  EXPECT_EQ(dialog.OnUpdateProgressBar(nullptr), 0);
  EXPECT_EQ(dialog.OverallBar()->value(), 33);
  EXPECT_EQ(dialog.TimeText()->text(), time);
}

TEST(ProgressDialog, KeysAndCloseBox) {
  Owner owner;
  VR_ProgressDiaglog dialog;
  dialog.SetOwner(&owner);
  dialog.Create();
  // Another control that could take the focus.
  auto* other = new QPushButton(QStringLiteral("other"), &dialog);
  other->setGeometry(0, 0, 40, 20);
  dialog.show();
  // hasFocus needs the dialog to be the active window.
  QApplication::setActiveWindow(&dialog);
  dialog.CancelButton()->setFocus();
  QCoreApplication::processEvents();

  // QDialog hides itself on Escape by default; here the key must neither hide the dialog nor ask
  // for a cancel.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(owner.video.cancels, 0);

  for (Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
    QTest::keyClick(dialog.CancelButton(), arrow);
    EXPECT_TRUE(dialog.CancelButton()->hasFocus()) << arrow;
  }
  EXPECT_EQ(owner.video.cancels, 0);

  QTest::keyClick(dialog.CancelButton(), Qt::Key_Return);
  EXPECT_EQ(owner.video.cancels, 1);
  EXPECT_TRUE(dialog.isVisible());

  // close returns false when the close event is refused: the close box counts as a cancel request,
  // and the dialog stays until its controller ends it.
  EXPECT_FALSE(dialog.close());
  EXPECT_EQ(owner.video.cancels, 2);
  EXPECT_TRUE(dialog.isVisible());

  // In image mode the still export's controller hears it.
  owner.mode = 1;
  // The mode is looked up at the click, not when the owner was set, so changing it on an open
  // dialog redirects the call.
  dialog.CancelButton()->click();
  EXPECT_EQ(owner.image.cancels, 1);
  EXPECT_EQ(owner.video.cancels, 2);
  EXPECT_EQ(owner.image.finished + owner.video.finished, 0);
}

TEST(ProgressDialog, LastPhaseEndsTheExportOfTheWorkingMode) {
  for (std::int32_t mode : {0, 1}) {
    Owner owner;
    owner.mode = mode;
    auto* dialog = new VR_ProgressDiaglog;
    QPointer<VR_ProgressDiaglog> guard(dialog);
    // Both controllers know the dialog, so whichever the mode picks can end it.
    owner.video.dialog = dialog;
    owner.image.dialog = dialog;
    dialog->SetOwner(&owner);
    dialog->Create();
    dialog->show();
    dialog->OnUpdateProgressBar(Info(9, 0));
    EXPECT_EQ(owner.video.finished, mode == 1 ? 0 : 1);
    EXPECT_EQ(owner.image.finished, mode == 1 ? 1 : 0);
    EXPECT_FALSE(dialog->isVisible());
    DeleteLater();
    EXPECT_TRUE(guard.isNull()) << mode;
  }
}

TEST(ProgressDialog, PostedRecordsReachTheDialog) {
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);
  {
    VR_ProgressDiaglog dialog;
    dialog.Create();
    ASSERT_NE(dialog.WindowId(), hlx::ui::kNoWindow);
    // The payload carries the record's ownership into the queue; the dialog shows it once
    // processEvents has run.
    EXPECT_TRUE(poster->Post(dialog.WindowId(), kVRMsgExportProgress, 0, 0,
                             hlx::ui::Payload(Info(8, 61000, false, 64, u"C0002"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.NameText()->text(), QString("C0002"));
    EXPECT_EQ(dialog.OverallBar()->value(), 64);
    EXPECT_EQ(dialog.PhaseBar()->value(), 70);
  }
  // Posted to a dialog that has gone: dropped with its record.
  hlx::ui::WindowId gone = hlx::ui::kNoWindow;
  {
    VR_ProgressDiaglog dialog;
    dialog.Create();
    gone = dialog.WindowId();
  }
  // The id outlives its dialog, and Post answers false because no window has it any more.
  EXPECT_FALSE(poster->Post(gone, kVRMsgExportProgress, 0, 0, hlx::ui::Payload(Info(8, 1000))));
  QCoreApplication::processEvents();
  // Taken out again so that later tests do not post through it.
  hlx::ui::SetMessagePoster(nullptr);
}

TEST(ProgressDialog, ALeftoverDialogGoesButForeignWindowsStay) {
  // It carries the dialog's own title, so telling a leftover by its title alone would close this
  // window too.
  QWidget foreign;
  foreign.setWindowTitle(Text(9204));
  foreign.show();
  auto* first = new VR_ProgressDiaglog;
  QPointer<VR_ProgressDiaglog> firstGuard(first);
  first->Create();
  first->show();
  auto* second = new VR_ProgressDiaglog;
  QPointer<VR_ProgressDiaglog> secondGuard(second);
  // Creating the second dialog hides the first at once; the first object itself goes with the
  // deferred deletions.
  second->Create();
  EXPECT_FALSE(first->isVisible());
  DeleteLater();
  EXPECT_TRUE(firstGuard.isNull());
  EXPECT_FALSE(secondGuard.isNull());
  EXPECT_TRUE(foreign.isVisible());
  EXPECT_EQ(foreign.windowTitle(), Text(9204));
  second->DestroyDialog();
  DeleteLater();
  EXPECT_TRUE(secondGuard.isNull());
}

TEST(ProgressDialog, AWindowWhoseDialogALaterExportRemovedLetsItGo) {
  Owner owner;
  VRExportVideoProgressWindow first;
  ASSERT_TRUE(first.Create(&owner));
  first.ShowCentred();
  VRExportVideoProgressWindow second;
  ASSERT_TRUE(second.Create(&owner));
  second.ShowCentred();
  // Frees the first dialog now, so that the calls on first below run when its dialog no longer
  // exists.
  DeleteLater();
  // The first window's dialog is gone: nothing it is asked reaches it.
  first.Update(Info(1, 1000));
  first.ShowCentred();
  first.Destroy();
  int shown = 0;
  // Counting the visible dialogs shows that the calls on first neither brought one back nor closed
  // the second's.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (dynamic_cast<VR_ProgressDiaglog*>(widget) != nullptr && widget->isVisible()) ++shown;
  EXPECT_EQ(shown, 1);
  second.Destroy();
  DeleteLater();
}

}  // namespace
