// The vector remap workers: lookups stay per pixel, the source is sampled
// for G output pixels at once by the group sampler of the instruction set,
// and each group is weighted in single precision and stored as a block.
// Included by the file compiled for that instruction set, which defines
// the samplers' names.
//
// Lanes past the output width are not looked up and not stored, and a group
// that straddles the middle of a row whose halves the layout places apart is
// stored in two parts, so every pixel lands where the portable worker puts
// it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "libs/optra/core/HLXRemapCommon.h"
#include "libs/optra/sampling/HLXBicubic.h"
#include "libs/optra/sampling/HLXWeighted422.h"

namespace hlx::optra::remap {
namespace {

// Unusable lanes take the position of the first usable one: their results
// are dropped all the same, and the group's taps stay close together, which
// lets the sampler read whole rows of taps instead of single pixels.
template <int G>
void SpreadUsablePosition(const bool (&use)[G], float (&sx)[G], float (&sy)[G]) {
  int first = 0;
  while (!use[first]) ++first;
  for (int j = 0; j < G; ++j) {
    if (!use[j]) {
      sx[j] = sx[first];
      sy[j] = sy[first];
    }
  }
}

// The lookups of a group starting at x: single-precision positions and
// weights, and which lanes are usable. Unusable lanes have weight 0 and
// their samples are dropped. False when no lane is usable.
template <int G>
bool LookupGroup(const RowLookup& lookup, std::uint32_t x, std::uint32_t lanes, float (&sx)[G], float (&sy)[G],
                 float (&w)[G], bool (&use)[G]) {
  bool any = false;
  if (lookup.mapRow != nullptr && lanes == G) {
    // A whole group straight from the map's row.
    const CoordMapElement* e = lookup.mapRow + x;
    for (int j = 0; j < G; ++j) {
      use[j] = e[j].weight > 0.0;
      sx[j] = use[j] ? static_cast<float>(e[j].x) : 0.5f;
      sy[j] = use[j] ? static_cast<float>(e[j].y) : 0.5f;
      w[j] = use[j] ? static_cast<float>(e[j].weight) : 0.0f;
      any |= use[j];
    }
    if (any) SpreadUsablePosition(use, sx, sy);
    return any;
  }
  for (int j = 0; j < G; ++j) {
    double px, py, weight;
    use[j] = static_cast<std::uint32_t>(j) < lanes && lookup(x + j, px, py, weight);
    if (use[j]) {
      sx[j] = static_cast<float>(px);
      sy[j] = static_cast<float>(py);
      w[j] = static_cast<float>(weight);
      any = true;
    } else {
      sx[j] = 0.5f;
      sy[j] = 0.5f;
      w[j] = 0.0f;
    }
  }
  if (any) SpreadUsablePosition(use, sx, sy);
  return any;
}

// 24-bit RGB rows go through the fixed-point kernel `fixed` (the same
// bytes at every level); 48-bit RGB takes the group samplers.
template <int G, typename Image, bool Sixteen, bool Swap,
          void (*Sample)(const Image&, const float*, const float*, float*, float*, float*)>
void RemapRGBGroups(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end,
                    FixedRunSampler fixed = nullptr) {
  Frame f;
  if (!f.Fetch(target)) return;
  const auto& src = static_cast<const Image&>(*f.source);
  constexpr std::uint32_t kPixelBytes = Sixteen ? 6 : 3;
  end = std::min(end, f.height);
  if (fixed != nullptr) {
    // Groups of 8 are the AVX2 level.
    RemapSliceFixedRGB24<Swap>(f, first, end, fixed, G == 8);
    return;
  }
  for (std::uint32_t y = first; y < end; ++y) {
    // Under layout 3 odd rows are not written: no need to look them up.
    if (f.layout == 3 && y % 2 != 0) continue;
    const RowLookup lookup(f.points, y, f.width);
    for (std::uint32_t x = 0; x < f.width; x += G) {
      const std::uint32_t lanes = std::min<std::uint32_t>(G, f.width - x);
      alignas(32) float sx[G], sy[G], w[G];
      alignas(32) float c[3][G];
      bool use[G];
      std::uint32_t values[3][G];
      if (LookupGroup<G>(lookup, x, lanes, sx, sy, w, use)) {
        Sample(src, sx, sy, c[0], c[1], c[2]);
        // Unusable lanes have weight 0, which clears their values.
        for (int k = 0; k < 3; ++k)
          for (int j = 0; j < G; ++j)
            values[k][j] = static_cast<std::uint32_t>(static_cast<std::int32_t>(c[k][j] * w[j]));
      } else {
        for (auto& channel : values) std::fill(std::begin(channel), std::end(channel), 0u);
      }
      // Store the group in runs that each stay in one half of the row.
      for (std::uint32_t j = 0; j < lanes;) {
        const std::uint32_t run = SplitAtMiddle(f, x + j, lanes - j);
        std::uint32_t ox, oy, fit;
        if (PlaceRun(f, x + j, y, run, ox, oy, fit)) {
          std::uint8_t* out = DestinationRow(*f.destination, oy) + std::uint64_t(ox) * kPixelBytes;
          for (std::uint32_t k = 0; k < fit; ++k, out += kPixelBytes) {
            const std::uint32_t lane = j + k;
            if constexpr (Swap)
              StoreRGB<Sixteen>(out, values[2][lane], values[1][lane], values[0][lane]);
            else
              StoreRGB<Sixteen>(out, values[0][lane], values[1][lane], values[2][lane]);
          }
        }
        j += run;
      }
    }
  }
}

// YUY2 and v216: lane j of a group at x asks for parity (x + j) mod 2.
template <int G, typename Image, std::uint32_t Format>
void Remap422Groups(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end,
                    void (*sample)(const Image&, const float*, const float*, const std::uint32_t*, bool, float*,
                                   float*)) {
  Frame f;
  if (!f.Fetch(target)) return;
  const auto& src = static_cast<const Image&>(*f.source);
  CPackedImage& dst = *f.destination;
  const bool fullWidth = f.layout == 100 || f.layout == 101;
  const std::int32_t black = BlackLuma422(src);
  const std::uint32_t width = std::min(f.width, dst.width);
  end = std::min({end, f.height, dst.height});
  alignas(32) std::uint32_t parity[G];
  for (int j = 0; j < G; ++j) parity[j] = static_cast<std::uint32_t>(j % 2);
  for (std::uint32_t y = first; y < end; ++y) {
    const RowLookup lookup(f.points, y, f.width);
    std::uint8_t* row = DestinationRow(dst, y);
    for (std::uint32_t x = 0; x < width; x += G) {
      const std::uint32_t lanes = std::min<std::uint32_t>(G, width - x);
      alignas(32) float sx[G], sy[G], w[G], ly[G], lc[G];
      bool use[G];
      std::int32_t luma[G] = {}, chroma[G] = {};
      if (LookupGroup<G>(lookup, x, lanes, sx, sy, w, use)) {
        sample(src, sx, sy, parity, fullWidth, ly, lc);
        for (int j = 0; j < G; ++j) {
          if (!use[j]) continue;
          luma[j] = WeightedLuma422(ly[j], w[j], black);
          chroma[j] = WeightedChroma422(static_cast<std::int32_t>(lc[j]), luma[j], black);
        }
      }
      for (std::uint32_t j = 0; j < lanes; ++j) {
        if constexpr (Format == ePackedPixelFormat_YUY2)
          StoreYUY2(row, x + j, luma[j], chroma[j]);
        else
          StoreV216(row, x + j, luma[j], chroma[j]);
      }
    }
  }
}

// The YUY2 group samplers take their parities from the lane numbers.
template <void (*Sampler)(const CPackedImage_YUY2&, const float*, const float*, float*, float*)>
void SampleYUY2WithParity(const CPackedImage_YUY2& src, const float* sx, const float* sy, const std::uint32_t*,
                          bool, float* y, float* c) {
  Sampler(src, sx, sy, y, c);
}

}  // namespace
}  // namespace hlx::optra::remap
