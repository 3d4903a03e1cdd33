/*
 * Loads lens sections from parameter text into a stereo fisheye model and saves the model back to
 * a file. On a load the text is tokenized and run into a ParamStore, a section and its format are
 * chosen, a record in the file's own units is filled, and toModel turns that record into the
 * radians, pixels and plain factors of the model. A save goes the other way: recordFromModel
 * undoes the unit changes, text formats the record and write replaces the file. The factors in
 * eyesToModel and recordFromModel are inverses of each other and must change together, as must the
 * key names in the readers and in text. The caller's model is touched only after a complete
 * conversion.
 */
#include "libs/stabcore/LensParams.h"

#include "libs/optra/params/ParamNumbers.h"
#include "libs/optra/params/ParamScramble.h"
#include "platform/fs/AtomicReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace gorvin {
namespace {

using hlx::optra::ParamItem;
using hlx::optra::ParamSection;
using hlx::optra::ParamStore;

// Double precision throughout: the save path multiplies by the reciprocals of these factors, so a
// shorter constant here would make angles drift on each load and save.
constexpr double kPi = std::numbers::pi;
// thousandths of a degree -> radians
constexpr double kMilliDegree = kPi / 180000.0;
constexpr double kDegree = kPi / 180.0;

// Folds only the ASCII letters A to Z, so the result does not depend on the locale. Bytes outside
// that range must match exactly. The length test comes first, which keeps the index valid for both
// views.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns a pointer that the store still owns, so it is good only while the store keeps its
// sections. With names that differ only in case, such as "Lens" and "LENS", the first one in store
// order wins.
ParamSection* findSectionNoCase(const ParamStore& store, std::string_view name) {
  for (const auto& s : store.sections)
    if (equalsNoCase(s->name, name)) return s.get();
  return nullptr;
}

// Linear search with the same first-match rule as the section lookup. Null means the key is
// absent, which lets KeyReader tell a missing key from one that holds zero.
const ParamItem* findKeyNoCase(const ParamSection& section, std::string_view name) {
  for (const auto& item : section.items)
    if (equalsNoCase(item->name, name)) return item.get();
  return nullptr;
}

// Typed access to one section. It holds a reference, not a copy, so it must not outlive the store
// the section came from. A fallback applies only when the key is absent; a key that is present is
// converted whatever its text is.
struct KeyReader {
  const ParamSection& section;
  double d(std::string_view key, double fallback = 0.0) const {
    const ParamItem* item = findKeyNoCase(section, key);
    return item ? hlx::optra::ParamTextToDouble(item->text) : fallback;
  }
  // Goes through double, so an integer key may be written with decimals: a parsed 1920.9 gives
  // 1920 and -0.5 gives 0.
  std::int32_t i(std::string_view key, std::int32_t fallback = 0) const {
    const ParamItem* item = findKeyNoCase(section, key);
    if (!item) return fallback;
    const double v = std::trunc(hlx::optra::ParamTextToDouble(item->text));
    // NaN has to be handled before the range tests, because it compares false with both limits and
    // would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    // Values at or beyond the 32-bit limits are clamped, since casting an out-of-range double to
    // an integer is undefined. A parsed 3e9 becomes 2147483647.
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
  }
  // Reads three keys made from one prefix, so "left_eye_translate" fills out[0..2] from
  // left_eye_translate_x, _y and _z. The array must have room for three values; absent keys give
  // 0.
  void triple(std::string_view prefix, double* out) const {
    out[0] = d(std::string(prefix) + "_x");
    out[1] = d(std::string(prefix) + "_y");
    out[2] = d(std::string(prefix) + "_z");
  }
};

// Replaces the baseline only when none of the three components is positive. (0, 0.01, 0) is kept
// as it is, while (-0.06, 0, 0) turns into (0.06, 0, 0). A NaN component compares false and so
// also keeps the values. An absent baseline key already reads as 0.06, so the message shows up for
// values the section really gives.
void checkBaseline(double& b, double& by, double& bz, const hlx::optra::ConsoleSink& console) {
  if (b <= 0 && by <= 0 && bz <= 0) {
    console.Out("set baseline 0.06 [m]\n");
    b = 0.06, by = 0, bz = 0;
  }
}

// The checks only report; the first failing value ends them.
void checkSizesV1(const OptraParamsV1& p, const hlx::optra::ConsoleSink& c) {
  if (p.input_width <= 0) return c.OutF("input_width is invalid parameter: %d \n", p.input_width);
  if (p.input_height <= 0) return c.OutF("input_height is invalid parameter: %d \n", p.input_height);
  if (p.output_width <= 0) return c.OutF("output_width is invalid parameter: %d \n", p.output_width);
  if (p.output_height <= 0) return c.OutF("output_height is invalid parameter: %d \n", p.output_height);
  if (p.separate_x <= 0) return c.OutF("separate_x is invalid parameter: %d \n", p.separate_x);
  // Written as "not greater than zero" rather than "<= 0" so that NaN is reported too; the integer
  // fields above have no such value.
  if (!(p.left_eye_magnify_h > 0))
    return c.OutF("left_eye_magnify_h is invalid parameter: %lf \n", p.left_eye_magnify_h);
  if (!(p.left_eye_magnify_v > 0))
    return c.OutF("left_eye_magnify_v is invalid parameter: %lf \n", p.left_eye_magnify_v);
  if (!(p.right_eye_magnify_v > 0))
    return c.OutF("right_eye_magnify_v is invalid parameter: %lf \n", p.right_eye_magnify_v);
  if (!(p.right_eye_magnify_h > 0))
    return c.OutF("right_eye_magnify_h is invalid parameter: %lf \n", p.right_eye_magnify_h);
}

// Makes the same kind of checks in a fixed order but also returns whether they passed. The comma
// operator drops the value of the print call and returns false. readV2 uses the result only to
// decide about hard_compatible; it does not reject the record.
bool checkSizesV2(const OptraParamsV2& p, const hlx::optra::ConsoleSink& c) {
  if (p.PIX_input_width <= 0) return c.OutF("input_width is invalid parameter: %d \n", p.PIX_input_width), false;
  if (p.PIX_input_height <= 0) return c.OutF("input_height is invalid parameter: %d \n", p.PIX_input_height), false;
  if (p.output_width <= 0) return c.OutF("output_width is invalid parameter: %d \n", p.output_width), false;
  if (p.output_height <= 0) return c.OutF("output_height is invalid parameter: %d \n", p.output_height), false;
  if (!(p.output_width * 0.5 > 0))
    return c.OutF("separate_x is invalid parameter: %g \n", p.output_width * 0.5), false;
  if (!(p.left_eye_magnify_h > 0))
    return c.OutF("left_eye_magnify_h is invalid parameter: %lf \n", p.left_eye_magnify_h), false;
  if (!(p.left_eye_magnify_v > 0))
    return c.OutF("left_eye_magnify_v is invalid parameter: %lf \n", p.left_eye_magnify_v), false;
  if (!(p.right_eye_magnify_v > 0))
    return c.OutF("right_eye_magnify_v is invalid parameter: %lf \n", p.right_eye_magnify_v), false;
  if (!(p.right_eye_magnify_h > 0))
    return c.OutF("right_eye_magnify_h is invalid parameter: %lf \n", p.right_eye_magnify_h), false;
  return true;
}

// Fills a format 1.0 record from the section. Absent keys become 0 unless a default is given. The
// record is returned even when the size checks complain, so refusing unusable values is left to
// toModel.
std::unique_ptr<OptraParamsV1> readV1(const KeyReader& k, const hlx::optra::ConsoleSink& console,
                                      std::string formatText) {
  auto p = std::make_unique<OptraParamsV1>();
  // The argument is moved from here, which is why the lines below print the member and not
  // formatText.
  p->format_version = std::move(formatText);
  console.Out("format_version: ");
  console.Out(p->format_version);
  console.Out("\n");
  p->input_width = k.i("input_width");
  p->input_height = k.i("input_height");
  p->output_width = k.i("output_width");
  p->output_height = k.i("output_height");
  p->alpha = k.d("alpha");
  p->beta = k.d("beta");
  p->left_center_x = k.d("left_center_x");
  p->left_center_y = k.d("left_center_y");
  p->right_center_x = k.d("right_center_x");
  p->right_center_y = k.d("right_center_y");
  p->separate_x = k.i("separate_x");
  p->left_eye_lambda = k.d("left_eye_lambda");
  p->right_eye_lambda = k.d("right_eye_lambda");
  p->left_eye_psi = k.d("left_eye_psi");
  p->right_eye_psi = k.d("right_eye_psi");
  p->left_eye_roll = k.d("left_eye_roll");
  p->right_eye_roll = k.d("right_eye_roll");
  p->left_eye_magnify_v = k.d("left_eye_magnify_v");
  p->right_eye_magnify_v = k.d("right_eye_magnify_v");
  p->left_eye_magnify_h = k.d("left_eye_magnify_h");
  p->right_eye_magnify_h = k.d("right_eye_magnify_h");
  // Key names count from 1 and the array from 0: distortion_coeff1 goes to index 0 and
  // distortion_coeff6 to index 5. text uses the same shift when saving.
  for (int c = 0; c < 6; ++c) p->distortion_coeff[c] = k.d(fmt::format("distortion_coeff{}", c + 1));
  p->left_eye_x0 = k.d("left_eye_x0");
  p->left_eye_y0 = k.d("left_eye_y0");
  p->right_eye_x0 = k.d("right_eye_x0");
  p->right_eye_y0 = k.d("right_eye_y0");
  p->right_eye_shift_x = k.d("right_eye_shift_x");
  p->right_eye_shift_y = k.d("right_eye_shift_y");
  p->left_eye_shift_x = k.d("left_eye_shift_x");
  p->left_eye_shift_y = k.d("left_eye_shift_y");
  k.triple("right_eye_translate", p->right_eye_translate);
  k.triple("left_eye_translate", p->left_eye_translate);
  p->baseline = k.d("baseline", 0.06);
  p->baseline_y = k.d("baseline_y");
  p->baseline_z = k.d("baseline_z");
  p->sensor_pitch = k.d("sensor_pitch", 0.0);
  p->inter_image_circle_distance = k.d("inter_image_circle_distance", 0.0);
  p->image_circle_radius = k.d("image_circle_radius", 0.0);
  // The two ideal_height keys are not written by text, so a section made by a save is read back
  // with the defaults 12 and 1.12.
  p->ideal_height_precision_bit = k.i("ideal_height_precision_bit", 12);
  p->ideal_height_lut_max = k.d("ideal_height_lut_max", 1.12);

  checkBaseline(p->baseline, p->baseline_y, p->baseline_z, console);
  // This test and the two after it catch an absent key, a zero, a negative number and NaN alike.
  // eyesToModel divides by sensor_pitch, so it must be positive by the time the record leaves this
  // function.
  if (!(p->sensor_pitch > 0)) {
    console.Out("set sensor_pitch_mm 0.0044 [mm]\n");
    p->sensor_pitch = 0.0044;
  }
  if (!(p->inter_image_circle_distance > 0)) {
    console.Out("set inter_image_circle_distance_mm 18.5 [mm]\n");
    p->inter_image_circle_distance = 18.5;
  }
  // A radius in millimetres, half of the 17.5 named in the message. With the default pitch it
  // gives 8.75 / 0.0044, about 1988.6 pixels.
  if (!(p->image_circle_radius > 0)) {
    console.Out("set image_circle_radius_mm 17.5 /2 [mm]\n");
    p->image_circle_radius = 8.75;
  }
  checkSizesV1(*p, console);
  return p;
}

// Fills a format 2.31 record. The values stay in the units of the file, for instance thousandths
// of a degree for the eye angles; no conversion happens before eyesToModel.
std::unique_ptr<OptraParamsV2> readV2(const KeyReader& k, const hlx::optra::ConsoleSink& console,
                                      std::uint32_t version) {
  auto p = std::make_unique<OptraParamsV2>();
  p->setVersion(version);
  p->PIX_input_width = k.i("PIX_input_width");
  p->PIX_input_height = k.i("PIX_input_height");
  p->output_width = k.i("output_width");
  p->output_height = k.i("output_height");
  p->alpha = k.d("alpha");
  p->beta = k.d("beta");
  p->hard_compatible = k.i("hard_compatible");
  p->AOV_input_width = k.d("AOV_input_width");
  p->AOV_input_height = k.d("AOV_input_height");
  p->left_img_c_center_X = k.d("left_img_c_center_X");
  p->left_img_c_center_Y = k.d("left_img_c_center_Y");
  p->right_img_c_center_X = k.d("right_img_c_center_X");
  p->right_img_c_center_Y = k.d("right_img_c_center_Y");
  p->img_c_diameter = k.d("img_c_diameter");
  p->FOV = k.d("FOV");
  p->left_eye_lambda = k.d("left_eye_lambda");
  p->right_eye_lambda = k.d("right_eye_lambda");
  p->left_eye_psi = k.d("left_eye_psi");
  p->right_eye_psi = k.d("right_eye_psi");
  p->left_eye_roll = k.d("left_eye_roll");
  p->right_eye_roll = k.d("right_eye_roll");
  p->left_eye_shift_x = k.d("left_eye_shift_x");
  p->left_eye_shift_y = k.d("left_eye_shift_y");
  p->right_eye_shift_x = k.d("right_eye_shift_x");
  p->right_eye_shift_y = k.d("right_eye_shift_y");
  p->left_eye_magnify_v = k.d("left_eye_magnify_v");
  p->right_eye_magnify_v = k.d("right_eye_magnify_v");
  p->left_eye_magnify_h = k.d("left_eye_magnify_h");
  p->right_eye_magnify_h = k.d("right_eye_magnify_h");
  for (int c = 0; c < 6; ++c) p->distortion_coeff[c] = k.d(fmt::format("distortion_coeff{}", c + 1));
  p->left_eye_x0 = k.d("left_eye_x0");
  p->left_eye_y0 = k.d("left_eye_y0");
  p->right_eye_x0 = k.d("right_eye_x0");
  p->right_eye_y0 = k.d("right_eye_y0");
  p->camera_psi = k.d("camera_psi");
  p->camera_roll = k.d("camera_roll");
  p->m_left_eye_x0 = k.d("m_left_eye_x0");
  p->m_left_eye_y0 = k.d("m_left_eye_y0");
  p->m_right_eye_x0 = k.d("m_right_eye_x0");
  p->m_right_eye_y0 = k.d("m_right_eye_y0");
  p->m_left_eye_lambda = k.d("m_left_eye_lambda");
  p->m_left_eye_psi = k.d("m_left_eye_psi");
  p->m_left_eye_roll = k.d("m_left_eye_roll");
  p->m_right_eye_lambda = k.d("m_right_eye_lambda");
  p->m_right_eye_psi = k.d("m_right_eye_psi");
  p->m_right_eye_roll = k.d("m_right_eye_roll");
  p->is_lambda = k.d("is_lambda");
  p->is_psi = k.d("is_psi");
  p->is_roll = k.d("is_roll");
  // Builds three key names from stage and eye, so "pre2" and "left" read pre2_left_lambda,
  // pre2_left_psi and pre2_left_roll. The order lambda, psi, roll in the array is relied on by
  // eyesToModel and by the matching lambda in text.
  const auto angles = [&](const char* stage, const char* eye, double* out) {
    out[0] = k.d(fmt::format("{}_{}_lambda", stage, eye));
    out[1] = k.d(fmt::format("{}_{}_psi", stage, eye));
    out[2] = k.d(fmt::format("{}_{}_roll", stage, eye));
  };
  angles("pre", "left", p->pre_left);
  angles("pre", "right", p->pre_right);
  angles("pre2", "left", p->pre2_left);
  angles("pre2", "right", p->pre2_right);
  angles("post", "left", p->post_left);
  angles("post", "right", p->post_right);
  angles("post2", "left", p->post2_left);
  angles("post2", "right", p->post2_right);
  p->ideal_height_precision_bit = k.i("ideal_height_precision_bit", 12);
  p->ideal_height_lut_max = k.d("ideal_height_lut_max", 1.12);
  k.triple("right_eye_translate", p->right_eye_translate);
  k.triple("left_eye_translate", p->left_eye_translate);
  p->baseline = k.d("baseline", 0.06);
  p->baseline_y = k.d("baseline_y");
  p->baseline_z = k.d("baseline_z");
  // These factors and the focal lengths below default to 1.0, unlike most keys, so a section
  // without them gets a neutral factor and not zero.
  p->equirect_magnify_h = k.d("equirect_magnify_h", 1.0);
  p->equirect_magnify_v = k.d("equirect_magnify_v", 1.0);
  p->left_pers_proj_focal_length = k.d("left_pers_proj_focal_length", 1.0);
  p->right_pers_proj_focal_length = k.d("right_pers_proj_focal_length", 1.0);
  p->extra_angle_of_view = k.d("extra_angle_of_view");

  checkBaseline(p->baseline, p->baseline_y, p->baseline_z, console);
  // hard_compatible is cleared only when all size checks pass. With a failing size the flag keeps
  // its value, and the record is returned in both cases.
  if (checkSizesV2(*p, console) && p->hard_compatible != 0) {
    console.Out("hard_compatible is ignored.\n");
    p->hard_compatible = 0;
  }
  return p;
}

// Copies the six coefficients and the table settings only. No table exists after this call;
// finishEyes builds it later, once both eyes are filled.
void setDistortion(FISHEYE_T& eye, std::uint32_t version, const double* coeff, std::int32_t bits, double lutMax) {
  eye.distortion.version = version;
  for (int c = 0; c < 6; ++c) eye.distortion.coeff[c] = coeff[c];
  eye.distortion.precision_bits = bits;
  eye.distortion.lut_max = lutMax;
}

// NaN fails the first comparison and infinity the second test, so a division by zero in the scale
// formulas is caught here as well as a negative result.
bool usableScale(double radius90) { return radius90 > 0.0 && std::isfinite(radius90); }

// Both eyes' tables: the left one built, the right one taken over from it.
bool finishEyes(STEREO_FISHEYE_T& m, std::string* error) {
  // The rotations are derived from the angles stored in the eyes, so both eyes must be filled
  // before this point. If the left eye fails, the right one is not attempted.
  const bool rotations = m.left.rebuildRotation() && m.right.rebuildRotation();
  if (!rotations) {
    if (error) *error = "invalid optra version";
    return false;
  }
  // One table is enough because setDistortion gave both eyes the same coefficients, precision and
  // range. If the eyes ever get separate distortion values, the right one needs a table built for
  // itself.
  if (!buildIdealHeightTable(m.left.distortion, error)) return false;
  return copyIdealHeightTable(m.right.distortion, m.left.distortion, error);
}

// Doubles with the fixed ten decimals of the format; integers in decimal.
struct SectionText {
  std::string text;
  // Once false it stays false. A single NaN or infinity anywhere in the section makes take return
  // an empty string, so a number the format cannot hold never reaches the file.
  bool finite = true;
  void header(std::string_view section) { text += fmt::format("[{}]\n", section); }
  // num("alpha", 0.625) appends "alpha = 0.6250000000;" and a newline. Values smaller than about
  // 5e-11 come out as zero because the number of decimals is fixed.
  void num(std::string_view key, double value) {
    if (!std::isfinite(value)) finite = false;
    text += fmt::format("{} = {:.10f};\n", key, value);
  }
  void integer(std::string_view key, std::int64_t value) { text += fmt::format("{} = {};\n", key, value); }
  // The value is put between the quotes as it is, without escaping.
  void quoted(std::string_view key, std::string_view value) { text += fmt::format("{} = \"{}\";\n", key, value); }
  // Moves the text out, so it is to be called once, as the last step.
  std::string take() { return finite ? std::move(text) : std::string(); }
};

}  // namespace

// Formats the section completely in memory before the file is touched. A null path or an empty
// text, which is how text reports a non-finite number, returns false with the old file still in
// place.
bool OptraParamsBase::write(const char* path, std::string_view section) const {
  if (path == nullptr) return false;
  std::string body = text(section);
  if (body.empty()) return false;
  // The file name alone decides about scrambling. It works in place on the finished bytes and
  // therefore has to come after formatting and before the write.
  if (hlx::optra::IsScrambledParamFileName(path)) hlx::optra::ScrambleParamBytes(body.data(), body.size());
  // Replaced whole: a failed or interrupted save leaves the old file.
  return hlx::fs::ReplaceFileContents(path, body) == hlx::fs::ReplaceResult::Done;
}

// ---- format 1.0 -----------------------------------------------------------

bool OptraParamsV1::eyesToModel(FISHEYE_T& left, FISHEYE_T& right) const {
  // Format 1.0 gives lengths in millimetres; dividing by the sensor pitch turns them into pixels.
  // Angles, shifts and magnifications are passed on unchanged.
  const double W = input_width, H = input_height;
  const double radius90 = image_circle_radius / sensor_pitch;
  if (!usableScale(radius90)) return false;
  // Half the distance between the circle centres, in pixels: 18.5 / 0.0044 * 0.5 is about 2102.3.
  // Each circle lies that far from the middle of the frame.
  const double halfDistance = inter_image_circle_distance / sensor_pitch * 0.5;
  const auto eye = [&](FISHEYE_T& e, double lambda, double psi, double roll, double sx, double sy, double mv,
                       double mh, double x0, double y0) {
    setDistortion(e, kLensVersion1, distortion_coeff, ideal_height_precision_bit, ideal_height_lut_max);
    e.eye_lambda = lambda, e.eye_psi = psi, e.eye_roll = roll;
    e.shift_x = sx, e.shift_y = sy;
    e.translate_x = left_eye_translate[0], e.translate_y = left_eye_translate[1];
    e.translate_z = left_eye_translate[2];
    // The clamp to zero comes before the cast because converting a negative double to an unsigned
    // type is undefined. An odd width is cut down: 8191 gives 4095.
    e.half_width = static_cast<std::uint32_t>(std::max(0.0, W * 0.5));
    e.input_height = static_cast<std::uint32_t>(std::max(0, input_height));
    e.radius90_px = radius90;
    e.magnify_v = mv, e.magnify_h = mh;
    e.centre_y = H * 0.5;
    // x0 and y0 are both fractions of the input width, so y0 is scaled by W and not by H. With a
    // width of 8192, 0.01 becomes 81.92 pixels. recordFromModel divides both by the width again.
    e.x0_px = W * x0;
    e.y0_px = W * y0;
  };
  eye(left, left_eye_lambda, left_eye_psi, left_eye_roll, left_eye_shift_x, left_eye_shift_y, left_eye_magnify_v,
      left_eye_magnify_h, left_eye_x0, left_eye_y0);
  eye(right, right_eye_lambda, right_eye_psi, right_eye_roll, right_eye_shift_x, right_eye_shift_y,
      right_eye_magnify_v, right_eye_magnify_h, right_eye_x0, right_eye_y0);
  // The left eye takes the right half of the input frame and the right eye the left half. For a
  // width of 8192 and the default distances the centres fall near x = 6198.3 and x = 1993.7, and
  // the column ranges are 4096 to 8192 and 0 to 4096. The end column is one past the last.
  left.centre_x = W * 0.5 + halfDistance;
  left.x_begin = left.half_width;
  left.x_end = static_cast<std::uint32_t>(std::max(0, input_width));
  right.centre_x = W * 0.5 - halfDistance;
  right.x_begin = 0;
  right.x_end = right.half_width;
  return true;
}

bool OptraParamsV1::toModel(STEREO_FISHEYE_T& m, std::string* error) const {
  // The probe carries only the two table settings, so unusable ones are refused before any field
  // of the model is changed.
  DISTORTION_T probe;
  probe.precision_bits = ideal_height_precision_bit;
  probe.lut_max = ideal_height_lut_max;
  if (!checkIdealHeightParameters(probe, error)) return false;
  if (!usableScale(image_circle_radius / sensor_pitch)) {
    if (error) *error = "the image circle gives no usable scale";
    return false;
  }
  // The result can be ignored here: eyesToModel fails only on the scale test, which has just
  // passed with the same expression.
  eyesToModel(m.left, m.right);
  m.baseline = baseline, m.baseline_y = baseline_y, m.baseline_z = baseline_z;
  // A size of 0 means "derive it from the input": the width follows the input width and the height
  // is half of that, so an input 8192 wide gives 8192 by 4096.
  m.output_width = output_width != 0 ? output_width : input_width;
  m.output_height = output_height != 0 ? output_height : input_width / 2;
  m.input_width = input_width;
  m.input_height = input_height;
  m.pixel_pitch_mm = sensor_pitch;
  m.circle_distance_mm = inter_image_circle_distance;
  m.radius90_mm = image_circle_radius;
  // A failure here comes after the eyes and sizes were assigned, so the model is left partly
  // changed. convertSection hands in a copy for this reason.
  return finishEyes(m, error);
}

// Writes the keys that readV1 looks up. format_version is the key that marks the section as this
// format when it is loaded again; no version number is written beside it.
std::string OptraParamsV1::text(std::string_view section) const {
  SectionText t;
  t.header(section);
  t.quoted("format_version", format_version);
  t.integer("input_width", input_width);
  t.integer("input_height", input_height);
  t.integer("output_width", output_width);
  t.integer("output_height", output_height);
  t.num("left_center_x", 0);
  t.num("left_center_y", 0);
  t.num("right_center_x", 0);
  t.num("right_center_y", 0);
  t.num("alpha", alpha);
  t.num("beta", beta);
  t.integer("separate_x", separate_x);
  t.num("left_eye_lambda", left_eye_lambda);
  t.num("right_eye_lambda", right_eye_lambda);
  t.num("left_eye_psi", left_eye_psi);
  t.num("right_eye_psi", right_eye_psi);
  t.num("left_eye_roll", left_eye_roll);
  t.num("right_eye_roll", right_eye_roll);
  t.num("left_eye_magnify_v", left_eye_magnify_v);
  t.num("right_eye_magnify_v", right_eye_magnify_v);
  t.num("left_eye_magnify_h", left_eye_magnify_h);
  t.num("right_eye_magnify_h", right_eye_magnify_h);
  for (int c = 0; c < 6; ++c) t.num(fmt::format("distortion_coeff{}", c + 1), distortion_coeff[c]);
  t.num("left_eye_x0", left_eye_x0);
  t.num("left_eye_y0", left_eye_y0);
  t.num("right_eye_x0", right_eye_x0);
  t.num("right_eye_y0", right_eye_y0);
  t.num("left_eye_shift_x", left_eye_shift_x);
  t.num("left_eye_shift_y", left_eye_shift_y);
  t.num("right_eye_shift_x", right_eye_shift_x);
  t.num("right_eye_shift_y", right_eye_shift_y);
  t.num("baseline", baseline);
  t.num("baseline_y", baseline_y);
  t.num("baseline_z", baseline_z);
  t.num("sensor_pitch", sensor_pitch);
  t.num("inter_image_circle_distance", inter_image_circle_distance);
  t.num("image_circle_radius", image_circle_radius);
  t.num("left_eye_translate_x", left_eye_translate[0]);
  t.num("left_eye_translate_y", left_eye_translate[1]);
  t.num("left_eye_translate_z", left_eye_translate[2]);
  t.num("right_eye_translate_x", right_eye_translate[0]);
  t.num("right_eye_translate_y", right_eye_translate[1]);
  t.num("right_eye_translate_z", right_eye_translate[2]);
  return t.take();
}

// ---- format 2.31 ----------------------------------------------------------

void OptraParamsV2::setVersion(std::uint32_t v) { version_number = v == kLensVersion1 ? 1.0 : v == kLensVersion2 ? 2.31 : 0.0; }

double OptraParamsV2::radius90Px() const {
  return 0.09 * img_c_diameter / FOV * 1e6 * PIX_input_width / AOV_input_width;
}

bool OptraParamsV2::eyesToModel(FISHEYE_T& left, FISHEYE_T& right) const {
  const double W = PIX_input_width, H = PIX_input_height;
  // Pixels per nanometre, taken from the width and used for both axes; AOV_input_height plays no
  // part in the conversion.
  const double k = W / AOV_input_width;
  const double radius90 = radius90Px();
  if (!usableScale(radius90)) return false;
  // Camera angles come in tenths of a degree. Large ones are folded to negative angles, psi above
  // 270 and roll above 180, so 3550 becomes 355 and then -5 degrees. The sign is turned when they
  // are stored in the eye, which leaves +5 degrees in radians there.
  double psiDeg = camera_psi * 0.1;
  if (psiDeg > 270.0) psiDeg -= 360.0;
  double rollDeg = camera_roll * 0.1;
  if (rollDeg > 180.0) rollDeg -= 360.0;
  const std::uint32_t v = version();
  const auto eye = [&](FISHEYE_T& e, const double* angles, const double* mAngles, const double* pre,
                       const double* pre2, const double* post, const double* post2, double focal, double sx,
                       double sy, double mv, double mh, double cx, double cy, double x0, double y0) {
    setDistortion(e, v, distortion_coeff, ideal_height_precision_bit, ideal_height_lut_max);
    // Units differ by group: eye, m_ and is_ angles are in thousandths of a degree, while the pre
    // and post angles are in whole degrees. Using the wrong constant would be off by a factor of
    // 1000.
    e.eye_lambda = angles[0] * kMilliDegree, e.eye_psi = angles[1] * kMilliDegree;
    e.eye_roll = angles[2] * kMilliDegree;
    e.m_eye_lambda = mAngles[0] * kMilliDegree, e.m_eye_psi = mAngles[1] * kMilliDegree;
    e.m_eye_roll = mAngles[2] * kMilliDegree;
    e.camera_psi = -(psiDeg * kPi / 180.0);
    e.camera_roll = -(rollDeg * kPi / 180.0);
    e.is_lambda = is_lambda * kMilliDegree, e.is_psi = is_psi * kMilliDegree, e.is_roll = is_roll * kMilliDegree;
    e.pre_lambda = pre[0] * kDegree, e.pre_psi = pre[1] * kDegree, e.pre_roll = pre[2] * kDegree;
    e.pre2_lambda = pre2[0] * kDegree, e.pre2_psi = pre2[1] * kDegree, e.pre2_roll = pre2[2] * kDegree;
    e.post_lambda = post[0] * kDegree, e.post_psi = post[1] * kDegree, e.post_roll = post[2] * kDegree;
    e.post2_lambda = post2[0] * kDegree, e.post2_psi = post2[1] * kDegree, e.post2_roll = post2[2] * kDegree;
    e.pers_focal_length = focal;
    e.extra_angle_of_view = extra_angle_of_view;
    // Stored shifts count in steps of 2e-9, so 5e8 steps make 1.0. recordFromModel multiplies by
    // 5e8 to get the steps back.
    e.shift_x = sx * 2e-9, e.shift_y = sy * 2e-9;
    e.translate_x = left_eye_translate[0], e.translate_y = left_eye_translate[1];
    e.translate_z = left_eye_translate[2];
    e.fov_deg = FOV * 0.001;
    e.half_width = static_cast<std::uint32_t>(std::max(0.0, W * 0.5));
    e.input_height = static_cast<std::uint32_t>(std::max(0, PIX_input_height));
    e.radius90_px = radius90;
    // Magnification is a fixed-point number in which 16384 stands for 1.0; 8192 gives 0.5.
    e.magnify_v = mv / 16384.0, e.magnify_h = mh / 16384.0;
    // Circle centres are offsets from the middle of the sensor. X grows to the right, but Y grows
    // upward while image rows grow downward, hence the minus. An X of 9250000 on a 36000000 wide
    // sensor with 8192 pixels lands at 4096 + 2104.9 = 6200.9.
    e.centre_x = k * cx + W * 0.5;
    e.centre_y = H * 0.5 - k * cy;
    e.x0_px = k * x0;
    e.y0_px = k * y0;
  };
  const double leftAngles[3] = {left_eye_lambda, left_eye_psi, left_eye_roll};
  const double rightAngles[3] = {right_eye_lambda, right_eye_psi, right_eye_roll};
  const double leftM[3] = {m_left_eye_lambda, m_left_eye_psi, m_left_eye_roll};
  const double rightM[3] = {m_right_eye_lambda, m_right_eye_psi, m_right_eye_roll};
  eye(left, leftAngles, leftM, pre_left, pre2_left, post_left, post2_left, left_pers_proj_focal_length,
      left_eye_shift_x, left_eye_shift_y, left_eye_magnify_v, left_eye_magnify_h, left_img_c_center_X,
      left_img_c_center_Y, left_eye_x0, left_eye_y0);
  eye(right, rightAngles, rightM, pre_right, pre2_right, post_right, post2_right, right_pers_proj_focal_length,
      right_eye_shift_x, right_eye_shift_y, right_eye_magnify_v, right_eye_magnify_h, right_img_c_center_X,
      right_img_c_center_Y, right_eye_x0, right_eye_y0);
  // As in format 1.0, the left eye reads the right half of the frame. With an odd width the extra
  // column goes to the left eye, since half_width is rounded down.
  left.x_begin = left.half_width;
  left.x_end = static_cast<std::uint32_t>(std::max(0, PIX_input_width));
  right.x_begin = 0;
  right.x_end = right.half_width;
  return true;
}

bool OptraParamsV2::toModel(STEREO_FISHEYE_T& m, std::string* error) const {
  DISTORTION_T probe;
  probe.precision_bits = ideal_height_precision_bit;
  probe.lut_max = ideal_height_lut_max;
  if (!checkIdealHeightParameters(probe, error)) return false;
  if (!usableScale(radius90Px())) {
    if (error) *error = "the field of view and sensor size give no usable scale";
    return false;
  }
  // Tested before the eyes are filled because the version is copied into both distortions.
  // setVersion stores 0.0 for a version it does not know.
  if (version() != kLensVersion1 && version() != kLensVersion2) {
    if (error) *error = "invalid version";
    return false;
  }
  eyesToModel(m.left, m.right);
  m.baseline = baseline, m.baseline_y = baseline_y, m.baseline_z = baseline_z;
  m.output_width = output_width != 0 ? output_width : PIX_input_width;
  m.output_height = output_height != 0 ? output_height : PIX_input_width / 2;
  m.input_width = PIX_input_width;
  m.input_height = PIX_input_height;
  // Nanometres per pixel times 1e-6 is millimetres per pixel: 36000000 / 8192 * 1e-6 is about
  // 0.0043945.
  m.pixel_pitch_mm = AOV_input_width / PIX_input_width * 1e-6;
  // Positive when the left eye's circle lies to the right of the other. Centres at 9250000 and
  // -9250000 give 18.5 mm.
  m.circle_distance_mm = (left_img_c_center_X - right_img_c_center_X) * 1e-6;
  m.radius90_mm = img_c_diameter * 0.09 / FOV;
  m.equirect_magnify_h = equirect_magnify_h;
  m.equirect_magnify_v = equirect_magnify_v;
  return finishEyes(m, error);
}

// Writes the version as a number under "version" and no format_version key; readSection identifies
// the section by that number. hard_compatible is written as 0 whatever the record holds.
std::string OptraParamsV2::text(std::string_view section) const {
  SectionText t;
  t.header(section);
  t.integer("PIX_input_width", PIX_input_width);
  t.integer("PIX_input_height", PIX_input_height);
  t.num("AOV_input_width", AOV_input_width);
  t.num("AOV_input_height", AOV_input_height);
  t.integer("output_width", output_width);
  t.integer("output_height", output_height);
  t.num("alpha", alpha);
  t.num("beta", beta);
  t.integer("hard_compatible", 0);
  t.num("left_img_c_center_X", left_img_c_center_X);
  t.num("left_img_c_center_Y", left_img_c_center_Y);
  t.num("right_img_c_center_X", right_img_c_center_X);
  t.num("right_img_c_center_Y", right_img_c_center_Y);
  t.num("img_c_diameter", img_c_diameter);
  t.num("FOV", FOV);
  t.num("left_eye_lambda", left_eye_lambda);
  t.num("right_eye_lambda", right_eye_lambda);
  t.num("left_eye_psi", left_eye_psi);
  t.num("right_eye_psi", right_eye_psi);
  t.num("left_eye_roll", left_eye_roll);
  t.num("right_eye_roll", right_eye_roll);
  t.num("left_eye_magnify_v", left_eye_magnify_v);
  t.num("right_eye_magnify_v", right_eye_magnify_v);
  t.num("left_eye_magnify_h", left_eye_magnify_h);
  t.num("right_eye_magnify_h", right_eye_magnify_h);
  for (int c = 0; c < 6; ++c) t.num(fmt::format("distortion_coeff{}", c + 1), distortion_coeff[c]);
  t.num("left_eye_x0", left_eye_x0);
  t.num("left_eye_y0", left_eye_y0);
  t.num("right_eye_x0", right_eye_x0);
  t.num("right_eye_y0", right_eye_y0);
  t.num("left_eye_shift_x", left_eye_shift_x);
  t.num("left_eye_shift_y", left_eye_shift_y);
  t.num("right_eye_shift_x", right_eye_shift_x);
  t.num("right_eye_shift_y", right_eye_shift_y);
  t.num("camera_psi", camera_psi);
  t.num("camera_roll", camera_roll);
  t.num("m_left_eye_x0", 0);
  t.num("m_left_eye_y0", 0);
  t.num("m_right_eye_x0", 0);
  t.num("m_right_eye_y0", 0);
  t.num("m_left_eye_lambda", m_left_eye_lambda);
  t.num("m_left_eye_psi", m_left_eye_psi);
  t.num("m_left_eye_roll", m_left_eye_roll);
  t.num("m_right_eye_lambda", m_right_eye_lambda);
  t.num("m_right_eye_psi", m_right_eye_psi);
  t.num("m_right_eye_roll", m_right_eye_roll);
  t.num("is_lambda", is_lambda);
  t.num("is_psi", is_psi);
  t.num("is_roll", is_roll);
  t.num("version", version_number);
  // Derived from the output width at the time of writing; the record has no field for it and
  // readV2 does not read the key.
  t.num("separate_x", output_width * 0.5);
  t.num("baseline", baseline);
  t.num("baseline_y", baseline_y);
  t.num("baseline_z", baseline_z);
  t.num("left_eye_translate_x", left_eye_translate[0]);
  t.num("left_eye_translate_y", left_eye_translate[1]);
  t.num("left_eye_translate_z", left_eye_translate[2]);
  t.num("right_eye_translate_x", right_eye_translate[0]);
  t.num("right_eye_translate_y", right_eye_translate[1]);
  t.num("right_eye_translate_z", right_eye_translate[2]);
  const auto angles = [&](const char* stage, const char* eye, const double* a) {
    t.num(fmt::format("{}_{}_lambda", stage, eye), a[0]);
    t.num(fmt::format("{}_{}_psi", stage, eye), a[1]);
    t.num(fmt::format("{}_{}_roll", stage, eye), a[2]);
  };
  angles("pre", "left", pre_left);
  angles("pre", "right", pre_right);
  angles("pre2", "left", pre2_left);
  angles("pre2", "right", pre2_right);
  angles("post", "left", post_left);
  angles("post", "right", post_right);
  angles("post2", "left", post2_left);
  angles("post2", "right", post2_right);
  t.num("equirect_magnify_h", equirect_magnify_h);
  t.num("equirect_magnify_v", equirect_magnify_v);
  t.num("left_pers_proj_focal_length", left_pers_proj_focal_length);
  t.num("right_pers_proj_focal_length", right_pers_proj_focal_length);
  t.num("extra_angle_of_view", extra_angle_of_view);
  return t.take();
}

// ---- choosing, loading and saving ----------------------------------------

std::unique_ptr<OptraParamsBase> readSection(ParamStore& store, std::string_view name) {
  // The section name matches in any letter case. The name is printed with an explicit length
  // because a string_view need not end in a zero byte.
  const ParamSection* section = findSectionNoCase(store, name);
  if (section == nullptr) {
    store.console.ErrF("ERROR!: Cannot find %.*s section in ini file.\n", static_cast<int>(name.size()), name.data());
    return nullptr;
  }
  const KeyReader keys{*section};
  const ParamItem* formatKey = findKeyNoCase(*section, "format_version");
  const std::string formatText = formatKey ? formatKey->text : std::string();
  const std::uint32_t byFormat = lensVersionOfText(formatText.c_str());
  // A section may name its format by text or by number. An absent version key reads as 0.0 and
  // goes through the same lookup.
  const std::uint32_t byNumber = lensVersionOfNumber(keys.d("version"));
  std::uint32_t version = byNumber;
  // A recognized format_version takes precedence. Giving both keys is accepted as long as they
  // name the same format; a section that names one format by text and the other by number is
  // refused. When the text is not recognized, the number decides alone.
  if (byFormat != kLensVersionNone) {
    if (byNumber != kLensVersionNone && byNumber != byFormat) {
      store.console.Err("ERROR!: Give either forma_version or version, not both.\n");
      return nullptr;
    }
    version = byFormat;
  }
  // The text of the section is kept when there is one; "1.0" is filled in when only the version
  // number chose this format, so that a later save has something to write.
  if (version == kLensVersion1) return readV1(keys, store.console, formatKey ? formatText : "1.0");
  if (version == kLensVersion2) return readV2(keys, store.console, version);
  // Neither key named a known format. No message is printed on this path; the caller only sees the
  // null.
  return nullptr;
}

namespace {

bool convertSection(STEREO_FISHEYE_T& model, ParamStore& store, const char* section,
                    const hlx::optra::ConsoleSink& console) {
  std::unique_ptr<OptraParamsBase> record = readSection(store, section);
  // The store can go as soon as the record exists, since the record holds its own numbers and
  // strings. It must not be released earlier, because readSection works on references into it.
  hlx::optra::FreeParamStore(store);
  if (!record) return false;
  // The section is converted into a copy: a section refused half way (a
  // coefficient that is no number, a distortion that cannot be reached)
  // leaves the model, both eyes and the table as they were.
  STEREO_FISHEYE_T converted;
  if (!converted.copyModel(model)) return false;
  std::string error;
  if (!record->toModel(converted, &error)) {
    console.Out("ERROR!: ");
    console.Out(error);
    console.Out("\n");
    return false;
  }
  // The commit step can fail as well, and its result is what the load returns.
  return model.copyModel(converted);
}

}  // namespace

bool loadLensSection(STEREO_FISHEYE_T& model, const char* path, const char* section,
                     const hlx::optra::ConsoleSink& console) {
  // Both pointers are turned into string views further on, and building a string_view from a null
  // pointer is undefined, so this test has to come first.
  if (path == nullptr || section == nullptr) return false;
  auto tokens = hlx::optra::LoadParamFile(std::string_view(path), console);
  if (!tokens) {
    console.Out("ERROR!: Cannot read");
    console.Out(path);
    console.Out("\n");
    return false;
  }
  ParamStore store;
  // readSection reports through the console held in the store, so the caller's sink has to be set
  // there in addition to being passed on.
  store.console = console;
  const int ran = hlx::optra::RunParamScript(store, *tokens);
  // The tokens are needed only while the script runs. Releasing them before the result is tested
  // covers the failing path as well.
  tokens->Release();
  if (ran == 0) return false;
  return convertSection(model, store, section, console);
}

// Same path as loadLensSection for text that is already in memory. There is no read error to
// report, so only a null section, a script result of 0 or a refused conversion makes it fail.
bool loadLensText(STEREO_FISHEYE_T& model, std::string_view text, const char* section,
                  const hlx::optra::ConsoleSink& console) {
  if (section == nullptr) return false;
  hlx::optra::ParamTokenList tokens = hlx::optra::TokenizeParamText(text, console);
  ParamStore store;
  store.console = console;
  const int ran = hlx::optra::RunParamScript(store, tokens);
  tokens.Release();
  if (ran == 0) return false;
  return convertSection(model, store, section, console);
}

// Uses a default ConsoleSink; callers that want the messages in a sink of their own call
// loadLensSection.
bool STEREO_FISHEYE_T::loadIni(const char* path, const char* section) {
  return loadLensSection(*this, path, section, hlx::optra::ConsoleSink{});
}

// Rebuilds a record from the model, in the units of the format the model was loaded with. A
// version that is neither of the two gives null. Values shared by both eyes, such as the
// distortion coefficients, are taken from the left eye.
std::unique_ptr<OptraParamsBase> recordFromModel(const STEREO_FISHEYE_T& m) {
  const FISHEYE_T& l = m.left;
  const FISHEYE_T& r = m.right;
  if (m.version() == kLensVersion1) {
    auto p = std::make_unique<OptraParamsV1>();
    p->format_version = "1.0";
    // The conversion to the model does not pass alpha and beta on, so a saved record carries these
    // fixed values and not the ones that were loaded.
    p->alpha = 0.625;
    p->beta = 0.125;
    // std::round takes halves away from zero: an output width of 4097 gives 2049.
    p->separate_x = static_cast<std::int32_t>(std::round(m.output_width * 0.5));
    p->baseline = m.baseline, p->baseline_y = m.baseline_y, p->baseline_z = m.baseline_z;
    p->output_width = m.output_width, p->output_height = m.output_height;
    p->input_width = m.input_width, p->input_height = m.input_height;
    p->sensor_pitch = m.pixel_pitch_mm;
    p->inter_image_circle_distance = m.circle_distance_mm;
    p->image_circle_radius = m.radius90_mm;
    for (int c = 0; c < 6; ++c) p->distortion_coeff[c] = l.distortion.coeff[c];
    p->left_eye_lambda = l.eye_lambda, p->left_eye_psi = l.eye_psi, p->left_eye_roll = l.eye_roll;
    p->right_eye_lambda = r.eye_lambda, p->right_eye_psi = r.eye_psi, p->right_eye_roll = r.eye_roll;
    p->left_eye_shift_x = l.shift_x, p->left_eye_shift_y = l.shift_y;
    p->right_eye_shift_x = r.shift_x, p->right_eye_shift_y = r.shift_y;
    p->left_eye_translate[0] = l.translate_x, p->left_eye_translate[1] = l.translate_y;
    p->left_eye_translate[2] = l.translate_z;
    p->right_eye_translate[0] = r.translate_x, p->right_eye_translate[1] = r.translate_y;
    p->right_eye_translate[2] = r.translate_z;
    p->left_eye_magnify_v = l.magnify_v, p->left_eye_magnify_h = l.magnify_h;
    p->right_eye_magnify_v = r.magnify_v, p->right_eye_magnify_h = r.magnify_h;
    // Undoes the scaling by width. If input_width is 0 the quotient is not finite, the text comes
    // out empty and saveIni returns false.
    p->left_eye_x0 = l.x0_px / m.input_width, p->left_eye_y0 = l.y0_px / m.input_width;
    p->right_eye_x0 = r.x0_px / m.input_width, p->right_eye_y0 = r.y0_px / m.input_width;
    return p;
  }
  if (m.version() != kLensVersion2) return nullptr;
  auto p = std::make_unique<OptraParamsV2>();
  p->version_number = 2.31;
  p->alpha = 0.625;
  p->beta = 0.125;
  p->baseline = m.baseline, p->baseline_y = m.baseline_y, p->baseline_z = m.baseline_z;
  p->output_width = m.output_width, p->output_height = m.output_height;
  p->PIX_input_width = m.input_width, p->PIX_input_height = m.input_height;
  // Back from millimetres per pixel to the full sensor size in nanometres. This must be set before
  // k is computed below, which divides by it.
  p->AOV_input_width = m.input_width * m.pixel_pitch_mm * 1e6;
  p->AOV_input_height = m.input_height * m.pixel_pitch_mm * 1e6;
  p->FOV = l.fov_deg * 1000.0;
  // 11.11 is 1 / 0.09, the inverse of the radius formula in toModel. FOV has to be assigned first:
  // 8.75 mm with FOV 180000 gives a diameter of 17500000.
  p->img_c_diameter = m.radius90_mm * 11.111111111111112 * p->FOV;
  p->equirect_magnify_h = m.equirect_magnify_h, p->equirect_magnify_v = m.equirect_magnify_v;
  for (int c = 0; c < 6; ++c) p->distortion_coeff[c] = l.distortion.coeff[c];
  // The reciprocals of kMilliDegree and kDegree, 180000 / pi and 180 / pi.
  constexpr double kToMilliDegree = 57295.77951308232;
  constexpr double kToDegree = 57.29577951308232;
  const double k = m.input_width / p->AOV_input_width;
  const double W = m.input_width, H = m.input_height;
  const auto eye = [&](const FISHEYE_T& e, double* angles, double* mAngles, double* pre, double* pre2,
                       double* post, double* post2, double& focal, double& sx, double& sy, double& mv, double& mh,
                       double& x0, double& y0, double& cx, double& cy) {
    angles[0] = e.eye_lambda * kToMilliDegree, angles[1] = e.eye_psi * kToMilliDegree;
    angles[2] = e.eye_roll * kToMilliDegree;
    mAngles[0] = e.m_eye_lambda * kToMilliDegree, mAngles[1] = e.m_eye_psi * kToMilliDegree;
    mAngles[2] = e.m_eye_roll * kToMilliDegree;
    pre[0] = e.pre_lambda * kToDegree, pre[1] = e.pre_psi * kToDegree, pre[2] = e.pre_roll * kToDegree;
    pre2[0] = e.pre2_lambda * kToDegree, pre2[1] = e.pre2_psi * kToDegree, pre2[2] = e.pre2_roll * kToDegree;
    post[0] = e.post_lambda * kToDegree, post[1] = e.post_psi * kToDegree, post[2] = e.post_roll * kToDegree;
    post2[0] = e.post2_lambda * kToDegree, post2[1] = e.post2_psi * kToDegree;
    post2[2] = e.post2_roll * kToDegree;
    focal = e.pers_focal_length;
    sx = e.shift_x * 5e8, sy = e.shift_y * 5e8;
    mv = e.magnify_v * 16384.0, mh = e.magnify_h * 16384.0;
    x0 = e.x0_px / k, y0 = e.y0_px / k;
    // Inverse of the centre formulas in eyesToModel, with the sign for Y turned again. A centre_x
    // of 6200.9 in a frame 8192 wide goes back to about 9250000.
    cx = (e.centre_x - W / 2) / k;
    cy = (H / 2 - e.centre_y) / k;
  };
  // The eye and m_ angles are separate fields in the record, so the lambda fills these small
  // arrays first and they are spread out below. The pre and post angles are arrays in the record
  // and are filled directly.
  double la[3], lm[3], ra[3], rm[3];
  eye(l, la, lm, p->pre_left, p->pre2_left, p->post_left, p->post2_left, p->left_pers_proj_focal_length,
      p->left_eye_shift_x, p->left_eye_shift_y, p->left_eye_magnify_v, p->left_eye_magnify_h, p->left_eye_x0,
      p->left_eye_y0, p->left_img_c_center_X, p->left_img_c_center_Y);
  eye(r, ra, rm, p->pre_right, p->pre2_right, p->post_right, p->post2_right, p->right_pers_proj_focal_length,
      p->right_eye_shift_x, p->right_eye_shift_y, p->right_eye_magnify_v, p->right_eye_magnify_h,
      p->right_eye_x0, p->right_eye_y0, p->right_img_c_center_X, p->right_img_c_center_Y);
  p->left_eye_lambda = la[0], p->left_eye_psi = la[1], p->left_eye_roll = la[2];
  p->right_eye_lambda = ra[0], p->right_eye_psi = ra[1], p->right_eye_roll = ra[2];
  p->m_left_eye_lambda = lm[0], p->m_left_eye_psi = lm[1], p->m_left_eye_roll = lm[2];
  p->m_right_eye_lambda = rm[0], p->m_right_eye_psi = rm[1], p->m_right_eye_roll = rm[2];
  p->left_eye_translate[0] = l.translate_x, p->left_eye_translate[1] = l.translate_y;
  p->left_eye_translate[2] = l.translate_z;
  p->right_eye_translate[0] = r.translate_x, p->right_eye_translate[1] = r.translate_y;
  p->right_eye_translate[2] = r.translate_z;
  // Radians to tenths of a degree with the sign turned back; both eyes carry the same camera
  // angles, so the left one is used. Negative results are moved up by a full turn of 3600: +5
  // degrees in the model gives -50 and then 3550, the value it was loaded from.
  p->camera_psi = l.camera_psi * -572.9577951308232;
  if (p->camera_psi < 0) p->camera_psi += 3600.0;
  p->camera_roll = l.camera_roll * -572.9577951308232;
  if (p->camera_roll < 0) p->camera_roll += 3600.0;
  p->is_lambda = l.is_lambda * kToMilliDegree;
  p->is_psi = l.is_psi * kToMilliDegree;
  p->is_roll = l.is_roll * kToMilliDegree;
  p->extra_angle_of_view = l.extra_angle_of_view;
  return p;
}

bool STEREO_FISHEYE_T::saveIni(const char* path) {
  const std::unique_ptr<OptraParamsBase> record = recordFromModel(*this);
  // The null test comes first, so a model of unknown version returns false and no file is written.
  // The section name is fixed here, while loadIni takes one from its caller.
  return record && record->write(path, kLensSectionName);
}

}  // namespace gorvin
