/*
 * Builds H.264 units bit by bit, so the tests know each value the parser should find. Calls chain
 * in syntax order on one BitWriter; Trailing() closes the unit, and Nal() comes last because
 * emulation prevention works on finished bytes. WriteSps adds scaling lists and HRD parts through
 * its helpers and lets the flags in the records decide which elements are coded. It refuses no
 * values, so a test can write counts that a parser must reject.
 */
#pragma once
// Writes H.264 syntax for the tests: a bit writer with Exp-Golomb codes and
// emulation prevention, and an SPS writer that turns parsed records back
// into a unit (so a stream's SPS can be varied and judged again).
#include "libs/container/bitstream/VppH264Parser.h"

#include <cstdint>
#include <vector>

namespace bitstreamtest {

class BitWriter {
 public:
  BitWriter& Bits(uint64_t value, uint32_t n) {
    // Most significant bit first. An n of 0 writes nothing, which Ue(0) relies on.
    for (uint32_t i = n; i-- > 0;) Bit((value >> i) & 1);
    return *this;
  }
  BitWriter& Bit(uint32_t b) {
    // used_ counts the bits taken in the last byte, and 0 means that the next bit opens a new one.
    // New bytes start as zero, so a 0 bit only moves the count.
    if (used_ == 0) bits_.push_back(0);
    if (b) bits_.back() |= static_cast<uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
    return *this;
  }
  BitWriter& Ue(uint64_t v) {
    // v + 1 is written in binary behind one zero fewer than it has digits: 5 gives 6 = 110 and the
    // code 00110. The 64-bit type keeps v + 1 from wrapping for the largest 32-bit values.
    uint32_t len = 0;
    while (((v + 1) >> len) > 1) ++len;
    Bits(0, len);
    return Bits(v + 1, len + 1);
  }
  // Positive values take the odd codes and the rest the even ones: 3 becomes 5, -3 becomes 6 and 0
  // stays 0.
  BitWriter& Se(int64_t v) { return Ue(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }
  // rbsp_stop_one_bit and alignment zeros.
  BitWriter& Trailing() {
    Bit(1);
    while (used_ != 0) Bit(0);
    return *this;
  }
  // The bytes with an emulation-prevention byte after every 00 00 that
  // precedes a byte of 3 or less.
  std::vector<uint8_t> Nal() const {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : bits_) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        // The count starts again after an inserted 03, so five zero bytes become 00 00 03 00 00 03
        // 00.
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }
  const std::vector<uint8_t>& Raw() const { return bits_; }

 private:
  std::vector<uint8_t> bits_;
  uint32_t used_ = 0;
};

inline void WriteScalingList(BitWriter& w, const uint32_t* list, uint32_t size) {
  int32_t last = 8;
  for (uint32_t j = 0; j < size; ++j) {
    // Deltas wrap at 256 to stay within -128 to 127: from 8 to 200 is 192, coded as -64, and the
    // reader gets (8 - 64 + 256) % 256 = 200. Entries must be 1 to 255, as a 0 would tell the
    // reader to stop taking deltas.
    int32_t delta = static_cast<int32_t>(list[j]) - last;
    if (delta > 127) delta -= 256;
    if (delta < -128) delta += 256;
    w.Se(delta);
    last = static_cast<int32_t>(list[j]);
  }
}

inline void WriteHrd(BitWriter& w, const VppParser::H264Hrd& h) {
  w.Ue(h.cpb_cnt_minus1).Bits(h.bit_rate_scale, 4).Bits(h.cpb_size_scale, 4);
  for (uint32_t i = 0; i <= h.cpb_cnt_minus1 && i < 32; ++i)
    w.Ue(h.bit_rate_value_minus1[i]).Ue(h.cpb_size_value_minus1[i]).Bit(h.cbr_flag[i]);
  w.Bits(h.initial_cpb_removal_delay_length_minus1, 5).Bits(h.cpb_removal_delay_length_minus1, 5);
  w.Bits(h.dpb_output_delay_length_minus1, 5).Bits(h.time_offset_length, 5);
}

// A whole SPS unit (header byte 0x67) from the records. Counts are coded as
// given; the loops stop at the records' array sizes.
inline std::vector<uint8_t> WriteSps(const VppParser::H264Sps& s, const VppParser::H264Vui& v,
                                     const VppParser::H264Hrd& nal, const VppParser::H264Hrd& vcl) {
  BitWriter w;
  w.Bits(0x67, 8).Bits(s.profile_idc, 8);
  w.Bit(s.constraint_set0_flag).Bit(s.constraint_set1_flag).Bit(s.constraint_set2_flag).Bit(s.constraint_set3_flag);
  w.Bits(s.reserved_zero_4bits, 4).Bits(s.level_idc, 8).Ue(s.seq_parameter_set_id);
  const uint8_t p = s.profile_idc;
  // The parser must read the chroma block under the same condition for these profiles, or the
  // elements behind it shift.
  if (p == 44 || p == 83 || p == 86 || p == 100 || p == 110 || p == 122 || p == 244) {
    w.Ue(s.chroma_format_idc);
    if (s.chroma_format_idc == 3) w.Bit(s.separate_colour_plane_flag);
    w.Ue(s.bit_depth_luma_minus8).Ue(s.bit_depth_chroma_minus8).Bit(s.qpprime_y_zero_transform_bypass_flag);
    w.Bit(s.seq_scaling_matrix_present_flag);
    if (s.seq_scaling_matrix_present_flag) {
      // Lists 0 to 5 are 4x4. The rest are 8x8 and stored from index 0 again; 4:4:4 has six of
      // them, other formats two.
      for (uint32_t i = 0; i < (s.chroma_format_idc == 3 ? 12u : 8u); ++i) {
        w.Bit(s.scaling.scaling_list_present_flag[i]);
        if (!s.scaling.scaling_list_present_flag[i]) continue;
        const bool useDefault = i < 6 ? s.scaling.UseDefaultScalingMatrix4x4Flag[i]
                                      : s.scaling.UseDefaultScalingMatrix8x8Flag[i - 6];
        if (useDefault)
          w.Se(-8);  // a first value of 0 selects the default matrix
        else if (i < 6)
          WriteScalingList(w, s.scaling.ScalingList4x4[i], 16);
        else
          WriteScalingList(w, s.scaling.ScalingList8x8[i - 6], 64);
      }
    }
  }
  w.Ue(s.log2_max_frame_num_minus4).Ue(s.pic_order_cnt_type);
  if (s.pic_order_cnt_type == 0) w.Ue(s.log2_max_pic_order_cnt_lsb_minus4);
  if (s.pic_order_cnt_type == 1) {
    w.Bit(s.delta_pic_order_always_zero_flag).Se(s.offset_for_non_ref_pic).Se(s.offset_for_top_to_bottom_field);
    w.Ue(s.num_ref_frames_in_pic_order_cnt_cycle);
    for (uint32_t i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle && i < 255; ++i) w.Se(s.offset_for_ref_frame[i]);
  }
  w.Ue(s.max_num_ref_frames).Bit(s.gaps_in_frame_num_value_allowed_flag);
  w.Ue(s.pic_width_in_mbs_minus1).Ue(s.pic_height_in_map_units_minus1).Bit(s.frame_mbs_only_flag);
  if (!s.frame_mbs_only_flag) w.Bit(s.mb_adaptive_frame_field_flag);
  w.Bit(s.direct_8x8_inference_flag).Bit(s.frame_cropping_flag);
  if (s.frame_cropping_flag)
    w.Ue(s.frame_crop_left_offset).Ue(s.frame_crop_right_offset).Ue(s.frame_crop_top_offset).Ue(s.frame_crop_bottom_offset);
  w.Bit(s.vui_parameters_present_flag);
  if (s.vui_parameters_present_flag) {
    w.Bit(v.aspect_ratio_info_present_flag);
    if (v.aspect_ratio_info_present_flag) {
      w.Bits(v.aspect_ratio_idc, 8);
      if (v.aspect_ratio_idc == 255) w.Bits(v.sar_width, 16).Bits(v.sar_height, 16);
    }
    w.Bit(v.overscan_info_present_flag);
    if (v.overscan_info_present_flag) w.Bit(v.overscan_appropriate_flag);
    w.Bit(v.video_signal_type_present_flag);
    if (v.video_signal_type_present_flag) {
      w.Bits(v.video_format, 3).Bit(v.video_full_range_flag).Bit(v.colour_description_present_flag);
      if (v.colour_description_present_flag)
        w.Bits(v.colour_primaries, 8).Bits(v.transfer_characteristics, 8).Bits(v.matrix_coefficients, 8);
    }
    w.Bit(v.chroma_loc_info_present_flag);
    if (v.chroma_loc_info_present_flag) w.Ue(v.chroma_sample_loc_type_top_field).Ue(v.chroma_sample_loc_type_bottom_field);
    w.Bit(v.timing_info_present_flag);
    if (v.timing_info_present_flag) w.Bits(v.num_units_in_tick, 32).Bits(v.time_scale, 32).Bit(v.fixed_frame_rate_flag);
    w.Bit(v.nal_hrd_parameters_present_flag);
    if (v.nal_hrd_parameters_present_flag) WriteHrd(w, nal);
    w.Bit(v.vcl_hrd_parameters_present_flag);
    if (v.vcl_hrd_parameters_present_flag) WriteHrd(w, vcl);
    // One flag serves both HRD parts, so it is coded once if either is present.
    if (v.nal_hrd_parameters_present_flag || v.vcl_hrd_parameters_present_flag) w.Bit(v.low_delay_hrd_flag);
    w.Bit(v.pic_struct_present_flag).Bit(v.bitstream_restriction_flag);
    if (v.bitstream_restriction_flag) {
      w.Bit(v.motion_vectors_over_pic_boundaries_flag).Ue(v.max_bytes_per_pic_denom).Ue(v.max_bits_per_mb_denom);
      w.Ue(v.log2_max_mv_length_horizontal).Ue(v.log2_max_mv_length_vertical);
      w.Ue(v.max_num_reorder_frames).Ue(v.max_dec_frame_buffering);
    }
  }
  w.Trailing();
  return w.Nal();
}

}  // namespace bitstreamtest
