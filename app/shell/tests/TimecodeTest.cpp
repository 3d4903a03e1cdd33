// Timecode texts against libavutil's timecode formatter, every frame of ten
// hours, and the rules of the counting in one table.
#include "app/shell/common/HalvistaCommon.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

#include <string>

#include "platform/text/Text.h"

namespace {

std::string Text(std::uint32_t frame, bool drop, std::uint32_t rate, std::uint32_t scale) {
  return hlx::text::Utf16ToUtf8(HalvistaCommon::ConvertFrameToTimecodeText(frame, drop, rate, scale));
}
std::uint32_t Frame(const char16_t* text, bool drop, std::uint32_t rate, std::uint32_t scale) {
  return HalvistaCommon::ConvertTimecodeTextToFrame(text, drop, rate, scale);
}

struct Format {
  std::uint32_t rate;
  std::uint32_t scale;
  bool drop;
};

class TimecodeAgainstLibavutil : public ::testing::TestWithParam<Format> {};

TEST_P(TimecodeAgainstLibavutil, EveryFrameOfTenHoursMatchesAndReadsBack) {
  const Format f = GetParam();
  AVTimecode tc{};
  ASSERT_EQ(av_timecode_init(&tc, AVRational{static_cast<int>(f.rate), static_cast<int>(f.scale)},
                             f.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr),
            0);
  const std::uint32_t frames = tc.fps * 36000u - (f.drop ? 36000u / 60u * 9u / 10u * (tc.fps / 15u) : 0u);
  char expected[AV_TIMECODE_STR_SIZE];
  int mismatches = 0;
  for (std::uint32_t n = 0; n < frames && mismatches < 5; ++n) {
    av_timecode_make_string(&tc, expected, static_cast<int>(n));
    // libavutil marks drop-frame counting with ';' before the frames.
    for (char* c = expected; *c; ++c)
      if (*c == ';') *c = ':';
    const std::u16string ours = HalvistaCommon::ConvertFrameToTimecodeText(n, f.drop, f.rate, f.scale);
    if (hlx::text::Utf16ToUtf8(ours) != expected) {
      ADD_FAILURE() << "frame " << n << ": " << hlx::text::Utf16ToUtf8(ours) << " against " << expected;
      ++mismatches;
    }
    const std::uint32_t back = HalvistaCommon::ConvertTimecodeTextToFrame(ours, f.drop, f.rate, f.scale);
    if (back != n) {
      ADD_FAILURE() << "frame " << n << " reads back as " << back;
      ++mismatches;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, TimecodeAgainstLibavutil,
                         ::testing::Values(Format{25, 1, false}, Format{30000, 1001, true}, Format{60000, 1001, true},
                                           Format{59940, 1000, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) + "_" + std::to_string(info.param.scale) +
                                  (info.param.drop ? "_DF" : "");
                         });

TEST(Timecode, FramesToTexts) {
  struct Case {
    std::uint32_t frame;
    bool drop;
    std::uint32_t rate;
    std::uint32_t scale;
    const char* text;
  };
  const Case cases[] = {
      {90061, false, 25, 1, "01:00:02:11"},
      {1799, true, 30000, 1001, "00:00:59:29"},
      {1800, true, 30000, 1001, "00:01:00:02"},
      {1801, true, 30000, 1001, "00:01:00:03"},
      {17982, true, 30000, 1001, "00:10:00:00"},
      {3600, true, 60000, 1001, "00:01:00:04"},
      {2073600, false, 24, 1, "24:00:00:00"},  // hours are not wrapped
      // The nominal rate is rounded: 23.976 counts 24 frames a second,
      // 59.94 counts 60.
      {24, false, 23976, 1000, "00:00:01:00"},
      {60, false, 59940, 1000, "00:00:01:00"},
      // Drop-frame counting exists only for multiples of 30: at 25 and 24
      // the flag changes nothing.
      {1500, true, 25, 1, "00:01:00:00"},
      {1440, true, 24000, 1001, "00:01:00:00"},
      // 120 frames a second drop eight numbers.
      {7200, true, 120, 1, "00:01:00:08"},
      {0, false, 25, 1, "00:00:00:00"},
      // Any other scale, or a rate that rounds to nothing, gives no text.
      {100, false, 25, 2, ""},
      {100, false, 400, 1000, ""},
      {100, false, 0, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.frame, c.drop, c.rate, c.scale), c.text)
        << c.frame << " at " << c.rate << "/" << c.scale << (c.drop ? " DF" : "");
}

TEST(Timecode, TextsToFrames) {
  struct Case {
    const char16_t* text;
    bool drop;
    std::uint32_t rate;
    std::uint32_t scale;
    std::uint32_t frame;
  };
  const Case cases[] = {
      {u"01:00:02:11", false, 25, 1, 90061},
      {u"00:01:00:02", true, 30000, 1001, 1800},
      {u"00:10:00:00", true, 30000, 1001, 17982},
      {u"5", false, 25, 1, 5 * 3600 * 25},
      {u"::12", false, 25, 1, 12 * 3600 * 25},  // runs of ':' count as one: 12 is the hours
      {u"1:2", false, 25, 1, 3600 * 25 + 2 * 60 * 25},
      {u" +1: 2x:3:4", false, 25, 1, 3600 * 25 + 2 * 60 * 25 + 3 * 25 + 4},
      {u"a:b:c:d", false, 25, 1, 0},
      {u"", false, 25, 1, 0},
      {u":::", true, 30000, 1001, 0},
      {u"00:00:00:07:99", false, 25, 1, 7},  // a fifth field is ignored
      // Without a rate every text is 0, with or without drop frame.
      {u"01:02:03:04", false, 25, 7, 0},
      {u"01:02:03:04", true, 30, 7, 0},
      // A negative field wraps as 32-bit arithmetic.
      {u"00:00:00:-1", false, 25, 1, 0xFFFFFFFFu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Frame(c.text, c.drop, c.rate, c.scale), c.frame) << hlx::text::Utf16ToUtf8(c.text);
}

}  // namespace
