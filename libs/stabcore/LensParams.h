#pragma once
// Lens parameter sections: the two formats ("1.0" and "2.31") a section of a
// lens parameter file comes in, their conversion into the lens model and back.
#include "libs/optra/params/ConsoleSink.h"
#include "libs/optra/params/ParamScript.h"
#include "libs/stabcore/LensModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gorvin {

// A section's values on their way between the file and the model.
class OptraParamsBase {
 public:
  virtual ~OptraParamsBase() = default;
  virtual std::uint32_t version() const = 0;
  virtual void setVersion(std::uint32_t version) = 0;
  // False when a table cannot be built or a rotation not rebuilt.
  virtual bool toModel(STEREO_FISHEYE_T& model, std::string* error) const = 0;
  virtual bool eyesToModel(FISHEYE_T& left, FISHEYE_T& right) const = 0;
  // The section text (header and one line per key); empty when a value is
  // not finite (the parameter language has no literal for it).
  virtual std::string text(std::string_view section) const = 0;
  // Writes text() to a new file at path, scrambled for ".pin" names.
  bool write(const char* path, std::string_view section) const;
};

struct OptraParamsV1 final : OptraParamsBase {
  std::string format_version = "1.0";
  std::int32_t input_width = 0, input_height = 0, output_width = 0, output_height = 0;
  double alpha = 0, beta = 0;
  double left_center_x = 0, left_center_y = 0, right_center_x = 0, right_center_y = 0;
  std::int32_t separate_x = 0;
  double left_eye_lambda = 0, right_eye_lambda = 0, left_eye_psi = 0, right_eye_psi = 0;
  double left_eye_roll = 0, right_eye_roll = 0;
  double left_eye_magnify_v = 0, right_eye_magnify_v = 0, left_eye_magnify_h = 0, right_eye_magnify_h = 0;
  double distortion_coeff[6] = {0, 0, 0, 0, 0, 0};
  double left_eye_x0 = 0, left_eye_y0 = 0, right_eye_x0 = 0, right_eye_y0 = 0;
  double right_eye_shift_x = 0, right_eye_shift_y = 0, left_eye_shift_x = 0, left_eye_shift_y = 0;
  double right_eye_translate[3] = {0, 0, 0}, left_eye_translate[3] = {0, 0, 0};
  double baseline = 0.06, baseline_y = 0, baseline_z = 0;
  double sensor_pitch = 0.0044;
  double inter_image_circle_distance = 18.5;
  double image_circle_radius = 8.75;
  std::int32_t ideal_height_precision_bit = 12;
  double ideal_height_lut_max = 1.12;

  std::uint32_t version() const override { return lensVersionOfText(format_version.c_str()); }
  void setVersion(std::uint32_t v) override { format_version = lensVersionText(v); }
  bool toModel(STEREO_FISHEYE_T& model, std::string* error) const override;
  bool eyesToModel(FISHEYE_T& left, FISHEYE_T& right) const override;
  std::string text(std::string_view section) const override;
};

struct OptraParamsV2 final : OptraParamsBase {
  std::int32_t PIX_input_width = 0, PIX_input_height = 0, output_width = 0, output_height = 0;
  double alpha = 0, beta = 0;
  std::int32_t hard_compatible = 0;
  double AOV_input_width = 0, AOV_input_height = 0;
  double left_img_c_center_X = 0, left_img_c_center_Y = 0, right_img_c_center_X = 0, right_img_c_center_Y = 0;
  double img_c_diameter = 0;
  double FOV = 0;
  double left_eye_lambda = 0, right_eye_lambda = 0, left_eye_psi = 0, right_eye_psi = 0;
  double left_eye_roll = 0, right_eye_roll = 0;
  double left_eye_shift_x = 0, left_eye_shift_y = 0, right_eye_shift_x = 0, right_eye_shift_y = 0;
  double left_eye_magnify_v = 0, right_eye_magnify_v = 0, left_eye_magnify_h = 0, right_eye_magnify_h = 0;
  double distortion_coeff[6] = {0, 0, 0, 0, 0, 0};
  double left_eye_x0 = 0, left_eye_y0 = 0, right_eye_x0 = 0, right_eye_y0 = 0;
  double camera_psi = 0, camera_roll = 0;
  double m_left_eye_x0 = 0, m_left_eye_y0 = 0, m_right_eye_x0 = 0, m_right_eye_y0 = 0;
  double m_left_eye_lambda = 0, m_left_eye_psi = 0, m_left_eye_roll = 0;
  double m_right_eye_lambda = 0, m_right_eye_psi = 0, m_right_eye_roll = 0;
  double is_lambda = 0, is_psi = 0, is_roll = 0;
  double version_number = 2.31;
  // lambda, psi, roll of each eye for pre, pre2, post and post2, in degrees
  double pre_left[3] = {0, 0, 0}, pre_right[3] = {0, 0, 0};
  double pre2_left[3] = {0, 0, 0}, pre2_right[3] = {0, 0, 0};
  double post_left[3] = {0, 0, 0}, post_right[3] = {0, 0, 0};
  double post2_left[3] = {0, 0, 0}, post2_right[3] = {0, 0, 0};
  std::int32_t ideal_height_precision_bit = 12;
  double ideal_height_lut_max = 1.12;
  double right_eye_translate[3] = {0, 0, 0}, left_eye_translate[3] = {0, 0, 0};
  double baseline = 0.06, baseline_y = 0, baseline_z = 0;
  double equirect_magnify_h = 1.0, equirect_magnify_v = 1.0;
  double left_pers_proj_focal_length = 1.0, right_pers_proj_focal_length = 1.0;
  double extra_angle_of_view = 0;

  std::uint32_t version() const override { return lensVersionOfNumber(version_number); }
  void setVersion(std::uint32_t v) override;
  bool toModel(STEREO_FISHEYE_T& model, std::string* error) const override;
  bool eyesToModel(FISHEYE_T& left, FISHEYE_T& right) const override;
  std::string text(std::string_view section) const override;
  // The radius of a 90-degree ray in pixels as the section gives it.
  double radius90Px() const;
};

// The record of a section of a run parameter store: by "format_version" or
// "version" (both with different versions: refused), with its checks
// reported on the console. None for a missing section or no usable version.
std::unique_ptr<OptraParamsBase> readSection(hlx::optra::ParamStore& store, std::string_view section);

// loadIni with the messages sent to a chosen console.
bool loadLensSection(STEREO_FISHEYE_T& model, const char* path, const char* section,
                     const hlx::optra::ConsoleSink& console);

// The same for a file's text already read (unscrambled): runs it as a
// parameter script and converts the section.
bool loadLensText(STEREO_FISHEYE_T& model, std::string_view text, const char* section,
                  const hlx::optra::ConsoleSink& console);

// The record saveIni writes for a model of version 1 or 2 (none for others).
std::unique_ptr<OptraParamsBase> recordFromModel(const STEREO_FISHEYE_T& model);

inline constexpr const char* kLensSectionName = "OPTRA";

}  // namespace gorvin
