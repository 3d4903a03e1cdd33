// The fixed-point weight table and the portable fixed-point kernel.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "libs/optra/sampling/HLXFixedBicubic.h"

namespace {

constexpr int kFractions = 1 << kFixedFractionBits;

// The cubic convolution kernel with a = -1, as the other samplers use it,
// for the fraction t: the weights of the four taps, rounded to `one` (1.0)
// with the rounding error on the largest weight, so that each set adds up
// to exactly 1.0.
void QuantizedTaps(double t, int32_t one, int32_t (&q)[4]) {
  const double d = t + 1.0;
  const double w[4] = {((5.0 - d) * d - 8.0) * d + 4.0, (t - 2.0) * t * t + 1.0,
                       ((1.0 - t) - 2.0) * (1.0 - t) * (1.0 - t) + 1.0,
                       ((5.0 - (2.0 - t)) * (2.0 - t) - 8.0) * (2.0 - t) + 4.0};
  int32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    q[k] = int32_t(std::lround(w[k] * one));
    sum += q[k];
  }
  q[w[1] >= w[2] ? 1 : 2] += one - sum;
}

struct alignas(16) WeightTable {
  int16_t values[kFixedWeightStride * kFractions];
};

WeightTable MakeWeights() {
  WeightTable table{};
  for (int i = 0; i < kFractions; ++i) {
    int32_t q[4];
    QuantizedTaps(double(i) / kFractions, 1 << 14, q);
    for (int k = 0; k < 8; ++k) table.values[kFixedWeightStride * i + k] = int16_t(q[k % 4]);
  }
  return table;
}

struct alignas(16) RowWeightTable {
  FixedRowWeights sets[kFractions];
};

// The outer rows' weights rounded to Q9, the middle ones to Q12, the larger
// of them taking what makes the four add up to exactly 1.0.
RowWeightTable MakeRowWeights() {
  RowWeightTable table{};
  for (int i = 0; i < kFractions; ++i) {
    const double t = double(i) / kFractions;
    const int32_t o0 = int32_t(std::lround(-t * (1.0 - t) * (1.0 - t) * 512.0));
    const int32_t o3 = int32_t(std::lround(-(1.0 - t) * t * t * 512.0));
    const int32_t middle = (1 << 12) - 8 * (o0 + o3);
    const double w1 = (t - 2.0) * t * t + 1.0, w2 = ((1.0 - t) - 2.0) * (1.0 - t) * (1.0 - t) + 1.0;
    // Rows 1 and 2: the smaller weight rounded, the larger the rest.
    const bool firstLarger = w1 >= w2;
    const auto smaller = int32_t(std::lround((firstLarger ? w2 : w1) * 4096.0));
    const int32_t q[2] = {firstLarger ? middle - smaller : smaller, firstLarger ? smaller : middle - smaller};
    FixedRowWeights& w = table.sets[i];
    for (int k = 0; k < 2; ++k) {
      const int32_t h = (q[k] + 32) >> 6;
      for (int r = 0; r < 2; ++r) {
        w.h12[2 * r + k] = int8_t(h);
        w.l12[2 * r + k] = int8_t(q[k] - 64 * h);
        w.o03[2 * r + k] = int8_t(k == 0 ? o0 : o3);
      }
    }
  }
  return table;
}

// The row weights of every fraction whole, as FixedRowWeight gives them,
// for the portable kernel (rebuilt from their bytes, they cost it a tenth
// of its operations).
struct alignas(16) WholeRowWeights {
  int32_t q[kFractions][4];
};

WholeRowWeights MakeWholeRowWeights(const FixedRowWeights* sets) {
  WholeRowWeights table{};
  for (int i = 0; i < kFractions; ++i)
    for (int k = 0; k < 4; ++k) table.q[i][k] = FixedRowWeight(sets[i], k);
  return table;
}

// Little-endian loads (the host is, as the byte order of the sums below
// requires).
static_assert(std::endian::native == std::endian::little);

inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t LoadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The pass down the rows two bytes to a multiply, as the 32-bit halves of a
// 64-bit word: the sums of bytes (0, 4), (1, 5), (2, 6), (3, 7), (8, 10) and
// (9, 11) of the four tap rows, each times its Q12 weight. A word is the
// exact integer low + 2^32 high, so its products and sums are those of its
// halves. (A byte to a multiply, the kernel was held up by its multiplies:
// 60 a pixel on one multiplier.)
struct RowSums {
  uint64_t s[6] = {};
};

[[gnu::always_inline]] inline void AddRow(const uint8_t* row, int32_t q, RowSums& sums) {
  constexpr uint64_t kBytes = 0x000000FF000000FFull;
  const uint64_t w = LoadLE64(row);
  const uint64_t y = LoadLE32(row + 8);
  // Bytes 8 and 10 in bits 0 and 32, bytes 9 and 11 in bits 8 and 40.
  const uint64_t z = y | (y << 16);
  const uint64_t m = uint64_t(int64_t(q));
  sums.s[0] += (w & kBytes) * m;
  sums.s[1] += ((w >> 8) & kBytes) * m;
  sums.s[2] += ((w >> 16) & kBytes) * m;
  sums.s[3] += ((w >> 24) & kBytes) * m;
  sums.s[4] += (z & kBytes) * m;
  sums.s[5] += ((z >> 8) & kBytes) * m;
}

// The Q6 values of the 12 bytes, each plus 2^19: (m + 32) >> 6 of a middle
// sum m (Q12, within -2^18..2^21) plus (o + 4) >> 3 of an outer one o (Q9,
// within -2^15..0). Both halves of a word at once: with 2^24 + 32 and 2^21
// + 4 added to each half neither borrows from the other, and each half's
// shifted value, cut to the bits its own half gives, stays below 2^26, so
// the two words add up without a carry between the halves.
[[gnu::always_inline]] inline void RowValues(const RowSums& middle, const RowSums& outer, uint32_t (&v)[12]) {
  constexpr uint64_t kMiddleBias = ((uint64_t(1) << 24) + 32) * 0x100000001ull;
  constexpr uint64_t kOuterBias = ((uint64_t(1) << 21) + 4) * 0x100000001ull;
  constexpr uint64_t kMiddleBits = 0x03FFFFFF03FFFFFFull, kOuterBits = 0x1FFFFFFF1FFFFFFFull;
  // Written out: as a loop over the pairs the compiler kept the values in
  // memory.
  const auto pair = [&](int k, uint32_t& low, uint32_t& high) {
    const uint64_t s =
        (((middle.s[k] + kMiddleBias) >> 6) & kMiddleBits) + (((outer.s[k] + kOuterBias) >> 3) & kOuterBits);
    low = uint32_t(s);
    high = uint32_t(s >> 32);
  };
  pair(0, v[0], v[4]);
  pair(1, v[1], v[5]);
  pair(2, v[2], v[6]);
  pair(3, v[3], v[7]);
  pair(4, v[8], v[10]);
  pair(5, v[9], v[11]);
}

}  // namespace

const int16_t* FixedBicubicWeights() {
  static const WeightTable table = MakeWeights();
  return table.values;
}

const FixedRowWeights* FixedBicubicRowWeights() {
  static const RowWeightTable table = MakeRowWeights();
  return table.sets;
}

uint32_t SampleFixedRun_RGB24_Portable(const FixedSource& source, const FixedTapPosition* p, uint32_t n, bool swap,
                                       uint8_t* out, uint32_t* left) {
  // A copy of our own: the byte stores through out could otherwise alias the
  // caller's fields, which would then be read again for every pixel.
  const FixedSource src = source;
  const int16_t* weights = FixedBicubicWeights();
  static const WholeRowWeights kRowWeights = MakeWholeRowWeights(FixedBicubicRowWeights());
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i, out += 3) {
    if (i % 8 == 0) PrefetchFixedSource(src, p, i, n);
    const FixedTapPosition& e = p[i];
    if (e.fx & kFixedUnusable) {
      out[0] = out[1] = out[2] = 0;
      continue;
    }
    if (!FixedTapsInside(src, e)) {
      left[count++] = i;
      continue;
    }
    const uint8_t* r0 = src.data + uint64_t(e.y0) * src.stride + uint64_t(e.x0) * 3;
    const uint8_t* r1 = r0 + src.stride;
    const uint8_t* r2 = r1 + src.stride;
    const uint8_t* r3 = r2 + src.stride;
    const int32_t* wy = kRowWeights.q[e.fy & kFixedFractionMask];
    const int16_t* wx = weights + kFixedWeightStride * e.fx;
    // Down the rows: the 12 bytes of the 4 taps of each row, the middle rows
    // in Q12 and the outer ones in Q9, each rounded into Q6 (each plus
    // 2^18), and their sums (each plus 2^19).
    RowSums middle, outer;
    AddRow(r1, wy[1], middle);
    AddRow(r2, wy[2], middle);
    AddRow(r0, wy[0] >> 3, outer);
    AddRow(r3, wy[3] >> 3, outer);
    uint32_t v[12];
    RowValues(middle, outer, v);
    // Across the columns, into Q20, truncated and clamped. The weights add up
    // to 2^14, so the 2^19 of each value adds 2^33 to a sum, nothing mod
    // 2^32; the sum itself fits in 32 bits.
    const auto u0 = uint32_t(wx[0]), u1 = uint32_t(wx[1]), u2 = uint32_t(wx[2]), u3 = uint32_t(wx[3]);
    uint8_t c[3];
    for (int ch = 0; ch < 3; ++ch) {
      const auto sum = int32_t(u0 * v[ch] + u1 * v[3 + ch] + u2 * v[6 + ch] + u3 * v[9 + ch]);
      c[ch] = uint8_t(std::clamp(sum >> 20, 0, 255));
    }
    out[0] = c[swap ? 2 : 0];
    out[1] = c[1];
    out[2] = c[swap ? 0 : 2];
  }
  return count;
}
