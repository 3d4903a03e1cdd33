// The whole program, from a folder of two clips to exported files: the
// program's own start-up runs inside this process (as build/bin/Halvista
// <folder> runs it), under a private X server, home and settings, and the
// real windows are driven with QTest events. A screenshot is kept after
// each step in build/e2e/shots/; the exported files are judged by ffprobe,
// ffmpeg and xmllint.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/program/HalvistaProgram.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/ui/Poster.h"
#include "tests/support/movies/MakerClips.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hlx::e2e::Shell;
using hlx::e2e::TerminalCapture;
using hlx::e2e::TypeFolderInto;
using hlx::e2e::WaitFor;

const fs::path kRoot = hlx::e2e::WorkingRoot();
const fs::path kClips = kRoot / "clips";
const fs::path kShots = fs::path(HLX_E2E_DIR) / "shots";
const fs::path kExport = kRoot / "export";

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

QImage Shot(const std::string& name) { return hlx::e2e::ScreenShot(kShots, name); }

// Distinct colours in a rectangle of a shot (in steps, to stay fast).
int DistinctColours(const QImage& shot, const QRect& area) {
  std::vector<QRgb> seen;
  for (int y = area.top(); y <= area.bottom(); y += 3)
    for (int x = area.left(); x <= area.right(); x += 3) {
      const QRgb c = shot.pixel(x, y) & 0xF0F0F0;
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      if (seen.size() > 64) return 64;
    }
  return static_cast<int>(seen.size());
}

// Rows of a rectangle that are thin horizontal lines: most of the row one
// colour that differs from the rows two above and two below.
int HorizontalLines(const QImage& shot, const QRect& area) {
  int lines = 0;
  bool previous = false;
  for (int y = area.top() + 2; y <= area.bottom() - 2; ++y) {
    int same = 0, total = 0;
    const QRgb c = shot.pixel(area.center().x(), y);
    for (int x = area.left() + 12; x <= area.right() - 12; x += 2) {
      ++total;
      if (shot.pixel(x, y) == c && shot.pixel(x, y - 2) != c && shot.pixel(x, y + 2) != c) ++same;
    }
    const bool line = total > 0 && same * 10 >= total * 8;
    if (line && !previous) ++lines;
    previous = line;
  }
  return lines;
}

// Pixels of a rectangle that are plainly green.
int GreenPixels(const QImage& shot, const QRect& area) {
  int green = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c.green() > c.red() + 50 && c.green() > c.blue() + 50) ++green;
    }
  return green;
}

// Steps a closed list with the Down key (as a user does) until its text
// is `text`; false when the list ends first.
bool ChooseByKeys(QComboBox* list, const QString& text) {
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i <= list->count(); ++i) {
    if (list->currentText() == text) return true;
    QTest::keyClick(list, Qt::Key_Down);
  }
  return list->currentText() == text;
}

// A list of the export dialog as the combo box it is.
QComboBox* QtListOf(VR_UI_ExportVideo* dialog, int id) { return dialog->List(id); }

template <typename T>
T* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<T*>(w); found != nullptr && w->isVisible()) return found;
  return nullptr;
}

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const fs::path& p : {kClips, kShots, kExport, kRoot / "home", kRoot / "config", kRoot / "instance"})
      fs::create_directories(p);
  }

  // A001.MP4 and B001.MP4: the maker's clips of six frames that the
  // information manager supports, through a lens the transform images.
  static bool MakeClips(std::string* error) {
    hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape();
    for (const char* name : {"A001.MP4", "B001.MP4"}) {
      const std::string made = hlx::testmovies::MakeClip(shape, error);
      if (made.empty()) return false;
      std::error_code ec;
      fs::rename(made, kClips / name, ec);
      if (ec) fs::copy_file(made, kClips / name, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        *error = "cannot place " + std::string(name) + ": " + ec.message();
        return false;
      }
    }
    return true;
  }

  void TearDown() override {
    if (program_) {
      hlx::e2e::CloseTheFrame(*program_);
      program_.reset();
    }
    const std::string printed = terminal_.Take();
    EXPECT_EQ(printed, "") << "the program printed on its terminal";
    VRSetMainWindowPoster(nullptr);
    hlx::ui::SetMessagePoster(nullptr);
  }

  VRCategoryListPanel* ClipList() const {
    return dynamic_cast<VRCategoryListPanel*>(program_->Frame()->Pane(VRFramePane::CategoryList));
  }
  CMovieView* MovieView() const { return dynamic_cast<CMovieView*>(program_->Frame()->Pane(VRFramePane::MovieView)); }
  VRViewControlPanel* ViewBar() const {
    return dynamic_cast<VRViewControlPanel*>(program_->Frame()->Pane(VRFramePane::ViewControl));
  }
  VRSettingPanel* SettingPane() const {
    return dynamic_cast<VRSettingPanel*>(program_->Frame()->Pane(VRFramePane::Setting));
  }
  CDlgScrollable* SettingsContent() const { return SettingPane() ? SettingPane()->Content() : nullptr; }
  AppModel& App() const { return *program_->Model(); }

  // The index of a clip in the shown movie list; -1 when it is not there.
  int IndexOf(const std::u16string& name) const {
    const auto& list = App().categorizeListModel->listMP4;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].GetFullPath() == name) return static_cast<int>(i);
    return -1;
  }

  // The centre of a clip's cell in the cell view.
  QPoint CellCentre(int index) const {
    return hlx::e2e::ClipCellCentre(ClipList(), index);
  }

  void ClickClip(const std::u16string& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const int index = IndexOf(name);
    ASSERT_GE(index, 0);
    const QPoint at = CellCentre(index);
    ASSERT_FALSE(at.isNull());
    QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, modifiers, at);
  }

  // Waits until the clip is the loaded movie (the loader's report came).
  bool WaitForLoadedClip(const std::u16string& name) {
    auto& player = hlx::playback::VRPlayer::GetInstance();
    return WaitFor([&] { return App().currentClip.GetFullPath() == name && !App().RequireVideo && player.HasGraph(); },
                   90s);  // a busy machine loads a 4K clip slowly
  }

  // Plays the short clip to its end, so the renderer shows its frames.
  void PlayThrough() {
    QWidget* play = ViewBar()->Control(kVRIdPlay);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(WaitFor([&] { return play->isEnabled(); }, 5s)) << "the play button stays disabled";
    QTest::mouseClick(play, Qt::LeftButton);
    auto& player = hlx::playback::VRPlayer::GetInstance();
    WaitFor([&] { return player.StatusMovie() != 2; }, 3s);
    QTest::qWait(600);
  }

  std::shared_ptr<hlx::ui::Poster> poster_;
  TerminalCapture terminal_;
  std::unique_ptr<CHalvista> program_;
  int phaseShots_ = 0;
  int greenPixels_ = 0;
  std::vector<int> seenPhases_;
};

TEST_F(EndToEnd, FromAClipFolderToAVRFileAndASideBySideFile) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  std::string error;
  ASSERT_TRUE(MakeClips(&error)) << error;

  // The playback filters registered for the (private) user, as scripts/run
  // does before it starts the program.
  bool registered = false;
  const std::string registration = Shell(std::string(HLX_BIN_DIR) + "/RegisterComServer " +
                                           Quote(fs::path(HLX_BIN_DIR) / "libTVRFlts.so"),
                                       &registered);
  ASSERT_TRUE(registered) << registration;

  // ---- the program's start-up, as build/bin/Halvista <working folder>/clips
  // From here on the program is used as a person uses it: nothing may
  // appear on its terminal (checked when the program has closed).
  ASSERT_TRUE(terminal_.Start());
  poster_ = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster_);
  VRRegisterProgramPanes();
  CHalvistaOptions options = VRProgramOptions(poster_);
  options.instanceFolder = (kRoot / "instance").string();
  program_ = std::make_unique<CHalvista>(std::move(options));
  ASSERT_TRUE(program_->InitInstance({kClips.u16string()}));
  VRMainFrame* frame = program_->Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  // Qt's own warnings (a launcher it cannot find, say) go to the debug
  // trace once the program has started, not to the terminal.
  qWarning("Unable to detect a launcher for 'file:///nowhere'");
  // No pane is a placeholder.
  for (std::size_t i = 0; i < kVRFramePaneCount; ++i)
    EXPECT_EQ(dynamic_cast<VRPanePlaceholder*>(frame->Pane(static_cast<VRFramePane>(i))), nullptr)
        << VRFramePaneName(static_cast<VRFramePane>(i));
  ASSERT_NE(ClipList(), nullptr);
  ASSERT_NE(MovieView(), nullptr);
  ASSERT_NE(ViewBar(), nullptr);
  ASSERT_NE(SettingsContent(), nullptr);
  // The Ctrl key of a click: the pane asks the keyboard, which QTest's
  // events leave alone; the application's state follows them.
  ClipList()->Sides().keyboardModifiers = [] { return QGuiApplication::keyboardModifiers(); };

  // ---- 1. both thumbnails
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 2; }, 10s)) << "the clips are not listed";
  ASSERT_TRUE(WaitFor([&] { return ClipList()->ThumbnailState(0, 0) != 0 && ClipList()->ThumbnailState(0, 1) != 0; },
                      20s))
      << "the thumbnails did not arrive";
  QTest::qWait(300);
  {
    const QImage shot = Shot("1-thumbnails");
    for (const std::u16string name : {u"A001.MP4", u"B001.MP4"}) {
      const QPoint centre = ClipList()->CellView()->mapToGlobal(CellCentre(IndexOf(name)));
      const QRect cell(centre - QPoint(30, 30), QSize(60, 40));
      EXPECT_GT(DistinctColours(shot, cell), 4) << "no picture in the cell of " << QString::fromStdU16String(name).toStdString();
    }
  }

  // ---- 2. a click on A001: its preview, metadata and settings
  ClickClip(u"A001.MP4");
  ASSERT_TRUE(WaitForLoadedClip(u"A001.MP4")) << "A001 did not load";
  PlayThrough();
  {
    const QImage shot = Shot("2-preview-A001");
    const QRect picture = GlobalRect(MovieView()->PictureControl());
    EXPECT_GT(DistinctColours(shot, picture.adjusted(picture.width() / 4, picture.height() / 4, -picture.width() / 4,
                                                     -picture.height() / 4)),
              4)
        << "the preview shows no picture";
  }
  EXPECT_TRUE(SettingsContent()->isEnabled());

  // ---- 3. "3D theater" in the settings pane
  QWidget* theater = SettingsContent()->Control(1042);
  ASSERT_NE(theater, nullptr);
  QTest::mouseClick(theater, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return App().settingModel->FormatOutput; }, 3s)) << "the 3D theater output was not chosen";
  QTest::qWait(300);
  Shot("3-theater-A001");

  // ---- 4. a click on B001, "5.0" typed into the pan edit, Enter
  ClickClip(u"B001.MP4");
  ASSERT_TRUE(WaitForLoadedClip(u"B001.MP4")) << "B001 did not load";
  PlayThrough();
  auto* pan = dynamic_cast<QLineEdit*>(SettingsContent()->Control(1206));
  ASSERT_NE(pan, nullptr);
  // Keys reach the settings content's edits through the focused widget:
  // the window is made active first (no window manager runs here).
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::mouseClick(pan, Qt::LeftButton);
  pan->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == pan; }, 2s));
  QTest::keyClick(pan, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(pan, "5.0");
  QTest::keyClick(pan, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return App().settingModel->PanValue == 50; }, 3s)) << "pan is " << App().settingModel->PanValue;
  QTest::qWait(300);
  Shot("4-pan-B001");

  // ---- 5. Ctrl+click on A001, the export button: the movie dialog
  ClickClip(u"A001.MP4", Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->selection.size() == 2; }, 3s))
      << "the Ctrl click did not add A001 to the selection";
  QTest::qWait(200);

  bool dialogDriven = false, exportDriven = false;
  QTimer::singleShot(0, [&] {
    VR_UI_ExportVideo* dialog = nullptr;
    if (!WaitFor([&] { return (dialog = FindTopLevel<VR_UI_ExportVideo>()) != nullptr; }, 10s)) {
      ADD_FAILURE() << "the movie export dialog did not open";
      return;
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog)) << "the movie export dialog was never shown";
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << "the movie export dialog never became active";
    QComboBox* vr = QtListOf(dialog, VR_UI_ExportVideo::kVRResolution);
    QComboBox* theater = QtListOf(dialog, VR_UI_ExportVideo::kTheaterResolution);
    if (vr == nullptr || theater == nullptr || !vr->isVisible() || !theater->isVisible()) {
      ADD_FAILURE() << "the dialog does not show both groups";
      Shot("5-export-dialog");
      dialog->CancelButton()->click();
      return;
    }
    EXPECT_TRUE(ChooseByKeys(vr, "4096x2048")) << "VR resolution " << vr->currentText().toStdString();
    EXPECT_TRUE(ChooseByKeys(theater, "1920")) << "side-by-side resolution " << theater->currentText().toStdString();

    // Browse, and the folder typed into Qt's folder dialog.
    bool folderDriven = false;
    QTimer::singleShot(0, [&] {
      QFileDialog* picker = nullptr;
      if (!WaitFor([&] { return (picker = FindTopLevel<QFileDialog>()) != nullptr; }, 5s)) {
        ADD_FAILURE() << "the folder dialog did not open";
        return;
      }
      std::string why;
      folderDriven = TypeFolderInto(picker, kExport, &why, [] {
        QTest::qWait(100);
        Shot("5a-folder-dialog");
      });
      EXPECT_TRUE(folderDriven) << why;
    });
    QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
    // The export goes to the folder the dialog shows.
    if (!folderDriven || dialog->FolderEdit()->text() != QString::fromStdString(kExport.string())) {
      ADD_FAILURE() << "the folder " << kExport << " was not chosen: the dialog shows \""
                    << dialog->FolderEdit()->text().toStdString() << "\"";
      dialog->CancelButton()->click();
      return;
    }
    QTest::qWait(200);
    const QImage shot = Shot("5-export-dialog");
    EXPECT_GE(HorizontalLines(shot, GlobalRect(dialog)), 3) << "the dialog's separator lines";

    // ---- 6. Export: the progress dialog through its phases, then
    // message 21 and its OK button.
    // The export shows the progress dialog and then the message in modal
    // loops of its own: a polling timer (which fires inside them) follows
    // the phases and answers the message.
    auto* watcher = new QTimer(dialog);
    watcher->setInterval(30);
    QObject::connect(watcher, &QTimer::timeout, [&, watcher] {
      if (auto* message = FindTopLevel<VRMessageDialog>()) {
        watcher->stop();
        QTest::qWait(150);
        Shot("6-message-21");
        EXPECT_EQ(message->MessageText().toStdU16String(), LoadResString(9072));
        QTest::mouseClick(message->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
        exportDriven = true;
        return;
      }
      auto* progress = FindTopLevel<VR_ProgressDiaglog>();
      if (progress == nullptr) return;
      const int overall = progress->OverallBar()->value();
      if (overall <= 0 || phaseShots_ >= 3 ||
          std::find(seenPhases_.begin(), seenPhases_.end(), overall) != seenPhases_.end())
        return;
      seenPhases_.push_back(overall);
      progress->repaint();  // drawn before the screen is read
      const QImage bars = Shot("6-progress-" + std::to_string(++phaseShots_));
      greenPixels_ = std::max(greenPixels_, GreenPixels(bars, GlobalRect(progress->OverallBar())) +
                                                GreenPixels(bars, GlobalRect(progress->PhaseBar())));
    });
    watcher->start();
    QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
    dialogDriven = true;
  });
  QTest::mouseClick(SettingPane()->ExportButton(), Qt::LeftButton);
  ASSERT_TRUE(dialogDriven);
  ASSERT_TRUE(WaitFor([&] { return exportDriven; }, 60s)) << "the export was not driven to its end";
  EXPECT_GE(phaseShots_, 1) << "the progress dialog never showed progress";
  EXPECT_GT(greenPixels_, 20) << "no shot of the progress dialog shows a green bar";
  QTest::qWait(200);
  Shot("6-after-export");

  // ---- the files
  const fs::path vrFile = kExport / "B001.vr.MP4";
  const fs::path sbsFile = kExport / "A001.sbs.MP4";
  std::string listing;
  for (const auto& entry : fs::directory_iterator(kExport)) listing += entry.path().filename().string() + " ";
  ASSERT_TRUE(fs::exists(vrFile)) << listing;
  ASSERT_TRUE(fs::exists(sbsFile)) << listing;
  const std::string probe = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=width,height,nb_read_frames:stream_side_data -of default ";
  bool ok = false;
  const std::string vr = Shell(probe + Quote(vrFile), &ok);
  ASSERT_TRUE(ok) << vr;
  EXPECT_NE(vr.find("width=4096"), std::string::npos) << vr;
  EXPECT_NE(vr.find("height=2048"), std::string::npos) << vr;
  EXPECT_NE(vr.find("nb_read_frames=6"), std::string::npos) << vr;
  EXPECT_NE(vr.find("side_data_type=Stereo 3D"), std::string::npos) << vr;
  EXPECT_NE(vr.find("type=side by side"), std::string::npos) << vr;
  EXPECT_NE(vr.find("side_data_type=Spherical Mapping"), std::string::npos) << vr;
  EXPECT_NE(vr.find("projection=tiled equirectangular"), std::string::npos) << vr;
  for (const char* bound : {"bound_left=", "bound_right="}) {
    const std::size_t at = vr.find(bound);
    ASSERT_NE(at, std::string::npos) << vr;
    const long value = std::strtol(vr.c_str() + at + std::strlen(bound), nullptr, 10);
    EXPECT_NEAR(value, 2048, 64) << bound;
  }
  const std::string sbs = Shell(probe + Quote(sbsFile), &ok);
  ASSERT_TRUE(ok) << sbs;
  EXPECT_NE(sbs.find("width=1920"), std::string::npos) << sbs;
  EXPECT_NE(sbs.find("height=540"), std::string::npos) << sbs;
  EXPECT_NE(sbs.find("nb_read_frames=6"), std::string::npos) << sbs;
  EXPECT_NE(sbs.find("side_data_type=Stereo 3D"), std::string::npos) << sbs;
  EXPECT_EQ(sbs.find("Spherical Mapping"), std::string::npos) << sbs;
  for (const fs::path& file : {vrFile, sbsFile}) {
    const std::string decode = Shell("ffmpeg -nostdin -v error -i " + Quote(file) + " -f null -", &ok);
    EXPECT_TRUE(ok && decode.empty()) << file << ": " << decode;
  }

  // ---- the side-cars
  const std::string format =
      Shell("xmllint --xpath 'string(//ExportFormat)' " + Quote(kClips / "A001.MP4.XML"), &ok);
  EXPECT_TRUE(ok) << format;
  EXPECT_EQ(Trimmed(format), "3DSBS");
  const std::string panText = Shell("xmllint --xpath 'string(//Pan)' " + Quote(kClips / "B001.MP4.XML"), &ok);
  EXPECT_TRUE(ok) << panText;
  EXPECT_EQ(Trimmed(panText), "50");
}

}  // namespace

int main(int argc, char** argv) {
  hlx::e2e::UsePrivateHome(kRoot);
  return hlx::e2e::RunTestsWithApplication(argc, argv);
}
