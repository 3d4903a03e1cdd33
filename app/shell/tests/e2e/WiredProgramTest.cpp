// The program as its start-up wires it, driven as a person drives it: the
// program's own start-up runs inside this process under a private X
// server, home and settings, the real windows get QTest events, and a
// screenshot of each step is kept in build/e2e/shots/. One case a process
// (ctest runs each with its filter): the process-wide player serves the
// windows of the first program it was given.
//  - a folder whose only clip the program cannot use: message 51 on screen;
//  - the output format switched on a clip being played (paused, as the
//    settings pane takes changes only then): the next frame the transform
//    draws has the new size, and the preview shows it;
//  - an export of a clip whose lens calibration is still to be made, with
//    the performance log on: the export opens the clip to calibrate it
//    first, then writes the file, and the export log holds its line;
//  - the processor menu with the test-only host device: the open clip's
//    preview moves between it and the CPU, drawing the same picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/tests/e2e/EndToEndSupport.h"
#include "app/export/VRExportManager.h"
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
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRMessageTable.h"
#include "app/shell/common/VRRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Poster.h"
#include "tests/support/movies/MakerClips.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hlx::e2e::Shell;
using hlx::e2e::WaitFor;

const fs::path kRoot = HLX_E2E_DIR "-wired";
const fs::path kShots = fs::path(HLX_E2E_DIR) / "shots";

QImage Shot(const std::string& name) { return hlx::e2e::ScreenShot(kShots, name); }

template <typename T>
T* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<T*>(w); found != nullptr && w->isVisible()) return found;
  return nullptr;
}

// The text message `number` of the table shows.
std::u16string MessageText(int number) {
  const MessageTableEntry* entry = FindMessageEntry(number);
  return entry ? LoadResString(static_cast<std::uint32_t>(entry->textId)) : std::u16string();
}

class WiredProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::error_code ec;
    fs::remove_all(kRoot, ec);
    fs::create_directories(kRoot / "home");
    fs::create_directories(kShots);
    bool registered = false;
    const std::string registration = Shell(std::string(HLX_BIN_DIR) + "/RegisterComServer '" + HLX_BIN_DIR +
                                               "/libTVRFlts.so'",
                                           &registered);
    ASSERT_TRUE(registered) << registration;
  }

  void TearDown() override {
    if (program_) {
      if (VRMainFrame* frame = program_->Frame()) {
        frame->close();
        QApplication::processEvents();
      }
      program_.reset();
    }
    VRSetMainWindowPoster(nullptr);
    hlx::ui::SetMessagePoster(nullptr);
  }

  // A folder of its own holding the clip made from `shape` as `name`.
  static fs::path FolderWith(const std::string& folderName, const hlx::testmovies::ClipShape& shape,
                             const std::string& name, std::string* error) {
    const fs::path folder = kRoot / folderName;
    fs::create_directories(folder);
    const std::string made = hlx::testmovies::MakeClip(shape, error);
    if (made.empty()) return {};
    std::error_code ec;
    fs::copy_file(made, folder / name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = ec.message();
      return {};
    }
    return folder;
  }

  // Starts the program as build/bin/Halvista <folder> does, with every
  // message dialog shot and answered by `answer` as it appears.
  void Start(const fs::path& folder) {
    poster_ = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster_);
    VRRegisterProgramPanes();
    CHalvistaOptions options = VRProgramOptions(poster_);
    options.instanceFolder = (kRoot / "instance").string();
    program_ = std::make_unique<CHalvista>(std::move(options));
    ASSERT_TRUE(program_->InitInstance({folder.u16string()}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program_->Frame()));
  }

  // Watches for message dialogs: each is shot under `shotName`, its text
  // kept, and answered with its first button.
  void WatchMessages(const std::string& shotName) {
    auto* watcher = new QTimer(program_ ? static_cast<QObject*>(program_->Frame()) : qApp);
    watcher->setInterval(30);
    QObject::connect(watcher, &QTimer::timeout, [this, watcher, shotName] {
      auto* message = FindTopLevel<VRMessageDialog>();
      if (message == nullptr) return;
      watcher->stop();
      QTest::qWait(150);
      Shot(shotName);
      messages_.push_back(message->MessageText().toStdU16String());
      QTest::mouseClick(message->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
      watcher->start();
    });
    watcher->start();
  }

  AppModel& App() const { return *program_->Model(); }
  VRCategoryListPanel* ClipList() const {
    return dynamic_cast<VRCategoryListPanel*>(program_->Frame()->Pane(VRFramePane::CategoryList));
  }
  VRViewControlPanel* ViewBar() const {
    return dynamic_cast<VRViewControlPanel*>(program_->Frame()->Pane(VRFramePane::ViewControl));
  }
  CDlgScrollable* SettingsContent() const {
    auto* pane = dynamic_cast<VRSettingPanel*>(program_->Frame()->Pane(VRFramePane::Setting));
    return pane ? pane->Content() : nullptr;
  }
  QPoint CellCentre(int index) const {
    BaseCellView* cells = ClipList()->CellView();
    if (!cells->Engine()) return {};
    const CUSharedPtr<CUICellProxy> proxy = cells->Engine()->CellProxyAtIndex(index);
    if (!proxy) return {};
    const CUIRect frame = proxy->frame;
    return QPoint(static_cast<int>(frame.x + frame.width / 2),
                  static_cast<int>(frame.y + frame.height / 2) - cells->ScrollPosition());
  }

  std::shared_ptr<hlx::ui::Poster> poster_;
  std::unique_ptr<CHalvista> program_;
  std::vector<std::u16string> messages_;
};

TEST_F(WiredProgram, AFolderWithNothingUsableShowsMessage51) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // A movie as ffmpeg writes it: no maker's box, so nothing the program can
  // use.
  hlx::testmovies::ClipShape shape;
  shape.makerBox = false;
  shape.frames = 6;
  std::string error;
  const fs::path folder = FolderWith("unusable", shape, "C001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;

  QTimer::singleShot(0, [this] { WatchMessages("wired-1-message-51"); });
  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }, 20s)) << "no message was shown";
  EXPECT_EQ(messages_.front(), MessageText(51));
  EXPECT_TRUE(App().categorizeListModel->listMP4.empty());
}

TEST_F(WiredProgram, OutputFormatSwitchedOnAPlayedClipChangesTheNextFramesSize) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // A maker's clip the transform images, of twelve frames at one frame a
  // second: it still plays when the switch comes.
  hlx::testmovies::ClipShape shape;
  shape.width = 3840;
  shape.height = 2160;
  shape.frames = 12;
  shape.timeScale = 1000;
  shape.frameDuration = 1000;
  shape.supportedByManager = true;
  shape.imagingLens = true;
  std::string error;
  const fs::path folder = FolderWith("playing", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;

  Start(folder);
  WatchMessages("wired-2-unexpected-message");
  // No device here: the processor menu offers the CPU only.
  EXPECT_EQ(program_->Frame()->Action(kVRCmdGPU), nullptr);
  EXPECT_EQ(App().menuModel->processor, 0);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 10s));
  ASSERT_TRUE(WaitFor([&] { return ClipList()->CellView()->Engine() && !CellCentre(0).isNull(); }, 10s));
  QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
  auto& player = hlx::playback::VRPlayer::GetInstance();
  ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not load";

  QWidget* play = ViewBar()->Control(kVRIdPlay);
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(WaitFor([&] { return play->isEnabled(); }, 5s));
  QTest::mouseClick(play, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return player.StatusMovie() == 3; }, 5s)) << "the clip does not play";
  QTest::qWait(1200);
  std::uint32_t vrWidth = 0, vrHeight = 0;
  ASSERT_TRUE(player.GetOptralImageSize(vrWidth, vrHeight));
  Shot("wired-2a-playing-vr");

  // The settings pane takes no change while the clip runs (its rows are
  // disabled then): paused with the bar's button, "3D theater".
  QTest::mouseClick(play, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return player.StatusMovie() == 5; }, 5s)) << "the clip does not pause";
  ASSERT_FALSE(App().settingModel->FormatOutput);
  QWidget* theater = SettingsContent()->Control(1042);
  ASSERT_NE(theater, nullptr);
  ASSERT_TRUE(WaitFor([&] { return theater->isEnabled(); }, 3s)) << "the output format stays disabled";
  QTest::mouseClick(theater, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return App().settingModel->FormatOutput; }, 3s));
  std::uint32_t sbsWidth = 0, sbsHeight = 0;
  ASSERT_TRUE(WaitFor([&] { return player.GetOptralImageSize(sbsWidth, sbsHeight) && sbsWidth * vrHeight != sbsHeight * vrWidth; },
                      5s))
      << "the transform still draws " << vrWidth << "x" << vrHeight << ", now " << sbsWidth << "x" << sbsHeight;
  QTest::qWait(600);
  Shot("wired-2b-theater-after-switch");

  // The next trimming type of the list, by keys as a person picks it.
  auto* trimming = dynamic_cast<QComboBox*>(SettingsContent()->Control(1043));
  ASSERT_NE(trimming, nullptr);
  const int before = trimming->currentIndex();
  program_->Frame()->activateWindow();
  trimming->setFocus(Qt::TabFocusReason);
  QTest::keyClick(trimming, before + 1 < trimming->count() ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_NE(trimming->currentIndex(), before);
  std::uint32_t trimmedWidth = 0, trimmedHeight = 0;
  EXPECT_TRUE(WaitFor([&] {
    return player.GetOptralImageSize(trimmedWidth, trimmedHeight) &&
           trimmedWidth * sbsHeight != trimmedHeight * sbsWidth;
  }, 5s))
      << "trimming " << trimming->currentText().toStdString() << ": the transform still draws " << sbsWidth << "x"
      << sbsHeight;
  QTest::qWait(600);
  Shot("wired-2c-trimming-after-switch");
  EXPECT_TRUE(messages_.empty());
}


TEST_F(WiredProgram, AnExportWaitsForTheClipsCalibrationAndWritesItsLogLine) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // The performance log on, as a user's settings have it.
  ASSERT_TRUE(hlx::registry::SetDword(hlx::registry::Hive::CurrentUser, VRRegistry::kUserKey, "PerformanceLogEnable", 1));
  hlx::testmovies::ClipShape shape;
  shape.width = 3840;
  shape.height = 2160;
  shape.frames = 6;
  shape.supportedByManager = true;
  shape.imagingLens = true;
  std::string error;
  const fs::path folder = FolderWith("export", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  ASSERT_FALSE(FolderWith("export", shape, "B001.MP4", &error).empty()) << error;
  const fs::path output = kRoot / "export-output";
  fs::create_directories(output);

  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 2; }, 10s));
  ASSERT_TRUE(WaitFor([&] { return ClipList()->CellView()->Engine() && !CellCentre(1).isNull(); }, 10s));
  // Ctrl+A: both clips selected, only the last one opened for preview; the
  // other's lens calibration is still to be made.
  program_->Frame()->activateWindow();
  ClipList()->CellView()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(ClipList()->CellView(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->selection.size() == 2; }, 3s)) << "Ctrl+A selected "
                                                                                            << App().categorizeListModel->selection.size();
  auto& player = hlx::playback::VRPlayer::GetInstance();
  ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not load";

  bool calibrationPhaseSeen = false, exportDriven = false;
  std::vector<std::u16string> finalTexts;
  QTimer::singleShot(0, [&] {
    VR_UI_ExportVideo* dialog = nullptr;
    if (!WaitFor([&] { return (dialog = FindTopLevel<VR_UI_ExportVideo>()) != nullptr; }, 10s)) {
      ADD_FAILURE() << "the movie export dialog did not open";
      return;
    }
    QTest::qWaitForWindowExposed(dialog);
    dialog->activateWindow();
    QTimer::singleShot(0, [&] {
      QFileDialog* picker = nullptr;
      if (!WaitFor([&] { return (picker = FindTopLevel<QFileDialog>()) != nullptr; }, 5s)) {
        ADD_FAILURE() << "the folder dialog did not open";
        return;
      }
      QTest::qWaitForWindowExposed(picker);
      auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) {
        picker->reject();
        return;
      }
      picker->activateWindow();
      name->setFocus(Qt::TabFocusReason);
      name->clear();
      QTest::keyClicks(name, QString::fromStdString(output.string()));
      QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
    QTest::qWait(200);
    // The progress dialog and the final message run modal loops of their
    // own: a polling timer follows the phases and answers the message.
    auto* watcher = new QTimer(dialog);
    watcher->setInterval(30);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(watcher, &QTimer::timeout, [&, watcher, started] {
      // An export that never ends is cancelled as a person would, so the
      // test ends with a failure instead of waiting for ever.
      if (started->elapsed() > 120000) {
        if (auto* progress = FindTopLevel<VR_ProgressDiaglog>()) {
          ADD_FAILURE() << "the export made no end in 120 s";
          started->restart();
          QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
          return;
        }
      }
      if (auto* message = FindTopLevel<VRMessageDialog>()) {
        watcher->stop();
        QTest::qWait(150);
        Shot("wired-3b-export-finished");
        finalTexts.push_back(message->MessageText().toStdU16String());
        QTest::mouseClick(message->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
        exportDriven = true;
        return;
      }
      if (!calibrationPhaseSeen && VRExportVideoManager::GetInstance().GetPhase() == 1 &&
          FindTopLevel<VR_ProgressDiaglog>() != nullptr) {
        calibrationPhaseSeen = true;
        FindTopLevel<VR_ProgressDiaglog>()->repaint();
        Shot("wired-3a-export-calibrating");
      }
    });
    watcher->start();
    QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
  });
  auto* settings = dynamic_cast<VRSettingPanel*>(program_->Frame()->Pane(VRFramePane::Setting));
  ASSERT_NE(settings, nullptr);
  QTest::mouseClick(settings->ExportButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return exportDriven; }, 150s)) << "the export did not end";
  EXPECT_TRUE(calibrationPhaseSeen) << "the export never waited for a calibration";
  ASSERT_EQ(finalTexts.size(), 1u);
  EXPECT_EQ(finalTexts.front(), LoadResString(9072)) << "the export did not finish";

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(output)) files.push_back(entry.path());
  EXPECT_EQ(files.size(), 2u);
  for (const fs::path& file : files) {
    bool ok = false;
    const std::string probe =
        Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                  file.string() + "'",
              &ok);
    EXPECT_TRUE(ok) << probe;
    EXPECT_EQ(std::atoi(probe.c_str()), 6) << file;
  }

  // The export log: its header and one line per file, with the header's
  // columns.
  program_->Frame()->close();
  QApplication::processEvents();
  const fs::path log = kRoot / "home" / ".local" / "state" / "Tovin_Inc_IC" / "Halvista" / "HLX_Export.csv";
  std::ifstream in(log);
  ASSERT_TRUE(in.good()) << log;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u);
  // Commas inside a quoted field do not separate columns.
  const auto columns = [](const std::string& line) {
    int count = 1;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      if (c == ',' && !quoted) ++count;
    }
    return count;
  };
  EXPECT_NE(lines.front().find("Status,Start DateTime,End DateTime,Process Time"), std::string::npos) << lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(columns(lines[i]), columns(lines.front())) << lines[i];
    EXPECT_NE(lines[i].find("001.MP4"), std::string::npos) << lines[i];
  }
}

// The processor menu with the test-only host device, which the probe finds
// as a large device that both the transform and the upscaler list: the menu
// offers it and the program starts on it (the saved choice's default), the
// CPU entry moves the open clip's preview to the CPU and the GPU entry moves
// it back with no refusal; each path shows the same picture at the same
// output size. (Without a device the menu has no GPU entry at all; the
// output-format case checks that.)
TEST_F(WiredProgram, TheProcessorMenuMovesTheOpenClipBetweenCpuAndGpu) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ::setenv("HALVISTA_CUDA_HOST_DEVICE", "1", 1);
  hlx::testmovies::ClipShape shape;
  shape.width = 3840;
  shape.height = 2160;
  shape.frames = 6;
  shape.supportedByManager = true;
  shape.imagingLens = true;
  std::string error;
  const fs::path folder = FolderWith("processor", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;

  Start(folder);
  WatchMessages("wired-4-unexpected-message");
  QAction* gpu = program_->Frame()->Action(kVRCmdGPU);
  QAction* cpu = program_->Frame()->Action(kVRCmdCPU);
  ASSERT_NE(gpu, nullptr) << "the probe found no large device";
  ASSERT_NE(cpu, nullptr);
  EXPECT_EQ(App().menuModel->processor, 1);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 10s));
  ASSERT_TRUE(WaitFor([&] { return ClipList()->CellView()->Engine() && !CellCentre(0).isNull(); }, 10s));
  QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
  auto& player = hlx::playback::VRPlayer::GetInstance();
  ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not load";
  auto* view = dynamic_cast<CMovieView*>(program_->Frame()->Pane(VRFramePane::MovieView));
  ASSERT_NE(view, nullptr);
  // The picture in the middle of the view, once it shows more than a few
  // colours (the empty view is one grey).
  const auto picture = [view] {
    QApplication::processEvents();
    const QWidget* control = view->PictureControl();
    const QRect area(control->mapToGlobal(QPoint(0, 0)), control->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x() + area.width() / 4, area.y() + area.height() / 4, area.width() / 2, area.height() / 2)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  const auto shown = [](const QImage& image) {
    std::vector<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3)
        if (const QRgb c = image.pixel(x, y) & 0xF0F0F0; std::find(seen.begin(), seen.end(), c) == seen.end())
          seen.push_back(c);
    return seen.size() > 3;
  };
  QImage onGpu;
  EXPECT_TRUE(WaitFor([&] { return shown(onGpu = picture()); }, 60s)) << "no picture on the GPU";
  std::uint32_t gpuWidth = 0, gpuHeight = 0;
  ASSERT_TRUE(player.GetOptralImageSize(gpuWidth, gpuHeight));
  Shot("wired-4a-opened-on-gpu");

  cpu->trigger();
  ASSERT_TRUE(WaitFor([&] { return App().menuModel->processor == 0; }, 5s));
  EXPECT_TRUE(cpu->isChecked());
  EXPECT_FALSE(gpu->isChecked());
  QImage onCpu;
  EXPECT_TRUE(WaitFor([&] { return shown(onCpu = picture()); }, 60s)) << "no picture on the CPU";
  std::uint32_t cpuWidth = 0, cpuHeight = 0;
  EXPECT_TRUE(player.HasGraph());
  ASSERT_TRUE(player.GetOptralImageSize(cpuWidth, cpuHeight));
  EXPECT_EQ(cpuWidth, gpuWidth);
  EXPECT_EQ(cpuHeight, gpuHeight);
  Shot("wired-4b-cpu");

  gpu->trigger();
  ASSERT_TRUE(WaitFor([&] { return App().menuModel->processor == 1; }, 5s)) << "the GPU choice was refused";
  EXPECT_TRUE(gpu->isChecked());
  QImage back;
  EXPECT_TRUE(WaitFor([&] { return shown(back = picture()); }, 60s)) << "no picture back on the GPU";
  EXPECT_TRUE(player.HasGraph());
  ASSERT_TRUE(player.GetOptralImageSize(gpuWidth, gpuHeight));
  EXPECT_EQ(gpuWidth, cpuWidth);
  EXPECT_EQ(gpuHeight, cpuHeight);
  Shot("wired-4c-back-on-gpu");
  EXPECT_TRUE(messages_.empty()) << "a message was shown";

  // The same picture on both paths: the mean difference of the grey values
  // stays within the rounding of the two.
  const auto meanDifference = [](const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 255.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.height() * a.width());
  };
  EXPECT_LT(meanDifference(onCpu, onGpu), 2.0);
  EXPECT_LT(meanDifference(onCpu, back), 2.0);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("HOME", (kRoot / "home").c_str(), 1);
  ::setenv("HALVISTA_CONFIG_HOME", (kRoot / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (kRoot / "home").c_str(), 1);
  fs::create_directories(kRoot / "home");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
