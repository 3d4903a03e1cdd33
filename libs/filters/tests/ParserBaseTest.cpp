// The base of the parser filters and their pins, on a parser of the tests'
// own in a real graph: a frame pin and a unit pin (two units a frame, the
// last one short, as audio pins deliver) into recording renderers. What
// the base owns is judged here: the new segment that opens every run, the
// first sample's discontinuity, the end of the stream, the seek restart
// (flush, start positions on every pin, the skip target) under both flush
// rules, the seeking pin, the audio units' mapping and times, and the
// renderer's lateness. The program's two parser filters are checked to be
// built on it.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/ParserSourceFilter.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/filters/tests/GraphFixture.h"

using namespace tvrflts;
using namespace tvrflts::graphtest;

namespace {

constexpr CLSID kCountingParser = MakeGuid("{7E3A0051-0000-4000-8000-00000000A134}");
constexpr std::int64_t kFrames = 6;
constexpr std::int64_t kUnits = 2 * kFrames;
// At 25 frames a second.
constexpr REFERENCE_TIME kFrameTime = 400'000;
// One unit of 32 16-bit mono samples at 8 kHz (4 ms); the last is half.
constexpr std::uint32_t kUnitBytes = 64;
constexpr REFERENCE_TIME kUnitTime = 40'000;
constexpr std::uint32_t kUnitRate = 8000;

class CountingParser;

// The pins' common part: a clip of kFrames frames at 25 a second.
class CountingPin : public ParserFramePin {
 public:
  CountingPin(HRESULT* result, CountingParser* parser, const char16_t* name, const GUID& major);
  HRESULT CheckMediaType(const MediaType& type) override { return type.majortype == major_ ? S_OK : E_FAIL; }
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = MediaType(major_, GUID_NULL, FORMAT_None);
    return S_OK;
  }

 protected:
  void FrameRate(std::int64_t& scale, std::int64_t& duration) const override {
    scale = 25;
    duration = 1;
  }
  std::int64_t FrameCount() const override { return kFrames; }
  std::int64_t BufferBytes() const override { return kUnitBytes; }
  std::int32_t BufferCount() const override { return 2; }
  std::int64_t PlaceStreamStart() override {
    streamStart_ = std::min(start_, kFrames - 1);
    return streamStart_;
  }
  // A sample whose first byte is `index`, `bytes` long.
  static HRESULT Fill(IMediaSample* sample, std::int64_t index, std::uint32_t bytes) {
    BYTE* out = nullptr;
    const HRESULT hr = sample->GetPointer(&out);
    if (FAILED(hr)) return hr;
    std::fill(out, out + bytes, BYTE{0});
    out[0] = static_cast<BYTE>(index);
    return sample->SetActualDataLength(static_cast<LONG>(bytes));
  }

 private:
  GUID major_;
};

// One sample a frame, timed from the run's start.
class FramePin final : public CountingPin {
 public:
  FramePin(HRESULT* result, CountingParser* parser) : CountingPin(result, parser, u"Frames", MEDIATYPE_Video) {}

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override {
    std::lock_guard lock(PositionLock());
    const std::int64_t frame = streamStart_ + delivered_;
    if (frame >= kFrames) return S_FALSE;
    HRESULT hr = Fill(sample, frame, 1);
    if (FAILED(hr)) return hr;
    const REFERENCE_TIME start = FramesToTime(delivered_), stop = FramesToTime(delivered_ + 1);
    hr = sample->SetTime(&start, &stop);
    MarkDiscontinuity(sample, hr);
    Advance();
    return hr;
  }
};

// Two units a frame, mapped and timed by the base.
class UnitPin final : public CountingPin {
 public:
  UnitPin(HRESULT* result, CountingParser* parser) : CountingPin(result, parser, u"Units", MEDIATYPE_Audio) {}

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override {
    std::lock_guard lock(PositionLock());
    std::int64_t unit = 0;
    bool last = false;
    if (!NextAudioUnit(kUnits, unit, last)) return S_FALSE;
    const bool preroll = prerollCounter_ < 0;
    const std::uint32_t bytes = last ? kUnitBytes / 2 : kUnitBytes;
    const HRESULT hr = Fill(sample, unit, bytes);
    if (FAILED(hr)) return hr;
    return StampAudioSample(sample, preroll, last, bytes, 1, kUnitRate);
  }
};

class CountingParser final : public ParserSourceFilter {
 public:
  static CUnknown* CreateInstance(IUnknown*, HRESULT* result) { return CreateWithPins<CountingParser>(result); }
  ~CountingParser() override { DeletePins(); }

  HRESULT Load(const char16_t*, const MediaType*) override { return S_OK; }
  HRESULT GetCurFile(std::u16string*, MediaType*) override { return E_FAIL; }

  ParserFramePin* Pin(int index) { return static_cast<ParserFramePin*>(static_cast<CSourceStream*>(GetPin(index))); }
  // Whether the seek restart flushes only while the seeking pin streams.
  bool onlyWhileStreaming = false;
  // What the filter's flush hook was told, in order.
  std::vector<bool> flushingCalls;

 private:
  friend class ParserSourceFilter;
  CountingParser() : ParserSourceFilter(u"CountingParser", kCountingParser) {}
  bool MakePins() override {
    HRESULT hr = S_OK;
    auto* frames = new FramePin(&hr, this);
    auto* units = new UnitPin(&hr, this);
    return frames && units && SUCCEEDED(hr);
  }
  bool FlushesOnlyWhileStreaming() const override { return onlyWhileStreaming; }
  void SetPinsFlushing(bool flushing) override { flushingCalls.push_back(flushing); }
};

CountingPin::CountingPin(HRESULT* result, CountingParser* parser, const char16_t* name, const GUID& major)
    : ParserFramePin(name, result, parser, name, 0), major_(major) {}

std::vector<int> FirstBytes(const std::vector<RecordedSample>& samples) {
  std::vector<int> bytes;
  for (const RecordedSample& s : samples) bytes.push_back(s.bytes.empty() ? -1 : s.bytes[0]);
  return bytes;
}

class ParserBase : public GraphFixture {
 protected:
  void SetUp() override {
    MakeGraph();
    filter = AddFilter(u"counting parser", &parser);
    ASSERT_TRUE(filter);
    frames = AddRecorder(u"frames", framesBase_);
    units = AddRecorder(u"units", unitsBase_);
    Connect(filter.Get(), 0, framesBase_.Get());
    Connect(filter.Get(), 1, unitsBase_.Get());
    seeking = Seeking(filter.Get(), 0);
    ASSERT_TRUE(seeking);
    ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  }
  void TearDown() override {
    seeking.Reset();
    filter.Reset();
    framesBase_.Reset();
    unitsBase_.Reset();
    ReleaseGraph();
  }
  void RunToTheEnd() {
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(frames->WaitForEndOfStream(1, 10s));
    ASSERT_TRUE(units->WaitForEndOfStream(1, 10s));
  }
  HRESULT SeekTo(LONGLONG frame) { return seeking->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, nullptr, 0); }
  void SetSkipTarget(std::int64_t frame) {
    std::lock_guard lock(parser->DataLock());
    parser->SetSkipTarget(frame);
  }
  std::int64_t SkipTarget() {
    std::lock_guard lock(parser->DataLock());
    return parser->SkipTarget();
  }

  ComPtr<IBaseFilter> filter;
  CountingParser* parser = nullptr;
  CRecordingRenderer* frames = nullptr;
  CRecordingRenderer* units = nullptr;
  ComPtr<IMediaSeeking> seeking;

 private:
  ComPtr<IBaseFilter> framesBase_;
  ComPtr<IBaseFilter> unitsBase_;
};

TEST_F(ParserBase, ARunOpensWithItsSegmentMarksItsFirstSampleAndEndsOnce) {
  RunToTheEnd();
  EXPECT_EQ(frames->NewSegmentCount(), 1);
  EXPECT_EQ(frames->LastSegmentStart(), 0);
  const std::vector<RecordedSample> f = frames->Samples();
  EXPECT_EQ(FirstBytes(f), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (std::size_t k = 0; k < f.size(); ++k) {
    EXPECT_EQ(f[k].start, static_cast<REFERENCE_TIME>(k) * kFrameTime) << k;
    EXPECT_EQ(f[k].discontinuity, k == 0) << k;
  }
  EXPECT_EQ(frames->EndOfStreamCount(), 1);

  // Units follow one another; the short last one follows the full ones.
  const std::vector<RecordedSample> u = units->Samples();
  EXPECT_EQ(FirstBytes(u), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  for (std::size_t k = 0; k < u.size(); ++k) {
    EXPECT_EQ(u[k].start, static_cast<REFERENCE_TIME>(k) * kUnitTime) << k;
    EXPECT_EQ(u[k].stop - u[k].start, k + 1 == u.size() ? kUnitTime / 2 : kUnitTime) << k;
    EXPECT_TRUE(u[k].syncPoint) << k;
    EXPECT_FALSE(u[k].preroll) << k;
    EXPECT_EQ(u[k].discontinuity, k == 0) << k;
  }
  EXPECT_EQ(units->EndOfStreamCount(), 1);
}

TEST_F(ParserBase, OnlyTheFirstPinAskedAnswersSeeking) {
  EXPECT_FALSE(Seeking(filter.Get(), 1));
  EXPECT_TRUE(Seeking(filter.Get(), 0));
}

// Both flush rules, as the two parsers have them.
struct FlushRule {
  const char* name;
  bool onlyWhileStreaming;
  friend void PrintTo(const FlushRule& c, std::ostream* out) { *out << c.name; }
};

class ParserBaseSeek : public ParserBase, public ::testing::WithParamInterface<FlushRule> {
 protected:
  void SetUp() override {
    ParserBase::SetUp();
    parser->onlyWhileStreaming = GetParam().onlyWhileStreaming;
  }
};

// Streaming, every pin is flushed, stopped and restarted at the seeking
// pin's new start: a new segment there, times from 0 again, the first
// sample marked, the units mapped onto the frame, the skip target gone.
TEST_P(ParserBaseSeek, ASeekWhileStreamingRestartsEveryPinAtTheNewStart) {
  RunToTheEnd();
  frames->Clear();
  units->Clear();
  SetSkipTarget(4);
  ASSERT_EQ(SeekTo(3), S_OK);
  EXPECT_EQ(SkipTarget(), 0);
  EXPECT_GE(frames->FlushCount(), 1);
  EXPECT_GE(units->FlushCount(), 1);
  EXPECT_EQ(parser->flushingCalls, (std::vector<bool>{true, false}));
  ASSERT_TRUE(frames->WaitForEndOfStream(1, 10s));
  ASSERT_TRUE(units->WaitForEndOfStream(1, 10s));
  EXPECT_EQ(frames->LastSegmentStart(), 3 * kFrameTime);
  const std::vector<RecordedSample> f = frames->Samples();
  EXPECT_EQ(FirstBytes(f), (std::vector<int>{3, 4, 5}));
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f.front().start, 0);
  EXPECT_TRUE(f.front().discontinuity);
  const std::vector<RecordedSample> u = units->Samples();
  EXPECT_EQ(FirstBytes(u), (std::vector<int>{6, 7, 8, 9, 10, 11}));
  ASSERT_FALSE(u.empty());
  EXPECT_EQ(u.front().start, 0);
  EXPECT_TRUE(u.front().discontinuity);
}

// Stopped, every pin takes the new start and the skip target goes; only
// the rule that flushes always tells downstream.
TEST_P(ParserBaseSeek, ASeekWhileStoppedMovesEveryPinAndFlushesByTheRule) {
  SetSkipTarget(4);
  ASSERT_EQ(SeekTo(2), S_OK);
  EXPECT_EQ(SkipTarget(), 0);
  EXPECT_EQ(parser->Pin(0)->StartPosition(), 2);
  EXPECT_EQ(parser->Pin(1)->StartPosition(), 2);
  const bool flushes = !GetParam().onlyWhileStreaming;
  EXPECT_EQ(frames->FlushCount(), flushes ? 1 : 0);
  EXPECT_EQ(units->FlushCount(), flushes ? 1 : 0);
  EXPECT_EQ(parser->flushingCalls, flushes ? (std::vector<bool>{true, false}) : std::vector<bool>{});
  RunToTheEnd();
  EXPECT_EQ(FirstBytes(frames->Samples()), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(FirstBytes(units->Samples()), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));
}

INSTANTIATE_TEST_SUITE_P(Rules, ParserBaseSeek,
                         ::testing::Values(FlushRule{"FlushAlways", false}, FlushRule{"FlushWhileStreaming", true}),
                         [](const ::testing::TestParamInfo<FlushRule>& info) { return std::string(info.param.name); });

// The renderer's lateness: the messages in order (ms), the pin skipping
// whenever it is told to (as it does when it finds a key frame), and the
// decision on the last message.
struct LateCase {
  const char* name;
  std::vector<int> lateMs;
  LateHistory::Skip expected;
  friend void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }
};

class ParserLateness : public ::testing::TestWithParam<LateCase> {};

TEST_P(ParserLateness, TheAverageOfTheLastThreeDecides) {
  LateHistory history;
  LateHistory::Skip decision = LateHistory::Skip::kNone;
  for (const int ms : GetParam().lateMs) {
    history.Record(ms * REFERENCE_TIME{10000});
    decision = history.Decide();
    if (decision != LateHistory::Skip::kNone) history.Skipping();
  }
  EXPECT_EQ(decision, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ParserLateness,
    ::testing::Values(LateCase{"InTimeStaysInTime", {5, 10, 15}, LateHistory::Skip::kNone},
                      LateCase{"PastTenMsOnAverageSkipsToTheNextKey", {0, 0, 33}, LateHistory::Skip::kNextKey},
                      LateCase{"SkippingUnder400MsGoesOnToTheNextKey", {33, 300, 300}, LateHistory::Skip::kNextKey},
                      LateCase{"SkippingFarBehindSkipsFar", {33, 600, 900}, LateHistory::Skip::kFar},
                      // 61 ms on average: a pin in time would skip, a skipping one stops.
                      LateCase{"SkippingUnder100MsStops", {33, 150}, LateHistory::Skip::kNone},
                      LateCase{"AStoppedPinStartsAgainPastTenMs", {33, 150, 0}, LateHistory::Skip::kNextKey},
                      LateCase{"OnlyTheLastThreeCount", {900, 900, 900, 0, 0, 0}, LateHistory::Skip::kNone}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// The program's parser filters, each built on the base with every pin a
// frame pin and the file source interface answered by the base.
struct ParserKind {
  const char* name;
  CUnknown* (*create)(IUnknown*, HRESULT*);
  friend void PrintTo(const ParserKind& c, std::ostream* out) { *out << c.name; }
};

class ParserFilters : public ::testing::TestWithParam<ParserKind> {};

TEST_P(ParserFilters, AreBuiltOnTheBaseWithFramePins) {
  HRESULT hr = E_FAIL;
  CUnknown* made = GetParam().create(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  ComPtr<IBaseFilter> hold;
  ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, hold.ReleaseAndGetVoidAddress()), S_OK);
  auto* base = dynamic_cast<ParserSourceFilter*>(static_cast<CBaseFilter*>(made));
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->GetPinCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(dynamic_cast<ParserFramePin*>(static_cast<CSourceStream*>(base->GetPin(i))), nullptr) << i;
  ComPtr<IFileSourceFilter> source;
  EXPECT_EQ(made->NonDelegatingQueryInterface(IID_IFileSourceFilter, source.ReleaseAndGetVoidAddress()), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Filters, ParserFilters,
                         ::testing::Values(ParserKind{"Mp4", &TVRParseFilter::CreateInstance},
                                           ParserKind{"Raw", &CRawParseFilter::CreateInstance}),
                         [](const ::testing::TestParamInfo<ParserKind>& info) { return std::string(info.param.name); });

}  // namespace
