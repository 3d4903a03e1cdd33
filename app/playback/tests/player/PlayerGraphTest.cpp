// The player over real graphs of the filter library: a setting changed
// while paused shows the frame again with the new value, a close during a
// load waits for it and leaves nothing, a reopened clip comes back at its
// resume frame, and the loader's reports reach the sink on the
// user-interface thread, a stale one deleting its graph.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/playback/tests/player/PlayerGraphSupport.h"

using namespace hlx::playback;
using namespace playertest;

namespace {

constexpr std::int32_t kStatusPaused = 5;

// A paused graph shows the frame it is paused on: after the setting, the
// same frame with the new value.
TEST_F(PlayerOnGraphs, ASettingChangedWhilePausedMakesTheRendererReceiveTheFrameWithTheNewValue) {
  const std::string path = MakeClip();
  const FrameJudge judge(path, still_);
  ASSERT_TRUE(OpenAndWait(path));
  tvrflts::ITVRLUTFilter* lut = player_->CurrentGraph()->LUTFilter();
  VROptraSetting setting = RequestOf(path).optraSetting;
  ASSERT_GE(player_->SeekMovie(4, 8), 0);
  const std::vector<std::uint8_t> before = judge.Frame(lut, 8, setting);
  ASSERT_FALSE(before.empty());
  // Without the parallax correction the transform's output of the same
  // frame changes.
  setting.calibrationCorrection = false;
  const std::vector<std::uint8_t> after = judge.Frame(lut, 8, setting);
  ASSERT_NE(after, before);
  EXPECT_TRUE(Shows(before)) << "frame 8 was not shown while paused";

  const std::size_t codes = SettledTimecodes();
  player_->SetParallaxCorrection(false);
  // Delivered again (its time code comes again) and shown with the new
  // value, still paused at 8.
  EXPECT_TRUE(graphtest::WaitUntil([&] { return poster_->Count(kVRMsgTimecode) > codes; }, 3s));
  EXPECT_TRUE(Shows(after)) << "frame 8 was not shown with the new value";
  EXPECT_EQ(player_->StatusMovie(), kStatusPaused);
  std::int64_t current = -1, stop = -1;
  ASSERT_GE(player_->GetPositions(current, stop), 0);
  EXPECT_EQ(current, 8);
  // A horizon correction the transform already has is no change: nothing
  // is delivered, the picture stays.
  const std::size_t again = SettledTimecodes();
  const std::size_t shown = surface_.Count();
  player_->SetManualHorizontalCorrectionParams({0, 0, 0});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(poster_->Count(kVRMsgTimecode), again);
  EXPECT_EQ(surface_.Count(), shown);

  // And back: the value switched once more shows the frame as before.
  player_->SetParallaxCorrection(true);
  EXPECT_TRUE(Shows(before)) << "frame 8 was not shown with the correction again";
}

TEST_F(PlayerOnGraphs, ClosingWhileALoadRunsWaitsForItAndLeavesNoGraph) {
  const std::string path = MakeClip();
  ledger_.holdBuilds = true;
  player_->OpenVideo(RequestOf(path), &sink_);
  ASSERT_TRUE(ledger_.WaitForWaiter()) << "the build did not start";

  // Nothing was current; the close ended the held build (cancelled) and
  // waited until the loader had let go of it.
  EXPECT_FALSE(player_->CloseMovie());
  EXPECT_EQ(ledger_.Built(path), 1);
  ASSERT_TRUE(poster_->PumpUntil([&] { return sink_.Has(path, 2); }));
  poster_->Pump();
  EXPECT_FALSE(player_->HasGraph());
  EXPECT_EQ(ledger_.Alive(), 0u);
  // One report, the discarded load's; the close's own stays inside.
  const auto loads = sink_.Loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].code, 2);
  EXPECT_EQ(loads[0].detail, 4);

  // Later calls find no graph and change nothing.
  EXPECT_FALSE(player_->SetLensMaskState(true));
  EXPECT_FALSE(player_->setDivisionMode(2));
  EXPECT_EQ(player_->SetLUTMode(1), S_FALSE);
  player_->SetColorTempFilter(5600);
  EXPECT_EQ(player_->SeekMovie(6, 0), E_FAIL);
  EXPECT_EQ(player_->StatusMovie(), 0);
  poster_->Pump();
  EXPECT_FALSE(player_->HasGraph());
  EXPECT_EQ(sink_.Loads().size(), 1u);
}

TEST_F(PlayerOnGraphs, AReopenedClipComesBackAtItsResumeFrame) {
  const std::string path = MakeClip();
  const FrameJudge judge(path, still_);
  ASSERT_TRUE(OpenAndWait(path));

  ASSERT_TRUE(OpenAndWait(path, 10));
  EXPECT_EQ(ledger_.Alive(), 1u);  // the first graph went at the reopen
  EXPECT_EQ(ledger_.Built(path), 2);
  EXPECT_EQ(player_->PendingResumeFrame(), 0);  // taken
  std::int64_t current = -1, stop = -1;
  ASSERT_GE(player_->GetPositions(current, stop), 0);
  EXPECT_EQ(current, 10);
  EXPECT_EQ(player_->StatusMovie(), kStatusPaused);
  const VROptraSetting setting = RequestOf(path).optraSetting;
  const std::vector<std::uint8_t> resumed = judge.Frame(player_->CurrentGraph()->LUTFilter(), 10, setting);
  ASSERT_FALSE(resumed.empty());
  // Paused, it shows frame 10.
  EXPECT_TRUE(Shows(resumed)) << "the clip did not come back at frame 10";
}

TEST_F(PlayerOnGraphs, EveryReportReachesTheSinkOnTheUserInterfaceThreadAndAStaleLoadIsDeleted) {
  const std::string a = MakeClip();
  const std::string b = folder_.File("B.MP4"), c = folder_.File("C.MP4");
  std::filesystem::copy_file(a, b);
  std::filesystem::copy_file(a, c);

  // A load with calibration: the announcement, the values, the graph.
  player_->OpenVideo(RequestOf(a, 0, 1), &sink_);
  ASSERT_TRUE(poster_->PumpUntil([&] { return player_->HasGraph(); }));
  auto loads = sink_.Loads();
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[0].code, 0);
  EXPECT_EQ(loads[1].code, 1);
  EXPECT_TRUE(loads[1].values);
  EXPECT_EQ(loads[1].status, 0);  // the scripted calibration's success
  EXPECT_EQ(loads[2].code, 3);
  EXPECT_FALSE(loads[2].values);

  // B is built and reported, but C is handed to the loader before the
  // report is taken: B's graph is stale and deleted, C's is kept.
  VRDSLoadRequest requestB = RequestOf(b);
  player_->OpenVideo(requestB, &sink_);
  ASSERT_TRUE(requestB.doneEvent->WaitWithTimeout(10'000)) << "B was not loaded";
  EXPECT_EQ(ledger_.Alive(), 1u);  // A went at the open; B waits in its report
  player_->OpenVideo(RequestOf(c), &sink_);
  ASSERT_TRUE(poster_->PumpUntil([&] { return player_->HasGraph(); }));
  ASSERT_TRUE(player_->CurrentGraph());
  EXPECT_EQ(hlx::text::Utf16ToUtf8(player_->CurrentGraph()->Request().clipPath), c);
  EXPECT_TRUE(sink_.Has(b, 2));
  EXPECT_FALSE(sink_.Has(b, 3));
  EXPECT_TRUE(sink_.Has(c, 3));
  EXPECT_EQ(ledger_.Alive(), 1u);
  // The kept graph plays.
  EXPECT_GE(player_->PlayMovie(), 0);
  EXPECT_EQ(player_->StatusMovie(), 3);

  // A path that does not exist: code 4, detail 1.
  player_->OpenVideo(RequestOf(folder_.File("NONE.MP4")), &sink_);
  ASSERT_TRUE(poster_->PumpUntil([&] { return sink_.Has(folder_.File("NONE.MP4"), 4); }));
  EXPECT_FALSE(player_->HasGraph());
  EXPECT_EQ(ledger_.Alive(), 0u);

  loads = sink_.Loads();
  for (const auto& load : loads) EXPECT_EQ(load.thread, std::this_thread::get_id()) << load.path << " " << load.code;
  for (const auto& error : sink_.Errors()) EXPECT_EQ(error.second, std::this_thread::get_id()) << error.first;
}

}  // namespace
