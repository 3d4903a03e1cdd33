// The export log's record of a job: its texts by the UI text numbers, the
// duration from the clip's frame rate, and the row the writer makes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/export/VRExportLogRecord.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "tests/support/movies/MakerClips.h"

namespace {

namespace fs = std::filesystem;

// A text of every number, "T<number>".
std::u16string TableText(std::uint32_t id) {
  // Digits and a "T" are plain ASCII, so the conversion below can widen byte by byte. Number 9966
  // becomes "T9966", which lets a test see which text number the code asked for.
  const std::string text = "T" + std::to_string(id);
  return std::u16string(text.begin(), text.end());
}

// One short clip serves all the tests. The shared folder's name doubles as the ready mark: it
// stays empty when ffmpeg is missing, and each test of the fixture then skips itself.
class ExportLogRecord : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!hlx::testmovies::HaveFfmpeg()) return;
    std::string error;
    ASSERT_TRUE(exporttest::BindLibraries(HLX_BIN_DIR, &error)) << error;
    std::string pattern = (std::filesystem::temp_directory_path() / "export-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    exporttest::ExportClipPlan plan;
    plan.aac = false;
    plan.frames = 3;
    ASSERT_TRUE(exporttest::WriteExportClip(plan, folder + "/CLIP0001.MP4", &error)) << error;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  void SetUp() override {
    if (folder.empty()) GTEST_SKIP() << "ffmpeg missing";
  }
  // Sets the source path alone; a test fills in the fields it judges and leaves the others at the
  // defaults of Create.
  static CUSharedPtr<VRExportParam> Job(const std::string& clip) {
    CUSharedPtr<VRExportParam> job = VRExportParam::Create();
    job->sourcePath = CUStringWin::CreateWithText(std::u16string(clip.begin(), clip.end()));
    return job;
  }
  static std::string folder;
};
std::string ExportLogRecord::folder;

TEST_F(ExportLogRecord, HevcExportWithUpscalingOnTheCpu) {
  CUSharedPtr<VRExportParam> job = Job(folder + "/CLIP0001.MP4");
  job->formatCode = 4;
  job->projectionMode = 1;
  job->startFrame = 0;
  // The range is inclusive, so 0 to 299 is 300 frames, and at 30000/1001 frames per second that
  // lasts 300 x 1001 / 30000 = 10.010 seconds. The clip itself holds 3 frames: it supplies the
  // rate, the job supplies the length.
  job->endFrame = 299;
  job->upscale = 1;
  const ExportLogData record = MakeExportLogData(*job, TableText);
  const std::vector<std::string> row = record.MakeRow("start", "end", "elapsed", "/x/CLIP0001.MP4", "1.0.0");
  const std::vector<std::string> expected = {"SUCCESS", "start", "end", "elapsed", "10.010", "/x/CLIP0001.MP4",
                                             "1.0.0", "T9966", "3D 180\u00B0", "ON", "CPU"};
  EXPECT_EQ(row, expected);
}

// Needs no clip, so it runs without ffmpeg too.
TEST(ExportLogTexts, ProjectionAndFormatTexts) {
  struct Row {
    std::int32_t mode, arrangement, format;
    const char* projection;
    const char* formatText;
  };
  // The format's text depends on the mode as well: format 2 gives T9965 in mode 5 but T9973 in
  // mode 102. Format 5 has no text of its own and asks for number 0; mode 7 leaves the projection
  // empty yet keeps the format's text.
  const Row rows[] = {
      {102, 0, 2, "", "T9973"},     {5, 1, 2, "T9922", "T9965"},  {4, 0, 3, "T9921", "T9090"},
      {6, 2, 0, "", "T9967"},       {2, 0, 1, "T9717", "T9968"},  {100, 0, 10, "2D 180\u00B0", "T9971"},
      {101, 0, 11, "T9964", "T9972"}, {105, 0, 11, "", "T9976"},  {103, 0, 4, "", "T9977"},
      {104, 0, 10, "", "T9975"},    {102, 0, 3, "", "T9974"},     {1, 0, 5, "3D 180\u00B0", "T0"},
      {7, 0, 2, "", "T9965"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.mode << "/" << row.arrangement << "/" << row.format);
    EXPECT_EQ(ExportLogProjectionText(row.mode, row.arrangement, TableText), row.projection);
    EXPECT_EQ(ExportLogFormatText(row.format, row.mode, TableText), row.formatText);
  }
}

TEST_F(ExportLogRecord, ResultWordsGpuNameAndAnUnreadableClip) {
  // No such file exists, so no frame rate can be read: the duration becomes 0 and the record is
  // still made.
  CUSharedPtr<VRExportParam> job = Job(folder + "/MISSING.MP4");
  job->endFrame = 299;
  job->processorSetting.mode = 2;
  job->processorSetting.deviceName = u"=GPU 1";
  ExportLogData record = MakeExportLogData(*job, TableText);
  EXPECT_EQ(record.targetDuration, 0.0);
  EXPECT_EQ(record.processor, "=GPU 1");  // raw: the writer quotes it
  EXPECT_EQ(record.useDlus, "OFF");
  // The words are padded to seven characters; a status outside 0 to 2 gives an empty one.
  const std::pair<std::int32_t, const char*> words[] = {{0, "SUCCESS"}, {1, "ERROR  "}, {2, "CANCEL "}, {3, ""}};
  for (const auto& [status, word] : words) {
    record.status = status;
    const auto row = record.MakeRow("", "", "", "p", "v");
    ASSERT_EQ(row.size(), 11u);
    EXPECT_EQ(row[0], word);
    EXPECT_EQ(row[4], "0.000");
  }
}

TEST_F(ExportLogRecord, WriterTakesTheRecordOnlyWhenOnAndWithAPath) {
  CUSharedPtr<VRExportParam> job = Job(folder + "/CLIP0001.MP4");
  // The job and the output path are both usable here, so the refusal comes from the writer being
  // switched off.
  ProcessLogWriter off("1.0.0", false);
  EXPECT_FALSE(AddExportLog(off, *job, u"/x/CLIP0001.MP4", TableText));
}

}  // namespace
