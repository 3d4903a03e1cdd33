// The MP4 parser filter and its pins in a real graph, with recording
// renderers on the pins, on clips that Debian's ffmpeg made.
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/MeasureReport.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/Mp4TestClips.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/text/Text.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::testclips;
using namespace tvrflts::graphtest;

namespace {

std::uint32_t HeaderFrame(const RecordedSample& s) {
  return s.bytes.size() >= kFrameDataHeaderSize ? FrameDataHeader::ReadFrom(s.bytes.data()).frame : 0xFFFFFFFFu;
}

class ParserGraph : public GraphFixture {
 protected:
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  void SetUp() override {
    if (!tv::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    MakeGraph();
    filter = AddFilter(u"parser", &parser);
    ASSERT_TRUE(filter);
    custom = Ask<ITVRParserFilter>(filter.Get(), IID_ITVRParserFilter);
  }
  void TearDown() override {
    custom.Reset();
    filter.Reset();
    ReleaseGraph();
  }
  std::string Load(Clip clip) {
    std::string error;
    const std::string path = ClipPath(clip, &error);
    EXPECT_FALSE(path.empty()) << error;
    auto source = Ask<IFileSourceFilter>(filter.Get(), IID_IFileSourceFilter);
    EXPECT_EQ(source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr), S_OK);
    return path;
  }
  // A recorder on output pin `index` of the parser.
  CRecordingRenderer* Record(int index, const char16_t* name) {
    ComPtr<IBaseFilter> base;
    CRecordingRenderer* r = AddRecorder(name, base);
    Connect(filter.Get(), index, base.Get());
    return r;
  }
  // Sends the renderer's lateness reports to the audio pin, which ignores
  // them, so a loaded machine does not make the video pin skip frames.
  void MuteQuality(CRecordingRenderer* renderer) {
    ComPtr<IBaseFilter> recorder;
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, recorder.ReleaseAndGetVoidAddress());
    SendQualityTo(recorder.Get(), filter.Get(), 1);
  }
  ComPtr<IMediaSeeking> Seeking(int index) { return GraphFixture::Seeking(filter.Get(), index); }
  ComPtr<IBaseFilter> filter;
  ComPtr<ITVRParserFilter> custom;
  TVRParseFilter* parser = nullptr;
};

TEST_F(ParserGraph, PinsAndTheirTypes) {
  Load(Clip::kH264Gop12);
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  ASSERT_EQ(pins.size(), 3u);
  const char16_t* names[] = {u"Video_", u"Audio_", u"Time_"};
  for (int i = 0; i < 3; ++i) {
    PIN_INFO info;
    pins[i]->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    EXPECT_EQ(info.achName, names[i]);
  }
  // Only the first pin asked answers IMediaSeeking.
  EXPECT_TRUE(Seeking(1));
  EXPECT_FALSE(Seeking(0));
  EXPECT_FALSE(Seeking(2));

  std::vector<MediaType> types;
  ASSERT_EQ(pins[0]->EnumMediaTypes(&types), S_OK);
  ASSERT_EQ(types.size(), 1u);
  const MediaType& v = types[0];
  EXPECT_EQ(v.subtype, MEDIASUBTYPE_H264);
  EXPECT_EQ(v.formattype, FORMAT_VideoInfo2);
  ASSERT_EQ(v.cbFormat(), kVideoFormatSize);
  EXPECT_EQ(v.Read<std::int32_t>(8), 256);
  EXPECT_EQ(v.Read<std::int32_t>(12), 128);
  EXPECT_EQ(v.Read<std::int64_t>(40), FrameTime(1));
  EXPECT_EQ(v.Read<std::uint32_t>(88), 0x3231564Eu);
  EXPECT_EQ(v.Read<std::uint32_t>(120), 256u);
  EXPECT_EQ(v.Read<std::uint32_t>(128), 12u);
  EXPECT_EQ(v.Read<std::uint32_t>(132), 0xFFFFFFFFu);
  EXPECT_EQ(v.Read<std::uint32_t>(512), 30000u);
  EXPECT_EQ(v.Read<std::uint32_t>(516), 1001u);
  ComPtr<ITVRVideoClipRecord> record;
  ASSERT_EQ(v.QuerySideRecord(IID_ITVRVideoClipRecord, record.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(record->VideoInfo().width, 256u);
  EXPECT_FALSE(record->ClipPath().empty());

  // Division modes halve and quarter the announced size.
  for (const auto& [mode, width] : {std::pair{1u, 128}, std::pair{2u, 64}, std::pair{3u, 0}}) {
    custom->SetDivisionMode(mode);
    types.clear();
    pins[0]->EnumMediaTypes(&types);
    EXPECT_EQ(types.at(0).Read<std::int32_t>(76), width) << mode;
    EXPECT_EQ(types.at(0).Read<std::uint32_t>(120), 256u);
  }
  custom->SetDivisionMode(0);

  types.clear();
  ASSERT_EQ(pins[2]->EnumMediaTypes(&types), S_OK);
  EXPECT_EQ(types.at(0).majortype, MEDIATYPE_TVRTimecode);
  EXPECT_EQ(types.at(0).Read<std::uint32_t>(0), 1u);
}

TEST_F(ParserGraph, AudioTypeAnnouncesSixteenBits) {
  Load(Clip::kTwos);
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  std::vector<MediaType> types;
  ASSERT_EQ(pins[1]->EnumMediaTypes(&types), S_OK);
  const MediaType& a = types.at(0);
  EXPECT_EQ(a.subtype, MEDIASUBTYPE_PCM);
  ASSERT_EQ(a.cbFormat(), 40u);
  EXPECT_EQ(a.Read<std::uint16_t>(0), 0xFFFE);
  EXPECT_EQ(a.Read<std::uint16_t>(2), 2);
  EXPECT_EQ(a.Read<std::uint32_t>(4), 48000u);
  EXPECT_EQ(a.Read<std::uint32_t>(8), 192000u);
  EXPECT_EQ(a.Read<std::uint16_t>(12), 4);
  EXPECT_EQ(a.Read<std::uint16_t>(14), 16);
  EXPECT_EQ(a.Read<std::uint32_t>(20), 3u);
  EXPECT_EQ(a.Read<GUID>(24), MakeGuid("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}"));
}

TEST_F(ParserGraph, LoadFailures) {
  auto source = Ask<IFileSourceFilter>(filter.Get(), IID_IFileSourceFilter);
  EXPECT_EQ(source->Load(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(source->Load(u"/nonexistent/clip.MP4", nullptr), E_FAIL);
  std::u16string name;
  EXPECT_EQ(source->GetCurFile(&name, nullptr), E_FAIL);
}

// A second Load that fails keeps the clip that was loaded: the pins read
// through its stream manager, and a failed open must not take it from them.
TEST_F(ParserGraph, ASecondLoadThatFailsKeepsTheLoadedClip) {
  const std::string path = Load(Clip::kH264Gop12);
  CRecordingRenderer* v = Record(0, u"video");
  MuteQuality(v);
  auto source = Ask<IFileSourceFilter>(filter.Get(), IID_IFileSourceFilter);
  EXPECT_EQ(source->Load(u"/nonexistent/clip.MP4", nullptr), E_FAIL);
  EXPECT_GT(custom->LoadVideoFrame(0), 32);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Nor is it replaced under a streaming pin.
  EXPECT_EQ(source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_TRUE(v->WaitForEndOfStream(1, 10s));
  EXPECT_EQ(v->Samples().size(), ProbeKeyFlags(path, "v:0").size());
  control->Stop();
}

TEST_F(ParserGraph, CustomInterfaceOnAGop12Clip) {
  Load(Clip::kH264Gop12);
  std::vector<std::vector<std::uint8_t>> lists{{1}};
  EXPECT_EQ(custom->GetVideoParameterSets(&lists), S_OK);
  EXPECT_EQ(lists.size(), 2u);
  EXPECT_EQ(custom->GetAudioConfiguration(&lists), S_OK);
  EXPECT_TRUE(lists.empty());
  EXPECT_FALSE(custom->HasAudio());
  EXPECT_EQ(custom->GetKeyFrameIndex(17), 12);
  EXPECT_EQ(custom->GetKeyFrameIndex(1000), 24);

  ASSERT_EQ(custom->LoadIPBGroup(17), 13);
  std::vector<std::int64_t> wrong(2);
  custom->GetIPBGroupToFrame(17, &wrong);
  EXPECT_EQ(wrong, std::vector<std::int64_t>(2));
  ASSERT_EQ(custom->LoadIPBGroup(17), 13);
  std::vector<std::int64_t> group(13);
  custom->GetIPBGroupToFrame(17, &group);
  EXPECT_EQ(group.front(), 12);
  EXPECT_EQ(group.back(), 24);

  const std::int64_t size = custom->LoadVideoFrame(12);
  ASSERT_GT(size, static_cast<std::int64_t>(kFrameDataHeaderSize));
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(size));
  EXPECT_TRUE(custom->getVideoBuffer(12, &frame));
  EXPECT_EQ(FrameDataHeader::ReadFrom(frame.data()).frame, 12u);
  EXPECT_FALSE(custom->getVideoBuffer(12, &frame));  // emptied
  EXPECT_EQ(custom->LoadVideoFrame(1000), 0);

  EXPECT_EQ(custom->GetMeasureReportCount(), 0);
  EXPECT_EQ(custom->GetMeasureReport(nullptr), S_OK);
  // The report's lines pile up until they are read, then the report is empty.
  MeasureReport::Instance().Record(u"decode", 3, 17);
  ASSERT_EQ(custom->GetMeasureReportCount(), 2);  // header and frame 3
  ASSERT_EQ(custom->GetMeasureReportCount(), 4);
  char16_t lines[4][kReportLineChars] = {};
  EXPECT_EQ(custom->GetMeasureReport(lines), S_OK);
  EXPECT_NE(std::u16string(lines[1]).find(u"17"), std::u16string::npos);
  EXPECT_EQ(std::u16string(lines[0]), std::u16string(lines[2]));
  EXPECT_EQ(custom->GetMeasureReportCount(), 0);
}

TEST_F(ParserGraph, TimeFormatsAndPositions) {
  Load(Clip::kH264Gop12);
  ComPtr<IMediaSeeking> s = Seeking(0);
  ASSERT_TRUE(s);
  DWORD caps = 0;
  s->GetCapabilities(&caps);
  EXPECT_EQ(caps, 55u);
  EXPECT_EQ(s->IsFormatSupported(&TIME_FORMAT_FRAME), S_OK);
  EXPECT_EQ(s->IsFormatSupported(&GUID_NULL), S_FALSE);
  EXPECT_EQ(s->SetTimeFormat(&GUID_NULL), E_NOTIMPL);
  LONGLONG v = 0;
  EXPECT_EQ(s->GetDuration(&v), S_OK);
  EXPECT_EQ(v, FrameTime(36));
  ASSERT_EQ(s->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  s->GetDuration(&v);
  EXPECT_EQ(v, 36);
  struct Conversion {
    LONGLONG source;
    const GUID* from;
    const GUID* to;
    HRESULT hr;
    LONGLONG target;
  };
  const Conversion conversions[] = {
      {10, &TIME_FORMAT_FRAME, &TIME_FORMAT_MEDIA_TIME, S_OK, 3336667},
      {3336667, &TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_FRAME, S_OK, 10},
      {3336667, &TIME_FORMAT_MEDIA_TIME, nullptr, S_OK, 10},  // null: the current format
      {7, &TIME_FORMAT_FRAME, &TIME_FORMAT_FRAME, S_OK, 7},
      {7, &TIME_FORMAT_FRAME, &GUID_NULL, E_INVALIDARG, -1},
  };
  for (const Conversion& c : conversions) {
    LONGLONG target = -1;
    EXPECT_EQ(s->ConvertTimeFormat(&target, c.to, c.source, c.from), c.hr) << c.source;
    EXPECT_EQ(target, c.target) << c.source;
  }
  LONGLONG current = 0, stop = 0;
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_NoPositioning, nullptr, 0), S_FALSE);
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_FALSE);  // unchanged
  EXPECT_EQ(s->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_IncrementalPositioning, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(s->SetPositions(nullptr, 0, nullptr, AM_SEEKING_ReturnTime), E_POINTER);
  EXPECT_EQ(s->SetPositions(nullptr, 0, &stop, AM_SEEKING_ReturnTime), E_INVALIDARG);  // no positioning
  EXPECT_EQ(s->SetPositions(nullptr, 0, &stop, AM_SEEKING_NoFlush), E_INVALIDARG);
  current = 5;
  stop = 3;
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                            AM_SEEKING_IncrementalPositioning),
            S_OK);
  EXPECT_EQ(current, FrameTime(5));
  LONGLONG start = 0;
  s->GetPositions(&start, &stop);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(stop, 8);
  current = 1000;
  s->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0);
  s->GetPositions(&start, nullptr);
  EXPECT_EQ(start, 36);
}

TEST_F(ParserGraph, VideoKeyFlagsAgreeWithFfprobe) {
  for (const Clip clip : {Clip::kH264Gop12, Clip::kH264AllIntra}) {
    const std::string path = Load(clip);
    CRecordingRenderer* v = Record(0, clip == Clip::kH264Gop12 ? u"video" : u"video2");
    MuteQuality(v);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(v->WaitForEndOfStream(1, 10s));
    const std::vector<bool> keys = ProbeKeyFlags(path, "v:0");
    const std::vector<RecordedSample> samples = v->Samples();
    ASSERT_EQ(samples.size(), keys.size());
    for (std::size_t f = 0; f < samples.size(); ++f) {
      EXPECT_EQ(HeaderFrame(samples[f]), f);
      EXPECT_EQ(samples[f].syncPoint, static_cast<bool>(keys[f])) << f;
      EXPECT_TRUE(samples[f].discontinuity);  // every video sample
      ASSERT_TRUE(samples[f].hasTime);
      EXPECT_EQ(samples[f].start, FrameTime(static_cast<std::int64_t>(f)));
    }
    control->Stop();
    // The next clip gets a fresh filter.
    if (clip == Clip::kH264Gop12) {
      TearDown();
      SetUp();
    }
  }
}

TEST_F(ParserGraph, PausedSeekPrerollsUpToTheFrame) {
  Load(Clip::kH264Gop12);
  CRecordingRenderer* v = Record(0, u"video");
  CRecordingRenderer* t = Record(2, u"timecode");
  MuteQuality(v);
  ComPtr<IMediaSeeking> s = Seeking(0);
  ASSERT_EQ(s->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  ASSERT_TRUE(v->WaitForFirstSamples(1, 5s));
  v->Clear();
  t->Clear();
  LONGLONG ten = 10;
  ASSERT_EQ(s->SetPositions(&ten, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  // Paused: the restarted pin's first sample is preroll frame 0.
  ASSERT_TRUE(v->WaitForFirstSamples(1, 5s));
  EXPECT_EQ(HeaderFrame(v->FirstSamples()[0]), 0u);
  EXPECT_EQ(v->NewSegmentCount(), 1);  // the restarted pin's segment
  EXPECT_EQ(v->LastSegmentStart(), FrameTime(10));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForSamples(11, 5s));
  const std::vector<RecordedSample> samples = v->Samples();
  for (std::uint32_t f = 0; f < 10; ++f) {
    EXPECT_EQ(HeaderFrame(samples[f]), f);
    EXPECT_FALSE(samples[f].hasTime) << f;
    EXPECT_TRUE(samples[f].preroll) << f;
  }
  EXPECT_EQ(HeaderFrame(samples[10]), 10u);
  EXPECT_TRUE(samples[10].hasTime);
  EXPECT_EQ(samples[10].start, 0);
  EXPECT_FALSE(samples[10].preroll);
  // The timecode pin never prerolls: it starts at frame 10, time 0.
  ASSERT_TRUE(t->WaitForSamples(1, 5s));
  EXPECT_EQ(HeaderFrame(t->Samples()[0]), 10u);
  EXPECT_EQ(t->Samples()[0].start, 0);
}

TEST_F(ParserGraph, SeekPastTheEndGivesTheLastFrameOnce) {
  Load(Clip::kH264Gop12);
  CRecordingRenderer* v = Record(0, u"video");
  ComPtr<IMediaSeeking> s = Seeking(0);
  s->SetTimeFormat(&TIME_FORMAT_FRAME);
  LONGLONG far = 1000;
  ASSERT_EQ(s->SetPositions(&far, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForEndOfStream(1, 5s));
  const std::vector<RecordedSample> samples = v->Samples();
  std::vector<RecordedSample> timed;
  for (const RecordedSample& r : samples)
    if (r.hasTime) timed.push_back(r);
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_EQ(HeaderFrame(timed[0]), 35u);
  // The preroll leads from the last key frame up to it.
  ASSERT_EQ(samples.size(), 12u);
  EXPECT_EQ(HeaderFrame(samples[0]), 24u);
}

TEST_F(ParserGraph, HoldEndsTheVideoAtOnce) {
  Load(Clip::kH264Gop12);
  CRecordingRenderer* v = Record(0, u"video");
  CallbackLog log;
  custom->SetCallback(&CallbackLog::Record, &log);
  custom->SetHoldVideo(1);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForEndOfStream(1, 5s));
  EXPECT_TRUE(v->Samples().empty());
  EXPECT_GE(log.calls.load(), 1);
  EXPECT_EQ(log.lastCode.load(), kParserCallbackVideoEnded);
}

TEST_F(ParserGraph, LateMessagesSkipToTheKeyFrameAfterTheStep) {
  Load(Clip::kH264Gop12);
  CRecordingRenderer* v = Record(0, u"video");
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  ASSERT_TRUE(v->WaitForFirstSamples(1, 5s));
  // Let the pin fill every buffer, so its last frame stays put.
  std::this_thread::sleep_for(200ms);
  const std::int64_t last = parser->VideoPin()->LastDeliveredFrame();
  ASSERT_GE(last, 0);
  ComPtr<IQualityControl> quality;
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  // Only the messages below steer the video pin.
  MuteQuality(v);
  ASSERT_EQ(pins[0]->QueryInterface(IID_IQualityControl, quality.ReleaseAndGetVoidAddress()), S_OK);
  Quality late;
  late.Late = 5'000'000;  // 500 ms
  // 500 ms at 30000/1001 is 15 frames.
  const std::uint64_t expected =
      parser->Manager()->Wrapper()->GetKeyFrameAfterStep(static_cast<std::uint64_t>(last + 1), 15);
  for (int i = 0; i < 3; ++i) quality->Notify(nullptr, late);
  {
    std::lock_guard lock(parser->DataLock());
    EXPECT_EQ(parser->SkipTarget(), static_cast<std::int64_t>(expected));
  }
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForEndOfStream(1, 5s));
  const std::vector<RecordedSample> samples = v->Samples();
  bool jumped = false;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (HeaderFrame(samples[i - 1]) == static_cast<std::uint32_t>(last) && HeaderFrame(samples[i]) == expected)
      jumped = true;
  std::string seen;
  for (const RecordedSample& r : samples) seen += std::to_string(HeaderFrame(r)) + " ";
  EXPECT_TRUE(jumped) << "last " << last << " target " << expected << ": " << seen;
}

TEST_F(ParserGraph, AacUnitsWithTheirPrerollUnit) {
  const std::string path = Load(Clip::kAac);
  CRecordingRenderer* a = Record(1, u"audio");
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(a->WaitForEndOfStream(1, 10s));
  const std::vector<RecordedSample> samples = a->Samples();
  const std::vector<std::uint64_t> sizes = ProbePacketSizes(path, "a:0");
  ASSERT_GE(samples.size(), sizes.size() + 1);
  EXPECT_TRUE(samples[0].preroll);
  EXPECT_FALSE(samples[0].hasTime);
  EXPECT_EQ(HeaderFrame(samples[0]), 0u);
  for (std::size_t u = 0; u < sizes.size(); ++u) {
    const RecordedSample& s = samples[u + 1];
    EXPECT_EQ(HeaderFrame(s), u);
    EXPECT_EQ(s.bytes.size(), sizes[u] + kFrameDataHeaderSize) << u;
    EXPECT_TRUE(s.hasTime);
    EXPECT_TRUE(s.syncPoint);
  }
}

TEST_F(ParserGraph, TwosBlocksWithTheirTimes) {
  const std::string path = Load(Clip::kTwos);
  CRecordingRenderer* a = Record(1, u"audio");
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(a->WaitForEndOfStream(1, 10s));
  const std::vector<RecordedSample> samples = a->Samples();
  const Bytes reference = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -f s16be -");
  const std::size_t blocks = (reference.size() / 4 + kPcmBlockSamples - 1) / kPcmBlockSamples;
  ASSERT_EQ(samples.size(), blocks);
  Bytes joined;
  for (std::size_t b = 0; b < samples.size(); ++b) {
    const RecordedSample& s = samples[b];
    EXPECT_FALSE(s.preroll);
    ASSERT_TRUE(s.hasTime);
    // A full block of 2048 stereo 16-bit samples lasts 2048 / 48000 s.
    EXPECT_EQ(s.start, static_cast<REFERENCE_TIME>(b * 8192ull * 80'000'000 / (2 * 16 * 48000))) << b;
    EXPECT_EQ(s.stop - s.start,
              static_cast<REFERENCE_TIME>((s.bytes.size() - kFrameDataHeaderSize) * 80'000'000 / (2 * 16 * 48000)));
    joined.insert(joined.end(), s.bytes.begin() + kFrameDataHeaderSize, s.bytes.end());
  }
  EXPECT_TRUE(joined == reference);
}

TEST_F(ParserGraph, TimecodeSampleForEveryFrame) {
  for (const Clip clip : {Clip::kTimecode, Clip::kH264Gop12}) {
    Load(clip);
    CRecordingRenderer* t = Record(2, clip == Clip::kTimecode ? u"tc" : u"tc2");
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(t->WaitForEndOfStream(1, 10s));
    const std::vector<RecordedSample> samples = t->Samples();
    const std::size_t frames = clip == Clip::kTimecode ? 12 : 36;
    ASSERT_EQ(samples.size(), frames);
    const std::uint32_t first = clip == Clip::kTimecode ? 107892u : 0u;
    for (std::size_t f = 0; f < frames; ++f) {
      ASSERT_EQ(samples[f].bytes.size(), 36u);
      const std::uint8_t* b = samples[f].bytes.data() + 32;
      const std::uint32_t value = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
      EXPECT_EQ(value, first + f);
      EXPECT_EQ(samples[f].start, FrameTime(static_cast<std::int64_t>(f)));
    }
    control->Stop();
    if (clip == Clip::kTimecode) {
      TearDown();
      SetUp();
    }
  }
}

}  // namespace

namespace {

TEST_F(ParserGraph, FourMonoTracksReachTheAudioPinAsStereo) {
  const std::string path = Load(Clip::kFourTracks);
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  std::vector<MediaType> types;
  ASSERT_EQ(pins[1]->EnumMediaTypes(&types), S_OK);
  EXPECT_EQ(types.at(0).Read<std::uint16_t>(2), 2);  // two of the four tracks, interleaved
  EXPECT_EQ(types.at(0).Read<std::uint32_t>(20), 3u);
  CRecordingRenderer* a = Record(1, u"audio");
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(a->WaitForEndOfStream(1, 10s));
  const Bytes left = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -f s16be -");
  const Bytes right = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:1 -f s16be -");
  Bytes expected;
  for (std::size_t i = 0; i + 1 < std::min(left.size(), right.size()); i += 2)
    expected.insert(expected.end(), {left[i], left[i + 1], right[i], right[i + 1]});
  Bytes joined;
  for (const RecordedSample& s : a->Samples()) joined.insert(joined.end(), s.bytes.begin() + kFrameDataHeaderSize, s.bytes.end());
  EXPECT_EQ(joined.size(), expected.size());
  EXPECT_TRUE(joined == expected);
}

TEST_F(ParserGraph, HevcClipOffersTheHevcType) {
  Load(Clip::kHevc422x10);
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  std::vector<MediaType> types;
  ASSERT_EQ(pins[0]->EnumMediaTypes(&types), S_OK);
  EXPECT_EQ(types.at(0).subtype, MEDIASUBTYPE_HEVC);
  EXPECT_EQ(types.at(0).Read<std::uint32_t>(112), 1u);
  std::vector<std::vector<std::uint8_t>> sets;
  ASSERT_EQ(custom->GetVideoParameterSets(&sets), S_OK);
  EXPECT_EQ(sets.size(), 3u);
  CRecordingRenderer* v = Record(0, u"video");
  EXPECT_EQ(v->ConnectedType().subtype, MEDIASUBTYPE_HEVC);
}

}  // namespace
