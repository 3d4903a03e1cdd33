/*
 * Builds the YAML settings of a stabilisation run and writes them to a temporary file. The model's
 * family and the mode choose a kind of text; the kind chooses the values, the optimisation lists
 * and whether the motion merger's section with the clip's delay is added. The text is put together
 * from section templates whose lines are edited by key, so the order of the edits matters, and so
 * does the order of the sections, since the lists continue the section written just before them.
 * Line ends are converted last, once all pieces are in place.
 */
#include "libs/optra/stabcreator/StabParamTexts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <span>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/core/ParamTextSections.h"
#include "libs/optra/stabcreator/RollingShutterDelayTable.h"
#include "libs/optra/stabcreator/StabModelTable.h"
#include "platform/fs/WorkFolder.h"

namespace hlx::optra {

namespace {

// The texts are built with bare line feeds here; StabParamText writes every
// line end as CR LF. The sections they share with the calibration texts are
// edited from ParamTextSections; the stabiliser's own follow.

// The stabiliser's section up to its optimisation lists; the texts differ
// in corr_sigma, det_angle and hybrid_mode.
constexpr std::string_view kGorvinSection = R"(gorvin_stab:
  base_height: 2160
  period: 301
  stab_mode: 11700
  max_det_tilt: 4
  max_det_pan: 4
  max_det_roll: 3
  max_det_tilt_lp: 5
  max_det_pan_lp: 5
  max_det_roll_lp: 5
  warning_tilt: 1.5
  warning_pan: 1.5
  warning_roll: 1.5
  mode: 0
  k: 1
  adjusting_params_to_fps: 1
  shrink_method: 1
  corr_sigma: 15
  corr_flags: 1
  quat_th: 75
  opt_mode: 15
  opt_param: 0
  det_angle: 180
  exp: 0
  max_det_roll_keep_vert: 0.5
  max_feat_num: 2800
  max_dist: 70
  min_z: 0
  roll_opt_th: 0.6
  ptr_opt_th: 0.6
  drift_offset_span: 5
  drift_offset_angle_th: 0.0
  drift_offset_span_min: 3
  minimap: 16
  hybrid_mode: 0
)";

// The motion merger's section of the hybrid texts; they differ in the image
// motion span (5 in mode 2, 1 in mode 3) and carry the clip's delay.
constexpr std::string_view kHybridSection = R"(hybrid_stab:
  reduce_img_motion_th: 0.1
  ignore_img_motion_th: -2.0
  shift_corr_span: 8.0
  img_motion_span: 5
  timed_meta_per_frame: 19
  drift_update_mode: 4
  drift_update_mean_span: 30
  drift_update_mean_short_span: 15
  drift_update_mean_motion_range: 0.5
  drift_update_3rd_mean_span: 10
  drift_update_base_span: 5
  edge_point: 30
  rolling_shutter_delay: 0
  timed_meta_read_delay: 0.000405
)";

// One step of an optimisation list: a search along one axis (`axis` named,
// `range` wide in 7 steps), or a joint step over all three (`axis` empty,
// `range` the roll's, with its method and parameter).
struct OptStep {
  std::string_view axis;
  std::string_view range;
  std::string_view rollTh;
  std::string_view ptrTh;
  // Left empty by the steps along one axis, which write neither a method nor a param line.
  std::string_view method = {};
  std::string_view param = {};
};

struct OptList {
  std::string_view name;
  // An initializer_list does not own its elements. The array behind it lives as long as the
  // OptList it is braced into, which is the whole run for the static tables below; a copy of an
  // OptList does not prolong it.
  std::initializer_list<OptStep> steps;
};

// Writes a list as a map with its count and steps numbered from 0. The name is indented by two
// spaces, so the list becomes part of the section that ends the text so far. The step {"tilt",
// "4", "0.0", "0.2"} gives tilt_range: 4, tilt_step: 7, roll_opt_th: 0.0 and ptr_opt_th: 0.2.
void AppendOptList(std::string& out, const OptList& list) {
  out.append("  ").append(list.name).append(":\n    count: ").append(std::to_string(list.steps.size())).append("\n");
  int index = 0;
  for (const OptStep& step : list.steps) {
    out.append("    ").append(std::to_string(index++)).append(":\n");
    if (!step.axis.empty()) {
      out.append("      ").append(step.axis).append("_range: ").append(step.range).append("\n");
      out.append("      ").append(step.axis).append("_step: 7\n");
    } else {
      // In a joint step only the roll range comes from the table; tilt and pan have a fixed range
      // of 1.0, and all three axes have a step value of 1.
      out.append("      tilt_range: 1.0\n      tilt_step: 1\n      roll_range: ").append(step.range);
      out.append("\n      roll_step: 1\n      pan_range: 1.0\n      pan_step: 1\n");
    }
    out.append("      roll_opt_th: ").append(step.rollTh).append("\n");
    out.append("      ptr_opt_th: ").append(step.ptrTh).append("\n");
    if (step.axis.empty())
      out.append("      method: ").append(step.method).append("\n      param: ").append(step.param).append("\n");
  }
}

// The optimisation lists of the image-only texts and of the hybrid ones.
const OptList kImageOptimisation[] = {
    {"opt",
     {{"tilt", "4", "0.0", "0.2"}, {"pan", "4", "0.0", "0.2"}, {"roll", "3", "0.4", "0.4"},
      {"", "0.7", "0.4", "0.4", "7", "100"}}},
    {"opt_long", {{"", "1.0", "0.3", "0.3", "1", "100"}}},
};

// Unlike the image-only "opt", which has four steps, these lists have three: tilt, pan and the
// joint step, with no separate search along roll.
const OptList kHybridOptimisation[] = {
    {"opt", {{"tilt", "4", "0.0", "0.2"}, {"pan", "4", "0.0", "0.2"}, {"", "1.0", "0.3", "0.3", "7", "80"}}},
    {"opt_long", {{"tilt", "4", "0.4", "0.4"}, {"pan", "4", "0.4", "0.4"}, {"", "1.0", "0.3", "0.3", "7", "100"}}},
    {"opt2", {{"tilt", "4", "0.5", "0.5"}, {"pan", "4", "0.5", "0.5"}, {"", "1.0", "0.6", "0.6", "7", "80"}}},
};

// The keypoint sections, the motion-vector checks and vector detection
// (each twice, the second under the name with 1), the frame stabiliser and
// the thread count: the same in every text.
void AppendKeypointAndMotion(std::string& out) {
  AppendParamSection(out, kVekaSection, {{ParamEdit::kValue, "res_th", "1000"}, {ParamEdit::kValue, "desc_bits", "128"}});
  // The last two edits depend on their order: the vert_margin line first becomes top_margin, and
  // bottom_margin is then placed after that new line.
  AppendParamSection(out, kGridSection,
                     {{ParamEdit::kValue, "num_kps_in_cell", "8"},
                      {ParamEdit::kValue, "num_min_kps_in_cell_of_octave", "[8,0,0]"},
                      {ParamEdit::kValue, "horz_cell_count", "45"},
                      {ParamEdit::kValue, "vert_cell_count", "18"},
                      {ParamEdit::kValue, "horz_margin", "-20"},
                      {ParamEdit::kLine, "vert_margin", "  top_margin: -25"},
                      {ParamEdit::kAfter, "top_margin", "  bottom_margin: -20"}});
  AppendParamSection(out, kMatchingSection, {{ParamEdit::kValue, "max_vecor_ratio_h", "0.05"}});
  // The second pass starts again from the template, not from the first pass, so the 0.05 set above
  // does not carry over and both ratios are given here.
  AppendParamSection(out, kMatchingSection,
                     {{ParamEdit::kLine, "matching", "matching1:"},
                      {ParamEdit::kValue, "max_vecor_ratio_h", "0.02"},
                      {ParamEdit::kValue, "max_vecor_ratio_v", "0.02"}});

  std::string mvc(kMvcSection);
  EditParamText(mvc, {{ParamEdit::kValue, "num_kps_in_cell", "8"},
                      {ParamEdit::kAfter, "bin_width", "  x_th: 1.0\n  thinning_th: 1.0\n  thinning_offset: 1"}});
  out += mvc;
  // Here the edited copy is renamed and appended again, so mvc1 keeps every edit made for mvc. A
  // change to the edits above therefore reaches both sections.
  EditParamText(mvc, {{ParamEdit::kLine, "mvc", "mvc1:"}});
  out += mvc;

  std::string vdet(kVdetSection);
  EditParamText(vdet, {{ParamEdit::kBefore, "check_params", "  enabled: 0"},
                       {ParamEdit::kLine, "long_mv_th_ratio", "  long_mv_th_ratio0: -1"},
                       {ParamEdit::kValue, "res_th_both", "1000"},
                       {ParamEdit::kValue, "rank_th", "3"}});
  out += vdet;
  // vdet1 inherits the edits of vdet and differs only in its name and in res_th_both, which is
  // 1000 in the first section and 0 in the second.
  EditParamText(vdet, {{ParamEdit::kLine, "vdet", "vdet1:"}, {ParamEdit::kValue, "res_th_both", "0"}});
  out += vdet;
  out += kStabThreadSections;
}

// Text C: the keypoint sections with a wider horizontal search in the first
// matching pass, and our notes on them.
void AddTextCNotes(std::string& text) {
  // Works on the text while it holds just the head and the keypoint and motion sections, before
  // the stabiliser's section is appended. Some values carry a trailing YAML comment, which lands
  // on the key's own line: the ratio of the first matching pass goes from 0.05 to 0.2 with its
  // note behind it.
  EditParamText(text, {{ParamEdit::kBefore, "algo",
                        "# Keypoint and stabiliser settings for the image-only run of the\n"
                        "# family-3 bodies with the wide horizontal search.\n"
                        "# The detector whose settings follow:"},
                       {ParamEdit::kValue, "patchSize", "25    # descriptor patch side in pixels"},
                       {ParamEdit::kValue, "nlevels", "1    # a single pyramid level"},
                       {ParamEdit::kBefore, "rndSeedSelect", "  # The two seeds are quoted: they do not fit in 32 bits."},
                       {ParamEdit::kValue, "horz_cell_size", "0    # 0: from the image width and the count"},
                       {ParamEdit::kValue, "enbaled", "0    # no rectangle is left out"},
                       {ParamEdit::kBefore, "matching",
                        "# First matching pass: the horizontal search reaches a fifth of the width."},
                       {ParamEdit::kValue, "max_vecor_ratio_h", "0.2    # wider than the other texts"},
                       {ParamEdit::kBefore, "matching1", "# Second matching pass."}});
}

// What differs between the kinds. The members are views of literals and of the static lists above,
// so the struct can be returned by value without owning anything.
struct TextValues {
  std::string_view corrSigma;
  std::string_view detAngle;
  std::string_view hybridMode;
  std::span<const OptList> optimisation;
  std::string_view imageMotionSpan;  // empty: no merger section
};

TextValues ValuesOf(StabTextKind kind) {
  switch (kind) {
    case StabTextKind::A:
    // Kinds A and C share these values; C differs from A through the edits of AddTextCNotes.
    case StabTextKind::C: return {"15", "180", "0", kImageOptimisation, {}};
    case StabTextKind::B: return {"15", "140", "0", kImageOptimisation, {}};
    case StabTextKind::H2: return {"5", "180", "2", kHybridOptimisation, "5"};
    case StabTextKind::H3: return {"5", "180", "2", kHybridOptimisation, "1"};
    case StabTextKind::Empty: break;
  }
  return {};
}

}  // namespace

bool ChooseStabParamText(const BasicCommonInfo& common, std::uint32_t mode, StabTextKind& kind) {
  const StabModelRow* model = FindStabModel(common.modelId);
  // A model missing from the table counts as family 0. The test for family 3 below therefore also
  // ensures that model is not null before its flag is read.
  const std::uint32_t family = model != nullptr ? model->family : 0;
  switch (mode) {
    case 1:
      // Family 2, such as kModelC, gets B. In family 3 the flag decides: kModelF gets C and
      // kModelI gets A. Family 1 and unlisted models get A as well.
      kind = family == 2 ? StabTextKind::B
             : family == 3 && model->imageOnlyTextC ? StabTextKind::C
                                                    : StabTextKind::A;
      return true;
    case 2:
    case 3:
      // An unlisted model is not an error here: the answer is true with the Empty kind, and an
      // empty file is written in the end. Only a mode outside 1 to 3 gives false, and then kind is
      // left untouched.
      if (family < 1 || family > 3)
        kind = StabTextKind::Empty;
      else
        kind = mode == 2 ? StabTextKind::H2 : StabTextKind::H3;
      return true;
    default: return false;
  }
}

std::string StabParamText(StabTextKind kind, std::string_view delay) {
  if (kind == StabTextKind::Empty) return {};
  const TextValues v = ValuesOf(kind);
  std::string text(kParamTextHead);
  text.reserve(12 * 1024);
  AppendKeypointAndMotion(text);
  if (kind == StabTextKind::C) AddTextCNotes(text);
  AppendParamSection(text, kGorvinSection,
                     {{ParamEdit::kValue, "corr_sigma", v.corrSigma},
                      {ParamEdit::kValue, "det_angle", v.detAngle},
                      {ParamEdit::kValue, "hybrid_mode", v.hybridMode}});
  // The lists must directly follow the stabiliser's section, because their indentation makes them
  // its children. The merger's section starts a new top-level key and so comes after them.
  for (const OptList& list : v.optimisation) AppendOptList(text, list);
  if (!v.imageMotionSpan.empty())
    AppendParamSection(text, kHybridSection,
                       {{ParamEdit::kValue, "img_motion_span", v.imageMotionSpan},
                        {ParamEdit::kValue, "rolling_shutter_delay", delay}});
  return WithCrLf(text);
}

bool BuildStabParamText(const BasicCommonInfo& common, const BasicVideoInfo& video, std::uint32_t mode,
                        std::string& text) {
  try {
    StabTextKind kind;
    if (!ChooseStabParamText(common, mode, kind)) return false;
    const bool hybrid = kind == StabTextKind::H2 || kind == StabTextKind::H3;
    // The delay is worked out just for the hybrid kinds, since the image-only texts have no line
    // for it.
    text = StabParamText(kind, hybrid ? RollingShutterDelayTable(common, video) : std::string());
    return true;
  } catch (const std::bad_alloc&) {
    // Only running out of memory is turned into false; other exceptions reach the caller.
    return false;
  }
}

bool WriteStabParamTextFile(const BasicCommonInfo& common, const BasicVideoInfo& video, std::uint32_t mode,
                            std::string& path) {
  // Cleared first, so that a failure before a name exists does not leave the caller's old path in
  // place.
  path.clear();
  std::string text;
  if (!BuildStabParamText(common, video, mode, text)) return false;
  std::string name;
  if (!hlx::fs::MakeTemporaryFileName(name)) return false;
  path = name + ".yml";
  // The file is readable and writable by its owner only. An existing file of that name is emptied,
  // while a symbolic link in its place makes the open fail.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    DebugPrint("WriteFile(yamlFile) Error : %u \n", static_cast<unsigned>(errno));
    return false;
  }
  std::size_t done = 0;
  bool written = true;
  // An empty text skips the loop and leaves an empty file, which counts as written.
  while (done < text.size()) {
    // One write may take less than was asked. If 4096 of 9000 bytes went out, the next round
    // starts at offset 4096 with 4904 left.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too; otherwise a write that makes no progress would repeat
    // forever.
    if (n <= 0) {
      DebugPrint("WriteFile(yamlFile) Error : %u \n", static_cast<unsigned>(errno));
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Closing can be the first moment a write error is reported, so its failure also discards the
  // file.
  if (::close(fd) != 0) written = false;
  if (!written) {
    ::unlink(path.c_str());
    path.clear();
  }
  return written;
}

}  // namespace hlx::optra
