#pragma once
// Descriptors of the transform's source and destination images. They never
// own their pixels: a conversion points them at the caller's buffers for its
// own length. The class tells the pixel layout.
#include <cstdint>
#include <memory>

// Input pixel format codes of the transform that have a packed descriptor.
enum EPackedPixelFormat : uint32_t {
  ePackedPixelFormat_RGB24 = 0,
  ePackedPixelFormat_RGB48 = 1,
  ePackedPixelFormat_YUY2 = 2,
  ePackedPixelFormat_v210 = 3,
  ePackedPixelFormat_v216 = 4,
};

// Row bytes a packed row of width pixels needs (the stride used when none is
// given): 3w, 6w, 2w, ceil(w / 48) x 128 and 4w; 0 for any other code.
uint64_t PackedImageRowBytes(uint32_t pixelFormat, uint32_t width);

// The buffer part of a packed image.
class ImageBuffer {
 public:
  virtual ~ImageBuffer() = default;
  // stride x height as a 32-bit product (it wraps for buffers of 4 GiB and up).
  virtual uint32_t GetBufferSize() const { return stride * height; }

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  void* data = nullptr;
};

class HLXImageBase {
 public:
  explicit HLXImageBase(uint32_t pixelFormat) : format(pixelFormat) {}
  HLXImageBase(const HLXImageBase&) = delete;
  HLXImageBase& operator=(const HLXImageBase&) = delete;

  virtual ~HLXImageBase() = default;
  virtual bool IsPacked() const = 0;
  virtual bool IsPlanar() const = 0;
  virtual uint32_t GetBufferSize() const = 0;
  virtual void Attach(void*, uint32_t, uint32_t, uint32_t) {}
  virtual void SetData(void*) {}
  virtual void SetData(const void*) {}
  virtual void SetSize(uint32_t, uint32_t, uint32_t) {}
  virtual void* GetData() { return nullptr; }
  virtual const void* GetData() const { return nullptr; }
  virtual uint32_t GetStride() const { return 0; }
  virtual void SetStride(uint32_t) {}
  virtual void GetPixel(uint32_t x, uint32_t y, uint32_t* c0, uint32_t* c1, uint32_t* c2) const = 0;
  virtual void SetPixel(uint32_t x, uint32_t y, uint32_t c0, uint32_t c1, uint32_t c2) = 0;
  virtual void GetPixelAt(uint32_t x, uint32_t y, uint32_t* c0, uint32_t* c1, uint32_t* c2) const = 0;
  virtual void SetPixelAt(uint32_t x, uint32_t y, uint32_t c0, uint32_t c1, uint32_t c2) = 0;
  virtual void Attach(const void*, uint32_t, uint32_t, uint32_t) {}

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format;
};

// An image whose samples are interleaved in one buffer.
class CPackedImage : public HLXImageBase {
 public:
  using HLXImageBase::HLXImageBase;

  bool IsPacked() const override { return true; }
  bool IsPlanar() const override { return false; }
  uint32_t GetBufferSize() const override { return buffer.GetBufferSize(); }
  void Attach(void* data, uint32_t width, uint32_t height, uint32_t stride) override;
  void SetData(void* data) override { buffer.data = data; }
  void SetData(const void* data) override { buffer.data = const_cast<void*>(data); }
  void SetSize(uint32_t width, uint32_t height, uint32_t stride) override;
  void* GetData() override { return buffer.data; }
  const void* GetData() const override { return buffer.data; }
  uint32_t GetStride() const override { return buffer.stride; }
  void SetStride(uint32_t stride) override { buffer.stride = stride; }
  // Pixel access exists for the RGB classes; the YCbCr classes do nothing.
  void GetPixel(uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*) const override {}
  void SetPixel(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void GetPixelAt(uint32_t x, uint32_t y, uint32_t* c0, uint32_t* c1, uint32_t* c2) const override {
    GetPixel(x, y, c0, c1, c2);
  }
  void SetPixelAt(uint32_t x, uint32_t y, uint32_t c0, uint32_t c1, uint32_t c2) override {
    SetPixel(x, y, c0, c1, c2);
  }
  void Attach(const void* data, uint32_t width, uint32_t height, uint32_t stride) override {
    Attach(const_cast<void*>(data), width, height, stride);
  }

  ImageBuffer buffer;
  // The image row the buffer starts at: a descriptor of a band of rows of
  // a taller image has the image's size and only the band's rows behind it.
  uint32_t firstRow = 0;
};

// Interleaved 8-bit R, G, B, R first.
class CPackedImage_8bitRGB : public CPackedImage {
 public:
  CPackedImage_8bitRGB() : CPackedImage(ePackedPixelFormat_RGB24) {}
  // The position is clamped into the image.
  void GetPixel(uint32_t x, uint32_t y, uint32_t* c0, uint32_t* c1, uint32_t* c2) const override;
  // Stores the low 8 bits of each value.
  void SetPixel(uint32_t x, uint32_t y, uint32_t c0, uint32_t c1, uint32_t c2) override;
};

// Interleaved 16-bit little-endian R, G, B, R first.
class CPackedImage_16bitRGB : public CPackedImage {
 public:
  CPackedImage_16bitRGB() : CPackedImage(ePackedPixelFormat_RGB48) {}
  void GetPixel(uint32_t x, uint32_t y, uint32_t* c0, uint32_t* c1, uint32_t* c2) const override;
  // Stores the low 16 bits of each value.
  void SetPixel(uint32_t x, uint32_t y, uint32_t c0, uint32_t c1, uint32_t c2) override;
};

// Packed 4:2:2 YCbCr with the value ranges of its signal.
class CPackedImage422 : public CPackedImage {
 public:
  using CPackedImage::CPackedImage;
  // Sets the full-range byte and the luma and chroma limits of the class for
  // full or video range (chroma as a signed offset from the mid value).
  virtual void SetSignalRange(bool full) = 0;

  uint8_t fullRange = 0;
  int32_t lumaMin = 0;
  int32_t lumaMax = 0;
  int32_t chromaMin = 0;
  int32_t chromaMax = 0;
  uint8_t isSource = 0;  // 1 in the input image, 0 in the output image
};

// Bytes Y0, Cb, Y1, Cr per pixel pair.
class CPackedImage_YUY2 : public CPackedImage422 {
 public:
  CPackedImage_YUY2() : CPackedImage422(ePackedPixelFormat_YUY2) {}
  void SetSignalRange(bool full) override;
};

// 10-bit samples three to a little-endian 32-bit word, 6 pixels in 16 bytes,
// rows padded to a multiple of 128 bytes.
class CPackedImage_v210 : public CPackedImage422 {
 public:
  CPackedImage_v210() : CPackedImage422(ePackedPixelFormat_v210) {}
  void SetSignalRange(bool full) override;
};

// 16-bit little-endian words Cb, Y0, Cr, Y1 per pixel pair.
class CPackedImage_v216 : public CPackedImage422 {
 public:
  CPackedImage_v216() : CPackedImage422(ePackedPixelFormat_v216) {}
  void SetSignalRange(bool full) override;
};

// The descriptor class for an input pixel format code (0 to 4), else null.
std::unique_ptr<CPackedImage> CreatePackedImage(uint32_t pixelFormat);
