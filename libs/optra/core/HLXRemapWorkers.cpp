// The portable remap workers, the layout placement and the worker choice.
#include "libs/optra/core/HLXRemapWorkers.h"

#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

#include "libs/optra/core/HLXRemapCommon.h"
#include "libs/optra/sampling/HLXBicubic.h"
#include "libs/optra/sampling/HLXWeighted422.h"

namespace hlx::optra {

namespace {

// Remaps ranges of output rows in portable code and picks the worker that a run uses.
// SelectRemapWorker turns the two flags below and the target's formats into a function pointer, or
// null for a format it does not know. The portable entry points instantiate one of two templates,
// which fetch the frame, look up the source point of an output pixel, sample it, apply the weight
// and store the result. RGB pixels are placed by PlaceRemapPixel, while 4:2:2 pixels stay at their
// own column and row. Both flags start false, so portable workers are chosen until
// SetOptraSIMDFlags says otherwise.
std::atomic<bool> g_avx2Usable{false};
std::atomic<bool> g_sse41Usable{false};

using remap::Frame;
using remap::RowLookup;

// Scalar RGB: the scalar sampler, the weight applied in double precision.
template <typename Image, bool Sixteen, void (*Sample)(const Image&, double, double, std::uint32_t*,
                                                       std::uint32_t*, std::uint32_t*)>
void RemapRGBPortable(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  Frame f;
  if (!f.Fetch(target)) return;
  // The cast is unchecked: the source has to be of the image type this instance was chosen for.
  const auto& src = static_cast<const Image&>(*f.source);
  constexpr std::uint32_t kPixelBytes = Sixteen ? 6 : 3;
  end = std::min(end, f.height);
  // Both 24-bit instances leave through this branch, which works in tiles and samples runs in
  // fixed point; the pixel loop below serves the 16-bit one.
  if constexpr (std::is_same_v<Image, CPackedImage_8bitRGB>) {
    // Which sampler was given, told by the template arguments' identity: a
    // comparison of the two addresses is no constant expression once the
    // undefined-behaviour checks are compiled in.
    using Given = std::integral_constant<decltype(Sample), Sample>;
    using Swapping = std::integral_constant<decltype(Sample), &SampleBicubic_8bitRGBSwap>;
    remap::RemapSliceFixedRGB24<std::is_same_v<Given, Swapping>>(f, first, end, SampleFixedRun_RGB24_Portable, false);
    return;
  }
  for (std::uint32_t y = first; y < end; ++y) {
    const RowLookup lookup(f.points, y, f.width);
    for (std::uint32_t x = 0; x < f.width; ++x) {
      std::uint32_t ox, oy, fit;
      // Nothing is stored for a pixel the layout drops, such as an odd row under layout 3, or one
      // that lands outside the destination.
      if (!remap::PlaceRun(f, x, y, 1, ox, oy, fit)) continue;
      // A pixel without a usable point is still written, as black, so nothing of an earlier frame
      // shows through.
      std::uint32_t c[3] = {0, 0, 0};
      double sx, sy, weight;
      if (lookup(x, sx, sy, weight)) {
        Sample(src, sx, sy, &c[0], &c[1], &c[2]);
        // The product is cut, not rounded: 255 at weight 0.5 is 127.5 and becomes 127.
        for (auto& v : c) v = static_cast<std::uint32_t>(std::trunc(double(v) * weight));
      }
      remap::StoreRGB<Sixteen>(remap::DestinationRow(*f.destination, oy) + std::uint64_t(ox) * kPixelBytes, c[0],
                               c[1], c[2]);
    }
  }
}

// Scalar 4:2:2: every output pixel at (x, y) whatever the layout.
template <typename Image, std::uint32_t Format>
void Remap422Portable(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  Frame f;
  if (!f.Fetch(target)) return;
  const auto& src = static_cast<const Image&>(*f.source);
  CPackedImage& dst = *f.destination;
  const bool fullWidth = f.layout == 100 || f.layout == 101;
  const std::int32_t black = BlackLuma422(src);
  // Rows are not moved by the layout here, so clipping to the destination's height is enough to
  // keep the row pointer inside it.
  end = std::min({end, f.height, dst.height});
  for (std::uint32_t y = first; y < end; ++y) {
    const RowLookup lookup(f.points, y, f.width);
    std::uint8_t* row = remap::DestinationRow(dst, y);
    for (std::uint32_t x = 0; x < f.width; ++x) {
      // Once one column does not fit, no later one does, so the row ends. A v210 stride of 32
      // bytes holds two groups of six: column 11 fits, while column 12 would need 48.
      if (!remap::Fits422(dst, Format, x)) break;
      // Chroma is signed around zero until it is stored; the 0 of an unusable pixel becomes the
      // neutral 128, 512 or 32768 of its format.
      std::int32_t luma = 0, chroma = 0;
      double sx, sy, weight;
      if (lookup(x, sx, sy, weight)) {
        std::int32_t sampledY = 0, sampledC = 0;
        // The parity of the column goes to the sampler because in 4:2:2 neighbouring pixels carry
        // different chroma components.
        if constexpr (Format == ePackedPixelFormat_YUY2)
          SampleBicubic_YUY2(src, sx, sy, x % 2, &sampledY, &sampledC);
        else if constexpr (Format == ePackedPixelFormat_v210)
          SampleBicubic_v210(src, sx, sy, x % 2, &sampledY, &sampledC);
        else
          SampleBicubic_v216(src, sx, sy, x % 2, fullWidth, &sampledY, &sampledC);
        // Luma has to come first, since the chroma weighting takes the weighted luma as input.
        luma = WeightedLuma422(sampledY, weight, black);
        chroma = WeightedChroma422(sampledC, luma, black);
      }
      // StoreV210 ORs its fields into the words already there, so a v210 destination must be
      // cleared before it is remapped into. The other two stores overwrite.
      if constexpr (Format == ePackedPixelFormat_YUY2)
        remap::StoreYUY2(row, x, luma, chroma);
      else if constexpr (Format == ePackedPixelFormat_v210)
        remap::StoreV210(row, x, luma, chroma);
      else
        remap::StoreV216(row, x, luma, chroma);
    }
  }
}

}  // namespace

// The values are taken as given, with no processor test here. HLXOptraQueueThread::Run picks its
// worker once at the start, so a change does not affect a run whose worker is already chosen.
void SetOptraSIMDFlags(bool avx2Usable, bool sse41Usable) {
  g_avx2Usable.store(avx2Usable);
  g_sse41Usable.store(sse41Usable);
}
bool GetOptraSIMDFlagAVX2() { return g_avx2Usable.load(); }
bool GetOptraSIMDFlagSSE4_1() { return g_sse41Usable.load(); }

// On false, ox and oy are left as they were and must not be used. The result is not checked
// against the destination's size; PlaceRun does that.
bool PlaceRemapPixel(std::uint32_t layout, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                     std::uint32_t y, std::uint32_t& ox, std::uint32_t& oy) {
  if (x >= width || y >= height) return false;
  switch (layout) {
    case 1: case 4: case 5: case 6: case 100: case 102: case 103: case 104: case 105:
      ox = x;
      oy = y;
      return true;
    case 2:  // halves stacked, each centred in a W x 2H destination
      // With a width of 1920 and a height of 1080, columns 0 to 959 go to 480 to 1439 of the same
      // row, and columns 960 to 1919 go to the same places 1080 rows lower.
      if (x < width / 2) {
        ox = x + width / 4;
        oy = y;
      } else {
        ox = x - width / 4;
        oy = y + height;
      }
      return true;
    case 3:  // the same with every other row, in a W x H destination
      // At a height of 1080, row 2 puts its left half in row 1 and its right half in row 541.
      if (y % 2 != 0) return false;
      if (x < width / 2) {
        ox = x + width / 4;
        oy = y / 2;
      } else {
        ox = x - width / 4;
        oy = y / 2 + height / 2;
      }
      return true;
    case 101:  // the row centred in a 2W-wide destination
      // At a width of 1920, columns 0 to 1919 land at 960 to 2879 of 3840.
      ox = x + width / 2;
      oy = y;
      return true;
    default:
      return false;
  }
}

// These entry points fix the template arguments behind one common signature, so that the tables in
// SelectRemapWorkerFor can hold them. The rows are [first, end), and an end past the frame is
// clipped.
void RemapSlice_8bitRGB(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  RemapRGBPortable<CPackedImage_8bitRGB, false, SampleBicubic_8bitRGB>(target, first, end);
}
void RemapSlice_8bitRGBSwap(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  RemapRGBPortable<CPackedImage_8bitRGB, false, SampleBicubic_8bitRGBSwap>(target, first, end);
}
void RemapSlice_16bitRGB(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  RemapRGBPortable<CPackedImage_16bitRGB, true, SampleBicubic_16bitRGB>(target, first, end);
}
void RemapSlice_YUY2(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  Remap422Portable<CPackedImage_YUY2, ePackedPixelFormat_YUY2>(target, first, end);
}
void RemapSlice_v210(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  Remap422Portable<CPackedImage_v210, ePackedPixelFormat_v210>(target, first, end);
}
void RemapSlice_v216(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end) {
  Remap422Portable<CPackedImage_v216, ePackedPixelFormat_v216>(target, first, end);
}

// The caller vouches that the processor can run the level it names; nothing is tested here.
RemapWorker SelectRemapWorkerFor(std::uint32_t format, std::uint32_t subFormat, RemapInstructionSet level) {
  // One row per input format: portable, SSE4.1, AVX2.
  struct Row {
    RemapWorker workers[3];
  };
  static constexpr Row kRGB24{{RemapSlice_8bitRGB, RemapSlice_8bitRGB_SSE4_1, RemapSlice_8bitRGB_AVX2}};
  static constexpr Row kBGR24{
      {RemapSlice_8bitRGBSwap, RemapSlice_8bitRGBSwap_SSE4_1, RemapSlice_8bitRGBSwap_AVX2}};
  static constexpr Row kRGB48{{RemapSlice_16bitRGB, RemapSlice_16bitRGB_SSE4_1, RemapSlice_16bitRGB_AVX2}};
  static constexpr Row kYUY2{{RemapSlice_YUY2, RemapSlice_YUY2_SSE4_1, RemapSlice_YUY2_AVX2}};
  // v210 uses the portable worker at all three levels.
  static constexpr Row kV210{{RemapSlice_v210, RemapSlice_v210, RemapSlice_v210}};
  static constexpr Row kV216{{RemapSlice_v216, RemapSlice_v216_SSE4_1, RemapSlice_v216_AVX2}};
  const Row* row = nullptr;
  switch (format) {
    // The sub-format matters for RGB24 alone, where 8 selects the swapping workers.
    case ePackedPixelFormat_RGB24: row = subFormat == 8 ? &kBGR24 : &kRGB24; break;
    case ePackedPixelFormat_RGB48: row = &kRGB48; break;
    case ePackedPixelFormat_YUY2: row = &kYUY2; break;
    case ePackedPixelFormat_v210: row = &kV210; break;
    case ePackedPixelFormat_v216: row = &kV216; break;
    default: return nullptr;
  }
  // The level is used directly as an index, so the order within a Row has to follow the values of
  // RemapInstructionSet.
  return row->workers[static_cast<int>(level)];
}

RemapWorker SelectRemapWorker(const HLXOptraRemapTarget& target) {
  // AVX2 wins when both flags are set.
  const RemapInstructionSet level = g_avx2Usable.load()    ? RemapInstructionSet::kAVX2
                                    : g_sse41Usable.load() ? RemapInstructionSet::kSSE4_1
                                                           : RemapInstructionSet::kPortable;
  return SelectRemapWorkerFor(target.GetRemapInputFormat(), target.GetRemapInputSubFormat(), level);
}

}  // namespace hlx::optra
