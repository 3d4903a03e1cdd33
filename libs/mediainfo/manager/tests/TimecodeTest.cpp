// Frame counts as timecodes, cross-checked frame by frame against
// libavutil's timecode formatter.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

#include <cstdio>
#include <string>

#include "libs/mediainfo/manager/Timecode.h"

namespace hm = hlx::mediainfo;

namespace {

std::string Text(const hm::TimecodeFields& t) {
  char s[32];
  std::snprintf(s, sizeof s, "%02u:%02u:%02u%c%02u", unsigned{t.hours}, unsigned{t.minutes}, unsigned{t.seconds},
                t.dropFrame ? ';' : ':', unsigned{t.frames});
  return s;
}

std::string Ours(std::uint64_t count, std::uint32_t fps, std::uint32_t flags) {
  hm::TimecodeFields t;
  hm::FramesToTimecode(count, fps, flags, t);
  return Text(t);
}

}  // namespace

TEST(Timecode, KnownCounts) {
  EXPECT_EQ(Ours(4500, 30, 0), "00:02:30:00");
  EXPECT_EQ(Ours(1800, 30, hm::kTimecodeDropFrame), "00:01:00;02");
  EXPECT_EQ(Ours(17982, 30, hm::kTimecodeDropFrame), "00:10:00;00");
  EXPECT_EQ(Ours(3600, 60, hm::kTimecodeDropFrame), "00:01:00;04");  // 60 fps drops 4 numbers a minute
  EXPECT_EQ(Ours(1440, 24, hm::kTimecodeDropFrame), "00:01:00;02");  // any other rate drops 2
  EXPECT_EQ(Ours(1439, 24, hm::kTimecodeDropFrame), "00:00:59;23");
  EXPECT_EQ(Ours(7200, 120, hm::kTimecodeDropFrame), "00:01:00;08");
  const std::uint64_t thirtyHours = 30ull * 3600 * 25;
  EXPECT_EQ(Ours(thirtyHours, 25, hm::kTimecodeWrap24Hours), "06:00:00:00");
  EXPECT_EQ(Ours(thirtyHours, 25, 0), "30:00:00:00");
}

TEST(Timecode, ZeroRateWritesOnlyTheFlag) {
  hm::TimecodeFields t{9, 9, 9, 9, 9};
  hm::FramesToTimecode(1000, 0, hm::kTimecodeDropFrame, t);
  EXPECT_EQ(t.hours, 9);
  EXPECT_EQ(t.frames, 9);
  EXPECT_EQ(t.dropFrame, 1);
  hm::FramesToTimecode(1000, 0, 0, t);
  EXPECT_EQ(t.dropFrame, 0);
}

TEST(Timecode, ExtremeInputsStayDefined) {
  hm::TimecodeFields t;
  hm::FramesToTimecode(~std::uint64_t{0}, 1, hm::kTimecodeDropFrame, t);  // fewer frames a second than dropped
  hm::FramesToTimecode(~std::uint64_t{0}, 0xFFFFFFFF, hm::kTimecodeDropFrame, t);
  hm::FramesToTimecode(~std::uint64_t{0}, 0xFFFFFFFF, 0, t);
  EXPECT_LT(t.minutes, 60);
}

struct Rate {
  const char* name;
  int numerator, denominator;  // the clip's rate
  std::uint32_t framesPerSecond;  // the timecode's nominal rate
  bool dropFrame;
};

class TimecodeAgainstLibavutil : public ::testing::TestWithParam<Rate> {};

// Every frame of an hour (plus a minute) gives libavutil's text.
TEST_P(TimecodeAgainstLibavutil, EveryFrameOfAnHour) {
  const Rate& r = GetParam();
  AVTimecode tc;
  const int flags = r.dropFrame ? AV_TIMECODE_FLAG_DROPFRAME : 0;
  ASSERT_EQ(av_timecode_init(&tc, AVRational{r.numerator, r.denominator}, flags, 0, nullptr), 0);
  ASSERT_EQ(tc.fps, r.framesPerSecond);
  char theirs[AV_TIMECODE_STR_SIZE];
  const std::uint64_t frames = std::uint64_t{r.framesPerSecond} * 3660;
  std::uint64_t mismatches = 0;
  for (std::uint64_t n = 0; n < frames; ++n) {
    av_timecode_make_string(&tc, theirs, static_cast<int>(n));
    const std::string ours = Ours(n, r.framesPerSecond, r.dropFrame ? hm::kTimecodeDropFrame : 0);
    if (ours != theirs && ++mismatches <= 5) ADD_FAILURE() << "frame " << n << ": " << ours << " vs " << theirs;
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimecodeAgainstLibavutil,
                         ::testing::Values(Rate{"NonDrop23976", 24000, 1001, 24, false},
                                           Rate{"NonDrop25", 25, 1, 25, false},
                                           Rate{"NonDrop2997", 30000, 1001, 30, false},
                                           Rate{"NonDrop5994", 60000, 1001, 60, false},
                                           Rate{"Drop2997", 30000, 1001, 30, true},
                                           Rate{"Drop5994", 60000, 1001, 60, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// libavutil defines drop-frame counting only for multiples of 30 frames a
// second; at 23.976 and 25 it refuses the flag, so those rates are checked
// against the counting rule itself: two numbers skipped each minute but
// every tenth, and the counts continuous in between.
TEST(Timecode, DropFrameAt24And25FollowsTheTwoFrameRule) {
  AVTimecode tc;
  EXPECT_LT(av_timecode_init(&tc, AVRational{24000, 1001}, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr), 0);
  EXPECT_LT(av_timecode_init(&tc, AVRational{25, 1}, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr), 0);
  for (const std::uint32_t fps : {24u, 25u}) {
    hm::TimecodeFields previous;
    hm::FramesToTimecode(0, fps, hm::kTimecodeDropFrame, previous);
    std::uint64_t label = 0;  // the frame number the timecode spells, in nominal frames
    for (std::uint64_t n = 1; n < std::uint64_t{fps} * 3660; ++n) {
      hm::TimecodeFields t;
      hm::FramesToTimecode(n, fps, hm::kTimecodeDropFrame, t);
      const std::uint64_t spelled = ((std::uint64_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * fps + t.frames;
      const std::uint64_t step = spelled - label;
      const bool minuteStart = t.seconds == 0 && t.frames == 2 && t.minutes % 10 != 0;
      ASSERT_EQ(step, minuteStart ? 3u : 1u) << fps << " fps, frame " << n << ": " << Text(t);
      label = spelled;
      previous = t;
    }
  }
}
