// The bar's commands with a recording player through the real view
// controller: transport and play/pause as one table, the end of the clip by
// the timer and by the graph's message, drag-seek, volume and mute, LUT,
// full view, the trim buttons and their marks, the keys of the position
// slider, the time-code records, and the trimmed-range text against
// libavutil's time codes.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "app/panels/tests/ViewControlTestSupport.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRSlider.h"
#include "libs/filters/TVRTimecodeRenderer.h"

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

#include <gtest/gtest.h>

#include <functional>

namespace {

// A clip of 100 frames has frames 0 to 99. Position 100 is the stop position behind the last
// frame, and several cases below turn on that difference.
constexpr std::int64_t kFrames = 100;

// One row of the command table: the state before, one command, and the state after. Nothing in a
// row depends on the row before it.
struct CommandCase {
  const char* name;
  std::int64_t position;  // the thumb and the player
  std::int64_t in;
  std::int64_t out;
  bool playing;
  // The commands take no arguments, so a button's handler can be stored as a member pointer and
  // called on the bar directly, without a click.
  void (VRViewControlPanel::*command)();
  // Compared as a whole list, so an extra call or a different order fails as well.
  std::vector<std::string> calls;  // the player's seek, play and pause calls
  std::int64_t shown;              // SliderVidPosition afterwards
  std::int32_t videoState;
  bool clockRuns;  // timer 1001
};

TEST(ViewControlCommands, TransportAndPlay) {
  using P = VRViewControlPanel;
  // In the recorded seeks the first number is the kind: 0 start, 1 stop position, 2 a frame back,
  // 3 a frame forward, 4 and 5 a given frame, which is the second number. Pressed from 50, "to
  // start" goes to trim-in 20 by seek(4,20); pressed again at 20, it goes on to seek(0,0). "To
  // end" has the same two stages, but with trim-out on frame 99 it goes straight to position 100.
  const CommandCase cases[] = {
      {"to start goes to the trim-in frame",
       50,
       20,
       80,
       false,
       &P::OnBnClickedBtnMoveFront,
       {"seek(4,20)"},
       20,
       1,
       false},
      {"to start again goes to frame 0", 20, 20, 80, false, &P::OnBnClickedBtnMoveFront, {"seek(0,0)"}, 0, 1, false},
      {"to end goes to the trim-out frame", 50, 20, 80, false, &P::OnBnClickedBtnMoveEnd, {"seek(5,80)"}, 80, 1, false},
      {"to end again goes to the stop position",
       80,
       20,
       80,
       false,
       &P::OnBnClickedBtnMoveEnd,
       {"seek(1,0)"},
       100,
       1,
       false},
      {"trim-out on the last frame goes to the end",
       50,
       20,
       99,
       false,
       &P::OnBnClickedBtnMoveEnd,
       {"seek(1,0)"},
       100,
       1,
       false},
      {"to start while playing stops the clock",
       50,
       20,
       80,
       true,
       &P::OnBnClickedBtnMoveFront,
       {"seek(4,20)"},
       20,
       1,
       false},
      {"a frame back at frame 0", 0, 0, 99, false, &P::OnBnClickedBtnBackward, {"seek(2,0)"}, 0, 1, false},
      {"a frame back", 7, 0, 99, true, &P::OnBnClickedBtnBackward, {"seek(2,0)"}, 6, 1, false},
      {"a frame forward at the end", 100, 0, 99, false, &P::OnBnClickedBtnForward, {"seek(3,0)"}, 100, 1, false},
      {"a frame forward while playing", 7, 0, 99, true, &P::OnBnClickedBtnForward, {"seek(3,0)"}, 8, 1, false},
      {"play at the end starts again", 100, 0, 99, false, &P::OnBnClickedBtnPlay, {"play"}, 100, 2, true},
      {"play while running pauses", 42, 0, 99, true, &P::OnBnClickedBtnPlay, {"pause(1)"}, 42, 1, false},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoundBar b;
    b.LoadMovie(kFrames);
    // The trim points are set before the position message and without messages of their own; the
    // commands read them from the view model.
    b.view().inFrame = c.in;
    b.view().outFrame = c.out;
    // Player and thumb are put on the same frame, so a command starts from the same place
    // whichever of the two it consults.
    b.player.current = c.position;
    b.Notify(b.view(), b.view().SliderVidPosition, c.position);
    if (c.playing) {
      // Playing is started through the bar's own command, because that sets the player, the model
      // and the clock together. The assertions make sure of it before the command under test runs.
      b.bar->OnBnClickedBtnPlay();
      BoundBar::Deliver();
      ASSERT_EQ(b.view().VideoState, 2);
      ASSERT_TRUE(b.Running(kVREndOfClipTimer));
    }
    // Drops what loading and starting recorded, so that the list holds the tested command's calls
    // alone.
    b.player.calls.clear();
    (b.bar.get()->*c.command)();
    BoundBar::Deliver();
    EXPECT_EQ(b.player.calls, c.calls);
    // The model and the thumb are checked separately: the model is set by the command, and the
    // thumb follows by the delivered message.
    EXPECT_EQ(b.view().SliderVidPosition, c.shown);
    EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), c.shown);
    EXPECT_EQ(b.view().VideoState, c.videoState);
    EXPECT_EQ(b.bar->m_btnPlay->ImageState(), c.videoState == 2 ? 1u : 0u);
    EXPECT_EQ(b.Running(kVREndOfClipTimer), c.clockRuns);
    // Each transport command leaves the player paused, even if it was playing before. The play
    // rows are left out, since one of them ends in playing.
    if (c.command != &P::OnBnClickedBtnPlay) {
      EXPECT_EQ(b.player.status, kVRPlayerPaused);
    }
  }
}

// Frame steps taken while a step's seek is under way (the clicks the
// window took meanwhile) move one target, and the step timer seeks the
// player there in one seek; the first step seeks at once as always.
TEST(ViewControlCommands, QuickFrameStepsBecomeOneSeekToTheirLastTarget) {
  using P = VRViewControlPanel;
  struct Case {
    const char* name;
    std::int64_t start;
    std::vector<void (P::*)()> steps;  // the first seeks at once
    std::vector<std::string> atOnce;
    std::vector<std::string> combined;  // at the step timer's tick
    std::int64_t shown;
  };
  // The second row traced: from 10 the first step seeks to 11 at once, then the target moves to
  // 12, 11, 12 and 13, giving the single seek(4,13). Targets stop at both ends: from frame 1 the
  // first step back reaches 0 and the others add nothing, so the tick has no seek to make; from 98
  // three more steps after 99 end at 100.
  const Case cases[] = {
      {"five_forward", 10, {&P::OnBnClickedBtnForward, &P::OnBnClickedBtnForward, &P::OnBnClickedBtnForward,
                            &P::OnBnClickedBtnForward, &P::OnBnClickedBtnForward},
       {"seek(3,0)"}, {"seek(4,15)"}, 15},
      {"forward_and_back", 10, {&P::OnBnClickedBtnForward, &P::OnBnClickedBtnForward, &P::OnBnClickedBtnBackward,
                                &P::OnBnClickedBtnForward, &P::OnBnClickedBtnForward},
       {"seek(3,0)"}, {"seek(4,13)"}, 13},
      {"back_past_the_first_frame", 1, {&P::OnBnClickedBtnBackward, &P::OnBnClickedBtnBackward,
                                        &P::OnBnClickedBtnBackward},
       {"seek(2,0)"}, {}, 0},
      {"forward_past_the_stop_position", kFrames - 2, {&P::OnBnClickedBtnForward, &P::OnBnClickedBtnForward,
                                                      &P::OnBnClickedBtnForward, &P::OnBnClickedBtnForward},
       {"seek(3,0)"}, {"seek(4,100)"}, kFrames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundBar b;
    b.LoadMovie(kFrames);
    b.player.current = c.start;
    b.Notify(b.view(), b.view().SliderVidPosition, c.start);
    b.player.calls.clear();
    // The steps follow each other without a delivery between them, which stands for clicks taken
    // while the first seek is still under way.
    for (auto step : c.steps) (b.bar.get()->*step)();
    BoundBar::Deliver();
    EXPECT_EQ(b.player.calls, c.atOnce);
    // The timer runs after the first step in each row, also where the later steps leave no new
    // target.
    EXPECT_TRUE(b.Running(kVRStepSeekTimer));
    b.player.calls.clear();
    // The tick is called by hand, so the test does not have to wait for real time and can look at
    // the calls on either side of it.
    b.bar->OnTimer(kVRStepSeekTimer);
    BoundBar::Deliver();
    EXPECT_EQ(b.player.calls, c.combined);
    EXPECT_EQ(b.player.current, c.shown);
    EXPECT_EQ(b.view().SliderVidPosition, c.shown);
    EXPECT_EQ(b.view().VideoState, 1);
    EXPECT_EQ(b.player.status, kVRPlayerPaused);
    // No further step: the timer stops, and the next step seeks at once.
    b.bar->OnTimer(kVRStepSeekTimer);
    // A tick without a further step ends the series. Were the timer or the target left standing,
    // the next single step would be collected instead of being carried out at once.
    EXPECT_FALSE(b.Running(kVRStepSeekTimer));
    EXPECT_FALSE(b.bar->PendingStepTarget().has_value());
    b.player.calls.clear();
    b.bar->OnBnClickedBtnBackward();
    // The step back is sent at once as kind 2, even in the row that already stands on frame 0.
    EXPECT_EQ(b.player.calls, std::vector<std::string>{"seek(2,0)"});
  }
}

// Another command first takes the player where the steps have led it; a
// drag drops them.
TEST(ViewControlCommands, PendingFrameStepsComeBeforeTheNextCommand) {
  BoundBar b;
  b.LoadMovie(kFrames);
  b.player.current = 20;
  b.Notify(b.view(), b.view().SliderVidPosition, 20);
  // From 20 the first step seeks to 21 at once; the two that follow only move the target to 23.
  b.bar->OnBnClickedBtnForward();
  b.bar->OnBnClickedBtnForward();
  b.bar->OnBnClickedBtnForward();
  b.player.calls.clear();
  b.bar->OnBnClickedBtnPlay();
  BoundBar::Deliver();
  // The order matters: the player must stand on frame 23 before it starts, or it would play from
  // 21.
  EXPECT_EQ(b.player.calls, (std::vector<std::string>{"seek(4,23)", "play"}));
  EXPECT_FALSE(b.Running(kVRStepSeekTimer));

  b.bar->OnBnClickedBtnPlay();  // pause
  // After the pause the first step seeks at once again and the second leaves a target pending,
  // which the drag is about to drop.
  b.bar->OnBnClickedBtnForward();
  b.bar->OnBnClickedBtnForward();
  ASSERT_TRUE(b.bar->PendingStepTarget().has_value());
  b.bar->HandlePositionSliderNotify(4);
  EXPECT_FALSE(b.bar->PendingStepTarget().has_value());
  b.player.calls.clear();
  // A tick arriving after the drag has begun finds no target and leaves the player alone;
  // otherwise it would pull the picture away from the thumb.
  b.bar->OnTimer(kVRStepSeekTimer);
  EXPECT_TRUE(b.player.calls.empty());
  b.bar->HandlePositionSliderNotify(8);
}

TEST(ViewControlCommands, APlayerThatFailsChangesNoState) {
  BoundBar b;
  b.LoadMovie(kFrames);
  // The player refuses to play. The state must stay at 1 and the end-of-clip clock must not start,
  // since it would watch a clip that is not running.
  b.player.failPlay = -1;
  b.bar->OnBnClickedBtnPlay();
  BoundBar::Deliver();
  EXPECT_EQ(b.view().VideoState, 1);
  EXPECT_FALSE(b.Running(kVREndOfClipTimer));
  // Now the seek is refused as well: the step from 5 would lead to 6, but the model stays on the
  // frame the player still shows.
  b.player.failSeek = -1;
  b.player.current = 5;
  b.Notify(b.view(), b.view().SliderVidPosition, 5);
  b.bar->OnBnClickedBtnForward();
  BoundBar::Deliver();
  EXPECT_EQ(b.view().SliderVidPosition, 5);
}

TEST(ViewControlCommands, EndOfClipByTheTimer) {
  BoundBar b;
  b.LoadMovie(kFrames);
  b.bar->OnBnClickedBtnPlay();
  BoundBar::Deliver();
  ASSERT_EQ(b.view().VideoState, 2);
  // The recording player does not advance by itself, so the test moves its position. The tick
  // compares that position with the clip's end, and 60 of 100 leaves everything running.
  b.player.current = 60;
  b.bar->OnTimer(kVREndOfClipTimer);  // not yet at the end
  EXPECT_EQ(b.view().VideoState, 2);
  EXPECT_TRUE(b.Running(kVREndOfClipTimer));
  b.player.current = kFrames;
  b.player.calls.clear();
  b.bar->OnTimer(kVREndOfClipTimer);
  BoundBar::Deliver();
  EXPECT_EQ(b.view().VideoState, 1);
  EXPECT_FALSE(b.Running(kVREndOfClipTimer));
  EXPECT_EQ(b.view().SliderVidPosition, kFrames);
  // Reaching the end takes one pause and no seek: the player already stands at position 100, and
  // the model is set to match.
  EXPECT_EQ(b.player.calls, std::vector<std::string>{"pause(1)"});
  // A tick that finds the player paused does nothing.
  b.player.calls.clear();
  b.bar->OnTimer(kVREndOfClipTimer);
  EXPECT_TRUE(b.player.calls.empty());
}

TEST(ViewControlCommands, EndOfClipByTheGraphMessage) {
  BoundBar b;
  b.LoadMovie(kFrames);
  b.bar->OnBnClickedBtnPlay();
  BoundBar::Deliver();
  b.player.current = kFrames;
  b.player.calls.clear();
  // The end message goes to the bar's window through the poster, so unlike the timer tick it takes
  // effect in the Deliver below.
  b.poster->Post(b.bar->WindowId(), 40811, 0, 0);
  BoundBar::Deliver();
  EXPECT_EQ(b.view().VideoState, 1);
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), kFrames);
  EXPECT_EQ(b.player.calls, std::vector<std::string>{"pause(1)"});
  // The graph's message leaves the timer to tick without effect.
  EXPECT_TRUE(b.Running(kVREndOfClipTimer));
}

// Plays the seek timer by hand. The id is read from the bar at each pass, so this is meant for use
// during a drag.
void Tick(BoundBar& b, int times) {
  for (int i = 0; i < times; ++i) b.bar->OnTimerTrigered(b.bar->SeekTimer().Id());
}

TEST(ViewControlCommands, DragSeekWhilePlaying) {
  BoundBar b;
  b.LoadMovie(kFrames);
  b.bar->OnBnClickedBtnPlay();
  BoundBar::Deliver();
  b.player.calls.clear();
  VRSlider& slider = *b.bar->m_sldPosition;
  // The thumb is placed first and the notification sent by hand, as the slider would do when
  // dragged.
  slider.SetPosition(30);
  b.bar->HandlePositionSliderNotify(kVRSliderEventTracking);
  // The state before the drag is remembered because the player is paused for the drag itself; the
  // release decides by it whether to play on.
  EXPECT_EQ(b.bar->StateBeforeDrag(), 2);
  EXPECT_EQ(b.player.calls, std::vector<std::string>{"pause(1)"});
  EXPECT_EQ(b.seekTimers->log, std::vector<std::string>{"set(" + std::to_string(b.bar->SeekTimer().Id()) + ",10)"});
  b.bar->HandlePositionSliderNotify(kVRSliderEventTracking);  // no second pause
  EXPECT_EQ(b.player.calls.size(), 1u);
  // A seek waits until the thumb has rested for 10 ticks. Nine are not enough and the tenth seeks,
  // so a quick drag does not ask for every frame on its way.
  Tick(b, 9);
  EXPECT_EQ(b.player.calls.size(), 1u);  // not yet rested for 10 ticks
  Tick(b, 1);
  EXPECT_EQ(b.player.calls.back(), "seekTo(30)");
  slider.SetPosition(31);  // moved again: 10 more resting ticks
  b.player.calls.clear();
  Tick(b, 9);
  EXPECT_TRUE(b.player.calls.empty());
  // The move to 31 starts the count of resting ticks afresh, and the samples from before the move
  // do not pile up.
  EXPECT_LE(b.bar->SeekSamples().size(), 9u);
  Tick(b, 1);
  EXPECT_EQ(b.player.calls, std::vector<std::string>{"seekTo(31)"});
  EXPECT_EQ(b.view().VideoState, 2);  // a drag does not change the play state
  slider.SetPosition(44);
  b.player.calls.clear();
  b.bar->HandlePositionSliderNotify(kVRSliderEventChanged);
  // The release does not wait for resting ticks: it seeks to 44 at once, and then plays because
  // the state before the drag was 2. In the reverse order the old frame would play first.
  EXPECT_EQ(b.player.calls, (std::vector<std::string>{"seekTo(44)", "play"}));
  EXPECT_FALSE(b.bar->SeekTimer().IsRunning());
  // A release without a drag does nothing.
  b.player.calls.clear();
  b.bar->HandlePositionSliderNotify(kVRSliderEventChanged);
  EXPECT_TRUE(b.player.calls.empty());
}

TEST(ViewControlCommands, DragSeekWhilePausedStaysPaused) {
  BoundBar b;
  b.LoadMovie(kFrames);
  b.bar->m_sldPosition->SetPosition(12);
  b.bar->HandlePositionSliderNotify(kVRSliderEventTracking);
  // Paused before the drag, so the release seeks and sends no play.
  EXPECT_EQ(b.bar->StateBeforeDrag(), 1);
  b.player.calls.clear();
  b.bar->HandlePositionSliderNotify(kVRSliderEventChanged);
  EXPECT_EQ(b.player.calls, std::vector<std::string>{"seekTo(12)"});
  EXPECT_EQ(b.player.status, kVRPlayerPaused);
}

TEST(ViewControlCommands, DraggingTheRealSliderSeeks) {
  BoundBar b;
  b.LoadMovie(kFrames);
  VRSlider* slider = b.bar->m_sldPosition;
  // The press has to hit the thumb, so its place is asked from the slider for position 0, where it
  // stands after loading.
  const QPoint thumb(slider->PointOfPosition(0).x, slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
  // Pressing alone begins the drag; the mouse has not moved yet.
  EXPECT_TRUE(b.bar->SeekTimer().IsRunning());
  QTest::mouseMove(slider, QPoint(slider->width() / 2, slider->height() / 2));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
  EXPECT_FALSE(b.bar->SeekTimer().IsRunning());
  ASSERT_FALSE(b.player.calls.empty());
  // The expected frame is read back from the slider, because the one under the middle pixel
  // depends on the slider's width. The last check makes sure the thumb went well towards the
  // middle of the 100 frames.
  EXPECT_EQ(b.player.calls.back(), "seekTo(" + std::to_string(slider->GetPosition()) + ")");
  EXPECT_GT(slider->GetPosition(), 30);
}

TEST(ViewControlCommands, VolumeAndMute) {
  BoundBar b;
  b.LoadMovie(kFrames);
  b.Notify(b.view(), b.view().AudioValid, true);
  // Never moved: mute and back restores 100.
  b.bar->OnBnClickedBtnMute();
  BoundBar::Deliver();
  // MuteState 0 means muted and 1 audible, the reverse of the button's image, which shows 1 while
  // muted.
  EXPECT_EQ(b.view().MuteState, 0);
  EXPECT_EQ(b.bar->m_btnMute->ImageState(), 1u);
  b.bar->OnBnClickedBtnMute();
  BoundBar::Deliver();
  EXPECT_EQ(b.view().MuteState, 1);
  // Muting sends -10000 to the audio output, and a volume of 100 corresponds to level 0.
  EXPECT_EQ(b.audio.levels, (std::vector<std::int32_t>{-10000, 0}));
  // Muted, the volume slider un-mutes.
  b.bar->OnBnClickedBtnMute();
  BoundBar::Deliver();
  // The first argument packs two values: the slider's event in the bits from 16 up and the
  // control's id below them. The second is the new volume.
  b.bar->OnSliderNotify((static_cast<std::uintptr_t>(kVRSliderEventTracking) << 16) | kVRIdVolume, 50);
  BoundBar::Deliver();
  EXPECT_EQ(b.view().MuteState, 1);
  EXPECT_EQ(b.view().volume, 50);
  EXPECT_EQ(b.bar->m_btnMute->ImageState(), 0u);
  // Muted and back with no delivery in between; the state must already be right at the second
  // click.
  b.bar->OnBnClickedBtnMute();
  b.bar->OnBnClickedBtnMute();
  BoundBar::Deliver();
  // The level is logarithmic, in hundredths of a decibel: 2000 * log10(50 / 100) = -602.06, cut to
  // -602.
  EXPECT_EQ(b.audio.levels.back(), -602);  // the level of 50 again
  // Without an audio output nothing changes.
  b.services.viewService.player = nullptr;
  b.bar->OnBnClickedBtnMute();
  // With the output gone, both the mute click and the slider leave the model as it was: audible
  // and at 50, not at 10.
  b.bar->OnSliderNotify(kVRIdVolume, 10);
  BoundBar::Deliver();
  EXPECT_EQ(b.view().MuteState, 1);
  EXPECT_EQ(b.view().volume, 50);
}

TEST(ViewControlCommands, LutBothWays) {
  BoundBar b;
  b.LoadMovie(kFrames);
  // The handler is called directly, so it does not matter that loading alone leaves the LUT button
  // disabled.
  b.bar->OnBnClickedBtnLut();
  BoundBar::Deliver();
  EXPECT_EQ(b.view().LUTState, 1);
  EXPECT_EQ(b.bar->m_btnLut->ImageState(), 1u);
  b.bar->OnBnClickedBtnLut();
  BoundBar::Deliver();
  EXPECT_EQ(b.view().LUTState, 0);
  EXPECT_EQ(b.bar->m_btnLut->ImageState(), 0u);
  // The player's argument runs opposite to LUTState: lut(0) accompanies the change to 1, and
  // lut(1) the change back to 0.
  EXPECT_EQ(b.player.calls, (std::vector<std::string>{"lut(0)", "lut(1)"}));
}

TEST(ViewControlCommands, FullViewRendersTheStillAgainInImageMode) {
  BoundBar b;
  b.bar->OnBnClickedFullView();
  BoundBar::Deliver();
  EXPECT_EQ(b.view().ZoomMode, 1);
  EXPECT_EQ(b.bar->m_btnFullView->ImageState(), 1u);
  EXPECT_TRUE(b.repaints.empty());  // video mode: the movie view follows ZoomMode itself
  // Assigned without a message, so the bar keeps its state and only the handler sees the new mode.
  b.app->CurrentMode = kVRImageMode;
  b.bar->OnBnClickedFullView();
  b.bar->OnBnClickedFullView();
  BoundBar::Deliver();
  // The first click left ZoomMode at 1. The two clicks here take it to 0 and back to 1, each
  // asking for the still once, and the button ends lit.
  EXPECT_EQ(b.repaints, (std::vector<bool>{true, false}));
  EXPECT_EQ(b.bar->m_btnFullView->ImageState(), 1u);
}

// One trim click: the position and trim points before, which button is pressed, the points
// afterwards, and the message if the click is refused. The thumb is expected to stay where it was.
struct TrimCase {
  const char* name;
  std::int64_t position;
  std::int64_t in;
  std::int64_t out;
  bool trimIn;  // else trim-out
  std::int64_t newIn;
  std::int64_t newOut;
  const char16_t* message;  // null: none
  std::int64_t thumb;
};

TEST(ViewControlCommands, TrimButtons) {
  // The resources have to be in place before the two message texts are read from them.
  UseBuiltResources();
  // The rows keep c_str() pointers into these two strings, so the strings must outlive the table.
  const std::u16string inAfterOut = LoadResString(9057);
  const std::u16string outBeforeIn = LoadResString(9058);
  // Position 100 is no frame, so both buttons take 99 there. A trim-in past trim-out is refused
  // and changes neither point, also when 100 is first brought down to 99. Equal points are
  // allowed: in and out both on 50 leave a range of one frame.
  const TrimCase cases[] = {
      {"trim-in", 30, 0, 99, true, 30, 99, nullptr, 30},
      {"trim-in at the stop position takes the last frame", 100, 0, 99, true, 99, 99, nullptr, 100},
      {"trim-in after trim-out", 60, 0, 50, true, 0, 50, inAfterOut.c_str(), 60},
      {"trim-in at the stop position after trim-out", 100, 0, 50, true, 0, 50, inAfterOut.c_str(), 100},
      {"trim-in on trim-out leaves one frame", 50, 0, 50, true, 50, 50, nullptr, 50},
      {"trim-out", 70, 10, 99, false, 10, 70, nullptr, 70},
      {"trim-out at the stop position takes the last frame", 100, 10, 60, false, 10, 99, nullptr, 100},
      {"trim-out before trim-in", 5, 10, 99, false, 10, 99, outBeforeIn.c_str(), 5},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoundBar b;
    b.LoadMovie(kFrames);
    b.view().inFrame = c.in;
    b.view().outFrame = c.out;
    b.Notify(b.view(), b.view().SliderVidPosition, c.position);
    // Kept so that a refused click can be shown to leave the duration text alone.
    const std::u16string before = b.view().TimeDuration;
    if (c.trimIn) {
      b.bar->OnBnClickedBtnIn();
    } else {
      b.bar->OnBnClickedBtnOut();
    }
    BoundBar::Deliver();
    EXPECT_EQ(b.view().inFrame, c.newIn);
    EXPECT_EQ(b.view().outFrame, c.newOut);
    EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), c.thumb);
    if (c.message) {
      ASSERT_EQ(b.presenter->texts.size(), 1u);
      EXPECT_EQ(b.presenter->texts[0], c.message);
      EXPECT_EQ(b.view().TimeDuration, before);
    } else {
      EXPECT_TRUE(b.presenter->texts.empty());
      const MediaFileInfo clip = b.app->categorizeListModel->getMediaFileInfo(kVRVideoMode, 0);
      // Both trim points belong to the range, hence the + 1: 10 to 70 is 61 frames, and 50 to 50
      // is one.
      EXPECT_EQ(b.view().TimeDuration, VRViewController::TimecodeText(c.newOut - c.newIn + 1, clip));
      EXPECT_EQ(b.Control<QLabel>(kVRIdDuration)->text(),
                QString::fromStdU16String(LoadResString(9302) + u" " + b.view().TimeDuration));
    }
  }
}

TEST(ViewControlCommands, TrimMarksStandAtTheirFrames) {
  BoundBar b;
  b.LoadMovie(kFrames);
  VRSlider& s = *b.bar->m_sldPosition;
  EXPECT_TRUE(s.inPointShown);
  EXPECT_TRUE(s.outPointShown);
  // The marks of the untrimmed clip, on frames 0 and 99, serve as the outer limits for the
  // comparisons below.
  const int inAt0 = s.inPointX;
  const int outAtEnd = s.outPointX;
  b.Notify(b.view(), b.view().SliderVidPosition, 25);
  b.bar->OnBnClickedBtnIn();
  b.Notify(b.view(), b.view().SliderVidPosition, 75);
  b.bar->OnBnClickedBtnOut();
  EXPECT_GT(s.inPointX, inAt0);
  EXPECT_LT(s.outPointX, outAtEnd);
  EXPECT_LT(s.inPointX, s.outPointX);
  // Marks are where the thumb stood: the in-mark ends at the thumb's middle
  // at frame 25, the out-mark begins at the thumb's middle at frame 76.
  const int in25 = s.inPointX;
  const int out76 = s.outPointX;
  // Working out the marks again without a change must give the same places.
  b.bar->UpdateTrimMarks();
  EXPECT_EQ(s.inPointX, in25);
  EXPECT_EQ(s.outPointX, out76);
  // Placing the marks must not disturb the thumb, which still stands on frame 75.
  EXPECT_EQ(s.GetPosition(), 75);
  // A slider of twice the frames puts the same frames at half the distance.
  b.Notify(b.view(), b.view().SliderVidRange, 2 * kFrames);
  EXPECT_LT(s.inPointX, in25);
}

TEST(ViewControlCommands, KeysActOnlyWhileThePositionSliderHasTheFocus) {
  struct KeyCase {
    Qt::Key key;
    std::string call;
  };
  // Several keys share a command, and each one is sent on its own. Home gives kind 0 because
  // trim-in is still at frame 0.
  const KeyCase cases[] = {{Qt::Key_Home, "seek(0,0)"}, {Qt::Key_Left, "seek(2,0)"}, {Qt::Key_J, "seek(2,0)"},
                           {Qt::Key_Space, "play"},     {Qt::Key_K, "play"},         {Qt::Key_Right, "seek(3,0)"},
                           {Qt::Key_L, "seek(3,0)"},    {Qt::Key_End, "seek(5,80)"}, {Qt::Key_B, "lut(0)"}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.call);
    BoundBar b;
    b.LoadMovie(kFrames);
    // A trim-out before the last frame makes the End key's seek(5,80) distinct from a jump to the
    // stop position.
    b.view().outFrame = 80;
    // Keyboard focus needs an active window. The events are processed after each setFocus, and the
    // focus is asserted before a key is sent, so a focus that did not arrive is not mistaken for
    // an ignored key.
    b.bar->activateWindow();
    // Elsewhere in the bar the key is the focused control's own (Space
    // toggles the full view there) and never reaches the player.
    b.bar->m_btnFullView->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), b.bar->m_btnFullView);
    QTest::keyClick(b.bar->m_btnFullView, c.key);
    EXPECT_TRUE(b.player.calls.empty());
    const std::size_t before = b.player.calls.size();
    b.bar->m_sldPosition->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), b.bar->m_sldPosition);
    QTest::keyClick(b.bar->m_sldPosition, c.key);
    ASSERT_GT(b.player.calls.size(), before);
    // The first call after the key press is the one compared; calls that may follow it are left
    // open.
    EXPECT_EQ(b.player.calls[before], c.call);
  }
  // Trim keys.
  BoundBar b;
  b.LoadMovie(kFrames);
  b.bar->activateWindow();
  b.bar->m_sldPosition->setFocus();
  QCoreApplication::processEvents();
  b.Notify(b.view(), b.view().SliderVidPosition, 40);
  QTest::keyClick(b.bar->m_sldPosition, Qt::Key_I);
  b.Notify(b.view(), b.view().SliderVidPosition, 60);
  QTest::keyClick(b.bar->m_sldPosition, Qt::Key_O);
  EXPECT_EQ(b.view().inFrame, 40);
  EXPECT_EQ(b.view().outFrame, 60);
}

TEST(ViewControlCommands, TimeCodeRecordsMoveTimeAndThumbUnlessAMovieLoads) {
  BoundBar b;
  b.LoadMovie(kFrames);
  b.player.current = 33;
  // Posts a record of one second and the given number of frames, then delivers it. The thumb's
  // position is not part of the record.
  auto post = [&](std::uint8_t frames) {
    b.poster->Post(b.bar->WindowId(), 40807, 0, 0,
                   hlx::ui::Payload::Make<VRTimecodeRecord>(VRTimecodeRecord{frames, 1, 0, 0}));
    BoundBar::Deliver();
  };
  post(3);
  EXPECT_EQ(b.view().TimeCurrent, u"00:00:01:03");
  EXPECT_EQ(b.Control<QLabel>(kVRIdCurrentTime)->text(), QStringLiteral("00:00:01:03"));
  // The thumb comes from the player's current frame, 33, and not from the time in the record,
  // which is only shown as text.
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), 33);
  // As the time-code renderers post it.
  tvrflts::TimecodeRenderEvent event;
  event.timecode.hours = 1;
  event.timecode.minutes = 2;
  event.timecode.seconds = 3;
  event.timecode.frames = 4;
  b.player.current = 35;
  // The same message number carries a different record type here, so the bar has to tell the two
  // apart by the payload. Each field has its own number, which would reveal a swapped order.
  b.poster->Post(b.bar->WindowId(), 40807, 0, b.bar->WindowId(),
                 hlx::ui::Payload::Make<tvrflts::TimecodeRenderEvent>(event));
  BoundBar::Deliver();
  EXPECT_EQ(b.view().TimeCurrent, u"01:02:03:04");
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), 35);
  // While a movie loads the record is dropped unread.
  b.app->RequireVideo = true;
  b.player.current = 44;
  // The frame number and the player's position both differ from before, so a record that was read
  // after all would change the text or the thumb.
  post(4);
  EXPECT_EQ(b.view().TimeCurrent, u"01:02:03:04");
  EXPECT_EQ(b.bar->m_sldPosition->GetPosition(), 35);
}

// ---- The trimmed range's text against libavutil's time codes.

std::u16string LibavText(int numerator, int denominator, bool dropFrame, std::int64_t frames) {
  // Lets libavutil write the time code for a frame count starting at 0, as a reference that shares
  // no code with the bar.
  AVTimecode tc{};
  const int flags = dropFrame ? AV_TIMECODE_FLAG_DROPFRAME : 0;
  // A rate that libavutil refuses gives a text no time code can equal, so the comparison fails
  // visibly.
  if (av_timecode_init(&tc, AVRational{numerator, denominator}, flags, 0, nullptr) != 0) return u"(init failed)";
  char text[AV_TIMECODE_STR_SIZE];
  // libavutil takes the frame number as an int; the lengths used here, little more than an hour,
  // fit easily.
  av_timecode_make_string(&tc, text, static_cast<int>(frames));
  std::u16string out;
  // libavutil writes ';' before the frames of a drop-frame time code where the bar writes '.'; the
  // other characters are taken over as they are.
  for (const char* c = text; *c; ++c) out.push_back(*c == ';' ? u'.' : static_cast<char16_t>(*c));
  return out;
}

// Our frames field has at least two digits at every rate; libavutil pads
// it to three above 100 frames a second. The numbers are compared as they
// stand, the padding as ours.
std::u16string TwoDigitFrames(std::u16string text) {
  // The frames field begins after the last separator, which is '.' for drop-frame and ':'
  // otherwise. Three digits with a leading zero lose that zero, so "007" becomes "07", while "107"
  // stays as it is.
  const std::size_t last = text.find_last_of(u".:");
  if (last != std::u16string::npos && text.size() - last - 1 == 3 && text[last + 1] == u'0') text.erase(last + 1, 1);
  return text;
}

TEST(ViewControlCommands, TrimmedRangeTextMatchesLibavutil) {
  struct Rate {
    int numerator;
    int denominator;
    bool dropFrame;
  };
  const Rate rates[] = {{30000, 1001, true}, {60000, 1001, true}, {120000, 1001, true}, {25, 1, false}, {30, 1, false}};
  BoundBar b;
  for (const Rate& r : rates) {
    // Rounded up to the whole rate that the time code counts in: 30000/1001 gives 30 and
    // 120000/1001 gives 120, while 25/1 stays 25.
    const int nominal = (r.numerator + r.denominator - 1) / r.denominator;
    // Ranges short of, at and beyond the hour, and across a ten-minute mark.
    const std::int64_t hour = r.dropFrame ? 3600LL * nominal - 108LL * (nominal / 30) : 3600LL * nominal;
    // Drop-frame skips 2 numbers per 30 nominal frames in 54 of an hour's 60 minutes, 108 in all,
    // so an hour at 30000/1001 is 108000 - 108 = 107892 frames. The lengths sit just around the
    // minute and the hour, where an error in the skipping would show; 17 minutes past the hour
    // crosses a ten-minute mark, at which nothing is skipped.
    const std::int64_t lengths[] = {1,        2,    nominal - 1, nominal * 60 - 1,         nominal * 60,
                                    hour - 1, hour, hour + 1,    hour + 17 * 60 * nominal, hour + nominal - 3};
    MediaFileInfo info;
    info.fileName = u"A.MP4";
    info.frameRateNumerator = static_cast<std::uint32_t>(r.numerator);
    info.frameRateDenominator = static_cast<std::uint32_t>(r.denominator);
    info.isDropFrame = r.dropFrame;
    // The list is replaced by this one clip and index 0 selected, so that the rate and the
    // drop-frame mark are taken from it. The bar itself is kept for all rates.
    b.app->categorizeListModel->setMovieList({info});
    b.app->categorizeListModel->updateListMP4({});
    b.app->categorizeListModel->fileSelectedIndex = 0;
    for (std::int64_t length : lengths) {
      SCOPED_TRACE(testing::Message() << r.numerator << "/" << r.denominator << " length " << length);
      // The range starts away from frame 0, so the text is right only if it is made from the
      // length and not from the trim-out frame.
      const std::int64_t in = 100;
      b.view().inFrame = in;
      b.view().outFrame = in + length - 1;
      // The trim points were assigned without messages; the range message makes the bar write the
      // duration anew. The range ends beyond trim-out, so the trimmed part lies wholly inside the
      // clip.
      b.Notify(b.view(), b.view().SliderVidRange, in + length + 10);
      const std::u16string expected = LibavText(r.numerator, r.denominator, r.dropFrame, length);
      // Only the 120000/1001 rate is nominally above 100, so the padding is adjusted for that one
      // and the other rates are compared unchanged.
      EXPECT_EQ(b.view().TimeDuration, nominal > 100 ? TwoDigitFrames(expected) : expected);
      EXPECT_EQ(b.Control<QLabel>(kVRIdDuration)->text(),
                QString::fromStdU16String(LoadResString(9302) + u" " + b.view().TimeDuration));
    }
  }
}

}  // namespace
