// The audio renderer and the output probe against a private PulseAudio
// server with a null sink: what a graph plays is recorded from the sink's
// monitor, aligned and compared with the source's samples.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioRenderer.h"
#include "platform/audio/tests/MonitorRecording.h"
#include "platform/audio/tests/PrivatePulseServer.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/Source.h"

using namespace hlx::dshow;
using namespace std::chrono_literals;
using hlx::audio::testing::ComparePlayed;
using hlx::audio::testing::MonitorRecording;

namespace {

// The rate and channel count are those of the null sink, so the server has nothing to resample or
// remix and ComparePlayed can ask for exact equality (tolerance 0).
constexpr std::uint32_t kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlockFrames = 480;  // 10 ms
constexpr CLSID CLSID_PcmSource = MakeGuid("{7E3A0011-0000-4000-8000-00000000A048}");

// Noise of a fixed seed, so that cross-correlation finds one offset.
std::vector<std::int16_t> Noise(std::size_t frames) {
  std::vector<std::int16_t> out(frames * kChannels);
  std::uint32_t x = 2463534242u;
  for (std::int16_t& v : out) {
    // One xorshift step. A nonzero state never turns into zero, so the sequence cannot get stuck
    // on silence.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // The top 16 bits, 0 to 65535, are shifted to -32768..32767 and then divided, which leaves
    // -8192..8191, a quarter of full scale.
    v = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32768) / 4;
  }
  return out;
}

class PcmSource;

// The source's output pin. It offers one format, then hands out the filter's samples block by
// block, each stamped with its place in the stream.
class PcmPin final : public CSourceStream {
 public:
  PcmPin(PcmSource* source, HRESULT* hr);
  HRESULT CheckMediaType(const MediaType& type) override {
    return type == Pcm16AudioType(kRate, kChannels) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType* type) override {
    // Position 0 is the one type on offer; a later position ends the enumeration, while a negative
    // one is a caller's error.
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = Pcm16AudioType(kRate, kChannels);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 4;
    // 480 frames of two 16-bit channels make 1920 bytes, the most FillBuffer copies at once; four
    // such buffers hold 40 ms.
    request->cbBuffer = kBlockFrames * kChannels * 2;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  PcmSource* source_;
  // Advanced by FillBuffer and set back by OnThreadStartPlay.
  std::size_t next_ = 0;  // frame
};

class PcmSource final : public CSource {
 public:
  explicit PcmSource(std::vector<std::int16_t> pcm) : CSource(u"PCM source", CLSID_PcmSource), pcm(std::move(pcm)) {
    HRESULT hr = S_OK;
    // Made in the body, once pcm is in place, because the pin reads the samples through the
    // pointer it is given here.
    new PcmPin(this, &hr);  // the filter owns its pin
  }
  std::vector<std::int16_t> pcm;
};

PcmPin::PcmPin(PcmSource* source, HRESULT* hr) : CSourceStream(u"PCM pin", hr, source, u"Out"), source_(source) {}

HRESULT PcmPin::OnThreadStartPlay() {
  // Starting to stream again plays from the first frame, with times that begin at 0 again.
  next_ = 0;
  return S_OK;
}

HRESULT PcmPin::FillBuffer(IMediaSample* sample) {
  const std::size_t frames = source_->pcm.size() / kChannels;
  // S_FALSE tells the streaming loop that the data is over; without it the stream would not end
  // and EC_COMPLETE would not come.
  if (next_ >= frames) return S_FALSE;
  // The last block is shorter when the frames are not a multiple of 480, so the actual length is
  // set below as well.
  const std::size_t n = std::min<std::size_t>(kBlockFrames, frames - next_);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  std::memcpy(data, source_->pcm.data() + next_ * kChannels, n * kChannels * 2);
  sample->SetActualDataLength(static_cast<LONG>(n * kChannels * 2));
  // Both times come from the frame index rather than from a running sum, so rounding does not add
  // up and each block starts exactly where the one before stopped. Frame 480 gives 480 * 10000000
  // / 48000 = 100000 units, or 10 ms.
  REFERENCE_TIME start = static_cast<REFERENCE_TIME>(next_) * kUnitsPerSecond / kRate;
  REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(next_ + n) * kUnitsPerSecond / kRate;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(true);
  next_ += n;
  return S_OK;
}

// The filter's pin at a zero-based index; an index at or past the pin count gives an empty
// pointer.
ComPtr<IPin> PinOf(IBaseFilter* filter, int index) {
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  return index < static_cast<int>(pins.size()) ? pins[index] : ComPtr<IPin>();
}

class AudioOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The server comes first: Start sets PULSE_SERVER, which must be in place before a renderer or
    // the probe connects.
    ASSERT_TRUE(server.Start(error)) << error;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterBuiltInClasses();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               builder.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(builder->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->QueryInterface(IID_IMediaEventEx, events.ReleaseAndGetVoidAddress()), S_OK);
  }
  void TearDown() override {
    // control is still empty when SetUp stopped early. The graph is stopped while the server may
    // still be there, its interfaces are released before CoUninitialize, and the server goes last.
    if (control) control->Stop();
    control.Reset();
    events.Reset();
    builder.Reset();
    CoUninitialize();
    server.Stop();
  }

  // A source of `pcm` played into a new audio renderer.
  void Build(std::vector<std::int16_t> pcm) {
    auto* source = new PcmSource(std::move(pcm));
    ASSERT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, s.ReleaseAndGetVoidAddress()), S_OK);
    HRESULT hr = S_OK;
    CUnknown* renderer = CreateAudioRenderer(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(renderer->NonDelegatingQueryInterface(IID_IBaseFilter, r.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->AddFilter(s.Get(), u"source"), S_OK);
    ASSERT_EQ(builder->AddFilter(r.Get(), u"audio"), S_OK);
    ASSERT_EQ(builder->Connect(PinOf(s.Get(), 0).Get(), PinOf(r.Get(), 0).Get()), S_OK);
  }
  // Takes events off the graph's queue until the wanted one comes or the time is up. Events with
  // other codes are dropped on the way, so a later wait cannot find them. Each GetEvent waits up
  // to 50 ms, so the deadline can be passed by about that much.
  bool WaitForEvent(LONG wanted, std::chrono::milliseconds timeout) {
    LONG code;
    LONG_PTR p1, p2;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (events->GetEvent(&code, &p1, &p2, 50) == S_OK && code == wanted) return true;
    }
    return false;
  }

  hlx::audio::testing::PrivatePulseServer server;
  ComPtr<IGraphBuilder> builder;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
  ComPtr<IBaseFilter> s, r;
};

TEST_F(AudioOutput, ProbeFindsTheSinkAndNoServerAnswersInTime) {
  EXPECT_TRUE(hlx::audio::HasAudioOutput());
  setenv("PULSE_SERVER", "unix:/nonexistent/halvista/native", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hlx::audio::HasAudioOutput());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  // The variable belongs to the whole process, so the private server's address is put back after
  // the detour.
  setenv("PULSE_SERVER", server.Address().c_str(), 1);
}

TEST_F(AudioOutput, RefusesWhatIsNotSixteenBitPcm) {
  HRESULT hr = S_OK;
  CUnknown* object = CreateAudioRenderer(nullptr, &hr);
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, renderer.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IPin> pin = PinOf(renderer.Get(), 0);
  MediaType good = Pcm16AudioType(kRate, kChannels);
  EXPECT_EQ(pin->QueryAccept(good), S_OK);
  MediaType eight = good;
  // Offset 14 of WAVEFORMATEX is wBitsPerSample; the other fields stay as in the accepted type, so
  // the depth alone must cause the refusal.
  eight.Write<std::uint16_t>(14, 8);
  MediaType noChannels = Pcm16AudioType(kRate, 0);
  MediaType video(MEDIATYPE_Video, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  for (MediaType* t : {&eight, &noChannels, &video}) EXPECT_NE(pin->QueryAccept(*t), S_OK);
  ComPtr<IBasicAudio> basic;
  ASSERT_EQ(renderer->QueryInterface(IID_IBasicAudio, basic.ReleaseAndGetVoidAddress()), S_OK);
  // Below the floor of -10000, so it is refused; -600, which is -6 dB, lies in range and must read
  // back as set.
  EXPECT_EQ(basic->put_Volume(-20000), E_INVALIDARG);
  EXPECT_EQ(basic->put_Volume(-600), S_OK);
  long volume = 0;
  EXPECT_EQ(basic->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -600);
}

TEST_F(AudioOutput, PlaysEverySampleThenCompletes) {
  const std::vector<std::int16_t> pcm = Noise(kRate);  // one second
  Build(pcm);
  MonitorRecording monitor;
  ASSERT_TRUE(monitor.Start());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 10s));
  // Taken before the sleep below, which only gives the monitor time to deliver the tail.
  const auto completed = std::chrono::steady_clock::now() - start;
  std::this_thread::sleep_for(200ms);
  const std::vector<std::int16_t> recorded = monitor.Stop();
  // Completion comes once the last sample has been played, not when it was
  // handed over (the stream holds a latency ahead of the clock).
  EXPECT_GE(completed, 950ms);
  // After the first 20 ms every sample arrives unchanged, in order.
  const auto played = ComparePlayed(recorded, pcm, kRate / 50, 0);
  ASSERT_TRUE(played.aligned) << "the played noise is not in the recording";
  // ComparePlayed stops at the first frame it cannot find, so 48000, the number of frames sent,
  // means that none was missing. Silent gaps do not fail the test; their count helps to explain a
  // failure.
  EXPECT_EQ(played.differsAt, pcm.size() / kChannels) << played.silentGaps << " gaps";
}

TEST_F(AudioOutput, PauseSilencesTheSinkAndRunResumes) {
  // Two seconds, so that about 1.5 s are left to play after the pause at 500 ms.
  const std::vector<std::int16_t> pcm = Noise(kRate * 2);
  Build(pcm);
  MonitorRecording monitor;
  ASSERT_TRUE(monitor.Start());
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 10s));
  std::this_thread::sleep_for(200ms);
  const std::vector<std::int16_t> recorded = monitor.Stop();
  // A run of at least 400 ms of silence lies between sound before and after.
  std::size_t longest = 0, run = 0, firstSound = recorded.size(), lastSound = 0, silenceEnd = 0;
  for (std::size_t f = 0; f < recorded.size() / kChannels; ++f) {
    const bool silent = recorded[f * kChannels] == 0 && recorded[f * kChannels + 1] == 0;
    if (!silent) {
      firstSound = std::min(firstSound, f);
      lastSound = f;
    }
    // firstSound starts at the sample count, beyond every frame index, so silence before the first
    // sound keeps run at 0 and is not taken for the pause.
    run = silent && f > firstSound ? run + 1 : 0;
    if (run > longest) longest = run, silenceEnd = f;
  }
  // 48000 * 4 / 10 = 19200 frames. The pause lasts 600 ms, which leaves 200 ms of slack.
  EXPECT_GE(longest, kRate * 4 / 10);
  // Silence after the last sound is counted too; this makes sure that the longest run is followed
  // by sound.
  EXPECT_GT(lastSound, silenceEnd);
  // After the run resumes the noise arrives unchanged and in order to its
  // end. (At the pause itself the server takes back what its sink had mixed
  // ahead, so the frames at the cork are not judged.)
  const auto played = ComparePlayed(recorded, pcm, kRate, 0);
  // The comparison starts at frame 48000, one second in, well past the pause near frame 24000.
  ASSERT_TRUE(played.aligned);
  EXPECT_EQ(played.differsAt, pcm.size() / kChannels);
}

}  // namespace

namespace {

TEST_F(AudioOutput, ALostServerLetsTheStreamEnd) {
  Build(Noise(kRate * 2));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Long enough for the stream to be playing when its server goes away.
  std::this_thread::sleep_for(300ms);
  server.Stop();  // the rest is dropped; the stream still ends
  EXPECT_TRUE(WaitForEvent(EC_COMPLETE, 10s));
  // The clock starts after the wait, so it measures Stop alone, which must return soon with no
  // server to answer it.
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_TRUE(SUCCEEDED(control->Stop()));
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
}

}  // namespace
