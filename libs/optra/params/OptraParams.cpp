/*
 * Fills the lens record from the [OPTRA] section of a parameter store and then has the derived
 * fields computed. ReadOptraSection makes that section current, and the getters look their keys up
 * there. A missing key gives a warning and a zero and does not stop the read, so true means that
 * the section was found, not that it was complete.
 */
#include "libs/optra/params/OptraParams.h"

#include "libs/optra/params/ParamNumbers.h"

#include <cmath>
#include <limits>
#include <string>

namespace hlx::optra {
namespace {

// Clamps, where a plain cast would drop the upper bits: 4294967297 becomes 2147483647 and not 1.
std::int32_t SaturateToInt32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Casting NaN or an out-of-range double to an integer is undefined, so those cases are settled
// first. Other values drop their fraction: -2.9 gives -2.
std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Null means the key is absent from the current section; the warning has been written by then, and
// the callers supply the zero.
ParamItem* FindKey(ParamStore& store, std::string_view key) {
  ParamSection& section = CurrentParamSection(store);
  ParamItem* item = section.Find(key);
  if (item == nullptr)
    store.console.OutF("WARNNING: Not found %s.%s;\n", section.name.c_str(), std::string(key).c_str());
  return item;
}

void WarnRead(ParamStore& store, const char* what, std::string_view key) {
  store.console.OutF("WARNNING: ini_get() read %s item %s.%s\n", what, CurrentParamSection(store).name.c_str(),
                     std::string(key).c_str());
}

}  // namespace

// The item's type picks the conversion. A Float item goes through double, so 2.9 gives a warning
// and 2; a String item is warned about and then read by the integer path, clamped to 32 bits.
std::int32_t ini_get_int(ParamStore& store, std::string_view key) {
  const ParamItem* item = FindKey(store, key);
  if (item == nullptr) return 0;
  if (item->type == ParamType::Float) {
    WarnRead(store, "double", key);
    return TruncateToInt32(ParamTextToDouble(item->text));
  }
  if (item->type == ParamType::String) WarnRead(store, "string", key);
  return SaturateToInt32(ParamTextToInteger(item->text));
}

// Of the item types, String is the one that warns here; an Integer item converts silently.
double ini_get_double(ParamStore& store, std::string_view key) {
  const ParamItem* item = FindKey(store, key);
  if (item == nullptr) return 0.0;
  if (item->type == ParamType::String) WarnRead(store, "string", key);
  return ParamTextToDouble(item->text);
}

bool ReadOptraSection(OPTRA_T& record, ParamStore& store) {
  ParamSection* section = FindSection(store, kOptraSection);
  if (section == nullptr) {
    store.console.Err("ERROR!: Cannot find [OPTRA] section in ini file.\n");
    return false;
  }
  // Set before the reads below, because the getters search the current section. It stays set after
  // the return, so later getter calls look here too.
  store.current = section;
  OPTRA_T& r = record;
  const auto i = [&](std::string_view key) { return ini_get_int(store, key); };
  const auto d = [&](std::string_view key) { return ini_get_double(store, key); };

  // The getter is signed: a negative value wraps here, -1 becoming 4294967295.
  r.PIX_input_width = static_cast<std::uint32_t>(i("PIX_input_width"));
  r.PIX_input_height = static_cast<std::uint32_t>(i("PIX_input_height"));
  r.AOV_input_width = d("AOV_input_width");
  r.AOV_input_height = d("AOV_input_height");
  r.output_width = i("output_width");
  r.output_height = i("output_height");
  r.alpha = d("alpha");
  r.beta = d("beta");
  r.hard_compatible = i("hard_compatible");
  r.left_img_c_center_X = d("left_img_c_center_X");
  r.left_img_c_center_Y = d("left_img_c_center_Y");
  r.right_img_c_center_X = d("right_img_c_center_X");
  r.right_img_c_center_Y = d("right_img_c_center_Y");
  r.img_c_diameter = d("img_c_diameter");
  r.FOV = d("FOV");
  r.left_eye_lambda = d("left_eye_lambda");
  r.right_eye_lambda = d("right_eye_lambda");
  r.left_eye_psi = d("left_eye_psi");
  r.right_eye_psi = d("right_eye_psi");
  r.left_eye_roll = d("left_eye_roll");
  r.right_eye_roll = d("right_eye_roll");
  r.left_eye_magnify_v = d("left_eye_magnify_v");
  r.right_eye_magnify_v = d("right_eye_magnify_v");
  r.left_eye_magnify_h = d("left_eye_magnify_h");
  r.right_eye_magnify_h = d("right_eye_magnify_h");
  r.distortion_coeff1 = d("distortion_coeff1");
  r.distortion_coeff2 = d("distortion_coeff2");
  r.distortion_coeff3 = d("distortion_coeff3");
  r.distortion_coeff4 = d("distortion_coeff4");
  r.distortion_coeff5 = d("distortion_coeff5");
  r.distortion_coeff6 = d("distortion_coeff6");
  r.left_eye_x0 = d("left_eye_x0");
  r.left_eye_y0 = d("left_eye_y0");
  r.right_eye_x0 = d("right_eye_x0");
  r.right_eye_y0 = d("right_eye_y0");
  r.left_eye_shift_x = d("left_eye_shift_x");
  r.left_eye_shift_y = d("left_eye_shift_y");
  r.right_eye_shift_x = d("right_eye_shift_x");
  r.right_eye_shift_y = d("right_eye_shift_y");
  r.camera_psi = d("camera_psi");
  // In tenths of a degree, unlike the eye angles above, which are in thousandths.
  r.camera_roll = d("camera_roll");
  r.m_left_eye_x0 = d("m_left_eye_x0");
  r.m_left_eye_y0 = d("m_left_eye_y0");
  r.m_right_eye_x0 = d("m_right_eye_x0");
  r.m_right_eye_y0 = d("m_right_eye_y0");
  r.m_left_eye_lambda = d("m_left_eye_lambda");
  r.m_left_eye_psi = d("m_left_eye_psi");
  r.m_left_eye_roll = d("m_left_eye_roll");
  r.m_right_eye_lambda = d("m_right_eye_lambda");
  r.m_right_eye_psi = d("m_right_eye_psi");
  r.m_right_eye_roll = d("m_right_eye_roll");
  r.is_lambda = d("is_lambda");
  r.is_psi = d("is_psi");
  r.is_roll = d("is_roll");

  // Looked up directly because the text itself is wanted, not a number. The record keeps a pointer
  // to the item's characters, so replacing that item's text also ends its validity.
  if (const ParamItem* version = section->Find("format_version")) {
    r.format_version = version->text.c_str();
  } else {
    store.console.OutF("WARNNING: Not found %s.%s;\n", section->name.c_str(), "format_version");
    // A literal, so without the key the field does not depend on the store.
    r.format_version = "";
  }

  r.tf_mode = i("tf_mode");
  r.projection_FOV = d("projection_FOV");
  r.projection_lambda = d("projection_lambda");
  r.projection_psi = d("projection_psi");
  r.projection_roll = d("projection_roll");
  r.circle_or_square = i("circle_or_square");

  r.offset_parallax = d("offset_parallax");
  r.screen_dist = d("screen_dist");
  r.screen_size_X = d("screen_size_X");
  r.screen_size_Y = d("screen_size_Y");
  r.m_camera_psi = d("m_camera_psi");
  r.m_camera_roll = d("m_camera_roll");
  r.lens_mask = i("lens_mask");
  r.shade_mask = i("shade_mask");
  r.mask_pan = d("mask_pan");
  r.mask_tilt = d("mask_tilt");
  r.mask_roll = d("mask_roll");
  r.mask_shrink_angle = d("mask_shrink_angle");

  // Has to come last: it uses the sizes, angles and mode read above, and it builds the combined
  // matrices from the is_ and mask_ triples.
  CompleteDerivedParamsFromFile(r);
  return true;
}

}  // namespace hlx::optra
