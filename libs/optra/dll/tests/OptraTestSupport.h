#pragma once
// Fixtures of the transform object tests: a clip that the information
// manager would describe as a 128 x 64 dual-fisheye still of lens 1, image
// objects over test-owned buffers, synthetic frames whose two eyes have one
// colour each, and the movie processing kit's set-up sequence.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/optra/core/tests/CoreTestSupport.h"
#include "libs/optra/dll/HLXOptraImpl.h"
#include "libs/optra/dll/HLXOptraLibrary.h"

namespace hlx::optra::test {

inline constexpr std::uint32_t kFrameWidth = 128;
inline constexpr std::uint32_t kFrameHeight = 64;
inline constexpr const char16_t* kStillPath = u"/nowhere/clip.JPG";

// An image object over a buffer the test owns.
struct HostImage {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<HLXImageObject> object;

  HostImage(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height, std::uint64_t stride,
            std::uint64_t size, EStereoscopicImageType layout = eStereoscopicImage_Single,
            std::uint32_t memoryType = eMemoryType_Host)
      : bytes(size, 0) {
    object = std::make_unique<HLXImageObject>(nullptr, memoryType, pixelFormat, width, height, stride, size, layout,
                                              bytes.data());
  }
  HLXImageObject* get() { return object.get(); }
};

// One colour per eye, in the format's own samples: RGB (c0, c1, c2) or
// YCbCr (Y, Cb, Cr).
struct EyeColours {
  std::uint32_t left[3];
  std::uint32_t right[3];
};

inline void PutLE16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline std::uint32_t GetLE16(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8); }
inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Word and shift of the luma and chroma fields of pixel i (0 to 5) of a
// v210 group of six pixels.
struct V210Place {
  int word, shift;
};
inline constexpr V210Place kV210Luma[6] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
inline constexpr V210Place kV210Chroma[6] = {{0, 0}, {0, 20}, {1, 10}, {2, 0}, {2, 20}, {3, 10}};

// A frame of the format (0 RGB24, 1 RGB48, 2 YUY2, 3 v210, 4 v216, 5 NV12)
// whose left half has one colour and the right half the other.
inline std::vector<std::uint8_t> MakeEyeFrame(std::uint32_t format, std::uint32_t w, std::uint32_t h,
                                              std::uint64_t stride, const EyeColours& c) {
  std::vector<std::uint8_t> f(format == 5 ? std::size_t(w) * h * 3 / 2 : std::size_t(stride) * h, 0);
  auto colour = [&](std::uint32_t x) { return x < w / 2 ? c.left : c.right; };
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* row = f.data() + std::size_t(y) * (format == 5 ? w : stride);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t* v = colour(x);
      switch (format) {
        case 0:
          for (int k = 0; k < 3; ++k) row[3 * x + k] = std::uint8_t(v[k]);
          break;
        case 1:
          for (int k = 0; k < 3; ++k) PutLE16(row + 6 * x + 2 * k, v[k]);
          break;
        case 2:
          row[2 * x] = std::uint8_t(v[0]);
          row[2 * x + 1] = std::uint8_t(x % 2 == 0 ? v[1] : v[2]);
          break;
        case 3: {
          std::uint8_t* group = row + 16 * (x / 6);
          auto orField = [&](V210Place p, std::uint32_t value) {
            std::uint32_t word = GetLE32(group + 4 * p.word) | ((value & 0x3FF) << p.shift);
            for (int b = 0; b < 4; ++b) group[4 * p.word + b] = std::uint8_t(word >> (8 * b));
          };
          orField(kV210Luma[x % 6], v[0]);
          if (x % 2 == 0) {
            orField(kV210Chroma[x % 6], v[1]);
            orField(kV210Chroma[x % 6 + 1], v[2]);
          }
          break;
        }
        case 4:
          PutLE16(row + 4 * x + 2, v[0]);
          PutLE16(row + 4 * x, x % 2 == 0 ? v[1] : v[2]);
          break;
        case 5: {
          row[x] = std::uint8_t(v[0]);
          std::uint8_t* uv = f.data() + std::size_t(w) * h + std::size_t(y / 2) * w + (x & ~1u);
          uv[0] = std::uint8_t(v[1]);
          uv[1] = std::uint8_t(v[2]);
          break;
        }
      }
    }
  }
  return f;
}

// The samples of output pixel (x, y): RGB, or (Y, C) with C the pixel's
// chroma sample (Cb at even, Cr at odd columns).
inline std::vector<std::uint32_t> ReadOutputPixel(std::uint32_t format, const std::uint8_t* frame, std::uint64_t stride,
                                                  std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* row = frame + stride * y;
  switch (format) {
    case 0: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case 1: return {GetLE16(row + 6 * x), GetLE16(row + 6 * x + 2), GetLE16(row + 6 * x + 4)};
    case 2: return {row[2 * x], row[2 * x + 1]};
    case 3: {
      const std::uint8_t* group = row + 16 * (x / 6);
      const V210Place l = kV210Luma[x % 6];
      const V210Place c = kV210Chroma[x % 6];
      return {(GetLE32(group + 4 * l.word) >> l.shift) & 0x3FF, (GetLE32(group + 4 * c.word) >> c.shift) & 0x3FF};
    }
    case 4: return {GetLE16(row + 4 * x + 2), GetLE16(row + 4 * x)};
    default: return {};
  }
}

// A CPU object for the fake clip, or a CUDA one when `cuda`.
inline std::unique_ptr<HLXOptraIF> MakeObject(FakeClipSource& source, bool cuda = false,
                                              const char16_t* media = kStillPath, std::uint32_t workers = 2,
                                              std::uint32_t active = 2) {
  HLXOptraIF* made = cuda ? MakeOptraCUDA(media, nullptr, 0, workers, active, -1, false, false, true, &source)
                          : MakeOptraCPU(media, nullptr, workers, active, true, &source);
  return std::unique_ptr<HLXOptraIF>(made);
}

inline FakeClipSource LensOneStill() {
  FakeClipSource source(kLens1, kFrameWidth, kFrameHeight);
  source.metadata = DefaultRecordFor(source);
  return source;
}

// The movie processing kit's set-up of a transform for a two-eye
// equirectangular output of the input's width (layout 1).
inline bool KitSetUp(HLXOptraIF& t, std::uint32_t format, bool ycbcr = false) {
  const bool formatSet = ycbcr ? t.SetInputPixelFormatYCbCr(0, format, 1, 1) : t.SetInputPixelFormat(format, 0, 0);
  if (!formatSet) return false;
  std::uint32_t w = 0, h = 0, stride = 0;
  t.GetInputImageInfo(w, h, stride);
  if (!t.SetOutputImageInfo(3, w, w / 2, 0, eStereoscopicImage_Single)) return false;
  t.SetAutoHorizontalCorrectionTiltFlag(false);
  t.SetAutoHorizontalCorrectionRollFlag(false);
  t.SetParamMHCr(0, 0, 0);
  t.SetCalibrationCorrectionFlag(1);
  t.SetLensMaskState(0);
  t.LoadStabParamMode(StabParamMode_1);
  t.SetStabParamMode(StabParamMode_1);
  t.SetStabCorrectionParam(0);
  t.SetStabEnabled(0);
  return t.ApplyParameters();
}

}  // namespace hlx::optra::test
