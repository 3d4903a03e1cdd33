#pragma once
// Frames and metadata blocks for the upscaler's tests.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "tests/support/klv/KlvWriter.h"

namespace hlx::dltest {

// An RGB24 or RGB48 frame over a buffer of its own, not initialised (large
// frames that a test never reads cost nothing).
struct Frame {
  struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t count = 0;
    std::uint8_t* begin() { return data.get(); }
    std::uint8_t* end() { return data.get() + count; }
    std::size_t size() const { return count; }
    std::uint8_t operator[](std::size_t i) const { return data[i]; }
  } bytes;
  std::unique_ptr<HLXImageObject> image;

  Frame(std::uint32_t format, std::uint64_t width, std::uint64_t height, std::uint64_t extraStride = 0,
        std::int64_t sizeChange = 0) {
    const std::uint64_t sample = format == eImagePixelFormat_RGB48 ? 2 : 1;
    const std::uint64_t stride = width * 3 * sample + extraStride;
    bytes.count = std::size_t(std::int64_t(stride * height) + sizeChange);
    bytes.data = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.count);
    image = std::make_unique<HLXImageObject>(nullptr, eMemoryType_Host, format, width, height, stride, bytes.count,
                                             eStereoscopicImage_Single, bytes.data.get());
    image->colorMatrix = eColorMatrix_BT709;
  }
  bool Sixteen() const { return image->pixelFormat == eImagePixelFormat_RGB48; }
  std::uint32_t Get(std::uint64_t x, std::uint64_t y, int c) const {
    const std::uint8_t* row = bytes.data.get() + y * image->stride;
    if (Sixteen()) {
      std::uint16_t v;
      std::memcpy(&v, row + (x * 3 + c) * 2, 2);
      return v;
    }
    return row[x * 3 + c];
  }
  void Set(std::uint64_t x, std::uint64_t y, int c, std::uint32_t v) {
    std::uint8_t* row = bytes.data.get() + y * image->stride;
    if (Sixteen()) {
      const auto s = std::uint16_t(v);
      std::memcpy(row + (x * 3 + c) * 2, &s, 2);
    } else {
      row[x * 3 + c] = std::uint8_t(v);
    }
  }
};

// A smooth colour pattern (no clipping after a bicubic enlargement), scaled
// to the frame's code range.
inline double Pattern(double x, double y, int c) {
  switch (c) {
    case 0: return 0.5 + 0.35 * std::sin(x * 0.05 + y * 0.03);
    case 1: return 0.5 + 0.35 * std::cos(x * 0.04 - y * 0.02);
    default: return 0.5 + 0.25 * std::sin((x + y) * 0.07);
  }
}

inline void FillPattern(Frame& f) {
  const double top = f.Sixteen() ? 65535.0 : 255.0;
  for (std::uint64_t y = 0; y < f.image->height; ++y)
    for (std::uint64_t x = 0; x < f.image->width; ++x)
      for (int c = 0; c < 3; ++c) f.Set(x, y, c, std::uint32_t(std::lround(Pattern(double(x), double(y), c) * top)));
}

// A memory object over a metadata block.
struct Metadata {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<HLXMemoryObject> object;
  explicit Metadata(std::vector<std::uint8_t> b) : bytes(std::move(b)) {
    object = std::make_unique<HLXMemoryObject>(nullptr, eMemoryType_Host, bytes.size(), bytes.data());
  }
};

// A container-1 block whose camera-unit set holds `items`.
inline Metadata CameraUnitBlock(const std::vector<testsupport::Bytes>& items) {
  using namespace testsupport;
  return Metadata(KlvContainer1Record(2, KlvPacket(KlvSetKey::CameraUnit, Concat(items))));
}

}  // namespace hlx::dltest
