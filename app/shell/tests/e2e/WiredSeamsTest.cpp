// The seams the program's wiring gives the export side, on a clip the
// player has open: the program's own start-up inside this process under a
// private X server, the clip opened by a click as a person opens it.
//  - the movie export's pending seek frame is the frame the player stands
//    at (a reload returns there), not a frame of its own.
#include "app/exportui/VRExportVideoController.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/tests/e2e/WiredProgram.h"

namespace hlx::e2e::wired {
namespace {

TEST_F(WiredProgram, ThePendingSeekFrameOfAnOpenClipIsThePlayers) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape(12);
  std::string error;
  const fs::path folder = FolderWith("seek", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;

  Start(folder);
  WatchMessages("wired-seams-unexpected-message");
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 10s));
  ASSERT_NO_FATAL_FAILURE(ClickTheFirstClipAndWaitForIt());
  auto& player = hlx::playback::VRPlayer::GetInstance();

  auto* exporter = dynamic_cast<VRExportVideoController*>(program_->Control()->exportVideoController.get());
  ASSERT_NE(exporter, nullptr);
  for (const std::int64_t frame : {7, 3}) {
    SCOPED_TRACE(frame);
    ASSERT_GE(player.SeekMovie(frame), 0);
    std::int64_t players = -1;
    ASSERT_TRUE(WaitFor([&] { return player.GetPendingSeekFrame(players) && players == frame; }, 5s))
        << "the player stands at " << players;
    std::int64_t pending = -1;
    EXPECT_TRUE(exporter->Environment().pendingSeekFrame(pending));
    EXPECT_EQ(pending, frame);
  }
  Shot("wired-seams-seeked");
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace hlx::e2e::wired
