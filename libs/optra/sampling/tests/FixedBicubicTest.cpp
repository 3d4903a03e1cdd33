// The fixed-point 24-bit RGB kernels: their weight table, that every
// instruction-set kernel gives the portable kernel's bytes, that they stay
// within one step of the double-precision scalar sampler, and which pixels
// they leave to the caller.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "libs/optra/sampling/HLXBicubic.h"
#include "libs/optra/sampling/HLXFixedBicubic.h"
#include "libs/optra/sampling/tests/SamplingTestSupport.h"

namespace {

struct Kernel {
  const char* name;
  FixedRunSampler run;
};

std::vector<Kernel> Kernels() {
  std::vector<Kernel> k{{"portable", SampleFixedRun_RGB24_Portable}};
  if (CpuHasSSE41()) k.push_back({"sse4.1", SampleFixedRun_RGB24_SSE41});
  if (CpuHasAVX2()) k.push_back({"avx2", SampleFixedRun_RGB24_AVX2});
  return k;
}

struct Source {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  FixedSource fixed;
  Source(uint32_t w, uint32_t h, uint32_t stride, uint32_t seed) {
    owned.Bind(image, w, h, stride, w * 3);
    FillRandom(owned.bytes, seed);
    fixed.data = owned.bytes.data();
    fixed.width = int32_t(w);
    fixed.height = int32_t(h);
    fixed.stride = stride;
  }
};

TEST(FixedBicubicWeights, EverySetAddsUpToOneAndFollowsTheKernel) {
  const int16_t* table = FixedBicubicWeights();
  for (int i = 0; i < 1024; ++i) {
    const int16_t* w = table + kFixedWeightStride * i;
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 1 << 14) << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(w[k], w[k + 4]) << i;
    float exact[4];
    BicubicTapWeights(float(i) / 1024.0f, exact);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k] / 16384.0, exact[k], 2.0 / 16384) << i << " tap " << k;
  }
  // Fraction 0 is the second tap alone: a pixel centre gives the pixel.
  EXPECT_EQ(table[1], 1 << 14);
}

// The row weights: each set adding up to exactly 1.0 in Q12, the middle
// ones in Q12 and split into bytes, the outer ones in Q9, none of the
// multiply-adds' 16-bit pair sums of bytes overflowing.
TEST(FixedBicubicWeights, RowSetsAddUpToOneAndSplitIntoBytes) {
  const FixedRowWeights* table = FixedBicubicRowWeights();
  for (int i = 0; i < 1024; ++i) {
    const FixedRowWeights& w = table[i];
    int32_t sum = 0;
    float exact[4];
    BicubicTapWeights(float(i) / 1024.0f, exact);
    for (int k = 0; k < 4; ++k) {
      sum += FixedRowWeight(w, k);
      // Outer weights rounded to Q9; a middle one rounded to Q12 and taking
      // what the outer ones gave up (up to a Q9 step in all).
      const double step = k == 0 || k == 3 ? 0.5 / 512 : 0.5 / 4096 + 1.0 / 512;
      EXPECT_NEAR(FixedRowWeight(w, k) / 4096.0, exact[k], step + 1e-6) << i << " tap " << k;
    }
    EXPECT_EQ(sum, 1 << 12) << i;
    const int8_t* parts[3] = {w.h12, w.l12, w.o03};
    for (const int8_t* part : parts) {
      EXPECT_EQ(part[0], part[2]) << i;
      EXPECT_EQ(part[1], part[3]) << i;
    }
    for (int k = 0; k < 2; ++k) {
      EXPECT_GE(w.l12[k], -32) << i;
      EXPECT_LE(w.l12[k], 31) << i;
      EXPECT_GE(w.h12[k], 0) << i;
      EXPECT_LE(w.o03[k], 0) << i;
    }
    EXPECT_LE(255 * (w.h12[0] + w.h12[1]), 32767) << i;
    EXPECT_LE(255 * (std::abs(w.l12[0]) + std::abs(w.l12[1])), 32767) << i;
    EXPECT_LE(255 * (std::abs(w.o03[0]) + std::abs(w.o03[1])), 32768) << i;
  }
  EXPECT_EQ(FixedRowWeight(table[0], 1), 1 << 12);
}

// The worst any source can do, at every pair of fractions: the fixed-point
// filter's value before its final truncation lies less than one step from
// the exact filter's, so the two truncate at most one step apart. Its
// distance is at most the tap weights' errors times 127.5 (they add up to
// nothing, so only a value's distance from mid-grey counts) plus the
// rounding of the Q6 values (half a Q6 step twice) times the column
// weights' magnitudes.
TEST(FixedBicubicWeights, NoSourceTakesTheFilterOneStepAway) {
  const int16_t* columns = FixedBicubicWeights();
  const FixedRowWeights* rows = FixedBicubicRowWeights();
  auto exact = [](double t, double (&w)[4]) {
    const double d0 = t + 1.0, d2 = 1.0 - t, d3 = 2.0 - t;
    w[0] = ((5.0 - d0) * d0 - 8.0) * d0 + 4.0;
    w[1] = (t - 2.0) * t * t + 1.0;
    w[2] = (d2 - 2.0) * d2 * d2 + 1.0;
    w[3] = ((5.0 - d3) * d3 - 8.0) * d3 + 4.0;
  };
  double worst = 0.0;
  int worstX = 0, worstY = 0;
  for (int fy = 0; fy < 1024; ++fy) {
    double wy[4];
    exact(fy / 1024.0, wy);
    for (int fx = 0; fx < 1024; ++fx) {
      double wx[4];
      exact(fx / 1024.0, wx);
      const int16_t* qx = columns + kFixedWeightStride * fx;
      double weights = 0.0, magnitude = 0.0;
      for (int c = 0; c < 4; ++c) {
        magnitude += std::abs(qx[c]) / 16384.0;
        for (int r = 0; r < 4; ++r)
          weights += std::abs(FixedRowWeight(rows[fy], r) / 4096.0 * (qx[c] / 16384.0) - wy[r] * wx[c]);
      }
      const double bound = 127.5 * weights + magnitude / 64.0;
      if (bound > worst) {
        worst = bound;
        worstX = fx;
        worstY = fy;
      }
    }
  }
  EXPECT_LT(worst, 1.0) << "at fractions " << worstX << ", " << worstY;
  RecordProperty("worst_distance_in_steps", std::to_string(worst));
}

// Random positions (every fraction many times over) in a random image: the
// kernels agree byte for byte and stay within one step of the scalar sampler.
TEST(FixedBicubicRun, KernelsAgreeAndStayWithinOneOfTheScalarSampler) {
  for (bool swap : {false, true}) {
    Source s(97, 61, 97 * 3 + 5, swap ? 11 : 12);
    std::mt19937 random(77);
    std::uniform_real_distribution<double> across(-3.0, 100.0), down(-3.0, 64.0);
    const uint32_t n = 20000;
    std::vector<FixedTapPosition> p(n);
    std::vector<double> xs(n), ys(n);
    for (uint32_t i = 0; i < n; ++i) {
      xs[i] = across(random);
      ys[i] = down(random);
      p[i] = PositionOf(xs[i], ys[i]);
      if (i % 97 == 5) p[i].fx = kFixedUnusable;
      if (i % 89 == 7) p[i].fx |= kFixedExact;
    }
    std::vector<std::vector<uint8_t>> outs;
    std::vector<std::vector<uint32_t>> lefts;
    for (const Kernel& k : Kernels()) {
      std::vector<uint8_t> out(3 * n, 0xEE);
      std::vector<uint32_t> left(n);
      left.resize(k.run(s.fixed, p.data(), n, swap, out.data(), left.data()));
      // The bytes of left pixels are unspecified: make them comparable.
      for (uint32_t j : left) std::fill_n(out.begin() + 3 * j, 3, 0);
      outs.push_back(out);
      lefts.push_back(left);
    }
    for (std::size_t k = 1; k < outs.size(); ++k) {
      EXPECT_EQ(outs[k], outs[0]) << Kernels()[k].name << (swap ? " swapped" : "");
      EXPECT_EQ(lefts[k], lefts[0]) << Kernels()[k].name;
    }
    int largest = 0;
    std::size_t sampled = 0, li = 0;
    const std::vector<uint32_t>& left = lefts[0];
    for (uint32_t i = 0; i < n; ++i) {
      const bool wasLeft = li < left.size() && left[li] == i;
      if (wasLeft) ++li;
      const bool inside = p[i].fx <= 1023 && p[i].x0 >= 0 && p[i].y0 >= 0 && p[i].x0 <= 97 - 4 && p[i].y0 <= 61 - 5;
      ASSERT_EQ(wasLeft, !(p[i].fx & kFixedUnusable) && !inside) << i;
      if (p[i].fx & kFixedUnusable) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(outs[0][3 * i + c], 0) << i;
        continue;
      }
      if (wasLeft) continue;
      ++sampled;
      uint32_t want[3];
      if (swap)
        SampleBicubic_8bitRGBSwap(s.image, xs[i], ys[i], &want[0], &want[1], &want[2]);
      else
        SampleBicubic_8bitRGB(s.image, xs[i], ys[i], &want[0], &want[1], &want[2]);
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(outs[0][3 * i + c]) - int(want[c]));
        largest = std::max(largest, d);
        ASSERT_LE(d, 1) << "pixel " << i << " at " << xs[i] << "," << ys[i] << " channel " << c;
      }
    }
    EXPECT_GT(sampled, n / 2);
    RecordProperty(swap ? "largest_difference_swapped" : "largest_difference", largest);
  }
}

// Sources whose rows are far apart: a stride past 2^15 (the vector kernels
// split it to form their tap offsets), and rows past 4 GB from the start,
// beyond what their 32-bit offsets hold (a sparse mapping: only the rows the
// taps read are written). The kernels still give the portable kernel's
// bytes.
TEST(FixedBicubicRun, KernelsAgreeOnFarApartRows) {
  struct Shape {
    uint64_t stride;
    int32_t height, firstRow;  // the taps' rows: [firstRow, firstRow + 40)
  };
  for (const Shape shape : {Shape{40000, 40, 0}, Shape{uint64_t(1) << 20, 4200, 4120}}) {
    const int32_t width = 97, rows = 40;
    const std::size_t size = shape.stride * uint64_t(shape.height);
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) GTEST_SKIP() << "no room for a sparse mapping of " << size << " bytes";
    auto* bytes = static_cast<uint8_t*>(mapped);
    std::mt19937 random(5);
    for (int32_t y = shape.firstRow; y < shape.firstRow + rows; ++y)
      for (int32_t x = 0; x < 3 * width + 16; ++x) bytes[uint64_t(y) * shape.stride + x] = uint8_t(random());
    FixedSource src;
    src.data = bytes;
    src.width = width;
    src.height = shape.height;
    src.stride = shape.stride;
    std::uniform_real_distribution<double> across(-3.0, 100.0),
        down(shape.firstRow + 1.5, shape.firstRow + rows - 2.5);
    const uint32_t n = 4000;
    std::vector<FixedTapPosition> p(n);
    for (auto& e : p) e = PositionOf(across(random), down(random));
    std::vector<uint8_t> want;
    std::vector<uint32_t> wantLeft;
    for (const Kernel& k : Kernels()) {
      std::vector<uint8_t> out(3 * n, 0xEE);
      std::vector<uint32_t> left(n);
      left.resize(k.run(src, p.data(), n, false, out.data(), left.data()));
      for (uint32_t j : left) std::fill_n(out.begin() + 3 * j, 3, 0);
      if (want.empty()) {
        want = out;
        wantLeft = left;
        EXPECT_LT(left.size(), n / 4) << "stride " << shape.stride;
        continue;
      }
      EXPECT_EQ(out, want) << k.name << " stride " << shape.stride;
      EXPECT_EQ(left, wantLeft) << k.name << " stride " << shape.stride;
    }
    munmap(mapped, size);
  }
}

// Areas of one value come out as that value, and pixel centres as the pixel.
TEST(FixedBicubicRun, FlatAreasAndPixelCentresAreExact) {
  Source s(16, 12, 48, 3);
  for (const Kernel& k : Kernels()) {
    std::vector<FixedTapPosition> p;
    std::vector<std::pair<uint32_t, uint32_t>> at;
    // Taps inside, and not on the last row (whose 16-byte loads are left).
    for (uint32_t y = 2; y < 9; ++y)
      for (uint32_t x = 2; x < 14; ++x) {
        p.push_back(PositionOf(x + 0.5, y + 0.5));
        at.emplace_back(x, y);
      }
    std::vector<uint8_t> out(3 * p.size());
    std::vector<uint32_t> left(p.size());
    ASSERT_EQ(k.run(s.fixed, p.data(), uint32_t(p.size()), false, out.data(), left.data()), 0u) << k.name;
    for (std::size_t i = 0; i < p.size(); ++i)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(out[3 * i + c], s.owned.bytes[at[i].second * 48 + at[i].first * 3 + c]) << k.name << " " << i;

    Source flat(16, 12, 48, 0);
    std::fill(flat.owned.bytes.begin(), flat.owned.bytes.end(), 0);
    for (std::size_t i = 0; i < flat.owned.bytes.size(); ++i) flat.owned.bytes[i] = i % 3 == 0 ? 255 : i % 3 == 1 ? 1 : 128;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> across(2.0, 13.0), down(2.0, 9.0);
    for (auto& e : p) e = PositionOf(across(random), down(random));
    ASSERT_EQ(k.run(flat.fixed, p.data(), uint32_t(p.size()), false, out.data(), left.data()), 0u);
    for (std::size_t i = 0; i < p.size(); ++i) {
      ASSERT_EQ(out[3 * i], 255) << k.name << " " << i;
      ASSERT_EQ(out[3 * i + 1], 1) << k.name << " " << i;
      ASSERT_EQ(out[3 * i + 2], 128) << k.name << " " << i;
    }
  }
}

// A run writes its own pixels and nothing past its last one.
TEST(FixedBicubicRun, WritesNothingPastTheRun) {
  Source s(32, 16, 96, 9);
  for (const Kernel& k : Kernels()) {
    for (uint32_t n : {1u, 2u, 3u, 7u, 8u, 9u, 10u, 11u, 16u, 17u, 19u}) {
      std::vector<FixedTapPosition> p(n, PositionOf(8.3, 6.7));
      std::vector<uint8_t> out(3 * n + 8, 0xAB);
      std::vector<uint32_t> left(n);
      EXPECT_EQ(k.run(s.fixed, p.data(), n, false, out.data(), left.data()), 0u);
      for (std::size_t i = 3 * n; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << k.name << " n=" << n;
    }
  }
}

}  // namespace
