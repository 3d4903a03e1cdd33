// The analysis of a scan on the controller's workers: each worker takes the
// next file from one counter and fills only its own record (and, for raw
// movies, reads its codec headers); the results are those of one worker, and
// a second scan reuses the pool.
#include "app/shell/tests/cliplist/ClipListTestSupport.h"

namespace cliplist_test {
namespace {

std::vector<std::string> Names(const std::vector<MediaFileInfo>& list) {
  std::vector<std::string> names;
  for (const MediaFileInfo& r : list) names.push_back(Utf16ToUtf8(r.GetFullPath()));
  return names;
}

TEST(ClipListAnalysisThreads, WorkersFillTheirOwnRecords) {
  if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  InitializeMetadataCore();
  Fixture f;
  ASSERT_TRUE(f.list);
  for (int i = 0; i < 9; ++i) {
    const std::string name = "C" + std::to_string(i);
    if (i % 3 == 2)
      ASSERT_TRUE(Write(f, name + ".JPG", StillPlan()));
    else
      ASSERT_TRUE(Write(f, name + ".MP4", MoviePlan(i == 4 ? kLens2 : kLens1)));
  }
  for (const char* name : {"R0.KRX", "R1.KRX"}) ASSERT_TRUE(Write(f, name, RawPlan()));
  std::vector<MediaFileInfo> walked;
  for (std::u16string_view e : {u"MP4", u"KRX", u"JPG"}) f.list->EnumerateMediaFiles(f.Folder(), e, walked, 1);
  std::vector<MediaFileInfo> sequential = walked;
  f.list->analysisWorkers = 1;
  f.list->AnalyzeNewFiles(f.Folder(), sequential);
  for (int run = 0; run < 2; ++run) {
    std::vector<MediaFileInfo> parallel = walked;
    f.list->analysisWorkers = 4;
    f.list->AnalyzeNewFiles(f.Folder(), parallel);
    EXPECT_EQ(Names(parallel), Names(sequential));
    ASSERT_EQ(parallel.size(), 10u);  // C4 is refused
    for (std::size_t i = 0; i < parallel.size(); ++i) {
      EXPECT_EQ(parallel[i].propertyMap, sequential[i].propertyMap);
      EXPECT_EQ(parallel[i].frameCount, sequential[i].frameCount);
    }
  }
}

}  // namespace
}  // namespace cliplist_test
