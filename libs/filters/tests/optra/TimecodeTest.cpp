// The timecode counting of the renderers and the renderers themselves on
// samples of the test's own, in graphs.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/filters/TVRTimecodeRenderer.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/optra/TimecodeSource.h"

using namespace tvrflts;
using namespace tvrflts::graphtest;
using tvrflts::optratest::BytesSource;

namespace {

// The cast to char drops the upper byte, which is harmless because the text is made of digits,
// colons and the " DF" suffix. Numbers are not padded, so 00:01:00;02 reads "0:1:0:2" in the
// expectations.
std::string Text(const TimecodeInfoEX& t) {
  std::string out;
  // A named pointer keeps the string alive for the whole loop over its view.
  const CUSharedPtr<CUStringWin> text = t.ToString();
  for (char16_t c : text->View()) out += static_cast<char>(c);
  return out;
}

// What the callback saw, for every renderer of the process.
struct EventLog {
  // Guards both vectors, since a callback can arrive while the test's thread is reading them.
  std::mutex lock;
  std::vector<TimecodeRenderEvent> events;
  std::vector<void*> windows;
  // Record gets no context pointer, so it can only find its log through this process-wide
  // instance. Entries therefore outlive a test and have to be cleared before the next one.
  static EventLog& The() {
    static EventLog log;
    return log;
  }
  // Pushes the event and the window under one lock, so the same index in both vectors belongs to
  // the same call.
  static void Record(TimecodeNotifyWindow window, TimecodeRenderEvent event) {
    EventLog& log = The();
    std::lock_guard hold(log.lock);
    log.events.push_back(event);
    log.windows.push_back(window);
  }
  void Clear() {
    std::lock_guard hold(lock);
    events.clear();
    windows.clear();
  }
  // Returns a copy, so the caller can go through it without the lock while further callbacks
  // append.
  std::vector<TimecodeRenderEvent> Events() {
    std::lock_guard hold(lock);
    return events;
  }
  // Polls every 10 ms for about five seconds. It returns as soon as at least `count` events are
  // there, so a test that needs an exact number has to check the size itself.
  bool WaitFor(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (Events().size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

// Builds a frame header followed by the four-byte frame count; `sample` is the index that comes
// back as the event's `first`.
std::vector<std::uint8_t> Mp4TimecodeSample(std::uint32_t sample, std::uint32_t scale, std::uint64_t duration,
                                            std::uint32_t count) {
  std::vector<std::uint8_t> b(kFrameDataHeaderSize + 4, 0);
  FrameDataHeader h;
  h.frame = sample;
  h.timescale = scale;
  h.duration = duration;
  h.WriteTo(b.data());
  // The count is stored most significant byte first: 1800 is 0x708 and becomes 00 00 07 08.
  for (int i = 0; i < 4; ++i) b[kFrameDataHeaderSize + i] = static_cast<std::uint8_t>(count >> (24 - 8 * i));
  return b;
}

std::vector<std::uint8_t> RawTimecodeSample(std::uint64_t index, std::uint32_t scale, std::uint32_t duration,
                                            std::uint32_t clipFrames, std::uint32_t count) {
  std::vector<std::uint8_t> b(kRawFrameHeaderSize + 4, 0);
  RawFrameHeader h;
  // The payload size covers the header as well as the four count bytes.
  h.payloadSize = b.size();
  h.frameIndex = index;
  h.frameDuration = duration;
  h.timeScale = scale;
  // The raw renderer reports this clip length as the event's `second`.
  h.frameCount = clipFrames;
  WriteRawFrameHeader(h, b.data());
  for (int i = 0; i < 4; ++i) b[kRawFrameHeaderSize + i] = static_cast<std::uint8_t>(count >> (24 - 8 * i));
  return b;
}

}  // namespace

// The rate is rounded to a whole number: 30000/1001 is 29.97 and gives 30. A duration of 0 gives
// rate 0 instead of a division by zero.
TEST(TimecodeCounting, RatesOfTimeScaleAndDuration) {
  struct Case {
    std::uint32_t scale, duration, rate;
  } cases[] = {
      {30000, 1001, 30}, {24000, 1001, 24}, {60000, 1001, 60}, {120000, 1001, 120}, {25000, 1000, 25},
      {25, 1, 25},       {30, 1, 30},       {90000, 3003, 30}, {50, 2, 25},         {30000, 0, 0},
      {48000, 1920, 25},  // 25 frames a second at an audio-like time scale
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimecodeFrameRate(c.scale, c.duration), c.rate) << c.scale << "/" << c.duration;
}

// At rate 30 with drop-frame, a minute divisible by ten has 1800 frames and the others 1798, so
// ten minutes are 1800 + 9 * 1798 = 17982 frames and an hour is six times that, 107892. Frame 1800
// opens minute one, where labels 0 and 1 are skipped, hence "0:1:0:2".
TEST(TimecodeCounting, PublishedPairsExamplesAndText) {
  struct Case {
    std::uint32_t frames, rate;
    bool dropFrame;
    const char* text;
  } cases[] = {
      // 29.97 drop-frame: two labels skipped at each minute not divisible by ten.
      {1798, 30, true, "0:0:59:28"},
      {1799, 30, true, "0:0:59:29"},
      {1800, 30, true, "0:1:0:2"},  // 00:01:00;02
      {1801, 30, true, "0:1:0:3"},
      {17982, 30, true, "0:10:0:0"},  // 00:10:00;00
      {107890, 30, true, "0:59:59:28"},
      {107892, 30, true, "1:0:0:0"},
      {1800, 30, false, "0:1:0:0"},
      // 59.94 drop-frame: four labels.
      {3600, 60, true, "0:1:0:4"},  // 00:01:00;04
      {35964, 60, true, "0:10:0:0"},
      // 119.88: eight.
      {7200, 120, true, "0:1:0:8"},
      // 25 frames a second counts plainly, flag or not.
      {1500, 25, true, "0:1:0:0"},
      {1501, 25, true, "0:1:0:1"},
      {0, 30, true, "0:0:0:0"},
      // More than a day of frames: hours go past 23.
      {30 * 3600 * 25 + 31, 30, false, "25:0:1:1"},
  };
  for (const Case& c : cases) {
    TimecodeInfoEX t;
    ASSERT_TRUE(ConvertTimecodeFrames(c.frames, c.rate, c.dropFrame, t));
    // The expected texts have no " DF" even in the drop-frame cases: the conversion uses the flag
    // for counting but does not set it in the result.
    EXPECT_EQ(Text(t), c.text) << c.frames << " at " << c.rate << (c.dropFrame ? " DF" : "");
    // The second frames byte and the tens of minutes within the hour.
    EXPECT_EQ(t.furtherData[1], t.frames);
    EXPECT_EQ(t.furtherData[3], t.minutes / 10);
  }
  // Rate 0 leaves the timecode as it was.
  TimecodeInfoEX kept;
  // A non-zero hour tells a timecode left untouched from one reset to zero.
  kept.hours = 7;
  EXPECT_FALSE(ConvertTimecodeFrames(1234, 0, false, kept));
  EXPECT_EQ(Text(kept), "7:0:0:0");
  // The text of a drop-frame value, and the order ignoring the flag.
  TimecodeInfoEX a;
  a.hours = 1, a.minutes = 2, a.seconds = 3, a.frames = 4, a.dropFrame = true;
  EXPECT_EQ(Text(a), "1:2:3:4 DF");
  TimecodeInfoEX b = a;
  b.dropFrame = false;
  EXPECT_FALSE(a.IsLessThan(b));
  b.frames = 5;
  EXPECT_TRUE(a.IsLessThan(b));
}

class TimecodeRendererGraph : public GraphFixture {
 protected:
  void SetUp() override {
    EventLog::The().Clear();
    MakeGraph(COINIT_MULTITHREADED);
    // `sourceBase` takes the counted reference on the next line; `source` stays a plain pointer to
    // the same object and must not be used after TearDown resets `sourceBase`.
    source = new BytesSource;
    ASSERT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, sourceBase.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->AddFilter(sourceBase.Get(), u"source"), S_OK);
  }
  void TearDown() override {
    ReleaseGraph();
    renderer.Reset();
    sourceBase.Reset();
  }
  // The source offers `major`/`sub`; the renderer of class `F`.
  template <class F>
  HRESULT Build(const GUID& major, const GUID& sub, F** made) {
    MediaType type(major, sub, FORMAT_None);
    // The format block is a single 32-bit value of 1, as in the type the raw parser's timecode pin
    // offers.
    type.AllocFormatBuffer(4);
    type.Write<std::uint32_t>(0, 1);
    source->Pin()->Offer(type, 256);
    renderer = AddFilter(u"timecode", made);
    if (!renderer) return E_FAIL;
    (*made)->SetSyncSource(nullptr);
    // The result is returned rather than asserted, so a test can also expect the connection to
    // fail.
    return builder->Connect(PinOf(sourceBase.Get(), 0).Get(), PinOf(renderer.Get(), 0).Get());
  }

  BytesSource* source = nullptr;
  ComPtr<IBaseFilter> sourceBase, renderer;
};

// Four samples go in and three events come out. An event for the preroll sample would arrive
// second and show up as index 1 where 2 is expected.
TEST_F(TimecodeRendererGraph, Mp4RendererReportsEachSampleAndRejectsPreroll) {
  TVRTimecodeRenderer* r = nullptr;
  ASSERT_EQ(Build(MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode, &r), S_OK);
  auto custom = Ask<ITVRTimecodeRenderer>(renderer.Get(), IID_ITVRTimecodeRenderer);
  // Only the address matters: it serves as a unique window value that the callback must hand back
  // unchanged.
  int window = 0;
  custom->SetNotifyWindow(&window, 40807);
  BasicTimecodeInfo info;
  info.timecodeFlags = 1;  // drop frame
  info.sampleCount = 1;
  custom->SetTimecodeInfo(info);
  custom->SetCallback(&EventLog::Record);
  ASSERT_TRUE(SUCCEEDED(control->Run()));

  // Header duration 1001 at 30000: 30 frames a second with drop-frame.
  ASSERT_EQ(source->Pin()->Send(Mp4TimecodeSample(0, 30000, 1001, 1800), 0), S_OK);
  // A preroll sample is taken quietly and gives no timecode.
  ASSERT_EQ(source->Pin()->Send(Mp4TimecodeSample(1, 30000, 1001, 9999), 1, true), S_OK);
  // An unusable duration keeps the last timecode and still reports it.
  ASSERT_EQ(source->Pin()->Send(Mp4TimecodeSample(2, 30000, 0, 5000), 2), S_OK);
  ASSERT_EQ(source->Pin()->Send(Mp4TimecodeSample(3, 30000, 1001, 17982), 3), S_OK);
  ASSERT_TRUE(EventLog::The().WaitFor(3));
  const auto events = EventLog::The().Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].first, 0u);
  EXPECT_EQ(events[0].second, 1u);  // the description's sample count
  EXPECT_EQ(Text(events[0].timecode), "0:1:0:2");
  EXPECT_EQ(events[1].first, 2u);
  EXPECT_EQ(Text(events[1].timecode), "0:1:0:2");
  EXPECT_EQ(events[2].first, 3u);
  EXPECT_EQ(Text(events[2].timecode), "0:10:0:0");
  EXPECT_EQ(EventLog::The().windows[0], &window);
  EXPECT_EQ(Text(r->CurrentTimecode()), "0:10:0:0");
}

// The header alone would give 90000 / 36036, about 2.5 frames a second. The description gives
// 90000 / 3003, rounded to 30, so count 31 is one second and one frame.
TEST_F(TimecodeRendererGraph, TheDescriptionsFrameDurationWinsOverAWholeClipSample) {
  TVRTimecodeRenderer* r = nullptr;
  ASSERT_EQ(Build(MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode, &r), S_OK);
  auto custom = Ask<ITVRTimecodeRenderer>(renderer.Get(), IID_ITVRTimecodeRenderer);
  BasicTimecodeInfo info;
  info.timecodeTimeScale = 90000;
  info.frameDuration = 3003;
  custom->SetTimecodeInfo(info);
  custom->SetCallback(&EventLog::Record);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // The one sample of a timecode track spans the whole clip (12 frames).
  ASSERT_EQ(source->Pin()->Send(Mp4TimecodeSample(0, 90000, 12 * 3003, 31), 0), S_OK);
  ASSERT_TRUE(EventLog::The().WaitFor(1));
  EXPECT_EQ(Text(EventLog::The().Events()[0].timecode), "0:0:1:1");
}

TEST_F(TimecodeRendererGraph, WithoutCallbackNothingIsReportedAndPausedReportsAtOnce) {
  TVRTimecodeRenderer* r = nullptr;
  ASSERT_EQ(Build(MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode, &r), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(source->Pin()->Send(Mp4TimecodeSample(0, 30, 1, 45), 0), S_OK);
  // 45 frames at 30 a second are one second and 15 frames. The value is read without waiting, so
  // it must be stored by the time Send returns.
  EXPECT_EQ(Text(r->CurrentTimecode()), "0:0:1:15");
  EXPECT_TRUE(EventLog::The().Events().empty());
  ASSERT_TRUE(SUCCEEDED(control->Stop()));

  auto custom = Ask<ITVRTimecodeRenderer>(renderer.Get(), IID_ITVRTimecodeRenderer);
  custom->SetCallback(&EventLog::Record);
  // Pause may succeed with S_FALSE, because no sample has reached the renderer yet, so the test
  // does not compare with S_OK.
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  // While paused the renderer holds the sample; its timecode comes at once.
  std::thread sender([&] { source->Pin()->Send(Mp4TimecodeSample(5, 30, 1, 60), 0); });
  EXPECT_TRUE(EventLog::The().WaitFor(1));
  EXPECT_EQ(Text(EventLog::The().Events().at(0).timecode), "0:0:2:0");
  // Stopping makes the renderer let go of the held sample, which lets the blocked Send return.
  // Joining before this would wait forever.
  ASSERT_TRUE(SUCCEEDED(control->Stop()));
  sender.join();
}

// 60000/1001 rounds to 60, and with drop-frame four labels are skipped at minute one, so count
// 3600 reads "0:1:0:4". Unlike the MP4 renderer's event, `second` comes from the sample's header,
// here 77.
TEST_F(TimecodeRendererGraph, RawRendererReadsTheRawHeader) {
  CRawTimecodeRenderer* r = nullptr;
  ASSERT_EQ(Build(MEDIATYPE_QRAWTimecode, MEDIASUBTYPE_QRAWMovie, &r), S_OK);
  auto custom = Ask<ICRawTimecodeRenderer>(renderer.Get(), IID_ICRawTimecodeRenderer);
  BasicTimecodeInfo info;
  info.timecodeFlags = 1;
  custom->SetTimecodeInfo(info);
  custom->SetCallback(&EventLog::Record);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(source->Pin()->Send(RawTimecodeSample(4, 60000, 1001, 77, 3600), 0), S_OK);
  ASSERT_EQ(source->Pin()->Send(RawTimecodeSample(5, 60000, 1001, 77, 3600), 1, true), S_OK);
  ASSERT_TRUE(EventLog::The().WaitFor(1));
  // WaitFor returns at the first event; the pause gives an unwanted event from the preroll sample
  // time to appear before the count is checked.
  std::this_thread::sleep_for(20ms);
  const auto events = EventLog::The().Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 4u);
  EXPECT_EQ(events[0].second, 77u);
  EXPECT_EQ(Text(events[0].timecode), "0:1:0:4");
}

// The cases vary major type and subtype separately, because a match in just one of them must still
// be refused.
TEST_F(TimecodeRendererGraph, OtherTypesAreRefusedAndThePinIsOnlyInput) {
  struct Case {
    bool raw;
    GUID major, sub;
  } cases[] = {
      {false, MEDIATYPE_QRAWTimecode, MEDIASUBTYPE_QRAWMovie},
      {false, MEDIATYPE_TVRTimecode, MEDIASUBTYPE_QRAWMovie},
      {true, MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode},
      {true, MEDIATYPE_Video, MEDIASUBTYPE_QRAWMovie},
  };
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    CUnknown* made = c.raw ? CRawTimecodeRenderer::CreateInstance(nullptr, &hr)
                           : TVRTimecodeRenderer::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ComPtr<IBaseFilter> base;
    // `base` holds the reference, so each filter is released at the end of its turn of the loop.
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, base.ReleaseAndGetVoidAddress()), S_OK);
    // These casts are not checked at run time; they rely on both renderer classes deriving from
    // CTimecodeRendererBase.
    auto* filter = static_cast<CTimecodeRendererBase*>(static_cast<CBaseFilter*>(made));
    EXPECT_EQ(filter->CheckMediaType(MediaType(c.major, c.sub)), E_INVALIDARG);
    EXPECT_EQ(filter->GetPin(1), nullptr);
    ASSERT_NE(filter->GetPin(0), nullptr);
    EXPECT_EQ(filter->GetPin(0)->Name(), std::u16string(u"Input"));
    Quality q;
    // Notify needs a sender: null gives E_POINTER, while a real filter is accepted.
    EXPECT_EQ(filter->GetPin(0)->Notify(nullptr, q), E_POINTER);
    EXPECT_EQ(filter->GetPin(0)->Notify(base.Get(), q), S_OK);
  }
  // A connection of another type is refused.
  TVRTimecodeRenderer* r = nullptr;
  EXPECT_NE(Build(MEDIATYPE_QRAWTimecode, MEDIASUBTYPE_QRAWMovie, &r), S_OK);
}
