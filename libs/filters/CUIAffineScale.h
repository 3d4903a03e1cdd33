#pragma once
// Scaling of a foundation affine matrix from the left, as the raw
// developer needs after MakeScaleTranslation.
#include "app/foundation/CUIAffine.h"

namespace tvrflts {

// Multiplies the matrix from the left by (sx, 0, 0, sy, 0, 0): the first row
// of the linear part by sx, the second by sy; the translation stays.
inline void Scale(CUIAffine& affine, float sx, float sy) {
  affine.m11 *= sx;
  affine.m12 *= sx;
  affine.m21 *= sy;
  affine.m22 *= sy;
}

}  // namespace tvrflts
