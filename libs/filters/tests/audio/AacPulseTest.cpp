// The audio decoder filter between the MP4 parser and the PulseAudio
// renderer, against a private server with a null sink of 48 kHz stereo:
// what the sink's monitor records, once aligned, is the track's PCM; pause
// silences it, run resumes, a seek flushes, and the end of the stream
// completes the graph after the last sample.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "libs/filters/tests/audio/AacGraphFixture.h"
#include "platform/audio/AudioRenderer.h"
#include "platform/audio/tests/MonitorRecording.h"
#include "platform/audio/tests/PrivatePulseServer.h"

using namespace tvrflts;
using namespace tvrflts::audiotest;
using namespace std::chrono_literals;

using hlx::audio::testing::Align;
using hlx::audio::testing::ComparePlayed;
using hlx::audio::testing::MonitorRecording;

namespace {

constexpr std::uint32_t kRate = hlx::audio::testing::kMonitorRate;
constexpr std::size_t kChannels = hlx::audio::testing::kMonitorChannels;

// The longest run of silent frames after the first sound, and where it ends.
std::pair<std::size_t, std::size_t> LongestSilence(const std::vector<std::int16_t>& recorded) {
  std::size_t longest = 0, run = 0, end = 0;
  bool sound = false;
  for (std::size_t f = 0; f < recorded.size() / kChannels; ++f) {
    const bool silent = recorded[f * kChannels] == 0 && recorded[f * kChannels + 1] == 0;
    sound = sound || !silent;
    run = silent && sound ? run + 1 : 0;
    if (run > longest) longest = run, end = f;
  }
  return {longest, end};
}

// Frames with sound in them.
std::size_t SoundFrames(const std::vector<std::int16_t>& recorded) {
  std::size_t n = 0;
  for (std::size_t f = 0; f < recorded.size() / kChannels; ++f)
    n += recorded[f * kChannels] != 0 || recorded[f * kChannels + 1] != 0;
  return n;
}

struct Case {
  const char* name;
  Clip clip;
  // Frames left out of the comparison at the start (the first 20 ms).
  std::size_t skipStart;
  int tolerance;
};

class AacPulseGraph : public AacGraph, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    AacGraph::SetUp();
  }
  void TearDown() override {
    AacGraph::TearDown();
    server.Stop();
  }
  // The clip into the decoder into a new PulseAudio renderer; ffmpeg's
  // decode of what the decoder is given.
  std::vector<std::int16_t> Build() {
    const std::string path = LoadAndConnect(GetParam().clip);
    HRESULT hr = E_FAIL;
    CUnknown* made = CreateAudioRenderer(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, renderer.ReleaseAndGetVoidAddress()), S_OK);
    ConnectRenderer(renderer.Get(), u"speaker");
    return GetParam().clip == Clip::kAac ? PrimedReferencePcm(path) : ReferencePcm(path);
  }
  // `recorded` holds `expected` from frame `from` to its end, in order and
  // within the case's tolerance (silence between frames allowed: a starved
  // stream waits, it loses nothing).
  void ExpectPlayed(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected,
                    std::size_t from) {
    const auto played = ComparePlayed(recorded, expected, from, GetParam().tolerance);
    ASSERT_TRUE(played.aligned) << "the track is not in the recording";
    EXPECT_EQ(played.differsAt, expected.size() / kChannels)
        << "differs from frame " << played.differsAt << " on, after " << played.silentGaps << " gaps";
  }

  hlx::audio::testing::PrivatePulseServer server;
  ComPtr<IBaseFilter> renderer;
};

TEST_P(AacPulseGraph, PlaysTheTrackThenCompletes) {
  const std::vector<std::int16_t> reference = Build();
  ASSERT_GT(reference.size(), kRate * kChannels / 2);
  MonitorRecording monitor;
  ASSERT_TRUE(monitor.Start());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 10s));
  const auto completed = std::chrono::steady_clock::now() - start;
  std::this_thread::sleep_for(200ms);
  const std::vector<std::int16_t> recorded = monitor.Stop();
  // The completion follows the last sample played, not the last handed over.
  const auto length = std::chrono::milliseconds(reference.size() / kChannels * 1000 / kRate);
  EXPECT_GE(completed, length - 50ms);
  ExpectPlayed(recorded, reference, GetParam().skipStart);
  EXPECT_EQ(log.calls, 0);
}

TEST_P(AacPulseGraph, PauseSilencesAndRunResumes) {
  const std::vector<std::int16_t> reference = Build();
  MonitorRecording monitor;
  ASSERT_TRUE(monitor.Start());
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 10s));
  std::this_thread::sleep_for(200ms);
  const std::vector<std::int16_t> recorded = monitor.Stop();
  // At least 400 ms of silence between the sound before and after, and
  // the whole track around it: the pause held the rest back, lost nothing.
  const auto [longest, end] = LongestSilence(recorded);
  EXPECT_GE(longest, kRate * 4 / 10);
  EXPECT_GT(recorded.size() / kChannels, end + kRate / 10);
  const std::size_t total = reference.size() / kChannels;
  EXPECT_GE(SoundFrames(recorded), total * 95 / 100);
  const std::size_t late = total - 4800 - 100;
  EXPECT_GE(Align(recorded, reference, late, GetParam().tolerance), 0);
}

TEST_P(AacPulseGraph, SeekFlushesAndPlaysFromTheNewPlace) {
  const std::vector<std::int16_t> reference = Build();
  ComPtr<IMediaSeeking> seeking = Seeking();
  ASSERT_TRUE(seeking);
  MonitorRecording monitor;
  ASSERT_TRUE(monitor.Start());
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  std::this_thread::sleep_for(200ms);
  // Frame 20 of 30: two thirds into the track.
  LONGLONG twenty = 20;
  ASSERT_EQ(seeking->SetPositions(&twenty, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 10s));
  std::this_thread::sleep_for(200ms);
  const std::vector<std::int16_t> recorded = monitor.Stop();
  // What lay between 200 ms (and a latency) and two thirds was flushed,
  // never played: much less than the track sounded. Its end did sound.
  const std::size_t total = reference.size() / kChannels;
  EXPECT_LT(SoundFrames(recorded), total * 85 / 100);
  EXPECT_GT(SoundFrames(recorded), total / 4);
  // The decoder's history after the jump is not that of a decode from the
  // start, which may show in AAC's last unit: the probe ends before it.
  const std::size_t late = total - 2048 - 4800;
  EXPECT_GE(Align(recorded, reference, late, GetParam().tolerance), 0);
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Clips, AacPulseGraph,
                         ::testing::Values(Case{"Aac", Clip::kAac, 960, 1}, Case{"Twos", Clip::kTwos, 960, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
