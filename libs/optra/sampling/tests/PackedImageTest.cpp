/*
 * Checks the packed image classes: row sizes by pixel format, the class made for a format number,
 * the size, stride and data fields, pixel reads and writes at the edges, and signal limits. Tests
 * that need real pixels bind an OwnedImage, which zero-fills a buffer ending at the last pixel and
 * attaches it to the image. The image then works on that buffer directly, so the tests can compare
 * raw bytes with what the accessors store.
 */
#include <gtest/gtest.h>

#include "libs/optra/sampling/HLXPackedImage.h"
#include "libs/optra/sampling/tests/SamplingTestSupport.h"

namespace {

TEST(PackedImage, RowBytesPerFormat) {
  // v210 rows grow in blocks of 48 pixels and 128 bytes: 1920 pixels make 40 blocks, 5120 bytes,
  // while 49 pixels already need a second block, 256 bytes. v216 takes 4 bytes a pixel even at an
  // odd width, 1921 x 4 = 7684. The unknown format 5 has to give 0.
  struct {
    uint32_t format, width;
    uint64_t bytes;
  } const cases[] = {
      {ePackedPixelFormat_RGB24, 1920, 5760}, {ePackedPixelFormat_RGB48, 1920, 11520},
      {ePackedPixelFormat_YUY2, 1920, 3840},  {ePackedPixelFormat_v210, 1920, 5120},
      {ePackedPixelFormat_v210, 1, 128},      {ePackedPixelFormat_v210, 49, 256},
      {ePackedPixelFormat_v216, 1921, 7684},  {5, 1920, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PackedImageRowBytes(c.format, c.width), c.bytes);
}

TEST(PackedImage, FactoryGivesTheClassOfTheFormat) {
  // The temporary owner lives until the end of the full expression, so each cast still looks at a
  // live object.
  EXPECT_NE(dynamic_cast<CPackedImage_8bitRGB*>(CreatePackedImage(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<CPackedImage_16bitRGB*>(CreatePackedImage(1).get()), nullptr);
  EXPECT_NE(dynamic_cast<CPackedImage_YUY2*>(CreatePackedImage(2).get()), nullptr);
  EXPECT_NE(dynamic_cast<CPackedImage_v210*>(CreatePackedImage(3).get()), nullptr);
  EXPECT_NE(dynamic_cast<CPackedImage_v216*>(CreatePackedImage(4).get()), nullptr);
  EXPECT_EQ(CreatePackedImage(5), nullptr);
  EXPECT_EQ(CreatePackedImage(0xFFFFFFFFu), nullptr);
  for (uint32_t f = 0; f <= 4; ++f) {
    auto image = CreatePackedImage(f);
    EXPECT_EQ(image->format, f);
    EXPECT_TRUE(image->IsPacked());
    EXPECT_FALSE(image->IsPlanar());
    EXPECT_EQ(image->GetData(), nullptr);
    EXPECT_EQ(image->GetStride(), 0u);
  }
}

TEST(PackedImage, SizeFieldsMoveTogether) {
  CPackedImage_v210 image;
  uint8_t dummy[16];
  image.Attach(dummy, 1920, 4, uint32_t(PackedImageRowBytes(3, 1920)));
  EXPECT_EQ(image.width, 1920u);
  EXPECT_EQ(image.buffer.width, 1920u);
  EXPECT_EQ(image.height, 4u);
  EXPECT_EQ(image.buffer.height, 4u);
  EXPECT_EQ(image.GetStride(), 5120u);
  EXPECT_EQ(image.GetBufferSize(), 5120u * 4);
  EXPECT_EQ(image.GetData(), dummy);
  // 640 pixels need 14 v210 blocks of 48, and 14 x 128 gives the stride of 1792.
  image.SetSize(640, 2, 1792);
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.buffer.height, 2u);
  EXPECT_EQ(image.GetData(), dummy);  // the size leaves the pointer alone
  const uint8_t* constant = dummy + 1;
  image.SetData(constant);
  EXPECT_EQ(image.GetData(), dummy + 1);
  image.SetData(static_cast<void*>(nullptr));
  EXPECT_EQ(image.GetData(), nullptr);
  image.SetStride(2048);
  EXPECT_EQ(image.GetStride(), 2048u);
}

TEST(PackedImage, BufferSizeIsA32BitProduct) {
  CPackedImage_16bitRGB image;
  // The stride is 393216 bytes, and 65536 such rows make 6 x 2^32, whose low 32 bits are all zero.
  // Only the size is set, so no memory of that size is needed.
  image.SetSize(65536, 65536, 65536 * 6);
  EXPECT_EQ(image.GetBufferSize(), uint32_t(uint64_t(65536) * 6 * 65536));  // wraps
  EXPECT_EQ(image.GetBufferSize(), 0u);
}

TEST(PackedImage, RGBPixelsAreClampedIntoTheImage) {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 1920, 20, 5760, 5760);
  image.SetPixel(1919, 10, 1, 2, 3);
  uint32_t c0, c1, c2;
  // x = 5000 is clamped to 1919, the pixel just written.
  image.GetPixel(5000, 10, &c0, &c1, &c2);
  EXPECT_EQ(c0, 1u);
  EXPECT_EQ(c1, 2u);
  EXPECT_EQ(c2, 3u);
  image.SetPixelAt(0, 99, 0x1FF, 0x100, 7);  // y clamped to 19; low 8 bits kept
  image.GetPixelAt(0, 19, &c0, &c1, &c2);
  EXPECT_EQ(c0, 0xFFu);
  EXPECT_EQ(c1, 0u);
  EXPECT_EQ(c2, 7u);
  // Row 19 starts at 19 x 5760, and the first channel is the first byte of its pixel.
  EXPECT_EQ(owned.bytes[19 * 5760 + 0], 0xFF);
}

TEST(PackedImage, SixteenBitPixelsAreLittleEndianWords) {
  CPackedImage_16bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 3, 2, 19, 18);  // odd stride: rows are not word aligned
  image.SetPixel(2, 1, 0x12345, 0xABCD, 1);
  // Row 1 starts at byte 19 and pixel 2 lies 2 x 6 bytes into it. Of 0x12345 only the low 16 bits
  // are kept, so 0x45 comes first and 0x23 second.
  const uint8_t* p = owned.bytes.data() + 19 + 12;
  EXPECT_EQ(p[0], 0x45);
  EXPECT_EQ(p[1], 0x23);
  EXPECT_EQ(p[2], 0xCD);
  EXPECT_EQ(p[3], 0xAB);
  uint32_t c0, c1, c2;
  image.GetPixel(7, 7, &c0, &c1, &c2);
  EXPECT_EQ(c0, 0x2345u);
  EXPECT_EQ(c1, 0xABCDu);
  EXPECT_EQ(c2, 1u);
}

TEST(PackedImage, UnboundImagesHaveNoPixels) {
  CPackedImage_8bitRGB image;
  // Starting from 9 shows that the getter itself writes the zeros, unlike the YCbCr getter below,
  // which leaves its outputs untouched.
  uint32_t c0 = 9, c1 = 9, c2 = 9;
  image.GetPixel(0, 0, &c0, &c1, &c2);
  EXPECT_EQ(c0 + c1 + c2, 0u);
  image.SetPixel(0, 0, 1, 2, 3);  // nothing to write into, nothing happens
}

TEST(PackedImage, YCbCrClassesHaveNoPixelAccess) {
  CPackedImage_YUY2 image;
  OwnedImage owned;
  owned.Bind(image, 4, 1, 8, 8);
  image.SetPixel(0, 0, 9, 9, 9);
  EXPECT_EQ(owned.bytes, std::vector<uint8_t>(8, 0));
  uint32_t c0 = 5, c1 = 5, c2 = 5;
  image.GetPixel(0, 0, &c0, &c1, &c2);
  EXPECT_EQ(c0, 5u);
}

TEST(PackedImage, SignalRanges) {
  struct Row {
    CPackedImage422* image;
    bool full;
    int32_t lumaMin, lumaMax, chromaMin, chromaMax;
  };
  CPackedImage_YUY2 yuy2;
  CPackedImage_v210 v210;
  CPackedImage_v216 v216;
  // The limited ranges are the 8-bit ones scaled by the extra bits: v210 multiplies by 4 (16 to
  // 64, 235 to 940, 112 to 448), v216 by 256 (16 to 4096, 235 to 60160). Each image appears twice,
  // full range first, so its second row also proves that a switch to limited range replaces all
  // four limits.
  const Row rows[] = {
      {&yuy2, true, 0, 255, -128, 127},       {&yuy2, false, 16, 235, -112, 112},
      {&v210, true, 0, 1023, -512, 511},      {&v210, false, 64, 940, -448, 448},
      {&v216, true, 0, 65535, -32768, 32767}, {&v216, false, 4096, 60160, -28672, 28672},
  };
  for (const Row& r : rows) {
    r.image->SetSignalRange(r.full);
    EXPECT_EQ(r.image->fullRange, r.full ? 1 : 0);
    EXPECT_EQ(r.image->lumaMin, r.lumaMin);
    EXPECT_EQ(r.image->lumaMax, r.lumaMax);
    EXPECT_EQ(r.image->chromaMin, r.chromaMin);
    EXPECT_EQ(r.image->chromaMax, r.chromaMax);
  }
}

}  // namespace
