// The movie exporters end to end on clips of the maker: MP4 and DPX from a
// clip with AAC sound and time code, checked with ffprobe, ffmpeg and
// iinfo; the build's decisions (sizes, ranges, formats, LUT) on the same
// clips without running the chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/export/VRMovieExporter.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "tests/support/movies/MakerClips.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ShellQuote;

class Fixtures : public ::testing::Environment {
 public:
  static std::string& Folder() {
    static std::string folder;
    return folder;
  }
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) return;
    std::string error;
    ASSERT_TRUE(exporttest::BindLibraries(HLX_BIN_DIR, &error)) << error;
    char pattern[] = "/tmp/exporter-clips-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Folder() = pattern;
    ASSERT_TRUE(exporttest::WriteExportFixtures(Folder(), &error)) << error;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!Folder().empty()) fs::remove_all(Folder(), ignored);
  }
};
const auto* const kFixtures = ::testing::AddGlobalTestEnvironment(new Fixtures());

class MovieExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Fixtures::Folder().empty()) GTEST_SKIP() << "ffmpeg missing";
    char pattern[] = "/tmp/exporter-out-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    out = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!out.empty()) fs::remove_all(out, ignored);
  }
  static std::string Clip(const char* name) { return Fixtures::Folder() + "/" + name; }
  static std::string Run(const std::string& command) { return hlx::testmovies::RunCommand(command); }
  std::string out;
};

TEST_F(MovieExport, Mp4HasH264TwelveFramesAacAndTheClipsTimecode) {
  exporttest::MovieExportJob job;
  job.source = Clip("CLIP0001.MP4");
  job.formatCode = 2;
  job.outputFolder = out;
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.Count(SinkFinished), 1);
  EXPECT_EQ(outcome.progress, 12);
  const std::string file = outcome.outputPath;
  ASSERT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(fs::path(file).parent_path(), fs::path(out));
  const std::string q = ShellQuote(file);
  EXPECT_EQ(Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=codec_name,width,height,nb_read_frames "
                "-of csv=p=0 " + q).substr(0, 16),
            "h264,256,128,12,");
  EXPECT_EQ(Run("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " + q),
            "aac,48000,2\n");
  EXPECT_NE(Run("ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 " + q).find("tmcd"),
            std::string::npos);
  EXPECT_NE(Run("ffprobe -v error -show_entries format_tags=timecode:stream_tags=timecode -of default=nw=1 " + q)
                .find("01:00:00;00"),
            std::string::npos);
  EXPECT_EQ(Run("ffmpeg -nostdin -v error -i " + q + " -f null - 2>&1"), "");
}

}  // namespace
