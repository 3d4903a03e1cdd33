// The view controller over a recording player and movie view: the time
// texts, the LUT support of the loaded movie, seeks, the LUT button, the
// end of playback and the volume.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

// Ids the tests compare with the poster's recorded messages, so the order and repeats of
// notifications are checked as well as the stored values.
constexpr std::uint32_t kVideoState = 38769, kSliderPosition = 38770, kSliderRange = 38771, kResizeMode = 38776,
                        kLutSupport = 38777, kLutState = 38778, kTimeDuration = 38779, kTimeCurrent = 38780,
                        kAudioValid = 38783;

// Logs each call as text, in order and with its arguments, so a test can compare a whole sequence
// at once. The plain fields are the answers, and a test sets them before it calls the controller.
struct RecordingPlayer final : VRPlayerControl {
  std::vector<std::string> calls;
  std::int32_t positionsResult = 0;
  std::int64_t current = 0;
  std::int64_t stop = 0;
  std::int32_t seekResult = 0;
  std::int32_t status = 0;
  std::int32_t GetPositions(std::int64_t& c, std::int64_t& s) override {
    calls.push_back("positions");
    // A negative result leaves c and s as the caller passed them, though the call is still logged.
    if (positionsResult < 0) return positionsResult;
    c = current;
    s = stop;
    return positionsResult;
  }
  std::int32_t SeekMovie(std::int32_t kind, std::int64_t frame) override {
    calls.push_back("seek(" + std::to_string(kind) + "," + std::to_string(frame) + ")");
    return seekResult;
  }
  std::int32_t SetLUTMode(std::int32_t mode) override {
    calls.push_back("lut(" + std::to_string(mode) + ")");
    return 0;
  }
  std::int32_t StatusMovie() override {
    calls.push_back("status");
    return status;
  }
  std::int32_t PauseMovie(bool pause) override {
    calls.push_back(pause ? "pause(true)" : "pause(false)");
    return -1;  // a failure leaves only a trace
  }
  void RepaintVideo() override { calls.push_back("repaint"); }
};

struct RecordingWindow final : VRMovieViewWindow {
  std::vector<std::uint32_t> killed;
  void KillTimer(std::uint32_t timer) override { killed.push_back(timer); }
};

// An empty list means no level was sent at all, which a single last value could not tell from a
// level of 0.
struct RecordingAudio final : VRPlayerAudioControl {
  std::vector<std::int32_t> levels;
  std::int32_t SetAudioLevel(std::int32_t level) override {
    levels.push_back(level);
    return 0;
  }
};

class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = MakeBareAppModel();
    control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
    view = control->viewController.get();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use view without
    // checking it.
    ASSERT_NE(view, nullptr);
    view->player = &player;
    view->movieViewWindow = &window;
    services.viewService.player = &audio;
    app->viewModel->RegisterMonitorAllModel(3);
  }
  // Replaces the whole movie list with one record, so index 0 can only mean that clip. Loops call
  // it again for each case.
  void MakeCurrent(MediaFileInfo record) {
    app->categorizeListModel->setMovieList({record});
    app->categorizeListModel->updateListMP4({});
    app->categorizeListModel->fileSelectedIndex = 0;
  }
  // 30000/1001 is about 29.97 frames a second; the expected time texts count 30 frame labels to a
  // second at this rate.
  static MediaFileInfo Clip(std::u16string name, bool dropFrame = false) {
    MediaFileInfo record;
    record.fileName = std::move(name);
    record.isDropFrame = dropFrame;
    record.frameRateNumerator = 30000;
    record.frameRateDenominator = 1001;
    record.clipCategory = 1;
    return record;
  }
  ViewModel& model() { return *app->viewModel; }

  // Declared first, so it is in place before the models are built and is destroyed after them.
  ScopedPayloadPoster poster;
  std::unique_ptr<AppModel> app;
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
  VRViewController* view = nullptr;
  RecordingPlayer player;
  RecordingWindow window;
  RecordingAudio audio;
};

TEST_F(ViewControllerTest, TimeTextOfTheShownFrame) {
  // The fields run from frames up to hours: 4 frames, 3 seconds, 2 minutes, 1 hour reads
  // 01:02:03:04.
  const VRTimecodeRecord code{4, 3, 2, 1};
  player.current = 77;
  view->UpdateTimeText(code);
  EXPECT_EQ(model().TimeCurrent, u"00:00:00:00");  // no clip is current
  // The position is the player's current frame, not derived from the timecode passed in, and it is
  // stored even when no clip is current.
  EXPECT_EQ(model().SliderVidPosition, 77);
  EXPECT_EQ(app->position, 77);

  struct Case {
    bool dropFrame;
    const char16_t* text;
  };
  // Only the last separator differs: a full stop before the frames for drop-frame, a colon
  // otherwise.
  for (const Case& c : {Case{true, u"01:02:03.04"}, Case{false, u"01:02:03:04"}}) {
    MakeCurrent(Clip(u"A.MP4", c.dropFrame));
    view->UpdateTimeText(code);
    EXPECT_EQ(model().TimeCurrent, c.text);
  }
}

TEST_F(ViewControllerTest, LoadedMovieFillsTheViewModel) {
  struct Case {
    const char16_t* name;
    bool notBT709;
    std::int32_t lutSupport;
  };
  // C0001.krx and C0003.MP4 carry the same notBT709 flag but expect 1 and 0, so there the
  // extension decides. C0002.MP4 gets 1 because its flag is false.
  for (const Case& c : {Case{u"C0001.krx", true, 1}, Case{u"C0001.KRX", false, 1}, Case{u"C0002.MP4", false, 1},
                        Case{u"C0003.MP4", true, 0}}) {
    // Each char16_t is narrowed to one char, which keeps these names whole because they are ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str());
    MediaFileInfo record = Clip(c.name, true);
    record.isNotBT709 = c.notBT709;
    record.startTimecode = 30;
    record.hasAudio = false;
    MakeCurrent(record);
    // Starts from the opposite of the expected value, so the check cannot pass unless the load
    // writes it.
    model().LutSupport = 1 - c.lutSupport;
    player.current = 0;
    player.stop = 1800;
    poster->Clear();
    view->OnVideoLoaded(record);
    EXPECT_EQ(model().LutSupport, c.lutSupport);
    // The start timecode is added to the current frame: 30 + 0 is frame 30, one second.
    EXPECT_EQ(model().TimeCurrent, u"00:00:01.00");
    // Drop-frame skips labels .00 and .01 at the start of minute one, so 1800 frames end at .02.
    // The start timecode is not added here; 1830 would read 00:01:01.02.
    EXPECT_EQ(model().TimeDuration, u"00:01:00.02");  // drop-frame: 1800 frames at 29.97
    EXPECT_EQ(model().SliderVidRange, 1800);
    EXPECT_FALSE(model().AudioValid);
    EXPECT_TRUE(audio.levels.empty());
    // Audio notified twice (changed, then again), the texts, range, LUT
    // support twice and LUT state once more.
    const std::vector<std::uint32_t> messages = poster->Messages();
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{kAudioValid, kAudioValid, kTimeCurrent, kTimeDuration, kTimeCurrent,
                                                    kTimeDuration, kSliderRange, kLutSupport, kLutSupport, kLutState}))
        << "first pass differs in the texts only";
    // Undoes what the load set, so the next pass changes these values again and the same message
    // list holds for every case.
    model().AudioValid = true;
    model().TimeCurrent.clear();
    model().TimeDuration.clear();
  }
}

TEST_F(ViewControllerTest, LoadWithFailedPositionsKeepsTheSlider) {
  MakeCurrent(Clip(u"A.MP4"));
  model().SliderVidRange = 55;
  model().SliderVidPosition = 5;
  model().VideoState = 2;
  // The player's own current and stop are 0, so 55 and 5 surviving shows that nothing was taken
  // from the failed call. The state still goes from 2 to 1.
  player.positionsResult = -1;
  view->OnVideoLoaded(Clip(u"A.MP4"));
  EXPECT_EQ(model().SliderVidRange, 55);
  EXPECT_EQ(model().SliderVidPosition, 5);
  EXPECT_EQ(model().VideoState, 1);
}

TEST_F(ViewControllerTest, VolumeOfTheLoadedMovie) {
  struct Case {
    std::int32_t mute;
    std::int32_t level;
  };
  // MuteState 1 lets the volume through and 0 silences it. Volume 50 gives 2000 * log10(0.5),
  // about -602 hundredths of a decibel; -10000 stands for silence.
  for (const Case& c : {Case{1, -602}, Case{0, -10000}}) {
    MediaFileInfo record = Clip(u"A.MP4");
    record.hasAudio = true;
    model().volume = 50;
    model().MuteState = c.mute;
    audio.levels.clear();
    view->OnVideoLoaded(record);
    EXPECT_EQ(audio.levels, std::vector<std::int32_t>{c.level});
    EXPECT_TRUE(model().AudioValid);
  }
}

TEST_F(ViewControllerTest, ResizeModes) {
  struct Case {
    std::int32_t mode, stored;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{0, 0}, Case{7, 0}, Case{-1, 0}}) {
    // Set to 1 before each case, so a stored 0 is a real write: modes 0 to 2 are kept, and 7 and
    // -1 fall back to 0.
    model().ResizeMode = 1;
    view->handleResizeModeChanged(c.mode);
    EXPECT_EQ(model().ResizeMode, c.stored) << c.mode;
  }
  view->movieViewWindow = nullptr;
  // Mode 2 was stored while the view was there, so the 0 left by the last case shows that this
  // call returned without a write.
  view->handleResizeModeChanged(2);
  EXPECT_EQ(model().ResizeMode, 0);  // nothing without the movie view
}

TEST_F(ViewControllerTest, DurationOfTheTrimmedRange) {
  MakeCurrent(Clip(u"A.MP4"));
  struct Case {
    std::int64_t in, out;
    const char16_t* text;
  };
  // Both ends count, so the length is out - in + 1: 0 to 29 is 30 frames, one second, and 10 to 9
  // is none. 10 to 5 would be -4 and is shown as zero.
  for (const Case& c : {Case{10, 9, u"00:00:00:00"}, Case{0, 29, u"00:00:01:00"}, Case{10, 5, u"00:00:00:00"}}) {
    model().inFrame = c.in;
    model().outFrame = c.out;
    view->UpdateDurationText();
    EXPECT_EQ(model().TimeDuration, c.text) << c.in << "-" << c.out;
  }
}

TEST_F(ViewControllerTest, SeekStopsPlaybackOnlyWhenItWorks) {
  model().VideoState = 2;
  player.seekResult = -1;
  view->handleSeek(kVRSeekToInPoint, 10);
  // After a failed seek the positions are not read, the timer keeps running and the state stays 2.
  EXPECT_EQ(player.calls, std::vector<std::string>{"seek(4,10)"});
  EXPECT_TRUE(window.killed.empty());
  EXPECT_EQ(model().VideoState, 2);

  player.calls.clear();
  player.seekResult = 0;
  player.current = 90;
  view->handleSeek(kVRSeekToOutPoint, 90);
  // The position is read back after the seek; read before it, the slider would get the frame that
  // was left.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"seek(5,90)", "positions"}));
  EXPECT_EQ(window.killed, std::vector<std::uint32_t>{kVRPlaybackTimer});
  EXPECT_EQ(model().VideoState, 1);
  EXPECT_EQ(model().SliderVidPosition, 90);
  EXPECT_EQ(app->position, 90);
}

TEST_F(ViewControllerTest, LutButtonToggles) {
  poster->Clear();
  view->handleLUTClicked();
  EXPECT_EQ(model().LUTState, 1);
  view->handleLUTClicked();
  EXPECT_EQ(model().LUTState, 0);
  // The player gets the inverse of the new state: LUTState 1 sends mode 0, and LUTState 0 sends
  // mode 1.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"lut(0)", "lut(1)"}));
  EXPECT_EQ(poster->Messages(), (std::vector<std::uint32_t>{kLutState, kLutState}));
}

TEST_F(ViewControllerTest, CompletionAndPause) {
  struct Case {
    std::int64_t current, stop;
    std::int32_t status;
    bool stops;
  };
  // Playback ends only when the current frame has reached the stop and the status is 3. One frame
  // short, or status 2 at the very end, leaves it running.
  for (const Case& c : {Case{100, 100, 3, true}, Case{99, 100, 3, false}, Case{100, 100, 2, false}}) {
    model().VideoState = 2;
    window.killed.clear();
    player.calls.clear();
    player.current = c.current;
    player.stop = c.stop;
    player.status = c.status;
    view->handleVidComplete();
    EXPECT_EQ(model().VideoState, c.stops ? 1 : 2);
    EXPECT_EQ(window.killed.size(), c.stops ? 1u : 0u);
    // The pause is the last call made. The recording player answers it with -1, yet the state
    // above is already 1, so a failed pause does not hold back the stop.
    EXPECT_EQ(!player.calls.empty() && player.calls.back() == "pause(true)", c.stops);
  }

  // Unlike the completion above, the state goes to 1 for either status; the status decides only
  // whether the player is paused.
  for (const std::int32_t status : {3, 2}) {
    model().VideoState = 2;
    player.calls.clear();
    poster->Clear();
    player.status = status;
    view->handlePauseComplete();
    EXPECT_EQ(model().VideoState, 1);
    EXPECT_EQ(poster->Messages(), std::vector<std::uint32_t>{kVideoState});
    EXPECT_EQ(player.calls.back() == "pause(true)", status == 3);
  }
  poster->Clear();
  view->handlePauseComplete();
  EXPECT_EQ(poster->Messages(), std::vector<std::uint32_t>{});  // unchanged: not notified
}

TEST_F(ViewControllerTest, RepaintOnlyInVideoMode) {
  view->RepainMovie();
  // The calls are compared after both repaints, so the single entry is the one made before the
  // switch to image mode.
  app->CurrentMode = kVRImageMode;
  view->RepainMovie();
  EXPECT_EQ(player.calls, std::vector<std::string>{"repaint"});
}

}  // namespace
