#include "libs/container/bitstream/VppH264Parser.h"

namespace {

// Slice types after reduction by 5.
constexpr uint32_t kSliceP = 0;
constexpr uint32_t kSliceB = 1;
constexpr uint32_t kSliceI = 2;
constexpr uint32_t kSliceSP = 3;
constexpr uint32_t kSliceSI = 4;

// Profiles whose SPS carries the chroma format, bit depths and scaling
// matrices.
bool HasChromaBlock(uint8_t profile) {
  switch (profile) {
    case 44: case 83: case 86: case 100: case 110: case 122: case 244:
      return true;
    default:
      return false;
  }
}

uint8_t Flag(VppBitReader& r) { return static_cast<uint8_t>(r.ReadBits(1)); }

}  // namespace

void VppBitReader::Reset(const uint8_t* bytes, uint64_t size) {
  data = bytes;
  length = bytes ? size : 0;
  bitPosition = 0;
  bytePosition = 0;
  overrun = false;
}

void VppBitReader::NextByte() {
  bitPosition = 0;
  ++bytePosition;
  // 00 00 03: the 03 only prevents a start code and carries no bits.
  if (bytePosition >= 2 && bytePosition < length && data[bytePosition] == 3 && data[bytePosition - 1] == 0 &&
      data[bytePosition - 2] == 0)
    ++bytePosition;
}

uint32_t VppBitReader::ReadBits(uint32_t n) {
  if (n == 0 || n > 32) return 0;
  if (AtEnd()) {
    overrun = true;
    return 0;
  }
  uint32_t value = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (AtEnd()) {
      overrun = true;
      break;
    }
    const uint32_t bit = (data[bytePosition] >> (bitsPerByte - 1 - bitPosition)) & 1u;
    value = (value << 1) | bit;
    if (++bitPosition >= bitsPerByte) NextByte();
  }
  return value;
}

uint32_t VppBitReader::ue() {
  uint32_t zeros = 0;
  for (;;) {
    if (AtEnd()) {
      overrun = true;
      return 0;
    }
    if (ReadBits(1) == 1) break;
    if (++zeros >= 32) return 0xFFFFFFFFu;
  }
  if (zeros == 0) return 0;
  const uint64_t value = (uint64_t{1} << zeros) - 1 + ReadBits(zeros);
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

int32_t VppBitReader::se() {
  const uint64_t k = ue();
  const int64_t magnitude = static_cast<int64_t>((k + 1) / 2);
  return static_cast<int32_t>((k & 1) ? magnitude : -magnitude);
}

bool VppBitReader::MoreRbspData() {
  if (AtEnd()) return false;
  if (bytePosition + 1 < length) return true;
  // The last byte: more data when a 1 follows the next bit (which would
  // otherwise be the stop bit).
  const uint32_t savedBit = bitPosition;
  const uint64_t savedByte = bytePosition;
  const bool savedOverrun = overrun;
  const uint32_t remaining = bitsPerByte - bitPosition;
  ReadBits(1);
  const bool more = remaining > 1 && ReadBits(remaining - 1) != 0;
  bitPosition = savedBit;
  bytePosition = savedByte;
  overrun = savedOverrun;
  return more;
}

void VppBitReader::AlignToByte() {
  if (bitPosition != 0 && !AtEnd()) NextByte();
}

namespace VppParser {

CH264::CH264() { reader_.bitsPerByte = 8; }

CH264::~CH264() = default;

bool CH264::ParseNal(const uint8_t* data, uint64_t size) {
  if (data == nullptr || size == 0) return true;
  uint64_t length = size;
  while (length > 0 && data[length - 1] == 0) --length;
  reader_.Reset(data, length);
  if (length == 0) return true;

  reader_.ReadBits(1);  // forbidden_zero_bit
  nal_.nal_ref_idc = static_cast<uint8_t>(reader_.ReadBits(2));
  nal_.nal_unit_type = static_cast<uint8_t>(reader_.ReadBits(5));
  switch (nal_.nal_unit_type) {
    case 1: case 2: case 5: case 19:
      return ParseSliceHeader();
    case 7: {
      const bool ok = ParseSps();
      reader_.AlignToByte();
      return ok;
    }
    case 8:
      return ParsePps();
    default:
      return true;
  }
}

void CH264::ParseScalingList(uint32_t* list, uint32_t size, uint8_t* useDefault) {
  int32_t lastScale = 8;
  int32_t nextScale = 8;
  for (uint32_t j = 0; j < size; ++j) {
    if (nextScale != 0) {
      const int32_t delta = reader_.se();
      nextScale = static_cast<int32_t>(((static_cast<int64_t>(lastScale) + delta) % 256 + 256) % 256);
      *useDefault = (j == 0 && nextScale == 0) ? 1 : 0;
    }
    list[j] = static_cast<uint32_t>(nextScale == 0 ? lastScale : nextScale);
    lastScale = static_cast<int32_t>(list[j]);
  }
}

void CH264::ParseScalingLists(uint32_t count, H264ScalingLists& lists) {
  for (uint32_t i = 0; i < count && i < 12; ++i) {
    lists.scaling_list_present_flag[i] = Flag(reader_);
    if (!lists.scaling_list_present_flag[i]) continue;
    if (i < 6)
      ParseScalingList(lists.ScalingList4x4[i], 16, &lists.UseDefaultScalingMatrix4x4Flag[i]);
    else
      ParseScalingList(lists.ScalingList8x8[i - 6], 64, &lists.UseDefaultScalingMatrix8x8Flag[i - 6]);
  }
}

bool CH264::ParseSps() {
  sps_ = H264Sps{};
  vui_ = H264Vui{};
  nalHrd_ = H264Hrd{};
  vclHrd_ = H264Hrd{};
  VppBitReader& r = reader_;
  sps_.profile_idc = static_cast<uint8_t>(r.ReadBits(8));
  sps_.constraint_set0_flag = Flag(r);
  sps_.constraint_set1_flag = Flag(r);
  sps_.constraint_set2_flag = Flag(r);
  sps_.constraint_set3_flag = Flag(r);
  sps_.reserved_zero_4bits = static_cast<uint8_t>(r.ReadBits(4));
  sps_.level_idc = static_cast<uint8_t>(r.ReadBits(8));
  sps_.seq_parameter_set_id = r.ue();
  if (HasChromaBlock(sps_.profile_idc)) {
    sps_.chroma_format_idc = r.ue();
    if (sps_.chroma_format_idc == 3) sps_.separate_colour_plane_flag = Flag(r);
    sps_.bit_depth_luma_minus8 = r.ue();
    sps_.bit_depth_chroma_minus8 = r.ue();
    sps_.qpprime_y_zero_transform_bypass_flag = Flag(r);
    sps_.seq_scaling_matrix_present_flag = Flag(r);
    if (sps_.seq_scaling_matrix_present_flag)
      ParseScalingLists(sps_.chroma_format_idc == 3 ? 12 : 8, sps_.scaling);
  }
  sps_.log2_max_frame_num_minus4 = r.ue();
  sps_.pic_order_cnt_type = r.ue();
  if (sps_.pic_order_cnt_type == 0) {
    sps_.log2_max_pic_order_cnt_lsb_minus4 = r.ue();
  } else if (sps_.pic_order_cnt_type == 1) {
    sps_.delta_pic_order_always_zero_flag = Flag(r);
    sps_.offset_for_non_ref_pic = r.se();
    sps_.offset_for_top_to_bottom_field = r.se();
    sps_.num_ref_frames_in_pic_order_cnt_cycle = r.ue();
    if (sps_.num_ref_frames_in_pic_order_cnt_cycle > kMaxRefFramesInPocCycle) {
      sps_ = H264Sps{};
      return false;
    }
    for (uint32_t i = 0; i < sps_.num_ref_frames_in_pic_order_cnt_cycle; ++i) sps_.offset_for_ref_frame[i] = r.se();
  }
  sps_.max_num_ref_frames = r.ue();
  sps_.gaps_in_frame_num_value_allowed_flag = Flag(r);
  sps_.pic_width_in_mbs_minus1 = r.ue();
  sps_.pic_height_in_map_units_minus1 = r.ue();
  sps_.frame_mbs_only_flag = Flag(r);
  if (!sps_.frame_mbs_only_flag) sps_.mb_adaptive_frame_field_flag = Flag(r);
  sps_.direct_8x8_inference_flag = Flag(r);
  sps_.frame_cropping_flag = Flag(r);
  if (sps_.frame_cropping_flag) {
    sps_.frame_crop_left_offset = r.ue();
    sps_.frame_crop_right_offset = r.ue();
    sps_.frame_crop_top_offset = r.ue();
    sps_.frame_crop_bottom_offset = r.ue();
  }
  sps_.vui_parameters_present_flag = Flag(r);
  if (sps_.vui_parameters_present_flag && !ParseVui()) {
    sps_ = H264Sps{};
    vui_ = H264Vui{};
    nalHrd_ = H264Hrd{};
    vclHrd_ = H264Hrd{};
    return false;
  }
  return !r.Overrun();
}

bool CH264::ParseVui() {
  VppBitReader& r = reader_;
  H264Vui& v = vui_;
  v.aspect_ratio_info_present_flag = Flag(r);
  if (v.aspect_ratio_info_present_flag) {
    v.aspect_ratio_idc = static_cast<uint8_t>(r.ReadBits(8));
    if (v.aspect_ratio_idc == 255) {  // Extended_SAR
      v.sar_width = static_cast<uint16_t>(r.ReadBits(16));
      v.sar_height = static_cast<uint16_t>(r.ReadBits(16));
    }
  }
  v.overscan_info_present_flag = Flag(r);
  if (v.overscan_info_present_flag) v.overscan_appropriate_flag = Flag(r);
  v.video_signal_type_present_flag = Flag(r);
  if (v.video_signal_type_present_flag) {
    v.video_format = static_cast<uint8_t>(r.ReadBits(3));
    v.video_full_range_flag = Flag(r);
    v.colour_description_present_flag = Flag(r);
    if (v.colour_description_present_flag) {
      v.colour_primaries = static_cast<uint8_t>(r.ReadBits(8));
      v.transfer_characteristics = static_cast<uint8_t>(r.ReadBits(8));
      v.matrix_coefficients = static_cast<uint8_t>(r.ReadBits(8));
    }
  }
  v.chroma_loc_info_present_flag = Flag(r);
  if (v.chroma_loc_info_present_flag) {
    v.chroma_sample_loc_type_top_field = r.ue();
    v.chroma_sample_loc_type_bottom_field = r.ue();
  }
  v.timing_info_present_flag = Flag(r);
  if (v.timing_info_present_flag) {
    v.num_units_in_tick = r.ReadBits(32);
    v.time_scale = r.ReadBits(32);
    v.fixed_frame_rate_flag = Flag(r);
  }
  v.nal_hrd_parameters_present_flag = Flag(r);
  if (v.nal_hrd_parameters_present_flag && !ParseHrd(nalHrd_)) return false;
  v.vcl_hrd_parameters_present_flag = Flag(r);
  if (v.vcl_hrd_parameters_present_flag && !ParseHrd(vclHrd_)) return false;
  if (v.nal_hrd_parameters_present_flag || v.vcl_hrd_parameters_present_flag) v.low_delay_hrd_flag = Flag(r);
  v.pic_struct_present_flag = Flag(r);
  v.bitstream_restriction_flag = Flag(r);
  if (v.bitstream_restriction_flag) {
    v.motion_vectors_over_pic_boundaries_flag = Flag(r);
    v.max_bytes_per_pic_denom = r.ue();
    v.max_bits_per_mb_denom = r.ue();
    v.log2_max_mv_length_horizontal = r.ue();
    v.log2_max_mv_length_vertical = r.ue();
    v.max_num_reorder_frames = r.ue();
    v.max_dec_frame_buffering = r.ue();
  }
  return true;
}

bool CH264::ParseHrd(H264Hrd& hrd) {
  VppBitReader& r = reader_;
  hrd.cpb_cnt_minus1 = r.ue();
  if (hrd.cpb_cnt_minus1 >= kMaxCpbCount) return false;
  hrd.bit_rate_scale = static_cast<uint8_t>(r.ReadBits(4));
  hrd.cpb_size_scale = static_cast<uint8_t>(r.ReadBits(4));
  for (uint32_t i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
    hrd.bit_rate_value_minus1[i] = r.ue();
    hrd.cpb_size_value_minus1[i] = r.ue();
    hrd.cbr_flag[i] = Flag(r);
  }
  hrd.initial_cpb_removal_delay_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
  hrd.cpb_removal_delay_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
  hrd.dpb_output_delay_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
  hrd.time_offset_length = static_cast<uint8_t>(r.ReadBits(5));
  return true;
}

bool CH264::ParsePps() {
  pps_ = H264Pps{};
  VppBitReader& r = reader_;
  H264Pps& p = pps_;
  p.pic_parameter_set_id = r.ue();
  p.seq_parameter_set_id = r.ue();
  p.entropy_coding_mode_flag = Flag(r);
  p.bottom_field_pic_order_in_frame_present_flag = Flag(r);
  p.num_slice_groups_minus1 = r.ue();
  if (p.num_slice_groups_minus1 >= kMaxSliceGroups) {
    pps_ = H264Pps{};
    return false;
  }
  if (p.num_slice_groups_minus1 > 0) {
    p.slice_group_map_type = r.ue();
    if (p.slice_group_map_type == 0) {
      for (uint32_t i = 0; i <= p.num_slice_groups_minus1; ++i) p.run_length_minus1[i] = r.ue();
    } else if (p.slice_group_map_type == 2) {
      for (uint32_t i = 0; i < p.num_slice_groups_minus1; ++i) {
        p.top_left[i] = r.ue();
        p.bottom_right[i] = r.ue();
      }
    } else if (p.slice_group_map_type >= 3 && p.slice_group_map_type <= 5) {
      p.slice_group_change_direction_flag = Flag(r);
      p.slice_group_change_rate_minus1 = r.ue();
    } else if (p.slice_group_map_type == 6) {
      p.pic_size_in_map_units_minus1 = r.ue();
      const uint32_t idBits = p.num_slice_groups_minus1 + 1 > 4 ? 3 : (p.num_slice_groups_minus1 + 1 > 2 ? 2 : 1);
      // The ids are not kept; the loop ends with the data.
      for (uint64_t i = 0; i <= p.pic_size_in_map_units_minus1 && !r.AtEnd(); ++i) r.ReadBits(idBits);
    }
  }
  p.num_ref_idx_l0_default_active_minus1 = r.ue();
  p.num_ref_idx_l1_default_active_minus1 = r.ue();
  p.weighted_pred_flag = Flag(r);
  p.weighted_bipred_idc = static_cast<uint8_t>(r.ReadBits(2));
  p.pic_init_qp_minus26 = r.se();
  p.pic_init_qs_minus26 = r.se();
  p.chroma_qp_index_offset = r.se();
  p.deblocking_filter_control_present_flag = Flag(r);
  p.constrained_intra_pred_flag = Flag(r);
  p.redundant_pic_cnt_present_flag = Flag(r);
  p.more_rbsp_data = r.MoreRbspData() ? 1 : 0;
  if (!p.more_rbsp_data) {
    const bool ok = !r.Overrun();
    r.AlignToByte();
    return ok;
  }
  p.transform_8x8_mode_flag = Flag(r);
  p.pic_scaling_matrix_present_flag = Flag(r);
  if (p.pic_scaling_matrix_present_flag)
    ParseScalingLists(6 + (sps_.chroma_format_idc == 3 ? 6 : 2) * p.transform_8x8_mode_flag, p.scaling);
  p.second_chroma_qp_index_offset = r.se();
  const bool ok = !r.Overrun();
  r.AlignToByte();
  return ok;
}

bool CH264::SkipRefPicListModification() {
  VppBitReader& r = reader_;
  // Each operation takes at least one bit, so the walk ends with the data.
  while (!r.AtEnd()) {
    const uint32_t idc = r.ue();
    if (idc == 3) return true;
    if (idc == 0 || idc == 1 || idc == 2) {
      r.ue();  // abs_diff_pic_num_minus1 or long_term_pic_num
    } else {
      return false;  // beyond the standard's values
    }
  }
  return false;
}

bool CH264::SkipPredWeightTable(uint32_t chromaArrayType) {
  VppBitReader& r = reader_;
  const H264SliceHeader& s = slice_;
  const uint32_t l0 = s.num_ref_idx_active_override_flag ? s.num_ref_idx_l0_active_minus1
                                                          : pps_.num_ref_idx_l0_default_active_minus1;
  const uint32_t l1 = s.num_ref_idx_active_override_flag ? s.num_ref_idx_l1_active_minus1
                                                          : pps_.num_ref_idx_l1_default_active_minus1;
  if (l0 >= kMaxRefIdxActive || (s.slice_type == kSliceB && l1 >= kMaxRefIdxActive)) return false;
  r.ue();  // luma_log2_weight_denom
  if (chromaArrayType != 0) r.ue();  // chroma_log2_weight_denom
  const uint32_t lists = s.slice_type == kSliceB ? 2 : 1;
  for (uint32_t list = 0; list < lists; ++list) {
    const uint32_t count = (list == 0 ? l0 : l1) + 1;
    for (uint32_t i = 0; i < count; ++i) {
      if (Flag(r)) {  // luma_weight_lX_flag
        r.se();
        r.se();
      }
      if (chromaArrayType != 0 && Flag(r)) {  // chroma_weight_lX_flag
        for (int j = 0; j < 4; ++j) r.se();
      }
    }
  }
  return true;
}

void CH264::ParseDecRefPicMarking() {
  VppBitReader& r = reader_;
  H264SliceHeader& s = slice_;
  if (nal_.nal_unit_type == 5) {
    s.no_output_of_prior_pics_flag = Flag(r);
    s.long_term_reference_flag = Flag(r);
    return;
  }
  if (!Flag(r)) return;  // adaptive_ref_pic_marking_mode_flag
  // Operations until 0; at the end of the data ue() gives 0 and ends the walk.
  uint32_t op;
  do {
    op = r.ue();
    s.memory_management_control_operation_before = s.memory_management_control_operation;
    s.memory_management_control_operation = op;
    if (op == 1 || op == 3) r.ue();  // difference_of_pic_nums_minus1
    if (op == 2) r.ue();             // long_term_pic_num
    if (op == 3 || op == 6) r.ue();  // long_term_frame_idx
    if (op == 4) r.ue();             // max_long_term_frame_idx_plus1
  } while (op != 0 && !r.AtEnd());
}

bool CH264::ParseSliceHeader() {
  const uint8_t prevBottom = slice_.bottom_field_flag;
  const uint32_t prevLsb = slice_.pic_order_cnt_lsb;
  slice_ = H264SliceHeader{};
  slice_.prev_bottom_field_flag = prevBottom;
  slice_.prev_pic_order_cnt_lsb = prevLsb;

  VppBitReader& r = reader_;
  H264SliceHeader& s = slice_;
  s.first_mb_in_slice = r.ue();
  s.slice_type = r.ue();
  if (s.slice_type >= 5) s.slice_type -= 5;
  s.pic_parameter_set_id = r.ue();
  if (sps_.separate_colour_plane_flag) s.colour_plane_id = static_cast<uint8_t>(r.ReadBits(2));
  s.frame_num = r.ReadBits(sps_.log2_max_frame_num_minus4 + 4);
  if (!sps_.frame_mbs_only_flag) {
    s.field_pic_flag = Flag(r);
    if (s.field_pic_flag) s.bottom_field_flag = Flag(r);
  }
  if (nal_.nal_unit_type == 5) s.idr_pic_id = r.ue();
  if (sps_.pic_order_cnt_type == 0) {
    s.pic_order_cnt_lsb = r.ReadBits(sps_.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (pps_.bottom_field_pic_order_in_frame_present_flag && !s.field_pic_flag) s.delta_pic_order_cnt_bottom = r.se();
  }
  if (sps_.pic_order_cnt_type == 1 && !sps_.delta_pic_order_always_zero_flag) {
    s.delta_pic_order_cnt[0] = r.se();
    if (pps_.bottom_field_pic_order_in_frame_present_flag && !s.field_pic_flag) s.delta_pic_order_cnt[1] = r.se();
  }
  if (pps_.redundant_pic_cnt_present_flag) s.redundant_pic_cnt = r.ue();
  if (s.slice_type == kSliceB) s.direct_spatial_mv_pred_flag = Flag(r);
  if (s.slice_type == kSliceP || s.slice_type == kSliceSP || s.slice_type == kSliceB) {
    s.num_ref_idx_active_override_flag = Flag(r);
    if (s.num_ref_idx_active_override_flag) {
      s.num_ref_idx_l0_active_minus1 = r.ue();
      if (s.slice_type == kSliceB) s.num_ref_idx_l1_active_minus1 = r.ue();
    }
  }
  // A header with values beyond the standard's is refused whole.
  auto refuse = [&] {
    slice_ = H264SliceHeader{};
    slice_.prev_bottom_field_flag = prevBottom;
    slice_.prev_pic_order_cnt_lsb = prevLsb;
    return false;
  };
  const bool intra = s.slice_type == kSliceI || s.slice_type == kSliceSI;
  if (s.slice_type > kSliceSI) return refuse();
  if (!intra) {
    if (Flag(r) && !SkipRefPicListModification()) return refuse();  // ref_pic_list_modification_flag_l0
    if (s.slice_type == kSliceB && Flag(r) && !SkipRefPicListModification()) return refuse();
  }
  // Profiles without the chroma block code 4:2:0, so the chroma weights are
  // present there even though chroma_format_idc stays 0 in the record.
  const uint32_t chromaFormat = HasChromaBlock(sps_.profile_idc) ? sps_.chroma_format_idc : 1;
  const uint32_t chromaArrayType = sps_.separate_colour_plane_flag ? 0 : chromaFormat;
  if ((pps_.weighted_pred_flag && (s.slice_type == kSliceP || s.slice_type == kSliceSP)) ||
      (pps_.weighted_bipred_idc == 1 && s.slice_type == kSliceB)) {
    if (!SkipPredWeightTable(chromaArrayType)) return refuse();
  }
  if (nal_.nal_ref_idc != 0) ParseDecRefPicMarking();
  if (pps_.entropy_coding_mode_flag && !intra) s.cabac_init_idc = r.ue();
  s.slice_qp_delta = r.se();
  if (s.slice_type == kSliceSP || s.slice_type == kSliceSI) {
    if (s.slice_type == kSliceSP) s.sp_for_switch_flag = Flag(r);
    s.slice_qs_delta = r.se();
  }
  if (pps_.deblocking_filter_control_present_flag) {
    s.disable_deblocking_filter_idc = r.ue();
    if (s.disable_deblocking_filter_idc != 1) {
      s.slice_alpha_c0_offset_div2 = r.se();
      s.slice_beta_offset_div2 = r.se();
    }
  }
  return !r.Overrun();
}

}  // namespace VppParser
