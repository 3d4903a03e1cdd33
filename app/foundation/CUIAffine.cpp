#include "app/foundation/CUIAffine.h"

CUIAffine::~CUIAffine() = default;

std::shared_ptr<CUIAffine> CUIAffine::MakeScaleTranslation(float scaleX, float scaleY, float offsetX, float offsetY) {
  auto affine = std::make_shared<CUIAffine>();
  affine->m11 = scaleX;
  affine->m22 = scaleY;
  affine->dx = offsetX;
  affine->dy = offsetY;
  return affine;
}
