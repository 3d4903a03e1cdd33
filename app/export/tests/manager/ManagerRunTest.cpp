// Whole jobs through the export manager on the fixture clips: the driver's
// movie jobs to MP4 and to DPX with WAV, its still job, judged with ffprobe,
// iinfo, soxi and exiftool; and a cancel while the final MP4 is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/export/VRExportManager.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/export/tests/manager/ManagerRun.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/movies/MakerClips.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ShellQuote;

// Gives each test a fresh temporary folder with an empty "out" inside, and the helpers that run
// commands there.
class ManagerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips before the folder is made, so dir stays empty and TearDown, which runs even then, has
    // nothing to remove.
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    std::string pattern = (std::filesystem::temp_directory_path() / "manager-run-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    fs::create_directory(dir + "/out");
  }
  void TearDown() override {
    // The overload with an error code doesn't throw when a file can't be removed.
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  static std::string Run(const std::string& command, bool* ok = nullptr) {
    return hlx::testmovies::RunCommand(command, ok);
  }
  // The driver's standard output; `ok` its success. Its debug output goes
  // to the test's log, where it tells why a job failed.
  std::string Driver(const std::string& arguments, bool* ok) {
    return Run("HALVISTA_DEBUG=1 " + ShellQuote(std::string(HLX_BIN_DIR) + "/../tests/export_harness") + " " + arguments, ok);
  }
  // The driver's result is the last line it prints. "a\nb\n\n" gives "b", a text without line
  // breaks comes back whole, and an empty one stays empty.
  static std::string LastLine(const std::string& text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    const std::size_t at = line.rfind('\n');
    return at == std::string::npos ? line : line.substr(at + 1);
  }
  std::string dir;
};

TEST_F(ManagerRun, DriverExportsMoviesAndTheStillThroughTheManager) {
  bool ok = false;
  // The driver writes the clips and the still that the jobs below read.
  Run(ShellQuote(std::string(HLX_BIN_DIR) + "/../tests/export_harness") + " fixture " + ShellQuote(dir) + " 2>&1", &ok);
  ASSERT_TRUE(ok);
  const std::string clip = dir + "/CLIP0001.MP4";
  const std::string out = dir + "/out";

  const std::string mp4 = LastLine(Driver("movie " + ShellQuote(clip) + " 2 " + ShellQuote(out), &ok));
  ASSERT_TRUE(ok) << mp4;
  EXPECT_EQ(mp4, out + "/CLIP0001.vr.MP4");
  const std::string q = ShellQuote(mp4);
  // "h264,12," is eight characters: the codec and the counted frames. The comma after 12 is part
  // of the comparison, so 120 frames would not pass, and whatever ffprobe prints after it is cut
  // off.
  EXPECT_EQ(Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=codec_name,nb_read_frames "
                "-of csv=p=0 " + q)
                .substr(0, 8),
            "h264,12,");
  EXPECT_EQ(Run("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " + q), "aac\n");
  // Searched for among the tags of all streams, so the place of the timecode track doesn't matter.
  EXPECT_NE(Run("ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 " + q).find("tmcd"),
            std::string::npos);
  // Decodes the whole file and discards the pictures; error messages are merged into the output,
  // so an empty string means that none were printed.
  EXPECT_EQ(Run("ffmpeg -nostdin -v error -i " + q + " -f null - 2>&1"), "");

  const std::string dpx = LastLine(Driver("movie " + ShellQuote(clip) + " 1 " + ShellQuote(out), &ok));
  ASSERT_TRUE(ok) << dpx;
  // For format code 1 the reported path is a folder named after the clip, not a file.
  EXPECT_EQ(dpx, out + "/CLIP0001");
  std::size_t frames = 0;
  // Each match adds one. The comparison is case-sensitive, and the WAV in the same folder is not
  // counted.
  for (const auto& entry : fs::directory_iterator(dpx)) frames += entry.path().extension() == ".DPX";
  EXPECT_EQ(frames, 12u);
  EXPECT_NE(Run("iinfo -v " + ShellQuote(dpx + "/CLIP0001_00000001.DPX")).find("3 channel, uint16 dpx"),
            std::string::npos);
  const std::string wave = ShellQuote(dpx + "/CLIP0001_00000001.WAV");
  // Rate, channels and samples per channel in one string: 19219 samples at 48000 a second last
  // about 0.4004 seconds, for 12 frames.
  EXPECT_EQ(Run("soxi -r " + wave) + Run("soxi -c " + wave) + Run("soxi -s " + wave), "48000\n2\n19219\n");

  const std::string still = LastLine(Driver("still " + ShellQuote(dir + "/STILL001.JPG") + " " + ShellQuote(out), &ok));
  ASSERT_TRUE(ok) << still;
  EXPECT_EQ(still, out + "/STILL001.JPG");
  // Placed last because only the tag checks need the tool; the expectations above have already
  // been judged.
  if (!hlx::testjpeg::HaveExiftool()) GTEST_SKIP() << "exiftool missing";
  const std::string tags = "exiftool -s -s -s -ImageWidth -ImageHeight -Software ";
  // The tripled option prints bare values, one a line in the order asked, so one string checks
  // width, height and software.
  EXPECT_EQ(Run(tags + ShellQuote(still)), "1024\n512\nHalvista\n");
  const std::string space = "exiftool -s -s -s -ColorSpace ";
  EXPECT_EQ(Run(space + ShellQuote(still)), Run(space + ShellQuote(dir + "/STILL001.JPG")));
  // The comparison with the source would also hold if both had no colour space; this one demands a
  // value.
  EXPECT_EQ(Run(space + ShellQuote(still)), "sRGB\n");
}

// The camera's raw clip and still of the driver's fixtures are pictures of
// two fisheye circles: every export of them shows both eyes, each half of
// the picture well above black.
TEST_F(ManagerRun, DriverExportsTheCamerasRawClipAndStillWithBothEyes) {
  bool ok = false;
  Run(ShellQuote(std::string(HLX_BIN_DIR) + "/../tests/export_harness") + " fixture " + ShellQuote(dir) + " 2>&1", &ok);
  ASSERT_TRUE(ok);
  const std::string clip = dir + "/CAM0004.KRX";
  const std::string out = dir + "/out";
  // Measures the halves apart, since a picture with one eye missing could still have a fair
  // overall mean. Both are expectations, so a failure in the left half doesn't hide one in the
  // right.
  const auto bothEyes = [](const std::string& picture) {
    const hlx::testfisheye::PictureMeans means = hlx::testfisheye::MeasurePicture(picture);
    EXPECT_GT(means.left, 20.0) << picture;
    EXPECT_GT(means.right, 20.0) << picture;
  };

  const std::string mp4 = LastLine(Driver("movie " + ShellQuote(clip) + " 2 " + ShellQuote(out), &ok));
  ASSERT_TRUE(ok) << mp4;
  // Seven characters here, as the count has one digit: 30 frames would read "h264,30" and fail.
  EXPECT_EQ(Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=codec_name,nb_read_frames "
                "-of csv=p=0 " + ShellQuote(mp4))
                .substr(0, 7),
            "h264,3,");
  bothEyes(mp4);

  const std::string dpx = LastLine(Driver("movie " + ShellQuote(clip) + " 1 " + ShellQuote(out), &ok));
  ASSERT_TRUE(ok) << dpx;
  // Frame files are numbered from 1 with eight digits.
  const std::string first = dpx + "/CAM0004_00000001.DPX";
  EXPECT_NE(Run("iinfo -v " + ShellQuote(first)).find("3 channel, uint16 dpx"), std::string::npos);
  bothEyes(first);
  const std::string wave = ShellQuote(dpx + "/CAM0004_00000001.WAV");
  EXPECT_EQ(Run("soxi -r " + wave) + Run("soxi -c " + wave), "48000\n2\n");

  const std::string still = LastLine(Driver("still " + ShellQuote(dir + "/STILL001.JPG") + " " + ShellQuote(out), &ok));
  ASSERT_TRUE(ok) << still;
  bothEyes(still);
}

// The controller's part while the final MP4 is written: it holds the sink's
// question until the cancel has reached the multiplexer.
class HoldingAgent final : public VideoExportAgent, public VRMainWindowPoster, public VRExportUsageSurvey {
 public:
  // Needs the manager because the callback looks up the current exporter while it waits.
  explicit HoldingAgent(VRExportVideoManager& manager) : m_manager(manager) {}
  std::int32_t VRVideoExportCallBack(CUSharedPtr<VRExportParam>, const std::u16string&, std::uint32_t, std::int64_t,
                                     std::int32_t event, std::int32_t kind, double value) override {
    {
      // The lock covers only this block. The test thread needs it to see asked and then cancel;
      // holding it through the wait below would keep the cancel from coming.
      std::lock_guard<std::mutex> hold(lock);
      reports.push_back(std::to_string(event) + "/" + std::to_string(kind));
      if (kind == 1 && value == 6.0) asked = true;
      changed.notify_all();
    }
    if (kind == 1 && value == 6.0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // Bounded, so that a cancel that never arrives ends in failed expectations and not in a
      // hang.
      while (std::chrono::steady_clock::now() < deadline) {
        // Looked up anew on each round; while there is no exporter or no multiplexer the wait goes
        // on. The mux handle keeps the sink alive during the check.
        const CUSharedPtr<VRMovieExporter> exporter = m_manager.GetCurrentExporter();
        const CUSharedPtr<VRExportMultiplexer> mux = exporter ? exporter->GetMultiplexer() : CUSharedPtr<VRExportMultiplexer>();
        if (const VRExportMultiplexer* sink = mux.Get(); sink != nullptr && sink->IsAborted()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return 0;  // go on writing: the cancel is what stops it
    }
    // A failure other than the question is answered with stop.
    return kind == 1 ? 1 : 0;
  }
  VRExportUsageSurvey* GetUsageSurveyController() override { return this; }
  VRMainWindowPoster* GetMainFrameWindow() override { return this; }
  // The job has a single file, so no continue message has to be acted on.
  void Post(std::uint32_t, std::unique_ptr<VRMainWindowRecord>) override {}
  void CountExport(bool) override {}
  bool FindClip(const std::u16string&, VRExportClipEntry&) override { return false; }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> reports;
  bool asked = false;

 private:
  VRExportVideoManager& m_manager;
};

TEST_F(ManagerRun, CancelDuringTheFinalMultiplexStopsAtOnceWithOneReportAndNoFile) {
  std::string error;
  // The export runs in this process and not in the driver, so the libraries have to be bound here
  // first.
  ASSERT_TRUE(exporttest::BindLibraries(HLX_BIN_DIR, &error)) << error;
  const std::string clip = dir + "/CLIP0001.MP4";
  ASSERT_TRUE(exporttest::WriteExportClip(exporttest::ExportClipPlan(), clip, &error)) << error;
  exporttest::MovieExportJob job;
  job.source = clip;
  job.formatCode = 2;
  job.outputFolder = dir + "/out";
  VRExportQueueItem item;
  item.param = exporttest::MakeExportParam(job);

  // A manager of its own, not the shared instance, so nothing of the cancelled job carries over to
  // another test.
  VRExportVideoManager manager;
  HoldingAgent agent(manager);
  manager.SetupExportVideo(&agent, {item}, {}, {});
  {
    std::unique_lock<std::mutex> hold(agent.lock);
    // Waits for the question itself, so the cancel is certain to fall into the final write. The
    // inner scope then frees the lock, which the reports made during the cancel need.
    ASSERT_TRUE(agent.changed.wait_for(hold, std::chrono::seconds(120), [&] { return agent.asked; }));
  }
  manager.CancelExport();
  std::lock_guard<std::mutex> hold(agent.lock);
  int stops = 0;
  for (const std::string& report : agent.reports) {
    // Counts the stop reports; "9/2" is the report of a finished job and must not appear at all.
    stops += report == "10/3";
    EXPECT_NE(report, "9/2");
  }
  EXPECT_EQ(stops, 1);
  // The streamed part is evaluated only on failure, when the folder has an entry to name; on an
  // empty folder there would be nothing to dereference.
  EXPECT_TRUE(fs::is_empty(dir + "/out")) << fs::directory_iterator(dir + "/out")->path();
  // After the cancel the manager must have let go of its exporter.
  EXPECT_FALSE(manager.GetCurrentExporter());
}

}  // namespace
