/*
 * Works out row sizes, points descriptors at pixels the caller keeps, reads and writes single RGB
 * pixels, and sets the value limits of the 4:2:2 layouts. A descriptor from CreatePackedImage
 * stays empty until Attach, or SetSize with SetData, gives it a size and memory; RGB pixel access
 * on an empty one reads zeros and writes nothing. The size is held twice, in the image and in its
 * buffer, and pixel access goes by the buffer's copy.
 */
#include "libs/optra/sampling/HLXPackedImage.h"

#include <algorithm>
#include <cstring>

uint64_t PackedImageRowBytes(uint32_t pixelFormat, uint32_t width) {
  // Widened first, so that 6 * w cannot wrap for any 32-bit width.
  const uint64_t w = width;
  switch (pixelFormat) {
    case ePackedPixelFormat_RGB24: return 3 * w;
    case ePackedPixelFormat_RGB48: return 6 * w;
    case ePackedPixelFormat_YUY2: return 2 * w;
    // Rounded up to whole blocks: width 48 gives 95 / 48 = 1 block, 128 bytes; width 49 gives 96 /
    // 48 = 2 blocks, 256 bytes.
    case ePackedPixelFormat_v210: return (w + 47) / 48 * 128;  // 48 pixels in 128 bytes
    case ePackedPixelFormat_v216: return 4 * w;
    default: return 0;
  }
}

void CPackedImage::Attach(void* data, uint32_t w, uint32_t h, uint32_t stride) {
  SetSize(w, h, stride);
  buffer.data = data;
}

// Writes both copies of the size; changing one alone would leave the clamping in ClampedPixel out
// of step with the image.
void CPackedImage::SetSize(uint32_t w, uint32_t h, uint32_t stride) {
  width = w;
  height = h;
  buffer.width = w;
  buffer.height = h;
  buffer.stride = stride;
}

namespace {

// Address of pixel (x, y) clamped into the image; samples per pixel is 3.
template <typename Sample>
Sample* ClampedPixel(const ImageBuffer& buffer, uint32_t x, uint32_t y) {
  // A width or height of 0 would wrap here to the largest uint32_t and clamp nothing, so callers
  // check Addressable first. Column 10 of an image 8 wide becomes column 7.
  x = std::min(x, buffer.width - 1);
  y = std::min(y, buffer.height - 1);
  auto* row = static_cast<uint8_t*>(buffer.data) + uint64_t(y) * buffer.stride;
  return reinterpret_cast<Sample*>(row + uint64_t(x) * 3 * sizeof(Sample));
}

bool Addressable(const ImageBuffer& buffer) {
  return buffer.data != nullptr && buffer.width != 0 && buffer.height != 0;
}

}  // namespace

void CPackedImage_8bitRGB::GetPixel(uint32_t x, uint32_t y, uint32_t* c0, uint32_t* c1,
                                    uint32_t* c2) const {
  if (!Addressable(buffer)) {
    *c0 = *c1 = *c2 = 0;
    return;
  }
  const uint8_t* p = ClampedPixel<uint8_t>(buffer, x, y);
  *c0 = p[0];
  *c1 = p[1];
  *c2 = p[2];
}

void CPackedImage_8bitRGB::SetPixel(uint32_t x, uint32_t y, uint32_t c0, uint32_t c1,
                                    uint32_t c2) {
  if (!Addressable(buffer)) return;
  uint8_t* p = ClampedPixel<uint8_t>(buffer, x, y);
  p[0] = uint8_t(c0);
  p[1] = uint8_t(c1);
  p[2] = uint8_t(c2);
}

// 16-bit samples are little-endian, as the host is; memcpy keeps unaligned
// rows (odd strides) well defined.
void CPackedImage_16bitRGB::GetPixel(uint32_t x, uint32_t y, uint32_t* c0, uint32_t* c1,
                                     uint32_t* c2) const {
  if (!Addressable(buffer)) {
    *c0 = *c1 = *c2 = 0;
    return;
  }
  uint16_t s[3];
  std::memcpy(s, ClampedPixel<uint16_t>(buffer, x, y), sizeof s);
  *c0 = s[0];
  *c1 = s[1];
  *c2 = s[2];
}

void CPackedImage_16bitRGB::SetPixel(uint32_t x, uint32_t y, uint32_t c0, uint32_t c1,
                                     uint32_t c2) {
  if (!Addressable(buffer)) return;
  const uint16_t s[3] = {uint16_t(c0), uint16_t(c1), uint16_t(c2)};
  std::memcpy(ClampedPixel<uint16_t>(buffer, x, y), s, sizeof s);
}

namespace {

struct SignalRange {
  int32_t lumaMin, lumaMax, chromaMin, chromaMax;
};

void ApplyRange(CPackedImage422& image, bool full, const SignalRange& fullRange,
                const SignalRange& videoRange) {
  const SignalRange& r = full ? fullRange : videoRange;
  image.fullRange = full ? 1 : 0;
  image.lumaMin = r.lumaMin;
  image.lumaMax = r.lumaMax;
  image.chromaMin = r.chromaMin;
  image.chromaMax = r.chromaMax;
}

}  // namespace

void CPackedImage_YUY2::SetSignalRange(bool full) {
  // Chroma limits are offsets from the mid value 128: the stored video range 16..240 becomes
  // -112..112.
  ApplyRange(*this, full, {0, 255, -128, 127}, {16, 235, -112, 112});
}

void CPackedImage_v210::SetSignalRange(bool full) {
  ApplyRange(*this, full, {0, 1023, -512, 511}, {64, 940, -448, 448});
}

void CPackedImage_v216::SetSignalRange(bool full) {
  // The video limits are the 8-bit ones times 256: 16 gives 4096, 235 gives 60160, 112 gives
  // 28672.
  ApplyRange(*this, full, {0, 65535, -32768, 32767}, {4096, 60160, -28672, 28672});
}

std::unique_ptr<CPackedImage> CreatePackedImage(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case ePackedPixelFormat_RGB24: return std::make_unique<CPackedImage_8bitRGB>();
    case ePackedPixelFormat_RGB48: return std::make_unique<CPackedImage_16bitRGB>();
    case ePackedPixelFormat_YUY2: return std::make_unique<CPackedImage_YUY2>();
    case ePackedPixelFormat_v210: return std::make_unique<CPackedImage_v210>();
    case ePackedPixelFormat_v216: return std::make_unique<CPackedImage_v216>();
    default: return nullptr;
  }
}
