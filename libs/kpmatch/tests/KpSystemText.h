/*
 * Supplies the parameter text on which the interface tests build their engines, and the means to
 * vary it. SystemText joins a fixed table of lines into a new string on each call, so a caller may
 * edit its copy freely. WithSection takes such a text and returns another with one top-level
 * section exchanged, so calls can be chained to replace several sections in turn. It works on
 * plain characters and relies on the layout used here: section names start in the first column and
 * their contents are indented by spaces.
 */
#pragma once
// The keypoint sections of the parameter text the system writes for
// image-only stabilisation, as it writes them ("%YAML:1.0", lines ended by
// a carriage return and a line feed), and a way to swap one section.
#include <string>

namespace fpu::test {

inline std::string SystemText() {
  // Spellings such as enbaled and max_vecor_ratio_h belong to the text as the system writes it, so
  // they stay. The tests also search for some of these lines literally and work out cell sizes
  // from the grid values, so a change here reaches them too.
  static const char* const kLines[] = {
      "%YAML:1.0", "---", "algo: VEKA", "VEKA:", "  det_type: 6", "  no_extrema_suppression: 0", "  refining: 0",
      "  patchSize: 25", "  res_th: 1000", "  filter_types: [14,-1,-1]", "  fastThresholds: [0,0,0]", "  nlevels: 1",
      "  lpf_bit: 0", "  axis_fp_mode: 3", "  shift_abd: 3", "  shift_det: 14", "  shift_res: 3", "  mul_subpixel: 32",
      "  desc_bits: 128", "  desc_gaus_size: 5", "  rnd_mode: 1", "  rSigma: 68", "  weightDist: 2", "  posLimit: 7",
      "  rndSeedSelect: \"8247538000375353181\"", "  rndSeedMake: \"2520318559576078924\"", "grid:",
      "  num_kps_in_cell: 8", "  num_min_kps_in_cell_of_octave: [8,0,0]", "  horz_cell_count: 45",
      "  vert_cell_count: 18", "  horz_cell_size: 0", "  vert_cell_size: 0", "  horz_margin: -20", "  top_margin: -25",
      "  bottom_margin: -20", "  excluded_rect:", "    enbaled: 0", "    x: 0", "    y: 0", "    width: 0",
      "    height: 0", "matching:", "  out_mode: 2", "  penalty_mode: 0", "  penalty_rshift: 0",
      "  penalty_res_coeff: 1", "  k: 2", "  max_vecor_ratio_h: 0.05", "  max_vecor_ratio_v: 0.05",
      "  dist_ratio_shift: 4", "  dist_ratio_offset: 3", "  sat_offset: 0", "  score_th3: 10", "  score_th4: 10",
      "matching1:", "  out_mode: 2", "  penalty_mode: 0", "  penalty_rshift: 0", "  penalty_res_coeff: 1", "  k: 2",
      "  max_vecor_ratio_h: 0.02", "  max_vecor_ratio_v: 0.02", "  dist_ratio_shift: 4", "  dist_ratio_offset: 3",
      "  sat_offset: 0", "  score_th3: 10", "  score_th4: 10", "mvc:", "  num_kps_in_cell: 8", "  th: 2", "  th2: 1",
      "  th3: 1", "  th4: 2", "  score_mode: 11", "  score_mode2: 11", "  score_mode3: 6", "  score_mode4: 8",
      "  max_score: 255", "  sort_mode: 10", "  sshift: 4", "  dist_ratio_shift: 4", "  neighbour_mode: 1",
      "  ref_prev_frame_data_mode: 1", "  normalizing: 3", "  normalizing_coeff: 128", "  res_th: 0",
      "  res_th_both: 0", "  diff_pt_th: 1", "  bin_width: 4", "  x_th: 1.0", "  thinning_th: 1.0",
      "  thinning_offset: 1", "mvc1:", "  num_kps_in_cell: 8", "  th: 2", "  th2: 1", "  th3: 1", "  th4: 2",
      "  score_mode: 11", "  score_mode2: 11", "  score_mode3: 6", "  score_mode4: 8", "  max_score: 255",
      "  sort_mode: 10", "  sshift: 4", "  dist_ratio_shift: 4", "  neighbour_mode: 1", "  ref_prev_frame_data_mode: 1",
      "  normalizing: 3", "  normalizing_coeff: 128", "  res_th: 0", "  res_th_both: 0", "  diff_pt_th: 1",
      "  bin_width: 4", "  x_th: 1.0", "  thinning_th: 1.0", "  thinning_offset: 1", "vdet:", "  enabled: 0",
      "  check_params:", "    - [3,9,12]", "    - [3,6,22]", "    - [4,6,12]", "    - [4,6,22]", "    - [0,10000,16]",
      "  long_mv_th_ratio0: -1", "  long_mv_th_ratio_gmv: 1", "  res_th: 0", "  res_th_both: 1000", "  ch_bg: 3",
      "  score_th_bg: 2000", "  res_th_bg: 0", "  res_th_bg_both: 2000", "  long_mv_th_ratio_gmv_bg: 1",
      "  auto_night_mode: 0", "  rank_th: 3", "vdet1:", "  enabled: 0", "  check_params:", "    - [3,9,12]",
      "    - [3,6,22]", "    - [4,6,12]", "    - [4,6,22]", "    - [0,10000,16]", "  long_mv_th_ratio0: -1",
      "  long_mv_th_ratio_gmv: 1", "  res_th: 0", "  res_th_both: 0", "  ch_bg: 3", "  score_th_bg: 2000",
      "  res_th_bg: 0", "  res_th_bg_both: 2000", "  long_mv_th_ratio_gmv_bg: 1", "  auto_night_mode: 0",
      "  rank_th: 3", "thread:", "  num: 0",
  };
  std::string text;
  for (const char* line : kLines) text += std::string(line) + "\r\n";
  return text;
}

// text with the top-level section name replaced by lines (each ended by a
// line feed; the section's own key line included), or appended when the
// text has no such section.
inline std::string WithSection(const std::string& text, const std::string& name, const std::string& lines) {
  // The line feed in front ties the name to the first column, and the colon keeps "vdet" from
  // finding "vdet1". A section on the very first line of a text would not be found.
  const std::string key = "\n" + name + ":";
  size_t at = text.find(key + "\r\n");
  // Sections put in by an earlier call may end their lines with a line feed alone, so both endings
  // are tried.
  if (at == std::string::npos) at = text.find(key + "\n");
  // Appending relies on the text ending with a line break, as SystemText's does.
  if (at == std::string::npos) return text + lines;
  // End of the key line. The loop then moves on over each following line that starts with a space,
  // so nested keys and list items go with their section.
  size_t end = text.find('\n', at + 1);
  while (end != std::string::npos && end + 1 < text.size() && text[end + 1] == ' ') end = text.find('\n', end + 1);
  // In "a\nmvc:\r\n  th: 2\r\nvdet:" the name mvc gives at = 1 and end = 16, so stop = 17 is the v
  // of vdet. If the section closes the text without a line feed, nothing is left to keep.
  const size_t stop = end == std::string::npos ? text.size() : end + 1;
  // at + 1 keeps the line feed before the old key. The new lines must end with one of their own,
  // or the next section's name would join their last line.
  return text.substr(0, at + 1) + lines + text.substr(stop);
}

}  // namespace fpu::test
