// The player's transport on a real graph of a 24-frame MP4 clip, paused
// once loaded: play at and next to the end, play, pause and step while
// running (on the frame the clip has reached), steps at both ends, the seek
// kinds (a seek shows up as a new time code of the delivered frame), the
// status codes and the positions in frames and in media time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/playback/tests/player/PlayerGraphSupport.h"

using namespace hlx::playback;
using namespace playertest;

namespace {

constexpr std::int32_t kPaused = 5, kRunning = 3, kStopped = 4, kNoGraph = 0;

struct TransportRow {
  const char* name;
  std::int64_t from;  // the frame sought to (paused) first
  bool running;       // then run, and call once the clip has shown a couple of frames
  std::function<std::int32_t(VRPlayer&)> call;
  std::int64_t frame;   // the position afterwards; when running, counted from the frame reached
  std::int32_t status;  // StatusMovie afterwards
  int seeks;            // 1: the frame is delivered again, 0: nothing is, -1: either
};

class PlayerTransport : public PlayerOnGraphs {
 protected:
  // A row that calls while the clip runs: from `from`, the call comes as
  // soon as frame from+2 has been shown (well before the end, 19 frames
  // later). Paused there, the clip has reached the frame shown last, which
  // has already been delivered once; the frame it stays at is delivered
  // again only when the row seeks. A call that came a frame late (a loaded
  // machine) cannot tell the two apart, so the row is run again then.
  void RunningRow(const TransportRow& row) {
    bool judged = false;
    for (int attempt = 0; attempt < 5 && !judged; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      ASSERT_GE(player_->SeekMovie(4, row.from), 0);
      SettledTimecodes();
      ASSERT_GE(player_->PlayMovie(), 0);
      EXPECT_EQ(player_->StatusMovie(), kRunning);
      const std::size_t mark = poster_->Timecodes().size();
      const std::int64_t reached = poster_->WaitForTimecode(mark, row.from + 2);
      ASSERT_GE(reached, row.from + 2) << "the clip did not run on";
      EXPECT_GE(row.call(*player_), 0);
      std::int64_t current = -1, stop = -1;
      ASSERT_GE(player_->GetPositions(current, stop), 0);
      EXPECT_EQ(stop, 24);
      EXPECT_EQ(player_->StatusMovie(), row.status);
      ASSERT_GE(current, reached + row.frame) << "not on the frame the clip had reached";
      ASSERT_LE(current, 24);
      if (current != reached + row.frame) continue;  // the call came a frame late
      judged = true;
      // How often the frame it stays at was delivered since the run.
      const auto deliveries = [&] {
        const std::vector<std::int64_t> codes = poster_->Timecodes();
        return std::count(codes.begin() + static_cast<std::ptrdiff_t>(mark), codes.end(), current);
      };
      const std::ptrdiff_t whileRunning = current == reached ? 1 : 0;
      if (row.seeks == 1) {
        EXPECT_TRUE(graphtest::WaitUntil([&] { return deliveries() > whileRunning; }, 3s))
            << "frame " << current << " was not delivered again";
      } else if (row.seeks == 0) {
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(deliveries(), whileRunning) << "frame " << current << " was delivered again";
      }
      // Paused: it stays there.
      std::this_thread::sleep_for(100ms);
      std::int64_t later = -1;
      ASSERT_GE(player_->GetPositions(later, stop), 0);
      EXPECT_EQ(later, current);
    }
    EXPECT_TRUE(judged) << "every call came a frame late";
  }
};

TEST_F(PlayerTransport, MovesAsEachOperationSays) {
  const std::string path = MakeClip();
  ASSERT_TRUE(OpenAndWait(path));
  EXPECT_EQ(player_->StatusMovie(), kPaused);  // paused once loaded
  std::int64_t current = -1, stop = -1;
  ASSERT_GE(player_->GetPositions(current, stop), 0);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(stop, 24);

  const auto seek = [](std::int32_t kind, std::int64_t frame = 0) {
    return [=](VRPlayer& p) { return p.SeekMovie(kind, frame); };
  };
  const std::vector<TransportRow> rows = {
      {"play at the stop position restarts", 24, false, [](VRPlayer& p) { return p.PlayMovie(); }, 0, kRunning, 1},
      {"play one frame before it restarts", 23, false, [](VRPlayer& p) { return p.PlayMovie(); }, 0, kRunning, 1},
      {"play while running pauses on the frame", 5, true, [](VRPlayer& p) { return p.PlayMovie(); }, 0, kPaused, 1},
      {"play while paused runs on", 5, false, [](VRPlayer& p) { return p.PlayMovie(); }, 5, kRunning, -1},
      {"pause with re-seek", 9, true, [](VRPlayer& p) { return p.PauseMovie(true); }, 0, kPaused, 1},
      {"step back at frame 0", 0, false, seek(2), 0, kPaused, 0},
      {"step back", 5, false, seek(2), 4, kPaused, 1},
      {"step forward at the stop position", 24, false, seek(3), 24, kPaused, 0},
      {"step forward", 5, false, seek(3), 6, kPaused, 1},
      {"step while running pauses first", 5, true, seek(3), 1, kPaused, 1},
      {"to the first frame", 12, false, seek(0), 0, kPaused, 1},
      {"to the stop position", 12, false, seek(1), 24, kPaused, 1},
      {"to the in point", 3, false, seek(4, 10), 10, kPaused, 1},
      {"to the out point", 3, false, seek(5, 20), 20, kPaused, 1},
      {"to the shown frame: no seek", 7, false, seek(4, 7), 7, kPaused, 0},
      {"the shown frame again always seeks", 7, false, seek(6), 7, kPaused, 1},
      {"an unknown kind only pauses", 7, true, seek(7, 3), 0, kPaused, 0},
      {"to a frame without pausing", 7, false, [](VRPlayer& p) { return p.SeekMovie(std::int64_t{15}); }, 15, kPaused,
       1},
      {"to the shown frame without pausing: no seek", 7, false,
       [](VRPlayer& p) { return p.SeekMovie(std::int64_t{7}); }, 7, kPaused, 0},
  };
  for (const TransportRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.running) {
      RunningRow(row);
      if (HasFatalFailure()) return;
      continue;
    }
    ASSERT_GE(player_->SeekMovie(4, row.from), 0);
    EXPECT_EQ(player_->StatusMovie(), kPaused);
    // The delivery of the frame sought to before has settled.
    const std::size_t codes = SettledTimecodes();
    EXPECT_GE(row.call(*player_), 0);
    ASSERT_GE(player_->GetPositions(current, stop), 0);
    EXPECT_EQ(current, row.frame);
    EXPECT_EQ(stop, 24);
    EXPECT_EQ(player_->StatusMovie(), row.status);
    if (row.seeks == 1) {
      EXPECT_TRUE(graphtest::WaitUntil([&] { return poster_->Count(hlx::playback::kVRMsgTimecode) > codes; }, 3s));
    } else if (row.seeks == 0) {
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(poster_->Count(hlx::playback::kVRMsgTimecode), codes);
    }
  }

  // The positions in frames and in 100-ns units (30000/1001 frames a
  // second; stop is the frame count).
  ASSERT_GE(player_->SeekMovie(4, 10), 0);
  hlx::dshow::LONGLONG c = 0, s = 0;
  ASSERT_EQ(player_->GetPositions(&c, &s, hlx::dshow::TIME_FORMAT_FRAME), S_OK);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(s, 24);
  ASSERT_EQ(player_->GetPositions(&c, &s, hlx::dshow::TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(c, 3'336'667);  // 10 frames of 333 666.7 units
  EXPECT_EQ(s, 8'008'000);
  EXPECT_EQ(player_->GetPositions(&c, nullptr, hlx::dshow::TIME_FORMAT_FRAME), E_FAIL);
  // Frames again for the operations that count in frames.
  ASSERT_GE(player_->GetPositions(current, stop), 0);
  EXPECT_EQ(current, 10);
  ASSERT_GE(player_->SeekMovie(3, 0), 0);
  ASSERT_GE(player_->GetPositions(current, stop), 0);
  EXPECT_EQ(current, 11);

  // Stopped, then no graph.
  ASSERT_TRUE(player_->CurrentGraph());
  WaitForStateChange(player_->CurrentGraph()->Control()->Stop(), player_->CurrentGraph()->Control());
  EXPECT_EQ(player_->StatusMovie(), kStopped);
  player_->RepaintVideo();  // a stopped graph repaints what it has
  EXPECT_TRUE(player_->CloseMovie());
  EXPECT_FALSE(player_->HasGraph());
  EXPECT_EQ(player_->StatusMovie(), kNoGraph);
  EXPECT_EQ(player_->PlayMovie(), E_FAIL);
  EXPECT_EQ(player_->PauseMovie(true), E_FAIL);
  EXPECT_EQ(player_->SeekMovie(0, 0), E_FAIL);
  EXPECT_EQ(player_->SeekMovie(std::int64_t{3}), E_FAIL);
  EXPECT_LT(player_->GetPositions(current, stop), 0);
  EXPECT_FALSE(player_->CloseMovie());
}

}  // namespace
