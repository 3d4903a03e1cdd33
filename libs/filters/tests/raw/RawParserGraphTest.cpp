// The raw parser filter in a real graph on KRX clips of the fixture writer:
// its video pin into a renderer that returns each SDK buffer as the raw
// decompress filter does, its timecode pin into a recording renderer. The
// stand-in SDK's live blocks are counted around every case.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/TVRFltsModule.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/raw/RawFixtures.h"
#include "libs/filters/tests/raw/ReleasingRenderer.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "tests/support/klv/KlvWriter.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::rawtest;
using namespace tvrflts::graphtest;

namespace {

Bytes MetadataSample(const KrxClip& clip) {
  return hlx::testsupport::KlvContainer2Record(13, hlx::testkrx::FrameKlv(clip.items));
}

class RawParserGraph : public GraphFixture {
 protected:
  void SetUp() override {
    if (!TheSdk().loaded) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
    baseline_ = TheSdk().live();
    MakeGraph();
    filter = AddFilter(u"raw parser", &parser);
    ASSERT_TRUE(filter);
    custom = Ask<ICRawParserFilter>(filter.Get(), IID_ICRawParserFilter);
  }
  void TearDown() override {
    custom.Reset();
    filter.Reset();
    ReleaseGraph();
    // Every SDK buffer the pins took is back once the graph is gone.
    if (TheSdk().loaded) {
      EXPECT_EQ(TheSdk().live(), baseline_);
    }
  }
  void Load(const KrxClip& clip) {
    const std::u16string path = WriteClip(folder_, clip, "CLIP0001.KRX");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(custom->LoadClip(path.c_str(), TheSdk().table), S_OK);
  }
  // A releasing renderer on the video pin; its lateness reports go to the
  // audio pin, which ignores them, unless the case wants the quality rule.
  CReleasingRenderer* Video(bool mute = true) {
    CReleasingRenderer* r = CReleasingRenderer::Create();
    ComPtr<IBaseFilter> base;
    EXPECT_EQ(r->NonDelegatingQueryInterface(IID_IBaseFilter, base.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(builder->AddFilter(base.Get(), u"video"), S_OK);
    Connect(filter.Get(), 0, base.Get());
    if (mute) SendQualityTo(base.Get(), filter.Get(), 1);
    return r;
  }
  CRecordingRenderer* Timecode() {
    ComPtr<IBaseFilter> base;
    CRecordingRenderer* r = AddRecorder(u"timecode", base);
    Connect(filter.Get(), 2, base.Get());
    return r;
  }
  ComPtr<IMediaSeeking> Seeking(int index) { return GraphFixture::Seeking(filter.Get(), index); }
  std::int64_t LastDelivered() {
    std::lock_guard lock(parser->DataLock());
    return parser->VideoPin()->LastDeliveredFrame();
  }
  std::int64_t SkipTarget() {
    std::lock_guard lock(parser->DataLock());
    return parser->SkipTarget();
  }

  TempFolder folder_;
  std::size_t baseline_ = 0;
  ComPtr<IBaseFilter> filter;
  ComPtr<ICRawParserFilter> custom;
  CRawParseFilter* parser = nullptr;
};

TEST_F(RawParserGraph, PlayDeliversReferencePayloadsAndTimecodes) {
  KrxClip clip;
  clip.frames = clip.metadataSamples = 6;
  clip.greyLevels = {4000, 20000, 50000};
  clip.firstTimecode = 1800;
  Load(clip);
  CReleasingRenderer* v = Video();
  CRecordingRenderer* t = Timecode();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForEndOfStream(10s));
  ASSERT_TRUE(t->WaitForEndOfStream(1, 10s));
  const Bytes metadata = MetadataSample(clip);
  const std::vector<TakenSample> samples = v->Samples();
  ASSERT_EQ(samples.size(), clip.frames);
  for (std::uint32_t k = 0; k < clip.frames; ++k) {
    const TakenSample& s = samples[k];
    EXPECT_EQ(s.header.frameIndex, k);
    // Only the header, the metadata and the pointer travel in the sample.
    EXPECT_EQ(s.payload.size(), kRawReferencePayloadFixedSize + metadata.size());
    EXPECT_EQ(s.header.payloadSize, s.payload.size());
    EXPECT_EQ(Bytes(s.payload.begin() + kRawFrameHeaderSize, s.payload.begin() + kRawFrameHeaderSize + metadata.size()),
              metadata);
    EXPECT_EQ(s.frame, hlx::testkrx::KrxFrame(clip, k)) << k;
    ASSERT_TRUE(s.hasTime);
    EXPECT_EQ(s.start, FrameTime(k));
    EXPECT_EQ(s.stop, FrameTime(k + 1));
    EXPECT_TRUE(s.syncPoint);
    EXPECT_TRUE(s.discontinuity);  // every video sample
  }
  const std::vector<RecordedSample> codes = t->Samples();
  ASSERT_EQ(codes.size(), clip.frames);
  for (std::uint32_t k = 0; k < clip.frames; ++k) {
    const Bytes& b = codes[k].bytes;
    ASSERT_EQ(b.size(), kRawFrameHeaderSize + 4);
    RawFrameHeader h;
    ASSERT_TRUE(ReadRawFrameHeader(b.data(), b.size(), h));
    EXPECT_EQ(h.frameIndex, k);
    EXPECT_EQ(h.timeScale, 30000u);
    EXPECT_EQ(h.frameDuration, 1001u);
    EXPECT_EQ(h.frameCount, clip.frames);
    const std::uint8_t* value = b.data() + kRawFrameHeaderSize;
    EXPECT_EQ(std::uint32_t{value[0]} << 24 | std::uint32_t{value[1]} << 16 | std::uint32_t{value[2]} << 8 | value[3],
              1800u + k);
    EXPECT_EQ(codes[k].start, FrameTime(k));
  }
}

TEST_F(RawParserGraph, SeeksFlushRestartAndClearTheSkipTarget) {
  KrxClip clip;
  clip.frames = clip.metadataSamples = 12;
  Load(clip);
  CReleasingRenderer* v = Video();
  ComPtr<IMediaSeeking> s = Seeking(0);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  // Paused, the renderer holds the first frame and the pin has the other
  // buffers filled: the seek flushes samples in flight.
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  OAFilterState state = 0;
  ASSERT_EQ(control->GetState(10000, &state), S_OK);
  EXPECT_EQ(LastDelivered(), 0);
  {
    std::lock_guard lock(parser->DataLock());
    parser->SetSkipTarget(9);  // as a quality message would
  }
  LONGLONG four = 4;
  ASSERT_EQ(s->SetPositions(&four, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  EXPECT_EQ(SkipTarget(), 0);
  EXPECT_GE(v->Flushes(), 1);
  // The restarted pin opens its segment at the new frame.
  EXPECT_TRUE(v->WaitFor([&] { return v->SegmentStartLocked() == FrameTime(4); }, 10s));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForEndOfStream(10s));
  std::vector<TakenSample> samples = v->Samples();
  ASSERT_EQ(samples.size(), 8u);
  for (std::uint32_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].header.frameIndex, 4 + i);
    EXPECT_EQ(samples[i].start, FrameTime(i));
  }
  // Running: the seek flushes and restarts at the new frame.
  v->Clear();
  const int flushes = v->Flushes();
  LONGLONG two = 2;
  ASSERT_EQ(s->SetPositions(&two, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  EXPECT_GT(v->Flushes(), flushes);
  ASSERT_TRUE(v->WaitForEndOfStream(10s));
  samples = v->Samples();
  ASSERT_EQ(samples.size(), 10u);
  EXPECT_EQ(samples.front().header.frameIndex, 2u);
  EXPECT_EQ(samples.front().start, 0);
  EXPECT_EQ(samples.back().header.frameIndex, 11u);
}

TEST_F(RawParserGraph, PastTheEndTheLastFrameOnce) {
  KrxClip clip;
  clip.frames = clip.metadataSamples = 5;
  Load(clip);
  CReleasingRenderer* v = Video();
  ComPtr<IMediaSeeking> s = Seeking(0);
  ASSERT_EQ(s->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  LONGLONG far = 1000;
  ASSERT_EQ(s->SetPositions(&far, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  LONGLONG start = 0;
  s->GetPositions(&start, nullptr);
  EXPECT_EQ(start, 5);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForEndOfStream(10s));
  const std::vector<TakenSample> samples = v->Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].header.frameIndex, 4u);
  EXPECT_EQ(samples[0].start, 0);
}

TEST_F(RawParserGraph, StopWithAFrameHeldGivesItBack) {
  KrxClip clip;
  Load(clip);
  CReleasingRenderer* v = Video();
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  OAFilterState state = 0;
  ASSERT_EQ(control->GetState(10000, &state), S_OK);
  EXPECT_GT(TheSdk().live(), baseline_);  // the held frame's buffer
  control->Stop();
  EXPECT_TRUE(v->Samples().empty());
  EXPECT_EQ(TheSdk().live(), baseline_);
}

TEST_F(RawParserGraph, VideoStoppedEndsTheStreamWithCallbackThree) {
  KrxClip clip;
  Load(clip);
  CReleasingRenderer* v = Video();
  CallbackLog log;
  ASSERT_EQ(custom->SetEndCallback(&CallbackLog::Record, &log), S_OK);
  ASSERT_EQ(custom->SetVideoStopped(true), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForEndOfStream(10s));
  EXPECT_TRUE(v->Samples().empty());
  EXPECT_GE(log.calls.load(), 1);
  EXPECT_EQ(log.lastCode.load(), kParserCallbackVideoEnded);
}

TEST_F(RawParserGraph, ARefusedSampleGivesItsBufferBack) {
  KrxClip clip;
  clip.frames = clip.metadataSamples = 6;
  Load(clip);
  CReleasingRenderer* v = Video();
  v->RefuseSample(2);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(v->WaitForRefusal(10s));
  // The refusal stops the pin's loop until the next command; what was
  // rendered before it had its buffers returned by the renderer.
  ASSERT_TRUE(v->WaitForSamples(2, 10s));
  control->Stop();
  EXPECT_EQ(v->Samples().size(), 2u);
  EXPECT_EQ(TheSdk().live(), baseline_);
}

TEST_F(RawParserGraph, QualityMessagesSetTheSkipTarget) {
  KrxClip clip;
  clip.frames = clip.metadataSamples = 30;
  Load(clip);
  ComPtr<IQualityControl> quality;
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  ASSERT_EQ(pins[0]->QueryInterface(IID_IQualityControl, quality.ReleaseAndGetVoidAddress()), S_OK);
  // Nothing delivered yet: the last delivered frame is -1. 500 ms late at
  // 30000/1001 is 15 frames, 3 more (15 / 5, rounded up) past the next.
  struct Step {
    REFERENCE_TIME late;
    std::int64_t skip;  // expected skip target afterwards
  };
  const Step steps[] = {
      {0, 0},            // on time: only the ring moves
      {5'000'000, 4},    // state 0, average 166 ms: the key frame after frame 3
      {5'000'000, 4},    // state 2, average 333 ms: likewise
      {5'000'000, 19},   // average 500 ms: the key frame after 3 + 15
      {-1'000'000, 19},  // early: only the ring moves
      {10'000, 1},       // average 133 ms, 0 frames late: the key frame after frame 0
      {10'000, 1},       // average below 100 ms: back to state 0, no skip
      // State 0 again, average 1334 ms: 120 frames late, 24 past the next
      // frame; state 0 takes the key frame after it.
      {40'000'000, 25},
  };
  for (const Step& step : steps) {
    Quality q;
    q.Late = step.late;
    EXPECT_EQ(quality->Notify(nullptr, q), S_OK);
    EXPECT_EQ(SkipTarget(), step.skip) << step.late;
  }
}

TEST_F(RawParserGraph, VideoTypeCarriesTheRawExtension) {
  KrxClip clip;
  clip.width = 4096;
  clip.height = 2160;
  clip.frames = clip.metadataSamples = 1;
  clip.coding = 1;
  Load(clip);
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  ASSERT_EQ(pins.size(), 3u);
  struct Row {
    std::uint32_t mode;
    std::int32_t width, height;
  };
  for (const Row& r : {Row{0, 4096, 2160}, Row{1, 2048, 1080}, Row{2, 1024, 540}, Row{3, 0, 0}}) {
    ASSERT_EQ(custom->SetReductionMode(r.mode), S_OK);
    std::vector<MediaType> types;
    ASSERT_EQ(pins[0]->EnumMediaTypes(&types), S_OK);
    ASSERT_EQ(types.size(), 1u);
    const MediaType& t = types[0];
    EXPECT_EQ(t.subtype, MEDIASUBTYPE_QRAWMovie);
    EXPECT_EQ(t.formattype, FORMAT_VideoInfo2);
    ASSERT_EQ(t.cbFormat(), kRawVideoFormatSize);
    EXPECT_EQ(t.Read<std::int32_t>(76), r.width) << r.mode;
    EXPECT_EQ(t.Read<std::int32_t>(80), r.height) << r.mode;
    EXPECT_EQ(t.Read<std::uint32_t>(88), 0x3231564Eu);
    EXPECT_EQ(t.Read<std::uint32_t>(112), 3u);
    EXPECT_EQ(t.Read<std::uint32_t>(116), r.mode);
    // The full-size description, the rate and the SDK's format identifier.
    EXPECT_EQ(t.Read<std::uint32_t>(176 + 8), 4096u);
    EXPECT_EQ(t.Read<std::uint32_t>(176 + 12), 2160u);
    EXPECT_EQ(t.Read<std::uint32_t>(240), 30000u);
    EXPECT_EQ(t.Read<std::uint32_t>(244), 1001u);
    EXPECT_EQ(t.Read<std::uint32_t>(248), parser->Manager()->Format().formatId);
    EXPECT_EQ(t.Read<std::int64_t>(40), FrameTime(1));
    ComPtr<ICRawClipRecord> record;
    ASSERT_EQ(t.QuerySideRecord(IID_ICRawClipRecord, record.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(record->ClipPath(), parser->Manager()->Path());
  }
  EXPECT_NE(parser->Manager()->Format().formatId, kRawDefaultFormatId);
  std::vector<MediaType> types;
  ASSERT_EQ(pins[2]->EnumMediaTypes(&types), S_OK);
  EXPECT_EQ(types.at(0).majortype, MEDIATYPE_QRAWTimecode);
  EXPECT_EQ(types.at(0).Read<std::uint32_t>(0), 1u);
}

TEST_F(RawParserGraph, FrameGrabAndHeaderSlots) {
  // Before a clip is loaded.
  EXPECT_EQ(custom->GetKeyFrameIndex(3), 0);
  EXPECT_EQ(custom->PrepareVideoBuffer(0), 0);
  EXPECT_EQ(custom->LoadClip(u"/nonexistent/CLIP0001.KRX", TheSdk().table), E_FAIL);

  KrxClip clip;
  clip.frames = clip.metadataSamples = 4;
  Load(clip);
  EXPECT_FALSE(custom->HasAudio());
  BasicTimecodeInfo info;
  EXPECT_EQ(custom->GetTimecodeInfo(&info), S_OK);
  EXPECT_EQ(custom->GetTimecodeInfo(nullptr), E_POINTER);
  EXPECT_EQ(custom->GetKeyFrameIndex(3), 3);
  EXPECT_EQ(custom->GetKeyFrameIndex(100), 0);

  const Bytes frame = hlx::testkrx::KrxFrame(clip, 2);
  const Bytes metadata = MetadataSample(clip);
  const std::int64_t size = custom->PrepareVideoBuffer(2);
  ASSERT_EQ(size, static_cast<std::int64_t>(kRawFrameHeaderSize + metadata.size() + frame.size()));
  std::vector<std::uint8_t> wrong(static_cast<std::size_t>(size) - 1);
  EXPECT_FALSE(custom->getVideoBuffer(2, &wrong));  // the payload stays for a retry
  std::vector<std::uint8_t> grabbed(static_cast<std::size_t>(size));
  ASSERT_TRUE(custom->getVideoBuffer(2, &grabbed));
  EXPECT_EQ(Bytes(grabbed.end() - static_cast<std::ptrdiff_t>(frame.size()), grabbed.end()), frame);
  EXPECT_FALSE(custom->getVideoBuffer(2, &grabbed));  // emptied

  RawHeaderEntry entries[3] = {};
  EXPECT_EQ(custom->GetHeaderEntrySizes(entries), metadata.size());
  std::vector<Bytes> buffers;
  for (RawHeaderEntry& e : entries) {
    buffers.emplace_back(e.length, 0);
    e.data = buffers.back().data();
  }
  ASSERT_EQ(custom->GetHeaderEntries(entries), S_OK);
  const RawHeaderEntry* ours = parser->Manager()->HeaderEntries();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].kind, ours[i].kind);
    EXPECT_EQ(entries[i].length, ours[i].length);
    EXPECT_EQ(std::memcmp(buffers[i].data(), ours[i].data, ours[i].length), 0) << i;
  }
  EXPECT_EQ(entries[1].kind, 2);
  EXPECT_EQ(buffers[1], hlx::testkrx::KrxSampleEntry(clip));
  // A caller buffer smaller than its entry is not written past.
  Bytes small(ours[1].length - 1, 0xAB);
  entries[1].data = small.data();
  entries[1].length = static_cast<std::uint32_t>(small.size());
  EXPECT_EQ(custom->GetHeaderEntries(entries), E_INVALIDARG);
  EXPECT_EQ(small, Bytes(small.size(), 0xAB));

  // The shared seeking: only the first pin asked answers.
  EXPECT_TRUE(Seeking(2));
  EXPECT_FALSE(Seeking(0));
  ComPtr<IMediaSeeking> s = Seeking(2);
  DWORD caps = 0;
  s->GetCapabilities(&caps);
  EXPECT_EQ(caps, 55u);
  LONGLONG duration = 0;
  ASSERT_EQ(s->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, FrameTime(4));
}

TEST(RawModuleEntries, MakeBothFiltersThroughTheirFactories) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Row {
    const CLSID* clsid;
    std::size_t pins;
  };
  for (const Row& r : {Row{&CLSID_CRawParseFilter, 3}, Row{&CLSID_CRawAudioFilter, 2}}) {
    void* object = nullptr;
    ASSERT_EQ(GetFilterClassObject(*r.clsid, IID_IClassFactory, &object), S_OK);
    ComPtr<IClassFactory> factory;
    factory.Attach(static_cast<IClassFactory*>(object));
    void* made = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, &made), S_OK);
    ComPtr<IBaseFilter> filter;
    filter.Attach(static_cast<IBaseFilter*>(made));
    std::vector<ComPtr<IPin>> pins;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    EXPECT_EQ(pins.size(), r.pins);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, *r.clsid);
  }
  CoUninitialize();
}

}  // namespace
