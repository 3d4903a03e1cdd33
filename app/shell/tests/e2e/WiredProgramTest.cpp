// The program as its start-up wires it, driven as a person drives it: the
// program's own start-up runs inside this process under a private X
// server, home and settings, the real windows get QTest events, and a
// screenshot of each step is kept in build/e2e/shots/. One case a process
// (ctest runs each with its filter): the process-wide player serves the
// windows of the first program it was given.
//  - a folder whose only clip the program cannot use: message 51 on screen;
//    beside a usable clip, message 51 once and the usable clip listed;
//  - the output format switched on a clip being played (paused, as the
//    settings pane takes changes only then): the next frame the transform
//    draws has the new size, and the preview shows it;
//  - an export of a clip whose lens calibration is still to be made, with
//    the performance log on: the export opens the clip to calibrate it
//    first, then writes the file, and the export log holds its line;
//  - the processor menu with the test-only host device: the open clip's
//    preview moves between it and the CPU, drawing the same picture;
//  - a DPX export of the selected clip: the selection stays on it while the
//    export runs and after, and no other clip's side-car is written;
//  - a write-protected card (a read-only mount of the folder): one click
//    tells once that a side-car could not be written.
#include <sched.h>
#include <sys/mount.h>

#include "app/shell/tests/e2e/WiredProgram.h"

namespace hlx::e2e::wired {
namespace {

// A mount namespace of this process alone, taken while it is still one
// thread (before main), so that every thread of the program sees the
// read-only view a case makes and nothing outside the process ever does.
const bool kOwnMounts = [] {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// The middle of the movie view's picture as the screen shows it.
QImage MoviePicture(const CMovieView* view) {
  QApplication::processEvents();
  const QWidget* control = view->PictureControl();
  const QRect area(control->mapToGlobal(QPoint(0, 0)), control->size());
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x() + area.width() / 4, area.y() + area.height() / 4, area.width() / 2, area.height() / 2)
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// A picture shows more than a few colours; the empty view is one grey.
bool ShowsAPicture(const QImage& image) {
  std::vector<QRgb> seen;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (const QRgb c = image.pixel(x, y) & 0xF0F0F0; std::find(seen.begin(), seen.end(), c) == seen.end())
        seen.push_back(c);
  return seen.size() > 3;
}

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

// A folder with a clip the program uses and one it cannot: message 51 tells
// of the unsupported one, once, and the usable clip is listed alone.
TEST_F(WiredProgram, AnUnsupportedClipBesideAUsableOneShowsMessage51) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const hlx::testmovies::ClipShape usable = hlx::e2e::ImagedClipShape();
  hlx::testmovies::ClipShape unsupported;
  unsupported.makerBox = false;
  unsupported.frames = 6;
  std::string error;
  const fs::path folder = FolderWith("one-unsupported", usable, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  ASSERT_FALSE(FolderWith("one-unsupported", unsupported, "B001.MP4", &error).empty()) << error;

  QTimer::singleShot(0, [this] { WatchMessages("wired-8-message-51"); });
  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }, 20s)) << "no message was shown";
  EXPECT_EQ(messages_.front(), MessageText(51));
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 10s));
  EXPECT_EQ(App().categorizeListModel->listMP4.front().fileName, u"A001.MP4");
  Pause(500ms);
  Shot("wired-8-listed");
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(WiredProgram, OutputFormatSwitchedOnAPlayedClipChangesTheNextFramesSize) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // A maker's clip the transform images, of twelve frames at one frame a
  // second: it still plays when the switch comes.
  hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape(12);
  shape.timeScale = 1000;
  shape.frameDuration = 1000;
  std::string error;
  const fs::path folder = FolderWith("playing", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;

  Start(folder);
  WatchMessages("wired-2-unexpected-message");
  // No device here: the processor menu offers the CPU only.
  EXPECT_EQ(program_->Frame()->Action(kVRCmdGPU), nullptr);
  EXPECT_EQ(App().menuModel->processor, 0);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 10s));
  ASSERT_NO_FATAL_FAILURE(ClickTheFirstClipAndWaitForIt());
  auto& player = hlx::playback::VRPlayer::GetInstance();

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
  hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape();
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

  bool calibrationPhaseSeen = false;
  const auto run = ExportSeeingPhase(output, 1, "wired-3a-export-calibrating", calibrationPhaseSeen, 120s, "wired-3b-export-finished");
  ASSERT_TRUE(run->ended) << "the export did not end";
  EXPECT_TRUE(calibrationPhaseSeen) << "the export never waited for a calibration";
  ASSERT_EQ(run->finalTexts.size(), 1u);
  EXPECT_EQ(run->finalTexts.front(), LoadResString(9072)) << "the export did not finish";

  const auto files = ProbedFrames(output);
  EXPECT_EQ(files.size(), 2u);
  for (const auto& [file, frames] : files) EXPECT_EQ(frames, 6) << file;

  // The export log: its header and one line per file, with the header's
  // columns.
  const std::vector<std::string> lines = ExportLogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), std::string("\xEF\xBB\xBF") + kExportLogHeader);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(CsvColumns(lines[i]), CsvColumns(lines.front())) << lines[i];
    EXPECT_NE(lines[i].find("001.MP4"), std::string::npos) << lines[i];
  }
}

// Four mono sound tracks. The audio rules take them from a second-generation
// body (model bit 30) as 16-bit PCM, and from no body as AAC; a
// first-generation body takes one stereo track only. The taken clip is
// listed alone, opens for preview, and exports to DPX with one mono WAV file per track
// and to MP4 with the first two tracks as its stereo sound.
TEST_F(WiredProgram, FourMonoTracksAreListedOpenedAndExportedWhereTheAudioRulesTakeThem) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_TRUE(hlx::registry::SetString(hlx::registry::Hive::CurrentUser, VRRegistry::kUserKey, "ExportFormatVideoStr",
                                       u"FileFormat_DPX_10Bit"));
  using Audio = hlx::testmovies::ClipShape::Audio;
  const auto fourMono = [](std::size_t camera, Audio audio) {
    hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape();
    shape.camera = camera;  // 0: model A, 1: model B (bit 30)
    shape.audio = audio;
    shape.audioTracks = 4;
    return shape;
  };
  std::string error;
  const fs::path folder = FolderWith("four-mono", fourMono(1, Audio::kTwos), "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  ASSERT_FALSE(FolderWith("four-mono", fourMono(1, Audio::kAAC), "B001.MP4", &error).empty()) << error;
  ASSERT_FALSE(FolderWith("four-mono", fourMono(0, Audio::kTwos), "C001.MP4", &error).empty()) << error;

  // The refused clips' message, answered while the folder is read; the
  // exports' own messages are the export runs' to answer.
  std::vector<std::u16string> told;
  QTimer answer;
  answer.setInterval(30);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* message = FindTopLevel<VRMessageDialog>();
    if (message == nullptr || !message->isVisible()) return;
    told.push_back(message->MessageText().toStdU16String());
    Shot("wired-9-four-mono-message");
    QTest::mouseClick(message->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
  });
  answer.start();
  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 20s))
      << App().categorizeListModel->listMP4.size() << " clips listed";
  EXPECT_EQ(App().categorizeListModel->listMP4.front().fileName, u"A001.MP4");
  Pause(1s);
  answer.stop();
  ASSERT_FALSE(told.empty()) << "the refused clips are not told of";
  for (const std::u16string& text : told) EXPECT_EQ(text, MessageText(51));
  ASSERT_NO_FATAL_FAILURE(ClickTheFirstClipAndWaitForIt());
  auto& player = hlx::playback::VRPlayer::GetInstance();
  QWidget* play = ViewBar()->Control(kVRIdPlay);
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(WaitFor([&] { return play->isEnabled(); }, 5s));
  // The second-generation body's clip shows its picture as a first-generation
  // body's does.
  auto* view = dynamic_cast<CMovieView*>(program_->Frame()->Pane(VRFramePane::MovieView));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(WaitFor([&] { return ShowsAPicture(MoviePicture(view)); }, 60s)) << "the preview stays empty";
  Shot("wired-9-four-mono-loaded");

  for (const bool dpx : {true, false}) {
    SCOPED_TRACE(dpx ? "DPX" : "MP4");
    const fs::path output = kRoot / (dpx ? "four-mono-dpx" : "four-mono-mp4");
    fs::create_directories(output);
    if (!dpx) {
      // The dialog opens on the saved format: MP4 (H.264) now.
      App().settings.ExportFormatVideoStr = u"FileFormat_MP4";
      // The preview comes back after an export.
      ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not reload";
    }
    const auto run = ExportThroughTheDialog(output, nullptr, 120s, dpx ? "wired-9-dpx-finished" : "wired-9-mp4-finished");
    ASSERT_TRUE(run->ended) << "the export did not end";
    ASSERT_EQ(run->finalTexts.size(), 1u);
    EXPECT_EQ(run->finalTexts.front(), LoadResString(9072)) << "the export did not finish";
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(output)) written.push_back(entry.path());
    if (dpx) {
      std::vector<std::string> waves;
      for (const fs::path& file : written) {
        if (file.extension() != ".WAV") continue;
        const std::string q = "'" + file.string() + "'";
        waves.push_back(Shell("soxi -r " + q) + Shell("soxi -c " + q) + Shell("soxi -b " + q));
      }
      EXPECT_EQ(waves, std::vector<std::string>(4, "48000\n1\n16\n")) << "one mono WAV file per track";
    } else {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(Shell("ffprobe -v error -select_streams a -show_entries stream=sample_rate,channels -of csv=p=0 '" +
                      written.front().string() + "'"),
                "48000,2\n");
    }
  }
}

// A write-protected card: one click on a clip fails several side-car writes
// (the clip left, the clip opened, its frame count, its calibration result
// once it comes); "A clip's settings file could not be written" shows once
// for the click.
TEST_F(WiredProgram, AWriteProtectedCardTellsItsUnwrittenSideCarsOncePerClick) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape();
  std::string error;
  const fs::path folder = FolderWith("write-protected", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  ASSERT_FALSE(FolderWith("write-protected", shape, "B001.MP4", &error).empty()) << error;
  // The root user writes anywhere a permission says not to: the card is a
  // read-only view of the folder.
  if (!kOwnMounts || ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no read-only mount can be made here";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{folder};
  ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);

  // The folder's own check may tell it while the program starts.
  WatchMessages("wired-11-write-protected-message");
  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 2; }, 20s));
  ASSERT_TRUE(WaitFor([&] { return ClipList()->CellView()->Engine() && !CellCentre(1).isNull(); }, 10s));
  auto& player = hlx::playback::VRPlayer::GetInstance();
  const std::u16string notWritten = MessageText(3);
  const auto told = [&] { return std::count(messages_.begin(), messages_.end(), notWritten); };
  // Each click, once its clip has loaded and its calibration has ended.
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    const auto before = told();
    QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(index));
    ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->fileSelectedIndex == index; }, 10s));
    ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph() && !App().IsCalibCalculating; }, 90s))
        << "the clip did not load";
    Pause(1500ms);
    EXPECT_EQ(told() - before, 1) << "message 3 for one click";
  }
  Shot("wired-11-write-protected-after");
  EXPECT_FALSE(fs::exists(folder / "A001.MP4.XML"));
}

// A DPX export into a folder of its own beside the clips, of the clip the
// user had selected: while it runs and when it ends the selection stays on
// that clip, and no other clip's side-car is written meanwhile.
TEST_F(WiredProgram, ADpxExportKeepsTheSelectionAndTheOtherClipsSideCars) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_TRUE(hlx::registry::SetString(hlx::registry::Hive::CurrentUser, VRRegistry::kUserKey, "ExportFormatVideoStr",
                                       u"FileFormat_DPX_10Bit"));
  hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape();
  std::string error;
  const fs::path folder = FolderWith("dpx-selection", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  for (const char* name : {"B001.MP4", "C001.MP4"})
    ASSERT_FALSE(FolderWith("dpx-selection", shape, name, &error).empty()) << error;

  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 3; }, 20s));
  ASSERT_TRUE(WaitFor([&] { return ClipList()->CellView()->Engine() && !CellCentre(2).isNull(); }, 10s));
  auto& player = hlx::playback::VRPlayer::GetInstance();
  // Each clip once, so that each has its side-car; B001 last: the one to
  // export.
  for (int index : {0, 2, 1}) {
    QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(index));
    ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->fileSelectedIndex == index; }, 5s));
    ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "clip " << index;
  }
  const CategorizeListModel& lists = *App().categorizeListModel;
  ASSERT_EQ(lists.selection, (std::vector<std::int32_t>{1}));
  const auto sideCarOf = [&](const char* clip) {
    std::ifstream in(folder / (std::string(clip) + ".XML"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string sideCarA = sideCarOf("A001.MP4"), sideCarC = sideCarOf("C001.MP4");
  ASSERT_FALSE(sideCarA.empty());
  ASSERT_FALSE(sideCarC.empty());

  const fs::path output = folder / "export";
  fs::create_directories(output);
  std::vector<std::string> seen;  // the selections met while the export ran, each once
  const auto run = ExportThroughTheDialog(output, [&](VR_ProgressDiaglog&) {
    std::string now = std::to_string(lists.fileSelectedIndex) + " of {";
    for (std::int32_t index : lists.selection) now += std::to_string(index) + ",";
    now += "}";
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    if (seen.size() == 1) Shot("wired-10-dpx-selection-exporting");
  }, 120s, "wired-10-dpx-selection-finished");
  ASSERT_TRUE(run->ended) << "the export did not end";
  ASSERT_EQ(run->finalTexts.size(), 1u);
  EXPECT_EQ(run->finalTexts.front(), LoadResString(9072)) << "the export did not finish";
  // The export's end brings the exported clip back.
  ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not reload";
  Pause(500ms);
  Shot("wired-10-dpx-selection-after");
  std::string all;
  for (const std::string& s : seen) all += s + " ";
  for (const std::string& s : seen) EXPECT_TRUE(s == "1 of {1,}" || s == "-1 of {1,}") << "during the export: " << all;
  EXPECT_EQ(lists.fileSelectedIndex, 1) << "during the export: " << all;
  EXPECT_EQ(lists.selection, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(sideCarOf("A001.MP4"), sideCarA) << "A001's side-car was written during the export";
  EXPECT_EQ(sideCarOf("C001.MP4"), sideCarC) << "C001's side-car was written during the export";
  std::size_t frames = 0;
  for (const auto& entry : fs::recursive_directory_iterator(output)) frames += entry.path().extension() == ".DPX";
  EXPECT_EQ(frames, 6u);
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
  hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape();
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
  ASSERT_NO_FATAL_FAILURE(ClickTheFirstClipAndWaitForIt());
  auto& player = hlx::playback::VRPlayer::GetInstance();
  auto* view = dynamic_cast<CMovieView*>(program_->Frame()->Pane(VRFramePane::MovieView));
  ASSERT_NE(view, nullptr);
  // The picture in the middle of the view, once it shows more than a few
  // colours (the empty view is one grey).
  const auto picture = [view] { return MoviePicture(view); };
  const auto shown = [](const QImage& image) { return ShowsAPicture(image); };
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
}  // namespace hlx::e2e::wired

int main(int argc, char** argv) {
  hlx::e2e::UsePrivateHome(hlx::e2e::wired::kRoot);
  return hlx::e2e::RunTestsWithApplication(argc, argv);
}
