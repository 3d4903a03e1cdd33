#pragma once
// Bicubic sampling of 24-bit RGB sources in 16-bit fixed point, for remaps
// that read a compact map of their positions (built once per coordinate map,
// see libs/optra/core/HLXCompactMap.h).
//
// A position is held as the top-left tap (x0, y0) of its 4 x 4 taps and the
// fractions of the position past the second tap in 1/1024 pixel. The tap
// weights of every fraction are precomputed: in Q14 across the columns (the
// four of a fraction add up to exactly 1.0, so an area of one value comes
// out as that value) and down the rows as below. The filter runs in two
// separable passes: down the 4 rows into Q6 values, then across the 4
// columns, truncated and clamped to 0..255 as the scalar samplers do.
//
// Down the rows the two middle taps (weights 0..1) take Q12 weights and the
// two outer ones (weights -0.148..0, together no less than -0.25) Q9
// weights, the four adding up to exactly 1.0 in Q12. A middle weight is
// held split into two signed bytes (q = 64 h + l, l in -32..31), an outer
// one is a single signed byte, so that the vector kernels multiply the
// source bytes as they are, without widening them: three byte
// multiply-adds for a pair of rows' values (middle high, middle low,
// outer). A Q6 value is
//   (M + 32) >> 6  +  (O + 4) >> 3,
// M the exact Q12 sum of the middle rows and O the exact Q9 sum of the
// outer ones. Before its truncation a result lies less than 0.8 of a step
// from the exact filter's value, whatever the source, so it truncates at
// most one step from the scalar sampler's. The arithmetic is integer
// throughout, so the portable, SSE4.1 and AVX2 kernels give the same bytes.
//
// Only taps wholly inside the image are sampled here; pixels near a border
// (and any the map marks) are handed back for the caller's exact sampler.
#include <cstdint>

// One output pixel of a compact map.
struct FixedTapPosition {
  int16_t x0;  // first tap column
  int16_t y0;  // first tap row
  uint16_t fx;  // fraction in x (0..1023), plus the flags below
  uint16_t fy;  // fraction in y (0..1023)
};
static_assert(sizeof(FixedTapPosition) == 8);

inline constexpr int kFixedFractionBits = 10;
inline constexpr uint16_t kFixedFractionMask = (1u << kFixedFractionBits) - 1;
// The pixel is unusable: it is written black.
inline constexpr uint16_t kFixedUnusable = 0x8000;
// The pixel needs the caller's exact sampler (a weight other than 1, or a
// position the compact form cannot hold).
inline constexpr uint16_t kFixedExact = 0x4000;

// The four Q14 column weights of every fraction, twice over (8 values per
// fraction, 16-byte aligned), so that one load gives a kernel what it needs.
const int16_t* FixedBicubicWeights();
inline constexpr int kFixedWeightStride = 8;

// The row weights of a fraction, as the byte pairs a multiply-add of two
// interleaved rows takes, each pair twice: the middle rows' (1, 2) Q12
// weights split as q = 64 h + l with l in -32..31 (h 0..64), as (h1 h2 h1
// h2) and (l1 l2 l1 l2), and the outer rows' (0, 3) Q9 weights as (o0 o3
// o0 o3), -76..0 each and together at least -128.
struct FixedRowWeights {
  int8_t h12[4], l12[4], o03[4];
  int8_t unused[4];
};
static_assert(sizeof(FixedRowWeights) == 16);
// Those of every fraction, 16-byte aligned.
const FixedRowWeights* FixedBicubicRowWeights();
// Row weight k (0..3) of a set, in Q12.
inline int32_t FixedRowWeight(const FixedRowWeights& w, int k) {
  if (k == 0 || k == 3) return 8 * int32_t(w.o03[k == 0 ? 0 : 1]);
  return 64 * int32_t(w.h12[k - 1]) + int32_t(w.l12[k - 1]);
}

// What the kernels read of a source image.
struct FixedSource {
  const uint8_t* data = nullptr;
  int32_t width = 0, height = 0;
  uint64_t stride = 0;  // at least 3 x width
};

// Samples a run of n output pixels into out (3 bytes each, channels 0 and 2
// exchanged when swap is set). Unusable pixels are written 0. The indices of
// pixels left to the caller (border or flagged) go to `left`, in order; their
// bytes in out are unspecified until the caller writes them. Returns how many
// were left.
using FixedRunSampler = uint32_t (*)(const FixedSource& src, const FixedTapPosition* p, uint32_t n, bool swap,
                                     uint8_t* out, uint32_t* left);

uint32_t SampleFixedRun_RGB24_Portable(const FixedSource& src, const FixedTapPosition* p, uint32_t n, bool swap,
                                       uint8_t* out, uint32_t* left);
// Call only on a processor with the instruction set.
uint32_t SampleFixedRun_RGB24_SSE41(const FixedSource& src, const FixedTapPosition* p, uint32_t n, bool swap,
                                    uint8_t* out, uint32_t* left);
uint32_t SampleFixedRun_RGB24_AVX2(const FixedSource& src, const FixedTapPosition* p, uint32_t n, bool swap,
                                   uint8_t* out, uint32_t* left);

// Whether the 16 taps of p lie inside the image and their rows can be read
// with 16-byte loads (the same test in every kernel): the taps' last row
// must not be the image's last, whose 16-byte loads could end past it; a
// row below it holds at least the 4 bytes a load reads beyond the taps.
inline bool FixedTapsInside(const FixedSource& s, const FixedTapPosition& p) {
  return p.fx <= kFixedFractionMask && uint32_t(int32_t(p.x0)) <= uint32_t(s.width - 4) &&
         uint32_t(int32_t(p.y0)) <= uint32_t(s.height - 5) && s.width >= 4 && s.height >= 5;
}

// The distances of the kernels' source hints (below).
inline constexpr uint32_t kFixedPrefetchAhead = 32;  // pixels to the tap rows asked for
inline constexpr uint32_t kFixedPrefetchBelowOf = 4;  // pixels to the one whose rows below are asked for
inline constexpr uint64_t kFixedPrefetchBelow[2] = {5, 7};  // those rows, from its first tap row

// Asks for the source rows the pixels of a run from i on will read, for
// the portable kernel to call once every eight pixels (hints only, whatever
// the positions hold): the tap rows of the pixel 32 ahead, and the lines
// two and four rows below the taps of the pixel 4 ahead, which the output
// rows two to four below read at about these columns where an output row
// moves the source by about a row (tiles walk 16 rows of 256 columns). On
// the 8K side-by-side remap the rows below take about a sixth off a frame.
// The vector kernels ask for the same lines, from the taps of their groups
// (HLXFixedBicubicGroups.inl).
// Forced inline: left to itself, the compiler dropped the hints, calls and
// all (a built kernel held no prefetch).
[[gnu::always_inline]] inline void PrefetchFixedSource(const FixedSource& s, const FixedTapPosition* p, uint32_t i,
                                                       uint32_t n) {
  auto rows = [&](const FixedTapPosition& q) {
    return reinterpret_cast<uintptr_t>(s.data) + uint64_t(uint16_t(q.y0)) * s.stride + uint64_t(uint16_t(q.x0)) * 3;
  };
  if (i + kFixedPrefetchAhead < n) {
    const uintptr_t base = rows(p[i + kFixedPrefetchAhead]);
    for (uint64_t k = 0; k < 4; ++k) __builtin_prefetch(reinterpret_cast<const void*>(base + k * s.stride), 0, 3);
  }
  if (i + kFixedPrefetchBelowOf < n) {
    const uintptr_t base = rows(p[i + kFixedPrefetchBelowOf]);
    for (const uint64_t below : kFixedPrefetchBelow)
      __builtin_prefetch(reinterpret_cast<const void*>(base + below * s.stride), 0, 3);
  }
}
