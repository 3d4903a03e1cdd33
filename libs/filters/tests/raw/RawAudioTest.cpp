// The raw parser's audio pin into the raw audio filter into a recording
// renderer, on KRX clips with one, two and four sound tracks of 16 and 24
// bits: the little-endian stream the filter gives equals the writer's
// samples, interleaved track by track, and ffmpeg's reading of the file.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CRawAudioFilter.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/raw/RawFixtures.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::rawtest;
using namespace tvrflts::graphtest;

namespace {

// The little-endian stream the filter should give: one 16-bit value of
// each of the first two tracks in turn (the top 16 bits of 24-bit values).
Bytes ExpectedStream(const KrxClip& clip) {
  const std::size_t step = clip.soundBits / 8u;
  const bool little = clip.soundFormat == "sowt";
  const std::size_t tracks = std::min<std::size_t>(clip.soundChannels.size(), 2);
  std::vector<Bytes> bytes;
  for (std::size_t t = 0; t < tracks; ++t) bytes.push_back(SoundTrackBytes(clip, t));
  Bytes out;
  for (std::size_t at = 0; at + step <= bytes[0].size(); at += step) {
    for (const Bytes& track : bytes) {
      const std::uint8_t high = little ? track[at + 1] : track[at];
      const std::uint8_t low = little ? track[at] : track[at + 1];
      out.push_back(low);
      out.push_back(high);
    }
  }
  return out;
}

class RawAudioGraph : public GraphFixture {
 protected:
  void SetUp() override {
    if (!TheSdk().loaded) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
    baseline_ = TheSdk().live();
    MakeGraph();
    parser = AddFilter(CRawParseFilter::CreateInstance, u"raw parser");
    audioFilter = AddFilter(u"raw audio", &audio);
    ASSERT_TRUE(parser && audioFilter);
  }
  void TearDown() override {
    audioFilter.Reset();
    parser.Reset();
    ReleaseGraph();
    if (TheSdk().loaded) {
      EXPECT_EQ(TheSdk().live(), baseline_);
    }
  }
  // Loads the clip and connects parser audio -> filter -> recorder.
  CRecordingRenderer* Build(const KrxClip& clip, const std::string& name, std::string* path = nullptr) {
    const std::u16string wide = WriteClip(folder_, clip, name);
    EXPECT_FALSE(wide.empty());
    if (path) *path = folder_.Path() + "/" + name;
    auto custom = Ask<ICRawParserFilter>(parser.Get(), IID_ICRawParserFilter);
    EXPECT_EQ(custom->LoadClip(wide.c_str(), TheSdk().table), S_OK);
    Connect(parser.Get(), 1, audioFilter.Get());
    ComPtr<IBaseFilter> base;
    CRecordingRenderer* r = AddRecorder(u"recorder", base);
    r->SetSyncSource(nullptr);  // renders at once, whatever the times
    Connect(audioFilter.Get(), 1, base.Get());
    return r;
  }

  TempFolder folder_;
  std::size_t baseline_ = 0;
  ComPtr<IBaseFilter> parser;
  ComPtr<IBaseFilter> audioFilter;
  CRawAudioFilter* audio = nullptr;
};

struct Case {
  std::vector<std::uint16_t> tracks;
  const char* format;
  std::uint16_t bits;
  std::uint16_t channels;  // announced
  std::uint32_t mask;
  // ffmpeg's reading of the same samples.
  const char* ffmpeg;
};

// ffmpeg takes most of a second to start here: it judges one case of each
// reading (two tracks merged, one 24-bit track).
const Case kCases[] = {
    {{2}, "twos", 16, 2, 3, nullptr},
    {{1, 1}, "twos", 16, 2, 3, "-filter_complex [0:a:0][0:a:1]amerge=inputs=2"},
    // Two stereo tracks: t1L, t2L, t1R, t2R.
    {{2, 2}, "sowt", 16, 4, 51, nullptr},
    {{1, 1, 1, 1}, "twos", 16, 2, 3, nullptr},
    {{2}, "in24", 24, 2, 3, "-map 0:a:0"},
};

TEST_F(RawAudioGraph, LittleEndianStreamOfTheWritersSamples) {
  const bool ffmpeg = hlx::testmovies::HaveFfmpeg();
  for (std::size_t n = 0; n < std::size(kCases); ++n) {
    const Case& c = kCases[n];
    SCOPED_TRACE(std::to_string(c.tracks.size()) + " tracks " + c.format);
    KrxClip clip;
    clip.frames = clip.metadataSamples = 10;  // 16016 sample frames: 16 units, the last short
    clip.soundChannels = c.tracks;
    clip.soundFormat = c.format;
    clip.soundBits = c.bits;
    std::string path;
    CRecordingRenderer* r = Build(clip, "AUDIO" + std::to_string(100 + n) + ".KRX", &path);

    std::vector<ComPtr<IPin>> ours;
    parser->EnumPins(&ours);
    std::vector<MediaType> types;
    ASSERT_EQ(ours[1]->EnumMediaTypes(&types), S_OK);
    const MediaType& t = types.at(0);
    EXPECT_EQ(t.Read<std::uint16_t>(2), c.channels);
    EXPECT_EQ(t.Read<std::uint32_t>(4), 48000u);
    EXPECT_EQ(t.Read<std::uint16_t>(12), 2 * c.channels);
    EXPECT_EQ(t.Read<std::uint16_t>(14), 16);
    EXPECT_EQ(t.Read<std::uint32_t>(20), c.mask);
    EXPECT_EQ(r->ConnectedType().Read<std::uint16_t>(0), 1);  // plain PCM out
    EXPECT_EQ(r->ConnectedType().Read<std::uint16_t>(2), c.channels);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(r->WaitForEndOfStream(1, 10s));
    control->Stop();
    const std::vector<RecordedSample> samples = r->Samples();
    const std::uint64_t frames = SoundFrames(clip);
    ASSERT_EQ(samples.size(), (frames + kUnitFrames - 1) / kUnitFrames);
    Bytes joined;
    for (std::size_t u = 0; u < samples.size(); ++u) {
      const RecordedSample& s = samples[u];
      ASSERT_TRUE(s.hasTime);
      // Each unit of 1024 sample frames starts where the frames before it
      // end at 48 kHz.
      EXPECT_EQ(s.start, static_cast<REFERENCE_TIME>(u * kUnitFrames * 10'000'000 / 48000)) << u;
      const std::uint64_t unitFrames = s.bytes.size() / (2u * c.channels);
      EXPECT_EQ(s.stop - s.start, static_cast<REFERENCE_TIME>(unitFrames * 10'000'000 / 48000)) << u;
      EXPECT_EQ(s.discontinuity, u == 0);
      joined.insert(joined.end(), s.bytes.begin(), s.bytes.end());
    }
    EXPECT_TRUE(joined == ExpectedStream(clip));
    if (c.ffmpeg && ffmpeg) {
      bool ok = false;
      const std::string out = hlx::testmovies::RunCommand(
          std::string("ffmpeg -nostdin -v error -i '") + path + "' " + c.ffmpeg + " -f s16le -", &ok);
      if (ok && !out.empty()) {
        EXPECT_TRUE(Bytes(out.begin(), out.end()) == joined) << "ffmpeg gave " << out.size() << " bytes";
      }
    }
    TearDown();
    SetUp();
  }
}

TEST_F(RawAudioGraph, InterleaveFillsWhatTheSecondTrackLacks) {
  Bytes first(kRawFrameHeaderSize, 7), second(kRawFrameHeaderSize, 9);
  for (std::uint8_t b : {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42}) first.push_back(b);
  for (std::uint8_t b : {0xA1, 0xA2, 0xB1, 0xB2}) second.push_back(b);
  const Bytes out = CRawAudioOutputPin::Interleave(first, second, false);
  ASSERT_EQ(out.size(), kRawFrameHeaderSize + 16);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + kRawFrameHeaderSize),
            Bytes(first.begin(), first.begin() + kRawFrameHeaderSize));
  const Bytes values(out.begin() + kRawFrameHeaderSize, out.end());
  EXPECT_EQ(values,
            (Bytes{0x11, 0x12, 0xA1, 0xA2, 0x21, 0x22, 0xB1, 0xB2, 0x31, 0x32, 0xFF, 0xFF, 0x41, 0x42, 0xFF, 0xFF}));
  // 24-bit: the top two bytes of each three; little-endian input turned round.
  const auto values16 = [](const Bytes& b) { return Bytes(b.begin() + kRawFrameHeaderSize, b.end()); };
  Bytes wide(kRawFrameHeaderSize, 0);
  for (std::uint8_t b : {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}) wide.push_back(b);
  EXPECT_EQ(values16(CRawAudioOutputPin::Interleave(wide, {}, true)), (Bytes{0x12, 0x34, 0x78, 0x9A}));
  EXPECT_EQ(values16(CRawAudioOutputPin::Interleave(first, {}, false, true)),
            (Bytes{0x12, 0x11, 0x22, 0x21, 0x32, 0x31, 0x42, 0x41}));
}

TEST_F(RawAudioGraph, FilterTypesAndUnconvertibleInput) {
  MediaType wave(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  EXPECT_EQ(audio->GetMediaType(0, &wave), E_UNEXPECTED);  // input not connected
  EXPECT_EQ(audio->CheckInputType(MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_None)), E_INVALIDARG);
  KrxClip clip;
  clip.soundChannels = {2};
  clip.soundFormat = "twos";
  CRecordingRenderer* r = Build(clip, "AUDIO200.KRX");
  MediaType zero, one, two;
  ASSERT_EQ(audio->GetMediaType(0, &zero), S_OK);
  ASSERT_EQ(audio->GetMediaType(1, &one), S_OK);
  EXPECT_TRUE(zero == one);
  EXPECT_EQ(audio->GetMediaType(2, &two), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(audio->GetMediaType(-1, &two), E_INVALIDARG);
  ASSERT_EQ(zero.cbFormat(), 18u);
  EXPECT_EQ(zero.Read<std::uint32_t>(8), 192000u);  // bytes per second
  EXPECT_EQ(audio->CheckTransform(zero, zero), E_FAIL);

  // An AAC input is not converted: every unit is reported with code 5 and
  // nothing reaches the renderer.
  MediaType aac = zero;
  aac.AllocFormatBuffer(40);
  aac.Write<std::uint16_t>(2, 2);
  aac.Write<std::uint32_t>(4, 48000);
  aac.Write<std::uint16_t>(14, 16);
  aac.Write<GUID>(24, KSDATAFORMAT_SUBTYPE_IEC61937_AAC);
  ASSERT_EQ(audio->SetMediaType(PINDIR_INPUT, aac), S_OK);
  EXPECT_TRUE(audio->IsAacInput());
  CallbackLog log;
  auto decode = Ask<ICRawAudioDecodeFilter>(audioFilter.Get(), IID_ICRawAudioDecodeFilter);
  ASSERT_EQ(decode->SetCallback(&CallbackLog::Record, &log), S_OK);
  const std::vector<std::vector<std::uint8_t>> configs = {{0x11, 0x90}};
  EXPECT_EQ(decode->SetAudioConfiguration(&configs), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(r->WaitForEndOfStream(1, 10s));
  EXPECT_TRUE(r->Samples().empty());
  EXPECT_EQ(log.calls.load(), static_cast<int>((SoundFrames(clip) + kUnitFrames - 1) / kUnitFrames));
  EXPECT_EQ(log.lastCode.load(), kAudioCallbackNotConverted);
}

}  // namespace
