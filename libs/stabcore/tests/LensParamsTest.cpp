/*
 * Checks how a lens section is read into a STEREO_FISHEYE_T, written back and refused, for format
 * 1.0 and the 2.3 family. The tests build section text from a few helpers, put it in numbered
 * files in the work folder and load it with the console messages captured, then compare model
 * fields with values worked out by hand. Saves are checked by loading the result again, by reading
 * it through the OPTRA parameter reader, or by looking at the raw text. Refusals are checked for
 * two things: the returned false, and a model left as it was before the call.
 */
#include "libs/stabcore/LensParams.h"

#include "libs/optra/params/OptraParams.h"
#include "libs/optra/params/ParamScramble.h"
#include "libs/optra/params/ParamScript.h"
#include "platform/fs/WorkFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <filesystem>

namespace gorvin {
namespace {

constexpr double kPi = std::numbers::pi;

// Fixture that owns the names of the files a test uses. Files a test means to have removed must
// get their names from path(), since TearDown works from that list alone.
class LensFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    // Some names were reserved and never written, so a failing unlink is expected here and its
    // result is ignored.
    for (const std::string& p : made_) ::unlink(p.c_str());
  }
  // Reserves a name without creating the file. The number is the count of names handed out so far,
  // so a test's first calls give lens0.txt, then lens1.pin, and no two calls in one test collide.
  // The suffix matters, because the file name decides whether the content is stored scrambled.
  std::string path(const std::string& suffix) {
    std::string folder;
    EXPECT_TRUE(hlx::fs::GetWorkFolder(folder));
    std::string p = folder + "/lens" + std::to_string(made_.size()) + suffix;
    made_.push_back(p);
    return p;
  }
  std::string write(const std::string& text, const std::string& suffix = ".txt") {
    std::string p = path(suffix);
    std::string bytes = text;
    // Follows the same naming rule as the reader, so a test passes plain text whatever the suffix.
    // The scrambling works in place and keeps the length, hence the copy in bytes.
    if (hlx::optra::IsScrambledParamFileName(p)) hlx::optra::ScrambleParamBytes(bytes.data(), bytes.size());
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the path is returned and loaded.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Loads with the messages collected.
  bool load(STEREO_FISHEYE_T& m, const std::string& p, const char* section = "OPTRA") {
    // Some tests compare the whole of out_ or err_ with one message, so text from an earlier load
    // must not remain.
    out_.clear();
    err_.clear();
    hlx::optra::ConsoleSink sink;
    sink.out = [this](std::string_view t) { out_ += t; };
    sink.err = [this](std::string_view t) { err_ += t; };
    return loadLensSection(m, p.c_str(), section, sink);
  }
  std::string out_, err_;
  std::vector<std::string> made_;
};

// The keys of a format-2.31 section of a 5760 x 2880 sensor, without a
// version key.
std::string v2Keys(bool sizes = true) {
  // With sizes false the two output keys are left out, which makes the loader fall back to the
  // input size.
  std::string s = "PIX_input_width = 5760;\nPIX_input_height = 2880;\n";
  if (sizes) s += "output_width = 4096;\noutput_height = 2048;\n";
  // The angle-of-view extents are chosen to give round numbers: 34560000 / 5760 and 17280000 /
  // 2880 are both 6000 units per pixel.
  s += "AOV_input_width = 34560000.0;\nAOV_input_height = 17280000.0;\n"
       "left_img_c_center_X = 8640000.0;\nleft_img_c_center_Y = 12000.0;\n"
       "right_img_c_center_X = -8600000.0;\nright_img_c_center_Y = -30000.0;\n"
       "img_c_diameter = 16500000.0;\nFOV = 190000.0;\n"
       "left_eye_lambda = 120.0;\nright_eye_lambda = -80.0;\nleft_eye_psi = 45.0;\nright_eye_psi = 10.0;\n"
       "left_eye_roll = -300.0;\nright_eye_roll = 250.0;\n"
       "left_eye_magnify_v = 16384.0;\nright_eye_magnify_v = 16400.0;\n"
       "left_eye_magnify_h = 16300.0;\nright_eye_magnify_h = 16384.0;\n"
       "distortion_coeff1 = 1.25;\ndistortion_coeff2 = -0.5;\ndistortion_coeff3 = 0.125;\n"
       "left_eye_x0 = 6000.0;\nleft_eye_y0 = -3000.0;\nright_eye_x0 = 1500.0;\nright_eye_y0 = 800.0;\n"
       "left_eye_shift_x = 2.0;\nright_eye_shift_y = -1.0;\n"
       "m_left_eye_lambda = 30.0;\nm_right_eye_roll = -20.0;\nis_psi = 15.0;\n"
       "pre_left_lambda = 1.5;\npost2_right_roll = -0.75;\n"
       "left_eye_translate_x = 0.001;\nleft_eye_translate_z = -0.002;\nright_eye_translate_x = 0.5;\n"
       "baseline = 0.064;\nequirect_magnify_h = 1.01;\nleft_pers_proj_focal_length = 1.5;\n"
       "extra_angle_of_view = 2.0;\n";
  return s;
}

// extra comes last, and a key repeated there replaces the earlier value. Tests rely on this to
// spoil a single key, for example "FOV = 0;" after the valid 190000.
std::string v2Section(const std::string& extra = "", bool sizes = true) {
  return "[OPTRA]\nversion = 2.31;\n" + v2Keys(sizes) + extra;
}

// As in v2Section, extra is appended at the end and overrides keys given above it. The lengths
// here are in millimetres and the angles in radians, unlike the integer-like units of the other
// format.
std::string v1Section(const std::string& extra = "") {
  return "[OPTRA]\nformat_version = \"1.0\";\ninput_width = 3840;\ninput_height = 1920;\n"
         "output_width = 3840;\noutput_height = 1920;\nseparate_x = 1920;\n"
         "left_eye_lambda = 0.01;\nright_eye_psi = -0.02;\nleft_eye_roll = 0.003;\n"
         "left_eye_magnify_v = 1.0;\nright_eye_magnify_v = 1.01;\nleft_eye_magnify_h = 0.99;\n"
         "right_eye_magnify_h = 1.0;\ndistortion_coeff1 = 2.0;\ndistortion_coeff4 = -0.3;\n"
         "left_eye_x0 = 0.001;\nright_eye_y0 = -0.002;\nleft_eye_shift_x = 0.0001;\n"
         "left_eye_translate_y = 0.003;\nright_eye_translate_y = 0.9;\n"
         "baseline = 0.065;\nsensor_pitch = 0.0045;\ninter_image_circle_distance = 18.0;\n"
         "image_circle_radius = 8.5;\n" +
         extra;
}

// Compares two models field by field. Whole-number sizes must match exactly, while tol is an
// absolute bound for the shared lengths and a scaled one for the values of each eye.
void expectSameModel(const STEREO_FISHEYE_T& a, const STEREO_FISHEYE_T& b, double tol) {
  EXPECT_EQ(a.version(), b.version());
  EXPECT_EQ(a.input_width, b.input_width);
  EXPECT_EQ(a.input_height, b.input_height);
  EXPECT_EQ(a.output_width, b.output_width);
  EXPECT_EQ(a.output_height, b.output_height);
  EXPECT_NEAR(a.baseline, b.baseline, tol);
  EXPECT_NEAR(a.pixel_pitch_mm, b.pixel_pitch_mm, tol);
  EXPECT_NEAR(a.circle_distance_mm, b.circle_distance_mm, tol);
  EXPECT_NEAR(a.radius90_mm, b.radius90_mm, tol);
  EXPECT_NEAR(a.equirect_magnify_h, b.equirect_magnify_h, tol);
  for (int e = 0; e < 2; ++e) {
    const FISHEYE_T& x = e ? a.right : a.left;
    const FISHEYE_T& y = e ? b.right : b.left;
    SCOPED_TRACE(e ? "right" : "left");
    // xs and ys must list the same fields in the same order, since they are compared by position
    // and a failure prints just the index.
    const double xs[] = {x.eye_lambda, x.eye_psi, x.eye_roll, x.m_eye_lambda, x.m_eye_roll, x.camera_psi,
                         x.camera_roll, x.is_psi, x.pre_lambda, x.post2_roll, x.shift_x, x.shift_y,
                         x.translate_x, x.translate_y, x.translate_z, x.radius90_px, x.centre_x, x.centre_y,
                         x.fov_deg, x.magnify_v, x.magnify_h, x.x0_px, x.y0_px, x.pers_focal_length,
                         x.extra_angle_of_view, x.distortion.coeff[0], x.distortion.coeff[3]};
    const double ys[] = {y.eye_lambda, y.eye_psi, y.eye_roll, y.m_eye_lambda, y.m_eye_roll, y.camera_psi,
                         y.camera_roll, y.is_psi, y.pre_lambda, y.post2_roll, y.shift_x, y.shift_y,
                         y.translate_x, y.translate_y, y.translate_z, y.radius90_px, y.centre_x, y.centre_y,
                         y.fov_deg, y.magnify_v, y.magnify_h, y.x0_px, y.y0_px, y.pers_focal_length,
                         y.extra_angle_of_view, y.distortion.coeff[0], y.distortion.coeff[3]};
    // The bound grows with values above 1: with tol 1e-9, a centre at 4320 may differ by 4.32e-6,
    // while an angle of 0.002 gets the plain 1e-9. A tol of 0 demands equality.
    for (std::size_t i = 0; i < std::size(xs); ++i) EXPECT_NEAR(xs[i], ys[i], tol * std::max(1.0, std::fabs(xs[i]))) << i;
    EXPECT_EQ(x.x_begin, y.x_begin);
    EXPECT_EQ(x.x_end, y.x_end);
    // This bound is fixed and does not follow tol, so even a comparison with tol 0 allows 1e-9 in
    // the rotation.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(x.rotation[i], y.rotation[i], 1e-9);
    // Only the presence of the second model's table is checked; its length and entries are not
    // compared. A failure here returns from this helper, not from the calling test.
    ASSERT_NE(y.distortion.table, nullptr);
  }
}

TEST_F(LensFiles, Format231ConvertsIntoTheModel) {
  STEREO_FISHEYE_T m;
  ASSERT_TRUE(load(m, write(v2Section()))) << out_ << err_;
  EXPECT_EQ(m.version(), 2u);
  EXPECT_EQ(m.right.distortion.version, 2u);
  EXPECT_EQ(m.input_width, 5760);
  // Pixels per file unit, 1/6000. The left centre is then 8640000 / 6000 + 2880 = 4320 across and
  // 1440 - 12000 / 6000 = 1438 down; the minus sign is there because the file's Y grows upwards
  // and the image's downwards.
  const double k = 5760.0 / 34560000.0;
  EXPECT_DOUBLE_EQ(m.left.centre_x, k * 8640000.0 + 2880.0);
  EXPECT_DOUBLE_EQ(m.left.centre_y, 1440.0 - k * 12000.0);
  // Radius at 90 degrees from the axis: the circle's half diameter, 8250000, covers half of 190
  // degrees, so 90/95 of it is about 7815789 units, or 1302.6 pixels.
  EXPECT_DOUBLE_EQ(m.left.radius90_px, 0.09 * 16500000.0 / 190000.0 * 1e6 * k);
  EXPECT_DOUBLE_EQ(m.left.fov_deg, 190.0);
  // This key is in thousandths of a degree, so 120 means 0.12 degrees. pre_left_lambda below is in
  // whole degrees, hence the different divisor.
  EXPECT_DOUBLE_EQ(m.left.eye_lambda, 120.0 * kPi / 180000.0);
  EXPECT_DOUBLE_EQ(m.left.pre_lambda, 1.5 * kPi / 180.0);
  // Magnifications are stored as multiples of 1/16384, so 16384 stands for exactly 1.
  EXPECT_DOUBLE_EQ(m.right.magnify_v, 16400.0 / 16384.0);
  EXPECT_DOUBLE_EQ(m.left.shift_x, 4e-9);
  EXPECT_DOUBLE_EQ(m.left.pers_focal_length, 1.5);
  // v2Keys gives a focal length for the left eye alone; the right eye gets the default of 1.
  EXPECT_DOUBLE_EQ(m.right.pers_focal_length, 1.0);
  EXPECT_EQ(m.left.extra_angle_of_view, 2.0);
  // The left eye uses the right half of the sensor, where its centre at 4320 lies, and the right
  // eye the left half. The end column is exclusive.
  EXPECT_EQ(m.left.x_begin, 2880u);
  EXPECT_EQ(m.left.x_end, 5760u);
  EXPECT_EQ(m.right.x_begin, 0u);
  EXPECT_EQ(m.right.x_end, 2880u);
  // the right eye takes the left eye's translation
  EXPECT_EQ(m.right.translate_x, 0.001);
  // The 0.5 that v2Keys gives for the right eye's x is dropped in favour of the left eye's 0.001,
  // and z, given for the left eye alone, carries over as well.
  EXPECT_EQ(m.right.translate_z, -0.002);
  EXPECT_DOUBLE_EQ(m.pixel_pitch_mm, 34560000.0 / 5760 * 1e-6);
  // The distance between the two centres in X, 8640000 + 8600000 units, at a millionth of a
  // millimetre each: 17.24 mm.
  EXPECT_DOUBLE_EQ(m.circle_distance_mm, 17240000.0 * 1e-6);
  ASSERT_NE(m.left.distortion.table, nullptr);
  ASSERT_NE(m.right.distortion.table, nullptr);
  EXPECT_EQ(m.right.distortion.table[100], m.left.distortion.table[100]);
}

TEST_F(LensFiles, Format10ConvertsIntoTheModel) {
  STEREO_FISHEYE_T m;
  ASSERT_TRUE(load(m, write(v1Section()))) << out_;
  EXPECT_EQ(m.version(), 1u);
  EXPECT_NE(out_.find("format_version: 1.0\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(m.left.radius90_px, 8.5 / 0.0045);
  // The circle distance in pixels, 18 / 0.0045 = 4000, is split evenly around separate_x, giving
  // 3920 for the left eye and -80 for the right.
  EXPECT_DOUBLE_EQ(m.left.centre_x, 1920.0 + 18.0 / 0.0045 * 0.5);
  EXPECT_DOUBLE_EQ(m.right.centre_x, 1920.0 - 18.0 / 0.0045 * 0.5);
  // The offsets are fractions of the input width, for y as well as x: 0.001 gives 3.84 pixels and
  // -0.002 gives -7.68.
  EXPECT_DOUBLE_EQ(m.left.x0_px, 3840 * 0.001);
  EXPECT_DOUBLE_EQ(m.right.y0_px, 3840 * -0.002);
  // The section asks for 0.9 on the right eye, but the left eye's translation is used for both.
  EXPECT_EQ(m.right.translate_y, 0.003);
  EXPECT_EQ(m.left.eye_lambda, 0.01);
  EXPECT_EQ(m.left.fov_deg, 190.0);  // not carried by the format
}

TEST_F(LensFiles, RoundTripsInBothFormats) {
  // The camera angles are picked beyond the wrap points, 359 and 190 degrees, so the save must
  // undo the wrapping as well as the unit conversions.
  for (const std::string& text : {v2Section("camera_psi = 3590.0;\ncamera_roll = 1900.0;\n"), v1Section()}) {
    for (const char* suffix : {".txt", ".pin"}) {
      SCOPED_TRACE(suffix);
      STEREO_FISHEYE_T first, second;
      ASSERT_TRUE(load(first, write(text)));
      const std::string saved = path(suffix);
      ASSERT_TRUE(first.saveIni(saved.c_str()));
      // Loading the saved file works only if saving and loading treat the suffix alike.
      ASSERT_TRUE(load(second, saved)) << out_ << err_;
      expectSameModel(first, second, 1e-9);
    }
  }
}

TEST_F(LensFiles, SavedPinReadsBackThroughTheTransformReader) {
  STEREO_FISHEYE_T m;
  ASSERT_TRUE(load(m, write(v2Section("camera_psi = 25.0;\n"))));
  // The upper-case suffix shows that the check for scrambled names ignores case.
  const std::string saved = path(".PIN");
  ASSERT_TRUE(m.saveIni(saved.c_str()));
  std::ifstream in(saved, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(raw.find("[OPTRA]"), std::string::npos);  // stored scrambled

  hlx::optra::ParamStore store;
  store.console = hlx::optra::ConsoleSink::Silent();
  // The steps depend on each other: the file is turned into tokens, running them fills the store,
  // and the record is then read from the store.
  auto tokens = hlx::optra::LoadParamFile(std::string_view(saved), store.console);
  ASSERT_TRUE(tokens);
  ASSERT_EQ(hlx::optra::RunParamScript(store, *tokens), 1);
  hlx::optra::OPTRA_T record{};
  ASSERT_TRUE(hlx::optra::ReadOptraSection(record, store));
  EXPECT_EQ(record.PIX_input_width, 5760u);
  EXPECT_EQ(record.output_height, 2048);
  // The model holds pixels, degrees and radians, so these values have been converted twice. The
  // bounds leave room for that and for the decimals written, and are wider for the large length
  // units.
  EXPECT_NEAR(record.AOV_input_width, 34560000.0, 1e-6);
  EXPECT_NEAR(record.FOV, 190000.0, 1e-6);
  EXPECT_NEAR(record.img_c_diameter, 16500000.0, 1e-3);
  EXPECT_NEAR(record.left_img_c_center_X, 8640000.0, 1e-3);
  EXPECT_NEAR(record.right_img_c_center_Y, -30000.0, 1e-3);
  EXPECT_NEAR(record.left_eye_lambda, 120.0, 1e-6);
  EXPECT_NEAR(record.right_eye_roll, 250.0, 1e-6);
  EXPECT_NEAR(record.right_eye_magnify_v, 16400.0, 1e-6);
  EXPECT_NEAR(record.distortion_coeff2, -0.5, 1e-12);
  EXPECT_NEAR(record.left_eye_x0, 6000.0, 1e-3);
  EXPECT_NEAR(record.left_eye_shift_x, 2.0, 1e-9);
  EXPECT_NEAR(record.camera_psi, 25.0, 1e-6);
  EXPECT_NEAR(record.m_left_eye_lambda, 30.0, 1e-6);
  EXPECT_NEAR(record.is_psi, 15.0, 1e-6);
}

TEST_F(LensFiles, CameraAttitudeWrapsAround) {
  struct Case {
    double psiKey, rollKey;
    double psiDeg, rollDeg;  // degrees before the sign change (keys are tenths)
    double savedPsi, savedRoll;
  };
  // Covers both sides of each wrap point. A psi of 270 degrees stays, while 270.1 becomes -89.9; a
  // roll of 180 stays, while 190 becomes -170. On saving, negative angles return to the 0 to 3600
  // range of the keys, so -50 is written as 3550.
  for (const Case& c : {Case{-10, 0, -1, 0, 3590, 0}, Case{3590, 0, -1, 0, 3590, 0}, Case{0, 1900, 0, -170, 0, 1900},
                        Case{0, 1800, 0, 180, 0, 1800}, Case{2700, -50, 270, -5, 2700, 3550},
                        Case{2701, 0, -89.9, 0, 2701, 0}}) {
    SCOPED_TRACE(c.psiKey);
    STEREO_FISHEYE_T m;
    ASSERT_TRUE(load(m, write(v2Section("camera_psi = " + std::to_string(c.psiKey) + ";\ncamera_roll = " +
                                        std::to_string(c.rollKey) + ";\n"))));
    // The model stores the angle negated and in radians: a key of 3590 wraps to -1 degree and is
    // held as about +0.01745.
    EXPECT_NEAR(m.left.camera_psi, -(c.psiDeg * kPi / 180), 1e-12);
    EXPECT_NEAR(m.right.camera_roll, -(c.rollDeg * kPi / 180), 1e-12);
    auto record = recordFromModel(m);
    // The record comes back through its base type; the cast gives null unless a format-2 model
    // produced a format-2 record.
    auto* v2 = dynamic_cast<OptraParamsV2*>(record.get());
    ASSERT_NE(v2, nullptr);
    EXPECT_NEAR(v2->camera_psi, c.savedPsi, 1e-9);
    EXPECT_NEAR(v2->camera_roll, c.savedRoll, 1e-9);
  }
}

TEST_F(LensFiles, ChoosingTheFormat) {
  struct Case {
    std::string keys;
    std::uint32_t version;  // 0: refused
  };
  const std::string body = v2Keys();
  // Values between releases count as the newer format, so 2.305 is accepted, while 2.2 is refused.
  // Giving both keys passes when they agree, 2.31 with 2.31, and fails when they name different
  // formats. Key names are matched without regard to case.
  for (const Case& c : {Case{"format_version = \"2.31\";\n", 2}, Case{"version = 2.305;\n", 2},
                        Case{"version = 2.2;\n", 0}, Case{"", 2}, Case{"format_version = \"1.0\";\nversion = 2.31;\n", 0},
                        Case{"format_version = \"2.31\";\nversion = 2.31;\n", 2}, Case{"FORMAT_VERSION = \"2.3\";\n", 2},
                        Case{"format_version = \"x\";\nversion = 0;\n", 0}}) {
    SCOPED_TRACE(c.keys);
    // without either key there is no format
    const std::string text = "[OPTRA]\n" + c.keys + body;
    STEREO_FISHEYE_T m;
    const bool ok = load(m, write(text));
    // Handled apart from the other cases: a section with neither key is refused, and the version
    // listed for it is not used.
    if (c.keys.empty()) {
      EXPECT_FALSE(ok);
      continue;
    }
    EXPECT_EQ(ok, c.version != 0);
    if (ok) {
      EXPECT_EQ(m.version(), c.version);
    }
  }
  STEREO_FISHEYE_T m;
  EXPECT_FALSE(load(m, write("[OPTRA]\nformat_version = \"1.0\";\nversion = 2.31;\n" + v2Keys())));
  EXPECT_EQ(err_, "ERROR!: Give either forma_version or version, not both.\n");
  // A refused load leaves a fresh model at version 0, the value that marks it as never loaded.
  EXPECT_EQ(m.version(), 0u);
}

TEST_F(LensFiles, MissingOutputSizesAndDefaultsAreReported) {
  STEREO_FISHEYE_T m;
  // The section lacks output sizes and has a zero baseline. Both are replaced by usable values and
  // reported, and the load still succeeds.
  ASSERT_TRUE(load(m, write(v2Section("version = 2.31;\nbaseline = 0;\nhard_compatible = 1;\n", false))));
  EXPECT_EQ(m.output_width, 5760);
  EXPECT_EQ(m.output_height, 2880);
  EXPECT_EQ(m.baseline, 0.06);
  EXPECT_NE(out_.find("set baseline 0.06 [m]\n"), std::string::npos);
  EXPECT_NE(out_.find("output_width is invalid parameter: 0 \n"), std::string::npos);
  EXPECT_EQ(out_.find("hard_compatible is ignored."), std::string::npos);  // checks failed first

  // With the sizes present and the baseline left at 0.064 the checks pass, and the notice about
  // hard_compatible appears.
  ASSERT_TRUE(load(m, write(v2Section("version = 2.31;\nhard_compatible = 1;\n"))));
  EXPECT_NE(out_.find("hard_compatible is ignored.\n"), std::string::npos);

  STEREO_FISHEYE_T v1;
  ASSERT_TRUE(load(v1, write("[OPTRA]\nformat_version = \"1.0\";\ninput_width = 3840;\ninput_height = 1920;\n")));
  EXPECT_NE(out_.find("set sensor_pitch_mm 0.0044 [mm]\n"), std::string::npos);
  EXPECT_NE(out_.find("set image_circle_radius_mm 17.5 /2 [mm]\n"), std::string::npos);
  EXPECT_EQ(v1.output_width, 3840);
  EXPECT_EQ(v1.output_height, 1920);
  // The default circle diameter of 17.5 mm is halved to 8.75 mm, then divided by the default pitch
  // of 0.0044 mm: about 1988.6 pixels.
  EXPECT_DOUBLE_EQ(v1.left.radius90_px, 8.75 / 0.0044);
}

TEST_F(LensFiles, UnusableSectionsAreRefusedAndLeaveTheModel) {
  // FOV and AOV_input_width are divisors in the conversion, so zero cannot be used. The other
  // three ask for a table precision or length outside the accepted range.
  for (const std::string& text :
       {v2Section("version = 2.31;\nFOV = 0;\n"), v2Section("version = 2.31;\nAOV_input_width = 0;\n"),
        v2Section("version = 2.31;\nideal_height_precision_bit = 40;\n"),
        v2Section("version = 2.31;\nideal_height_lut_max = 100000000;\n"),
        v2Section("version = 2.31;\nideal_height_lut_max = -1;\n")}) {
    STEREO_FISHEYE_T m;
    // A marker that no section here contains, so any write to the model before the refusal would
    // show.
    m.input_width = 123;
    EXPECT_FALSE(load(m, write(text)));
    EXPECT_EQ(m.input_width, 123);
    EXPECT_EQ(m.version(), 0u);
  }
  STEREO_FISHEYE_T m;
  // The name is reserved but nothing is written to it, which makes it a missing file.
  const std::string missing = path(".pin");
  EXPECT_FALSE(load(m, missing));
  EXPECT_EQ(out_, "ERROR!: Cannot read" + missing + "\n");
  EXPECT_FALSE(load(m, write(v2Section("version = 2.31;\n")), "OTHER"));
  EXPECT_EQ(err_, "ERROR!: Cannot find OTHER section in ini file.\n");
  EXPECT_TRUE(load(m, write(v2Section("version = 2.31;\n")), "optra"));  // names without regard to case
}

// A save that cannot be completed (the file-size limit of a child process)
// leaves the earlier lens file as it was, and no temporary beside it.
TEST_F(LensFiles, AFailedSaveKeepsTheEarlierFile) {
  STEREO_FISHEYE_T m;
  ASSERT_TRUE(load(m, write(v2Section("camera_psi = 25.0;\n"))));
  const std::string saved = path(".txt");
  ASSERT_TRUE(m.saveIni(saved.c_str()));
  std::ifstream in(saved, std::ios::binary);
  // Read before the fork, so that it holds the file as it was before the failing save.
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child because it applies to the whole process and would stop the test
  // itself from writing. Ignoring SIGXFSZ turns an oversized write into an ordinary error instead
  // of ending the child. _exit skips the exit handlers and buffered output inherited from the
  // parent. The exit status is 0 when the save reports failure.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 64 bytes hold no more than the first few keys, so the save fails partway through its output.
    const rlimit cap{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    ::_exit(m.saveIni(saved.c_str()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED is needed as well, so that a child killed by a signal is not taken for a save that
  // failed cleanly.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reported success";
  std::ifstream after(saved, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), before);
  // Counts names that begin with a dot, the form a leftover temporary would have. The iterator
  // does not return the "." and ".." entries, so they do not add to the count.
  std::size_t beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(saved).parent_path()))
    beside += entry.path().filename().string().rfind(".", 0) == 0 ? 1 : 0;
  EXPECT_EQ(beside, 0u);
}

// A section refused only when its table is built (a distortion whose
// heights cannot be reached) leaves a loaded model whole: both eyes, their
// table and the sizes.
TEST_F(LensFiles, SectionRefusedAtItsTableLeavesTheLoadedModel) {
  // Reference copy from the same text as m, for comparison after the refused load.
  STEREO_FISHEYE_T loaded;
  ASSERT_TRUE(load(loaded, write(v1Section())));
  for (const std::string& refused : {v1Section("distortion_coeff1 = 30000.0;\n")}) {  // a pole inside the table
    SCOPED_TRACE(refused);
    STEREO_FISHEYE_T m;
    ASSERT_TRUE(load(m, write(v1Section())));
    EXPECT_FALSE(load(m, write(refused)));
    // With tol 0 the scalar fields must be unchanged to the last bit, which shows that nothing was
    // converted into the model before the table was built.
    expectSameModel(loaded, m, 0.0);
    // Checked here because expectSameModel looks at the table's pointer but not at its length.
    EXPECT_EQ(m.left.distortion.count, loaded.left.distortion.count);
  }
}

TEST_F(LensFiles, SaveRefusesWhatCannotBeWritten) {
  // A model that was never loaded has no format to write, so its save is refused.
  STEREO_FISHEYE_T never;
  EXPECT_FALSE(never.saveIni(path(".pin").c_str()));
  STEREO_FISHEYE_T m;
  ASSERT_TRUE(load(m, write(v1Section())));
  EXPECT_FALSE(m.saveIni("/nonexistent-folder/x.pin"));
  EXPECT_FALSE(m.saveIni(nullptr));
  // One value that is not a number is enough to refuse the whole save, even with a writable path.
  m.left.x0_px = NAN;
  EXPECT_FALSE(m.saveIni(path(".txt").c_str()));
}

TEST_F(LensFiles, WrittenTextUsesTenDecimalsAndQuotedFormat) {
  STEREO_FISHEYE_T m;
  ASSERT_TRUE(load(m, write(v1Section())));
  const std::string saved = path(".txt");
  ASSERT_TRUE(m.saveIni(saved.c_str()));
  std::ifstream in(saved);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // rfind with position 0 matches only at the very start, so this fixes the order of the first
  // lines and not just their presence.
  EXPECT_EQ(text.rfind("[OPTRA]\nformat_version = \"1.0\";\ninput_width = 3840;\n", 0), 0u) << text;
  // v1Section has no alpha key, yet the save writes one. Whole-number keys such as separate_x are
  // written without decimals.
  EXPECT_NE(text.find("\nalpha = 0.6250000000;\n"), std::string::npos);
  EXPECT_NE(text.find("\nseparate_x = 1920;\n"), std::string::npos);
  EXPECT_NE(text.find("\nsensor_pitch = 0.0045000000;\n"), std::string::npos);
  EXPECT_EQ(text.find("ideal_height"), std::string::npos);
}

}  // namespace
}  // namespace gorvin

namespace gorvin {
namespace {

TEST(LensText, LoadsWithoutAFile) {
  STEREO_FISHEYE_T m;
  const hlx::optra::ConsoleSink silent = hlx::optra::ConsoleSink::Silent();
  // v2Keys has neither the section heading nor a version key, so both are added here.
  ASSERT_TRUE(loadLensText(m, "[OPTRA]\nversion = 2.31;\n" + v2Keys(), "OPTRA", silent));
  EXPECT_EQ(m.input_width, 5760);
  // The three refusals are an unsupported version, an empty text and a null section name; each
  // returns false without needing a file.
  EXPECT_FALSE(loadLensText(m, "[OPTRA]\nversion = 2.2;\n" + v2Keys(), "OPTRA", silent));
  EXPECT_FALSE(loadLensText(m, "", "OPTRA", silent));
  EXPECT_FALSE(loadLensText(m, "[OPTRA]\nversion = 2.31;\n", nullptr, silent));
}

}  // namespace
}  // namespace gorvin
