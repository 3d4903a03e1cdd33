/*
 * Checks that changing the colour description of an H.264 SPS leaves the rest of it alone. A small
 * bit writer builds SPS units from a set of options, UpdateSPS or CH264 writes them anew, and
 * CH264 parses the result for comparison. SPS fields have variable length and no markers, so a
 * lost or extra bit shifts what follows, and checks on late fields also cover the earlier ones.
 * Further tests deal with escape bytes, short buffers, other unit types and damaged input.
 */
#include "libs/mp4mux/tracks/H264SPSUpdater.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"

namespace {

using H264SPSUpdater::CH264;

// Builds RBSP bits for test SPSs, then adds emulation prevention.
class BitBuilder {
 public:
  // Appends the low bits of value, highest first. A count of 0 appends nothing, which ue relies on
  // for the value 0.
  BitBuilder& u(uint64_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) bits_.push_back(((value >> i) & 1u) != 0);
    return *this;
  }
  // Exp-Golomb code: value + 1 in binary, behind as many zeros as it has digits after the first.
  // For 3 the code is 4, binary 100, so 00100 is written. The 64-bit sum keeps the largest 32-bit
  // value from wrapping to 0.
  BitBuilder& ue(uint32_t value) {
    uint64_t code = uint64_t{value} + 1;
    uint32_t length = 0;
    while ((code >> (length + 1)) != 0) ++length;
    return u(0, length).u(code, length + 1);
  }
  // Maps signed values to unsigned ones, positive to odd and the rest to even: 2 becomes 3, -8
  // becomes 16 and 0 stays 0.
  BitBuilder& se(int32_t value) { return ue(value > 0 ? 2 * value - 1 : -2 * value); }
  // Appends the stop bit and returns the NAL unit with its escapes.
  std::vector<uint8_t> Finish(bool stopBit = true) {
    if (stopBit) u(1, 1);
    while (bits_.size() % 8 != 0) bits_.push_back(false);
    std::vector<uint8_t> rbsp;
    for (size_t i = 0; i < bits_.size(); i += 8) {
      uint8_t byte = 0;
      // The padding above made the bit count a multiple of 8, so reading eight bits never runs
      // past the end.
      for (size_t b = 0; b < 8; ++b) byte = static_cast<uint8_t>(byte << 1 | (bits_[i + b] ? 1 : 0));
      rbsp.push_back(byte);
    }
    std::vector<uint8_t> nal;
    int zeros = 0;
    for (uint8_t byte : rbsp) {
      // Two zero bytes followed by 0 to 3 could be taken for a start code or an escape, so a 3
      // goes in between: 00 00 01 becomes 00 00 03 01.
      if (zeros >= 2 && byte <= 3) {
        nal.push_back(3);
        // The inserted 3 ends the run. The byte itself is counted afterwards, so four zeros become
        // 00 00 03 00 00.
        zeros = 0;
      }
      nal.push_back(byte);
      zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
  }

 private:
  std::vector<bool> bits_;
};

// The defaults describe a plain baseline SPS without VUI. The timing, colour and hrd parts lie
// inside the VUI and have no effect unless vui is set too.
struct SpsOptions {
  uint32_t profile = 66;
  bool vui = false;
  bool timing = false;
  uint32_t numUnitsInTick = 1001;
  // A frame lasts two ticks in H.264, so 60000 / (2 * 1001) is about 29.97 frames per second.
  uint32_t timeScale = 60000;
  bool colour = false;
  uint32_t primaries = 1, transfer = 1, matrix = 1, fullRange = 0;
  bool hrd = false;
  uint32_t cpbCount = 1;
  uint32_t pocType = 0;
  uint32_t pocCycle = 0;
  bool scaling = false;
};

// An SPS for 64 x 48 pictures with the chosen parts.
std::vector<uint8_t> BuildSps(const SpsOptions& o, bool stopBit = true) {
  BitBuilder b;
  // Unit header 0x67 (an SPS), profile, constraint bits, level 30 and SPS id 0.
  b.u(0x67, 8).u(o.profile, 8).u(0, 4).u(0, 4).u(30, 8).ue(0);
  // The chroma format, bit depths and scaling lists exist only in the high profiles. Writing them
  // for profile 66 would shift the fields behind them.
  if (o.profile == 100) {
    b.ue(1).ue(0).ue(0).u(0, 1).u(o.scaling ? 1 : 0, 1);
    if (o.scaling) {
      for (int i = 0; i < 8; ++i) {
        if (i == 0) {
          b.u(1, 1);
          // List entries are coded as differences, starting from 8. The first adds 8 and the other
          // 15 add 1 each, so the list ends at 31.
          for (int j = 0; j < 16; ++j) b.se(j == 0 ? 8 : 1);  // 16, 17, 18, ...
        } else if (i == 6) {
          // 8 - 8 = 0 as the first entry doesn't mean a zero weight but selects the default list,
          // and no more entries follow.
          b.u(1, 1).se(-8);  // the default 8x8 list
        } else {
          b.u(0, 1);
        }
      }
    }
  }
  b.ue(0).ue(o.pocType);
  if (o.pocType == 0) b.ue(2);
  if (o.pocType == 1) {
    b.u(0, 1).se(-1).se(2).ue(o.pocCycle);
    // The offsets run from -3 upwards, so negative, zero and positive codes all occur when the
    // cycle is long enough.
    for (uint32_t i = 0; i < o.pocCycle; ++i) b.se(static_cast<int32_t>(i) - 3);
  }
  // The size is stored in macroblocks minus one: 3 gives 4 * 16 = 64 across, 2 gives 3 * 16 = 48
  // down.
  b.ue(1).u(0, 1).ue(3).ue(2).u(1, 1).u(1, 1).u(0, 1);
  b.u(o.vui ? 1 : 0, 1);
  if (o.vui) {
    b.u(1, 1).u(1, 8);  // aspect ratio 1:1
    b.u(0, 1);          // no overscan info
    b.u(o.colour ? 1 : 0, 1);
    if (o.colour) b.u(5, 3).u(o.fullRange, 1).u(1, 1).u(o.primaries, 8).u(o.transfer, 8).u(o.matrix, 8);
    b.u(0, 1);
    b.u(o.timing ? 1 : 0, 1);
    if (o.timing) b.u(o.numUnitsInTick, 32).u(o.timeScale, 32).u(1, 1);
    b.u(o.hrd ? 1 : 0, 1);
    if (o.hrd) {
      b.ue(o.cpbCount - 1).u(4, 4).u(6, 4);
      // Each entry has its own rate and size and an alternating flag, so mixed-up or skipped
      // entries don't go unnoticed.
      for (uint32_t i = 0; i < o.cpbCount; ++i) b.ue(1000 + i).ue(2000 + i).u(i & 1, 1);
      b.u(23, 5).u(23, 5).u(23, 5).u(24, 5);
    }
    b.u(0, 1);               // no VCL HRD
    // This flag is present only if there is an HRD. An extra bit here would shift the rest.
    if (o.hrd) b.u(0, 1);    // low_delay_hrd_flag
    b.u(0, 1);               // pic_struct_present_flag
    // The restriction block ends the VUI, and its last value, 4, is max_dec_frame_buffering. It
    // can be read correctly only if the fields before it were.
    b.u(1, 1).u(1, 1).ue(2).ue(1).ue(16).ue(16).ue(2).ue(4);
  }
  return b.Finish(stopBit);
}

// A failed parse is reported but doesn't stop the test, and the object is returned in either case.
std::unique_ptr<CH264> Parsed(const std::vector<uint8_t>& nal) {
  auto h = std::make_unique<CH264>();
  EXPECT_TRUE(h->ParseNAL(nal.data(), nal.size()));
  return h;
}

TEST(SPSUpdater, WantedDescriptionComesBackByteForByte) {
  SpsOptions o;
  o.vui = o.colour = true;
  o.primaries = 9;
  o.transfer = 16;
  o.matrix = 9;
  o.fullRange = 1;
  std::vector<uint8_t> sps = BuildSps(o);
  sps.push_back(0);  // trailing zeros are kept as they are
  sps.push_back(0);
  tracks_test::DebugCapture capture;
  std::vector<uint8_t> out;
  // The values are given as primaries, transfer, matrix and full range, and equal those in the
  // input, so nothing has to be written.
  ASSERT_TRUE(UpdateSPS(sps.data(), sps.size(), 9, 16, 9, 1, out));
  EXPECT_EQ(out, sps);
  EXPECT_NE(capture.Text().find("No need to update SPS \n"), std::string::npos);
}

TEST(SPSUpdater, SpsWithoutVuiGainsOnlyTheSignalTypeAndColour) {
  std::vector<uint8_t> sps = BuildSps(SpsOptions{});
  tracks_test::DebugCapture capture;
  std::vector<uint8_t> out;
  ASSERT_TRUE(UpdateSPS(sps.data(), sps.size(), 1, 1, 1, 0, out));
  EXPECT_NE(capture.Text().find("Need to update SPS \n"), std::string::npos);
  auto h = Parsed(out);
  EXPECT_EQ(h->vui_parameters_present_flag, 1u);
  EXPECT_EQ(h->video_signal_type_present_flag, 1u);
  EXPECT_EQ(h->colour_description_present_flag, 1u);
  // The input had no signal type, so the format becomes 5, unspecified.
  EXPECT_EQ(h->video_format, 5u);
  EXPECT_EQ(h->video_full_range_flag, 0u);
  EXPECT_EQ(h->colour_primaries, 1u);
  EXPECT_EQ(h->aspect_ratio_info_present_flag, 0u);
  EXPECT_EQ(h->timing_info_present_flag, 0u);
  EXPECT_EQ(h->bitstream_restriction_flag, 0u);
  EXPECT_EQ(h->pic_width_in_mbs_minus1, 3u);
  EXPECT_EQ(h->pic_height_in_map_units_minus1, 2u);
}

// Every field but the signal type and colour survives a rewrite.
class RewriteKeepsFields : public ::testing::TestWithParam<SpsOptions> {};

TEST_P(RewriteKeepsFields, OnlyTheColourFieldsChange) {
  std::vector<uint8_t> sps = BuildSps(GetParam());
  auto before = Parsed(sps);
  std::vector<uint8_t> out;
  // None of the layouts has these colour values, so each one takes the rewriting path and not the
  // unchanged copy.
  ASSERT_TRUE(UpdateSPS(sps.data(), sps.size(), 9, 18, 9, 1, out));
  auto after = Parsed(out);
  EXPECT_EQ(after->colour_primaries, 9u);
  EXPECT_EQ(after->transfer_characteristics, 18u);
  EXPECT_EQ(after->matrix_coefficients, 9u);
  EXPECT_EQ(after->video_full_range_flag, 1u);
  // Put the wanted values back and the two parses must agree everywhere.
  after->video_signal_type_present_flag = before->video_signal_type_present_flag;
  after->colour_description_present_flag = before->colour_description_present_flag;
  after->video_format = before->video_format;
  after->video_full_range_flag = before->video_full_range_flag;
  after->colour_primaries = before->colour_primaries;
  after->transfer_characteristics = before->transfer_characteristics;
  after->matrix_coefficients = before->matrix_coefficients;
  // For inputs without VUI this sets the flag back to 0, so the VUI added by the update is left
  // out when written again.
  after->vui_parameters_present_flag = before->vui_parameters_present_flag;
  // The extra room lets both writes succeed. The written lengths then trim the buffers, so spare
  // bytes don't enter the comparison.
  std::vector<uint8_t> a(out.size() + 128);
  std::vector<uint8_t> b(sps.size() + 256);
  uint64_t na = 0;
  uint64_t nb = 0;
  ASSERT_TRUE(after->WriteSPS(a.data(), a.size(), &na));
  ASSERT_TRUE(before->WriteSPS(b.data(), b.size(), &nb));
  a.resize(na);
  b.resize(nb);
  EXPECT_EQ(a, b);
  // These fields are also compared directly, because they reach the written bytes only when their
  // part of the SPS is present.
  EXPECT_EQ(after->num_units_in_tick, before->num_units_in_tick);
  EXPECT_EQ(after->time_scale, before->time_scale);
  EXPECT_EQ(after->fixed_frame_rate_flag, before->fixed_frame_rate_flag);
  EXPECT_EQ(after->nal_hrd.cpb_cnt_minus1, before->nal_hrd.cpb_cnt_minus1);
}

SpsOptions WithTiming() {
  SpsOptions o;
  o.vui = o.timing = true;
  return o;
}
SpsOptions WithHrd() {
  SpsOptions o;
  o.vui = o.timing = o.hrd = true;
  // 32 is the largest count accepted; DamagedSpsIsRefused tries 33.
  o.cpbCount = 32;
  return o;
}
SpsOptions HighWithScaling() {
  SpsOptions o;
  o.profile = 100;
  o.scaling = true;
  o.vui = o.colour = true;
  return o;
}
SpsOptions PocCycle() {
  SpsOptions o;
  o.pocType = 1;
  // The longest cycle accepted, as 256 is refused below.
  o.pocCycle = 255;
  return o;
}

INSTANTIATE_TEST_SUITE_P(Layouts, RewriteKeepsFields,
                         ::testing::Values(SpsOptions{}, WithTiming(), WithHrd(), HighWithScaling(), PocCycle()),
                         [](const auto& info) {
                           // Test names must be unique and made of letters, digits and
                           // underscores. WithHrd gives Profile66_Timing_Hrd and PocCycle gives
                           // Profile66_PocType1.
                           const SpsOptions& o = info.param;
                           return "Profile" + std::to_string(o.profile) + (o.timing ? "_Timing" : "") +
                                  (o.hrd ? "_Hrd" : "") + (o.colour ? "_Colour" : "") + (o.scaling ? "_Scaling" : "") +
                                  (o.pocType != 0 ? "_PocType" + std::to_string(o.pocType) : "");
                         });

TEST(SPSUpdater, UnchangedRewriteReproducesTheInput) {
  for (SpsOptions o : {SpsOptions{}, WithTiming(), WithHrd(), PocCycle()}) {
    std::vector<uint8_t> sps = BuildSps(o);
    auto h = Parsed(sps);
    // The buffer is larger than the input, so the equality below also shows that the written
    // length is right.
    std::vector<uint8_t> out(sps.size() + 128);
    uint64_t written = 0;
    ASSERT_TRUE(h->WriteSPS(out.data(), out.size(), &written));
    out.resize(written);
    EXPECT_EQ(out, sps);
  }
}

TEST(SPSUpdater, ScalingListsKeepTheirValues) {
  std::vector<uint8_t> sps = BuildSps(HighWithScaling());
  auto h = Parsed(sps);
  EXPECT_EQ(h->scaling_list[0][0], 16);
  EXPECT_EQ(h->scaling_list[0][15], 31);
  EXPECT_EQ(h->use_default_scaling_matrix_flag[6], 1u);
  std::vector<uint8_t> out;
  ASSERT_TRUE(UpdateSPS(sps.data(), sps.size(), 9, 16, 9, 1, out));
  auto after = Parsed(out);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(after->scaling_list[0][j], h->scaling_list[0][j]);
  EXPECT_EQ(after->use_default_scaling_matrix_flag[6], 1u);
  // A list that was absent must stay absent and not be written out with values.
  EXPECT_EQ(after->seq_scaling_list_present_flag[1], 0u);
}

TEST(SPSUpdater, ZeroRunsInTheOutputAreEscaped) {
  // A tick of 0 and a time scale of 1 put 63 zero bits in a row.
  SpsOptions o = WithTiming();
  o.numUnitsInTick = 0;
  o.timeScale = 1;
  std::vector<uint8_t> sps = BuildSps(o);
  std::vector<uint8_t> out;
  ASSERT_TRUE(UpdateSPS(sps.data(), sps.size(), 9, 16, 9, 0, out));
  bool escaped = false;
  for (size_t i = 2; i < out.size(); ++i) {
    // After two zero bytes the next one has to be an escape, since no lower value or start code
    // may appear inside a unit.
    if (out[i - 2] == 0 && out[i - 1] == 0) {
      EXPECT_EQ(out[i], 3) << "at " << i;
      escaped = true;
    }
  }
  // Without this the loop would also pass if the output had no zero run at all.
  EXPECT_TRUE(escaped);
  auto after = Parsed(out);
  EXPECT_EQ(after->num_units_in_tick, 0u);
  EXPECT_EQ(after->time_scale, 1u);
  // A field behind the long zero run, so it is right only if the escapes were taken out again
  // exactly.
  EXPECT_EQ(after->max_dec_frame_buffering, 4u);
}

TEST(SPSUpdater, TooSmallBufferFailsTheWrite) {
  std::vector<uint8_t> sps = BuildSps(WithTiming());
  auto h = Parsed(sps);
  tracks_test::DebugCapture capture;
  std::vector<uint8_t> out(4);
  // Starts at 99 so that the 0 checked below must come from the failed call.
  uint64_t written = 99;
  EXPECT_FALSE(h->WriteSPS(out.data(), out.size(), &written));
  EXPECT_EQ(written, 0u);
  EXPECT_NE(capture.Text().find("UpdateSPS Error : (257) not enough buffer 1\n"), std::string::npos)
      << capture.Text();
}

TEST(SPSUpdater, EscapesNeverWritePastTheBuffer) {
  // Long zero runs make the writer add escape bytes as it goes; for every
  // capacity the bytes behind the buffer stay untouched.
  SpsOptions o = WithTiming();
  o.numUnitsInTick = 0;
  o.timeScale = 1;
  auto h = Parsed(BuildSps(o));
  tracks_test::DebugCapture capture;
  std::vector<uint8_t> whole(64);
  uint64_t full = 0;
  ASSERT_TRUE(h->WriteSPS(whole.data(), whole.size(), &full));
  // Tries each capacity up to the exact size, so the space runs out once at each output byte,
  // escapes included.
  for (uint64_t capacity = 0; capacity <= full; ++capacity) {
    SCOPED_TRACE(capacity);
    // The 16 bytes behind the stated capacity act as a guard area with a known value.
    std::vector<uint8_t> buffer(capacity + 16, 0xAA);
    uint64_t written = 0;
    const bool ok = h->WriteSPS(buffer.data(), capacity, &written);
    EXPECT_EQ(ok, capacity == full);
    for (uint64_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAA) << "byte " << i;
  }
}

TEST(SPSUpdater, OtherUnitsAreNotWritten) {
  // The low five bits of 0x68 are 8, a PPS. Parsing accepts it, but there is no SPS to write or
  // update.
  std::vector<uint8_t> pps{0x68, 0xCE, 0x38, 0x80};
  CH264 h;
  ASSERT_TRUE(h.ParseNAL(pps.data(), pps.size()));
  std::vector<uint8_t> out(64);
  uint64_t written = 0;
  EXPECT_FALSE(h.WriteSPS(out.data(), out.size(), &written));
  std::vector<uint8_t> updated;
  EXPECT_FALSE(UpdateSPS(pps.data(), pps.size(), 1, 1, 1, 0, updated));
}

TEST(SPSUpdater, DamagedSpsIsRefused) {
  std::vector<uint8_t> whole = BuildSps(WithHrd());
  std::vector<uint8_t> truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  // A header, profile and level, then an Exp-Golomb prefix that never ends.
  std::vector<uint8_t> endless{0x67, 0x42, 0x00, 0x1E, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x80};
  SpsOptions tooManyCpbs = WithHrd();
  tooManyCpbs.cpbCount = 33;
  SpsOptions tooLongCycle;
  tooLongCycle.pocType = 1;
  tooLongCycle.pocCycle = 256;
  // In endless the 0x03 bytes are escapes. Without them 56 zero bits precede the first one bit,
  // more than a 32-bit Exp-Golomb value can have.
  const std::vector<uint8_t> cases[] = {truncated, endless, BuildSps(tooManyCpbs), BuildSps(tooLongCycle)};
  for (const std::vector<uint8_t>& sps : cases) {
    CH264 h;
    EXPECT_FALSE(h.ParseNAL(sps.data(), sps.size()));
    // The filled vector shows that a refused update leaves the output of the caller as it was.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(UpdateSPS(sps.data(), sps.size(), 9, 16, 9, 1, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  }
  std::vector<uint8_t> out;
  EXPECT_FALSE(UpdateSPS(nullptr, 0, 1, 1, 1, 0, out));
}

}  // namespace
