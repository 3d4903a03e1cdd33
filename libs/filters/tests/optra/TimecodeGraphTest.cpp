// The timecode renderers at the end of the parsers' timecode pins: an MP4
// clip that Debian's ffmpeg made with a timecode track (one sample for the
// whole clip), judged against ffprobe's timecode tag, and a KRX clip of the
// fixture writer.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/filters/TVRTimecodeRenderer.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/Mp4TestClips.h"
#include "libs/filters/tests/rawdev/RawDevFixtures.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

using namespace tvrflts;
using namespace tvrflts::graphtest;
using namespace tvrflts::testclips;
using tvrflts::rawtest::KrxClip;

namespace {

// One event list for the whole process. The renderers are given Record as a plain static function,
// so it finds its list through The(). The mutex is needed because events arrive while the test
// thread is polling Take.
struct Events {
  std::mutex lock;
  std::vector<TimecodeRenderEvent> list;
  static Events& The() {
    static Events e;
    return e;
  }
  static void Record(TimecodeNotifyWindow, TimecodeRenderEvent event) {
    std::lock_guard hold(The().lock);
    The().list.push_back(event);
  }
  // The events in order; the first frame of a run is reported twice (at
  // once while the graph pauses, then at its time), so repeats of one
  // sample number are left out.
  std::vector<TimecodeRenderEvent> Take() {
    // Copies under the lock and leaves the list as it was, so a test can poll again and again.
    // Only neighbours are compared: sample numbers 0, 0, 1, 2 give three events, but 0, 1, 0 also
    // stays at three.
    std::lock_guard hold(lock);
    std::vector<TimecodeRenderEvent> out;
    for (const TimecodeRenderEvent& e : list)
      if (out.empty() || out.back().first != e.first) out.push_back(e);
    return out;
  }
  void Clear() {
    std::lock_guard hold(lock);
    list.clear();
  }
};

// A timecode label cut down to the four numbers the tests compare; all four must match for two
// labels to be equal.
struct Hmsf {
  int h = 0, m = 0, s = 0, f = 0;
  bool operator==(const Hmsf&) const = default;
};

Hmsf Of(const TimecodeInfoEX& t) { return {t.hours, t.minutes, t.seconds, t.frames}; }

// "hh:mm:ss;ff" (or with ':').
Hmsf Parse(const std::string& text) {
  // Fields are read by fixed position and the separators are not looked at: "00:59:59;28" gives 0,
  // 59, 59, 28. Text shorter than 11 characters gives all zeros, and a field without a leading
  // number makes std::stoi throw.
  Hmsf v;
  if (text.size() >= 11) {
    v.h = std::stoi(text.substr(0, 2));
    v.m = std::stoi(text.substr(3, 2));
    v.s = std::stoi(text.substr(6, 2));
    v.f = std::stoi(text.substr(9, 2));
  }
  return v;
}

// The next label of 29.97 drop-frame counting.
Hmsf Next(Hmsf t) {
  // Carries from frames up to hours and returns as soon as a field does not overflow. Hours are
  // not wrapped at 24, which the short clips here do not reach.
  if (++t.f < 30) return t;
  t.f = 0;
  if (++t.s < 60) return t;
  t.s = 0;
  if (++t.m == 60) {
    t.m = 0;
    ++t.h;
  }
  // Reached only when a new minute has begun. Frame numbers 0 and 1 are left out unless the minute
  // is a multiple of ten: 00:00:59;29 is followed by 00:01:00;02, but 00:59:59;29 by 01:00:00;00,
  // since m is already back at 0 here.
  if (t.m % 10 != 0) t.f = 2;
  return t;
}

// Returns the clip's path, or an empty string on failure. The start label lies two frames before
// the hour, so the eight frames cross it. A failing command or marking step fills *error; a
// missing work folder leaves it untouched.
std::string MakeTimecodeClip(std::string* error) {
  std::string folder;
  if (!hlx::fs::GetWorkFolder(folder)) return {};
  const std::string path = folder + "/timecode5959.MP4";
  bool ok = false;
  const std::string out = tv::RunCommand(
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=128x64:rate=30000/1001 -frames:v 8 -c:v libx264 "
      "-pix_fmt yuv420p -timecode '00:59:59;28' -video_track_timescale 30000 -movflags +faststart -f mp4 " +
          Quote(path) + " 2>&1",
      &ok);
  // The command sends its error stream to its output, so the captured text is ffmpeg's own
  // message.
  if (!ok) {
    *error = out;
    return {};
  }
  // The steps run in this order on the finished file and stop at the first that fails. The size
  // given here repeats the 128x64 of the ffmpeg command, so change both together.
  if (!tv::MarkAsMakersFile(path) || !tv::EnableEveryTrack(path) || !tv::AppendMakerBox(path, 128, 64)) {
    *error = "cannot mark the clip as the maker's";
    return {};
  }
  return path;
}

class TimecodePlayback : public GraphFixture {
 protected:
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  // The list outlives each test; without clearing, the events of an earlier test would be counted
  // in the next one.
  void SetUp() override { Events::The().Clear(); }
  void TearDown() override { ReleaseGraph(); }
};

TEST_F(TimecodePlayback, Mp4ClipStartsAtFfprobesTimecodeAndCountsOn) {
  if (!tv::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  std::string error;
  const std::string path = MakeTimecodeClip(&error);
  ASSERT_FALSE(path.empty()) << error;
  // The track has one sample; ffprobe's tag is where it starts.
  EXPECT_EQ(tv::RunCommand("ffprobe -v error -select_streams d -show_entries stream=nb_frames -of csv=p=0 " +
                           Quote(path)),
            "1\n");
  std::string tag = tv::RunCommand("ffprobe -v error -show_entries stream_tags=timecode -of csv=p=0 " + Quote(path));
  // ffprobe can print the tag for more than one stream, one per line; the first line is kept.
  tag = tag.substr(0, tag.find('\n'));
  ASSERT_EQ(tag, "00:59:59;28");

  MakeGraph(COINIT_MULTITHREADED);
  ComPtr<IBaseFilter> parser = AddFilter(TVRParseFilter::CreateInstance, u"parser");
  auto source = Ask<IFileSourceFilter>(parser.Get(), IID_IFileSourceFilter);
  ASSERT_EQ(source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr), S_OK);
  TVRTimecodeRenderer* renderer = nullptr;
  ComPtr<IBaseFilter> base = AddFilter(u"timecode", &renderer);
  auto custom = Ask<ITVRTimecodeRenderer>(base.Get(), IID_ITVRTimecodeRenderer);
  auto parserCustom = Ask<ITVRParserFilter>(parser.Get(), IID_ITVRParserFilter);
  BasicTimecodeInfo info;
  ASSERT_EQ(parserCustom->GetTimecodeInfo(&info), S_OK);
  EXPECT_EQ(info.timecodeFlags & 1, 1u);
  custom->SetNotifyWindow(nullptr, 40807);
  // The renderer gets the parser's timecode information and the callback before the graph runs, so
  // that the first event is already recorded and labelled.
  custom->SetTimecodeInfo(info);
  custom->SetCallback(&Events::Record);
  renderer->SetSyncSource(nullptr);
  Connect(parser.Get(), 2, base.Get());
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Waits at most 500 x 10 ms, about five seconds, for eight different sample numbers. Running out
  // of time is not reported here but by the size check below.
  for (int i = 0; i < 500 && Events::The().Take().size() < 8; ++i) std::this_thread::sleep_for(10ms);
  const std::vector<TimecodeRenderEvent> events = Events::The().Take();
  ASSERT_EQ(events.size(), 8u);
  Hmsf expected = Parse(tag);
  for (std::size_t k = 0; k < events.size(); ++k) {
    EXPECT_EQ(events[k].first, k);
    EXPECT_TRUE(Of(events[k].timecode) == expected)
        << k << ": " << int(events[k].timecode.hours) << ":" << int(events[k].timecode.minutes) << ":"
        << int(events[k].timecode.seconds) << ":" << int(events[k].timecode.frames);
    // Counted on from ffprobe's tag, not from the last event, so one wrong label does not shift
    // the expectations after it.
    expected = Next(expected);
  }
  // 00:59:59;28, ;29, then the hour: no labels skipped at minute 0.
  EXPECT_TRUE(Of(events[2].timecode) == (Hmsf{1, 0, 0, 0}));
}

TEST_F(TimecodePlayback, RawRendererOnAKrxClip) {
  if (!rawdevtest::SdkReady()) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
  rawtest::TempFolder folder;
  KrxClip clip;
  clip.frames = clip.metadataSamples = 5;
  // 59 x 30 + 28 = 1798; no labels are dropped within the first minute, so the plain product
  // holds.
  clip.firstTimecode = 1798;  // 00:00:59;28
  const std::u16string path = rawtest::WriteClip(folder, clip, "CLIP0002.KRX");
  ASSERT_FALSE(path.empty());
  MakeGraph(COINIT_MULTITHREADED);
  ComPtr<IBaseFilter> parserBase = AddFilter(CRawParseFilter::CreateInstance, u"parser");
  auto parser = Ask<ICRawParserFilter>(parserBase.Get(), IID_ICRawParserFilter);
  ASSERT_EQ(parser->LoadClip(path.c_str(), rawdevtest::TheSdk().table), S_OK);
  BasicTimecodeInfo info;
  ASSERT_EQ(parser->GetTimecodeInfo(&info), S_OK);
  CRawTimecodeRenderer* renderer = nullptr;
  ComPtr<IBaseFilter> base = AddFilter(u"timecode", &renderer);
  auto custom = Ask<ICRawTimecodeRenderer>(base.Get(), IID_ICRawTimecodeRenderer);
  custom->SetTimecodeInfo(info);
  custom->SetCallback(&Events::Record);
  renderer->SetSyncSource(nullptr);
  Connect(parserBase.Get(), 2, base.Get());
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  for (int i = 0; i < 500 && Events::The().Take().size() < 5; ++i) std::this_thread::sleep_for(10ms);
  const std::vector<TimecodeRenderEvent> events = Events::The().Take();
  ASSERT_EQ(events.size(), 5u);
  // Written out by hand instead of through Next. The third frame enters minute 1, which is no
  // multiple of ten, so ;29 is followed by ;02: the opposite case to the hour change in the MP4
  // test.
  const Hmsf expected[] = {{0, 0, 59, 28}, {0, 0, 59, 29}, {0, 1, 0, 2}, {0, 1, 0, 3}, {0, 1, 0, 4}};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(events[k].first, k);
    EXPECT_EQ(events[k].second, 5u);  // the clip's frame count
    EXPECT_TRUE(Of(events[k].timecode) == expected[k]) << k << ": " << int(events[k].timecode.seconds) << ";"
                                                       << int(events[k].timecode.frames);
  }
}

}  // namespace
