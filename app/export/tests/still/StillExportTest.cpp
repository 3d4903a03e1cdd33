// The still export: output sizes, the exporter's steps and names on a
// maker still of the fixtures, and the export thread's report sequences,
// cancellation and failures, judged with exiftool where a file is written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/export/VRStillExportThread.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "platform/fs/RegularFile.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"
#include "tests/support/jpeg/Exiftool.h"

namespace {

namespace fs = std::filesystem;
using Kinds = std::vector<int>;

// The maker still, written once per process.
std::string Still() {
  // The static is constructed before the exit handler is registered, so the handler runs while
  // path still holds its value. The call also binds the libraries, which is why the fixture makes
  // it before it creates the export thread.
  static std::string path;
  if (path.empty()) {
    std::string error;
    EXPECT_TRUE(exporttest::BindLibraries(HLX_BIN_DIR, &error)) << error;
    std::string pattern = (std::filesystem::temp_directory_path() / "still-src-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so pattern names the real folder only after
    // this call.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    path = std::string(pattern) + "/STILL001.JPG";
    mi_clips::ClipPlan plan;
    plan.kind = mi_clips::ClipKind::Jpeg;
    EXPECT_TRUE(mi_clips::WriteClip(plan, path));
    std::atexit([] { fs::remove_all(fs::path(path).parent_path()); });
  }
  return path;
}

// Gives an item that passes the steps without calibration, all from the same source still; tests
// vary the folder, the output name and the planned size. At width 256 and mode 1 the height is
// half the width, 128.
VRImageExportItem StillItem(const std::string& folder, const std::u16string& name, float weight = 0.1f) {
  VRImageExportItem item;
  item.outputName = name;
  item.outputFolder = hlx::text::Utf8ToUtf16(folder);
  item.setting.path = hlx::text::Utf8ToUtf16(Still());
  item.setting.trimming = 1;           // 3D 180 degrees
  item.setting.skipCalibration1 = true;  // calibrated
  item.outputWidth = 256;
  item.weight = weight;
  return item;
}

struct Seen {
  int kind;
  std::string text;
  std::int32_t percent;
  std::int32_t code;
};

// Records the reports under a lock, since they arrive while the test's own thread is polling. The
// tests read seen directly only once RunExport has found the exporter idle.
class Observer final : public VRImageExportObserver {
 public:
  void ImgExportProgressCallback(const VRStillExportProgressInfo& info, const std::vector<std::u16string>&,
                                 std::int32_t code) override {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back({info.kind, hlx::text::Utf16ToUtf8(info.text), info.percent, code});
    // The hook runs with the lock held, so it must not call KindsSeen, which would lock the same
    // mutex again and hang.
    if (onReport) onReport(seen.back());
    changed.notify_all();
  }
  void ImgExportDoneCallback() override {
    std::lock_guard<std::mutex> hold(lock);
    ++done;
  }
  Kinds KindsSeen() {
    std::lock_guard<std::mutex> hold(lock);
    Kinds kinds;
    for (const Seen& s : seen) kinds.push_back(s.kind);
    return kinds;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Seen> seen;
  int done = 0;
  std::function<void(const Seen&)> onReport;
};

// Free space as the test says.
class Disk final : public VRStillExportDisk {
 public:
  // Both answers ignore the folder asked about, so one setting holds for the whole export
  // whichever folders its items name.
  bool IsFolderWritable(const std::u16string&) override { return writable; }
  double FreeGigabytes(const std::u16string&) override { return free; }
  bool writable = true;
  double free = 1000.0;
};

class RecordingPoster final : public VRMainWindowPoster {
 public:
  // Only the message number is kept; the record is owned by the parameter and is destroyed with
  // it.
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord>) override { messages.push_back(message); }
  std::vector<std::uint32_t> messages;
};

class StillExport : public ::testing::Test {
 protected:
  void SetUp() override {
    Still();
    std::string pattern = (std::filesystem::temp_directory_path() / "still-out-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    out = pattern;
    thread = VRImageExportThread::Create();
    ASSERT_TRUE(thread);
    // The exporter gets a bare pointer to the fixture's disk, so the disk has to outlive it.
    // TearDown drops the thread handle first, and the member order would do the same.
    thread->SetDisk(&disk);
  }
  void TearDown() override {
    thread = {};
    fs::remove_all(out);
  }
  // Runs an export to its end (generous deadline for a loaded machine).
  void RunExport(const std::vector<VRImageExportItem>& items) {
    // A failed ASSERT here returns from this helper only; the calling test goes on to its own
    // checks.
    ASSERT_TRUE(thread->StartExport(items, VRImageProcessorValues(), &observer));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waiting for idle comes before any look at the results, because the tests then read the
    // reports without the lock and list the output folder.
    while (thread->IsBusy() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(thread->IsBusy());
  }
  std::string Exif(const std::string& file, const std::string& tags) {
    // Three -s options make exiftool print bare values, one on a line in the order of the tags, so
    // the result can be compared as one string.
    return hlx::testjpeg::RunCommand("exiftool -s -s -s " + tags + " " + exporttest::ShellQuote(file));
  }

  std::string out;
  Disk disk;
  Observer observer;
  CUSharedPtr<VRImageExportThread> thread;
};

TEST(StillExportSizes, OutputTypeAndHeightFollowTheProjection) {
  struct Row {
    const char* name;
    bool twoD, theater, sideBySide, equirectangular;
    std::uint32_t mode, width, type, height;
  };
  // Heights follow the aspect ratio and drop the fraction: 4096 * 9 / 32 = 1152 for mode 6, 4096 *
  // 16 / 9 = 7281.78 gives 7281 for mode 103, and 4096 * 4 / 3 = 5461.33 gives 5461 for mode 105.
  // Mode 1 halves the width, and plain 2D is square.
  const Row rows[] = {
      {"3D 180", false, false, false, true, 1, 1024, 3, 512},
      {"flat", false, false, false, false, 1, 1024, 1, 512},
      {"side by side 32:9", false, false, true, true, 6, 4096, 5, 1152},
      {"side by side 16:9", false, false, true, true, 4, 4096, 5, 2304},
      {"2D", true, false, false, true, 100, 4096, 2, 4096},
      {"theater 16:9", true, true, false, true, 102, 4096, 4, 2304},
      {"theater 9:16", true, true, false, true, 103, 4096, 4, 7281},
      {"theater 4:3", true, true, false, true, 104, 4096, 4, 3072},
      {"theater 3:4", true, true, false, true, 105, 4096, 4, 5461},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VRImageSetting setting;
    // The setting's field names do not match the row's: skipCalibration2 carries the 2D choice,
    // formatOutput2D the theater one and formatOutput side by side.
    setting.skipCalibration2 = row.twoD;
    setting.formatOutput2D = row.theater;
    setting.formatOutput = row.sideBySide;
    setting.equirectangular = row.equirectangular;
    setting.trimming = row.mode;
    EXPECT_EQ(ImageExporter::OutputType(setting), row.type);
    EXPECT_EQ(ImageExporter::OutputHeight(setting, row.width), row.height);
  }
}

TEST_F(StillExport, ThreeStillsGiveTheirReportsInOrderAndThreeFiles) {
  RunExport({StillItem(out, u"A"), StillItem(out, u"B"), StillItem(out, u"C")});
  // For three stills kinds 2, 8 and 0 come twice, while 1, 7 and 9 come once. Kind 0 with code 0
  // marks the main pass moving on to a further still, and 9 closes a complete run.
  EXPECT_EQ(observer.KindsSeen(), (Kinds{1, 2, 2, 7, 8, 0, 8, 0, 9}));
  for (const Seen& s : observer.seen) {
    EXPECT_EQ(s.code, 0);
    // The text is the source's file name, not the output name, so it is the same for A, B and C.
    EXPECT_EQ(s.text, "STILL001.JPG");
  }
  EXPECT_EQ(observer.seen.back().percent, 100);
  // The done callback comes once for each still, not once for the export.
  EXPECT_EQ(observer.done, 3);
  for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) EXPECT_TRUE(fs::exists(fs::path(out) / name)) << name;
  // The skip comes last, so the report and file checks above still count on a machine without
  // exiftool.
  if (!hlx::testjpeg::HaveExiftool()) GTEST_SKIP() << "exiftool missing";
  EXPECT_EQ(Exif(out + "/A.JPG", "-ImageWidth -ImageHeight -Software -ColorSpace"), "256\n128\nHalvista\nsRGB\n");
}

TEST_F(StillExport, CancelDuringTheSecondStillEndsWithKind10) {
  observer.onReport = [this](const Seen& s) {
    // Kind 0 also carries failures, hence the test of the code. Cancel is called from inside a
    // report, so it must return without waiting for the export to end.
    if (s.kind == 0 && s.code == 0) thread->Cancel();  // the main pass reaches the second still
  };
  RunExport({StillItem(out, u"A"), StillItem(out, u"B"), StillItem(out, u"C")});
  // The run matches the full sequence up to its first kind 0; then 10 takes the place of the rest.
  // A was already saved and stays, B is never written.
  EXPECT_EQ(observer.KindsSeen(), (Kinds{1, 2, 2, 7, 8, 0, 10}));
  EXPECT_EQ(observer.seen.back().text, "");
  EXPECT_EQ(observer.seen.back().code, 0);
  EXPECT_TRUE(fs::exists(fs::path(out) / "A.JPG"));
  EXPECT_FALSE(fs::exists(fs::path(out) / "B.JPG"));
  // The thread takes the next export afterwards.
  observer.onReport = nullptr;
  // The earlier reports are still in seen, so this second run is judged by its file alone.
  RunExport({StillItem(out, u"D")});
  EXPECT_TRUE(fs::exists(fs::path(out) / "D.JPG"));
}

TEST_F(StillExport, FailuresEndTheExportWithTheirCode) {
  struct Row {
    const char* name;
    std::string folder;
    bool writable;
    double free;
    Kinds kinds;
    std::int32_t code;
  };
  // An empty folder stands for the test's own output folder. In the first row the fake disk still
  // calls the folder writable, so code 11 comes from a different check than code 12. In the last
  // row 1.5 free is less than the 2.0 still planned after the first still.
  const Row rows[] = {
      {"missing folder", "/nonexistent-still-folder", true, 1000.0, {1, 2, 2, 7, 0}, 11},
      {"folder check", "", false, 1000.0, {1, 2, 2, 7, 0}, 12},
      {"no room for the rest", "", true, 1.5, {1, 2, 2, 7, 0}, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One observer and one thread serve all rows, so the previous row's reports must go before the
    // sequences are compared.
    observer.seen.clear();
    disk.writable = row.writable;
    disk.free = row.free;
    const std::string folder = row.folder.empty() ? out : row.folder;
    // Planned 3.0: after the first still 2.0 remain.
    RunExport({StillItem(folder, u"A", 1.0f), StillItem(out, u"B", 1.0f), StillItem(out, u"C", 1.0f)});
    // A failure ends with kind 0 and its code; no 9 or 10 follows. B and C have a good folder in
    // every row, so the empty folder checked below shows that a failing first still stops the
    // whole export.
    EXPECT_EQ(observer.KindsSeen(), row.kinds);
    EXPECT_EQ(observer.seen.back().code, row.code);
    EXPECT_EQ(observer.seen.back().percent, -1);
    EXPECT_EQ(observer.seen.back().text, "STILL001.JPG");
    EXPECT_TRUE(fs::is_empty(out));  // the disk-space stop deletes the still it had written
  }
}

// The steps up to the transformed still.
std::int32_t Prepare(ImageExporter& exporter) {
  // Runs the steps in order and returns the first nonzero code. The transform is created just
  // before its parameters are set; that call takes an argument and so cannot sit in the list of
  // member pointers.
  for (auto step : {&ImageExporter::LoadRawImage, &ImageExporter::SetCalibOptraParam, &ImageExporter::ApplyOptra}) {
    if (step == &ImageExporter::SetCalibOptraParam) {
      if (const std::int32_t code = exporter.CreateOptraIF(VRImageProcessorValues())) return code;
    }
    if (const std::int32_t code = (exporter.*step)()) return code;
  }
  return 0;
}

TEST_F(StillExport, TakenNamesAreNumberedAndNothingIsOverwritten) {
  // Each file is a single byte, so a size of 1 later proves that no save replaced it.
  const auto touch = [this](const std::string& name) { std::ofstream(fs::path(out) / name).put('x'); };
  touch("NAME.JPG");
  touch("NAME_2.JPG");
  ImageExporter exporter(StillItem(out, u"NAME"), &disk);
  ASSERT_EQ(Prepare(exporter), 0);
  std::u16string path;
  ASSERT_EQ(exporter.SavingFile(path), 0);
  // Numbering starts at _2 and takes the first free name: NAME and NAME_2 exist, so the still
  // becomes NAME_3, and GetOutputName then reports that name without its extension.
  EXPECT_EQ(hlx::text::Utf16ToUtf8(path), out + "/NAME_3.JPG");
  EXPECT_EQ(exporter.GetOutputName(), u"NAME_3");
  EXPECT_EQ(fs::file_size(fs::path(out) / "NAME.JPG"), 1u);
  EXPECT_EQ(fs::file_size(fs::path(out) / "NAME_2.JPG"), 1u);

  touch("FULL.JPG");
  // FULL together with FULL_2 to FULL_1000 takes up every name the exporter tries; it gives up
  // with code 10 rather than going on to _1001.
  for (int n = 2; n <= 1000; ++n) touch("FULL_" + std::to_string(n) + ".JPG");
  struct Row {
    std::u16string name;
    std::int32_t code;
  };
  // Names holding a separator of either kind, and the dot names, are refused with the same code.
  // The earlier steps accept them; the refusal comes only on saving.
  for (const Row& row : {Row{u"FULL", 10}, Row{u"a/b", 10}, Row{u"..", 10}, Row{u".", 10}, Row{u"a\\..\\b", 10}}) {
    SCOPED_TRACE(hlx::text::Utf16ToUtf8(row.name));
    ImageExporter refused(StillItem(out, row.name), &disk);
    ASSERT_EQ(Prepare(refused), 0);
    EXPECT_EQ(refused.SavingFile(path), row.code);
  }
  EXPECT_EQ(fs::file_size(fs::path(out) / "FULL.JPG"), 1u);
  EXPECT_EQ(fs::file_size(fs::path(out) / "FULL_1000.JPG"), 1u);
}

// A save that fails at a file-size limit (SIGXFSZ ignored) or is killed by
// it (the signal's default) in a child process: no file appears under a
// final name, the file already holding the name is untouched, and only the
// killed save leaves its hidden temporary for the next start to remove.
TEST_F(StillExport, AFailedOrKilledSaveLeavesNoFileUnderAFinalName) {
  struct Row {
    const char* name;
    bool ignoreSignal;
    bool temporaryLeft;
  };
  for (const Row& row : {Row{"failed", true, false}, Row{"killed", false, true}}) {
    SCOPED_TRACE(row.name);
    // Each row starts from a new folder, so a temporary left by one save cannot be counted for
    // another.
    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream(fs::path(out) / "LIMIT.JPG") << "kept";
    // Only the calling thread lives on in a forked child, so the child drives the exporter
    // directly instead of using the export thread.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips the exit handlers; otherwise it would delete the
    // source still the parent goes on using. Codes 3, 4 and 5 tell which stage went wrong.
    if (child == 0) {
      ImageExporter exporter(StillItem(out, u"LIMIT"), &disk);
      if (Prepare(exporter) != 0) ::_exit(3);
      ::signal(SIGXFSZ, row.ignoreSignal ? SIG_IGN : SIG_DFL);
      // The limit is set after the preparing steps so that it strikes the save. A write past 4096
      // bytes raises SIGXFSZ: ignored, the write fails with an error and SavingFile returns 10; at
      // its default, the signal ends the process.
      const struct rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
      std::u16string path;
      ::_exit(exporter.SavingFile(path) == 10 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (row.ignoreSignal) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
    std::vector<std::string> visible, hidden;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      (name.front() == '.' ? hidden : visible).push_back(name);
    }
    // LIMIT.JPG is taken, so a completed save would show up as LIMIT_2.JPG; the list must hold the
    // old file alone, still with the four bytes of "kept".
    EXPECT_EQ(visible, std::vector<std::string>{"LIMIT.JPG"});
    EXPECT_EQ(fs::file_size(fs::path(out) / "LIMIT.JPG"), 4u);
    EXPECT_EQ(!hidden.empty(), row.temporaryLeft) << (hidden.empty() ? "" : hidden.front());
    // The save noted its folder in its process's folder: the start after
    // the kill removes the temporary even where no setting names the folder.
    std::string root;
    // The child's folder name begins with its process id and a hyphen; the hyphen keeps process 12
    // from matching a folder of process 123. The note must be there after both the failed and the
    // killed save.
    ASSERT_TRUE(hlx::fs::GetUserRootFolder(root));
    std::string notes;
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.path().filename().string().rfind(std::to_string(child) + "-", 0) == 0)
        hlx::fs::ReadRegularFile((entry.path() / "temporaries-beside").string(), 4096, notes);
    EXPECT_NE(notes.find(out + "\n"), std::string::npos) << notes;
  }
}

TEST_F(StillExport, BackslashesInTheFolderAreSeparators) {
  // On this platform a backslash is an ordinary file name character, so without the conversion the
  // trailing one would name a different folder beside out.
  ImageExporter exporter(StillItem(out + "\\", u"BS"), &disk);
  ASSERT_EQ(Prepare(exporter), 0);
  std::u16string path;
  ASSERT_EQ(exporter.SavingFile(path), 0);
  EXPECT_TRUE(fs::exists(fs::path(out) / "BS.JPG"));
}

TEST_F(StillExport, AFailedConversionSavesNothing) {
  // Without the decoded still the conversion has nothing to read.
  ImageExporter exporter(StillItem(out, u"NONE"), &disk);
  ASSERT_EQ(exporter.CreateOptraIF(VRImageProcessorValues()), 0);
  ASSERT_EQ(exporter.SetCalibOptraParam(), 0);
  EXPECT_EQ(exporter.ApplyOptra(), 3);
  std::u16string path;
  // Saving after the failed conversion is refused too, and the folder check counts hidden files,
  // so not even a temporary may remain.
  EXPECT_EQ(exporter.SavingFile(path), 10);
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(StillExport, StepFailuresGiveTheirCodes) {
  VRImageExportItem noSource = StillItem(out, u"X");
  noSource.setting.path.clear();
  // An empty source path and a path to a file that does not exist are told apart: 1 for the first,
  // 7 for the second.
  EXPECT_EQ(ImageExporter(noSource, &disk).LoadRawImage(), 1);
  VRImageExportItem notJpeg = StillItem(out, u"X");
  notJpeg.setting.path = hlx::text::Utf8ToUtf16(out + "/missing.JPG");
  EXPECT_EQ(ImageExporter(notJpeg, &disk).LoadRawImage(), 7);
  VRImageProcessorValues none;
  none.kind = 3;  // neither CPU nor GPU
  EXPECT_EQ(ImageExporter(StillItem(out, u"X"), &disk).CreateOptraIF(none), 2);
  // A GPU choice without the transform's GPU flag takes the CPU.
  VRImageProcessorValues gpu;
  gpu.kind = 2;
  ImageExporter onCpu(StillItem(out, u"X"), &disk);
  EXPECT_EQ(onCpu.CreateOptraIF(gpu), 0);
  EXPECT_FALSE(onCpu.IsOnCUDA());
}

TEST_F(StillExport, ACalibratedOr2DStillIsNotCalibratedAgain) {
  auto poster = std::make_shared<RecordingPoster>();
  VRSetMainWindowPoster(poster);
  // Each pass sets just one of the two flags, which shows that either is enough on its own.
  for (const bool twoD : {false, true}) {
    VRImageExportItem item = StillItem(out, u"X");
    item.setting.skipCalibration1 = !twoD;
    item.setting.skipCalibration2 = twoD;
    // The 0.25 is a marker: CalibOptra gets the item itself and could rewrite the adjustment, so
    // the unchanged value together with code 0 shows that skipping counts as success.
    item.setting.lensAdjustment[0] = 0.25;
    ImageExporter exporter(item, &disk);
    ASSERT_EQ(exporter.LoadRawImage(), 0);
    EXPECT_EQ(exporter.CalibOptra(item), 0);
    EXPECT_EQ(item.setting.lensAdjustment[0], 0.25);
  }
  // The poster is global to the process, so it is taken out again before other tests run. The
  // local pointer keeps the recorder alive for the last check, that nothing was posted.
  VRSetMainWindowPoster(nullptr);
  EXPECT_TRUE(poster->messages.empty());
}

}  // namespace
