// H.264 streams made by Debian's ffmpeg with libx264: every SPS, PPS and slice
// header field the parser keeps must agree with what ffmpeg's trace_headers
// filter reads from the same units, and the avc1 entry of the same stream in
// MP4 with what ffprobe reports.
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/bitstream/VppAVC1Entry.h"
#include "libs/container/bitstream/VppH264Parser.h"
#include "platform/text/Text.h"

#include "FfmpegTrace.h"
#include "H264TestWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace bitstreamtest;
using VppParser::CH264;

namespace {

using Getter = std::function<int64_t(const CH264&)>;
using FieldMap = std::map<std::string, Getter>;

// The member name doubles as the trace name, so an entry cannot pair two different elements.
// record is the parser's accessor method, and int64_t holds signed and unsigned 32-bit values
// alike for the comparison.
#define FIELD(record, name) {#name, [](const CH264& p) -> int64_t { return p.record().name; }}

// prefix has to be the one ParseTrace puts before HRD names, nal. or vcl., so that equal element
// names of the two HRD parts stay apart in one map.
void AddHrd(FieldMap& m, const std::string& prefix, bool vcl) {
  // The getters outlive this call, so they capture hrd by value. Its return type is spelled out as
  // a reference, because a deduced one would copy the whole record on each call.
  auto hrd = [vcl](const CH264& p) -> const VppParser::H264Hrd& { return vcl ? p.VclHrd() : p.NalHrd(); };
  m[prefix + "cpb_cnt_minus1"] = [hrd](const CH264& p) -> int64_t { return hrd(p).cpb_cnt_minus1; };
  m[prefix + "bit_rate_scale"] = [hrd](const CH264& p) -> int64_t { return hrd(p).bit_rate_scale; };
  m[prefix + "cpb_size_scale"] = [hrd](const CH264& p) -> int64_t { return hrd(p).cpb_size_scale; };
  m[prefix + "initial_cpb_removal_delay_length_minus1"] = [hrd](const CH264& p) -> int64_t {
    return hrd(p).initial_cpb_removal_delay_length_minus1;
  };
  m[prefix + "cpb_removal_delay_length_minus1"] = [hrd](const CH264& p) -> int64_t {
    return hrd(p).cpb_removal_delay_length_minus1;
  };
  m[prefix + "dpb_output_delay_length_minus1"] = [hrd](const CH264& p) -> int64_t {
    return hrd(p).dpb_output_delay_length_minus1;
  };
  m[prefix + "time_offset_length"] = [hrd](const CH264& p) -> int64_t { return hrd(p).time_offset_length; };
  for (int i = 0; i < 32; ++i) {
    const std::string at = "[" + std::to_string(i) + "]";
    m[prefix + "bit_rate_value_minus1" + at] = [hrd, i](const CH264& p) -> int64_t {
      return hrd(p).bit_rate_value_minus1[i];
    };
    m[prefix + "cpb_size_value_minus1" + at] = [hrd, i](const CH264& p) -> int64_t {
      return hrd(p).cpb_size_value_minus1[i];
    };
    m[prefix + "cbr_flag" + at] = [hrd, i](const CH264& p) -> int64_t { return hrd(p).cbr_flag[i]; };
  }
}

const FieldMap& SpsFields() {
  // The map is built on the first call and shared from then on. Elements whose trace name differs
  // from the member, or that need an index or single bits, are added by hand after the FIELD list.
  static const FieldMap m = [] {
    FieldMap m = {
        FIELD(Sps, profile_idc), FIELD(Sps, constraint_set0_flag), FIELD(Sps, constraint_set1_flag),
        FIELD(Sps, constraint_set2_flag), FIELD(Sps, constraint_set3_flag), FIELD(Sps, level_idc),
        FIELD(Sps, seq_parameter_set_id), FIELD(Sps, chroma_format_idc), FIELD(Sps, separate_colour_plane_flag),
        FIELD(Sps, bit_depth_luma_minus8), FIELD(Sps, bit_depth_chroma_minus8),
        FIELD(Sps, qpprime_y_zero_transform_bypass_flag), FIELD(Sps, seq_scaling_matrix_present_flag),
        FIELD(Sps, log2_max_frame_num_minus4), FIELD(Sps, pic_order_cnt_type),
        FIELD(Sps, log2_max_pic_order_cnt_lsb_minus4), FIELD(Sps, delta_pic_order_always_zero_flag),
        FIELD(Sps, offset_for_non_ref_pic), FIELD(Sps, offset_for_top_to_bottom_field),
        FIELD(Sps, num_ref_frames_in_pic_order_cnt_cycle), FIELD(Sps, max_num_ref_frames),
        FIELD(Sps, pic_width_in_mbs_minus1), FIELD(Sps, pic_height_in_map_units_minus1),
        FIELD(Sps, frame_mbs_only_flag), FIELD(Sps, mb_adaptive_frame_field_flag),
        FIELD(Sps, direct_8x8_inference_flag), FIELD(Sps, frame_cropping_flag), FIELD(Sps, frame_crop_left_offset),
        FIELD(Sps, frame_crop_right_offset), FIELD(Sps, frame_crop_top_offset), FIELD(Sps, frame_crop_bottom_offset),
        FIELD(Sps, vui_parameters_present_flag),
        FIELD(Vui, aspect_ratio_info_present_flag), FIELD(Vui, aspect_ratio_idc), FIELD(Vui, sar_width),
        FIELD(Vui, sar_height), FIELD(Vui, overscan_info_present_flag), FIELD(Vui, overscan_appropriate_flag),
        FIELD(Vui, video_signal_type_present_flag), FIELD(Vui, video_format), FIELD(Vui, video_full_range_flag),
        FIELD(Vui, colour_description_present_flag), FIELD(Vui, colour_primaries),
        FIELD(Vui, transfer_characteristics), FIELD(Vui, matrix_coefficients),
        FIELD(Vui, chroma_loc_info_present_flag), FIELD(Vui, chroma_sample_loc_type_top_field),
        FIELD(Vui, chroma_sample_loc_type_bottom_field), FIELD(Vui, timing_info_present_flag),
        FIELD(Vui, num_units_in_tick), FIELD(Vui, time_scale), FIELD(Vui, fixed_frame_rate_flag),
        FIELD(Vui, nal_hrd_parameters_present_flag), FIELD(Vui, vcl_hrd_parameters_present_flag),
        FIELD(Vui, low_delay_hrd_flag), FIELD(Vui, pic_struct_present_flag), FIELD(Vui, bitstream_restriction_flag),
        FIELD(Vui, motion_vectors_over_pic_boundaries_flag), FIELD(Vui, max_bytes_per_pic_denom),
        FIELD(Vui, max_bits_per_mb_denom), FIELD(Vui, log2_max_mv_length_horizontal),
        FIELD(Vui, log2_max_mv_length_vertical), FIELD(Vui, max_num_reorder_frames),
        FIELD(Vui, max_dec_frame_buffering),
    };
    m["gaps_in_frame_num_allowed_flag"] = [](const CH264& p) -> int64_t {
      return p.Sps().gaps_in_frame_num_value_allowed_flag;
    };
    // The four bits after the first four constraint flags.
    m["constraint_set4_flag"] = [](const CH264& p) -> int64_t { return (p.Sps().reserved_zero_4bits >> 3) & 1; };
    // reserved_zero_4bits holds, from the top, set4, set5 and two reserved bits. A value of 0xC
    // therefore reads as 1, 1 and 0.
    m["constraint_set5_flag"] = [](const CH264& p) -> int64_t { return (p.Sps().reserved_zero_4bits >> 2) & 1; };
    m["reserved_zero_2bits"] = [](const CH264& p) -> int64_t { return p.Sps().reserved_zero_4bits & 3; };
    for (int i = 0; i < 255; ++i)
      m["offset_for_ref_frame[" + std::to_string(i) + "]"] = [i](const CH264& p) -> int64_t {
        return p.Sps().offset_for_ref_frame[i];
      };
    for (int i = 0; i < 12; ++i)
      m["seq_scaling_list_present_flag[" + std::to_string(i) + "]"] = [i](const CH264& p) -> int64_t {
        return p.Sps().scaling.scaling_list_present_flag[i];
      };
    AddHrd(m, "nal.", false);
    AddHrd(m, "vcl.", true);
    return m;
  }();
  return m;
}

const FieldMap& PpsFields() {
  // more_rbsp_data has no entry, because it is no syntax element of its own. CompareStream derives
  // it from whether transform_8x8_mode_flag was traced.
  static const FieldMap m = [] {
    FieldMap m = {
        FIELD(Pps, pic_parameter_set_id), FIELD(Pps, seq_parameter_set_id), FIELD(Pps, entropy_coding_mode_flag),
        FIELD(Pps, bottom_field_pic_order_in_frame_present_flag), FIELD(Pps, num_slice_groups_minus1),
        FIELD(Pps, slice_group_map_type), FIELD(Pps, num_ref_idx_l0_default_active_minus1),
        FIELD(Pps, num_ref_idx_l1_default_active_minus1), FIELD(Pps, weighted_pred_flag),
        FIELD(Pps, weighted_bipred_idc), FIELD(Pps, pic_init_qp_minus26), FIELD(Pps, pic_init_qs_minus26),
        FIELD(Pps, chroma_qp_index_offset), FIELD(Pps, deblocking_filter_control_present_flag),
        FIELD(Pps, constrained_intra_pred_flag), FIELD(Pps, redundant_pic_cnt_present_flag),
        FIELD(Pps, transform_8x8_mode_flag), FIELD(Pps, pic_scaling_matrix_present_flag),
        FIELD(Pps, second_chroma_qp_index_offset),
    };
    // Twelve is the number for 4:4:4. Other chroma formats have at most eight lists, and the extra
    // entries are then not looked up.
    for (int i = 0; i < 12; ++i)
      m["pic_scaling_list_present_flag[" + std::to_string(i) + "]"] = [i](const CH264& p) -> int64_t {
        return p.Pps().scaling.scaling_list_present_flag[i];
      };
    return m;
  }();
  return m;
}

const FieldMap& SliceFields() {
  static const FieldMap m = [] {
    FieldMap m = {
        FIELD(SliceHeader, first_mb_in_slice), FIELD(SliceHeader, pic_parameter_set_id),
        FIELD(SliceHeader, colour_plane_id), FIELD(SliceHeader, frame_num), FIELD(SliceHeader, field_pic_flag),
        FIELD(SliceHeader, bottom_field_flag), FIELD(SliceHeader, idr_pic_id), FIELD(SliceHeader, pic_order_cnt_lsb),
        FIELD(SliceHeader, delta_pic_order_cnt_bottom), FIELD(SliceHeader, redundant_pic_cnt),
        FIELD(SliceHeader, direct_spatial_mv_pred_flag), FIELD(SliceHeader, num_ref_idx_active_override_flag),
        FIELD(SliceHeader, num_ref_idx_l0_active_minus1), FIELD(SliceHeader, num_ref_idx_l1_active_minus1),
        FIELD(SliceHeader, no_output_of_prior_pics_flag), FIELD(SliceHeader, long_term_reference_flag),
        FIELD(SliceHeader, cabac_init_idc), FIELD(SliceHeader, slice_qp_delta), FIELD(SliceHeader, sp_for_switch_flag),
        FIELD(SliceHeader, slice_qs_delta), FIELD(SliceHeader, disable_deblocking_filter_idc),
        FIELD(SliceHeader, slice_alpha_c0_offset_div2), FIELD(SliceHeader, slice_beta_offset_div2),
    };
    m["slice_type"] = [](const CH264& p) -> int64_t { return p.SliceHeader().slice_type; };
    m["delta_pic_order_cnt[0]"] = [](const CH264& p) -> int64_t { return p.SliceHeader().delta_pic_order_cnt[0]; };
    m["delta_pic_order_cnt[1]"] = [](const CH264& p) -> int64_t { return p.SliceHeader().delta_pic_order_cnt[1]; };
    return m;
  }();
  return m;
}

// The unit header is traced inside the section of its unit, so CompareSection looks these two up
// whatever the kind of unit.
const FieldMap kNalFields = {FIELD(NalHeader, nal_ref_idc), FIELD(NalHeader, nal_unit_type)};
#undef FIELD

// Elements the parser reads over without keeping them.
bool NotKept(const std::string& name) {
  // Names are matched by their start, so luma_ covers the luma weights, offsets and denominator.
  // Some of these are still checked elsewhere: scaling deltas in CompareScalingLists, memory
  // management operations in CompareSection. An element found neither in a field map nor here
  // fails the test, so a new trace name cannot slip by.
  static const char* const kPrefixes[] = {
      "forbidden_zero_bit", "rbsp_", "ref_pic_list_modification_flag", "modification_of_pic_nums_idc",
      "abs_diff_pic_num_minus1", "long_term_pic_num", "luma_", "chroma_weight", "chroma_offset", "chroma_log2",
      "adaptive_ref_pic_marking_mode_flag", "difference_of_pic_nums_minus1", "long_term_frame_idx",
      "max_long_term_frame_idx_plus1", "cabac_alignment_one_bit", "slice_group_id", "delta_scale",
      "memory_management_control_operation"};
  for (const char* p : kPrefixes)
    if (name.rfind(p, 0) == 0) return true;
  return false;
}

// The scaling lists the deltas of one list give, as the standard builds them.
std::vector<uint32_t> ListFromDeltas(const std::vector<int64_t>& deltas, std::size_t size) {
  std::vector<uint32_t> list(size);
  int64_t last = 8, next = 8;
  std::size_t d = 0;
  for (std::size_t j = 0; j < size; ++j) {
    // C++ keeps the sign in %, hence the added 256. Deltas 8, 1, -17 give 16, 17, 0; once next is
    // 0 no more deltas are taken and the last value repeats, so the rest is 17. A first delta of
    // -8 gives 0 at once and a list of 8s, which the parser has to hold for a default list too.
    if (next != 0) next = ((last + (d < deltas.size() ? deltas[d++] : 0)) % 256 + 256) % 256;
    list[j] = static_cast<uint32_t>(next == 0 ? last : next);
    last = list[j];
  }
  return list;
}

void CompareScalingLists(const TraceSection& section, const VppParser::H264ScalingLists& lists) {
  std::map<int, std::vector<int64_t>> deltas;
  for (const TraceField& f : section.fields) {
    if (f.name.rfind("delta_scale[", 0) != 0) continue;
    // The list index starts at character 12: delta_scale[3][0] gives 3. The deltas of a list keep
    // their order, which ListFromDeltas needs.
    deltas[std::stoi(f.name.substr(12))].push_back(f.value);
  }
  // A list is here only if the trace had a delta for it, so values[0] below exists, and lists that
  // were not coded are not compared.
  for (const auto& [index, values] : deltas) {
    SCOPED_TRACE("scaling list " + std::to_string(index));
    const std::size_t size = index < 6 ? 16 : 64;
    const uint32_t* got = index < 6 ? lists.ScalingList4x4[index] : lists.ScalingList8x8[index - 6];
    const std::vector<uint32_t> expected = ListFromDeltas(values, size);
    EXPECT_EQ(std::vector<uint32_t>(got, got + size), expected);
    const uint8_t useDefault =
        index < 6 ? lists.UseDefaultScalingMatrix4x4Flag[index] : lists.UseDefaultScalingMatrix8x8Flag[index - 6];
    // Within -128 to 127, -8 is the one first delta that brings the start value 8 to 0, the sign
    // for the default matrix.
    EXPECT_EQ(useDefault, (8 + values[0]) % 256 == 0 ? 1 : 0);
  }
}

// Compares every field of a section with the parser; returns the number of
// fields compared.
int CompareSection(const TraceSection& section, const FieldMap& fields, const CH264& parser) {
  int compared = 0;
  std::vector<int64_t> mmco;
  for (const TraceField& f : section.fields) {
    // A slice can hold several operations under the same name, while the parser keeps the last
    // two. They are collected here and compared after the loop.
    if (f.name == "memory_management_control_operation") mmco.push_back(f.value);
    const FieldMap* map = kNalFields.count(f.name) ? &kNalFields : &fields;
    auto it = map->find(f.name);
    if (it == map->end()) {
      EXPECT_TRUE(NotKept(f.name)) << "no field for " << f.name << " in " << section.title;
      continue;
    }
    int64_t expected = f.value;
    // Codes 5 to 9 name the same slice types as 0 to 4, and the parser stores the lower number: a
    // coded 7 is kept as 2.
    if (f.name == "slice_type" && expected >= 5) expected -= 5;
    EXPECT_EQ(it->second(parser), expected) << section.title << ": " << f.name;
    ++compared;
  }
  // For operations 1, 1, 0 the last is the 0 that ends the list and the one before it is 1. With a
  // single entry there is no value to hold the second field against.
  if (!mmco.empty()) {
    EXPECT_EQ(parser.SliceHeader().memory_management_control_operation, uint32_t(mmco.back()));
    if (mmco.size() > 1) {
      EXPECT_EQ(parser.SliceHeader().memory_management_control_operation_before, uint32_t(mmco[mmco.size() - 2]));
    }
  }
  return compared;
}

bool HasField(const TraceSection& s, const std::string& name) {
  for (const TraceField& f : s.fields)
    if (f.name == name) return true;
  return false;
}

// Numbers of units compared. The tests set lower limits for them, since a stream in which no unit
// was found would otherwise pass.
struct Counts {
  int sps = 0, pps = 0, slices = 0;
};

// Parses every unit of the stream and compares it with its trace section.
Counts CompareStream(const std::vector<uint8_t>& annexB, const std::string& path) {
  Counts counts;
  if (!WriteAll(path, annexB)) {
    ADD_FAILURE() << "cannot write " << path;
    return counts;
  }
  // The trace goes to ffmpeg's log on stderr, so the command joins that to the output RunCommand
  // returns. Copying the stream keeps ffmpeg from encoding it anew, so the trace is about the same
  // units.
  const std::vector<TraceSection> sections =
      ParseTrace(RunCommand("ffmpeg -hide_banner -nostats -i '" + path + "' -c copy -bsf:v trace_headers -f null - 2>&1"));
  std::map<std::string, std::vector<const TraceSection*>> byTitle;
  for (const TraceSection& s : sections) byTitle[s.title].push_back(&s);
  // Units and sections are paired by order: the third slice unit belongs to the third Slice Header
  // section. ParseTrace leaves out what is printed before the first packet; with it, parameter
  // sets from the extradata would be counted twice and the pairs would shift.
  std::map<std::string, std::size_t> next;
  // One parser takes the units in stream order, because a slice header can be read only with the
  // SPS and PPS that came before it.
  CH264 parser;
  for (const auto& unit : SplitAnnexB(annexB)) {
    if (unit.empty()) continue;
    const uint8_t type = unit[0] & 0x1F;
    const char* title = type == 7 ? "Sequence Parameter Set" : type == 8 ? "Picture Parameter Set"
                        : (type == 1 || type == 5) ? "Slice Header" : nullptr;
    if (title == nullptr) continue;
    // SplitAnnexB cuts at 00 00 01, so a unit in front of a four-byte start code keeps that code's
    // first zero at its end. ParseNal trims it.
    EXPECT_TRUE(parser.ParseNal(unit.data(), unit.size())) << title;
    auto& list = byTitle[title];
    const std::size_t index = next[title]++;
    if (index >= list.size()) {
      ADD_FAILURE() << "trace lacks " << title << " " << index;
      continue;
    }
    const TraceSection& section = *list[index];
    SCOPED_TRACE(std::string(title) + " " + std::to_string(index));
    if (type == 7) {
      // The lower limit makes sure that the section really had fields to compare; an empty one
      // would agree with anything.
      EXPECT_GT(CompareSection(section, SpsFields(), parser), 20);
      CompareScalingLists(section, parser.Sps().scaling);
      ++counts.sps;
    } else if (type == 8) {
      EXPECT_GT(CompareSection(section, PpsFields(), parser), 15);
      // The transform part of a PPS is optional and has no flag of its own; it is there if data
      // remains before the stop bit. The trace shows the same by naming its first element.
      EXPECT_EQ(parser.Pps().more_rbsp_data, HasField(section, "transform_8x8_mode_flag") ? 1 : 0);
      CompareScalingLists(section, parser.Pps().scaling);
      ++counts.pps;
    } else {
      EXPECT_GT(CompareSection(section, SliceFields(), parser), 5);
      ++counts.slices;
    }
  }
  return counts;
}

struct StreamCase {
  const char* name;
  std::string args;  // size, pixel format and encoder settings
  int frames = 6;
};

std::string CqmFile() {
  // Explicit lists with values far from flat, so every list is coded.
  const std::string path = TempPath("cqm.cfg");
  std::string text;
  const char* names4[] = {"INTRA4X4_LUMA", "INTRA4X4_CHROMAU", "INTRA4X4_CHROMAV",
                          "INTER4X4_LUMA", "INTER4X4_CHROMAU", "INTER4X4_CHROMAV"};
  const char* names8[] = {"INTRA8X8_LUMA",    "INTER8X8_LUMA",    "INTRA8X8_CHROMAU",
                          "INTER8X8_CHROMAU", "INTRA8X8_CHROMAV", "INTER8X8_CHROMAV"};
  int seed = 7;
  auto value = [&] {
    // A fixed sequence, so each run writes the same file. seed stays within 0 to 96 and the values
    // within 4 to 63: the first is (7 * 37 + 11) % 97 = 76, then 4 + 76 % 60 = 20. None is 0,
    // which would end a scaling list early.
    seed = (seed * 37 + 11) % 97;
    return 4 + seed % 60;
  };
  for (const char* n : names4) {
    text += std::string(n) + " =\n";
    for (int i = 0; i < 16; ++i) text += std::to_string(value()) + (i < 15 ? "," : "\n");
  }
  for (const char* n : names8) {
    text += std::string(n) + " =\n";
    for (int i = 0; i < 64; ++i) text += std::to_string(value()) + (i < 63 ? "," : "\n");
  }
  WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
  return path;
}

// The settings bring in different header elements, such as HRD parts, scaling lists, field coding
// and weights. For example, 62x58 is coded as 64x64 with crops of 1 and 3 units of two samples.
// The names become test and file names, so they must be unique and made of letters, digits and
// underscores. MakeStream replaces @CQM@ with a path known only at run time.
const StreamCase kStreams[] = {
    {"high_420_bpyramid_mmco", "-s 64x64 -pix_fmt yuv420p -x264-params bframes=3:b-pyramid=normal:ref=1", 12},
    {"nal_hrd_vbr", "-s 64x64 -pix_fmt yuv420p -x264-params nal-hrd=vbr:vbv-maxrate=500:vbv-bufsize=1000"},
    {"nal_hrd_cbr", "-s 64x64 -pix_fmt yuv420p -b:v 300k -x264-params nal-hrd=cbr:vbv-maxrate=300:vbv-bufsize=600"},
    {"scaling_lists_420", "-s 64x64 -pix_fmt yuv420p -x264-params cqmfile=@CQM@"},
    {"scaling_lists_444", "-s 64x64 -pix_fmt yuv444p -x264-params cqmfile=@CQM@"},
    {"flat_lists_jvt", "-s 64x64 -pix_fmt yuv420p -x264-params cqm=jvt"},
    {"high10_420", "-s 64x64 -pix_fmt yuv420p10le"},
    {"high10_422", "-s 64x64 -pix_fmt yuv422p10le"},
    {"high_422_8bit", "-s 64x64 -pix_fmt yuv422p"},
    {"baseline", "-s 64x64 -pix_fmt yuv420p -profile:v baseline"},
    {"main_weighted_p", "-s 64x64 -pix_fmt yuv420p -profile:v main -x264-params weightp=2:bframes=0:ref=3", 8},
    {"high_weighted_p", "-s 64x64 -pix_fmt yuv420p -x264-params weightp=2:ref=2", 8},
    {"interlaced", "-s 64x64 -pix_fmt yuv420p -x264-params interlaced=1:bframes=2"},
    {"vui_signal_sar_crop",
     "-s 62x58 -pix_fmt yuv420p -color_primaries bt709 -color_trc smpte170m -colorspace bt470bg -color_range pc "
     "-x264-params sar=7/5:overscan=show:videoformat=pal:chromaloc=1"},
    {"slices_no_deblock", "-s 64x64 -pix_fmt yuv420p -x264-params slices=4:no-deblock=1"},
    {"deblock_offsets_cavlc", "-s 64x64 -pix_fmt yuv420p -x264-params deblock=-2,3:cabac=0:bframes=2"},
    {"lossless_444", "-s 64x64 -pix_fmt yuv444p -qp 0"},
};

class X264Stream : public ::testing::TestWithParam<StreamCase> {};

std::vector<uint8_t> MakeStream(const StreamCase& c) {
  std::string args = c.args;
  const std::size_t at = args.find("@CQM@");
  if (at != std::string::npos) args.replace(at, 5, CqmFile());
  const std::string path = TempPath(std::string(c.name) + ".h264");
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=rate=25:size=64x64 -frames:v " +
                           std::to_string(c.frames) + " " + args + " -c:v libx264 '" + path + "' 2>&1";
  // With -v error ffmpeg prints nothing but errors, and 2>&1 brings them into the result, so an
  // empty string means success.
  const std::string out = RunCommand(make);
  EXPECT_EQ(out, "") << make;
  std::vector<uint8_t> bytes = ReadAll(path);
  ::unlink(path.c_str());
  return bytes;
}

TEST_P(X264Stream, AgreesWithTraceHeaders) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const std::vector<uint8_t> stream = MakeStream(GetParam());
  ASSERT_FALSE(stream.empty());
  const std::string path = TempPath(std::string(GetParam().name) + "_in.h264");
  const Counts counts = CompareStream(stream, path);
  ::unlink(path.c_str());
  EXPECT_GE(counts.sps, 1);
  EXPECT_GE(counts.pps, 1);
  // A lower limit and not an exact number, because with slices=4 a frame has several slices.
  EXPECT_GE(counts.slices, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Libx264, X264Stream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// The SPS of a libx264 stream rewritten with what libx264 never writes
// (no VUI, VCL HRD with several schedules, scaling lists in the SPS), the
// rest of the stream unchanged, and judged by trace_headers again.
struct SpsVariant {
  const char* name;
  // Changes the records of a parsed SPS in place before WriteSps codes them again. A variant must
  // leave the ids, the frame number length and the order count settings alone, because the PPS and
  // slices of the stream stay as they are and depend on them.
  void (*change)(VppParser::H264Sps&, VppParser::H264Vui&, VppParser::H264Hrd& nal, VppParser::H264Hrd& vcl);
};

const SpsVariant kVariants[] = {
    {"without_vui", [](VppParser::H264Sps& s, VppParser::H264Vui&, VppParser::H264Hrd&, VppParser::H264Hrd&) {
       s.vui_parameters_present_flag = 0;
     }},
    {"vcl_hrd_three_schedules",
     [](VppParser::H264Sps&, VppParser::H264Vui& v, VppParser::H264Hrd& nal, VppParser::H264Hrd& vcl) {
       // The copy keeps the scales and delay lengths of the source's HRD. Then three schedules are
       // set, with rates 1000, 2000, 3000 and sizes 3000, 6000, 9000 as coded, and the constant
       // rate flag on the middle one.
       vcl = nal;
       vcl.cpb_cnt_minus1 = 2;
       for (int i = 0; i < 3; ++i) {
         vcl.bit_rate_value_minus1[i] = 1000u * (i + 1);
         vcl.cpb_size_value_minus1[i] = 3000u * (i + 1);
         vcl.cbr_flag[i] = i == 1;
       }
       v.vcl_hrd_parameters_present_flag = 1;
       v.low_delay_hrd_flag = 1;
     }},
    {"vcl_hrd_only", [](VppParser::H264Sps&, VppParser::H264Vui& v, VppParser::H264Hrd& nal, VppParser::H264Hrd& vcl) {
       // Copy first, clear second; the other way round, vcl would get the empty record.
       vcl = nal;
       nal = VppParser::H264Hrd{};
       v.nal_hrd_parameters_present_flag = 0;
       v.vcl_hrd_parameters_present_flag = 1;
     }},
    {"sps_scaling_lists", [](VppParser::H264Sps& s, VppParser::H264Vui&, VppParser::H264Hrd&, VppParser::H264Hrd&) {
       s.seq_scaling_matrix_present_flag = 1;
       // Eight lists, as the source stream is 4:2:0. Leaving out 2 and 7 also tests the step over
       // lists that are not coded.
       for (int i = 0; i < 8; ++i) s.scaling.scaling_list_present_flag[i] = i != 2 && i != 7;
       for (int i = 0; i < 6; ++i)
         for (int j = 0; j < 16; ++j) s.scaling.ScalingList4x4[i][j] = static_cast<uint32_t>(6 + (i * 7 + j * 5) % 80);
       // The values run from 4 to 203, so none is 0. In the first list 202 is followed by 13, a
       // delta of -189, which WriteScalingList has to wrap to 67.
       for (int i = 0; i < 2; ++i)
         for (int j = 0; j < 64; ++j) s.scaling.ScalingList8x8[i][j] = static_cast<uint32_t>(4 + (i * 3 + j * 11) % 200);
       // The flag wins over the values set above: WriteSps codes a single delta of -8 for list 4.
       s.scaling.UseDefaultScalingMatrix4x4Flag[4] = 1;
     }},
    {"extended_sar_no_timing",
     [](VppParser::H264Sps&, VppParser::H264Vui& v, VppParser::H264Hrd&, VppParser::H264Hrd&) {
       v.aspect_ratio_info_present_flag = 1;
       // 255 is the code for a ratio given in full, the one case in which width and height are
       // coded. 40000 needs the top bit of the 16.
       v.aspect_ratio_idc = 255;
       v.sar_width = 40000;
       v.sar_height = 33;
       v.timing_info_present_flag = 0;
       v.bitstream_restriction_flag = 0;
     }},
};

class RewrittenSps : public ::testing::TestWithParam<SpsVariant> {};

TEST_P(RewrittenSps, AgreesWithTraceHeaders) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const std::vector<uint8_t> stream =
      MakeStream({"hrd_source", "-s 64x64 -pix_fmt yuv420p -x264-params nal-hrd=vbr:vbv-maxrate=500:vbv-bufsize=1000", 4});
  // SEI messages (buffering periods) follow the HRD they were written for,
  // so they are left out.
  std::vector<std::vector<uint8_t>> units;
  for (auto& unit : SplitAnnexB(stream))
    if (!unit.empty() && (unit[0] & 0x1F) != 6) units.push_back(unit);
  std::vector<uint8_t> rewritten;
  // unit is a reference, so the new SPS takes the old one's place and the order of the stream
  // stays.
  for (auto& unit : units) {
    if (unit.empty() || (unit[0] & 0x1F) != 7) continue;
    CH264 parser;
    ASSERT_TRUE(parser.ParseNal(unit.data(), unit.size()));
    VppParser::H264Sps sps = parser.Sps();
    VppParser::H264Vui vui = parser.Vui();
    VppParser::H264Hrd nal = parser.NalHrd(), vcl = parser.VclHrd();
    GetParam().change(sps, vui, nal, vcl);
    unit = WriteSps(sps, vui, nal, vcl);
    rewritten = unit;
  }
  // Without an SPS in the stream the loop would change nothing, and the comparison would only test
  // the source again.
  ASSERT_FALSE(rewritten.empty());
  const std::string path = TempPath(std::string(GetParam().name) + ".h264");
  const Counts counts = CompareStream(JoinAnnexB(units), path);
  ::unlink(path.c_str());
  EXPECT_GE(counts.sps, 1);
  EXPECT_GE(counts.slices, 4);
}

INSTANTIATE_TEST_SUITE_P(Libx264, RewrittenSps, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
