#pragma once
// The fisheye stage of a run of equirectangular pixels that share one eye
// and one output row, four pixels to a vector (HLXEquirectRowsAVX2.cpp,
// built with -mavx2). Every element is, to the bit, the one
// lens::ProjectToFisheye gives for the pixel's direction: the same
// operations in the same order, no fused multiply-add, each branch taken
// per lane as a blend, and the angles off axis from the same scalar acos.
// Internal to the transformers.
#include <cstdint>

#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optra/models/LensModelMath.h"

namespace hlx::optra::lens {

// What the pixels of a run share: the record, the eye, whether the model
// applies the lens mask, and the row's latitude.
struct EquirectRun {
  const OPTRA_T* params;
  const FisheyeEye* eye;
  bool lensMask;
  double sinPhi;
  double cosPhi;
};

// `count` pixels of the run, the longitude of pixel i in sinLambda[i] and
// cosLambda[i], into out[i]. Call only on a processor that has AVX2.
void ProjectEquirectRunAVX2(const EquirectRun& run, const double* sinLambda, const double* cosLambda,
                            std::uint32_t count, CoordMapElement* out);

// AngleOffAxis of `count` directions from their norms and the cosines
// -z / norm already divided out: 0 where the norm is 0, else ClampedAcos.
// Compiled without AVX2, in the transformers' own file, so that the vector
// path calls the very acos the per-pixel path does.
void AnglesOffAxis(const double* norm, const double* cosine, double* theta, std::uint32_t count);

}  // namespace hlx::optra::lens
