// The stabilisation log entry of a job, on a clip made by Debian's ffmpeg:
// its duration comes from the information manager and equals ffprobe's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/exportui/tests/StabFakes.h"
#include "app/shell/common/ProcessLogWriter.h"
#include "platform/fs/tests/TempFolder.h"
#include "tests/support/movies/MakerClips.h"

namespace {

using hlx::fs::test_support::TempFolder;

// The quoted fields of the log's data lines.
std::vector<std::vector<std::string>> DataRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> fields;
    std::size_t at = 0;
    while ((at = line.find('"', at)) != std::string::npos) {
      const std::size_t end = line.find('"', at + 1);
      if (end == std::string::npos) break;
      fields.push_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

TEST(StabLog, EntryHoldsTheClipsDurationAndModes) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_TRUE(hlx::testmovies::LoadMetadataCore());
  std::string error;
  hlx::testmovies::ClipShape shape;
  shape.frames = 45;
  const std::string clip = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(clip.empty()) << error;
  bool ok = false;
  const std::string probed = hlx::testmovies::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=duration -of default=nw=1:nk=1 '" + clip + "'", &ok);
  ASSERT_TRUE(ok);
  const double expected = std::strtod(probed.c_str(), nullptr);
  ASSERT_GT(expected, 1.0);

  TempFolder temp;
  ::setenv("XDG_STATE_HOME", (temp.path() + "/state").c_str(), 1);
  auto writer = std::make_shared<ProcessLogWriter>("1.0.0", true);
  ::unsetenv("XDG_STATE_HOME");

  stabtest::Rig rig;
  VROptraStabServices services = rig.Services();
  services.clipDuration = VRProgramStabServices().clipDuration;
  services.readSideCar = [](const std::u16string&, double (&params)[8], std::int32_t& mode) {
    for (double& p : params) p = 0;
    mode = 2;
  };
  services.logWriter = [writer] { return writer; };
  VROptraStabHelper queue(services);
  const std::u16string path(clip.begin(), clip.end());
  queue.AddFiletoList(path, 3, false, 2);
  // The next job waits behind it; when the first ends, its own entry ends,
  // not the one of the job that starts next.
  queue.AddFiletoList(u"/c/next", 2, false, 1);
  const auto handle = [&](const std::u16string& ended) {
    for (auto& post : rig.posts.Take()) {
      auto* info = static_cast<StabParamProgressInfo*>(post.record.get());
      EXPECT_EQ(queue.HandleStabParamNotification(info->requestHandle, info->state, info->progress), ended);
    }
  };
  rig.creator.Report(0, 3);
  handle(path);
  EXPECT_EQ(queue.GetCurrentFile(), u"/c/next");
  rig.creator.Report(1, 4);
  handle(u"/c/next");

  // The file is written once the queue has no job in work.
  const auto rows = DataRows(writer->LogFilePath(kProcessLogImageStab));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 9u);
  EXPECT_EQ(rows[0][0], "SUCCESS");
  EXPECT_NEAR(std::strtod(rows[0][4].c_str(), nullptr), expected, 0.0005) << rows[0][4] << " vs " << probed;
  EXPECT_EQ(rows[0][5], clip);
  EXPECT_EQ(rows[0][7], "text 9742");  // mode 3
  EXPECT_EQ(rows[0][8], "text 9760");  // side-car Mode 2
  ASSERT_EQ(rows[1].size(), 9u);
  EXPECT_EQ(rows[1][0], "CANCEL ");
  EXPECT_EQ(rows[1][4], "0.000");      // no clip to analyse
  EXPECT_EQ(rows[1][5], "/c/next");
  EXPECT_EQ(rows[1][7], "text 9741");  // mode 2
}

}  // namespace
