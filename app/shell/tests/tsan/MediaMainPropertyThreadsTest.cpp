// A clip's main properties are read on the clip-list scan's thread and on
// the GUI thread at once: each call has its own manager and record, and
// gives what a call alone gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/services/VRHLXMediaInfor.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"

namespace {

namespace fs = std::filesystem;

// Compares chosen members of the two records, among them the whole property map; a difference in
// any other member goes unnoticed.
bool SameRecord(const MediaFileInfo& a, const MediaFileInfo& b) {
  return a.isSupported == b.isSupported && a.clipCategory == b.clipCategory && a.frameCount == b.frameCount &&
         a.width == b.width && a.startTimecode == b.startTimecode && a.propertyMap == b.propertyMap &&
         a.convertedByOtherSoftware == b.convertedByOtherSoftware;
}

TEST(MediaMainPropertyThreads, TwoThreadsReadClipsAtOnce) {
  if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // Done once, before any thread starts, so the threads do not race to load the library.
  ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("shell_props_threads_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  mi_clips::ClipPlan movie;
  mi_clips::ClipPlan still;
  still.kind = mi_clips::ClipKind::Jpeg;
  still.model = kModelQ;
  still.lens = kLens3;
  still.width = 2400;
  still.height = 1600;
  const std::vector<fs::path> paths = {dir / "C0001.MP4", dir / "P0001.JPG"};
  ASSERT_TRUE(mi_clips::WriteClip(movie, paths[0].string()));
  ASSERT_TRUE(mi_clips::WriteClip(still, paths[1].string()));

  // The reference records are read on one thread first; afterwards the workers only read them.
  std::vector<MediaFileInfo> alone(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) VRHLXMediaInfor::GetVRMediaMainProperty(paths[i].u16string(), alone[i]);
  // Without this, two reads that both failed could compare equal and the test would prove nothing.
  ASSERT_TRUE(alone[0].isSupported);
  ASSERT_TRUE(alone[1].isSupported);

  constexpr int kRounds = 6;
  // One slot per thread, so the counts need no lock.
  std::vector<int> mismatches(2, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // The threads start on different clips and swap each round: in round 0 thread 0 takes the
        // movie and thread 1 the still. Nothing keeps the rounds in step, so both may also read
        // one clip at once.
        const std::size_t i = static_cast<std::size_t>(round + t) % paths.size();
        MediaFileInfo record;
        VRHLXMediaInfor::GetVRMediaMainProperty(paths[i].u16string(), record);
        if (!SameRecord(record, alone[i])) ++mismatches[t];
      }
    });
  }
  // Both threads must be finished before the counts are read and the clips deleted.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
  fs::remove_all(dir);
}

}  // namespace
