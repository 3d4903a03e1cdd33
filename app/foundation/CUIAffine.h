#pragma once
// A 2-D affine matrix for drawing and image development: six floats in the
// order m11, m12, m21, m22, dx, dy (a 3x2 matrix whose last row is the
// translation). A new object holds six zeros.
#include "app/foundation/CUObject.h"

#include <memory>

class CUIAffine : public CUObject {
 public:
  CUIAffine() = default;
  ~CUIAffine() override;

  // (scaleX, 0, 0, scaleY, offsetX, offsetY), in a standard shared pointer.
  static std::shared_ptr<CUIAffine> MakeScaleTranslation(float scaleX, float scaleY, float offsetX, float offsetY);

  float m11 = 0.0f;
  float m12 = 0.0f;
  float m21 = 0.0f;
  float m22 = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
};
