/*
 * Holds the shared YAML sections as fixed text and turns them into finished parameter text by
 * plain string edits, without parsing YAML. A section is copied, its edits are applied one after
 * another to the copy, and the result goes onto the end of the caller's text. Each edit finds its
 * place by key name alone, ignoring indent and nesting, so the first line with that key wins.
 */
#include "libs/optra/core/ParamTextSections.h"

#include <stdexcept>

namespace hlx::optra {

// External linkage comes from the extern declaration in the header; a namespace-scope const would
// otherwise be private to its source file.
const std::string_view kVekaSection = R"(algo: VEKA
VEKA:
  det_type: 6
  no_extrema_suppression: 0
  refining: 0
  patchSize: 25
  res_th: 0
  filter_types: [14,-1,-1]
  fastThresholds: [0,0,0]
  nlevels: 1
  lpf_bit: 0
  axis_fp_mode: 3
  shift_abd: 3
  shift_det: 14
  shift_res: 3
  mul_subpixel: 32
  desc_bits: 64
  desc_gaus_size: 5
  rnd_mode: 1
  rSigma: 68
  weightDist: 2
  posLimit: 7
  rndSeedSelect: "8247538000375353181"
  rndSeedMake: "2520318559576078924"
)";

const std::string_view kGridSection = R"(grid:
  num_kps_in_cell: 13
  num_min_kps_in_cell_of_octave: [13,0,0]
  horz_cell_count: 20
  vert_cell_count: 10
  horz_cell_size: 0
  vert_cell_size: 0
  horz_margin: -1
  vert_margin: -20
  excluded_rect:
    enbaled: 0
    x: 0
    y: 0
    width: 0
    height: 0
)";

const std::string_view kMatchingSection = R"(matching:
  out_mode: 2
  penalty_mode: 0
  penalty_rshift: 0
  penalty_res_coeff: 1
  k: 2
  max_vecor_ratio_h: 0.15
  max_vecor_ratio_v: 0.05
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
)";

const std::string_view kMvcSection = R"(mvc:
  num_kps_in_cell: 13
  th: 2
  th2: 1
  th3: 1
  th4: 2
  score_mode: 11
  score_mode2: 11
  score_mode3: 6
  score_mode4: 8
  max_score: 255
  sort_mode: 10
  sshift: 4
  dist_ratio_shift: 4
  neighbour_mode: 1
  ref_prev_frame_data_mode: 1
  normalizing: 3
  normalizing_coeff: 128
  res_th: 0
  res_th_both: 0
  diff_pt_th: 1
  bin_width: 4
)";

const std::string_view kVdetSection = R"(vdet:
  check_params:
    - [3,9,12]
    - [3,6,22]
    - [4,6,12]
    - [4,6,22]
    - [0,10000,16]
  long_mv_th_ratio: -1
  long_mv_th_ratio_gmv: 1
  res_th: 0
  res_th_both: 0
  ch_bg: 3
  score_th_bg: 2000
  res_th_bg: 0
  res_th_bg_both: 2000
  long_mv_th_ratio_gmv_bg: 1
  auto_night_mode: 0
  rank_th: 13
)";

const std::string_view kStabThreadSections = R"(stab:
  ch: 3
  hist_th: 100
  hist_smooth: 0
  range_check_mode: 0
  offset_per_v: 15
  score_th: 5
  smoothing_radius: 60
  long_mv_th_ratio: 0.1
  long_mv_th_ratio_gmv: 0.015
  res_th: 0
thread:
  num: 0
)";

namespace {

// Where the line of `key` starts and ends (before its line feed).
std::pair<std::size_t, std::size_t> FindKeyLine(const std::string& text, std::string_view key) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t name = text.find_first_not_of(' ', start);
    // The colon check keeps a key from matching a longer one: "th" must not stop at "th2: 1". On a
    // blank line name equals end, so the line is passed over.
    if (name < end && text.compare(name, key.size(), key) == 0 && name + key.size() < end &&
        text[name + key.size()] == ':')
      return {start, end};
    start = end + 1;
  }
  throw std::logic_error("parameter text without the key " + std::string(key));
}

}  // namespace

void EditParamText(std::string& text, std::initializer_list<ParamEdit> edits) {
  for (const ParamEdit& edit : edits) {
    // Searched afresh for each edit because earlier ones shift offsets. A line renamed by kLine is
    // found only under its new key, and two kAfter edits on one key end up in reverse order.
    const auto [start, end] = FindKeyLine(text, edit.key);
    switch (edit.kind) {
      case ParamEdit::kValue: {
        // For "  k: 2" the colon is at start + 3, so value is start + 5 and one character is
        // replaced.
        const std::size_t value = text.find(": ", start) + 2;
        text.replace(value, end - value, edit.text);
        break;
      }
      case ParamEdit::kLine: text.replace(start, end - start, edit.text); break;
      // The line feed is added here, so the edit's text carries none at its end.
      case ParamEdit::kBefore: text.insert(start, std::string(edit.text) + '\n'); break;
      case ParamEdit::kAfter: text.insert(end, '\n' + std::string(edit.text)); break;
    }
  }
}

void AppendParamSection(std::string& out, std::string_view section, std::initializer_list<ParamEdit> edits) {
  // Editing the copy keeps a repeated key such as res_th from matching in a section already in
  // out.
  std::string piece(section);
  EditParamText(piece, edits);
  out += piece;
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    // Existing carriage returns are not looked for, so convert a text only once.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace hlx::optra
