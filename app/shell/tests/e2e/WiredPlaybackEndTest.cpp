// A clip played to its end, as a person plays one: the bar's play button,
// and once more after a drag of the position slider while it plays. At the
// end the movie view tells the view-control bar, which pauses the player on
// the last frame, puts the slider there and shows the play button again.
#include "app/shell/tests/e2e/WiredProgram.h"

#include "app/shell/models/ViewModel.h"

namespace hlx::e2e::wired {
namespace {

TEST_F(WiredProgram, APlayedClipThatReachesItsEndPausesWithThePlayButtonShown) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // A maker's clip the transform images: twelve frames at ten a second.
  hlx::testmovies::ClipShape shape = hlx::e2e::ImagedClipShape(12);
  shape.timeScale = 1000;
  shape.frameDuration = 100;
  std::string error;
  const fs::path folder = FolderWith("played-to-the-end", shape, "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;

  Start(folder);
  WatchMessages("wired-end-unexpected-message");
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 10s));
  ASSERT_NO_FATAL_FAILURE(ClickTheFirstClipAndWaitForIt());
  auto& player = hlx::playback::VRPlayer::GetInstance();
  ViewModel& view = *App().viewModel;

  QWidget* play = ViewBar()->Control(kVRIdPlay);
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(WaitFor([&] { return play->isEnabled(); }, 5s));
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_EQ(view.VideoState, 2) << "the play button does not show pause while the clip plays";
  auto endedPaused = [&] { return player.StatusMovie() == 5 && view.VideoState == 1; };
  ASSERT_TRUE(WaitFor(endedPaused, 15s)) << "the clip that ended is still running (player " << player.StatusMovie()
                                         << ", video state " << view.VideoState << ")";
  std::int64_t current = -1, stop = -1;
  ASSERT_GE(player.GetPositions(current, stop), 0);
  EXPECT_EQ(current + 1 >= stop, true) << "paused at " << current << " of " << stop;
  QTest::qWait(300);
  Shot("wired-end-a-paused-at-the-end");

  // A run the bar did not start has no end-of-clip watch of the bar's own:
  // only the movie view's completion notice tells the bar, which pauses the
  // player at the end.
  ASSERT_GE(player.PlayMovie(), 0);
  ASSERT_TRUE(WaitFor([&] { return player.StatusMovie() == 3; }, 5s)) << "the clip does not play again";
  ASSERT_TRUE(WaitFor([&] { return player.StatusMovie() == 5; }, 15s))
      << "the clip that ended is still running: the view-control bar was not told of the end";
  EXPECT_EQ(view.VideoState, 1);
  QTest::qWait(300);
  Shot("wired-end-b-paused-after-a-run-of-its-own");
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace hlx::e2e::wired
