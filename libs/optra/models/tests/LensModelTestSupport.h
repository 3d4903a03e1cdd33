#pragma once
// Lens parameters shared by the model tests.
#include <cstdint>

#include "libs/optra/models/LensModelMath.h"

namespace hlx::optra::testing {

// A dual-fisheye image of width x height, one input pixel per sensor unit,
// whose two equidistant 180-degree circles fill its halves (the left eye on
// the left), into a two-eye equirectangular output of the given size.
inline OPTRA_T FilledCirclesRecord(std::uint32_t width, std::uint32_t height, std::int32_t outputWidth,
                                   std::int32_t outputHeight) {
  OPTRA_T r{};
  r.PIX_input_width = width;
  r.PIX_input_height = height;
  r.AOV_input_width = width;
  r.AOV_input_height = height;
  r.left_img_c_center_X = -(width / 4.0);
  r.right_img_c_center_X = width / 4.0;
  r.img_c_diameter = height;
  r.FOV = 180000;
  r.left_eye_magnify_v = r.right_eye_magnify_v = r.left_eye_magnify_h = r.right_eye_magnify_h = 16384;
  r.projection_FOV = 180000;
  r.output_width = outputWidth;
  r.output_height = outputHeight;
  r.tf_mode = kModeTwoEyeEquirect;
  return r;
}

}  // namespace hlx::optra::testing
