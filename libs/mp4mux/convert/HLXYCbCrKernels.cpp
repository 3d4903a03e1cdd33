/*
 * Converts RGB rows to NV12 or planar 4:4:4 YCbCr one pixel at a time, and so defines the bytes
 * the vector kernels have to reproduce. MakeYCbCrCoefficients settles matrix, ranges and bit
 * depths once; after that each pixel goes through ToYCbCr for normalised floats and Quantise for
 * clamped integers. The column forms do the work and the row forms start them at column 0, so a
 * vector kernel can hand over the columns left at the end of a row.
 */
#include "libs/mp4mux/convert/HLXYCbCrKernels.h"

#include <cstring>

YCbCrCoefficients MakeYCbCrCoefficients(uint32_t matrix, bool rgbFullRange, bool ycbcrFullRange,
                                        int inputBits, int outputBits) {
  YCbCrCoefficients k{};
  // Kg is stored, not derived from the other two.
  if (matrix == 2) {
    k.kr = 0.2627f;
    k.kg = 0.678f;
    k.kb = 0.0593f;
  } else {
    k.kr = 0.2126f;
    k.kg = 0.7152f;
    k.kb = 0.0722f;
  }
  // These divisors bring chroma to -0.5 to 0.5: for pure blue Y equals kb, so Cb = (1 - kb) x 0.5
  // / (1 - kb) = 0.5.
  k.cbDivisor = 1.0f - k.kb;
  k.crDivisor = 1.0f - k.kr;
  if (inputBits == 16) {
    k.inputOffset = rgbFullRange ? 0 : 4096;
    // The 16-bit limits are the 8-bit ones times 256: 16 x 256 = 4096 and 219 x 256 = 56064.
    k.inputDivisor = rgbFullRange ? 65535.0f : 56064.0f;
  } else {
    k.inputOffset = rgbFullRange ? 0 : 16;
    k.inputDivisor = rgbFullRange ? 255.0f : 219.0f;
  }
  // Full-range chroma scales by 254 and 1022, not 255 and 1023.
  if (outputBits == 10) {
    k.lumaScale = ycbcrFullRange ? 1023.0f : 876.0f;
    k.lumaOffset = ycbcrFullRange ? 0.0f : 64.0f;
    k.chromaScale = ycbcrFullRange ? 1022.0f : 896.0f;
    k.chromaOffset = 512.0f;
    k.maximum = 1023;
  } else {
    k.lumaScale = ycbcrFullRange ? 255.0f : 219.0f;
    k.lumaOffset = ycbcrFullRange ? 0.0f : 16.0f;
    // With 254 the extremes land on 0.5 x 254 + 128 = 255 and -0.5 x 254 + 128 = 1, evenly about
    // 128; 255 would push the upper one past the maximum.
    k.chromaScale = ycbcrFullRange ? 254.0f : 224.0f;
    k.chromaOffset = 128.0f;
    k.maximum = 255;
  }
  return k;
}

namespace {

struct Pixel {
  float y, cb, cr;
};

Pixel ToYCbCr(const YCbCrCoefficients& k, int32_t r, int32_t g, int32_t b) {
  const float rn = float(r - k.inputOffset) / k.inputDivisor;
  const float gn = float(g - k.inputOffset) / k.inputDivisor;
  const float bn = float(b - k.inputOffset) / k.inputDivisor;
  Pixel p;
  // Float addition depends on its order, so regrouping these terms can change the last bit and
  // break the equality with the vector kernels.
  p.y = k.kg * gn + k.kr * rn + k.kb * bn;
  p.cb = (bn - p.y) * 0.5f / k.cbDivisor;
  p.cr = (rn - p.y) * 0.5f / k.crDivisor;
  return p;
}

int32_t Quantise(float value, float scale, float offset, int32_t maximum) {
  // The cast drops the fraction, so the added half rounds: video-range white gives 219 + 16 + 0.5
  // = 235.5, stored as 235. Video-range input outside its nominal limits is not clamped earlier,
  // which leaves the bounds to the two checks below.
  const int32_t q = int32_t(value * scale + offset + 0.5f);
  if (q < 0) return 0;
  return q > maximum ? maximum : q;
}

uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  // Copying bytes avoids an unaligned access, since a pitch may be odd; the word is in the
  // machine's own byte order.
  std::memcpy(&v, p, 2);
  return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

void YCbCrValues8_Scalar(const YCbCrCoefficients& k, const uint8_t* rgb, size_t n, YCbCrValues* out) {
  for (size_t i = 0; i < n; ++i, rgb += 3) {
    const Pixel p = ToYCbCr(k, rgb[0], rgb[1], rgb[2]);
    out[i] = {p.y, p.cb, p.cr};
  }
}

void ConvertNV12Columns_Scalar(const NV12Rows& rows, uint64_t firstColumn) {
  const YCbCrCoefficients& k = rows.k;
  // Chroma starts at the pair of beginRow, whereas source and luma are addressed from row 0 of
  // their planes. With beginRow 4, luma goes to rows 4 and 5 and chroma to the first row at
  // rows.chroma.
  uint8_t* chromaRow = rows.chroma;
  for (uint64_t r = rows.beginRow; r < rows.endRow; r += 2, chromaRow += rows.chromaPitch) {
    const uint8_t* top = rows.src + r * rows.srcPitch;
    const uint8_t* bottom = top + rows.srcPitch;
    uint8_t* lumaTop = rows.luma + r * rows.lumaPitch;
    uint8_t* lumaBottom = lumaTop + rows.lumaPitch;
    // Each step touches columns x and x + 1 of two rows, so width, firstColumn and the row bounds
    // must be even. An odd firstColumn would also swap the Cb and Cr positions.
    for (uint64_t x = firstColumn; x < rows.width; x += 2) {
      const uint8_t* tl = top + 3 * x;
      const uint8_t* bl = bottom + 3 * x;
      const Pixel ptl = ToYCbCr(k, tl[0], tl[1], tl[2]);
      const Pixel ptr = ToYCbCr(k, tl[3], tl[4], tl[5]);
      const Pixel pbl = ToYCbCr(k, bl[0], bl[1], bl[2]);
      const Pixel pbr = ToYCbCr(k, bl[3], bl[4], bl[5]);
      lumaTop[x] = uint8_t(Quantise(ptl.y, k.lumaScale, k.lumaOffset, k.maximum));
      lumaTop[x + 1] = uint8_t(Quantise(ptr.y, k.lumaScale, k.lumaOffset, k.maximum));
      lumaBottom[x] = uint8_t(Quantise(pbl.y, k.lumaScale, k.lumaOffset, k.maximum));
      lumaBottom[x + 1] = uint8_t(Quantise(pbr.y, k.lumaScale, k.lumaOffset, k.maximum));
      // Chroma of the pair from its two left pixels only.
      const float cb = (ptl.cb + pbl.cb) * 0.5f;
      const float cr = (ptl.cr + pbl.cr) * 0.5f;
      chromaRow[x] = uint8_t(Quantise(cb, k.chromaScale, k.chromaOffset, k.maximum));
      chromaRow[x + 1] = uint8_t(Quantise(cr, k.chromaScale, k.chromaOffset, k.maximum));
    }
  }
}

void ConvertNV12Rows_Scalar(const NV12Rows& rows) { ConvertNV12Columns_Scalar(rows, 0); }

namespace {

// One sample of the planar kinds: a byte of RGB24 in and of 8-bit 4:4:4 out,
// or a 16-bit word of RGB48 in and of 10-bit 4:4:4 out (the ten bits at the
// top of the word).
struct EightBit {
  static constexpr uint64_t kBytes = 1;
  static int32_t Load(const uint8_t* p) { return *p; }
  static void Store(uint8_t* p, int32_t v) { *p = uint8_t(v); }
};

struct TenBitWords {
  static constexpr uint64_t kBytes = 2;
  static int32_t Load(const uint8_t* p) { return Load16(p); }
  // Quantise caps v at 1023, so the shift fits the word: 1023 becomes 0xFFC0 and 512 becomes
  // 0x8000.
  static void Store(uint8_t* p, int32_t v) { Store16(p, uint16_t(v << 6)); }
};

// The coefficients must be prepared for the same sample kind: 8 bits in and out for EightBit, 16
// in and 10 out for TenBitWords. No pixels are paired here, so odd widths and any row bounds work.
template <typename Sample>
void Convert444Columns(const Planar444Rows& rows, uint64_t firstColumn) {
  const YCbCrCoefficients& k = rows.k;
  constexpr uint64_t b = Sample::kBytes;
  for (uint64_t r = rows.beginRow; r < rows.endRow; ++r) {
    const uint8_t* src = rows.src + r * rows.srcPitch;
    uint8_t* y = rows.planes[0] + r * rows.dstPitch;
    uint8_t* cb = rows.planes[1] + r * rows.dstPitch;
    uint8_t* cr = rows.planes[2] + r * rows.dstPitch;
    for (uint64_t x = firstColumn; x < rows.width; ++x) {
      // For 16-bit samples pixel 5 starts at byte 3 x 2 x 5 = 30, with green at 32 and blue at 34.
      const uint8_t* px = src + 3 * b * x;
      const Pixel p = ToYCbCr(k, Sample::Load(px), Sample::Load(px + b), Sample::Load(px + 2 * b));
      Sample::Store(y + b * x, Quantise(p.y, k.lumaScale, k.lumaOffset, k.maximum));
      Sample::Store(cb + b * x, Quantise(p.cb, k.chromaScale, k.chromaOffset, k.maximum));
      Sample::Store(cr + b * x, Quantise(p.cr, k.chromaScale, k.chromaOffset, k.maximum));
    }
  }
}

}  // namespace

void Convert444Columns8_Scalar(const Planar444Rows& rows, uint64_t firstColumn) {
  Convert444Columns<EightBit>(rows, firstColumn);
}

void Convert444Rows8_Scalar(const Planar444Rows& rows) { Convert444Columns8_Scalar(rows, 0); }

void Convert444Columns10_Scalar(const Planar444Rows& rows, uint64_t firstColumn) {
  Convert444Columns<TenBitWords>(rows, firstColumn);
}

void Convert444Rows10_Scalar(const Planar444Rows& rows) { Convert444Columns10_Scalar(rows, 0); }
