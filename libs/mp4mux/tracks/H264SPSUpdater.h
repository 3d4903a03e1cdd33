#pragma once
// Rewrites the colour description of an H.264 sequence parameter set: the
// SPS is parsed field by field (ITU-T H.264 7.3.2.1.1 and Annex E.1) and,
// when its video signal type or colour description is not the wanted one,
// written anew with only those fields changed.
#include <cstdint>
#include <string>
#include <vector>

// sps: one NAL unit starting with its header byte, without a start code.
// True when out holds a usable SPS: the input unchanged when it already
// carries the wanted description, else the rewritten unit.
bool UpdateSPS(const uint8_t* sps, uint64_t count, uint8_t colourPrimaries,
               uint8_t transferCharacteristics, uint8_t matrixCoefficients, uint8_t fullRange,
               std::vector<uint8_t>& out);

namespace H264SPSUpdater {

class CMyH264Exception {
 public:
  CMyH264Exception(std::string message, uint32_t code) : message(std::move(message)), code(code) {}
  virtual ~CMyH264Exception() = default;

  std::string message;
  uint32_t code;
};

struct HRDParameters {
  uint32_t cpb_cnt_minus1 = 0;
  uint32_t bit_rate_scale = 0;
  uint32_t cpb_size_scale = 0;
  uint32_t bit_rate_value_minus1[32] = {};
  uint32_t cpb_size_value_minus1[32] = {};
  uint32_t cbr_flag[32] = {};
  uint32_t initial_cpb_removal_delay_length_minus1 = 0;
  uint32_t cpb_removal_delay_length_minus1 = 0;
  uint32_t dpb_output_delay_length_minus1 = 0;
  uint32_t time_offset_length = 0;
};

class CH264 {
 public:
  CH264() = default;
  CH264(const CH264&) = delete;
  CH264& operator=(const CH264&) = delete;
  virtual ~CH264() = default;

  // Takes a copy of one NAL unit (trailing zero bytes dropped) and parses it
  // when it is an SPS. False when an SPS does not parse: a field runs past
  // the end, an Exp-Golomb code has no end, or a count exceeds its table.
  bool ParseNAL(const uint8_t* bytes, uint64_t count);
  // Writes the parsed (and possibly changed) SPS as a NAL unit without start
  // code; false when the unit is not an SPS or does not fit.
  bool WriteSPS(uint8_t* buffer, uint64_t capacity, uint64_t* byteCount);

  // Reading side.
  std::vector<uint8_t> nal;
  uint64_t bytePosition = 0;
  uint32_t bitPosition = 0;
  bool readFailed = false;
  uint32_t nal_ref_idc = 0;
  uint32_t nal_unit_type = 0;

  // Parsed SPS.
  uint32_t nal_header = 0;
  uint32_t profile_idc = 0;
  uint32_t constraint_set0_flag = 0;
  uint32_t constraint_set1_flag = 0;
  uint32_t constraint_set2_flag = 0;
  uint32_t constraint_set3_flag = 0;
  uint32_t constraint_set4_5_reserved = 0;  // constraint_set4/5_flag and reserved_zero_2bits
  uint32_t level_idc = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 0;
  uint32_t separate_colour_plane_flag = 0;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint32_t qpprime_y_zero_transform_bypass_flag = 0;
  uint32_t seq_scaling_matrix_present_flag = 0;
  uint32_t seq_scaling_list_present_flag[12] = {};
  int32_t scaling_list[12][64] = {};
  uint32_t use_default_scaling_matrix_flag[12] = {};
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  uint32_t delta_pic_order_always_zero_flag = 0;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
  int32_t offset_for_ref_frame[255] = {};
  uint32_t max_num_ref_frames = 0;
  uint32_t gaps_in_frame_num_value_allowed_flag = 0;
  uint32_t pic_width_in_mbs_minus1 = 0;
  uint32_t pic_height_in_map_units_minus1 = 0;
  uint32_t frame_mbs_only_flag = 0;
  uint32_t mb_adaptive_frame_field_flag = 0;
  uint32_t direct_8x8_inference_flag = 0;
  uint32_t frame_cropping_flag = 0;
  uint32_t frame_crop_left_offset = 0;
  uint32_t frame_crop_right_offset = 0;
  uint32_t frame_crop_top_offset = 0;
  uint32_t frame_crop_bottom_offset = 0;
  uint32_t vui_parameters_present_flag = 0;

  // Parsed video usability information.
  uint32_t aspect_ratio_info_present_flag = 0;
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0;
  uint32_t sar_height = 0;
  uint32_t overscan_info_present_flag = 0;
  uint32_t overscan_appropriate_flag = 0;
  uint32_t video_signal_type_present_flag = 0;
  uint32_t video_format = 0;
  uint32_t video_full_range_flag = 0;
  uint32_t colour_description_present_flag = 0;
  uint32_t colour_primaries = 0;
  uint32_t transfer_characteristics = 0;
  uint32_t matrix_coefficients = 0;
  uint32_t chroma_loc_info_present_flag = 0;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
  uint32_t timing_info_present_flag = 0;
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  uint32_t fixed_frame_rate_flag = 0;
  uint32_t nal_hrd_parameters_present_flag = 0;
  HRDParameters nal_hrd;
  uint32_t vcl_hrd_parameters_present_flag = 0;
  HRDParameters vcl_hrd;
  uint32_t low_delay_hrd_flag = 0;
  uint32_t pic_struct_present_flag = 0;
  uint32_t bitstream_restriction_flag = 0;
  uint32_t motion_vectors_over_pic_boundaries_flag = 0;
  uint32_t max_bytes_per_pic_denom = 0;
  uint32_t max_bits_per_mb_denom = 0;
  uint32_t log2_max_mv_length_horizontal = 0;
  uint32_t log2_max_mv_length_vertical = 0;
  uint32_t max_num_reorder_frames = 0;
  uint32_t max_dec_frame_buffering = 0;

  // Writing side.
  uint8_t* out = nullptr;
  uint64_t outCapacity = 0;
  uint64_t outIndex = 0;
  uint32_t outBitsUsed = 0;
  uint8_t emulationPreventionByte = 3;

 private:
  uint32_t ReadBits(uint32_t n);
  uint32_t ReadUE();
  int32_t ReadSE();
  void NextByte();
  bool ParseSPS();
  bool ParseScalingList(int32_t* list, uint32_t size, uint32_t* useDefault);
  bool ParseVUI();
  bool ParseHRD(HRDParameters& hrd);

  void WriteBits(uint64_t value, uint32_t n);
  void WriteUE(uint32_t value);
  void WriteSE(int32_t value);
  void CompleteByte();
  void WriteSPSFields();
  void WriteScalingList(const int32_t* list, uint32_t size, uint32_t useDefault);
  void WriteVUI();
  void WriteHRD(const HRDParameters& hrd);
};

}  // namespace H264SPSUpdater
