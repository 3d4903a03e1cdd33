/*
 * Replaces the colour description in an H.264 sequence parameter set. The colour fields lie behind
 * elements of variable length, so nothing is patched in place: ParseNAL reads every field into a
 * CH264 object, UpdateSPSOrThrow changes a few, and WriteSPS encodes them all again. Parsing and
 * writing functions come in pairs that must handle the same fields, in the same order and under
 * the same conditions, or everything after the first difference shifts. Read errors collect in
 * readFailed, which stays set until the next ParseNAL; write errors travel as CMyH264Exception and
 * end in WriteSPS.
 */
#include "libs/mp4mux/tracks/H264SPSUpdater.h"

#include <cstring>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"

namespace H264SPSUpdater {

namespace {

constexpr uint32_t kNalUnitTypeSPS = 7;
// The largest counts the standard allows; the tables are sized by them.
constexpr uint32_t kMaxRefFramesInPocCycle = 255;
constexpr uint32_t kMaxCpbCount = 32;
// Longer Exp-Golomb prefixes give values beyond 32 bits: no element has them.
constexpr uint32_t kMaxExpGolombZeros = 31;
constexpr uint32_t kExtendedAspectRatio = 255;  // Extended_SAR

// The profiles whose SPS carries the chroma format, bit depths and scaling matrices.
bool HasChromaInfo(uint32_t profile) {
  // Parser and writer both ask here, so they agree on whether the chroma block is present. For a
  // profile wrongly left out, chroma_format_idc would be read as log2_max_frame_num_minus4 and all
  // later fields would be off.
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Moves to the next payload byte, looking at the raw bytes to find the inserted 03. In 00 00 03
// 01, leaving the second 00 lands on 03 and steps on to 01. The position may end up at or past the
// end of the data; ReadBits checks for that.
void CH264::NextByte() {
  ++bytePosition;
  bitPosition = 0;
  // Skip the emulation-prevention byte of 00 00 03.
  if (bytePosition >= 2 && bytePosition < nal.size() && nal[bytePosition - 2] == 0 &&
      nal[bytePosition - 1] == 0 && nal[bytePosition] == 3) {
    ++bytePosition;
  }
}

// Reads the most significant bit first and continues where the last call stopped, even in the
// middle of a byte. When the data runs out it sets readFailed and returns the bits it has, so the
// result means something only while readFailed is false. Asking for 0 bits consumes nothing, which
// ReadUE uses for the code of 0.
uint32_t CH264::ReadBits(uint32_t n) {
  if (n == 0 || n > 32) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (bytePosition >= nal.size()) {
      readFailed = true;
      return value;
    }
    uint32_t bit = (nal[bytePosition] >> (7 - bitPosition)) & 1u;
    value = (value << 1) | bit;
    if (++bitPosition == 8) NextByte();
  }
  return value;
}

// Unsigned Exp-Golomb: count the zeros before the first 1, then read that many more bits. 00101
// has two zeros, so the prefix is 3, the remaining bits 01 add 1, and the value is 4.
uint32_t CH264::ReadUE() {
  uint32_t zeros = 0;
  while (!readFailed && ReadBits(1) == 0) {
    // ReadBits also returns 0 at the end of the data, so readFailed is tested first to tell that
    // from a real zero bit. The cap on zeros keeps the shift below under 32.
    if (readFailed || ++zeros > kMaxExpGolombZeros) {
      readFailed = true;
      return 0;
    }
  }
  if (readFailed) return 0;
  // With 31 zeros the prefix is 2^31 - 1 and the suffix at most the same, so the sum of at most
  // 2^32 - 2 fits in 32 bits.
  uint32_t prefix = zeros == 0 ? 0 : (uint32_t{1} << zeros) - 1;
  return prefix + ReadBits(zeros);
}

// Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
int32_t CH264::ReadSE() {
  uint64_t k = ReadUE();
  int64_t value = (k & 1) != 0 ? static_cast<int64_t>((k + 1) / 2) : -static_cast<int64_t>(k / 2);
  return static_cast<int32_t>(value);
}

// Expects one NAL unit without a start code, because the first byte is taken as its header. Other
// unit types return true with only the header fields set, so callers must check nal_unit_type
// themselves. Only the reading position and the failure flag are reset here: fields absent from an
// SPS keep what they held, so use a new object for each one.
bool CH264::ParseNAL(const uint8_t* bytes, uint64_t count) {
  if (bytes == nullptr || count == 0) return false;
  // Works on a private copy, whose trailing zero bytes are then dropped. Input of nothing but
  // zeros leaves it empty, and reading the header fails.
  nal.assign(bytes, bytes + count);
  while (!nal.empty() && nal.back() == 0) nal.pop_back();
  bytePosition = 0;
  bitPosition = 0;
  readFailed = false;
  nal_header = ReadBits(8);
  nal_ref_idc = (nal_header >> 5) & 3u;
  nal_unit_type = nal_header & 31u;
  if (readFailed) return false;
  if (nal_unit_type != kNalUnitTypeSPS) return true;
  if (!ParseSPS() || readFailed) return false;
  ReadBits(1);  // rbsp_stop_one_bit
  if (bitPosition != 0) NextByte();
  return true;
}

// Each entry is coded as a step from the one before. Once nextScale is 0 no more steps are read
// and the rest of the list repeats lastScale. A 0 at the very first entry instead selects the
// default matrix: a step of -8 gives (8 - 8 + 256) % 256 = 0 and sets useDefault, which then stays
// set because no later step is read.
bool CH264::ParseScalingList(int32_t* list, uint32_t size, uint32_t* useDefault) {
  int32_t lastScale = 8;
  int32_t nextScale = 8;
  *useDefault = 0;
  for (uint32_t j = 0; j < size; ++j) {
    if (nextScale != 0) {
      int32_t delta = ReadSE();
      // This range, with the added 256, keeps the left side of the modulo from going negative.
      if (readFailed || delta < -128 || delta > 127) return false;
      nextScale = (lastScale + delta + 256) % 256;
      *useDefault = (j == 0 && nextScale == 0) ? 1 : 0;
    }
    list[j] = nextScale == 0 ? lastScale : nextScale;
    lastScale = list[j];
  }
  return true;
}

// Reads the fields in stream order; WriteSPSFields is its counterpart. Values are kept as found,
// and the explicit limits are on those that choose or index a table.
bool CH264::ParseSPS() {
  profile_idc = ReadBits(8);
  constraint_set0_flag = ReadBits(1);
  constraint_set1_flag = ReadBits(1);
  constraint_set2_flag = ReadBits(1);
  constraint_set3_flag = ReadBits(1);
  constraint_set4_5_reserved = ReadBits(4);
  level_idc = ReadBits(8);
  seq_parameter_set_id = ReadUE();
  if (HasChromaInfo(profile_idc)) {
    chroma_format_idc = ReadUE();
    if (chroma_format_idc > 3) return false;
    if (chroma_format_idc == 3) separate_colour_plane_flag = ReadBits(1);
    bit_depth_luma_minus8 = ReadUE();
    bit_depth_chroma_minus8 = ReadUE();
    qpprime_y_zero_transform_bypass_flag = ReadBits(1);
    seq_scaling_matrix_present_flag = ReadBits(1);
    if (seq_scaling_matrix_present_flag != 0) {
      // The first six lists are 4x4 matrices of 16 entries, the others 8x8 ones of 64. Format 3
      // has six of the larger kind instead of two.
      uint32_t lists = chroma_format_idc != 3 ? 8 : 12;
      for (uint32_t i = 0; i < lists; ++i) {
        seq_scaling_list_present_flag[i] = ReadBits(1);
        if (seq_scaling_list_present_flag[i] == 0) continue;
        if (!ParseScalingList(scaling_list[i], i < 6 ? 16 : 64, &use_default_scaling_matrix_flag[i]))
          return false;
      }
    }
  }
  log2_max_frame_num_minus4 = ReadUE();
  pic_order_cnt_type = ReadUE();
  if (pic_order_cnt_type == 0) {
    log2_max_pic_order_cnt_lsb_minus4 = ReadUE();
  } else if (pic_order_cnt_type == 1) {
    delta_pic_order_always_zero_flag = ReadBits(1);
    offset_for_non_ref_pic = ReadSE();
    offset_for_top_to_bottom_field = ReadSE();
    num_ref_frames_in_pic_order_cnt_cycle = ReadUE();
    // Must precede the loop, since the count is what indexes offset_for_ref_frame.
    if (num_ref_frames_in_pic_order_cnt_cycle > kMaxRefFramesInPocCycle) return false;
    for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && !readFailed; ++i)
      offset_for_ref_frame[i] = ReadSE();
  }
  max_num_ref_frames = ReadUE();
  gaps_in_frame_num_value_allowed_flag = ReadBits(1);
  pic_width_in_mbs_minus1 = ReadUE();
  pic_height_in_map_units_minus1 = ReadUE();
  frame_mbs_only_flag = ReadBits(1);
  if (frame_mbs_only_flag == 0) mb_adaptive_frame_field_flag = ReadBits(1);
  direct_8x8_inference_flag = ReadBits(1);
  frame_cropping_flag = ReadBits(1);
  if (frame_cropping_flag != 0) {
    frame_crop_left_offset = ReadUE();
    frame_crop_right_offset = ReadUE();
    frame_crop_top_offset = ReadUE();
    frame_crop_bottom_offset = ReadUE();
  }
  vui_parameters_present_flag = ReadBits(1);
  if (readFailed) return false;
  return vui_parameters_present_flag == 0 || ParseVUI();
}

// Fills whichever of the two HRD blocks it is given. The count is stored less one, so 31 is the
// largest value accepted and the loop below, which includes its upper end, then fills all 32
// entries.
bool CH264::ParseHRD(HRDParameters& hrd) {
  hrd.cpb_cnt_minus1 = ReadUE();
  // A failed read gives 0, which would pass the range test alone, so readFailed is tested as well.
  if (readFailed || hrd.cpb_cnt_minus1 >= kMaxCpbCount) return false;
  hrd.bit_rate_scale = ReadBits(4);
  hrd.cpb_size_scale = ReadBits(4);
  for (uint32_t i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
    hrd.bit_rate_value_minus1[i] = ReadUE();
    hrd.cpb_size_value_minus1[i] = ReadUE();
    hrd.cbr_flag[i] = ReadBits(1);
  }
  hrd.initial_cpb_removal_delay_length_minus1 = ReadBits(5);
  hrd.cpb_removal_delay_length_minus1 = ReadBits(5);
  hrd.dpb_output_delay_length_minus1 = ReadBits(5);
  hrd.time_offset_length = ReadBits(5);
  return !readFailed;
}

// Each group is read only if the flag before it is set. The update changes only the video signal
// group, yet everything behind it has to be understood too, because WriteVUI must put it back.
bool CH264::ParseVUI() {
  aspect_ratio_info_present_flag = ReadBits(1);
  if (aspect_ratio_info_present_flag != 0) {
    aspect_ratio_idc = ReadBits(8);
    if (aspect_ratio_idc == kExtendedAspectRatio) {
      sar_width = ReadBits(16);
      sar_height = ReadBits(16);
    }
  }
  overscan_info_present_flag = ReadBits(1);
  if (overscan_info_present_flag != 0) overscan_appropriate_flag = ReadBits(1);
  video_signal_type_present_flag = ReadBits(1);
  if (video_signal_type_present_flag != 0) {
    video_format = ReadBits(3);
    video_full_range_flag = ReadBits(1);
    colour_description_present_flag = ReadBits(1);
    if (colour_description_present_flag != 0) {
      colour_primaries = ReadBits(8);
      transfer_characteristics = ReadBits(8);
      matrix_coefficients = ReadBits(8);
    }
  }
  chroma_loc_info_present_flag = ReadBits(1);
  if (chroma_loc_info_present_flag != 0) {
    chroma_sample_loc_type_top_field = ReadUE();
    chroma_sample_loc_type_bottom_field = ReadUE();
  }
  timing_info_present_flag = ReadBits(1);
  if (timing_info_present_flag != 0) {
    num_units_in_tick = ReadBits(32);
    time_scale = ReadBits(32);
    fixed_frame_rate_flag = ReadBits(1);
  }
  nal_hrd_parameters_present_flag = ReadBits(1);
  if (nal_hrd_parameters_present_flag != 0 && !ParseHRD(nal_hrd)) return false;
  vcl_hrd_parameters_present_flag = ReadBits(1);
  if (vcl_hrd_parameters_present_flag != 0 && !ParseHRD(vcl_hrd)) return false;
  // One flag serves both HRD blocks, so it is present when either of them is.
  if (nal_hrd_parameters_present_flag != 0 || vcl_hrd_parameters_present_flag != 0)
    low_delay_hrd_flag = ReadBits(1);
  pic_struct_present_flag = ReadBits(1);
  bitstream_restriction_flag = ReadBits(1);
  if (bitstream_restriction_flag != 0) {
    motion_vectors_over_pic_boundaries_flag = ReadBits(1);
    max_bytes_per_pic_denom = ReadUE();
    max_bits_per_mb_denom = ReadUE();
    log2_max_mv_length_horizontal = ReadUE();
    log2_max_mv_length_vertical = ReadUE();
    max_num_reorder_frames = ReadUE();
    max_dec_frame_buffering = ReadUE();
  }
  return !readFailed;
}

// Counts a full byte and, where needed, makes room for the inserted one. After 00 00 01 the 01
// moves up one place and 03 takes its old one, giving 00 00 03 01 with outIndex at 4. The reader's
// counterpart is NextByte.
void CH264::CompleteByte() {
  ++outIndex;
  outBitsUsed = 0;
  // 00 00 0x (x up to 3) may not appear inside a NAL unit: 03 goes before x.
  if (outIndex >= 3 && out[outIndex - 3] == 0 && out[outIndex - 2] == 0 && out[outIndex - 1] <= 3) {
    // The insertion makes the output one byte longer than the bits written, so the capacity is
    // checked again here.
    if (outIndex >= outCapacity) throw CMyH264Exception("not enough buffer 2\n", 299);
    out[outIndex] = out[outIndex - 1];
    out[outIndex - 1] = emulationPreventionByte;
    ++outIndex;
  }
}

// Appends the low n bits of value, highest first. The limit is 33 rather than 32 because WriteUE
// adds 1 to its value, and 2^32 needs 33 bits. Errors leave as exceptions, so the field writers
// need no checks of their own, but bytes already written stay in the buffer.
void CH264::WriteBits(uint64_t value, uint32_t n) {
  if (n == 0) return;
  if (n > 33) throw CMyH264Exception("out of range\n", 246);
  bool wide = n == 33;
  // Bits left in the buffer, less those used in the current byte. The test for outIndex keeps the
  // unsigned subtraction from wrapping.
  uint64_t room = outIndex < outCapacity ? (outCapacity - outIndex) * 8 - outBitsUsed : 0;
  if (room < n) throw CMyH264Exception("not enough buffer 1\n", wide ? 332 : 257);
  for (uint32_t i = n; i-- > 0;) {
    // Emulation-prevention bytes use room the check above could not foresee,
    // so each new byte is checked again.
    if (outBitsUsed == 0) {
      if (outIndex >= outCapacity) throw CMyH264Exception("not enough buffer 1\n", wide ? 332 : 257);
      // Only 1 bits are ORed in below, so a new byte must start cleared; this also makes the
      // padding of the last byte zero.
      out[outIndex] = 0;
    }
    if (((value >> i) & 1u) != 0) out[outIndex] |= static_cast<uint8_t>(0x80u >> outBitsUsed);
    if (++outBitsUsed == 8) {
      // Catches the error only to replace its code with the one for the width being written.
      try {
        CompleteByte();
      } catch (const CMyH264Exception&) {
        throw CMyH264Exception("not enough buffer 2\n", wide ? 372 : 299);
      }
    }
  }
}

// Reverse of ReadUE: as many zeros as there are bits after the leading 1 of value + 1, then value
// + 1 itself. 4 becomes 5, binary 101, so two zeros and 101 give 00101. For 0 the first write has
// length 0 and does nothing, leaving a single 1.
void CH264::WriteUE(uint32_t value) {
  uint64_t codeNum = uint64_t{value} + 1;
  uint32_t length = 0;  // floor(log2(value + 1))
  while ((codeNum >> (length + 1)) != 0) ++length;
  WriteBits(0, length);
  WriteBits(codeNum, length + 1);
}

// Reverse of ReadSE: 2 becomes 3, -2 becomes 4 and 0 stays 0. The doubling is done in 64 bits so
// it cannot overflow.
void CH264::WriteSE(int32_t value) {
  int64_t v = value;
  WriteUE(static_cast<uint32_t>(v > 0 ? 2 * v - 1 : -2 * v));
}

// Writes a step for every entry, even where the source list ended early. The repeated values then
// become steps of 0, which decode to the same list, though the coding can be longer than it was.
void CH264::WriteScalingList(const int32_t* list, uint32_t size, uint32_t useDefault) {
  if (useDefault != 0) {
    WriteSE(-8);  // nextScale 0 at the first position: the default matrix
    return;
  }
  int32_t lastScale = 8;
  for (uint32_t j = 0; j < size; ++j) {
    // From 8 to 200 the step is 192, which becomes -64; ParseScalingList turns that back into (8 -
    // 64 + 256) % 256 = 200.
    int32_t delta = list[j] - lastScale;
    // The decoder adds modulo 256: bring the step into -128..127.
    while (delta > 127) delta -= 256;
    while (delta < -128) delta += 256;
    WriteSE(delta);
    lastScale = list[j];
  }
}

void CH264::WriteHRD(const HRDParameters& hrd) {
  WriteUE(hrd.cpb_cnt_minus1);
  WriteBits(hrd.bit_rate_scale, 4);
  WriteBits(hrd.cpb_size_scale, 4);
  // The second condition keeps the index inside the tables whatever count the structure holds.
  for (uint32_t i = 0; i <= hrd.cpb_cnt_minus1 && i < kMaxCpbCount; ++i) {
    WriteUE(hrd.bit_rate_value_minus1[i]);
    WriteUE(hrd.cpb_size_value_minus1[i]);
    WriteBits(hrd.cbr_flag[i], 1);
  }
  WriteBits(hrd.initial_cpb_removal_delay_length_minus1, 5);
  WriteBits(hrd.cpb_removal_delay_length_minus1, 5);
  WriteBits(hrd.dpb_output_delay_length_minus1, 5);
  WriteBits(hrd.time_offset_length, 5);
}

// Counterpart of ParseVUI, group by group. The colour values set by UpdateSPSOrThrow reach the
// stream here, and only if all the flags around them are set.
void CH264::WriteVUI() {
  WriteBits(aspect_ratio_info_present_flag, 1);
  if (aspect_ratio_info_present_flag != 0) {
    WriteBits(aspect_ratio_idc, 8);
    if (aspect_ratio_idc == kExtendedAspectRatio) {
      WriteBits(sar_width, 16);
      WriteBits(sar_height, 16);
    }
  }
  WriteBits(overscan_info_present_flag, 1);
  if (overscan_info_present_flag != 0) WriteBits(overscan_appropriate_flag, 1);
  WriteBits(video_signal_type_present_flag, 1);
  if (video_signal_type_present_flag != 0) {
    WriteBits(video_format, 3);
    WriteBits(video_full_range_flag, 1);
    WriteBits(colour_description_present_flag, 1);
    if (colour_description_present_flag != 0) {
      WriteBits(colour_primaries, 8);
      WriteBits(transfer_characteristics, 8);
      WriteBits(matrix_coefficients, 8);
    }
  }
  WriteBits(chroma_loc_info_present_flag, 1);
  if (chroma_loc_info_present_flag != 0) {
    WriteUE(chroma_sample_loc_type_top_field);
    WriteUE(chroma_sample_loc_type_bottom_field);
  }
  WriteBits(timing_info_present_flag, 1);
  if (timing_info_present_flag != 0) {
    WriteBits(num_units_in_tick, 32);
    WriteBits(time_scale, 32);
    WriteBits(fixed_frame_rate_flag, 1);
  }
  WriteBits(nal_hrd_parameters_present_flag, 1);
  if (nal_hrd_parameters_present_flag != 0) WriteHRD(nal_hrd);
  WriteBits(vcl_hrd_parameters_present_flag, 1);
  if (vcl_hrd_parameters_present_flag != 0) WriteHRD(vcl_hrd);
  if (nal_hrd_parameters_present_flag != 0 || vcl_hrd_parameters_present_flag != 0)
    WriteBits(low_delay_hrd_flag, 1);
  WriteBits(pic_struct_present_flag, 1);
  WriteBits(bitstream_restriction_flag, 1);
  if (bitstream_restriction_flag != 0) {
    WriteBits(motion_vectors_over_pic_boundaries_flag, 1);
    WriteUE(max_bytes_per_pic_denom);
    WriteUE(max_bits_per_mb_denom);
    WriteUE(log2_max_mv_length_horizontal);
    WriteUE(log2_max_mv_length_vertical);
    WriteUE(max_num_reorder_frames);
    WriteUE(max_dec_frame_buffering);
  }
}

// Writes the whole unit from the stored fields, beginning with the original header byte, so
// nal_ref_idc is carried over. Must match ParseSPS field for field, conditions included.
void CH264::WriteSPSFields() {
  WriteBits(nal_header, 8);
  WriteBits(profile_idc, 8);
  WriteBits(constraint_set0_flag, 1);
  WriteBits(constraint_set1_flag, 1);
  WriteBits(constraint_set2_flag, 1);
  WriteBits(constraint_set3_flag, 1);
  WriteBits(constraint_set4_5_reserved, 4);
  WriteBits(level_idc, 8);
  WriteUE(seq_parameter_set_id);
  if (HasChromaInfo(profile_idc)) {
    WriteUE(chroma_format_idc);
    if (chroma_format_idc == 3) WriteBits(separate_colour_plane_flag, 1);
    WriteUE(bit_depth_luma_minus8);
    WriteUE(bit_depth_chroma_minus8);
    WriteBits(qpprime_y_zero_transform_bypass_flag, 1);
    WriteBits(seq_scaling_matrix_present_flag, 1);
    if (seq_scaling_matrix_present_flag != 0) {
      uint32_t lists = chroma_format_idc != 3 ? 8 : 12;
      for (uint32_t i = 0; i < lists; ++i) {
        WriteBits(seq_scaling_list_present_flag[i], 1);
        if (seq_scaling_list_present_flag[i] != 0)
          WriteScalingList(scaling_list[i], i < 6 ? 16 : 64, use_default_scaling_matrix_flag[i]);
      }
    }
  }
  WriteUE(log2_max_frame_num_minus4);
  WriteUE(pic_order_cnt_type);
  if (pic_order_cnt_type == 0) {
    WriteUE(log2_max_pic_order_cnt_lsb_minus4);
  } else if (pic_order_cnt_type == 1) {
    WriteBits(delta_pic_order_always_zero_flag, 1);
    WriteSE(offset_for_non_ref_pic);
    WriteSE(offset_for_top_to_bottom_field);
    WriteUE(num_ref_frames_in_pic_order_cnt_cycle);
    for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && i < kMaxRefFramesInPocCycle; ++i)
      WriteSE(offset_for_ref_frame[i]);
  }
  WriteUE(max_num_ref_frames);
  WriteBits(gaps_in_frame_num_value_allowed_flag, 1);
  WriteUE(pic_width_in_mbs_minus1);
  WriteUE(pic_height_in_map_units_minus1);
  WriteBits(frame_mbs_only_flag, 1);
  if (frame_mbs_only_flag == 0) WriteBits(mb_adaptive_frame_field_flag, 1);
  WriteBits(direct_8x8_inference_flag, 1);
  WriteBits(frame_cropping_flag, 1);
  if (frame_cropping_flag != 0) {
    WriteUE(frame_crop_left_offset);
    WriteUE(frame_crop_right_offset);
    WriteUE(frame_crop_top_offset);
    WriteUE(frame_crop_bottom_offset);
  }
  WriteBits(vui_parameters_present_flag, 1);
  if (vui_parameters_present_flag != 0) WriteVUI();
  WriteBits(1, 1);  // rbsp_stop_one_bit
  // The padded last byte takes part in emulation prevention like any other.
  if (outBitsUsed != 0) {
    // The unused low bits are already 0, so the byte only has to be counted. CompleteByte sets
    // outBitsUsed back to 0, and may still throw if an inserted byte does not fit.
    outBitsUsed = 8;
    CompleteByte();
  }
}

// Needs a successful ParseNAL of an SPS first. Returns false with byteCount 0 for another unit
// type, a null buffer or one that is too small; in the last case the buffer may hold part of the
// output. The object writes straight into the caller's memory, which has to stay valid only during
// the call.
bool CH264::WriteSPS(uint8_t* buffer, uint64_t capacity, uint64_t* byteCount) {
  *byteCount = 0;
  if (nal_unit_type != kNalUnitTypeSPS || buffer == nullptr) return false;
  out = buffer;
  outCapacity = capacity;
  outIndex = 0;
  outBitsUsed = 0;
  try {
    WriteSPSFields();
  } catch (const CMyH264Exception& e) {
    DebugPrint("UpdateSPS Error : (%u) %s \n", e.code, e.message.c_str());
    return false;
  }
  *byteCount = outIndex + (outBitsUsed != 0 ? 1 : 0);
  return true;
}

}  // namespace H264SPSUpdater

namespace {

// Parses, compares, and re-encodes only if something differs. `out` is assigned only on the ways
// that return true, so a unit that is not an SPS or cannot be parsed leaves it as it was.
bool UpdateSPSOrThrow(const uint8_t* sps, uint64_t count, uint8_t colourPrimaries, uint8_t transferCharacteristics,
                      uint8_t matrixCoefficients, uint8_t fullRange, std::vector<uint8_t>& out) {
  H264SPSUpdater::CH264 h264;
  if (!h264.ParseNAL(sps, count) || h264.nal_unit_type != 7) return false;
  // Every flag has to be set as well as every value equal, since the colour fields are read only
  // when all three flags are 1. On a match the input is copied byte for byte.
  if (h264.vui_parameters_present_flag != 0 && h264.video_signal_type_present_flag != 0 &&
      h264.colour_description_present_flag != 0 && h264.video_full_range_flag == fullRange &&
      h264.colour_primaries == colourPrimaries && h264.transfer_characteristics == transferCharacteristics &&
      h264.matrix_coefficients == matrixCoefficients) {
    DebugPrint("No need to update SPS \n");
    out.assign(sps, sps + count);
    return true;
  }
  DebugPrint("Need to update SPS \n");
  // All three flags are needed: each opens the way to the next in WriteVUI, and with one of them
  // at 0 the colour values would not be written.
  h264.vui_parameters_present_flag = 1;
  h264.video_signal_type_present_flag = 1;
  h264.colour_description_present_flag = 1;
  // Also replaces a format the SPS already carried.
  h264.video_format = 5;  // unspecified
  h264.video_full_range_flag = fullRange;
  h264.colour_primaries = colourPrimaries;
  h264.transfer_characteristics = transferCharacteristics;
  h264.matrix_coefficients = matrixCoefficients;
  // The 128 spare bytes are for the added fields and for inserted 03 bytes. Should they not
  // suffice, WriteSPS returns false rather than running over the end.
  std::vector<uint8_t> buffer(count + 128);
  uint64_t written = 0;
  if (!h264.WriteSPS(buffer.data(), buffer.size(), &written)) return false;
  buffer.resize(written);
  out = std::move(buffer);
  return true;
}

}  // namespace

// Turns a failed allocation of the working copy or the output into false, so callers have one kind
// of failure to handle; write errors have already become false in WriteSPS.
bool UpdateSPS(const uint8_t* sps, uint64_t count, uint8_t colourPrimaries, uint8_t transferCharacteristics,
               uint8_t matrixCoefficients, uint8_t fullRange, std::vector<uint8_t>& out) {
  try {
    return UpdateSPSOrThrow(sps, count, colourPrimaries, transferCharacteristics, matrixCoefficients, fullRange, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}
