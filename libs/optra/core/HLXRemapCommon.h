#pragma once
// Pieces shared by the portable and the vector remap workers: the frame a
// worker sees, the point lookup of a row and the byte stores of each format.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libs/optra/core/HLXCompactMap.h"
#include "libs/optra/core/HLXRemapWorkers.h"
#include "libs/optra/sampling/HLXBicubic.h"

namespace hlx::optra::remap {

// What a worker fetches once per slice.
struct Frame {
  std::uint32_t width = 0;  // W, the lookup grid width
  std::uint32_t height = 0;  // H, output rows
  std::uint32_t layout = 0;
  CPackedImage* source = nullptr;
  CPackedImage* destination = nullptr;
  const HLXRemapPointSource* points = nullptr;

  // False when there is nothing a worker could do (no images or no lookup).
  bool Fetch(HLXOptraRemapTarget* target) {
    if (target == nullptr) return false;
    target->GetRemapOutputInfo(width, height, layout);
    source = target->GetRemapSourceImage();
    destination = target->GetRemapDestinationImage();
    points = target->GetRemapPointSource();
    return source != nullptr && destination != nullptr && points != nullptr && destination->GetData() != nullptr &&
           source->GetData() != nullptr;
  }
};

// The lookups of one output row: straight from a full map's row when the
// point source offers it, else through the point source.
struct RowLookup {
  const HLXRemapPointSource* points;
  const CoordMapElement* mapRow;
  std::uint32_t row;

  RowLookup(const HLXRemapPointSource* source, std::uint32_t y, std::uint32_t width)
      : points(source), mapRow(source->RemapMapRow(y, width)), row(y) {}

  // The point of column x; false when the pixel is not usable.
  bool operator()(std::uint32_t x, double& sx, double& sy, double& weight) const {
    if (mapRow != nullptr) {
      const CoordMapElement& e = mapRow[x];
      sx = e.x;
      sy = e.y;
      weight = e.weight;
      return weight > 0.0;
    }
    sx = 0.0;
    sy = 0.0;
    weight = 0.0;
    return points->RemapLookup(sx, sy, weight, x, row) && weight > 0.0;
  }
};

// Layouts whose output halves go to different places (the left half of a
// row and the right half are stacked), so a run of pixels must not cross
// the middle of the row.
inline bool LayoutSplitsRow(std::uint32_t layout) { return layout == 2 || layout == 3; }

// The pixels [x, x + count) of output row y, placed by the layout and cut
// to the destination: the first pixel's place and how many of them go
// there. Runs that straddle the middle under a splitting layout must be
// divided before (SplitAtMiddle).
inline bool PlaceRun(const Frame& f, std::uint32_t x, std::uint32_t y, std::uint32_t count, std::uint32_t& ox,
                     std::uint32_t& oy, std::uint32_t& fit) {
  if (!PlaceRemapPixel(f.layout, f.width, f.height, x, y, ox, oy)) return false;
  const CPackedImage& d = *f.destination;
  if (oy >= d.height || ox >= d.width) return false;
  fit = std::min(count, d.width - ox);
  return fit != 0;
}

// The length of the first part of the run [x, x + count) that stays in one
// half of the row.
inline std::uint32_t SplitAtMiddle(const Frame& f, std::uint32_t x, std::uint32_t count) {
  if (!LayoutSplitsRow(f.layout)) return count;
  const std::uint32_t middle = f.width / 2;
  if (x < middle && x + count > middle) return middle - x;
  return count;
}

inline void StoreLE16(std::uint8_t* p, std::uint32_t v) {
  const std::uint16_t w = static_cast<std::uint16_t>(v);
  std::memcpy(p, &w, sizeof w);
}

inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void StoreLE32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

// One RGB pixel, each value keeping its low 8 or 16 bits.
template <bool Sixteen>
inline void StoreRGB(std::uint8_t* p, std::uint32_t c0, std::uint32_t c1, std::uint32_t c2) {
  if constexpr (Sixteen) {
    StoreLE16(p, c0);
    StoreLE16(p + 2, c1);
    StoreLE16(p + 4, c2);
  } else {
    p[0] = static_cast<std::uint8_t>(c0);
    p[1] = static_cast<std::uint8_t>(c1);
    p[2] = static_cast<std::uint8_t>(c2);
  }
}

// The 4:2:2 stores of pixel x of a destination row (YUY2 and v216 address
// whole pixels; v210 ORs its two fields into the pixel's group of six).
inline void StoreYUY2(std::uint8_t* row, std::uint32_t x, std::int32_t y, std::int32_t c) {
  row[2 * std::uint64_t(x)] = static_cast<std::uint8_t>(y);
  row[2 * std::uint64_t(x) + 1] = static_cast<std::uint8_t>(c + 128);
}

inline void StoreV216(std::uint8_t* row, std::uint32_t x, std::int32_t y, std::int32_t c) {
  StoreLE16(row + 4 * std::uint64_t(x), static_cast<std::uint32_t>(c + 32768));
  StoreLE16(row + 4 * std::uint64_t(x) + 2, static_cast<std::uint32_t>(y));
}

// Word and bit position of a v210 field for i = x mod 6.
struct V210Field {
  std::uint8_t word, shift;
};
inline constexpr V210Field kV210Chroma[6] = {{0, 0}, {0, 20}, {1, 10}, {2, 0}, {2, 20}, {3, 10}};
inline constexpr V210Field kV210Luma[6] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};

inline void OrV210Field(std::uint8_t* group, V210Field f, std::uint32_t value) {
  std::uint8_t* p = group + 4 * f.word;
  StoreLE32(p, (LoadLE32(p) | ((value & 0x3FFu) << f.shift)) & 0x3FFFFFFFu);
}

inline void StoreV210(std::uint8_t* row, std::uint32_t x, std::int32_t y, std::int32_t c) {
  std::uint8_t* group = row + 16 * std::uint64_t(x / 6);
  OrV210Field(group, kV210Chroma[x % 6], static_cast<std::uint32_t>(c + 512));
  OrV210Field(group, kV210Luma[x % 6], static_cast<std::uint32_t>(y));
}

// Whether pixel x of a destination row lies inside the destination's
// buffer for the format (the v210 group of six must fit in the stride).
inline bool Fits422(const CPackedImage& d, std::uint32_t format, std::uint32_t x) {
  if (x >= d.width) return false;
  if (format == ePackedPixelFormat_v210) return 16 * std::uint64_t(x / 6 + 1) <= d.GetStride();
  return true;
}

inline std::uint8_t* DestinationRow(CPackedImage& d, std::uint32_t y) {
  return static_cast<std::uint8_t*>(d.GetData()) + std::uint64_t(y - d.firstRow) * d.GetStride();
}

// What the fixed-point kernels read of a 24-bit source.
inline FixedSource FixedSourceOf(const CPackedImage& s) {
  const ImageBuffer& b = s.buffer;
  FixedSource fs;
  // A source the kernels cannot address safely (rows shorter than their
  // pixels, or sizes past 32 bits) leaves every pixel to the exact sampler.
  if (b.data == nullptr || b.stride < std::uint64_t(b.width) * 3 || b.width > 0x7FFFFFFF || b.height > 0x7FFFFFFF)
    return fs;
  fs.data = static_cast<const std::uint8_t*>(b.data);
  fs.width = static_cast<std::int32_t>(b.width);
  fs.height = static_cast<std::int32_t>(b.height);
  fs.stride = b.stride;
  return fs;
}

// Output tiles of 24-bit RGB: the rows of a slice go in bands, and each
// band column by column, so that the source rows a tile reads are still in
// the cache for the next output row of the band.
inline constexpr std::uint32_t kFixedTileRows = 16;
inline constexpr std::uint32_t kFixedTileColumns = 256;

// The full elements of a run of output pixels (index 0 the run's first
// column): a row of them, or those the compact form keeps.
struct RunElements {
  const CoordMapElement* row = nullptr;
  const HLXCompactMap* compact = nullptr;
  std::uint32_t y = 0, begin = 0;

  const CoordMapElement& operator[](std::uint32_t i) const {
    return row != nullptr ? row[i] : compact->KeptElement(y, begin + i);
  }
};

// The positions and the full elements of a run of output pixels, both from
// the run's first column.
struct RunPoints {
  const FixedTapPosition* positions;
  RunElements elements;
};

// The points of the columns [begin, end) of output row y: the positions
// the compact form the point source offers keeps, or rebuilt from it into
// positions[0, end - begin), or derived there from the point source's
// full-map row or its lookups (into lookedUp[0, end - begin)), so that a
// frame comes out the same whichever way its points are had (AVX2 rebuilds
// them with its own instructions). The full elements, those the pixels
// left by the kernel are sampled from, are the full-map row where there is
// one, else the compact form's own when it keeps them for this source.
inline RunPoints FixedPositions(const Frame& f, const FixedSource& source, std::uint32_t y, std::uint32_t begin,
                                std::uint32_t end, CoordMapElement* lookedUp, FixedTapPosition* positions,
                                bool avx2) {
  const HLXCompactMap* compactMap = f.points->RemapCompactMap(y, f.width);
  const CoordMapElement* full = f.points->RemapMapRow(y, f.width);
  if (compactMap != nullptr && (full != nullptr || compactMap->KeepsElementsFor(source))) {
    const RunElements elements = full != nullptr ? RunElements{full + begin} : RunElements{nullptr, compactMap, y, begin};
    if (const FixedTapPosition* kept = compactMap->KeptPositions(y)) return RunPoints{kept + begin, elements};
    if (avx2)
      compactMap->DecodeRunAVX2(y, begin, end - begin, positions);
    else
      compactMap->DecodeRun(y, begin, end - begin, positions);
    return RunPoints{positions, elements};
  }
  if (full == nullptr) {
    const RowLookup lookup(f.points, y, f.width);
    for (std::uint32_t x = begin; x < end; ++x) {
      CoordMapElement& e = lookedUp[x - begin];
      if (!lookup(x, e.x, e.y, e.weight)) e = kOutsideElement;
    }
  } else {
    lookedUp = nullptr;
  }
  const CoordMapElement* row = lookedUp != nullptr ? lookedUp : full + begin;
  for (std::uint32_t i = 0; i < end - begin; ++i) positions[i] = CompactElement(row[i]);
  return RunPoints{positions, RunElements{row}};
}

// Asks for the kept positions of the columns [begin, end) of output row y,
// where the compact form keeps them (hints only). A tile row reads 2 KB of
// them, a row of the map apart from the last: the processor's own
// prefetcher finds each short run too late, and the kernel waited on the
// run's first lines.
inline void PrefetchKeptPositions(const Frame& f, std::uint32_t y, std::uint32_t begin, std::uint32_t end) {
  const HLXCompactMap* compactMap = f.points->RemapCompactMap(y, f.width);
  const FixedTapPosition* kept = compactMap != nullptr ? compactMap->KeptPositions(y) : nullptr;
  if (kept == nullptr) return;
  const auto* from = reinterpret_cast<const char*>(kept + begin);
  const auto* to = reinterpret_cast<const char*>(kept + end);
  for (const char* line = from; line < to; line += 64) __builtin_prefetch(line, 0, 3);
}

// 24-bit RGB, the columns [begin, end) of one output row from their
// positions and full elements (both from index 0): its runs sampled by the
// fixed-point kernel of the instruction set; the pixels the kernel leaves
// (near the source's borders or marked) take the scalar sampler and the
// weight in double precision, as the portable worker always did.
template <bool Swap>
void SampleFixedSegment(const Frame& f, const FixedSource& source, std::uint32_t y, std::uint32_t begin,
                        std::uint32_t end, const FixedTapPosition* compact, const RunElements& full,
                        FixedRunSampler sampler, std::uint32_t* left) {
  const auto& src = static_cast<const CPackedImage_8bitRGB&>(*f.source);
  for (std::uint32_t x = begin; x < end;) {
    const std::uint32_t run = SplitAtMiddle(f, x, end - x);
    std::uint32_t ox, oy, fit;
    if (PlaceRun(f, x, y, run, ox, oy, fit)) {
      std::uint8_t* out = DestinationRow(*f.destination, oy) + std::uint64_t(ox) * 3;
      const std::uint32_t n = sampler(source, compact + (x - begin), fit, Swap, out, left);
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = left[i];
        const CoordMapElement& e = full[x - begin + j];
        std::uint32_t c[3] = {0, 0, 0};
        if (e.weight > 0.0) {
          if constexpr (Swap)
            SampleBicubic_8bitRGBSwap(src, e.x, e.y, &c[0], &c[1], &c[2]);
          else
            SampleBicubic_8bitRGB(src, e.x, e.y, &c[0], &c[1], &c[2]);
          for (auto& v : c) v = static_cast<std::uint32_t>(std::trunc(double(v) * e.weight));
        }
        StoreRGB<false>(out + std::uint64_t(j) * 3, c[0], c[1], c[2]);
      }
    }
    x += run;
  }
}

// The scratch of a 24-bit RGB worker: the positions (and, where the point
// source gives them by lookups only, the looked-up points) of one tile row,
// and the indices the kernel leaves.
struct FixedRowScratch {
  std::vector<FixedTapPosition> positions;
  std::vector<CoordMapElement> lookedUp;
  std::vector<std::uint32_t> left;
  FixedRowScratch() : positions(kFixedTileColumns), lookedUp(kFixedTileColumns), left(kFixedTileColumns) {}
};

// `avx2`: the worker runs at the AVX2 level.
template <bool Swap>
void RemapSliceFixedRGB24(const Frame& f, std::uint32_t first, std::uint32_t end, FixedRunSampler sampler,
                          bool avx2) {
  const FixedSource source = FixedSourceOf(*f.source);
  FixedRowScratch scratch;
  // Under layout 3 odd rows are not written.
  const std::uint32_t rowStep = f.layout == 3 ? 2 : 1;
  if (f.layout == 3 && first % 2 != 0) ++first;
  for (std::uint32_t band = first; band < end; band += kFixedTileRows) {
    const std::uint32_t bandEnd = std::min(end, band + kFixedTileRows);
    for (std::uint32_t x = 0; x < f.width; x += kFixedTileColumns) {
      const std::uint32_t xEnd = std::min(f.width, x + kFixedTileColumns);
      for (std::uint32_t y = band; y < bandEnd; y += rowStep) {
        // The kept positions of the tile's next row (or the next tile's
        // first), asked for a row ahead.
        if (y + rowStep < bandEnd)
          PrefetchKeptPositions(f, y + rowStep, x, xEnd);
        else if (xEnd < f.width)
          PrefetchKeptPositions(f, band, xEnd, std::min(f.width, xEnd + kFixedTileColumns));
        const RunPoints points =
            FixedPositions(f, source, y, x, xEnd, scratch.lookedUp.data(), scratch.positions.data(), avx2);
        SampleFixedSegment<Swap>(f, source, y, x, xEnd, points.positions, points.elements, sampler,
                                 scratch.left.data());
      }
    }
  }
}

}  // namespace hlx::optra::remap
