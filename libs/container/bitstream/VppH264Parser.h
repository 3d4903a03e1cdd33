#pragma once
// Header parser for H.264 NAL units: sequence parameter sets with their video
// usability information and HRD parameters, picture parameter sets and slice
// headers. Syntax elements keep the names the H.264 standard gives them; no
// picture data is decoded.
#include <cstddef>
#include <cstdint>

// Reads bits most significant first from one NAL unit, skipping the
// emulation-prevention byte of every 00 00 03 sequence. Reading past the end
// yields 0 bits and marks the reader overrun.
class VppBitReader {
 public:
  void Reset(const uint8_t* data, uint64_t length);

  // The next n bits (0 for n = 0 or n > 32, or at the end of the data; when
  // the data ends part-way the bits read so far).
  uint32_t ReadBits(uint32_t n);
  // Exp-Golomb codes. At the end of the data ue() gives 0; a code with 32 or
  // more leading zeros gives 0xFFFFFFFF, which no bounded element accepts.
  uint32_t ue();
  int32_t se();

  // True when the byte position has reached the length.
  bool AtEnd() const { return bytePosition >= length; }
  // True once a read wanted bits that the data did not hold.
  bool Overrun() const { return overrun; }
  // The more_rbsp_data() test of the standard.
  bool MoreRbspData();
  // Moves to the first bit of the next byte unless already there.
  void AlignToByte();

  uint32_t bitsPerByte = 8;
  uint32_t bitPosition = 0;  // bits of the current byte already used
  uint64_t bytePosition = 0;
  const uint8_t* data = nullptr;
  uint64_t length = 0;

 private:
  void NextByte();
  bool overrun = false;
};

namespace VppParser {

// The largest counts the standard allows; every array below is sized by them.
constexpr uint32_t kMaxRefFramesInPocCycle = 255;
constexpr uint32_t kMaxCpbCount = 32;
constexpr uint32_t kMaxSliceGroups = 8;
constexpr uint32_t kMaxRefIdxActive = 32;

// The records are plain data: callers receive byte copies of them.
#pragma pack(push, 4)
struct H264NalHeader {
  uint8_t nal_ref_idc;
  uint8_t nal_unit_type;
};

// Six 4x4 and six 8x8 lists in coded order, each with its
// UseDefaultScalingMatrix flag.
struct H264ScalingLists {
  uint8_t scaling_list_present_flag[12];
  uint32_t ScalingList4x4[6][16];
  uint8_t UseDefaultScalingMatrix4x4Flag[6];
  uint32_t ScalingList8x8[6][64];
  uint8_t UseDefaultScalingMatrix8x8Flag[6];
};

struct H264Sps {
  uint8_t profile_idc;
  uint8_t constraint_set0_flag;
  uint8_t constraint_set1_flag;
  uint8_t constraint_set2_flag;
  uint8_t constraint_set3_flag;
  uint8_t reserved_zero_4bits;  // constraint_set4_flag, constraint_set5_flag and two reserved bits
  uint8_t level_idc;
  uint32_t seq_parameter_set_id;
  uint32_t chroma_format_idc;
  uint8_t separate_colour_plane_flag;
  uint32_t bit_depth_luma_minus8;
  uint32_t bit_depth_chroma_minus8;
  uint8_t qpprime_y_zero_transform_bypass_flag;
  uint8_t seq_scaling_matrix_present_flag;
  H264ScalingLists scaling;
  uint32_t log2_max_frame_num_minus4;
  uint32_t pic_order_cnt_type;
  uint32_t log2_max_pic_order_cnt_lsb_minus4;
  uint8_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[kMaxRefFramesInPocCycle];
  uint32_t max_num_ref_frames;
  uint8_t gaps_in_frame_num_value_allowed_flag;
  uint32_t pic_width_in_mbs_minus1;
  uint32_t pic_height_in_map_units_minus1;
  uint8_t frame_mbs_only_flag;
  uint8_t mb_adaptive_frame_field_flag;
  uint8_t direct_8x8_inference_flag;
  uint8_t frame_cropping_flag;
  uint32_t frame_crop_left_offset;
  uint32_t frame_crop_right_offset;
  uint32_t frame_crop_top_offset;
  uint32_t frame_crop_bottom_offset;
  uint8_t vui_parameters_present_flag;
};

struct H264Hrd {
  uint32_t cpb_cnt_minus1;
  uint8_t bit_rate_scale;
  uint8_t cpb_size_scale;
  uint32_t bit_rate_value_minus1[kMaxCpbCount];
  uint32_t cpb_size_value_minus1[kMaxCpbCount];
  uint8_t cbr_flag[kMaxCpbCount];
  uint8_t initial_cpb_removal_delay_length_minus1;
  uint8_t cpb_removal_delay_length_minus1;
  uint8_t dpb_output_delay_length_minus1;
  uint8_t time_offset_length;
};

struct H264Vui {
  uint8_t aspect_ratio_info_present_flag;
  uint8_t aspect_ratio_idc;
  uint16_t sar_width;
  uint16_t sar_height;
  uint8_t overscan_info_present_flag;
  uint8_t overscan_appropriate_flag;
  uint8_t video_signal_type_present_flag;
  uint8_t video_format;
  uint8_t video_full_range_flag;
  uint8_t colour_description_present_flag;
  uint8_t colour_primaries;
  uint8_t transfer_characteristics;
  uint8_t matrix_coefficients;
  uint8_t chroma_loc_info_present_flag;
  uint32_t chroma_sample_loc_type_top_field;
  uint32_t chroma_sample_loc_type_bottom_field;
  uint8_t timing_info_present_flag;
  uint32_t num_units_in_tick;
  uint32_t time_scale;
  uint8_t fixed_frame_rate_flag;
  uint8_t nal_hrd_parameters_present_flag;
  uint8_t vcl_hrd_parameters_present_flag;
  uint8_t low_delay_hrd_flag;
  uint8_t pic_struct_present_flag;
  uint8_t bitstream_restriction_flag;
  uint8_t motion_vectors_over_pic_boundaries_flag;
  uint32_t max_bytes_per_pic_denom;
  uint32_t max_bits_per_mb_denom;
  uint32_t log2_max_mv_length_horizontal;
  uint32_t log2_max_mv_length_vertical;
  uint32_t max_num_reorder_frames;
  uint32_t max_dec_frame_buffering;
};

struct H264Pps {
  uint32_t pic_parameter_set_id;
  uint32_t seq_parameter_set_id;
  uint8_t entropy_coding_mode_flag;
  uint8_t bottom_field_pic_order_in_frame_present_flag;
  uint32_t num_slice_groups_minus1;
  uint32_t slice_group_map_type;
  uint32_t run_length_minus1[kMaxSliceGroups];
  uint32_t top_left[kMaxSliceGroups - 1];
  uint32_t bottom_right[kMaxSliceGroups - 1];
  uint8_t slice_group_change_direction_flag;
  uint32_t slice_group_change_rate_minus1;
  uint32_t pic_size_in_map_units_minus1;
  uint32_t num_ref_idx_l0_default_active_minus1;
  uint32_t num_ref_idx_l1_default_active_minus1;
  uint8_t weighted_pred_flag;
  uint8_t weighted_bipred_idc;
  int32_t pic_init_qp_minus26;
  int32_t pic_init_qs_minus26;
  int32_t chroma_qp_index_offset;
  uint8_t deblocking_filter_control_present_flag;
  uint8_t constrained_intra_pred_flag;
  uint8_t redundant_pic_cnt_present_flag;
  uint8_t more_rbsp_data;  // whether the transform-8x8 part followed
  uint8_t transform_8x8_mode_flag;
  uint8_t pic_scaling_matrix_present_flag;
  H264ScalingLists scaling;
  int32_t second_chroma_qp_index_offset;
};

struct H264SliceHeader {
  // The previous slice's values, kept when the next header is parsed.
  uint8_t prev_bottom_field_flag;
  uint32_t prev_pic_order_cnt_lsb;

  uint32_t first_mb_in_slice;
  uint32_t slice_type;  // 0 P, 1 B, 2 I, 3 SP, 4 SI (coded values 5 to 9 reduced by 5)
  uint32_t pic_parameter_set_id;
  uint8_t colour_plane_id;
  uint32_t frame_num;
  uint8_t field_pic_flag;
  uint8_t bottom_field_flag;
  uint32_t idr_pic_id;
  uint32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  int32_t delta_pic_order_cnt[2];
  uint32_t redundant_pic_cnt;
  uint8_t direct_spatial_mv_pred_flag;
  uint8_t num_ref_idx_active_override_flag;
  uint32_t num_ref_idx_l0_active_minus1;
  uint32_t num_ref_idx_l1_active_minus1;
  uint8_t no_output_of_prior_pics_flag;
  uint8_t long_term_reference_flag;
  uint32_t memory_management_control_operation;         // the last one read
  uint32_t memory_management_control_operation_before;  // the one before it
  uint32_t cabac_init_idc;
  int32_t slice_qp_delta;
  uint8_t sp_for_switch_flag;
  int32_t slice_qs_delta;
  uint32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
};
#pragma pack(pop)

// Parses one NAL unit at a time. The last SPS and PPS parsed are the ones a
// slice header uses; nothing is kept per parameter-set id.
class CH264 {
 public:
  CH264();
  virtual ~CH264();

  // Parses one NAL unit given without start code or length prefix. False when
  // the unit ran past its data or held a count beyond the standard's range;
  // a unit refused for its range leaves the structure it would fill cleared.
  // Units of other types are ignored (true).
  bool ParseNal(const uint8_t* data, uint64_t size);

  const H264NalHeader& NalHeader() const { return nal_; }
  const H264Sps& Sps() const { return sps_; }
  const H264Vui& Vui() const { return vui_; }
  const H264Hrd& NalHrd() const { return nalHrd_; }
  const H264Hrd& VclHrd() const { return vclHrd_; }
  const H264Pps& Pps() const { return pps_; }
  const H264SliceHeader& SliceHeader() const { return slice_; }

 private:
  bool ParseSps();
  bool ParseVui();
  bool ParseHrd(H264Hrd& hrd);
  bool ParsePps();
  bool ParseSliceHeader();
  bool SkipRefPicListModification();
  bool SkipPredWeightTable(uint32_t chromaArrayType);
  void ParseDecRefPicMarking();
  void ParseScalingLists(uint32_t count, H264ScalingLists& lists);
  void ParseScalingList(uint32_t* list, uint32_t size, uint8_t* useDefault);

  VppBitReader reader_;
  H264NalHeader nal_{};
  H264Sps sps_{};
  H264Vui vui_{};
  H264Hrd nalHrd_{};
  H264Hrd vclHrd_{};
  H264Pps pps_{};
  H264SliceHeader slice_{};
};

}  // namespace VppParser
