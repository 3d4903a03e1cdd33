// The bit reader and the H.264 header parser over units written by the
// test's own bit writer: the reader's edge cases, where every element lands,
// and the refusal of counts beyond the standard's range.
#include "libs/container/bitstream/VppH264Parser.h"

#include "H264TestWriter.h"

#include <gtest/gtest.h>

using bitstreamtest::BitWriter;
using bitstreamtest::WriteSps;
using VppParser::CH264;
using VppParser::H264Hrd;
using VppParser::H264Sps;
using VppParser::H264Vui;

namespace {

// Starts at the first bit of the bytes; no unit header is taken off. The tests keep the bytes
// alive while they read, so it does not matter here whether Reset copies them.
VppBitReader ReaderOf(const std::vector<uint8_t>& bytes) {
  VppBitReader r;
  r.Reset(bytes.data(), bytes.size());
  return r;
}

// A count of 0 or above 32 must give 0 and leave the position alone, so the next read still starts
// at the first bit. The bits are 1010 0101 0101 1010: four give 0xA, and the next eight cross the
// byte border, 0101 0101 = 0x55.
TEST(BitReader, ZeroAndOversizedCountsReadNothing) {
  const std::vector<uint8_t> bytes = {0xA5, 0x5A};
  VppBitReader r = ReaderOf(bytes);
  EXPECT_EQ(r.ReadBits(0), 0u);
  EXPECT_EQ(r.ReadBits(33), 0u);
  EXPECT_EQ(r.bytePosition, 0u);
  EXPECT_EQ(r.bitPosition, 0u);
  EXPECT_EQ(r.ReadBits(4), 0xAu);
  EXPECT_EQ(r.ReadBits(8), 0x55u);
}

// The first 24 bits take four bytes, 00 00 03 01, because the 03 after two zeros is dropped. The
// final 0xFF shows that the reader is still byte-aligned after two skips.
TEST(BitReader, EmulationPreventionByteIsSkipped) {
  const std::vector<uint8_t> bytes = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x03, 0xFF};
  VppBitReader r = ReaderOf(bytes);
  EXPECT_EQ(r.ReadBits(24), 0x000001u);
  // 00 00 03 03: the first 03 is skipped, the second one is data.
  EXPECT_EQ(r.ReadBits(24), 0x000003u);
  EXPECT_EQ(r.ReadBits(8), 0xFFu);
}

// Asking for more bits than remain sets Overrun() but still returns a value, and later reads give
// 0, so a caller can read on and check Overrun() afterwards.
TEST(BitReader, EndOfDataGivesTheBitsReadSoFar) {
  const std::vector<uint8_t> bytes = {0xF0};
  VppBitReader r = ReaderOf(bytes);
  EXPECT_EQ(r.ReadBits(4), 0xFu);
  EXPECT_FALSE(r.Overrun());
  EXPECT_EQ(r.ReadBits(8), 0u);  // the four zero bits that were left
  EXPECT_TRUE(r.Overrun());
  EXPECT_EQ(r.ReadBits(5), 0u);
}

// Each number is written twice, once for ue() and once for se(), so the second read also shows
// that the first stopped at the right bit. Odd k stands for (k + 1) / 2 and even k for -k / 2: 5
// is 3 and 254 is -127.
TEST(BitReader, ExpGolombCodes) {
  struct Case {
    uint32_t k;
    int32_t se;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, -1}, {3, 2}, {4, -2}, {5, 3}, {254, -127}, {65535, 32768}};
  for (const Case& c : cases) {
    BitWriter w;
    w.Ue(c.k).Ue(c.k).Bit(1);
    VppBitReader r = ReaderOf(w.Raw());
    EXPECT_EQ(r.ue(), c.k);
    EXPECT_EQ(r.se(), c.se) << c.k;
  }
}

TEST(BitReader, ExpGolombStopsAtTheEndAndAt32Zeros) {
  const std::vector<uint8_t> zeros = {0x00, 0x00};
  VppBitReader r = ReaderOf(zeros);
  EXPECT_EQ(r.ue(), 0u);
  EXPECT_TRUE(r.Overrun());
  EXPECT_TRUE(r.AtEnd());

  const std::vector<uint8_t> long_code = {0x00, 0x00, 0x00, 0x00, 0x80, 0xFF};
  VppBitReader l = ReaderOf(long_code);
  // After 32 zeros the value no longer fits 32 bits, and the largest uint32_t is returned in its
  // place.
  EXPECT_EQ(l.ue(), 0xFFFFFFFFu);
  // 31 zeros, a 1 and 31 ones: the largest code that fits 32 bits.
  BitWriter w;
  w.Ue(0xFFFFFFFEull).Bit(1);
  VppBitReader m = ReaderOf(w.Raw());
  EXPECT_EQ(m.ue(), 0xFFFFFFFEu);
}

// A plain High-profile SPS with VUI, timing and NAL HRD.
void FillSps(H264Sps& s, H264Vui& v, H264Hrd& h) {
  // The records are reset first, so what an earlier use left in them cannot reach the unit. Tests
  // change single fields after this call.
  s = H264Sps{};
  v = H264Vui{};
  h = H264Hrd{};
  s.profile_idc = 100;
  s.constraint_set1_flag = 1;
  s.level_idc = 31;
  s.seq_parameter_set_id = 2;
  s.chroma_format_idc = 1;
  s.log2_max_frame_num_minus4 = 2;
  s.pic_order_cnt_type = 0;
  s.log2_max_pic_order_cnt_lsb_minus4 = 3;
  s.max_num_ref_frames = 4;
  // 120 x 68 macroblocks are 1920 x 1088 samples. The bottom crop of 4 counts in units of two
  // lines for 4:2:0 frames, which takes off 8 and leaves 1080.
  s.pic_width_in_mbs_minus1 = 119;
  s.pic_height_in_map_units_minus1 = 67;
  s.frame_mbs_only_flag = 1;
  s.direct_8x8_inference_flag = 1;
  s.frame_cropping_flag = 1;
  s.frame_crop_bottom_offset = 4;
  s.vui_parameters_present_flag = 1;
  v.video_signal_type_present_flag = 1;
  v.video_format = 5;
  v.colour_description_present_flag = 1;
  v.colour_primaries = 1;
  v.transfer_characteristics = 1;
  v.matrix_coefficients = 1;
  v.timing_info_present_flag = 1;
  v.num_units_in_tick = 1001;
  v.time_scale = 60000;
  v.nal_hrd_parameters_present_flag = 1;
  h.cpb_cnt_minus1 = 0;
  h.bit_rate_value_minus1[0] = 12345;
  h.cpb_size_value_minus1[0] = 54321;
  h.initial_cpb_removal_delay_length_minus1 = 23;
  v.bitstream_restriction_flag = 1;
  // This is the last element of the SPS. Tests read it back to show that what came before it was
  // read with the right lengths.
  v.max_dec_frame_buffering = 4;
}

TEST(H264Sps, HighProfileReadsTheChromaBlockAndEveryLaterElementLands) {
  H264Sps s;
  H264Vui v;
  H264Hrd h;
  FillSps(s, v, h);
  const std::vector<uint8_t> nal = WriteSps(s, v, h, H264Hrd{});
  CH264 p;
  ASSERT_TRUE(p.ParseNal(nal.data(), nal.size()));
  EXPECT_EQ(p.NalHeader().nal_unit_type, 7);
  EXPECT_EQ(p.Sps().chroma_format_idc, 1u);
  EXPECT_EQ(p.Sps().constraint_set1_flag, 1);
  EXPECT_EQ(p.Sps().seq_parameter_set_id, 2u);
  EXPECT_EQ(p.Sps().pic_width_in_mbs_minus1, 119u);
  EXPECT_EQ(p.Sps().pic_height_in_map_units_minus1, 67u);
  EXPECT_EQ(p.Sps().frame_crop_bottom_offset, 4u);
  EXPECT_EQ(p.Vui().video_format, 5);
  EXPECT_EQ(p.Vui().matrix_coefficients, 1);
  EXPECT_EQ(p.Vui().time_scale, 60000u);
  EXPECT_EQ(p.NalHrd().bit_rate_value_minus1[0], 12345u);
  EXPECT_EQ(p.NalHrd().cpb_size_value_minus1[0], 54321u);
  EXPECT_EQ(p.NalHrd().initial_cpb_removal_delay_length_minus1, 23);
  EXPECT_EQ(p.Vui().max_dec_frame_buffering, 4u);
}

// Profile 66 is not in WriteSps's list, so no chroma, bit depth or scaling elements are coded. A
// parser that read them anyway would use up bits of the elements behind them and get the width
// wrong.
TEST(H264Sps, BaselineProfileReadsNoChromaBlock) {
  H264Sps s;
  H264Vui v;
  H264Hrd h;
  FillSps(s, v, h);
  s.profile_idc = 66;
  s.chroma_format_idc = 0;
  const std::vector<uint8_t> nal = WriteSps(s, v, h, H264Hrd{});
  CH264 p;
  ASSERT_TRUE(p.ParseNal(nal.data(), nal.size()));
  // The record holds 0 for the element that was not coded, although the standard infers 4:2:0. The
  // weight table test below depends on the parser allowing for that.
  EXPECT_EQ(p.Sps().chroma_format_idc, 0u);
  EXPECT_EQ(p.Sps().bit_depth_luma_minus8, 0u);
  EXPECT_EQ(p.Sps().pic_width_in_mbs_minus1, 119u);
  EXPECT_EQ(p.Vui().num_units_in_tick, 1001u);
}

TEST(H264Sps, PicOrderCountType1WithTheLongestCycle) {
  H264Sps s;
  H264Vui v;
  H264Hrd h;
  FillSps(s, v, h);
  s.pic_order_cnt_type = 1;
  s.offset_for_non_ref_pic = -3;
  s.offset_for_top_to_bottom_field = 7;
  s.num_ref_frames_in_pic_order_cnt_cycle = 255;
  for (int i = 0; i < 255; ++i) s.offset_for_ref_frame[i] = (i % 2) ? i : -i;
  const std::vector<uint8_t> nal = WriteSps(s, v, h, H264Hrd{});
  CH264 p;
  ASSERT_TRUE(p.ParseNal(nal.data(), nal.size()));
  EXPECT_EQ(p.Sps().offset_for_non_ref_pic, -3);
  EXPECT_EQ(p.Sps().offset_for_top_to_bottom_field, 7);
  EXPECT_EQ(p.Sps().offset_for_ref_frame[254], -254);
  EXPECT_EQ(p.Sps().offset_for_ref_frame[253], 253);
  // max_num_ref_frames is coded right after the offsets, so a right value means that 255 of them
  // were consumed.
  EXPECT_EQ(p.Sps().max_num_ref_frames, 4u);
}

// Counts beyond the arrays are refused: the structure is left cleared.
TEST(H264Sps, CountsBeyondTheStandardAreRefused) {
  struct Case {
    const char* name;
    void (*change)(H264Sps&, H264Vui&, H264Hrd& nal, H264Hrd& vcl);
  };
  const Case cases[] = {
      {"poc_cycle_256",
       [](H264Sps& s, H264Vui&, H264Hrd&, H264Hrd&) {
         // 256 is one above the largest cycle. WriteSps codes the count as given but writes at
         // most 255 offsets, so the unit holds fewer than it announces.
         s.pic_order_cnt_type = 1;
         s.num_ref_frames_in_pic_order_cnt_cycle = 256;
       }},
      {"poc_cycle_huge",
       [](H264Sps& s, H264Vui&, H264Hrd&, H264Hrd&) {
         s.pic_order_cnt_type = 1;
         s.num_ref_frames_in_pic_order_cnt_cycle = 0xFFFFFFF0u;
       }},
      {"nal_cpb_count_33", [](H264Sps&, H264Vui&, H264Hrd& nal, H264Hrd&) { nal.cpb_cnt_minus1 = 32; }},
      {"vcl_cpb_count_1001",
       [](H264Sps&, H264Vui& v, H264Hrd&, H264Hrd& vcl) {
         // The VCL HRD follows the NAL HRD in the unit, so good NAL values come before the bad
         // count. They must be cleared as well, which the last check in the loop tests.
         v.vcl_hrd_parameters_present_flag = 1;
         vcl.cpb_cnt_minus1 = 1000;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H264Sps s;
    H264Vui v;
    H264Hrd nal, vcl;
    FillSps(s, v, nal);
    c.change(s, v, nal, vcl);
    const std::vector<uint8_t> unit = WriteSps(s, v, nal, vcl);
    CH264 p;
    EXPECT_FALSE(p.ParseNal(unit.data(), unit.size()));
    EXPECT_EQ(p.Sps().profile_idc, 0);
    EXPECT_EQ(p.Sps().pic_width_in_mbs_minus1, 0u);
    EXPECT_EQ(p.Vui().time_scale, 0u);
    EXPECT_EQ(p.NalHrd().bit_rate_value_minus1[0], 0u);
  }
  // The largest counts the standard allows are read.
  H264Sps s;
  H264Vui v;
  H264Hrd h;
  FillSps(s, v, h);
  h.cpb_cnt_minus1 = 31;
  for (int i = 0; i < 32; ++i) h.bit_rate_value_minus1[i] = 100u + i;
  const std::vector<uint8_t> nal = WriteSps(s, v, h, H264Hrd{});
  CH264 p;
  ASSERT_TRUE(p.ParseNal(nal.data(), nal.size()));
  EXPECT_EQ(p.NalHrd().bit_rate_value_minus1[31], 131u);
  EXPECT_EQ(p.Vui().max_dec_frame_buffering, 4u);
}

TEST(H264Sps, TruncatedUnitReadsZerosAndReportsIt) {
  H264Sps s;
  H264Vui v;
  H264Hrd h;
  FillSps(s, v, h);
  const std::vector<uint8_t> nal = WriteSps(s, v, h, H264Hrd{});
  for (std::size_t n = 1; n < nal.size() - 1; ++n) {
    CH264 p;
    EXPECT_FALSE(p.ParseNal(nal.data(), n)) << n;
  }
}

// Null data and units of nothing but zeros count as nothing to parse, which is success, and the
// type stays 0. A unit ends with a non-zero byte, so zeros behind it can be cut off without losing
// data.
TEST(H264Nal, EmptyAndZeroUnitsAreIgnoredAndTrailingZerosTrimmed) {
  CH264 p;
  EXPECT_TRUE(p.ParseNal(nullptr, 10));
  const std::vector<uint8_t> zeros(8, 0);
  EXPECT_TRUE(p.ParseNal(zeros.data(), zeros.size()));
  EXPECT_EQ(p.NalHeader().nal_unit_type, 0);
  H264Sps s;
  H264Vui v;
  H264Hrd h;
  FillSps(s, v, h);
  std::vector<uint8_t> nal = WriteSps(s, v, h, H264Hrd{});
  nal.insert(nal.end(), 4, 0);
  EXPECT_TRUE(p.ParseNal(nal.data(), nal.size()));
  EXPECT_EQ(p.Vui().max_dec_frame_buffering, 4u);
}

// PPS writer for the cases below: the fields up to
// redundant_pic_cnt_present_flag.
BitWriter PpsHead(uint32_t sliceGroupsMinus1, uint32_t mapType, uint8_t weighted, uint8_t bottomField) {
  // The head ends without a stop bit, so a test can append the transform part or call Trailing().
  // It refers to SPS id 2, the id that FillSps sets, which lets SliceSetup use the two together.
  BitWriter w;
  w.Bits(0x68, 8).Ue(1).Ue(2).Bit(0).Bit(bottomField).Ue(sliceGroupsMinus1);
  if (sliceGroupsMinus1 > 0) {
    // Types 0, 2 and 6 get their own fields; for type 4 the caller writes the whole PPS. With
    // eight groups, type 0 codes run lengths 10 to 17 and type 2 seven rectangles.
    w.Ue(mapType);
    if (mapType == 0)
      for (uint32_t i = 0; i <= sliceGroupsMinus1; ++i) w.Ue(10 + i);
    if (mapType == 2)
      for (uint32_t i = 0; i < sliceGroupsMinus1; ++i) w.Ue(i).Ue(20 + i);
    if (mapType == 6) {
      w.Ue(5);
      // An id takes as many bits as the number of groups needs, and 3 bits is right for 5 to 8
      // groups. So type 6 needs sliceGroupsMinus1 from 4 to 7.
      for (int i = 0; i < 6; ++i) w.Bits(i % (sliceGroupsMinus1 + 1), 3);
    }
  }
  // Of the three flags at the end, the first is deblocking_filter_control_present_flag. It is 1,
  // so slices that use this PPS carry deblocking elements; the last is 0, so they have no
  // redundant_pic_cnt.
  w.Ue(0).Ue(0).Bit(weighted).Bits(0, 2).Se(-3).Se(0).Se(2).Bit(1).Bit(0).Bit(0);
  return w;
}

// The head is 36 bits long here, so the last byte holds four bits of it, then the stop bit and
// three zeros. The parser has to see that no data is left, or it would take the stop bit for
// transform_8x8_mode_flag = 1.
TEST(H264Pps, LastByteWithOnlyTheStopBitEndsThePps) {
  BitWriter w = PpsHead(0, 0, 0, 0);
  w.Trailing();
  std::vector<uint8_t> nal = w.Nal();
  CH264 p;
  ASSERT_TRUE(p.ParseNal(nal.data(), nal.size()));
  EXPECT_EQ(p.Pps().more_rbsp_data, 0);
  EXPECT_EQ(p.Pps().transform_8x8_mode_flag, 0);
  EXPECT_EQ(p.Pps().pic_init_qp_minus26, -3);
  EXPECT_EQ(p.Pps().chroma_qp_index_offset, 2);
}

TEST(H264Pps, TransformPartWithScalingLists) {
  BitWriter w = PpsHead(0, 0, 0, 0);
  w.Bit(1).Bit(1);  // transform_8x8_mode_flag, pic_scaling_matrix_present_flag
  // Six 4x4 lists and two 8x8 lists, the number for chroma other than 4:4:4. No SPS has been
  // parsed, so the parser has to assume this number without one.
  for (int i = 0; i < 8; ++i) {
    w.Bit(i == 1 || i == 6);
    if (i == 1) {
      w.Se(-8);  // the default matrix
    } else if (i == 6) {
      // List 6 is ScalingList8x8[0]. Deltas add to a start value of 8: 8 + 8 = 16, 16 + 1 = 17, 17
      // - 17 = 0. The 0 ends the list early, so entries 2 to 63 are 17.
      w.Se(8).Se(1);
      w.Se(-17);  // next scale 0: the rest repeats the last value
    }
  }
  w.Se(-4).Trailing();
  const std::vector<uint8_t> nal = w.Nal();
  CH264 p;
  ASSERT_TRUE(p.ParseNal(nal.data(), nal.size()));
  const auto& pps = p.Pps();
  EXPECT_EQ(pps.more_rbsp_data, 1);
  EXPECT_EQ(pps.transform_8x8_mode_flag, 1);
  EXPECT_EQ(pps.scaling.UseDefaultScalingMatrix4x4Flag[1], 1);
  EXPECT_EQ(pps.scaling.ScalingList8x8[0][0], 16u);
  EXPECT_EQ(pps.scaling.ScalingList8x8[0][1], 17u);
  EXPECT_EQ(pps.scaling.ScalingList8x8[0][2], 17u);
  EXPECT_EQ(pps.scaling.ScalingList8x8[0][63], 17u);
  EXPECT_EQ(pps.second_chroma_qp_index_offset, -4);
}

TEST(H264Pps, SliceGroupMapsAndTheirRanges) {
  struct Case {
    uint32_t groupsMinus1;
    uint32_t mapType;
    bool accepted;
  };
  const Case cases[] = {{7, 0, true}, {7, 2, true}, {3, 4, true}, {7, 6, true}, {8, 0, false}, {300, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.groupsMinus1 << "/" << c.mapType);
    BitWriter w = PpsHead(c.groupsMinus1, c.mapType, 0, 0);
    if (c.mapType == 4) {
      // PpsHead wrote nothing for type 4; rebuild with direction and rate.
      w = BitWriter();
      w.Bits(0x68, 8).Ue(1).Ue(2).Bit(0).Bit(0).Ue(c.groupsMinus1).Ue(4).Bit(1).Ue(99);
      w.Ue(0).Ue(0).Bit(0).Bits(0, 2).Se(-3).Se(0).Se(2).Bit(1).Bit(0).Bit(0);
    }
    w.Trailing();
    const std::vector<uint8_t> nal = w.Nal();
    CH264 p;
    EXPECT_EQ(p.ParseNal(nal.data(), nal.size()), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(p.Pps().seq_parameter_set_id, 0u);
      continue;
    }
    EXPECT_EQ(p.Pps().num_slice_groups_minus1, c.groupsMinus1);
    // The QP comes after the group fields. For type 6, which has no check of its own below, it
    // shows that the six ids were read over correctly.
    EXPECT_EQ(p.Pps().pic_init_qp_minus26, -3);
    if (c.mapType == 0) { EXPECT_EQ(p.Pps().run_length_minus1[7], 17u); }
    if (c.mapType == 2) { EXPECT_EQ(p.Pps().bottom_right[6], 26u); }
    if (c.mapType == 4) { EXPECT_EQ(p.Pps().slice_group_change_rate_minus1, 99u); }
  }
}

TEST(H264Pps, HugeMapUnitCountEndsWithTheData) {
  BitWriter w;
  // The map claims 0xFFFFFFF1 ids, but 6 bits follow, enough for two. The loop over the ids has to
  // stop when the data does, or it would run for billions of steps.
  w.Bits(0x68, 8).Ue(0).Ue(0).Bit(0).Bit(0).Ue(7).Ue(6).Ue(0xFFFFFFF0ull).Bits(0x15, 6);
  const std::vector<uint8_t> nal = w.Nal();
  CH264 p;
  EXPECT_FALSE(p.ParseNal(nal.data(), nal.size()));
}

// Parameter sets for the slice cases: Baseline (chroma 4:2:0 not coded),
// picture order count type 1, weighted prediction.
struct SliceSetup {
  CH264 parser;
  SliceSetup(uint8_t profile, uint32_t pocType, uint8_t weighted, uint8_t frameMbsOnly = 1) {
    H264Sps s;
    H264Vui v;
    H264Hrd h;
    FillSps(s, v, h);
    s.profile_idc = profile;
    s.pic_order_cnt_type = pocType;
    s.num_ref_frames_in_pic_order_cnt_cycle = 2;
    s.frame_mbs_only_flag = frameMbsOnly;
    s.vui_parameters_present_flag = 0;
    const std::vector<uint8_t> sps = WriteSps(s, v, h, H264Hrd{});
    // ASSERT macros return from the function and cannot be used in a constructor, so a failure
    // here is recorded and the test goes on.
    EXPECT_TRUE(parser.ParseNal(sps.data(), sps.size()));
    BitWriter w = PpsHead(0, 0, weighted, 1);
    w.Trailing();
    const std::vector<uint8_t> pps = w.Nal();
    EXPECT_TRUE(parser.ParseNal(pps.data(), pps.size()));
  }
};

TEST(H264Slice, WeightTableOfBaselineCarriesChromaWeights) {
  SliceSetup setup(66, 2, 1);
  BitWriter w;
  w.Bits(0x41, 8).Ue(3).Ue(5).Ue(1).Bits(9, 6);  // nal_ref_idc 2, type 1; first_mb 3, P (5), pps 1, frame_num
  w.Bit(1).Ue(1);  // override: two references
  w.Bit(0);        // no list modification
  w.Ue(5).Ue(4);   // luma and chroma denominators
  // The SPS record says chroma_format_idc 0, yet a Baseline stream is 4:2:0 and has chroma
  // weights. If the parser skipped them, slice_qp_delta and the deblocking offsets would come out
  // wrong.
  for (int i = 0; i < 2; ++i) {
    w.Bit(1).Se(-2).Se(3);                  // luma weight and offset
    w.Bit(1).Se(1).Se(-1).Se(2).Se(-2);     // chroma weights and offsets
  }
  w.Bit(0);      // adaptive_ref_pic_marking_mode_flag
  w.Se(-7);      // slice_qp_delta
  w.Ue(0).Se(-1).Se(2);  // deblocking
  w.Trailing();
  const std::vector<uint8_t> nal = w.Nal();
  ASSERT_TRUE(setup.parser.ParseNal(nal.data(), nal.size()));
  const auto& sh = setup.parser.SliceHeader();
  EXPECT_EQ(sh.first_mb_in_slice, 3u);
  EXPECT_EQ(sh.slice_type, 0u);
  EXPECT_EQ(sh.frame_num, 9u);
  EXPECT_EQ(sh.num_ref_idx_l0_active_minus1, 1u);
  EXPECT_EQ(sh.slice_qp_delta, -7);
  EXPECT_EQ(sh.slice_alpha_c0_offset_div2, -1);
  EXPECT_EQ(sh.slice_beta_offset_div2, 2);
}

TEST(H264Slice, PicOrderCountType1DeltasAndThePreviousSlicesValues) {
  SliceSetup setup(100, 1, 0, 0);
  auto slice = [&](uint8_t bottom, int32_t d0, int32_t d1) {
    // A frame codes two deltas and a field one, so d1 is written only without bottom. nal_ref_idc
    // is 0, so there is no marking part, and a deblocking idc of 1 means that no offsets follow.
    BitWriter w;
    w.Bits(0x01, 8).Ue(0).Ue(7).Ue(1).Bits(2, 6);  // non-reference, I (7)
    w.Bit(bottom ? 1 : 0);
    if (bottom) w.Bit(1);
    w.Se(d0);
    if (!bottom) w.Se(d1);
    w.Se(4).Ue(1).Trailing();
    return w.Nal();
  };
  const std::vector<uint8_t> a = slice(0, -5, 6);
  ASSERT_TRUE(setup.parser.ParseNal(a.data(), a.size()));
  EXPECT_EQ(setup.parser.SliceHeader().slice_type, 2u);
  EXPECT_EQ(setup.parser.SliceHeader().delta_pic_order_cnt[0], -5);
  EXPECT_EQ(setup.parser.SliceHeader().delta_pic_order_cnt[1], 6);
  EXPECT_EQ(setup.parser.SliceHeader().slice_qp_delta, 4);
  EXPECT_EQ(setup.parser.SliceHeader().disable_deblocking_filter_idc, 1u);
  const std::vector<uint8_t> b = slice(1, 9, 0);
  ASSERT_TRUE(setup.parser.ParseNal(b.data(), b.size()));
  EXPECT_EQ(setup.parser.SliceHeader().bottom_field_flag, 1);
  EXPECT_EQ(setup.parser.SliceHeader().delta_pic_order_cnt[0], 9);
  const std::vector<uint8_t> c = slice(0, 1, 1);
  ASSERT_TRUE(setup.parser.ParseNal(c.data(), c.size()));
  // The third slice is a frame again, but this flag holds the bottom_field_flag of the slice
  // before it. The units must go through the same parser in this order.
  EXPECT_EQ(setup.parser.SliceHeader().prev_bottom_field_flag, 1);
}

TEST(H264Slice, RefusedAndEndlessHeadersEndCleanly) {
  // Too many active references for the weight table.
  {
    SliceSetup setup(100, 2, 1);
    BitWriter w;
    w.Bits(0x41, 8).Ue(0).Ue(0).Ue(1).Bits(1, 6).Bit(1).Ue(40).Bit(0).Ue(0).Ue(0);
    w.Trailing();
    const std::vector<uint8_t> nal = w.Nal();
    EXPECT_FALSE(setup.parser.ParseNal(nal.data(), nal.size()));
    EXPECT_EQ(setup.parser.SliceHeader().num_ref_idx_l0_active_minus1, 0u);
  }
  // A list modification that never ends before the data does.
  {
    SliceSetup setup(100, 2, 0);
    BitWriter w;
    w.Bits(0x41, 8).Ue(0).Ue(0).Ue(1).Bits(1, 6).Bit(0).Bit(1);
    // Operation 0 with a difference, 50 times, and never the 3 that ends the list. The parser has
    // to give up when the data is used up.
    for (int i = 0; i < 50; ++i) w.Ue(0).Ue(i);
    const std::vector<uint8_t> nal = w.Nal();
    EXPECT_FALSE(setup.parser.ParseNal(nal.data(), nal.size()));
  }
  // A slice type beyond SI.
  {
    SliceSetup setup(100, 2, 0);
    BitWriter w;
    w.Bits(0x41, 8).Ue(0).Ue(12).Ue(1).Bits(1, 6).Trailing();
    const std::vector<uint8_t> nal = w.Nal();
    EXPECT_FALSE(setup.parser.ParseNal(nal.data(), nal.size()));
  }
  // Memory management operations until the data ends.
  {
    SliceSetup setup(100, 2, 0);
    BitWriter w;
    w.Bits(0x41, 8).Ue(0).Ue(2).Ue(1).Bits(1, 6).Bit(1);
    // Past the end ue() gives 0, which is also the operation that ends the marking list. The one
    // kept as the operation before it is then the last one coded, 1.
    for (int i = 0; i < 20; ++i) w.Ue(1).Ue(i);
    const std::vector<uint8_t> nal = w.Nal();
    setup.parser.ParseNal(nal.data(), nal.size());
    EXPECT_EQ(setup.parser.SliceHeader().memory_management_control_operation_before, 1u);
  }
}

}  // namespace
