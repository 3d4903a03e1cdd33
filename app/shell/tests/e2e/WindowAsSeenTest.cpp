// The window as a person sees it, at the first start size and (run again by
// ctest with QT_SCALE_FACTOR=1.5) at one and a half times the size: the
// program's own start-up inside this process under a private X server,
// home and settings, driven with QTest events through its real windows,
// each step kept as a screenshot in build/e2e/shots/ named after the scale.
//  - the "Parallax correction" check box keeps its label after 2D -> 3D in
//    image mode, the text whole inside its field;
//  - a clip that cannot be stabilised says why on the dimmed switch;
//  - quick arrow-key presses on a slider each count;
//  - quick frame-step clicks each count, the picture ending on their frame;
//  - a trimmed clip selected again opens at its in-mark;
//  - the export dialog's folder can be typed, a typed folder that cannot
//    be used is refused with message 15, a usable one receives the export;
//    under the export and progress dialogs the settings pane stays drawn
//    (not black, its texts shown) and takes no click;
//  - Help and Processing commands that find nothing to start them with say
//    so with message 39.
// The cases share one program, in order: one program a process (the
// process-wide player keeps the windows of the first program it served).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/tests/e2e/ProgramWindows.h"
#include "app/shell/tests/e2e/EndToEndSupport.h"
#include "app/exportui/VR_ProgressDiaglog.h"
#include "app/exportui/VR_UI_ExportVideo.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/panels/CDlgScrollable.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/VRHeaderPanel.h"
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/program/HalvistaProgram.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/controllers/VRMenuController.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseButton.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRSlider.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRMessageTable.h"
#include "platform/ui/Poster.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Texts in the failure reports as text.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using hlx::e2e::Shell;
using hlx::e2e::WaitFor;

// "1" or "1.5": the scale this run draws at, in the shots' names.
std::string ScaleName() {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  return scale != nullptr && *scale != '\0' ? scale : "1";
}

const fs::path kRoot = hlx::e2e::WorkingRoot();
const fs::path kClips = kRoot / "clips";
const fs::path kShots = fs::path(HLX_E2E_DIR) / "shots";

template <typename T>
T* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<T*>(w); found != nullptr && w->isVisible()) return found;
  return nullptr;
}

// The text message `number` of the table shows.
QString MessageText(int number) {
  const MessageTableEntry* entry = FindMessageEntry(number);
  return entry ? QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(entry->textId))) : QString();
}

// A screenshot of the whole screen, kept as window-<name>-<scale>.png.
QImage Shot(const std::string& name) {
  return hlx::e2e::ScreenShot(kShots, "window-" + name + "-" + ScaleName());
}

// A widget's place in a screenshot, in the shot's own pixels.
QRect InShot(const QImage& shot, const QWidget* w) {
  const double ratio = static_cast<double>(shot.width()) / QGuiApplication::primaryScreen()->geometry().width();
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  return QRect(QPoint(static_cast<int>(origin.x() * ratio), static_cast<int>(origin.y() * ratio)),
               QSize(static_cast<int>(w->width() * ratio), static_cast<int>(w->height() * ratio)))
      .intersected(shot.rect());
}

// The share of a rectangle's pixels that are black or nearly (every
// channel below 28; the pane's own ground is 64 grey).
double BlackShare(const QImage& shot, const QRect& area) {
  long black = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2, ++all) {
      const QRgb c = shot.pixel(x, y);
      if (qRed(c) < 28 && qGreen(c) < 28 && qBlue(c) < 28) ++black;
    }
  return all > 0 ? static_cast<double>(black) / static_cast<double>(all) : 1.0;
}

// Counts the mouse presses a widget receives.
struct PressCount : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++count;
    return false;
  }
};

// Answers every message dialog as it appears with its first button,
// keeping its text and a shot named message-<n>.
struct MessageWatch {
  MessageWatch() {
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* message = FindTopLevel<VRMessageDialog>();
      if (message == nullptr) return;
      timer.stop();
      (void)QTest::qWaitForWindowExposed(message);
      QTest::qWait(150);
      message->repaint();
      Shot("message-" + std::to_string(texts.size() + 1));
      texts.push_back(message->MessageText());
      QTest::mouseClick(message->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
      timer.start();
    });
    timer.start();
  }
  // The texts shown since the watch had `from` of them.
  std::vector<QString> Since(std::size_t from) const {
    return std::vector<QString>(texts.begin() + static_cast<std::ptrdiff_t>(std::min(from, texts.size())),
                                texts.end());
  }
  QTimer timer;
  std::vector<QString> texts;
};

// Chooses a menu entry as a person does: a click on its menu's title in
// the menu bar, then one on the entry in the menu that opens. False when
// the entry is in none of the bar's menus or its menu does not open.
bool ChooseFromMenuBar(QMainWindow* window, QAction* action) {
  QMenuBar* bar = window->menuBar();
  for (QAction* title : bar->actions()) {
    QMenu* menu = title->menu();
    if (menu == nullptr || !menu->actions().contains(action)) continue;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    if (!WaitFor([&] { return menu->isVisible(); }, 5s) || !QTest::qWaitForWindowExposed(menu)) return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    return true;
  }
  return false;
}

class WindowAsSeen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::error_code ec;
    for (const fs::path& p : {kClips, kShots, kRoot / "instance", kRoot / "no-programs"}) fs::create_directories(p);
    // A maker's movie that cannot be stabilised (it carries no data the
    // stabiliser can use) and a still.
    hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape();
    std::string error;
    const std::string made = hlx::testmovies::MakeClip(shape, &error);
    ASSERT_FALSE(made.empty()) << error;
    fs::copy_file(made, kClips / "A001.MP4", fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(hlx::testfisheye::WriteFisheyeStill((kClips / "STILL001.JPG").string()));
    bool registered = false;
    const std::string registration =
        Shell(std::string(HLX_BIN_DIR) + "/RegisterComServer '" + HLX_BIN_DIR + "/libTVRFlts.so'", &registered);
    ASSERT_TRUE(registered) << registration;

    poster_ = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster_);
    VRRegisterProgramPanes();
    CHalvistaOptions options = VRProgramOptions(poster_);
    options.instanceFolder = (kRoot / "instance").string();
    program_ = new CHalvista(std::move(options));
    messages_ = new MessageWatch;
    ASSERT_TRUE(program_->InitInstance({kClips.u16string()}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program_->Frame()));
    ASSERT_TRUE(WaitFor([] { return program_->Model()->categorizeListModel->listMP4.size() == 1; }, 30s))
        << "the movie is not listed";
  }

  static void TearDownTestSuite() {
    delete messages_;
    messages_ = nullptr;
    if (program_ != nullptr) {
      hlx::e2e::CloseTheFrame(*program_);
      delete program_;
      program_ = nullptr;
    }
    VRSetMainWindowPoster(nullptr);
    hlx::ui::SetMessagePoster(nullptr);
  }

  void SetUp() override { ASSERT_NE(program_, nullptr) << "the program did not start"; }

  static AppModel& App() { return *program_->Model(); }
  static VRMainFrame* Frame() { return program_->Frame(); }
  static VRCategoryListPanel* ClipList() {
    return dynamic_cast<VRCategoryListPanel*>(Frame()->Pane(VRFramePane::CategoryList));
  }
  static VRHeaderPanel* Header() { return dynamic_cast<VRHeaderPanel*>(Frame()->Pane(VRFramePane::Header)); }
  static VRSettingPanel* SettingPane() { return dynamic_cast<VRSettingPanel*>(Frame()->Pane(VRFramePane::Setting)); }
  static CDlgScrollable* Settings() { return SettingPane() ? SettingPane()->Content() : nullptr; }
  static VRViewControlPanel* ViewBar() {
    return dynamic_cast<VRViewControlPanel*>(Frame()->Pane(VRFramePane::ViewControl));
  }
  // The frame the player shows, or -1.
  static std::int64_t PlayerFrame() {
    std::int64_t current = -1, stop = 0;
    if (hlx::playback::VRPlayer::GetInstance().GetPositions(current, stop) < 0) return -1;
    return current;
  }

  static QPoint CellCentre(int index) {
    return hlx::e2e::ClipCellCentre(ClipList(), index);
  }

  static bool SwitchMode(std::int32_t mode) {
    if (App().CurrentMode == mode) return true;
    QTest::mouseClick(Header()->Control(mode == kVRVideoMode ? kVRIdHeaderVideoMode : kVRIdHeaderImageMode),
                      Qt::LeftButton);
    return WaitFor([mode] { return App().CurrentMode == mode; }, 20s);
  }

  // The first clip of the mode's list clicked in its cell.
  static bool ClickTheFirstCell() {
    if (!WaitFor([] { return !CellCentre(0).isNull(); }, 10s)) return false;
    if (App().categorizeListModel->fileSelectedIndex != 0)
      QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
    return WaitFor([] { return App().categorizeListModel->fileSelectedIndex == 0; }, 10s);
  }

  // The movie selected and opened (its settings apply to the open clip).
  static bool OpenTheMovie() {
    if (!SwitchMode(kVRVideoMode) || !ClickTheFirstCell()) return false;
    auto& player = hlx::playback::VRPlayer::GetInstance();
    return WaitFor([&] { return App().currentClip.GetFullPath() == u"A001.MP4" && !App().RequireVideo &&
                                player.HasGraph() && !App().IsCalibCalculating; },
                   120s);
  }

  // A rectangle of the screen in a shot's own pixels.
  static QRect ScreenRectInShot(const QImage& shot, const QRect& global) {
    const double ratio = static_cast<double>(shot.width()) / QGuiApplication::primaryScreen()->geometry().width();
    return QRect(static_cast<int>(global.x() * ratio), static_cast<int>(global.y() * ratio),
                 static_cast<int>(global.width() * ratio), static_cast<int>(global.height() * ratio))
        .intersected(shot.rect());
  }

  // The share of black in the part of the settings pane that `dialog`
  // leaves uncovered (the dialogs open over the window's middle).
  static double PaneBlackBeside(const QImage& shot, const QRect& pane, const QWidget* dialog) {
    QRect open = ScreenRectInShot(shot, pane);
    const QRect covered = InShot(shot, dialog);
    if (covered.intersects(open) && covered.left() > open.left()) open.setRight(covered.left() - 1);
    if (covered.intersects(open) && covered.right() < open.right()) open.setLeft(covered.right() + 1);
    return BlackShare(shot, open);
  }

  // The share of the settings pane's uncovered part that shows its
  // texts and marks (light pixels): a drawn pane has some, its dark ground
  // alone none.
  static double PaneLightBeside(const QImage& shot, const QRect& pane, const QWidget* dialog) {
    QRect open = ScreenRectInShot(shot, pane);
    const QRect covered = InShot(shot, dialog);
    if (covered.intersects(open) && covered.left() > open.left()) open.setRight(covered.left() - 1);
    if (covered.intersects(open) && covered.right() < open.right()) open.setLeft(covered.right() + 1);
    long light = 0, all = 0;
    for (int y = open.top(); y <= open.bottom(); y += 2)
      for (int x = open.left(); x <= open.right(); x += 2, ++all) light += qGray(shot.pixel(x, y)) > 150;
    return all > 0 ? static_cast<double>(light) / static_cast<double>(all) : 0.0;
  }

  // A check box of the settings pane that takes input and is in sight.
  static BaseButton* ACheckBoxInSight() {
    const QRect sight(Settings()->mapToGlobal(QPoint(0, 0)), Settings()->size());
    for (const std::int32_t id : {9635, 1236, 9927, 9929, 9506, 9703}) {
      auto* box = dynamic_cast<BaseButton*>(Settings()->Control(id));
      if (box == nullptr || !box->isVisible() || !box->isEnabled()) continue;
      if (sight.contains(QRect(box->mapToGlobal(QPoint(0, 0)), box->size()))) return box;
    }
    return nullptr;
  }

  // A click on `control` as the window system brings it to the frame's
  // window, so a modal dialog blocks it as it blocks the user's.
  static void ClickThroughTheWindow(QWidget* control) {
    QWindow* window = Frame()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      window->mapFromGlobal(control->mapToGlobal(control->rect().center())));
  }

  static inline std::shared_ptr<hlx::ui::Poster> poster_;
  static inline CHalvista* program_ = nullptr;
  static inline MessageWatch* messages_ = nullptr;
};

TEST_F(WindowAsSeen, TheFirstStartHasItsDesignedSize) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under an X server";
  EXPECT_EQ(Frame()->size(), QSize(1038, 679));
  Shot("0-first-start");
}

TEST_F(WindowAsSeen, AClipThatCannotBeStabilisedSaysWhyOnTheSwitch) {
  ASSERT_TRUE(OpenTheMovie()) << "the movie did not open";
  QTest::qWait(500);
  EXPECT_EQ(App().categorizeListModel->listMP4.at(0).stabStatus, -2)
      << "the fixture is a clip that cannot be stabilised";
  QWidget* stabilisation = Settings()->Control(9702);
  ASSERT_NE(stabilisation, nullptr);
  ASSERT_TRUE(stabilisation->isVisible());
  EXPECT_FALSE(stabilisation->isEnabled());
  // The pointer rests on the dimmed switch; the tooltip request the
  // application makes of a resting pointer is made here when the X
  // server's pointer did not make it.
  Frame()->activateWindow();
  QTest::mouseMove(stabilisation, stabilisation->rect().center());
  if (!WaitFor([] { return QToolTip::isVisible(); }, 3s)) {
    const QPoint at = stabilisation->rect().center();
    QHelpEvent request(QEvent::ToolTip, at, stabilisation->mapToGlobal(at));
    QApplication::sendEvent(stabilisation, &request);
  }
  const bool shown = WaitFor([] { return QToolTip::isVisible(); }, 5s);
  QTest::qWait(200);
  Shot("2-stabilisation-tooltip");
  ASSERT_TRUE(shown) << "no tooltip on the dimmed stabilisation switch";
  EXPECT_EQ(QToolTip::text(), QString::fromStdU16String(LoadResString(9761)));
  EXPECT_FALSE(QToolTip::text().isEmpty());
  QToolTip::hideText();
  QTest::mouseMove(Frame(), QPoint(5, 5));
}

TEST_F(WindowAsSeen, EveryQuickArrowKeyPressOnASliderCounts) {
  ASSERT_TRUE(OpenTheMovie()) << "the movie did not open";
  QWidget* roll = Settings()->Control(1204);
  ASSERT_NE(roll, nullptr);
  ASSERT_TRUE(WaitFor([&] { return roll->isEnabled(); }, 10s)) << "the roll slider stays disabled";
  // The pane scrolled down a page so the roll row is in sight.
  Settings()->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QTest::qWait(200);
  const std::int32_t before = App().settingModel->RollValue;
  roll->setFocus(Qt::TabFocusReason);
  // Twenty presses as fast as the events can be made, nothing served
  // between them.
  for (int i = 0; i < 20; ++i) QTest::keyClick(roll, Qt::Key_Right);
  QTest::qWait(500);
  Shot("3-roll-after-20-presses");
  EXPECT_EQ(App().settingModel->RollValue, before + 20) << "each press is one step of 0.1";
  auto* edit = dynamic_cast<QLineEdit*>(Settings()->Control(1207));
  ASSERT_NE(edit, nullptr);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%.1f", (before + 20) / 10.0);
  EXPECT_EQ(edit->text().toStdString(), expected);
  // And back with the left arrow, as fast.
  for (int i = 0; i < 20; ++i) QTest::keyClick(roll, Qt::Key_Left);
  QTest::qWait(500);
  EXPECT_EQ(App().settingModel->RollValue, before);
  // Through the X server, as a keyboard sends them (where the X server's
  // key tool is installed).
  if (!hlx::testtools::HaveTool("xdotool")) return;
  Frame()->activateWindow();
  roll->setFocus(Qt::TabFocusReason);
  QTest::qWait(300);
  std::string keys;
  for (int i = 0; i < 20; ++i) keys += " Right";
  Shell("xdotool key --delay 15" + keys + " >/dev/null 2>&1 &");
  WaitFor([&] { return App().settingModel->RollValue == before + 20; }, 10s);
  QTest::qWait(500);
  Shot("3b-roll-after-20-x-presses");
  EXPECT_EQ(App().settingModel->RollValue, before + 20) << "each key of the X server is one step";
}

TEST_F(WindowAsSeen, QuickFrameStepClicksAllCountAndThePictureFollows) {
  ASSERT_TRUE(OpenTheMovie()) << "the movie did not open";
  QWidget* forward = ViewBar()->Control(kVRIdForward);
  QWidget* back = ViewBar()->Control(kVRIdBackward);
  QWidget* toStart = ViewBar()->Control(kVRIdMoveFront);
  ASSERT_TRUE(forward && back && toStart);
  ASSERT_TRUE(WaitFor([&] { return forward->isEnabled(); }, 10s));
  QTest::mouseClick(toStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return PlayerFrame() == 0; }, 10s));
  // Four clicks as fast as the events can be made, then one back.
  for (int i = 0; i < 4; ++i) QTest::mouseClick(forward, Qt::LeftButton);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([] { return PlayerFrame() == 3 && App().viewModel->SliderVidPosition == 3; }, 10s))
      << "the player shows frame " << PlayerFrame();
  QTest::qWait(500);
  Shot("5-after-quick-steps");
  EXPECT_EQ(PlayerFrame(), 3);
  EXPECT_EQ(ViewBar()->m_sldPosition->GetPosition(), 3);
  EXPECT_EQ(App().viewModel->VideoState, 1);
  QTest::mouseClick(toStart, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([] { return PlayerFrame() == 0; }, 10s));
}

TEST_F(WindowAsSeen, ATrimmedClipSelectedAgainOpensAtItsInMark) {
  ASSERT_TRUE(OpenTheMovie()) << "the movie did not open";
  QWidget* forward = ViewBar()->Control(kVRIdForward);
  QWidget* toStart = ViewBar()->Control(kVRIdMoveFront);
  QWidget* in = ViewBar()->Control(kVRIdIn);
  ASSERT_TRUE(forward && toStart && in);
  ASSERT_TRUE(WaitFor([&] { return forward->isEnabled(); }, 10s));
  QTest::mouseClick(toStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return PlayerFrame() == 0; }, 10s));
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(forward, Qt::LeftButton);
    const std::int64_t want = i + 1;
    ASSERT_TRUE(WaitFor([want] { return App().viewModel->SliderVidPosition == want; }, 10s));
  }
  QTest::mouseClick(in, Qt::LeftButton);
  ASSERT_EQ(App().viewModel->inFrame, 2);
  // Away to the still and back: the clip's settings are saved, then read
  // again when it is selected.
  ASSERT_TRUE(SwitchMode(kVRImageMode));
  ASSERT_TRUE(ClickTheFirstCell());
  ASSERT_TRUE(SwitchMode(kVRVideoMode));
  // The mode's list is drawn again first; the click goes to its cell.
  ASSERT_TRUE(WaitFor([] { return App().categorizeListModel->listMP4.size() == 1; }, 20s));
  QTest::qWait(1000);
  ASSERT_TRUE(OpenTheMovie()) << "the movie did not open again: selected "
                               << App().categorizeListModel->fileSelectedIndex << ", loading " << App().RequireVideo
                               << ", graph " << hlx::playback::VRPlayer::GetInstance().HasGraph() << ", calibrating "
                               << App().IsCalibCalculating;
  EXPECT_EQ(App().viewModel->inFrame, 2) << "the trim was not restored";
  EXPECT_TRUE(WaitFor([] { return PlayerFrame() == 2 && App().viewModel->SliderVidPosition == 2; }, 10s))
      << "the player shows frame " << PlayerFrame();
  QTest::qWait(500);
  Shot("6-trimmed-clip-selected-again");
  EXPECT_EQ(ViewBar()->m_sldPosition->GetPosition(), 2);
  // The trim taken away again for the cases after this one.
  QTest::mouseClick(toStart, Qt::LeftButton);
  QTest::mouseClick(toStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return PlayerFrame() == 0 && App().viewModel->SliderVidPosition == 0; }, 10s));
  QTest::mouseClick(in, Qt::LeftButton);
  EXPECT_EQ(App().viewModel->inFrame, 0);
}

TEST_F(WindowAsSeen, ATypedExportFolderIsCheckedAndTheSettingsPaneStaysDrawnUnderTheDialogs) {
  ASSERT_TRUE(OpenTheMovie()) << "the movie did not open";
  const fs::path typed = kRoot / "typed export";
  fs::create_directories(typed);
  const std::size_t before = messages_->texts.size();
  const QRect pane = QRect(SettingPane()->mapToGlobal(QPoint(0, 0)), SettingPane()->size());
  bool driven = false, progressSeen = false;
  double paneUnderDialog = 1, paneUnderProgress = 1, lightUnderDialog = 0, lightUnderProgress = 0;
  bool dialogIsModal = false, progressIsModal = false;
  // A check box of the pane, clicked under the export dialog: its state
  // stays.
  BaseButton* box = ACheckBoxInSight();
  ASSERT_NE(box, nullptr) << "no check box of the settings pane takes input";
  const bool boxBefore = box->IsCheckedState();
  bool boxUnderDialog = boxBefore;
  PressCount presses;
  box->installEventFilter(&presses);
  int pressesUnderDialog = -1;
  std::string why;
  QTimer progressWatch;
  progressWatch.setInterval(30);
  QObject::connect(&progressWatch, &QTimer::timeout, [&] {
    auto* progress = FindTopLevel<VR_ProgressDiaglog>();
    if (progress == nullptr || progressSeen) return;
    progressSeen = true;
    progress->repaint();
    QTest::qWait(100);
    const QImage shot = Shot("4d-progress");
    paneUnderProgress = PaneBlackBeside(shot, pane, progress);
    lightUnderProgress = PaneLightBeside(shot, pane, progress);
    progressIsModal = QApplication::activeModalWidget() == progress;
  });
  QTimer::singleShot(0, [&] {
    VR_UI_ExportVideo* dialog = nullptr;
    if (!WaitFor([&] { return (dialog = FindTopLevel<VR_UI_ExportVideo>()) != nullptr; }, 10s)) {
      why = "the export dialog did not open";
      return;
    }
    (void)QTest::qWaitForWindowExposed(dialog);
    dialog->activateWindow();
    QTest::qWait(300);
    const QImage shot = Shot("4a-export-dialog");
    paneUnderDialog = PaneBlackBeside(shot, pane, dialog);
    lightUnderDialog = PaneLightBeside(shot, pane, dialog);
    dialogIsModal = QApplication::activeModalWidget() == dialog;
    ClickThroughTheWindow(box);
    QTest::qWait(300);
    boxUnderDialog = box->IsCheckedState();
    pressesUnderDialog = presses.count;
    QLineEdit* folder = dialog->FolderEdit();
    if (!folder->isEnabled()) {
      why = "the folder field cannot be typed into";
      dialog->CancelButton()->click();
      return;
    }
    const auto typeFolder = [&](const QString& text) {
      QTest::mouseClick(folder, Qt::LeftButton);
      QTest::keyClick(folder, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(folder, Qt::Key_Delete);
      QTest::keyClicks(folder, text);
    };
    // A folder that does not exist: refused with message 15, the dialog
    // stays.
    typeFolder(QString::fromStdString((kRoot / "no such folder").string()));
    QTest::qWait(100);
    Shot("4b-typed-folder");
    QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
    if (!WaitFor([&] { return messages_->texts.size() > before; }, 20s)) {
      why = "no message for a typed folder that does not exist";
      dialog->CancelButton()->click();
      return;
    }
    QTest::qWait(300);
    if (FindTopLevel<VR_UI_ExportVideo>() != dialog) {
      why = "the dialog did not stay after the refused folder";
      return;
    }
    // A usable folder, typed.
    typeFolder(QString::fromStdString(typed.string()));
    QTest::qWait(100);
    Shot("4c-typed-usable-folder");
    progressWatch.start();
    QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
    driven = true;
  });
  QTest::mouseClick(SettingPane()->ExportButton(), Qt::LeftButton);
  ASSERT_TRUE(why.empty()) << why;
  ASSERT_TRUE(driven);
  ASSERT_TRUE(WaitFor([&] { return !messages_->Since(before).empty() && messages_->texts.back() == MessageText(21); },
                      240s))
      << "the export did not end";
  progressWatch.stop();
  QTest::qWait(300);
  Shot("4e-after-export");
  const std::vector<QString> shown = messages_->Since(before);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], MessageText(15)) << "a folder that does not exist is refused";
  EXPECT_TRUE(fs::exists(typed / "A001.vr.MP4")) << "the export went into the typed folder";
  EXPECT_EQ(QString::fromStdU16String(App().exportVideoModel->VideoSelecFolder).toStdString(), typed.string());
  EXPECT_TRUE(progressSeen);
  // The settings pane stays drawn under both dialogs (hidden, the
  // splitter's dark ground showed in its place, all of it black), and the
  // modal dialogs keep it from input.
  RecordProperty("pane_black_under_export_dialog", std::to_string(paneUnderDialog));
  RecordProperty("pane_black_under_progress_dialog", std::to_string(paneUnderProgress));
  EXPECT_LT(paneUnderDialog, 0.5) << "the settings pane is black under the export dialog";
  EXPECT_LT(paneUnderProgress, 0.5) << "the settings pane is black under the progress dialog";
  EXPECT_GT(lightUnderDialog, 0.005) << "the settings pane's texts are not drawn under the export dialog";
  EXPECT_GT(lightUnderProgress, 0.005) << "the settings pane's texts are not drawn under the progress dialog";
  EXPECT_TRUE(dialogIsModal);
  EXPECT_TRUE(progressIsModal);
  EXPECT_EQ(pressesUnderDialog, 0) << "a click on the settings pane went through the export dialog";
  EXPECT_EQ(boxUnderDialog, boxBefore);
  // Once the dialogs are gone the same click reaches the check box (so the
  // one above could have), and its state is put back.
  ClickThroughTheWindow(box);
  QTest::qWait(300);
  EXPECT_EQ(presses.count, 1) << "the click does not reach the pane";
  if (box->IsCheckedState() != boxBefore) ClickThroughTheWindow(box);
  EXPECT_TRUE(WaitFor([&] { return box->IsCheckedState() == boxBefore; }, 5s));
}

TEST_F(WindowAsSeen, HelpAndProcessingCommandsWithNothingToStartThemSaySo) {
  // No program that opens files or pages (no desktop, no launcher on the
  // path), no updater beside the program and no survey program set.
  struct PathBack {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ~PathBack() { ::setenv("PATH", path.c_str(), 1); }
  } pathBack;
  ::setenv("PATH", (kRoot / "no-programs").c_str(), 1);
  ::unsetenv("XDG_CURRENT_DESKTOP");
  ::unsetenv("DESKTOP_SESSION");
  program_->Control()->menuController->programFolder = (kRoot / "no-programs").u16string();
  struct Case {
    std::uint32_t command;
    const char* name;
  };
  for (const Case c : {Case{kVRCmdSurveyConsent, "usage survey"}, Case{kVRCmdUpdater, "check for updates"},
                       Case{kVRCmdLocalDocuments, "local documents"}, Case{kVRCmdManual, "web manual"}}) {
    const std::size_t before = messages_->texts.size();
    QAction* action = Frame()->Action(c.command);
    ASSERT_NE(action, nullptr) << c.name;
    // The menus set their entries' states as they open.
    Frame()->UpdateMenuStates();
    EXPECT_TRUE(action->isEnabled()) << c.name;
    ASSERT_TRUE(ChooseFromMenuBar(Frame(), action)) << c.name;
    // At once: the watch itself takes a few tenths of a second to see and
    // answer the message.
    EXPECT_TRUE(WaitFor([&] { return messages_->texts.size() > before; }, 2s)) << c.name << " shows nothing at once";
    // Whatever came late is answered before the next command.
    WaitFor([&] { return messages_->texts.size() > before; }, 10s);
    EXPECT_EQ(messages_->Since(before), std::vector<QString>{MessageText(39)}) << c.name;
  }

  // The desktop's opener on the path, finding no program for the file: as
  // xdg-open does on a desktop without one, it ends with status 3.
  const fs::path failing = kRoot / "failing-opener";
  fs::create_directories(failing);
  {
    std::ofstream script(failing / "xdg-open");
    script << "#!/bin/sh\nexit 3\n";
  }
  fs::permissions(failing / "xdg-open", fs::perms::owner_all);
  ::setenv("PATH", failing.c_str(), 1);
  for (const Case c : {Case{kVRCmdLocalDocuments, "local documents"}, Case{kVRCmdManual, "web manual"}}) {
    const std::size_t before = messages_->texts.size();
    QAction* action = Frame()->Action(c.command);
    ASSERT_NE(action, nullptr) << c.name;
    Frame()->UpdateMenuStates();
    ASSERT_TRUE(ChooseFromMenuBar(Frame(), action)) << c.name;
    EXPECT_TRUE(WaitFor([&] { return messages_->texts.size() > before; }, 2s))
        << c.name << " with an opener that opens nothing shows nothing at once";
    WaitFor([&] { return messages_->texts.size() > before; }, 10s);
    EXPECT_EQ(messages_->Since(before), std::vector<QString>{MessageText(39)}) << c.name;
  }
}

// Last: the still's lens calibration may still run when it ends.
TEST_F(WindowAsSeen, TheParallaxCheckBoxKeepsItsLabelAfter2DTo3DInImageMode) {
  const std::size_t before = messages_->texts.size();
  ASSERT_TRUE(SwitchMode(kVRImageMode)) << "image mode";
  // The still selected, then the 2D clips and back to the 3D ones.
  ASSERT_TRUE(ClickTheFirstCell()) << "the still is not selected";
  QTest::qWait(1000);
  Shot("1a-image-mode-still");
  QTest::mouseClick(ClipList()->Tab(kVRIdTabFormat2D), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return App().categorizeListModel->Is2DFormat; }, 10s)) << "2D clips";
  QTest::qWait(500);
  Shot("1b-image-mode-2d");
  QTest::mouseClick(ClipList()->Tab(kVRIdTabFormat3D), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return !App().categorizeListModel->Is2DFormat; }, 10s)) << "3D clips";
  QTest::qWait(500);
  const QImage shot = Shot("1c-image-mode-back-to-3d");

  QWidget* box = Settings()->Control(1236);
  auto* label = dynamic_cast<QLabel*>(Settings()->Control(9305));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(box->isVisible()) << "the check box";
  EXPECT_TRUE(label->isVisible()) << "the check box's label";
  EXPECT_EQ(label->text(), QString::fromStdU16String(LoadResString(9305)));
  // The text whole inside its field, the field beside its box inside the
  // pane.
  const QRect text = QFontMetrics(label->font()).boundingRect(label->text());
  EXPECT_LE(text.width(), label->width());
  EXPECT_LE(text.height(), label->height());
  EXPECT_GE(label->x(), box->x() + box->width());
  EXPECT_TRUE(Settings()->rect().contains(label->geometry())) << "inside the pane";
  // Drawn: the label's field holds the light pixels of its text.
  const QRect field = InShot(shot, label);
  int light = 0;
  for (int y = field.top(); y <= field.bottom(); ++y)
    for (int x = field.left(); x <= field.right(); ++x)
      if (qGray(shot.pixel(x, y)) > 110) ++light;
  EXPECT_GT(light, 40) << "no text drawn in the label's field";
  EXPECT_EQ(messages_->Since(before), std::vector<QString>{});
}

}  // namespace

int main(int argc, char** argv) {
  // A private home and settings, fresh for a first start, before anything
  // reads them.
  hlx::e2e::UsePrivateHome(kRoot);
  return hlx::e2e::RunTestsWithApplication(argc, argv);
}
