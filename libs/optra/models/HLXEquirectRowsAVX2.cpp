// The fisheye stage of a run of equirectangular pixels with AVX2, four
// doubles to a vector. Compiled with -mavx2 (and, as everywhere, without
// contraction into fused multiply-adds): each line below is the line of
// lens::ProjectToFisheye it mirrors, its operands in the same order, so that
// every lane rounds as the per-pixel path does. This file calls none of the
// shared inline functions: a copy of one compiled here could be the one the
// linker keeps for callers on processors without AVX2.
#include <immintrin.h>

#include "libs/optra/models/HLXEquirectRows.h"

namespace hlx::optra::lens {
namespace {

using V = __m256d;

inline V Set(double a) { return _mm256_set1_pd(a); }
inline V Add(V a, V b) { return _mm256_add_pd(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
inline V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
inline V Div(V a, V b) { return _mm256_div_pd(a, b); }
inline V Sqrt(V a) { return _mm256_sqrt_pd(a); }
inline V Negate(V a) { return _mm256_xor_pd(a, Set(-0.0)); }
inline V Abs(V a) { return _mm256_andnot_pd(Set(-0.0), a); }
// Lanes where the comparison holds take `then`, the others `otherwise`.
inline V Select(V condition, V then, V otherwise) { return _mm256_blendv_pd(otherwise, then, condition); }
// The comparisons as C++ writes them: false whenever a lane is not a number.
inline V Greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
inline V GreaterOrEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
inline V Less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
inline V LessOrEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }

struct Direction {
  V x, y, z;
};

// Apply: m[0] * p[0] + m[1] * p[1] + m[2] * p[2], summed from the left.
inline Direction Apply(const double* m, const Direction& p) {
  return {Add(Add(Mul(Set(m[0]), p.x), Mul(Set(m[1]), p.y)), Mul(Set(m[2]), p.z)),
          Add(Add(Mul(Set(m[3]), p.x), Mul(Set(m[4]), p.y)), Mul(Set(m[5]), p.z)),
          Add(Add(Mul(Set(m[6]), p.x), Mul(Set(m[7]), p.y)), Mul(Set(m[8]), p.z))};
}

// AngleOffAxis: the norm and the cosine here, the acos per lane there.
inline V AngleOffAxis(const Direction& v) {
  const V n = Sqrt(Add(Add(Mul(v.x, v.x), Mul(v.y, v.y)), Mul(v.z, v.z)));
  alignas(32) double norm[4], cosine[4], theta[4];
  _mm256_store_pd(norm, n);
  _mm256_store_pd(cosine, Div(Negate(v.z), n));
  AnglesOffAxis4(norm, cosine, theta);
  return _mm256_load_pd(theta);
}

}  // namespace

void ProjectEquirectRunAVX2(const EquirectRun& run, const double* sinLambda, const double* cosLambda,
                            std::uint32_t count, CoordMapElement* out) {
  const OPTRA_T& p = *run.params;
  const FisheyeEye& e = *run.eye;
  // The equirectangular models widen no threshold.
  const double margin = 0.0;
  const bool shadeMask = p.shade_mask == 1;
  const bool lensMask = run.lensMask && p.lens_mask == 1;
  const V zero = Set(0.0), one = Set(1.0);
  const V clip = Set(p.clip_angle + margin);
  const V inner = Set(p.mask_inner_angle + margin);
  const V outer = Set(p.mask_outer_angle + margin);
  const V fadeWidth = Set(p.mask_outer_angle - p.mask_inner_angle);
  const V halfFov = Set((p.fov_rad + margin) / 2);
  const V magnifyV = Set(e.magnifyV), magnifyH = Set(e.magnifyH), radius = Set(p.radius_90);
  const V centreX = Set(e.centreX), centreY = Set(e.centreY), originX = Set(e.originX), originY = Set(e.originY);
  const V inputWidth = Set(static_cast<double>(p.PIX_input_width));
  const V inputHeight = Set(static_cast<double>(p.PIX_input_height));
  const V sinPhi = Set(run.sinPhi), cosPhi = Set(run.cosPhi);

  for (std::uint32_t i = 0; i < count; i += 4) {
    const std::uint32_t lanes = count - i < 4 ? count - i : 4;
    V sl, cl;
    if (lanes == 4) {
      sl = _mm256_loadu_pd(sinLambda + i);
      cl = _mm256_loadu_pd(cosLambda + i);
    } else {
      // The last pixel fills the lanes past the end; they are not stored.
      alignas(32) double s[4], c[4];
      for (std::uint32_t j = 0; j < 4; ++j) {
        const std::uint32_t at = i + (j < lanes ? j : lanes - 1);
        s[j] = sinLambda[at];
        c[j] = cosLambda[at];
      }
      sl = _mm256_load_pd(s);
      cl = _mm256_load_pd(c);
    }
    // SphereDirectionOf.
    const Direction P{Mul(sl, cosPhi), sinPhi, Mul(Negate(cl), cosPhi)};

    const Direction v = Apply(e.matrix, P);
    V theta = AngleOffAxis(v);
    V thetaMask = theta;
    if (!e.maskIsMatrix) thetaMask = AngleOffAxis(Apply(e.maskMatrix, P));
    const V planar = Sqrt(Add(Mul(v.x, v.x), Mul(v.y, v.y)));
    const V turned = Greater(planar, zero);
    const V inverse = Div(one, planar);
    const V cosAngle = Select(turned, Mul(v.x, inverse), one);
    const V sinAngle = Select(turned, Mul(v.y, inverse), zero);

    // ShadingWeight, theta clamped at the clip angle.
    const V clipped = Greater(theta, clip);
    theta = Select(clipped, clip, theta);
    V a;
    if (shadeMask) {
      const V fade = Sub(one, Div(Sub(thetaMask, inner), fadeWidth));
      a = Select(LessOrEqual(thetaMask, inner), one, Select(LessOrEqual(thetaMask, outer), fade, zero));
    } else {
      a = Select(Greater(thetaMask, halfFov), zero, one);
    }
    a = Select(clipped, zero, a);

    const V r = Div(Mul(Set(2.0), theta), Set(kPi));
    const V u = Mul(r, cosAngle);
    const V vv = Mul(r, sinAngle);
    V b = one;
    if (lensMask) {
      // LensMaskWeight.
      const V m = Abs(u);
      const V band = Div(Sub(Set(kLensMaskOuter), m), Set(kLensMaskFade));
      b = Select(Greater(m, Set(kLensMaskOuter)), zero, Select(Greater(m, Set(kLensMaskInner)), band, one));
    }
    const V rho = Sqrt(Add(Mul(u, u), Mul(vv, vv)));
    // DistortionFactor.
    V poly = Mul(rho, Set(p.distortion_coeff6));
    poly = Mul(rho, Add(Set(p.distortion_coeff5), poly));
    poly = Mul(rho, Add(Set(p.distortion_coeff4), poly));
    poly = Mul(rho, Add(Set(p.distortion_coeff3), poly));
    poly = Mul(rho, Add(Set(p.distortion_coeff2), poly));
    poly = Mul(rho, Add(Set(p.distortion_coeff1), poly));
    const V k = Add(one, Div(poly, Set(100.0)));

    const V x = Add(Add(Mul(Mul(Mul(k, u), magnifyV), radius), centreX), originX);
    const V y = Sub(Sub(centreY, Mul(Mul(Mul(k, vv), magnifyH), radius)), originY);

    // Smaller(Smaller(a, b), 1.0), then 0 for a weight that is not above 0.
    V w = Select(Less(b, a), b, a);
    w = Select(Less(one, w), one, w);
    w = _mm256_and_pd(w, Greater(w, zero));
    const V inside = _mm256_and_pd(_mm256_and_pd(GreaterOrEqual(x, zero), Less(x, inputWidth)),
                                   _mm256_and_pd(GreaterOrEqual(y, zero), Less(y, inputHeight)));
    w = _mm256_and_pd(w, inside);

    alignas(32) double xs[4], ys[4], ws[4];
    _mm256_store_pd(xs, x);
    _mm256_store_pd(ys, y);
    _mm256_store_pd(ws, w);
    for (std::uint32_t j = 0; j < lanes; ++j) {
      out[i + j].x = xs[j];
      out[i + j].y = ys[j];
      out[i + j].weight = ws[j];
    }
  }
}

}  // namespace hlx::optra::lens
