// Cancels that land while a clip's calibration is being retried, repeated:
// every round ends with one result, the movie let go, and no thread of the
// chain, the retries or the cancel left behind. The decoder library is the
// kit's scripted one: the stand-in's decoder threads live in FFmpeg, whose
// synchronisation the sanitizer cannot see.
#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>

#include <string>

#include "app/moviekit/tests/decode/FakeMcDec.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/playback/tests/preview/PreviewFixtures.h"

namespace {

using namespace previewtest;

std::size_t ThreadCount() {
  std::size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

TEST(OpenQueueCancel, ACancelDuringARetryEndsTheClipAndLeavesNoThread) {
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  if (!hlx::testmovies::HaveFfmpeg() ||
      !PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()))
    GTEST_SKIP() << "no ffmpeg or metadata core";
  fakemcdec::Reset();
  fakemcdec::TheScript().width = 128;
  fakemcdec::TheScript().height = 64;
  MCDecoderSetEntryPoints(fakemcdec::CreateAvc, fakemcdec::CreateHevc);
  std::string error;
  const std::u16string clip = MakeMovie(24, &error);
  ASSERT_FALSE(clip.empty()) << error;
  // Threads the process keeps once made (the libraries' own) are counted
  // after the first round.
  std::size_t after1 = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    optratest::Script script;
    script.calibrations = {Fails(), Fails(), Succeeds()};
    TransformScope transform(script);
    auto poster = std::make_shared<RecordingPoster>();
    VRSetMainWindowPoster(poster);
    {
      VRMovieOpenQueue queue;
      queue.AddRequest(clip, kVRMovieOpenForList | kVRMovieOpenForExport);
      CUSharedPtr<FBCMovie> movie = queue.GetCurrentMovie();
      ASSERT_TRUE(movie);
      // Into the first or the second retry, at a different point each round.
      const std::int32_t attempt = 1 + round % 2;
      ASSERT_TRUE(WaitUntil([&] { return movie->GetAttemptCount() >= attempt || poster->Count() > 0; }));
      movie.Reset();
      EXPECT_TRUE(queue.CancelRequest(clip));
      const std::vector<Handled> handled = RunQueue(queue, *poster, 1);
      ASSERT_EQ(handled.size(), 1u);
      // The retry that was cancelled reports 1 (no record), unless the
      // last attempt had ended before the cancel came.
      if (handled[0].hasRecord) {
        EXPECT_EQ(handled[0].calibratedFrames.size(), 3u);
      }
      EXPECT_FALSE(queue.GetCurrentMovie());
    }
    VRSetMainWindowPoster(nullptr);
    EXPECT_EQ(poster->Count(), 1u);
    if (round == 0) after1 = ThreadCount();
  }
  EXPECT_EQ(ThreadCount(), after1);
  MCDecoderSetEntryPoints(nullptr, nullptr);
}

}  // namespace
