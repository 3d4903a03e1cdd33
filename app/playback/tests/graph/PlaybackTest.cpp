// Whole graphs of the registered filter library played into the video
// renderer with the program's presenter and a surface that records what it
// is given: the frames and their times, the messages, the sound on a private
// PulseAudio server, and the graphs without sound.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "app/playback/VRDirectShowGraph.h"
#include "app/playback/VRDirectShowOptraParts.h"
#include "app/playback/tests/RecordingSurface.h"
#include "app/playback/tests/graph/GraphTestSupport.h"
#include "app/playback/tests/graph/PlaybackJudge.h"
#include "platform/audio/tests/MonitorRecording.h"
#include "platform/audio/tests/PrivatePulseServer.h"
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/VideoPresenter.h"
#include "platform/dshow/VideoRenderer.h"
#include "tests/support/krx/ReaderClips.h"

using namespace hlx::playback;
using namespace hlx::dshow;
using namespace graphtest;

namespace {

constexpr hlx::ui::WindowId kVideoWindow = 11;
constexpr hlx::ui::WindowId kTimecodeWindow = 12;
// 100-ns units of one frame at 30000/1001.
constexpr double kFrameDuration = 10'000'000.0 * 1001 / 30000;

// The transform's output size for the fixtures (never narrower than 1024,
// two to one): the presenter's picture is then the frame itself, not a
// scaled copy.
using test::RecordingSurface;
constexpr LONG kSurfaceWidth = 1024;
constexpr LONG kSurfaceHeight = 512;

// The graph's reference clock in the test's hands: it follows the steady
// clock until it is held, and then shows only the times the test sets, so a
// frame is due when the test says, however slowly the machine decodes.
class HeldClock final : public hlx::com::CUnknown, public IReferenceClock {
 public:
  HeldClock() : CUnknown(u"HeldClock") {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetTime(REFERENCE_TIME* time) override {
    if (!time) return E_POINTER;
    *time = held_.load() ? time_.load() : std::max(time_.load(), SteadyClockNow());
    return S_OK;
  }
  void Hold() {
    time_ = SteadyClockNow();
    held_ = true;
  }
  void Set(REFERENCE_TIME time) { time_ = time; }
  // Runs on with the steady clock, never back.
  void Let() { held_ = false; }

 private:
  std::atomic<bool> held_{false};
  std::atomic<REFERENCE_TIME> time_{0};
};

class Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadOutsideLibraries(); }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterFilterLibrary(error)) << error;
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
    hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
    poster_ = std::make_shared<RecordingPoster>();
    hlx::ui::SetMessagePoster(poster_);
    VRSetMainWindowPoster(std::make_shared<RecordingMainPoster>());
  }
  void TearDown() override {
    graph_.reset();
    hlx::ui::SetMessagePoster(nullptr);
    VRSetMainWindowPoster(nullptr);
    hlx::com::CoUninitialize();
  }
  static std::string MakeClip(bool audio, int frames = 24) {
    hlx::testmovies::ClipShape shape;
    shape.width = 128;
    shape.height = 64;
    shape.frames = frames;
    shape.timecode = true;
    if (audio) shape.audio = hlx::testmovies::ClipShape::Audio::kAAC;
    std::string error;
    const std::string path = hlx::testmovies::MakeClip(shape, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
  // A request of the clip without stabilisation (the fixtures carry no
  // stabilisation data).
  VRDSLoadRequest PlayRequest(const std::string& path, std::uint32_t frames) {
    VRDSLoadRequest request = Request(path, frames, &log_);
    request.optraSetting.stabilisationMode = 0;
    return request;
  }
  // The graph's transform takes the lens still's lens, for w x h input.
  void UseStill(std::uint32_t w, std::uint32_t h) {
    still_ = LensStill(folder_);
    ASSERT_FALSE(still_.empty()) << "the lens still could not be made";
    ASSERT_TRUE(UseStillTransform(*graph_, still_, w, h));
  }
  std::set<std::uint64_t> TimecodeSamples() {
    std::set<std::uint64_t> samples;
    for (std::size_t i = 0; i < poster_->Count(kVRMsgTimecode); ++i)
      if (const auto* e = poster_->PayloadOf<tvrflts::TimecodeRenderEvent>(kVRMsgTimecode, i)) samples.insert(e->first);
    return samples;
  }
  std::size_t Codes(std::int32_t code) {
    std::size_t n = 0;
    for (std::int32_t c : log_.Codes()) n += c == code;
    return n;
  }
  bool Build(const VRDSLoadRequest& request, bool cancelled = false) {
    graph_ = std::make_unique<VRDirectShowGraph>(request, VRVideoWindow{&surface_, kVideoWindow}, kTimecodeWindow);
    std::atomic<bool> cancel{cancelled};
    return graph_->LoadMovie(&cancel, &StatusLog::Record, &log_);
  }
  // Runs the graph to its end; the time it started.
  std::chrono::steady_clock::time_point PlayToTheEnd() {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(SUCCEEDED(graph_->Control()->Run()));
    bool complete = false;
    for (int i = 0; i < 300 && !complete; ++i) {
      LONG code;
      LONG_PTR p1, p2;
      if (graph_->Events()->GetEvent(&code, &p1, &p2, 50) == S_OK) {
        graph_->Events()->FreeEventParams(code, p1, p2);
        complete = code == EC_COMPLETE;
      }
    }
    EXPECT_TRUE(complete) << "the graph did not complete";
    return start;
  }

  // Runs the graph on a held clock, moving it on frame by frame: to the
  // middle of frame k only once the presenter has drawn frame k - 1. The
  // surface notes the clock's stream time with each frame; the waits are
  // for the presenter's draws, their bound only stops a hang. The first
  // frame may show while the graph pauses on its way to running, and the
  // presenter's count starts at the run: `shownWhilePausing` is then 1.
  void PlayFrameByFrame(std::size_t count, std::size_t* shownWhilePausing = nullptr) {
    auto* clock = new HeldClock;
    ComPtr<IReferenceClock> reference;  // the first reference, kept while the graph plays
    ASSERT_EQ(clock->NonDelegatingQueryInterface(IID_IReferenceClock, reference.ReleaseAndGetVoidAddress()), S_OK);
    std::vector<ComPtr<IBaseFilter>> filters;
    ASSERT_EQ(graph_->Graph()->EnumFilters(&filters), S_OK);
    for (auto& filter : filters) filter->SetSyncSource(reference.Get());
    auto* renderer = dynamic_cast<CBaseFilter*>(graph_->VideoRenderer());
    ASSERT_NE(renderer, nullptr);
    ComPtr<IQualProp> quality;
    ASSERT_EQ(graph_->VideoRenderer()->QueryInterface(IID_IQualProp, quality.ReleaseAndGetVoidAddress()), S_OK);
    std::size_t early = 0;
    const auto drawn = [&] {
      int frames = 0;
      quality->get_FramesDrawn(&frames);
      return static_cast<std::size_t>(frames) + early;
    };
    const std::size_t before = surface_.Frames().size();
    surface_.SetStreamTime(0);  // where the graph pauses
    clock->Hold();              // stream time stays before 0 while the graph starts
    ASSERT_TRUE(SUCCEEDED(graph_->Control()->Run()));
    const REFERENCE_TIME start = renderer->RunStart();
    for (std::size_t k = 0; k < count; ++k) {
      // Frame k has had two frames' real time to come early, were the chain
      // to ignore the clock (a correct one never does: this only gives a
      // fault the chance to show).
      if (k > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(2 * kFrameDuration / 10)));
      ASSERT_LE(drawn(), k) << "frame " << k << " was drawn before its time";
      const auto time = static_cast<REFERENCE_TIME>((static_cast<double>(k) + 0.5) * kFrameDuration);
      surface_.SetStreamTime(time);
      clock->Set(start + time);
      ASSERT_TRUE(WaitUntil([&] { return drawn() > k || (k == 0 && surface_.Frames().size() > before); }, 60s))
          << "frame " << k << " was not drawn";
      // A first frame on the surface that the count does not hold was shown
      // while pausing (a frame drawn after the start is counted first).
      if (k == 0 && drawn() == 0) early = 1;
    }
    if (shownWhilePausing) *shownWhilePausing = early;
    clock->Let();  // the sound, if any, plays out
    bool complete = false;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!complete && std::chrono::steady_clock::now() < end) {
      LONG code;
      LONG_PTR p1, p2;
      if (graph_->Events()->GetEvent(&code, &p1, &p2, 50) == S_OK) {
        graph_->Events()->FreeEventParams(code, p1, p2);
        complete = code == EC_COMPLETE;
      }
    }
    EXPECT_TRUE(complete) << "the graph did not complete";
  }

  // No code of a failed frame (4 decode, 5 sound, 6 transform, 7 raw SDK).
  void ExpectNoFailures() {
    for (std::int32_t code : log_.Codes()) EXPECT_TRUE(code < 4 || code > 7) << "status " << code;
  }

  TempFolder folder_;
  std::u16string still_;
  RecordingSurface surface_{kSurfaceWidth, kSurfaceHeight};
  StatusLog log_;
  std::shared_ptr<RecordingPoster> poster_;
  std::unique_ptr<VRDirectShowGraph> graph_;
};

TEST_F(Playback, AnMp4ClipPlaysEveryFrameAtItsTimeWithTimeCodesAndEvents) {
  const std::string path = MakeClip(false);
  ASSERT_TRUE(Build(PlayRequest(path, 24)));
  EXPECT_FALSE(graph_->AudioDecoder());  // a clip without sound
  EXPECT_FALSE(graph_->AudioRenderer());
  EXPECT_TRUE(graph_->TimecodeRenderer());
  UseStill(128, 64);
  std::size_t shownWhilePausing = 0;
  PlayFrameByFrame(24, &shownWhilePausing);
  const std::vector<RecordingSurface::Frame> frames = surface_.Frames();
  ExpectNoFailures();
  // Every frame of the clip was drawn, none dropped.
  ComPtr<IQualProp> quality;
  ASSERT_EQ(graph_->VideoRenderer()->QueryInterface(IID_IQualProp, quality.ReleaseAndGetVoidAddress()), S_OK);
  int drawn = 0, dropped = 0;
  quality->get_FramesDrawn(&drawn);
  quality->get_FramesDroppedInRenderer(&dropped);
  EXPECT_EQ(drawn + shownWhilePausing, 24u);
  EXPECT_EQ(dropped, 0);

  // The frames against ffmpeg's decode through the same conversions, each
  // at its time.
  ASSERT_FALSE(frames.empty());
  const PlaybackJudge judge(path, still_, *graph_);
  std::vector<std::vector<std::uint8_t>> shown;
  for (const auto& f : frames) shown.push_back(f.pixels);
  const std::vector<std::size_t> runs = judge.ExpectFrames(
      shown, 24, static_cast<std::uint32_t>(frames[0].width), static_cast<std::uint32_t>(frames[0].height));
  ASSERT_EQ(runs.size(), frames.size());
  // No frame came before its time.
  for (std::size_t j = 0; j < frames.size(); ++j)
    EXPECT_GE(frames[j].streamTime, static_cast<REFERENCE_TIME>(runs[j] * kFrameDuration)) << "frame " << runs[j];

  // A time code for every shown frame (the first may come twice: once
  // while pausing, once at its time), to the time-code window, each owning
  // a copy of its event; the graph's events went to the video window.
  EXPECT_EQ(TimecodeSamples().size(), 24u);
  EXPECT_GE(poster_->Count(kVRMsgTimecode), 24u);
  EXPECT_LE(poster_->Count(kVRMsgTimecode), 25u);
  const auto* first = poster_->PayloadOf<tvrflts::TimecodeRenderEvent>(kVRMsgTimecode, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 0u);
  EXPECT_EQ(first->timecode.hours, 1);  // the track starts at 01:00:00;00
  EXPECT_EQ(first->timecode.minutes, 0);
  std::size_t events = 0;
  for (const auto& posted : poster_->All()) {
    if (posted.message == kVRMsgTimecode) {
      EXPECT_EQ(posted.target, kTimecodeWindow);
      EXPECT_EQ(posted.lParam, kTimecodeWindow);
      EXPECT_TRUE(posted.hasPayload);
    }
    if (posted.message == kVRMsgGraphEvent) {
      EXPECT_EQ(posted.target, kVideoWindow);
      ++events;
    }
  }
  EXPECT_GE(events, 1u);  // the end of the stream at least

  EXPECT_EQ(graph_->Unload(), S_OK);
  EXPECT_EQ(graph_->Unload(), S_OK);
}

TEST_F(Playback, AFrameTheTransformRefusesIsReportedAndNotShown) {
  // The library's own transform for the fixture clip: its support check
  // refuses the clip, so each frame is reported with code 6.
  const std::string path = MakeClip(false, 6);
  ASSERT_TRUE(Build(PlayRequest(path, 6)));
  PlayToTheEnd();
  EXPECT_EQ(surface_.Frames().size() + Codes(6), 6u);
  EXPECT_EQ(TimecodeSamples().size(), 6u);
}

TEST_F(Playback, ACancelBeforeTheDisplayStepLeavesAGraphThatPostsNoEvents) {
  const std::string path = MakeClip(false, 6);
  ASSERT_TRUE(Build(PlayRequest(path, 6), true));
  EXPECT_FALSE(graph_->Events());
  ASSERT_TRUE(graph_->Control());
  EXPECT_TRUE(SUCCEEDED(graph_->Control()->Run()));
  // The clip has played once its six time codes are in.
  ASSERT_TRUE(WaitUntil([&] { return TimecodeSamples().size() == 6; }, 5s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(poster_->Count(kVRMsgGraphEvent), 0u);
}

TEST_F(Playback, TheTransformReconnectsWithTheNewOutputSizeAfterADecodeLevelChange) {
  // Wide enough that half the decode level halves the output (never
  // narrower than 1024).
  hlx::testmovies::ClipShape shape;
  shape.width = 2560;
  shape.height = 1280;
  shape.frames = 3;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(path.empty()) << error;
  ASSERT_TRUE(Build(Request(path, 3, &log_)));
  VRDirectShowOptraParts* parts = graph_->OptraParts();
  ASSERT_TRUE(parts && parts->optra);
  const auto connectedWidth = [&] {
    MediaType type;
    EXPECT_EQ(graph_->RendererInputPin()->ConnectionMediaType(&type), S_OK);
    // The bitmap header's width: at 52 in a VideoInfo block, 76 in a
    // VideoInfo2 block.
    return type.Read<std::int32_t>(type.formattype == FORMAT_VideoInfo2 ? 76 : kVideoInfoWidth);
  };
  std::uint32_t width = 0, height = 0;
  parts->optra->GetOutputSize(&width, &height);
  EXPECT_EQ(width, 2560u);
  EXPECT_EQ(connectedWidth(), 2560);
  parts->optra->SetDecodeLevel(2);
  ASSERT_EQ(graph_->ReconnectOptraFilter(), S_OK);
  parts->optra->GetOutputSize(&width, &height);
  EXPECT_EQ(width, 1280u);
  EXPECT_EQ(connectedWidth(), 1280);
}

TEST_F(Playback, SoundPlaysOnAPrivateServerAndWithoutOneTheClipBuildsSilent) {
  const std::string path = MakeClip(true, 30);
  {
    hlx::audio::testing::PrivatePulseServer server;
    std::string error;
    if (!server.Start(error)) GTEST_SKIP() << error;
    ASSERT_TRUE(Build(PlayRequest(path, 30)));
    EXPECT_TRUE(graph_->HasAudio());
    ASSERT_TRUE(graph_->AudioDecoder());
    ASSERT_TRUE(graph_->AudioRenderer());
    EXPECT_TRUE(graph_->BasicAudio());
    hlx::audio::testing::MonitorRecording monitor;
    ASSERT_TRUE(monitor.Start());
    PlayToTheEnd();
    std::this_thread::sleep_for(200ms);
    const std::vector<std::int16_t> recorded = monitor.Stop();
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < recorded.size(); i += 2) loud += recorded[i] != 0 || recorded[i + 1] != 0;
    // Most of the clip's second of sound reached the sink.
    EXPECT_GT(loud, hlx::audio::testing::kMonitorRate * 8 / 10);
    graph_.reset();
  }
  // No server: the same clip builds and plays without audio filters.
  const std::string missing = folder_.File("no-server");
  setenv("PULSE_SERVER", ("unix:" + missing).c_str(), 1);
  const std::size_t before = surface_.Frames().size();
  log_.codes.clear();
  ASSERT_TRUE(Build(PlayRequest(path, 30)));
  unsetenv("PULSE_SERVER");
  EXPECT_TRUE(graph_->HasAudio());
  EXPECT_FALSE(graph_->HasAudioDevice());
  EXPECT_FALSE(graph_->AudioDecoder());
  EXPECT_FALSE(graph_->AudioRenderer());
  PlayToTheEnd();
  EXPECT_EQ(surface_.Frames().size() - before + Codes(6), 30u);
}

TEST_F(Playback, AClipWhoseSoundCannotReachTheOutputPlaysSilent) {
  if (!RawSdk()) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
  hlx::audio::testing::PrivatePulseServer server;
  std::string error;
  if (!server.Start(error)) GTEST_SKIP() << error;
  // The audio output plays at most 32 channels: the 40-channel clip's audio
  // step fails, where the stereo one's succeeds.
  struct Case {
    std::uint16_t channels;
    bool audioFilters;
  };
  for (const Case& c : {Case{2, true}, Case{40, false}}) {
    SCOPED_TRACE(c.channels);
    hlx::testkrx::KrxClip clip;
    clip.frames = 6;
    clip.metadataSamples = 6;
    clip.soundChannels = {c.channels};
    // Distinct frames, and none like the other case's: the surface keeps a
    // frame only when it differs from the one before.
    clip.greyLevels.clear();
    for (std::uint16_t k = 0; k < 6; ++k)
      clip.greyLevels.push_back(static_cast<std::uint16_t>(c.channels * 50 + 2500 * k));
    const std::string path = folder_.File("CLIP" + std::to_string(c.channels) + ".KRX");
    ASSERT_TRUE(hlx::testkrx::WriteKrxClip(clip, path));
    const std::size_t before = surface_.Frames().size();
    log_.codes.clear();
    ASSERT_TRUE(Build(PlayRequest(path, 6)));
    EXPECT_TRUE(graph_->HasAudio());
    EXPECT_TRUE(graph_->HasAudioDevice());
    EXPECT_EQ(bool(graph_->AudioDecoder()), c.audioFilters);
    EXPECT_EQ(bool(graph_->AudioRenderer()), c.audioFilters);
    UseStill(64, 32);
    PlayFrameByFrame(6);
    ExpectNoFailures();
    EXPECT_EQ(surface_.Frames().size() - before, 6u);
    graph_.reset();
  }
}

TEST_F(Playback, ARawClipPlaysTheWritersFramesThroughDevelopmentAndTheTransform) {
  if (!RawSdk()) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
  hlx::testkrx::KrxClip clip;
  clip.width = 64;
  clip.height = 32;
  clip.frames = 6;
  clip.metadataSamples = 6;
  // Kept below the developed white, so that no two frames look alike.
  clip.greyLevels = {3000, 6000, 9000, 12000, 15000, 18000};
  clip.firstTimecode = 107892;  // 01:00:00;00 at 30000/1001, drop frame
  const std::string path = folder_.File("CLIP0001.KRX");
  ASSERT_TRUE(hlx::testkrx::WriteKrxClip(clip, path));
  ASSERT_TRUE(Build(PlayRequest(path, 6)));
  EXPECT_TRUE(graph_->IsRaw());
  UseStill(64, 32);
  PlayFrameByFrame(6);
  const std::vector<RecordingSurface::Frame> frames = surface_.Frames();
  ExpectNoFailures();
  ASSERT_EQ(frames.size(), 6u);
  const PlaybackJudge judge(path, still_, *graph_);
  std::vector<std::vector<std::uint8_t>> shown;
  for (const auto& f : frames) shown.push_back(f.pixels);
  judge.ExpectRawFrames(clip, shown, frames[0].width, frames[0].height);
  EXPECT_EQ(TimecodeSamples().size(), 6u);
}

}  // namespace
