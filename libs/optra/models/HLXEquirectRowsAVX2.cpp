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

// AngleOffAxis up to its acos: the norm and -z / norm.
inline void NormAndCosine(const Direction& v, double* norm, double* cosine) {
  const V n = Sqrt(Add(Add(Mul(v.x, v.x), Mul(v.y, v.y)), Mul(v.z, v.z)));
  _mm256_store_pd(norm, n);
  _mm256_store_pd(cosine, Div(Negate(v.z), n));
}

// Pixels are taken in chunks: first the directions of the whole chunk, then
// its angles off axis (the scalar acos, one call after the other), then the
// rest, vector after vector, with no call in between.
constexpr std::uint32_t kChunk = 64;

struct Chunk {
  alignas(32) double vx[kChunk], vy[kChunk];
  alignas(32) double norm[kChunk], cosine[kChunk], theta[kChunk];
  alignas(32) double maskNorm[kChunk], maskCosine[kChunk], thetaMask[kChunk];
};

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
  const V sinPhi = Set(run.sinPhi), cosPhi = Set(run.cosPhi);
  Chunk c;

  for (std::uint32_t begin = 0; begin < count; begin += kChunk) {
    const std::uint32_t pixels = count - begin < kChunk ? count - begin : kChunk;
    const std::uint32_t padded = (pixels + 3) & ~3u;
    const double* sl = sinLambda + begin;
    const double* cl = cosLambda + begin;

    // The directions. The last pixel fills the lanes past the end; they are
    // not stored.
    for (std::uint32_t i = 0; i < padded; i += 4) {
      V s, k;
      if (i + 4 <= pixels) {
        s = _mm256_loadu_pd(sl + i);
        k = _mm256_loadu_pd(cl + i);
      } else {
        alignas(32) double ss[4], kk[4];
        for (std::uint32_t j = 0; j < 4; ++j) {
          const std::uint32_t at = i + j < pixels ? i + j : pixels - 1;
          ss[j] = sl[at];
          kk[j] = cl[at];
        }
        s = _mm256_load_pd(ss);
        k = _mm256_load_pd(kk);
      }
      // SphereDirectionOf.
      const Direction P{Mul(s, cosPhi), sinPhi, Mul(Negate(k), cosPhi)};
      const Direction v = Apply(e.matrix, P);
      _mm256_store_pd(c.vx + i, v.x);
      _mm256_store_pd(c.vy + i, v.y);
      NormAndCosine(v, c.norm + i, c.cosine + i);
      if (!e.maskIsMatrix) NormAndCosine(Apply(e.maskMatrix, P), c.maskNorm + i, c.maskCosine + i);
    }
    AnglesOffAxis(c.norm, c.cosine, c.theta, padded);
    const double* thetaMasks = c.theta;
    if (!e.maskIsMatrix) {
      AnglesOffAxis(c.maskNorm, c.maskCosine, c.thetaMask, padded);
      thetaMasks = c.thetaMask;
    }

    const V clip = Set(p.clip_angle + margin);
    const V inner = Set(p.mask_inner_angle + margin);
    const V outer = Set(p.mask_outer_angle + margin);
    const V fadeWidth = Set(p.mask_outer_angle - p.mask_inner_angle);
    const V halfFov = Set((p.fov_rad + margin) / 2);
    for (std::uint32_t i = 0; i < padded; i += 4) {
      const V vx = _mm256_load_pd(c.vx + i), vy = _mm256_load_pd(c.vy + i);
      V theta = _mm256_load_pd(c.theta + i);
      const V thetaMask = _mm256_load_pd(thetaMasks + i);
      // The angle of (v_x, v_y) through its cosine and sine.
      const V planar = Sqrt(Add(Mul(vx, vx), Mul(vy, vy)));
      const V turned = Greater(planar, zero);
      const V inverse = Div(one, planar);
      const V cosAngle = Select(turned, Mul(vx, inverse), one);
      const V sinAngle = Select(turned, Mul(vy, inverse), zero);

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

      const V x = Add(Add(Mul(Mul(Mul(k, u), Set(e.magnifyV)), Set(p.radius_90)), Set(e.centreX)), Set(e.originX));
      const V y = Sub(Sub(Set(e.centreY), Mul(Mul(Mul(k, vv), Set(e.magnifyH)), Set(p.radius_90))), Set(e.originY));

      // Smaller(Smaller(a, b), 1.0), then 0 for a weight that is not above 0.
      V w = Select(Less(b, a), b, a);
      w = Select(Less(one, w), one, w);
      w = _mm256_and_pd(w, Greater(w, zero));
      const V inside = _mm256_and_pd(
          _mm256_and_pd(GreaterOrEqual(x, zero), Less(x, Set(static_cast<double>(p.PIX_input_width)))),
          _mm256_and_pd(GreaterOrEqual(y, zero), Less(y, Set(static_cast<double>(p.PIX_input_height)))));
      w = _mm256_and_pd(w, inside);

      CoordMapElement* o = out + begin + i;
      if (i + 4 <= pixels) {
        // Four elements as three vectors: (x0 y0 w0 x1) (y1 w1 x2 y2)
        // (w2 x3 y3 w3).
        const V xy02 = _mm256_unpacklo_pd(x, y);  // x0 y0 x2 y2
        const V wx = _mm256_unpacklo_pd(w, _mm256_permute_pd(x, 0x5));  // w0 x1 w2 x3
        const V yw = _mm256_unpackhi_pd(y, w);  // y1 w1 y3 w3
        auto* d = reinterpret_cast<double*>(o);
        _mm256_storeu_pd(d, _mm256_permute2f128_pd(xy02, wx, 0x20));      // x0 y0 w0 x1
        _mm256_storeu_pd(d + 4, _mm256_blend_pd(yw, xy02, 0xC));          // y1 w1 x2 y2
        _mm256_storeu_pd(d + 8, _mm256_permute2f128_pd(wx, yw, 0x31));    // w2 x3 y3 w3
      } else {
        alignas(32) double xs[4], ys[4], ws[4];
        _mm256_store_pd(xs, x);
        _mm256_store_pd(ys, y);
        _mm256_store_pd(ws, w);
        for (std::uint32_t j = 0; i + j < pixels; ++j) {
          o[j].x = xs[j];
          o[j].y = ys[j];
          o[j].weight = ws[j];
        }
      }
    }
  }
}

}  // namespace hlx::optra::lens
