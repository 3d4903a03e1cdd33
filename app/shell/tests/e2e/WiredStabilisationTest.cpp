// Stabilisation through the program's windows, on maker's clips whose camera
// turns a little every frame (motion the stabiliser can measure):
//  - switched on in the settings pane for the open clip: the job runs on a
//    thread of its own while the movie view shows its progress, the
//    enciphered stabilisation side-car appears beside the clip and the
//    information manager reads its data back, and the preview shows the
//    stabilised picture; a second clip whose side-car cannot be written
//    (a folder stands in its place) fails its job, and the failure is told
//    with text 9724 and the clip's name;
//  - an export of a clip whose stabilisation is switched on but not yet
//    made, with the performance log on: the export waits for the job, then
//    writes the file, and the export log holds its line.
#include <sys/types.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <sstream>

#include "app/shell/tests/e2e/WiredProgram.h"
#include "app/ui/VRSmallControls.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "tests/support/stabclip/TurningClip.h"

namespace hlx::e2e::wired {
namespace {

// The settings pane's stabilisation switch.
constexpr std::int32_t kStabilisationSwitch = 9702;
// The clip list's stabilisation status of a clip: 1..12 the job's
// progress, 13 the data made.
constexpr std::int32_t kStabDone = 13;
// Text of a failed stabilisation job.
constexpr std::uint32_t kTextStabFailed = 9724;

// The lens the program's transform takes from the clip's own lens block,
// read into the stabilisation core's lens model: the turning clip's frames
// are traced through it.
bool LensOfClip(const fs::path& clip, gorvin::STEREO_FISHEYE_T& lens) {
  // The transform reads the lens block through the metadata core, which the
  // program's start-up loads later.
  if (!PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str())) return false;
  std::unique_ptr<HLXOptraIF> transform(HLXOptraDLL::CreateCPU(clip.u16string().c_str(), 1, 1));
  if (!transform) return false;
  const fs::path record = clip.parent_path() / "lens.ini";
  HLXOptraIFEx* files = HLXOptraDLLEx::GetOptraIFEx(transform.get());
  const bool written = files != nullptr && files->WriteParamFile(record.u16string().c_str(), -1);
  transform.reset();
  const bool loaded = written && lens.loadIni(record.c_str(), "OPTRA");
  fs::remove(record);
  return loaded;
}

// A folder of its own holding the turning clip of `shape` under each of
// `names`.
fs::path FolderOfTurningClips(const std::string& folderName, const std::vector<std::string>& names,
                              std::string* error,
                              const testmovies::ClipShape& shape = teststab::StabilisableShape()) {
  const fs::path folder = kRoot / folderName;
  fs::create_directories(folder);
  // The maker's box alone decides the lens; a one-frame clip of the same
  // shape tells it.
  testmovies::ClipShape probe = shape;
  probe.kind = testmovies::ClipKind::kH264AllIntra;
  probe.frames = 1;
  const std::string probeClip = testmovies::MakeClip(probe, error);
  if (probeClip.empty()) return {};
  gorvin::STEREO_FISHEYE_T lens;
  const bool lensRead = LensOfClip(probeClip, lens);
  fs::remove(probeClip);
  if (!lensRead) {
    *error = "the transform gives no lens for the clip";
    return {};
  }
  const fs::path first = folder / names.front();
  if (teststab::MakeTurningClip(shape, lens, first, error).empty()) return {};
  for (std::size_t i = 1; i < names.size(); ++i) fs::copy_file(first, folder / names[i]);
  return folder;
}

// CPU time (clock ticks) each thread of this process has used so far.
std::map<pid_t, long long> ThreadCpuTimes() {
  std::map<pid_t, long long> times;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the command's name in brackets: state, then fields 4.. ; utime
    // and stime are fields 14 and 15.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values;
    for (std::string v; fields >> v;) values.push_back(v);
    if (values.size() < 13) continue;
    times[static_cast<pid_t>(std::stol(entry.path().filename().string()))] =
        std::stoll(values[11]) + std::stoll(values[12]);
  }
  return times;
}

class WiredStabilisation : public WiredProgram {
 protected:
  CMovieView* MovieView() const { return dynamic_cast<CMovieView*>(program_->Frame()->Pane(VRFramePane::MovieView)); }

  // The middle of the preview as the screen shows it.
  QImage PreviewPicture() const {
    QApplication::processEvents();
    const QWidget* control = MovieView()->PictureControl();
    const QRect area(control->mapToGlobal(QPoint(0, 0)), control->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x() + area.width() / 4, area.y() + area.height() / 4, area.width() / 2,
                     area.height() / 2)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // More than a few colours: a picture, not the empty view's grey.
  static bool ShowsAPicture(const QImage& image) {
    std::vector<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3)
        if (const QRgb c = image.pixel(x, y) & 0xF0F0F0; std::find(seen.begin(), seen.end(), c) == seen.end())
          seen.push_back(c);
    return seen.size() > 3;
  }

  static double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 255.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.height() * a.width());
  }

  // Clicks clip `index` of the list and waits until its preview is drawn.
  void OpenClip(int index) {
    ASSERT_TRUE(WaitFor([&] { return ClipList()->CellView()->Engine() && !CellCentre(index).isNull(); }, 10s));
    QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(index));
    ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->fileSelectedIndex == index; }, 5s));
    auto& player = hlx::playback::VRPlayer::GetInstance();
    ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not load";
    ASSERT_TRUE(WaitFor([&] { return ShowsAPicture(PreviewPicture()); }, 60s)) << "no picture";
  }

  // The stabilisation switch of the settings pane, clicked once it takes
  // input.
  void ClickStabilisationSwitch() {
    QWidget* stabilise = SettingsContent()->Control(kStabilisationSwitch);
    ASSERT_NE(stabilise, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stabilise->isEnabled() && stabilise->isVisible(); }, 5s))
        << "the stabilisation switch takes no input";
    QTest::mouseClick(stabilise, Qt::LeftButton);
  }

  // Pixels of the movie view's top strip, where the progress bar and the
  // text 2 pixels below the top show (above the corner labels), that
  // differ from its background (read beside the text, below the bar).
  int LeftoverPixelsAtTheTop() const {
    QApplication::processEvents();
    CMovieView* view = MovieView();
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    const int strip = view->ProgressText()->fontMetrics().height() + 2;
    const QImage top = QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), view->width(), strip)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    const QRgb background = top.pixel(3, strip - 1);
    int leftover = 0;
    for (int y = 0; y < top.height(); ++y)
      for (int x = 0; x < top.width(); ++x) leftover += top.pixel(x, y) != background;
    return leftover;
  }

  // Both clips selected (Ctrl+A), stabilisation switched on for both: the
  // queue makes their data one clip at a time. Returns once the first job
  // runs: the second clip's data cannot be there before that job and its
  // own have run.
  void SelectAllAndStabilise() {
    program_->Frame()->activateWindow();
    ClipList()->CellView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ClipList()->CellView(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->selection.size() == 2; }, 3s));
    auto& player = hlx::playback::VRPlayer::GetInstance();
    ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not load";
    ClickStabilisationSwitch();
    ASSERT_TRUE(WaitFor([&] { return App().settingModel->BlurState; }, 5s)) << "stabilisation did not switch on";
    ASSERT_TRUE(WaitFor([&] { return MovieView()->ProgressBar()->isVisible() || StabStatus(0) == kStabDone ||
                                     StabStatus(1) == kStabDone; }, 120s))
        << "no job started";
    ASSERT_NE(StabStatus(0) == kStabDone && StabStatus(1) == kStabDone, true) << "both jobs ended before the export";
  }

  std::int32_t StabStatus(std::size_t index) const {
    const auto& list = App().categorizeListModel->listMP4;
    return index < list.size() ? list[index].stabStatus : -100;
  }
};

TEST_F(WiredStabilisation, SwitchedOnItStabilisesTheClipAndAFailedJobIsTold) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  if (!testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string error;
  const fs::path folder = FolderOfTurningClips("stabilise", {"C0001.MP4", "C0002.MP4"}, &error);
  ASSERT_FALSE(folder.empty()) << error;
  const fs::path good = folder / "C0001.MP4", blocked = folder / "C0002.MP4";
  // Where the second clip's side-car would go a folder stands: the writer
  // cannot put the file there (a folder that cannot be written would not
  // stop these tests, which run as root).
  fs::create_directories(folder / "C0002.MP4.HLXL");

  Start(folder);
  WatchMessages("wired-5-message");
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 2; }, 10s));
  OpenClip(0);
  const QImage unstabilised = PreviewPicture();
  Shot("wired-5a-unstabilised");
  EXPECT_FALSE(fs::exists(folder / "C0001.MP4.HLXL"));
  const std::map<pid_t, long long> cpuBefore = ThreadCpuTimes();

  ClickStabilisationSwitch();
  ASSERT_TRUE(WaitFor([&] { return App().settingModel->BlurState; }, 5s)) << "stabilisation did not switch on";
  // While the job runs the window goes on: the movie view shows the job's
  // progress and the clip list its status, as they arrive.
  std::vector<std::int32_t> percentages, statuses;
  bool progressShot = false;
  ASSERT_TRUE(WaitFor([&] {
    const std::int32_t status = StabStatus(0);
    if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
    if (VRBaseProgressBar* bar = MovieView()->ProgressBar(); bar->isVisible()) {
      if (percentages.empty() || percentages.back() != bar->Percentage()) percentages.push_back(bar->Percentage());
      if (!progressShot && bar->Percentage() > 0) {
        progressShot = true;
        Shot("wired-5b-stabilising");
      }
    }
    // The job has ended when the clip has left the clips in generation
    // (at 100 % the list shows the data as there while it is stored).
    return (status == kStabDone && App().settingModel->StabGeneratingPaths.empty()) || !messages_.empty();
  }, 240s)) << "the job made no end";
  ASSERT_TRUE(messages_.empty()) << "a message was shown";
  EXPECT_TRUE(progressShot) << "the movie view showed no progress";
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](std::int32_t s) { return s >= 1 && s < kStabDone; }))
      << "the clip list showed no progress";
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));

  // The work ran off the GUI thread: another thread of the process used
  // more of the processor over the job than the GUI thread did.
  const std::map<pid_t, long long> cpuAfter = ThreadCpuTimes();
  long long gui = 0, busiest = 0;
  for (const auto& [tid, ticks] : cpuAfter) {
    const auto before = cpuBefore.find(tid);
    const long long used = ticks - (before == cpuBefore.end() ? 0 : before->second);
    if (tid == ::getpid()) gui = used;
    else busiest = std::max(busiest, used);
  }
  EXPECT_GT(busiest, gui) << "the GUI thread did the work";

  // The enciphered side-car beside the clip, with the data of the clip's
  // 31 frames, as the information manager reads it back.
  EXPECT_TRUE(fs::is_regular_file(folder / "C0001.MP4.HLXL"));
  EXPECT_TRUE(mediainfo::HasStabParamSidecar(good.u16string().c_str(), 1, 31));
  {
    std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(good.u16string().c_str()));
    ASSERT_TRUE(manager && manager->Analyze());
    EXPECT_EQ(manager->HasStabilizationDataForMode1(), 0x80000001u);  // stabilisable, and the data is there
  }

  // The preview draws the stabilised picture: the same frame, turned by
  // the correction.
  QImage stabilised;
  EXPECT_TRUE(WaitFor([&] {
    stabilised = PreviewPicture();
    return ShowsAPicture(stabilised) && MeanDifference(stabilised, unstabilised) > 1.0;
  }, 20s)) << "the preview stayed as it was: mean difference " << MeanDifference(stabilised, unstabilised);
  Shot("wired-5c-stabilised");
  // The progress bar and text have gone, and nothing of them stays on the
  // screen: the strip at the top of the movie view is its background.
  EXPECT_FALSE(MovieView()->ProgressBar()->isVisible());
  EXPECT_FALSE(MovieView()->ProgressText()->isVisible());
  EXPECT_EQ(LeftoverPixelsAtTheTop(), 0);

  // The second clip: its job fails, and the failure is told with its name.
  OpenClip(1);
  EXPECT_FALSE(App().settingModel->BlurState);
  ClickStabilisationSwitch();
  std::vector<std::int32_t> failedStatuses;
  ASSERT_TRUE(WaitFor([&] {
    const std::int32_t status = StabStatus(1);
    if (failedStatuses.empty() || failedStatuses.back() != status) failedStatuses.push_back(status);
    return !messages_.empty();
  }, 240s)) << "the failed job was not told";
  for (int i = 0; i < 20; ++i) {
    QTest::qWait(50);
    const std::int32_t status = StabStatus(1);
    if (failedStatuses.back() != status) failedStatuses.push_back(status);
  }
  EXPECT_EQ(messages_.front(), LoadResString(kTextStabFailed) + u"\n" + u"C0002.MP4");
  EXPECT_FALSE(hlx::mediainfo::HasStabParamSidecar(blocked.u16string().c_str(), 1, 0));
  // The list's icon no longer tells of the job: "can be stabilised, no
  // data" (at 100 % it had read as made).
  EXPECT_EQ(StabStatus(1), -1) << ::testing::PrintToString(failedStatuses);
  QTest::qWait(300);
  Shot("wired-5d-after-the-failure");
}


TEST_F(WiredStabilisation, AnExportWaitsForTheClipsStabilisationAndWritesItsLogLines) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  if (!testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // The performance log on, as a user's settings have it.
  ASSERT_TRUE(hlx::registry::SetDword(hlx::registry::Hive::CurrentUser, VRRegistry::kUserKey, "PerformanceLogEnable", 1));
  std::string error;
  const testmovies::ClipShape shape = teststab::ExportableStabilisableShape();
  const fs::path folder = FolderOfTurningClips("stabilise-export", {"C0001.MP4"}, &error, shape);
  ASSERT_FALSE(folder.empty()) << error;
  const fs::path clip = folder / "C0001.MP4";
  const fs::path output = kRoot / "stabilise-export-output";
  fs::create_directories(output);

  Start(folder);
  WatchMessages("wired-6-unexpected-message");
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 10s));
  OpenClip(0);
  // The first six frames are to be exported: five steps forward, then the
  // out point.
  QWidget* forward = ViewBar()->Control(kVRIdForward);
  QWidget* out = ViewBar()->Control(kVRIdOut);
  ASSERT_NE(forward, nullptr);
  ASSERT_NE(out, nullptr);
  auto& player = hlx::playback::VRPlayer::GetInstance();
  for (int k = 1; k <= 5; ++k) {
    ASSERT_TRUE(WaitFor([&] { return forward->isEnabled(); }, 10s));
    QTest::mouseClick(forward, Qt::LeftButton);
    std::int64_t frame = -1;
    ASSERT_TRUE(WaitFor([&] { return player.GetPendingSeekFrame(frame) && frame == k; }, 10s)) << "step " << k;
  }
  ASSERT_TRUE(WaitFor([&] { return out->isEnabled(); }, 10s));
  QTest::mouseClick(out, Qt::LeftButton);
  Pause(300ms);

  // Stabilisation switched on; the export is asked for while its job runs.
  ClickStabilisationSwitch();
  ASSERT_TRUE(WaitFor([&] { return App().settingModel->BlurState; }, 5s)) << "stabilisation did not switch on";
  ASSERT_TRUE(WaitFor([&] { return MovieView()->ProgressBar()->isVisible(); }, 120s)) << "the job did not start";
  ASSERT_FALSE(mediainfo::HasStabParamSidecar(clip.u16string().c_str(), 1, 0));

  bool stabilisationPhaseSeen = false;
  const auto run = ExportSeeingPhase(output, 2, "wired-6a-export-waits-for-stabilisation", stabilisationPhaseSeen, 480s, "wired-6b-export-finished");
  ASSERT_TRUE(run->ended) << "the export did not end";
  EXPECT_TRUE(stabilisationPhaseSeen) << "the export never waited for the stabilisation";
  ASSERT_EQ(run->finalTexts.size(), 1u);
  EXPECT_EQ(run->finalTexts.front(), LoadResString(9072)) << "the export did not finish";
  // The watcher of the whole run sees the export's final message too, and
  // no other.
  for (const std::u16string& text : messages_) EXPECT_EQ(text, LoadResString(9072));
  EXPECT_TRUE(mediainfo::HasStabParamSidecar(clip.u16string().c_str(), 1, static_cast<std::uint32_t>(shape.frames)));

  const auto files = ProbedFrames(output);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().second, 6) << files.front().first;

  // The export log: the byte-order mark and the header of export lines,
  // then the file's line, with the header's columns, a success.
  const std::vector<std::string> lines = ExportLogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.front(), std::string("\xEF\xBB\xBF") + kExportLogHeader);
  EXPECT_EQ(CsvColumns(lines[1]), 11) << lines[1];
  EXPECT_EQ(lines[1].rfind("\"SUCCESS\",", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("C0001"), std::string::npos) << lines[1];
  // And the stabilisation log: the job's line.
  const std::vector<std::string> jobs = LogLines("HLX_ImageStabilization.csv");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs.front(), std::string("\xEF\xBB\xBF") + kStabLogHeader);
  EXPECT_EQ(CsvColumns(jobs[1]), 9) << jobs[1];
  EXPECT_EQ(jobs[1].rfind("\"SUCCESS\",", 0), 0u) << jobs[1];
}

// The stabiliser's clip runs at three frames a second, a rate no writer
// here takes (the MP4 writer knows the cameras' rates only): its export
// waits for the stabilisation, then fails; the failure is told over the
// progress dialog, which the export's end closes meanwhile, and the
// program goes on.
TEST_F(WiredStabilisation, AnExportThatFailsAfterItsStabilisationIsToldAndTheProgramGoesOn) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  if (!testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string error;
  const fs::path folder = FolderOfTurningClips("stabilise-refused", {"C0001.MP4", "C0002.MP4"}, &error);
  ASSERT_FALSE(folder.empty()) << error;
  const fs::path output = kRoot / "stabilise-refused-output";
  fs::create_directories(output);

  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 2; }, 10s));
  OpenClip(0);
  SelectAllAndStabilise();
  const auto run = ExportThroughTheDialog(output, {}, 240s, "wired-7-export-failed");
  ASSERT_TRUE(run->ended) << "the export did not end";
  ASSERT_EQ(run->finalTexts.size(), 1u);
  EXPECT_NE(run->finalTexts.front(), LoadResString(9072)) << "a failed export was told as finished";
  // The progress dialog the failure closes behind its message does not
  // take the message with it: it stays until it is answered.
  EXPECT_TRUE(run->answered) << "the failure's message went before it could be read";
  Pause(300ms);
  Shot("wired-7-after-the-failure");
  EXPECT_EQ(FindTopLevel<VR_ProgressDiaglog>(), nullptr);
  EXPECT_TRUE(program_->Frame()->isVisible());
  EXPECT_TRUE(fs::is_empty(output));
  // And the queue goes on to make the clips' data.
  EXPECT_TRUE(WaitFor([&] { return App().settingModel->StabGeneratingPaths.empty(); }, 240s));
  for (const char* clip : {"C0001.MP4", "C0002.MP4"})
    EXPECT_TRUE(mediainfo::HasStabParamSidecar((folder / clip).u16string().c_str(), 1, 31)) << clip;
}

}  // namespace
}  // namespace hlx::e2e::wired
