// The parameter texts: which clip gets which text, every key and value of
// each text as OpenCV's reader finds it against the tables they were made
// from, CR LF line ends, and what the stabilisation library's option reader
// takes from them.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "libs/mediainfo/tables/HLXCameraLensInfo.h"
#include "libs/optra/stabcreator/HLXStabParamCreationTask.h"
#include "libs/optra/stabcreator/StabParamTexts.h"
#include "libs/optra/stabcreator/tests/StabTestSupport.h"
#include "libs/stabcore/StabCtrlParams.h"
#include "libs/stabparam/StabOptions.h"
#include "platform/fs/WorkFolder.h"

namespace hlx::optra {
namespace {

using namespace stab_test;
namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Text A, key by key in order: "section.key" (nested keys joined by '.')
// and the value as written; values with a decimal point are reals,
// bracketed ones integer lists, quoted ones strings.
Entries TextA() {
  // ExpectText compares this list with the text by position, so an entry has to stand where the
  // text has its key. A key that is moved, added or left out fails the comparison even when its
  // value is right.
  Entries e;
  auto add = [&](const std::string& section, std::initializer_list<std::pair<const char*, const char*>> items) {
    // The section and the item's key are joined with a dot, so "grid" and "excluded_rect.x" give
    // "grid.excluded_rect.x", the path Flatten builds from the nested maps.
    for (const auto& [key, value] : items) e.emplace_back(section + "." + key, value);
  };
  // A key of the top level, so it goes in without a section prefix; its value has the same name as
  // the section that follows.
  e.emplace_back("algo", "\"VEKA\"");
  // The two seeds stand in quotes and so are compared as strings, digit for digit. Numbers of that
  // size do not fit the int through which Flatten reads plain integers.
  add("VEKA", {{"det_type", "6"}, {"no_extrema_suppression", "0"}, {"refining", "0"}, {"patchSize", "25"},
               {"res_th", "1000"}, {"filter_types", "[14,-1,-1]"}, {"fastThresholds", "[0,0,0]"},
               {"nlevels", "1"}, {"lpf_bit", "0"}, {"axis_fp_mode", "3"}, {"shift_abd", "3"},
               {"shift_det", "14"}, {"shift_res", "3"}, {"mul_subpixel", "32"}, {"desc_bits", "128"},
               {"desc_gaus_size", "5"}, {"rnd_mode", "1"}, {"rSigma", "68"}, {"weightDist", "2"},
               {"posLimit", "7"}, {"rndSeedSelect", "\"8247538000375353181\""},
               {"rndSeedMake", "\"2520318559576078924\""}});
  add("grid", {{"num_kps_in_cell", "8"}, {"num_min_kps_in_cell_of_octave", "[8,0,0]"}, {"horz_cell_count", "45"},
               {"vert_cell_count", "18"}, {"horz_cell_size", "0"}, {"vert_cell_size", "0"},
               {"horz_margin", "-20"}, {"top_margin", "-25"}, {"bottom_margin", "-20"},
               {"excluded_rect.enbaled", "0"}, {"excluded_rect.x", "0"}, {"excluded_rect.y", "0"},
               {"excluded_rect.width", "0"}, {"excluded_rect.height", "0"}});
  for (const char* section : {"matching", "matching1"}) {
    // The two sections differ in the horizontal and vertical ratio alone: 0.05 in "matching", 0.02
    // in "matching1". The std::string makes this a comparison of characters; two const char
    // pointers would be compared by address.
    const bool first = std::string(section) == "matching";
    add(section, {{"out_mode", "2"}, {"penalty_mode", "0"}, {"penalty_rshift", "0"}, {"penalty_res_coeff", "1"},
                  {"k", "2"}, {"max_vecor_ratio_h", first ? "0.05" : "0.02"},
                  {"max_vecor_ratio_v", first ? "0.05" : "0.02"}, {"dist_ratio_shift", "4"},
                  {"dist_ratio_offset", "3"}, {"sat_offset", "0"}, {"score_th3", "10"}, {"score_th4", "10"}});
  }
  for (const char* section : {"mvc", "mvc1"})
    add(section, {{"num_kps_in_cell", "8"}, {"th", "2"}, {"th2", "1"}, {"th3", "1"}, {"th4", "2"},
                  {"score_mode", "11"}, {"score_mode2", "11"}, {"score_mode3", "6"}, {"score_mode4", "8"},
                  {"max_score", "255"}, {"sort_mode", "10"}, {"sshift", "4"}, {"dist_ratio_shift", "4"},
                  {"neighbour_mode", "1"}, {"ref_prev_frame_data_mode", "1"}, {"normalizing", "3"},
                  {"normalizing_coeff", "128"}, {"res_th", "0"}, {"res_th_both", "0"}, {"diff_pt_th", "1"},
                  {"bin_width", "4"}, {"x_th", "1.0"}, {"thinning_th", "1.0"}, {"thinning_offset", "1"}});
  for (const char* section : {"vdet", "vdet1"}) {
    // The one difference between these sections is res_th_both, 1000 in "vdet" and 0 in "vdet1".
    // The keys check_params.0 to check_params.4 are no map keys of the text but the indexes
    // Flatten gives to a list of lists.
    const bool first = std::string(section) == "vdet";
    add(section, {{"enabled", "0"}, {"check_params.0", "[3,9,12]"}, {"check_params.1", "[3,6,22]"},
                  {"check_params.2", "[4,6,12]"}, {"check_params.3", "[4,6,22]"},
                  {"check_params.4", "[0,10000,16]"}, {"long_mv_th_ratio0", "-1"}, {"long_mv_th_ratio_gmv", "1"},
                  {"res_th", "0"}, {"res_th_both", first ? "1000" : "0"}, {"ch_bg", "3"},
                  {"score_th_bg", "2000"}, {"res_th_bg", "0"}, {"res_th_bg_both", "2000"},
                  {"long_mv_th_ratio_gmv_bg", "1"}, {"auto_night_mode", "0"}, {"rank_th", "3"}});
  }
  add("stab", {{"ch", "3"}, {"hist_th", "100"}, {"hist_smooth", "0"}, {"range_check_mode", "0"},
               {"offset_per_v", "15"}, {"score_th", "5"}, {"smoothing_radius", "60"},
               {"long_mv_th_ratio", "0.1"}, {"long_mv_th_ratio_gmv", "0.015"}, {"res_th", "0"}});
  add("thread", {{"num", "0"}});
  // Each count has to agree with the numbered groups after it: opt.count 4 goes with opt.0 to
  // opt.3, opt_long.count 1 with opt_long.0. These groups end the last section of the list, which
  // TextH relies on when it takes them off and appends others.
  add("gorvin_stab",
      {{"base_height", "2160"}, {"period", "301"}, {"stab_mode", "11700"}, {"max_det_tilt", "4"},
       {"max_det_pan", "4"}, {"max_det_roll", "3"}, {"max_det_tilt_lp", "5"}, {"max_det_pan_lp", "5"},
       {"max_det_roll_lp", "5"}, {"warning_tilt", "1.5"}, {"warning_pan", "1.5"}, {"warning_roll", "1.5"},
       {"mode", "0"}, {"k", "1"}, {"adjusting_params_to_fps", "1"}, {"shrink_method", "1"}, {"corr_sigma", "15"},
       {"corr_flags", "1"}, {"quat_th", "75"}, {"opt_mode", "15"}, {"opt_param", "0"}, {"det_angle", "180"},
       {"exp", "0"}, {"max_det_roll_keep_vert", "0.5"}, {"max_feat_num", "2800"}, {"max_dist", "70"},
       {"min_z", "0"}, {"roll_opt_th", "0.6"}, {"ptr_opt_th", "0.6"}, {"drift_offset_span", "5"},
       {"drift_offset_angle_th", "0.0"}, {"drift_offset_span_min", "3"}, {"minimap", "16"}, {"hybrid_mode", "0"},
       {"opt.count", "4"}, {"opt.0.tilt_range", "4"}, {"opt.0.tilt_step", "7"}, {"opt.0.roll_opt_th", "0.0"},
       {"opt.0.ptr_opt_th", "0.2"}, {"opt.1.pan_range", "4"}, {"opt.1.pan_step", "7"},
       {"opt.1.roll_opt_th", "0.0"}, {"opt.1.ptr_opt_th", "0.2"}, {"opt.2.roll_range", "3"},
       {"opt.2.roll_step", "7"}, {"opt.2.roll_opt_th", "0.4"}, {"opt.2.ptr_opt_th", "0.4"},
       {"opt.3.tilt_range", "1.0"}, {"opt.3.tilt_step", "1"}, {"opt.3.roll_range", "0.7"}, {"opt.3.roll_step", "1"},
       {"opt.3.pan_range", "1.0"}, {"opt.3.pan_step", "1"}, {"opt.3.roll_opt_th", "0.4"},
       {"opt.3.ptr_opt_th", "0.4"}, {"opt.3.method", "7"}, {"opt.3.param", "100"}, {"opt_long.count", "1"},
       {"opt_long.0.tilt_range", "1.0"}, {"opt_long.0.tilt_step", "1"}, {"opt_long.0.roll_range", "1.0"},
       {"opt_long.0.roll_step", "1"}, {"opt_long.0.pan_range", "1.0"}, {"opt_long.0.pan_step", "1"},
       {"opt_long.0.roll_opt_th", "0.3"}, {"opt_long.0.ptr_opt_th", "0.3"}, {"opt_long.0.method", "1"},
       {"opt_long.0.param", "100"}});
  return e;
}

// Changes the value in place, so the entry keeps its position in the order that ExpectText checks.
// An unknown key fails the test and leaves the list as it was; otherwise a mistyped key would
// quietly give the unchanged base text as the expectation.
void Set(Entries& e, const std::string& key, const std::string& value) {
  for (auto& [k, v] : e)
    if (k == key) {
      v = value;
      return;
    }
  ADD_FAILURE() << "no key " << key;
}

// A hybrid template with the delay text in place: text A's keypoint and
// motion sections, its stabiliser section with the hybrid changes, then the
// merger's section.
Entries TextH(const std::string& span, const std::string& delay) {
  Entries a = TextA();
  Entries e;
  // Drops the numbered groups and their counts by prefix. The dot at the end of each prefix
  // matters: "gorvin_stab.opt" without it would also take out gorvin_stab.opt_mode and
  // gorvin_stab.opt_param, which the hybrid texts keep.
  for (const auto& entry : a)
    if (entry.first.rfind("gorvin_stab.opt.", 0) != 0 && entry.first.rfind("gorvin_stab.opt_long.", 0) != 0)
      e.push_back(entry);
  // Both keys stand before the groups that were dropped, so Set finds them in the copy and they
  // keep their places.
  Set(e, "gorvin_stab.corr_sigma", "5");
  Set(e, "gorvin_stab.hybrid_mode", "2");
  auto add = [&](std::initializer_list<std::pair<const char*, const char*>> items) {
    for (const auto& [key, value] : items) e.emplace_back(std::string("gorvin_stab.") + key, value);
  };
  // With the old groups gone the list ends inside gorvin_stab, so these entries can simply be
  // appended. There are three sets of three groups here; opt2 has no counterpart in text A. In
  // each set the first group covers tilt, the second pan and the third all three angles.
  add({{"opt.count", "3"}, {"opt.0.tilt_range", "4"}, {"opt.0.tilt_step", "7"}, {"opt.0.roll_opt_th", "0.0"},
       {"opt.0.ptr_opt_th", "0.2"}, {"opt.1.pan_range", "4"}, {"opt.1.pan_step", "7"},
       {"opt.1.roll_opt_th", "0.0"}, {"opt.1.ptr_opt_th", "0.2"}, {"opt.2.tilt_range", "1.0"},
       {"opt.2.tilt_step", "1"}, {"opt.2.roll_range", "1.0"}, {"opt.2.roll_step", "1"}, {"opt.2.pan_range", "1.0"},
       {"opt.2.pan_step", "1"}, {"opt.2.roll_opt_th", "0.3"}, {"opt.2.ptr_opt_th", "0.3"}, {"opt.2.method", "7"},
       {"opt.2.param", "80"}, {"opt_long.count", "3"}, {"opt_long.0.tilt_range", "4"},
       {"opt_long.0.tilt_step", "7"}, {"opt_long.0.roll_opt_th", "0.4"}, {"opt_long.0.ptr_opt_th", "0.4"},
       {"opt_long.1.pan_range", "4"}, {"opt_long.1.pan_step", "7"}, {"opt_long.1.roll_opt_th", "0.4"},
       {"opt_long.1.ptr_opt_th", "0.4"}, {"opt_long.2.tilt_range", "1.0"}, {"opt_long.2.tilt_step", "1"},
       {"opt_long.2.roll_range", "1.0"}, {"opt_long.2.roll_step", "1"}, {"opt_long.2.pan_range", "1.0"},
       {"opt_long.2.pan_step", "1"}, {"opt_long.2.roll_opt_th", "0.3"}, {"opt_long.2.ptr_opt_th", "0.3"},
       {"opt_long.2.method", "7"}, {"opt_long.2.param", "100"}, {"opt2.count", "3"}, {"opt2.0.tilt_range", "4"},
       {"opt2.0.tilt_step", "7"}, {"opt2.0.roll_opt_th", "0.5"}, {"opt2.0.ptr_opt_th", "0.5"},
       {"opt2.1.pan_range", "4"}, {"opt2.1.pan_step", "7"}, {"opt2.1.roll_opt_th", "0.5"},
       {"opt2.1.ptr_opt_th", "0.5"}, {"opt2.2.tilt_range", "1.0"}, {"opt2.2.tilt_step", "1"},
       {"opt2.2.roll_range", "1.0"}, {"opt2.2.roll_step", "1"}, {"opt2.2.pan_range", "1.0"},
       {"opt2.2.pan_step", "1"}, {"opt2.2.roll_opt_th", "0.6"}, {"opt2.2.ptr_opt_th", "0.6"},
       {"opt2.2.method", "7"}, {"opt2.2.param", "80"}});
  // The second member is a std::string because span and delay arrive as strings at run time. Their
  // spelling decides the type that is expected: a span of "5" is compared as an integer, a delay
  // of "0.0173" as a real.
  const std::pair<const char*, std::string> hybrid[] = {
      {"reduce_img_motion_th", "0.1"}, {"ignore_img_motion_th", "-2.0"}, {"shift_corr_span", "8.0"},
      {"img_motion_span", span}, {"timed_meta_per_frame", "19"}, {"drift_update_mode", "4"},
      {"drift_update_mean_span", "30"}, {"drift_update_mean_short_span", "15"},
      {"drift_update_mean_motion_range", "0.5"}, {"drift_update_3rd_mean_span", "10"},
      {"drift_update_base_span", "5"}, {"edge_point", "30"}, {"rolling_shutter_delay", delay},
      {"timed_meta_read_delay", "0.000405"}};
  for (const auto& [key, value] : hybrid) e.emplace_back(std::string("hybrid_stab.") + key, value);
  return e;
}

// Every leaf of the document in order, as OpenCV reads it, checked against
// the entry of the same place.
void Flatten(const cv::FileNode& node, const std::string& path, Entries& out) {
  // Maps and lists of lists lead to further calls, anything else adds one entry, and children are
  // visited in document order. That keeps the result in the order of the text.
  if (node.isMap()) {
    // The root comes in with an empty path, so its children get no leading dot: the result is
    // "algo", not ".algo".
    for (const cv::FileNode child : node) Flatten(child, path.empty() ? child.name() : path + "." + child.name(), out);
    return;
  }
  if (node.isSeq()) {
    // A list of numbers is one value; a list of lists is indexed.
    if (node.size() > 0 && node[0].isSeq()) {
      // A check_params list that starts [[3,9,12],[3,6,22]] becomes check_params.0 with "[3,9,12]"
      // and check_params.1 with "[3,6,22]". The first element alone decides whether the list is
      // treated this way.
      for (int i = 0; i < static_cast<int>(node.size()); ++i) Flatten(node[i], path + "." + std::to_string(i), out);
      return;
    }
    std::string text = "[";
    for (int i = 0; i < static_cast<int>(node.size()); ++i) {
      // The cast on the next line would turn a real such as 9.0 into 9 and hide the difference, so
      // a marker is put in that no expected value contains.
      if (!node[i].isInt()) text += "(not an integer)";
      text += (i ? "," : "") + std::to_string(static_cast<int>(node[i]));
    }
    out.emplace_back(path, text + "]");
    return;
  }
  // The form of the entry keeps the type that was read: quotes for a string, bare digits for an
  // integer, "real:" for the rest. So 1 and 1.0 do not compare equal, though their values are the
  // same.
  if (node.isString()) {
    out.emplace_back(path, "\"" + static_cast<std::string>(node) + "\"");
  } else if (node.isInt()) {
    out.emplace_back(path, std::to_string(static_cast<int>(node)));
  } else {
    // std::to_string prints six decimals, which is just enough for the smallest setting, 0.000405;
    // a difference in the seventh decimal would not show. AsRead formats the expected value the
    // same way.
    out.emplace_back(path, "real:" + std::to_string(static_cast<double>(node)));
  }
}

// The expected value in the form Flatten gives it.
std::string AsRead(const std::string& value) {
  // A dot outside quotes and brackets marks a real: "0.05" becomes "real:0.050000", while "8" and
  // "[8,0,0]" stay as they are. The dot is looked for first, so front() is not called on an empty
  // value.
  if (value.find('.') != std::string::npos && value.front() != '"' && value.front() != '[')
    return "real:" + std::to_string(std::stod(value));
  return value;
}

Entries ReadWithOpenCv(const std::string& text) {
  // With MEMORY the first argument is the text itself and not the name of a file.
  cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_YAML);
  Entries entries;
  // A text that OpenCV does not open gives an empty list, which then fails on the entry count in
  // ExpectText.
  if (storage.isOpened()) Flatten(storage.root(), "", entries);
  return entries;
}

void ExpectText(const std::string& text, const Entries& expected, const char* name) {
  const Entries read = ReadWithOpenCv(text);
  // The loop below indexes both lists with one counter, so their sizes must agree first. A failure
  // here leaves this function alone, and the caller goes on to the next text.
  ASSERT_EQ(read.size(), expected.size()) << name;
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].first, expected[i].first) << name << " entry " << i;
    EXPECT_EQ(read[i].second, AsRead(expected[i].second)) << name << " " << expected[i].first;
  }
}

TEST(StabTexts, EveryKeyAndValueOfEachText) {
  // Texts B and C are each text A with one value changed: det_angle goes from 180 to 140 in B, and
  // the horizontal ratio of "matching" from 0.05 to 0.2 in C, while "matching1" keeps its 0.02.
  Entries b = TextA();
  Set(b, "gorvin_stab.det_angle", "140");
  Entries c = TextA();
  Set(c, "matching.max_vecor_ratio_h", "0.2");
  ExpectText(StabParamText(StabTextKind::A, ""), TextA(), "A");
  ExpectText(StabParamText(StabTextKind::B, ""), b, "B");
  ExpectText(StabParamText(StabTextKind::C, ""), c, "C");
  ExpectText(StabParamText(StabTextKind::H2, "0.0173"), TextH("5", "0.0173"), "H2");
  ExpectText(StabParamText(StabTextKind::H3, "0.0128"), TextH("1", "0.0128"), "H3");
}

TEST(StabTexts, LinesEndInCrLfAndTheFirstReadsTheDirective) {
  for (const StabTextKind kind : {StabTextKind::A, StabTextKind::B, StabTextKind::C, StabTextKind::H2,
                                  StabTextKind::H3}) {
    const std::string text = StabParamText(kind, "0.0128");
    EXPECT_EQ(text.rfind("%YAML:1.0\r\n---\r\n", 0), 0u);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') {
        ++lines;
        // The check on i comes first, so a line feed at the very start counts as a failure and
        // text[i - 1] is not read before the string.
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "line " << lines;
      }
    EXPECT_EQ(text.back(), '\n');
    // The delay was given for each kind, so no placeholder may be left in the text.
    EXPECT_EQ(text.find("%s"), std::string::npos);
  }
  // Modes 2 and 3 differ in the image motion span alone.
  std::string h2 = StabParamText(StabTextKind::H2, "0.0128");
  const std::string h3 = StabParamText(StabTextKind::H3, "0.0128");
  const std::size_t at = h2.find("img_motion_span: 5\r\n");
  // Has to stop the test: with npos the index below would lie outside the string.
  ASSERT_NE(at, std::string::npos);
  // "img_motion_span: " is 17 characters long, so this is the digit 5. One digit replaces another,
  // the length stays the same, and the two texts can be compared as a whole.
  h2[at + 17] = '1';
  EXPECT_EQ(h2, h3);
  EXPECT_EQ(StabParamText(StabTextKind::Empty, "0.0128"), "");
}

BasicCommonInfo Model(EModelID model) {
  BasicCommonInfo common(0x4D503420);
  common.modelId = model;
  return common;
}

TEST(StabTexts, TheTextOfAClipByModeAndModelFamily) {
  struct Case {
    EModelID model;  // family: A, B, J 1; C, D, E 2; F, G, H (text C), I 3; others 0
    std::uint32_t mode;
    bool built;
    StabTextKind kind;
  };
  // In mode 1 family 2 gets text B, and F and H get C, but I, of the same family as they are, gets
  // A, as do the models of family 0. In modes 2 and 3 the mode picks H2 or H3, and family 0 gets
  // the empty text, which still counts as built. Modes 0 and 4 build nothing.
  const Case cases[] = {
      {kModelA, 1, true, StabTextKind::A},  {kModelC, 1, true, StabTextKind::B},
      {kModelE, 1, true, StabTextKind::B},  {kModelF, 1, true, StabTextKind::C},
      {kModelH, 1, true, StabTextKind::C},  {kModelI, 1, true, StabTextKind::A},
      {kModelK, 1, true, StabTextKind::A},  {kModelNone, 1, true, StabTextKind::A},
      {kModelA, 2, true, StabTextKind::H2}, {kModelD, 2, true, StabTextKind::H2},
      {kModelG, 3, true, StabTextKind::H3}, {kModelJ, 3, true, StabTextKind::H3},
      {kModelK, 2, true, StabTextKind::Empty}, {kModelNone, 3, true, StabTextKind::Empty},
      {kModelA, 0, false, StabTextKind::A}, {kModelA, 4, false, StabTextKind::A},
  };
  for (const Case& c : cases) {
    StabTextKind kind = StabTextKind::A;
    EXPECT_EQ(ChooseStabParamText(Model(c.model), c.mode, kind), c.built) << std::hex << c.model << " " << c.mode;
    // Where nothing is built, the kind in the table is a filler and is not compared.
    if (c.built) {
      EXPECT_EQ(kind, c.kind) << std::hex << c.model << " " << c.mode;
    }
  }
}

TEST(StabTexts, TheHybridTextCarriesTheClipsDelay) {
  BasicVideoInfo video;
  // A height of 2160 at 24000 / 1001, about 23.98 frames a second, gives model F the delay 0.0173
  // below.
  video.height = 2160;
  video.timeScale = 24000;
  video.firstSampleDuration = 1001;
  std::string text;
  ASSERT_TRUE(BuildStabParamText(Model(kModelF), video, 2, text));
  // The two spaces tie the match to a key inside a section, and the line end ties it to the whole
  // value, so 0.01731 would not pass for 0.0173.
  EXPECT_NE(text.find("  rolling_shutter_delay: 0.0173\r\n"), std::string::npos);
  ASSERT_TRUE(BuildStabParamText(Model(kModelH), video, 3, text));  // no delay table
  EXPECT_NE(text.find("  rolling_shutter_delay: 0.0128\r\n"), std::string::npos);
  ASSERT_TRUE(BuildStabParamText(Model(kModelC), video, 1, text));
  EXPECT_NE(text.find("  det_angle: 140\r\n"), std::string::npos);
  EXPECT_FALSE(BuildStabParamText(Model(kModelC), video, 0, text));
}

// Gives the file tests the private folder and the environment settings of TestFolder under a suite
// name of their own.
class StabTextFiles : public TestFolder {};

TEST_F(StabTextFiles, TheFileIsAYmlFileOfTheWorkFolderOrNothing) {
  BasicVideoInfo video;
  std::string path;
  ASSERT_TRUE(WriteStabParamTextFile(Model(kModelA), video, 1, path));
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  EXPECT_EQ(path.rfind(folder + "/HLX", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".yml");
  // ReadAll opens the file in binary, so the comparison covers the CR LF line ends byte for byte.
  const Bytes bytes = ReadAll(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), StabParamText(StabTextKind::A, ""));
  // The file lies in the work folder and not directly in dir_, and a later test expects to find no
  // .yml file there, so each test that gets one removes it.
  fs::remove(path);

  ASSERT_TRUE(WriteStabParamTextFile(Model(kModelNone), video, 2, path));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u) << "family 0 in a hybrid mode gets an empty file";
  fs::remove(path);

  // Mode 5 is out of range. The path still holds the name from the call before, so finding it
  // empty shows that a failed call clears it.
  EXPECT_FALSE(WriteStabParamTextFile(Model(kModelA), video, 5, path));
  EXPECT_TRUE(path.empty());
}

// A request whose parameter text cannot be written (the file-size limit
// of a child process) fails without running the library on its built-in
// values, and leaves no text file in the work folder.
struct EmptyLensTask final : hlx::optra::HLXStabParamCreationTask2 {
  using HLXStabParamCreationTask2::HLXStabParamCreationTask2;
  // Creating an empty file writes no bytes, so this step passes under the limit of the child
  // process and the request gets as far as the parameter text.
  bool WriteTemporaryFile(std::string& path) override {
    if (!hlx::fs::MakeTemporaryFileName(path)) return false;
    return std::ofstream(path).good();  // empty: within any size limit
  }
};

// After the fork the child counts in its own copy, which the parent does not see. The child
// therefore checks the counter itself and reports through its exit code.
std::atomic<int> g_libraryRuns{0};
std::int32_t RecordingRun(const char16_t*, const char*, const char*, std::uint64_t, hlx::optra::StabProgressFunction,
                          void*, char*, std::uint64_t) {
  ++g_libraryRuns;
  return 0;
}
// The task takes a function that returns the run function, so handing it this one puts
// RecordingRun in the place of the library.
hlx::optra::StabMakeFunction RecordingEntry() { return &RecordingRun; }

std::vector<std::string> YmlFilesOfTheWorkFolder() {
  std::string folder;
  std::vector<std::string> found;
  if (!hlx::fs::GetWorkFolder(folder)) return found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".yml") found.push_back(entry.path().filename());
  return found;
}

TEST_F(StabTextFiles, AParameterTextThatCannotBeWrittenFailsTheRequest) {
  hlx::optra::StabRequestSource source;
  source.path = u"/clips/C1.MP4";
  source.common = Model(kModelA);
  // A file-size limit holds for the whole process, and without privileges a lowered hard limit
  // cannot be raised again, so it is set in a child and the test program keeps its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both one byte. With SIGXFSZ ignored, a write beyond that returns an
    // error instead of ending the process, which is the failure the task has to handle.
    const rlimit cap{1, 1};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    EmptyLensTask task(source, StabParamMode_1, nullptr, nullptr, &RecordingEntry);
    const bool succeeded = task.Run();
    // The task has to report the failure in both ways, by the result of Run and by state 5.
    const bool failedState = task.GetState(nullptr) == 5;
    ::_exit(!succeeded && failedState && g_libraryRuns == 0 && YmlFilesOfTheWorkFolder().empty() ? 0 : 1);
  }
  // The child leaves through _exit, so it runs neither the exit handlers nor the remaining tests
  // of the program it was copied from. Its code is 0 when all four conditions held and 1
  // otherwise.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning after a normal exit alone, so WIFEXITED is asked first; a child
  // ended by a signal fails here too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(YmlFilesOfTheWorkFolder().empty());
}

// The stabilisation library's option reader over a written text.
struct ReadOptions {
  gorvin::StabCtrlParams control;
  gorvin::MotionMergerParams merger;
  // Both start at -1, so the 0 the tests ask for must come from the reader.
  std::int32_t controlResult = -1, mergerResult = -1;
};

ReadOptions ReadBack(const fs::path& folder, const std::string& text) {
  const fs::path path = folder / "text.yml";
  // Written in binary, so the reader meets the same CR LF line ends as in the text.
  WriteAll(path, Bytes(text.begin(), text.end()));
  ReadOptions read;
  std::string paramPath;
  hlx::stab::StabOptionParser control(std::vector<std::string>{"HLXStabDLL2", "-param", path.string()});
  read.controlResult = hlx::stab::readStabCtrlParams(control, read.control, paramPath, read_opt_info);
  // Each reader gets a fresh parser over the same file here, while the hybrid case below passes
  // one parser through both in turn.
  hlx::stab::StabOptionParser merger(std::vector<std::string>{"HLXStabDLL2", "-param", path.string()});
  read.mergerResult = hlx::stab::readMergerParams(merger, read.merger, paramPath);
  return read;
}

TEST_F(StabTextFiles, TheOptionReaderOfTheStabilisationLibraryTakesTheSettings) {
  const ReadOptions b = ReadBack(dir_, StabParamText(StabTextKind::B, ""));
  // Stops the test on a failed read, so that the values below are not judged on a structure the
  // reader did not fill.
  ASSERT_EQ(b.controlResult, 0);
  EXPECT_EQ(b.control.period, 301);
  EXPECT_EQ(b.control.base_height, 2160);
  EXPECT_EQ(b.control.stab_mode, 11700);
  EXPECT_EQ(b.control.max_feat_num, 2800);
  EXPECT_DOUBLE_EQ(b.control.det_angle, 140.0);
  EXPECT_DOUBLE_EQ(b.control.corr_sigma, 15.0);
  EXPECT_EQ(b.control.corr_flags, 1u);
  EXPECT_EQ(b.control.opt_mode, 15);
  EXPECT_EQ(b.control.minimap, 16);
  EXPECT_EQ(b.control.hybrid_mode, 0);
  EXPECT_DOUBLE_EQ(b.control.max_det_roll_keep_vert, 0.5);
  EXPECT_EQ(b.control.opt_count, 4);
  EXPECT_EQ(b.control.opt_long_count, 1);
  // opt_count is 4, so index 3 is the last group, the one that covers all three angles.
  EXPECT_EQ(b.control.opt[3].method, 7);

  const ReadOptions c = ReadBack(dir_, StabParamText(StabTextKind::C, ""));
  ASSERT_EQ(c.controlResult, 0);
  EXPECT_DOUBLE_EQ(c.control.det_angle, 180.0);
  EXPECT_EQ(c.control.opt_count, 4) << "the comments of text C carry no settings";

  // Each kind is paired with the image motion span its text carries, 5 for H2 and 1 for H3; the
  // other expected values are the same for both.
  for (const auto& [kind, span] : {std::pair{StabTextKind::H2, 5}, std::pair{StabTextKind::H3, 1}}) {
    // Hybrid mode needs the frame metadata the run puts on its list.
    const fs::path path = dir_ / "hybrid.yml";
    const std::string text = StabParamText(kind, "0.0173");
    WriteAll(path, Bytes(text.begin(), text.end()));
    gorvin::StabCtrlParams control;
    gorvin::MotionMergerParams merger;
    std::string paramPath;
    hlx::stab::StabOptionParser parser(std::vector<std::string>{"HLXStabDLL2", "-param", path.string(), "-gyro_motion"});
    ASSERT_EQ(hlx::stab::readStabCtrlParams(parser, control, paramPath, read_opt_info), 0);
    ASSERT_EQ(hlx::stab::readMergerParams(parser, merger, paramPath), 0);
    EXPECT_EQ(control.hybrid_mode, 2);
    EXPECT_DOUBLE_EQ(control.corr_sigma, 5.0);
    EXPECT_EQ(control.opt_count, 3);
    EXPECT_EQ(control.opt2_count, 3);
    // Index 2 is the last of the three opt2 groups, and 80 is the value TextH lists as
    // opt2.2.param.
    EXPECT_EQ(control.opt2[2].param, 80);
    EXPECT_EQ(merger.img_motion_span, span);
    EXPECT_EQ(merger.timed_meta_per_frame, 19);
    // Both kinds were built with the delay 0.0173, so this follows the value from the argument
    // through the text into the merger's settings.
    EXPECT_DOUBLE_EQ(merger.rolling_shutter_delay, 0.0173);
    EXPECT_DOUBLE_EQ(merger.timed_meta_read_delay, 0.000405);
    EXPECT_DOUBLE_EQ(merger.ignore_img_motion_th, -2.0);
    EXPECT_EQ(merger.drift_update_mean_short_span, 15);
  }
}

}  // namespace
}  // namespace hlx::optra
