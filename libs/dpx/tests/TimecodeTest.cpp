// Time codes from frame counts: every frame of a day against libavutil's
// own time-code texts, the packed BCD form with its flag bits, and the
// other operations of the value.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "libs/dpx/HLXSMPTE12MTimecode.h"

namespace {

// A time code sample is a 32-bit frame count, high byte first: 1800 gives 00 00 07 08.
std::vector<uint8_t> Sample(uint32_t count) {
  return {static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 8),
          static_cast<uint8_t>(count)};
}

// Byte 0 holds the frames, 1 the seconds, 2 the minutes and 3 the hours, two BCD digits each, with
// flags in the bits the tens digit doesn't need.
struct Packed {
  uint8_t b[4];
};

// Takes one count through conversion and packing. If Convert gives no time code, the four bytes
// stay zero and read as 00:00:00:00.
Packed Pack(const CTimecodeConverter& converter, uint32_t frameIndex, uint32_t count) {
  const std::vector<uint8_t> s = Sample(count);
  auto tc = converter.Convert(frameIndex, s.data(), s.size());
  Packed p{};
  if (tc) tc->GetPacked(p.b, nullptr, VPP::kAssignmentOwn);
  return p;
}

// The digits of the packed form as "hh:mm:ss:ff" (";" before the frames
// when the drop bit is set), the way libavutil writes them.
void Text(const Packed& p, char (&out)[12]) {
  auto two = [&out](int at, int tens, int units) {
    out[at] = static_cast<char>('0' + tens);
    out[at + 1] = static_cast<char>('0' + units);
  };
  // The masks drop the flag bits: the tens of hours and frames need two bits, those of minutes and
  // seconds three. A frames byte of 0x42 thus reads as 02.
  two(0, (p.b[3] >> 4) & 3, p.b[3] & 15);
  two(3, (p.b[2] >> 4) & 7, p.b[2] & 15);
  two(6, (p.b[1] >> 4) & 7, p.b[1] & 15);
  two(9, (p.b[0] >> 4) & 3, p.b[0] & 15);
  out[2] = out[5] = ':';
  out[8] = (p.b[0] & 0x40) != 0 ? ';' : ':';
  out[11] = '\0';
}

std::string Text(const Packed& p) {
  char out[12];
  Text(p, out);
  return out;
}

// One rate to walk through. The base is the nominal whole rate, so 29.97 has base 30.
struct DayCase {
  const char* name;
  int32_t rate, scale, drop, base;
  AVRational avRate;  // the rate libavutil counts at (frame pairs at 50 and 60)
  bool pairs;
  int fieldMarkByte;  // where the pair flag goes: 3 (25-frame form) or 1 (30-frame form); -1 none
};

class EveryFrameOfADay : public ::testing::TestWithParam<DayCase> {};

// Walks through a full day and compares the digits, the drop bit and the field mark of each count.
TEST_P(EveryFrameOfADay, MatchesLibavutilDigitForDigit) {
  const DayCase& c = GetParam();
  // The first sample is 0, an even count, so the first pair flag is 0 and the field mark falls on
  // odd counts.
  auto converter = CTimecodeConverter::Create(Sample(0), c.rate, c.scale, c.drop, c.base);
  ASSERT_NE(converter, nullptr);
  AVTimecode av{};
  ASSERT_EQ(av_timecode_init(&av, c.avRate, c.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr), 0);
  // Frames of the day at libavutil's rate: 24 hours of ten-minute blocks.
  const uint32_t perTen = c.drop ? 600u * av.fps - 18 : 600u * av.fps;
  const uint32_t dayCounts = 144u * perTen;
  char expected[AV_TIMECODE_STR_SIZE];
  // The walk stops after five mismatches, so an error that affects every frame doesn't print
  // millions of lines.
  int mismatches = 0;
  for (uint32_t n = 0; n < dayCounts && mismatches < 5; ++n) {
    // n = 0, 1, 2, 3 gives counts 0, 3, 4, 7: the first frame of even pairs and the second of odd
    // ones. Both frames of a pair carry the same digits, so libavutil is asked for n.
    const uint32_t count = c.pairs ? 2 * n + (n & 1) : n;  // both frames of a pair appear over the day
    // The count is also passed as the frame index, because the field mark depends on the index and
    // the digits on the sample.
    const Packed p = Pack(*converter, count, count);
    av_timecode_make_string(&av, expected, static_cast<int>(n));
    char got[12];
    Text(p, got);
    if (std::strcmp(got, expected) != 0) {
      ADD_FAILURE() << c.name << " count " << count << ": " << got << " vs " << expected;
      ++mismatches;
    }
    if (((p.b[0] & 0x40) != 0) != (c.drop != 0)) {
      ADD_FAILURE() << c.name << " drop bit at " << count;
      ++mismatches;
    }
    if (c.fieldMarkByte >= 0) {
      const bool mark = (p.b[c.fieldMarkByte] & 0x80) != 0;
      const int other = c.fieldMarkByte == 3 ? 1 : 3;
      // The mark must equal the lowest bit of the count, and the byte used by the other form must
      // have its top bit clear.
      if (mark != ((count & 1) != 0) || (p.b[other] & 0x80) != 0) {
        ADD_FAILURE() << c.name << " field mark at " << count;
        ++mismatches;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryFrameOfADay,
                         ::testing::Values(DayCase{"23.976", 24000, 1001, 0, 24, {24000, 1001}, false, -1},
                                           DayCase{"25", 25000, 1000, 0, 25, {25, 1}, false, -1},
                                           DayCase{"29.97DF", 30000, 1001, 1, 30, {30000, 1001}, false, -1},
                                           DayCase{"50", 50000, 1000, 0, 50, {25, 1}, true, 3},
                                           DayCase{"59.94DF", 60000, 1001, 1, 60, {30000, 1001}, true, 1}),
                         [](const auto& info) {
                           // gtest accepts letters, digits and underscores in these names, so
                           // 29.97DF becomes At29_97DF.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return "At" + n;
                         });

TEST(Timecode, NamedCountsAndTheirPackedBytes) {
  struct Case {
    int32_t rate, scale, drop, base;
    uint32_t count;
    const char* text;
  };
  // At 60 two counts share a number, so 3600 reads like 1800 at 30. At 100 and 120 four do: 399 /
  // 4 = 99, which is 3 seconds and 24 frames at 25. This keeps the frame number below 30, as the
  // tens digit has two bits and can't go beyond 3.
  const Case cases[] = {
      {30000, 1001, 1, 30, 1800, "00:01:00;02"},
      {30000, 1001, 1, 30, 17982, "00:10:00;00"},
      {30000, 1000, 0, 30, 1800, "00:01:00:00"},
      {60000, 1001, 1, 60, 3600, "00:01:00;02"},
      {30000, 1000, 0, 30, 2592000, "00:00:00:00"},  // 24 hours wrap
      // Quarter-rate counting keeps every digit valid BCD.
      {100000, 1000, 0, 100, 400, "00:00:04:00"},
      {100000, 1000, 0, 100, 399, "00:00:03:24"},
      {120000, 1000, 0, 120, 119, "00:00:00:29"},
  };
  for (const Case& c : cases) {
    auto converter = CTimecodeConverter::Create(Sample(0), c.rate, c.scale, c.drop, c.base);
    EXPECT_EQ(Text(Pack(*converter, 0, c.count)), c.text) << c.rate << " " << c.count;
  }
}

TEST(Timecode, PackedValueReadsAsHoursMinutesSecondsFrames) {
  VPP::HLXSMPTE12MTimecode tc;
  tc.hours = 12;
  tc.minutes = 34;
  tc.seconds = 56;
  tc.frames = 7;
  uint8_t b[4];
  tc.GetPacked(b, nullptr, VPP::kAssignment30Frame);
  // Decimal digits appear unchanged as hex digits: 56 seconds is 0x56. The drop flag adds 0x40 to
  // the frames byte, turning 0x07 into 0x47.
  EXPECT_EQ(b[0], 0x07);
  EXPECT_EQ(b[1], 0x56);
  EXPECT_EQ(b[2], 0x34);
  EXPECT_EQ(b[3], 0x12);
  tc.dropFrame = 1;
  tc.GetPacked(b, nullptr, VPP::kAssignment30Frame);
  EXPECT_EQ(b[0], 0x47);
}

// The flag is the lowest bit of the first sample at rates that count in pairs: 7 gives 1 and 8
// gives 0. At 30 there are no pairs, so 7 gives 0.
TEST(Timecode, FirstPairFlagComesFromTheFirstSampleAtHighRatesOnly) {
  EXPECT_EQ(CTimecodeConverter::Create(Sample(7), 50000, 1000, 0, 50)->FirstPairFlag(), 1);
  EXPECT_EQ(CTimecodeConverter::Create(Sample(8), 60000, 1001, 1, 60)->FirstPairFlag(), 0);
  EXPECT_EQ(CTimecodeConverter::Create(Sample(7), 30000, 1000, 0, 30)->FirstPairFlag(), 0);
  // With first pair flag 1 the field mark is set on even frame indexes.
  auto converter = CTimecodeConverter::Create(Sample(7), 50000, 1000, 0, 50);
  EXPECT_NE(Pack(*converter, 0, 7).b[3] & 0x80, 0);
  EXPECT_EQ(Pack(*converter, 1, 8).b[3] & 0x80, 0);
}

// A sample must be exactly four bytes and not null; otherwise the result is null instead of a time
// code of zero.
TEST(Timecode, SampleOfAnotherSizeGivesNoTimecode) {
  auto converter = CTimecodeConverter::Create(Sample(0), 30000, 1000, 0, 30);
  const uint8_t three[3] = {0, 0, 1};
  EXPECT_EQ(converter->Convert(0, three, 3), nullptr);
  EXPECT_EQ(converter->Convert(0, nullptr, 4), nullptr);
}

TEST(Timecode, ValueOperationsRoundTripFrameCounts) {
  struct Case {
    uint32_t fps;
    bool drop;
  };
  for (const Case c : {Case{30, true}, Case{30, false}, Case{25, false}, Case{60, true}, Case{50, false}}) {
    // 1799 and 1800 lie on either side of the first dropped numbers at 30, 17982 is ten minutes of
    // drop-frame and 107892 an hour. At 50 and 60 the odd 1799 comes back too, so the value also
    // keeps which frame of a pair it is.
    for (uint64_t n : {0ull, 1ull, 1799ull, 1800ull, 17982ull, 107892ull}) {
      VPP::HLXSMPTE12MTimecode tc;
      tc.dropFrame = c.drop;
      tc.SetFrameCount(n, c.fps);
      EXPECT_EQ(tc.GetFrameCount(c.fps, true), n) << c.fps << " " << n;
    }
  }
  VPP::HLXSMPTE12MTimecode tc;
  tc.dropFrame = 1;
  // SetValue returns 0 for a valid time, 1 for a number that drop-frame skips and 2 for a field
  // out of range. Minute 10 is valid at frame 0, because every tenth minute drops nothing.
  EXPECT_EQ(tc.SetValue(30, 0, 1, 0, 0), 1);  // a dropped number
  EXPECT_EQ(tc.SetValue(30, 0, 10, 0, 0), 0);
  EXPECT_EQ(tc.SetValue(30, 24, 0, 0, 0), 2);
  tc.SetValue(30, 0, 0, 59, 29);
  tc.Increment(30);
  EXPECT_EQ(tc.minutes, 1);
  EXPECT_EQ(tc.frames, 2);  // 00:00:59;29 + 1 = 00:01:00;02
  VPP::HLXSMPTE12MTimecode pair;
  // At 50 the first step moves to the second frame of the pair: it returns 1 and the frame number
  // stays. The second step returns 0 and moves on to the next number.
  EXPECT_EQ(pair.Increment(50), 1);
  EXPECT_EQ(pair.frames, 0);
  EXPECT_EQ(pair.Increment(50), 0);
  EXPECT_EQ(pair.frames, 1);
}

}  // namespace
