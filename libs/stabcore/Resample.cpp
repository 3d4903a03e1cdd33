/*
 * Resizes single-channel float images in two ways. Each Lanczos pass first lets prepare choose the
 * destination and settle the scale, then takes from geometry the mapping that turns a destination
 * index into a source position, and fills each pixel with a normalised weighted sum of the samples
 * around it. The box average needs no mapping and writes into a destination the caller has already
 * sized. The row loops share only read-only data and each iteration writes its own row, so the
 * order of rows does not matter.
 */
#include "libs/stabcore/Resample.h"

#include "libs/stabcore/StabParal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gorvin {
namespace {

constexpr int kSupport = 3;

bool isFloat(const zve::XMatM& m) { return zve::extract_TypeCID(m.type()) == zve::TypeCID<float>; }

double sinc(double t) {
  if (t == 0.0) return 1.0;
  const double p = std::numbers::pi * t;
  return std::sin(p) / p;
}

// The destination's size along the resampled axis and the scale the pass
// uses; false for an empty destination. Scale 1 or 0 shares src.
enum class Target { Shared, Made, Empty };

// Scale is passed by reference because a negative one, a requested length, is replaced by the real
// ratio, which geometry needs afterwards. The destination is reset first, so every Empty return
// leaves it empty.
Target prepare(zve::XMat_<float>& dst, const zve::XMatM& src, float& scale, bool alongCols) {
  dst = zve::XMat_<float>();
  if (!isFloat(src)) return Target::Empty;
  if (scale == 1.0f || scale == 0.0f) {
    dst = src;
    return Target::Shared;
  }
  if (std::isnan(scale)) return Target::Empty;
  const int srcLength = alongCols ? src.cols() : src.rows();
  float n;
  if (scale > 0) {
    // Rounding up keeps a partial last pixel: 5 columns at scale 0.5 give 3.
    n = std::ceil(static_cast<float>(srcLength) * scale);
  } else {
    n = std::round(-scale);
  }
  // Written as a negated range so that NaN, such as zero columns times an infinite scale, is
  // refused before the cast to int.
  if (!(n >= 0.0f && n <= static_cast<float>(kMaxResampleSize))) return Target::Empty;
  const int length = static_cast<int>(n);
  // A request of -480 on 1920 columns becomes 0.25.
  if (scale < 0) scale = static_cast<float>(length) / static_cast<float>(srcLength);
  const int rows = alongCols ? src.rows() : length;
  const int cols = alongCols ? length : src.cols();
  if (rows == 0 && cols == 0) return Target::Empty;
  dst.create(rows, cols, zve::TypeCID<float>, -1);
  // No pixels after a non-empty request means the allocation failed. The product is 64-bit because
  // it may not fit an int.
  if (dst.XMat::data == nullptr && static_cast<long long>(rows) * cols > 0) {
    dst = zve::XMat_<float>();
    return Target::Empty;
  }
  return Target::Made;
}

struct PassGeometry {
  float invScale, s, radius, dstCx, srcCx, dstCy, srcCy;
};

// Lines up the centres of both images. For 8 columns shrunk to 4, the centres are 3.5 and 1.5, so
// column 0 reads from (0 - 1.5) * 2 + 3.5 = 0.5.
PassGeometry geometry(const zve::XMat& dst, const zve::XMat& src, float scale) {
  PassGeometry g;
  g.invScale = 1.0f / scale;
  // Shrinking stretches the kernel over more source samples to limit aliasing: at 0.5 the radius
  // is 6. Enlarging keeps it at 3.
  g.s = std::min(scale, 1.0f);
  g.radius = static_cast<float>(kSupport) / g.s;
  g.dstCx = static_cast<float>(dst.cols - 1) * 0.5f;
  g.srcCx = static_cast<float>(src.cols - 1) * 0.5f;
  g.dstCy = static_cast<float>(dst.rows - 1) * 0.5f;
  g.srcCy = static_cast<float>(src.rows - 1) * 0.5f;
  return g;
}

}  // namespace

float lanczos(float x, int a) {
  const float fa = static_cast<float>(a);
  if (x <= -fa || x >= fa) return 0.0f;
  const float first = static_cast<float>(sinc(x));
  const float second = static_cast<float>(sinc(x / fa));
  return first * second;
}

void resampleWidth(zve::XMat_<float>& dst, const zve::XMatM& src, float scale, int, int threads) {
  if (prepare(dst, src, scale, true) != Target::Made) return;
  const zve::XMat& s = src.header();
  const zve::XMat& d = dst.header();
  const PassGeometry g = geometry(d, s, scale);
  paral::parallelFor(paral::makePolicy(threads), 0, d.rows, [&](int r) {
    // This pass keeps the row count, so both centres are equal and row r reads row r.
    const int row = static_cast<int>(static_cast<float>(r) - g.dstCy + g.srcCy);
    const float* in = zve::rowPtr<float>(s, row);
    float* out = zve::rowPtr<float>(d, r);
    for (int c = 0; c < d.cols; ++c) {
      const float sx = (static_cast<float>(c) - g.dstCx) * g.invScale + g.srcCx;
      // Samples beyond the border are left out, not repeated; the division by wsum makes up for
      // their missing weight, so a constant row stays constant up to the border.
      const int lo = std::max(static_cast<int>(std::ceil(sx - g.radius)), 0);
      const int hi = std::min(static_cast<int>(std::floor(sx + g.radius)), s.cols - 1);
      float acc = 0.0f, wsum = 0.0f;
      for (int j = lo; j <= hi; ++j) {
        const float w = lanczos((sx - static_cast<float>(j)) * g.s, kSupport);
        // Skipping zero weights keeps an infinite or NaN sample on the kernel's edge from turning
        // the sum into NaN.
        if (w != 0.0f) {
          wsum += w;
          acc += w * in[j];
        }
      }
      out[c] = wsum != 0.0f ? acc / wsum : 0.0f;
    }
  });
}

void resampleHeight(zve::XMat_<float>& dst, const zve::XMatM& src, float scale, int, int threads) {
  if (prepare(dst, src, scale, false) != Target::Made) return;
  const zve::XMat& s = src.header();
  const zve::XMat& d = dst.header();
  const PassGeometry g = geometry(d, s, scale);
  paral::parallelFor(paral::makePolicy(threads), 0, d.rows, [&](int r) {
    const float sy = (static_cast<float>(r) - g.dstCy) * g.invScale + g.srcCy;
    const int lo = std::max(static_cast<int>(std::ceil(sy - g.radius)), 0);
    const int hi = std::min(static_cast<int>(std::floor(sy + g.radius)), s.rows - 1);
    float* out = zve::rowPtr<float>(d, r);
    for (int c = 0; c < d.cols; ++c) {
      const int col = static_cast<int>(static_cast<float>(c) - g.dstCx + g.srcCx);
      float acc = 0.0f, wsum = 0.0f;
      for (int i = lo; i <= hi; ++i) {
        const float w = lanczos((sy - static_cast<float>(i)) * g.s, kSupport);
        if (w != 0.0f) {
          wsum += w;
          acc += w * zve::rowPtr<float>(s, i)[col];
        }
      }
      const float v = wsum != 0.0f ? acc / wsum : 0.0f;
      // The kernel's negative lobes can overshoot near sharp edges, hence the limit.
      out[c] = std::clamp(v, 0.0f, 1.0f);
    }
  });
}

bool shrinkBox(const zve::XMatM& src, zve::XMatM& dst, int factor, int threads) {
  if (!isFloat(src) || !isFloat(dst) || factor < 1) return false;
  const zve::XMat& s = src.header();
  const zve::XMat& d = dst.header();
  if (d.rows < 0 || d.cols < 0) return false;
  if (static_cast<long long>(d.rows) * factor > s.rows || static_cast<long long>(d.cols) * factor > s.cols)
    return false;
  // Tested before the data pointers, so an empty destination succeeds even without pixels.
  if (d.rows == 0 || d.cols == 0) return true;
  if (s.data == nullptr || d.data == nullptr) return false;
  const paral::ParallelPolicy policy = paral::makePolicy(threads);
  if (factor == 2) {
    paral::parallelFor(policy, 0, d.rows, [&](int r) {
      const float* a = zve::rowPtr<float>(s, 2 * r);
      const float* b = zve::rowPtr<float>(s, 2 * r + 1);
      float* out = zve::rowPtr<float>(d, r);
      for (int c = 0; c < d.cols; ++c) out[c] = (a[2 * c] + a[2 * c + 1] + b[2 * c] + b[2 * c + 1]) * 0.25f;
    });
  } else if (factor == 4) {
    paral::parallelFor(policy, 0, d.rows, [&](int r) {
      const float* p0 = zve::rowPtr<float>(s, 4 * r);
      const float* p1 = zve::rowPtr<float>(s, 4 * r + 1);
      const float* p2 = zve::rowPtr<float>(s, 4 * r + 2);
      const float* p3 = zve::rowPtr<float>(s, 4 * r + 3);
      float* out = zve::rowPtr<float>(d, r);
      for (int c = 0; c < d.cols; ++c) {
        const int x = 4 * c;
        const float sum = p0[x] + p0[x + 1] + p0[x + 2] + p0[x + 3] + p1[x] + p1[x + 1] + p1[x + 2] + p1[x + 3] +
                          p2[x] + p2[x + 1] + p2[x + 2] + p2[x + 3] + p3[x] + p3[x + 1] + p3[x + 2] + p3[x + 3];
        out[c] = sum * 0.0625f;
      }
    });
  } else {
    const float norm = 1.0f / static_cast<float>(factor * factor);
    paral::parallelFor(policy, 0, d.rows, [&](int r) {
      float* out = zve::rowPtr<float>(d, r);
      for (int c = 0; c < d.cols; ++c) {
        float sum = 0.0f;
        for (int i = 0; i < factor; ++i) {
          // With factor 3, destination row 1, column 2 averages source rows 3 to 5 and columns 6
          // to 8.
          const float* in = zve::rowPtr<float>(s, factor * r + i) + factor * c;
          for (int j = 0; j < factor; ++j) sum += in[j];
        }
        out[c] = sum * norm;
      }
    });
  }
  return true;
}

}  // namespace gorvin
