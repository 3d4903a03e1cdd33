// The three parameter texts of the calibration library, written to files
// for each calibration run. Text A is for the two-lens models, text B for the
// lens kind 3 in general and text C for the lens kind 3 of one camera model.
// Text B's lines end in CR LF (CalibYamlText adds them).
// The sections after the calibration's own are shared with the
// stabilisation texts (ParamTextSections).
#include "libs/optra/core/CalibYaml.h"

#include <array>

#include "libs/optra/core/ParamTextSections.h"

namespace hlx::optra {

namespace {

// Builds the complete settings text for one calibration kind by appending pieces to a local
// string, so calls share no mutable state. Each text is the common head, the kind's own "calib"
// section, for B and C a generated "cliabx" section, and then the detection sections, where the
// kind's edits are applied. The line endings are settled last, over the finished text. Because the
// raw strings are output as they stand, their spacing, indentation and key order are part of the
// result.
constexpr std::string_view kCalibA = R"yaml(calib:
  mode: 28
  fast_mode: 0
  retry_count: 0
  knn: 1
  sort_mode: 2
  num_levels: 6
  sigma: [16,8,4,4,  4,2,4,4,      2,2,1,1,1,1,1,1,1,1,1,1,1]
  use_mid_point: [0,0,0,0, 0,1,0,1]
  score_weight_mode: 12
  score_weight_mode_last: 12
  sigma_org_last: 2
  rank_last: 1
  use_mid_point_last: 0
  angle_weight_offset: 0
  misalignment_mode: 0
  misalignment_weight_ratio: 0.0
  dir_bias_mode: 0
  score_div_mode: 2
  score_diff_mode: 6
  sigma_random: 0
  k_offset: 0.000
  score_rel_num: 1
  score_coeff_mode: 0
  score_tbl_coeff: 1
  log10_fast_mode: 1
  break_off_mode: 0
  break_off_span: 200
  break_off_start_frame: 1000
  break_off_coeff: 10
  th: 2000
  rel_th: 4
  num_of_using_feat: 20000
  rank: [0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]
  cell_skip: 0
  offset_y_max: 141
  offset_x_max: 141
  pan_max: 4.01
  tilt_max: 4.01
  unit_deg: 1
  retry_score_th: 10000000
  retry_random_mode: 0
  retry_reset: 1
  retry_break_err_th16: 0
  retry_break_err_th4: 0
  break_off_span: 10
  break_off_coeff: 1.5
  break_off_mode: 0
  break_off_start_point_ratio: 0.33
  removing_outer_feat_rratio: 10
  depth:
    max: 1000
    min: -1000
  right:
    offset_x:
      max: 140
      div: 141
    offset_y:
      max: 140
      div: 141
  right1:
    pan:
      max: 4
      div: 81
    tilt:
      max: 4
      div: 81
  right2:
    offset_x:
      max: 4
      div: 9
    offset_y:
      max: 4
      div: 9
    pan:
      max: 0.2
      div: 9
    tilt:
      max: 0.2
      div: 9
)yaml";

// Unlike text A, this one gives ranges for offset_y alone, narrowing over five blocks from 300
// through 60, 30 and 10 to 2; num_levels is 5 to match. The lines here end in a plain line feed
// and must stay so, because the carriage returns are added to the whole text at the end.
constexpr std::string_view kCalibB = R"yaml(calib:
  mode: 28
  fast_mode: 0
  retry_count: 0
  knn: 1
  sort_mode: 2
  num_levels: 5
  sigma: [16,8,4,4,4,4,4,4,      2,2,1,1,1,1,1,1,1,1,1,1,1]
  use_mid_point: [0,0,0,0, 0,0,0,1]
  score_weight_mode: 12
  score_weight_mode_last: 12
  sigma_org_last: 2
  rank_last: 1
  use_mid_point_last: 0
  angle_weight_offset: 0
  misalignment_mode: 0
  misalignment_weight_ratio: 0.0
  dir_bias_mode: 0
  score_div_mode: 2
  score_diff_mode: 6
  sigma_random: 0
  k_offset: 0.000
  score_rel_num: 1
  score_coeff_mode: 0
  score_tbl_coeff: 1
  log10_fast_mode: 1
  break_off_mode: 0
  break_off_span: 200
  break_off_start_frame: 1000
  break_off_coeff: 10
  th: 2000
  rel_th: 4
  num_of_using_feat: 20000
  rank: [0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]
  cell_skip: 0
  offset_y_max: 300
  offset_x_max: 300
  pan_max: 4.01
  tilt_max: 4.01
  unit_deg: 1
  retry_score_th: 10000000
  retry_random_mode: 0
  retry_reset: 1
  retry_break_err_th16: 0
  retry_break_err_th4: 0
  break_off_span: 10
  break_off_coeff: 1.5
  break_off_mode: 0
  break_off_start_point_ratio: 0.33
  removing_outer_feat_rratio: 10
  depth:
    max: 16
    min: 0.15
  right:
   offset_y:
      max: 300
      div: 60
  right1:
   offset_y:
      max: 60
      div: 30
  right2:
   offset_y:
      max: 30
      div: 30
  right3:
   offset_y:
      max: 10
      div: 11
  right4:
   offset_y:
      max: 2
      div: 11
)yaml";

// The "#" remarks inside the string are part of the text and reach the library with it. The three
// blocks right, right1 and right2 go with num_levels 3, and score_weight_mode is a list of three
// here where texts A and B hold a single number.
constexpr std::string_view kCalibC = R"yaml(# lens calibration for the single-circle camera
calib:
  mode: 28
  fast_mode: 0
  retry_count: 0
  knn: 1
  sort_mode: 2
  num_levels: 3 # search levels, coarse to fine
  sigma: [16,8,4,4,4,4,4,4,      2,2,1,1,1,1,1,1,1,1,1,1,1]
  use_mid_point: [0,0,0,0, 0,0,0,1]
  score_weight_mode: [100,12,12]
  score_weight_mode_last: 100
  failure_check: 0
  correct_reverse_proj: 1
  sigma_org_last: 2
  rank_last: 1
  use_mid_point_last: 0
  angle_weight_offset: 0
  misalignment_mode: 0
  misalignment_weight_ratio: 0.0
  dir_bias_mode: 0
  score_div_mode: 2
  score_diff_mode: 6
  sigma_random: 0
  k_offset: 0.000
  score_rel_num: 1
  score_coeff_mode: 0
  score_tbl_coeff: 1
  log10_fast_mode: 1
  break_off_mode: 0
  break_off_span: 200
  break_off_start_frame: 1000
  break_off_coeff: 10
  th: 2000
  rel_th: 4
  num_of_using_feat: 20000
  rank: [0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]
  cell_skip: 0
  offset_y_max: 300
  offset_x_max: 300
  pan_max: 4.01
  tilt_max: 4.01
  unit_deg: 1
  retry_score_th: 10000000
  retry_random_mode: 0
  retry_reset: 1
  retry_break_err_th16: 0
  retry_break_err_th4: 0
  break_off_span: 10
  break_off_coeff: 1.5
  break_off_mode: 0
  break_off_start_point_ratio: 0.33
  removing_outer_feat_rratio: 10
  depth:
    max: -1000
    min: 0
  right:
   offset_y:
      max: 300
      div: 62
  right1:
   offset_y:
      max: 40
      div: 42
  right2:
   offset_y:
      max: 10
      div: 22
)yaml";

// The search ranges of the "cliabx" section of texts B and C: per level the
// offset and the angle reached, each split in three, for the right lens and
// then the left.
struct CliabxLevel {
  // Added to the side's name to form the key: "" gives "right", "1" gives "right1".
  std::string_view suffix;
  // Kept as text, so that "7.5" is written exactly so, with no number formatting involved.
  std::string_view offset;
  // Used for both pan and tilt.
  std::string_view angle;
};

// The reach halves from level to level except between "2" and "3", which are equal. Each angle is
// 0.03 of its offset, e.g. 60 gives 1.8 and 3.75 gives 0.1125. The array size must follow the
// number of rows: a larger size would leave empty rows at the end, which would be written as a
// second "right" and "left" with blank maxima.
constexpr std::array<CliabxLevel, 6> kCliabxLevels = {{
    {"", "60", "1.8"},
    {"1", "30", "0.9"},
    {"2", "15", "0.45"},
    {"3", "15", "0.45"},
    {"4", "7.5", "0.225"},
    {"5", "3.75", "0.1125"},
}};

// Writes 6 levels x 2 sides x 4 axes = 48 ranges. With the heading and the 12 side keys that makes
// 157 lines, each ended by a line feed so that the next section can follow directly.
void AppendCliabx(std::string& out) {
  out += "cliabx:\n";
  for (const CliabxLevel& level : kCliabxLevels) {
    // The sides alternate within a level: right, left, right1, left1 and so on.
    for (const std::string_view side : {"right", "left"}) {
      out.append("  ").append(side).append(level.suffix).append(":\n");
      for (const std::string_view axis : {"offset_x", "offset_y", "pan", "tilt"}) {
        // The choice rests on the name's prefix, so an axis added under a name not starting with
        // "offset" would get the angle.
        const std::string_view reach = axis.starts_with("offset") ? level.offset : level.angle;
        // For level "4" and offset_x this gives "offset_x:", "max: 7.5" and "div: 3", the last two
        // indented two spaces deeper to nest under the axis.
        out.append("    ").append(axis).append(":\n      max: ").append(reach).append("\n      div: 3\n");
      }
    }
  }
}

constexpr std::string_view kRansacSection = R"yaml(ransac:
  th: 3
  rel_th: 15
  dr_th: 0
  ch: 3
  mode: 2
)yaml";

// The shared sections, from the keypoint detector to the thread count.
void AppendDetection(std::string& out, std::initializer_list<ParamEdit> grid,
                     std::initializer_list<ParamEdit> matching) {
  // The order of these calls is the order of the sections in the text. Only the grid and matching
  // sections receive the caller's edits.
  AppendParamSection(out, kVekaSection);
  AppendParamSection(out, kGridSection, grid);
  AppendParamSection(out, kMatchingSection, matching);
  AppendParamSection(out, kMvcSection);
  out += kRansacSection;
  AppendParamSection(out, kVdetSection);
  out += kStabThreadSections;
}

}  // namespace

std::string CalibYamlText(CalibYamlKind kind) {
  std::string text(kParamTextHead);
  // Each kind returns from its own case, because the treatment of the line endings differs.
  switch (kind) {
    case CalibYamlKind::kA:
      text += kCalibA;
      // Text A gets no "cliabx" section, and it alone sets the cell counts and sizes.
      AppendDetection(text,
                      {{ParamEdit::kValue, "horz_cell_count", "0"},
                       {ParamEdit::kValue, "vert_cell_count", "0"},
                       {ParamEdit::kValue, "horz_cell_size", "200"},
                       {ParamEdit::kValue, "vert_cell_size", "400"}},
                      {});
      // Drops exactly one character, so whatever section is appended last has to end in a line
      // feed; otherwise a character of its content would be lost.
      text.pop_back();  // texts A and C end without a line feed
      return text;
    case CalibYamlKind::kB:
      text += kCalibB;
      AppendCliabx(text);
      AppendDetection(text, {}, {});
      // Must come after all appending, so that the head and the shared sections get CR LF too. The
      // final line end is kept here.
      return WithCrLf(text);
    case CalibYamlKind::kC:
      text += kCalibC;
      AppendCliabx(text);
      AppendDetection(text, {{ParamEdit::kValue, "horz_margin", "-10"}},
                      {{ParamEdit::kValue, "max_vecor_ratio_h", "0.2"}});
      text.pop_back();
      return text;
  }
  // Reached only when kind holds a value outside the enumeration; the caller then gets an empty
  // text.
  return {};
}

}  // namespace hlx::optra
