// The audio decoder filter between the MP4 parser and a recording
// renderer: AAC units decode to ffmpeg's samples with times counted from
// the segment's first unit, big-endian PCM comes out swapped with the
// parser's times, and the media-type and allocator answers.
#include <chrono>
#include <thread>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/tests/audio/AacGraphFixture.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::audiotest;
using hlx::testing::CRecordingRenderer;
using hlx::testing::RecordedSample;
using namespace std::chrono_literals;

namespace {

class AacDecoderGraph : public AacGraph {
 protected:
  CRecordingRenderer* Record() {
    CRecordingRenderer* r = CRecordingRenderer::Create();
    ComPtr<IBaseFilter> base;
    EXPECT_EQ(r->NonDelegatingQueryInterface(IID_IBaseFilter, base.ReleaseAndGetVoidAddress()), S_OK);
    ConnectRenderer(base.Get(), u"recorder");
    return r;
  }
  static std::vector<std::int16_t> Joined(const std::vector<RecordedSample>& samples) {
    std::vector<std::uint8_t> bytes;
    for (const RecordedSample& s : samples) bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
    return AsPcm(bytes);
  }
};

constexpr REFERENCE_TIME kAacUnitTime = 1024 * 10'000'000LL / 48000;  // 213,333

TEST_F(AacDecoderGraph, AacDecodesToTheReferenceWithUnitTimes) {
  const std::string path = LoadAndConnect(Clip::kAac);
  CRecordingRenderer* r = Record();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(r->WaitForEndOfStream(1, 10s));
  const std::vector<RecordedSample> samples = r->Samples();
  // One output per access unit the edit list keeps: the preroll unit that
  // primed the decoder gives none.
  const std::vector<std::uint64_t> units = ProbePacketSizes(path, "a:0");
  ASSERT_EQ(samples.size(), units.size());
  for (std::size_t u = 0; u < samples.size(); ++u) {
    const RecordedSample& s = samples[u];
    ASSERT_EQ(s.bytes.size(), 4096u) << u;
    ASSERT_TRUE(s.hasTime) << u;
    EXPECT_EQ(s.start, static_cast<REFERENCE_TIME>(u * 4096ull * 80'000'000 / (2 * 16 * 48000))) << u;
    EXPECT_EQ(s.stop, static_cast<REFERENCE_TIME>((u + 1) * 4096ull * 80'000'000 / (2 * 16 * 48000))) << u;
    EXPECT_TRUE(s.syncPoint);
    EXPECT_FALSE(s.preroll);
  }
  EXPECT_EQ(samples.at(1).start, kAacUnitTime);
  EXPECT_TRUE(samples.at(0).discontinuity);
  EXPECT_EQ(log.calls, 0);
  const std::vector<std::int16_t> reference = ReferencePcm(path);
  const std::vector<std::int16_t> ours = Joined(samples);
  ASSERT_FALSE(reference.empty());
  ASSERT_EQ(ours.size(), reference.size());
  // Against ffmpeg's decode of the units as the decoder got them: every
  // sample within one step.
  const std::vector<std::int16_t> primed = PrimedReferencePcm(path);
  const int worst = WorstDifference(ours, primed);
  EXPECT_GE(worst, 0) << "lengths differ: " << ours.size() << " and " << primed.size();
  EXPECT_LE(worst, 1);
  // Against ffmpeg's decode of the track, which saw the encoder's priming
  // unit (dropped by the edit list, never sent by the parser) before the
  // first kept one: that history shows in the first unit and again in the
  // last; every other unit is within one step.
  const std::size_t unit = 1024 * 2;
  ASSERT_GT(ours.size(), 4 * unit);
  const std::vector<std::int16_t> middle(ours.begin() + unit, ours.end() - unit);
  const std::vector<std::int16_t> expected(reference.begin() + unit, reference.end() - unit);
  EXPECT_LE(WorstDifference(middle, expected), 1);
}

TEST_F(AacDecoderGraph, TwosComesOutSwappedWithTheParsersTimes) {
  const std::string path = LoadAndConnect(Clip::kTwos);
  CRecordingRenderer* r = Record();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(r->WaitForEndOfStream(1, 10s));
  const std::vector<RecordedSample> samples = r->Samples();
  ASSERT_FALSE(samples.empty());
  for (std::size_t b = 0; b < samples.size(); ++b) {
    const RecordedSample& s = samples[b];
    ASSERT_TRUE(s.hasTime);
    EXPECT_EQ(s.start, static_cast<REFERENCE_TIME>(b * 8192ull * 80'000'000 / (2 * 16 * 48000))) << b;
    EXPECT_EQ(s.stop - s.start, static_cast<REFERENCE_TIME>(s.bytes.size() * 80'000'000 / (2 * 16 * 48000))) << b;
  }
  EXPECT_TRUE(Joined(samples) == ReferencePcm(path));
  EXPECT_EQ(log.calls, 0);
}

TEST_F(AacDecoderGraph, SeekRestartsTheTimesAtZero) {
  LoadAndConnect(Clip::kAac);
  CRecordingRenderer* r = Record();
  ComPtr<IMediaSeeking> seeking = Seeking();
  ASSERT_TRUE(seeking);
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  ASSERT_TRUE(r->WaitForFirstSamples(1, 5s));
  LONGLONG fifteen = 15;
  ASSERT_EQ(seeking->SetPositions(&fifteen, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  r->Clear();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(r->WaitForEndOfStream(1, 10s));
  const std::vector<RecordedSample> samples = r->Samples();
  ASSERT_GE(samples.size(), 2u);
  EXPECT_EQ(samples[0].start, 0);
  EXPECT_EQ(samples[1].start, kAacUnitTime);
  EXPECT_TRUE(samples[0].discontinuity);
  // From the middle of the clip on: about half the units.
  EXPECT_LT(samples.size(), 30u);
}

TEST_F(AacDecoderGraph, MediaTypesAndTheOutputBuffer) {
  for (const auto& [clip, bytes] : {std::pair{Clip::kAac, 4096}, std::pair{Clip::kTwos, 8192}}) {
    MediaType type;
    EXPECT_EQ(decoder->GetMediaType(0, &type), E_UNEXPECTED);
    ALLOCATOR_PROPERTIES request;
    EXPECT_EQ(decoder->DecideBufferSize(nullptr, &request), E_UNEXPECTED);
    LoadAndConnect(clip);
    MediaType first, second;
    ASSERT_EQ(decoder->GetMediaType(0, &first), S_OK);
    ASSERT_EQ(decoder->GetMediaType(1, &second), S_OK);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(decoder->GetMediaType(2, &type), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(decoder->GetMediaType(-1, &type), E_INVALIDARG);
    EXPECT_EQ(first.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(first.subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(first.formattype, FORMAT_WaveFormatEx);
    EXPECT_FALSE(first.bTemporalCompression);
    ASSERT_EQ(first.cbFormat(), 18u);
    EXPECT_EQ(first.Read<std::uint16_t>(0), 1);
    EXPECT_EQ(first.Read<std::uint16_t>(2), 2);
    EXPECT_EQ(first.Read<std::uint32_t>(4), 48000u);
    EXPECT_EQ(first.Read<std::uint32_t>(8), 192000u);
    EXPECT_EQ(first.Read<std::uint16_t>(12), 4);
    EXPECT_EQ(first.Read<std::uint16_t>(14), 16);
    EXPECT_EQ(first.Read<std::uint16_t>(16), 0);
    // The parser's own type is no transform; the PCM type is.
    const MediaType input = static_cast<CBaseFilter*>(decoder)->GetPin(0)->CurrentMediaType();
    EXPECT_EQ(decoder->CheckTransform(input, input), E_FAIL);
    EXPECT_EQ(decoder->CheckTransform(input, first), S_OK);

    CRecordingRenderer* r = Record();
    EXPECT_TRUE(r->ConnectedType() == first);
    // One buffer of 1024 samples for AAC, 2048 for PCM.
    ComPtr<IBaseFilter> recorder;
    ASSERT_EQ(r->NonDelegatingQueryInterface(IID_IBaseFilter, recorder.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IMemInputPin> in = Ask<IMemInputPin>(PinOf(recorder.Get(), 0).Get(), IID_IMemInputPin);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(in->GetAllocator(allocator.ReleaseAndGetAddressOf()), S_OK);
    ALLOCATOR_PROPERTIES granted;
    ASSERT_EQ(allocator->GetProperties(&granted), S_OK);
    EXPECT_EQ(granted.cBuffers, 1);
    EXPECT_EQ(granted.cbBuffer, bytes);
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

// Samples handed to the decoder by the test, after a run of the 'twos'
// clip: a flush swallows them, an odd payload is reported with code 5, a
// short sample is dropped without a word.
TEST_F(AacDecoderGraph, SamplesDuringAFlushAndUnconvertibleOnes) {
  LoadAndConnect(Clip::kTwos);
  CRecordingRenderer* r = Record();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(r->WaitForEndOfStream(1, 10s));
  ComPtr<IMemInputPin> in = Ask<IMemInputPin>(PinOf(audio.Get(), 0).Get(), IID_IMemInputPin);
  ComPtr<IMemAllocator> allocator;
  ASSERT_EQ(in->GetAllocator(allocator.ReleaseAndGetAddressOf()), S_OK);
  const auto make = [&](std::size_t payload) {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, 0, kFrameDataHeaderSize);
    for (std::size_t i = 0; i < payload; ++i) data[kFrameDataHeaderSize + i] = static_cast<BYTE>(i);
    sample->SetActualDataLength(static_cast<LONG>(kFrameDataHeaderSize + payload));
    return sample;
  };

  ASSERT_EQ(decoder->BeginFlush(), S_OK);
  EXPECT_EQ(decoder->Receive(make(64).Get()), S_OK);
  ASSERT_EQ(decoder->EndFlush(), S_OK);
  r->Clear();
  EXPECT_EQ(decoder->Receive(make(64).Get()), S_OK);
  ASSERT_TRUE(r->WaitForSamples(1, 5s));
  std::this_thread::sleep_for(50ms);
  const std::vector<RecordedSample> samples = r->Samples();
  ASSERT_EQ(samples.size(), 1u);  // the one after the flush only
  ASSERT_EQ(samples[0].bytes.size(), 64u);
  for (std::size_t i = 0; i < 64; i += 2) {
    EXPECT_EQ(samples[0].bytes[i], i + 1);
    EXPECT_EQ(samples[0].bytes[i + 1], i);
  }
  EXPECT_EQ(log.calls, 0);

  EXPECT_EQ(decoder->Receive(make(63).Get()), S_OK);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.lastCode, kAudioCallbackNotConverted);
  ComPtr<IMediaSample> tiny = make(0);
  tiny->SetActualDataLength(11);
  EXPECT_EQ(decoder->Receive(tiny.Get()), S_OK);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(r->Samples().size(), 1u);
}

// A decoder configuration the decoder cannot set up shows in the trial
// decode, reported with code 5; the track's own one is taken silently.
TEST_F(AacDecoderGraph, ConfigurationThatCannotBeSetUpIsReported) {
  LoadAndConnect(Clip::kAac);
  EXPECT_EQ(log.calls, 0);
  auto parserCustom = Ask<ITVRParserFilter>(parser.Get(), IID_ITVRParserFilter);
  std::vector<std::vector<std::uint8_t>> configs;
  ASSERT_EQ(parserCustom->GetAudioConfiguration(&configs), S_OK);
  ASSERT_EQ(configs.size(), 1u);
  ASSERT_FALSE(configs[0].empty());
  // A whole sound sample entry of 8-bit stereo at 48 kHz.
  std::vector<std::vector<std::uint8_t>> eightBits(1, std::vector<std::uint8_t>(36, 0));
  eightBits[0][25] = 2;  // channels, big-endian
  eightBits[0][27] = 8;  // bits per sample
  eightBits[0][32] = 0xBB;  // rate 48000 in 16.16
  eightBits[0][33] = 0x80;
  // A filter of its own, whose decoder was never set up (its input
  // sub-format is AAC until a connection says otherwise).
  HRESULT hr = E_FAIL;
  CUnknown* made = AACDecoder::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  ComPtr<IAudioDecodeFilter> custom;
  ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IAudioDecodeFilter, custom.ReleaseAndGetVoidAddress()), S_OK);
  CallbackLog own;
  custom->SetCallback(&CallbackLog::Record, &own);
  EXPECT_EQ(custom->SetAudioConfiguration(&eightBits), S_OK);
  EXPECT_EQ(own.calls, 1);
  EXPECT_EQ(own.lastCode, kAudioCallbackNotConverted);
  EXPECT_EQ(custom->SetAudioConfiguration(&configs), S_OK);
  EXPECT_EQ(own.calls, 1);
  EXPECT_EQ(log.calls, 0);
}

}  // namespace
