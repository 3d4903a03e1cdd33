// The bar with the real player on a graph of the registered filter library
// (a 30-frame MP4 clip of the test movies), offscreen, with the GUI's
// poster and window timers: play runs to the end, the end-of-clip check
// stops the clock, and the thumb and the time text followed the graph's
// time codes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>

#include "app/panels/tests/ViewControlTestSupport.h"
#include "app/playback/tests/player/PlayerGraphSupport.h"
#include "app/ui/VRSlider.h"

namespace {

using namespace playertest;

// The clip is made with this many frames and the request asks for the same number. Frames run from
// 0 to 29, and the stop position is 30, one past the last frame.
constexpr int kClipFrames = 30;

// Keeps this thread's events flowing until done() holds, so timers and posted calls can run while
// the test waits. The condition is checked before the clock, so one that already holds returns
// true without pumping. False means the limit passed, and the caller decides whether that is
// fatal.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents returns early when nothing is pending, so without the sleep the loop would
    // spin at full load.
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class ViewControlWithPlayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { graphtest::LoadOutsideLibraries(); }
  // A failed ASSERT here, or the skip, keeps the test body from running, so the body can rely on
  // the library, ffmpeg and the still.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(graphtest::RegisterFilterLibrary(error)) << error;
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
    hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
    VRSetMainWindowPoster(std::make_shared<graphtest::RecordingMainPoster>());
    still_ = graphtest::LensStill(folder_);
    ASSERT_FALSE(still_.empty()) << "the lens still could not be made";
  }
  void TearDown() override {
    VRSetMainWindowPoster(nullptr);
    hlx::com::CoUninitialize();
  }

  // The player and its graphs use these by pointer or reference. As fixture members they outlive
  // the player, which is local to the test body.
  graphtest::TempFolder folder_;
  std::u16string still_;
  FrameSurface surface_;
  RecordingSink sink_;
  GraphLedger ledger_;
};

TEST_F(ViewControlWithPlayer, PlayRunsToTheEndAndTheBarFollows) {
  BoundBar b;
  // The GUI's own timers: the end of the clip is found by timer 1001.
  b.bar->SetWindowTimerHost(nullptr);
  auto player = std::make_unique<hlx::playback::VRPlayer>();
  player->SetWindows(hlx::playback::VRVideoWindow{&surface_, kVideoWindow}, b.bar->WindowId());
  // The first factory builds a graph that reports to ledger_ and uses the lens still; the second
  // returns an empty pointer, so no calibration is handed over.
  ASSERT_TRUE(player->Initialize(
      [this](const VRDSLoadRequest& request, hlx::playback::VRVideoWindow video, hlx::ui::WindowId timecode) {
        return std::make_unique<StillGraph>(request, video, timecode, ledger_, still_);
      },
      [](const std::u16string&, CUSharedPtr<CUEventWaitHandle>) { return std::shared_ptr<VRCalibrationHandOver>(); }));
  // BoundBar wired its recording player into both the controller and the bar, so both must be
  // switched to the real one.
  b.control->viewController->player = player.get();
  b.bar->SetPlayer(player.get());

  hlx::testmovies::ClipShape shape;
  shape.width = kWidth;
  shape.height = kHeight;
  shape.frames = kClipFrames;
  shape.timecode = true;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(path.empty()) << error;

  b.SelectMovie(u"CLIP.MP4");
  b.view().movieExtension = u".MP4";
  b.Notify(*b.app, b.app->RequireVideo, true);
  VRDSLoadRequest request = graphtest::Request(path, kClipFrames);
  request.optraSetting.stabilisationMode = 0;
  player->OpenVideo(request, &sink_);
  ASSERT_TRUE(PumpUntil([&] { return player->HasGraph(); }));
  // Starting at -1 shows whether the call really filled the values in.
  std::int64_t current = -1;
  std::int64_t stop = -1;
  ASSERT_GE(player->GetPositions(current, stop), 0);
  ASSERT_EQ(stop, kClipFrames);
  // What the shell does once the movie is loaded.
  b.view().inFrame = 0;
  // The out frame is inclusive, so it is 29 while the stop position is 30.
  b.view().outFrame = kClipFrames - 1;
  b.Notify(*b.app, b.app->RequireVideo, false);
  b.Notify(b.view(), b.view().SliderVidRange, stop);
  ASSERT_TRUE(b.bar->m_btnPlay->isEnabled());
  // Taken before play, so that a change in the text can only come from playing.
  const std::u16string before = b.view().TimeCurrent;

  b.bar->OnBnClickedBtnPlay();
  BoundBar::Deliver();
  EXPECT_EQ(b.view().VideoState, 2);
  EXPECT_EQ(b.bar->m_btnPlay->ImageState(), 1u);
  // The result is kept rather than asserted at once, so the failure message can first read where
  // the player stopped.
  const bool ended = PumpUntil([&] { return b.view().VideoState == 1; });
  {
    std::int64_t c = -1, st = -1;
    player->GetPositions(c, st);
    ASSERT_TRUE(ended) << "the end of the clip was not found: at " << c << " of " << st << ", status "
                       << player->StatusMovie() << ", time "
                       << QString::fromStdU16String(b.view().TimeCurrent).toStdString() << ", thumb "
                       << b.bar->m_sldPosition->GetPosition();
  }
  BoundBar::Deliver();
  EXPECT_EQ(b.bar->m_btnPlay->ImageState(), 0u);
  EXPECT_EQ(player->StatusMovie(), kVRPlayerPaused);
  ASSERT_GE(player->GetPositions(current, stop), 0);
  EXPECT_EQ(current, stop);
  EXPECT_EQ(b.view().SliderVidPosition, stop);
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), b.bar->m_sldPosition->GetRange());
  // The time text followed the time codes the graph delivered.
  EXPECT_NE(b.view().TimeCurrent, before);
  EXPECT_EQ(b.Control<QLabel>(kVRIdCurrentTime)->text(), QString::fromStdU16String(b.view().TimeCurrent));

  // b outlives the player, so both raw pointers are cleared before the player is destroyed.
  b.control->viewController->player = nullptr;
  b.bar->SetPlayer(nullptr);
  player->CloseMovie();
  // Gives the graph up to three seconds to go away, pumping events meanwhile, before the player
  // itself is released.
  PumpUntil([&] { return ledger_.Alive() == 0; }, 3000);
  player.reset();
  BoundBar::Deliver();
}

}  // namespace
