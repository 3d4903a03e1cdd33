/*
 * Checks the conversion of 8-bit colour images to linear grey floats. Each pixel is reduced to a
 * weighted grey in 0 to 1 and then decoded with the sRGB curve, which Little CMS supplies here as
 * an independent reference. The converter splits the rows into bands for its threads, so the tests
 * also cover the band limits and demand identical pixels for each thread count.
 */
#include "libs/autocalib/ImageConvert.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <random>
#include <vector>

namespace {

using hlx::autocalib::CalibImage;
using hlx::autocalib::ImageFormatConverter;

// The sRGB decoding curve of IEC 61966-2-1 as Little CMS 2 evaluates it.
struct SrgbCurve {
  SrgbCurve() {
    // Parametric type 4 takes gamma, a, b, c, d and gives (a x + b)^gamma from d upwards and c x
    // below it.
    const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, p);
  }
  // The object owns the curve, which Little CMS allocates and which must be released through its
  // own function.
  ~SrgbCurve() { cmsFreeToneCurve(curve); }
  float operator()(float v) const { return cmsEvalToneCurveFloat(curve, v); }
  cmsToneCurve* curve;
};

// The weights add up to 1 and the factor is about 1 / 255, so a grey of level i gives i / 255.
float Luma(int r, int g, int b) { return (0.299f * r + 0.587f * g + 0.114f * b) * 0.003921569f; }

TEST(CalibImageConversion, AgreesWithTheSrgbCurve) {
  const SrgbCurve srgb;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  std::mt19937 random(3);
  std::vector<int> colours;
  for (int i = 0; i < 4096; ++i) {
    const int c[3] = {int(random() & 255), int(random() & 255), int(random() & 255)};
    bytes.insert(bytes.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    colours.insert(colours.end(), c, c + 3);
  }
  const int width = static_cast<int>(bytes.size() / 3);
  // A single row of 256 greys and 4096 colours, 4352 pixels wide; the colours therefore start at
  // column 256.
  const CalibImage image{width, 1, width * 3, 0, bytes.data(), 0};
  ImageFormatConverter converter;
  zve::XMatM out;
  ASSERT_TRUE(converter.Convert(out, image));
  const float* row = zve::rowPtr<float>(out.header(), 0);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(row[i], srgb(Luma(i, i, i)), 1e-6) << i;
  for (int i = 0; i < 4096; ++i) {
    const int* c = &colours[3 * i];
    EXPECT_NEAR(row[256 + i], srgb(Luma(c[0], c[1], c[2])), 1e-6) << c[0] << "," << c[1] << "," << c[2];
  }
  EXPECT_EQ(row[0], 0.0f);
  EXPECT_NEAR(row[255], 1.0f, 1e-6);
  // Level 5 is 0.0196, below the 0.04045 where the curve changes, so it tests the straight part.
  EXPECT_NEAR(row[5], 5.0f / 255.0f / 12.92f, 1e-9);
}

TEST(CalibImageConversion, ChannelOrderAndBands) {
  // In the first pixel red and blue differ strongly, giving weighted sums of about 69 in one order
  // and 38 in the other. The second is grey, so its value doesn't depend on the order.
  const uint8_t pixel[6] = {200, 10, 30, 77, 77, 77};
  CalibImage image{2, 1, 6, 0, pixel, 0};
  const float rgb = ImageFormatConverter::ConvertPixel(image, 0, 0);
  image.bgr = 1;
  EXPECT_NE(ImageFormatConverter::ConvertPixel(image, 0, 0), rgb);
  EXPECT_NEAR(ImageFormatConverter::ConvertPixel(image, 0, 0), hlx::autocalib::DecodeSrgb(Luma(30, 10, 200)), 1e-9);
  EXPECT_EQ(ImageFormatConverter::ConvertPixel(image, 1, 0), [&] {
    image.bgr = 0;
    return ImageFormatConverter::ConvertPixel(image, 1, 0);
  }());

  struct Case {
    int height, count, t, first, end;
  };
  // Bands take height / count rows, rounded down, and the last one also takes the remainder: 7
  // rows in 3 bands are 0-2, 2-4 and 4-7, with the end excluded.
  const Case cases[] = {{1080, 4, 0, 0, 270}, {1080, 4, 2, 540, 810}, {1080, 4, 3, 810, 1080}, {7, 3, 2, 4, 7},
                        {7, 3, 0, 0, 2}, {7, 1, 0, 0, 7}};
  for (const Case& c : cases) {
    const auto rows = ImageFormatConverter::Band(c.height, c.count, c.t);
    EXPECT_EQ(rows.first, c.first) << c.height << "/" << c.count << " " << c.t;
    EXPECT_EQ(rows.end, c.end) << c.height << "/" << c.count << " " << c.t;
  }
  EXPECT_EQ(ImageFormatConverter(8).threads(), 4);
  EXPECT_EQ(ImageFormatConverter(1).threads(), 1);
  // A hardware count of 0 still gives one thread, so the image is always covered.
  EXPECT_EQ(ImageFormatConverter(0).threads(), 1);
}

TEST(CalibImageConversion, EveryThreadCountGivesTheSameImage) {
  const int width = 97, height = 61;
  // Each row is followed by 5 padding bytes, filled with random values too; a converter that
  // ignored the stride would shift every row after the first.
  std::vector<uint8_t> bytes(static_cast<size_t>(width * 3 + 5) * height);
  std::mt19937 random(11);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  const CalibImage image{width, height, width * 3 + 5, 0, bytes.data(), 1};
  std::vector<float> first;
  for (const unsigned hardware : {1u, 2u, 6u, 16u}) {
    ImageFormatConverter converter(hardware);
    converter.setThreads(static_cast<int32_t>(hardware));
    zve::XMatM out;
    ASSERT_TRUE(converter.Convert(out, image));
    std::vector<float> pixels;
    for (int r = 0; r < height; ++r) {
      const float* row = zve::rowPtr<float>(out.header(), r);
      pixels.insert(pixels.end(), row, row + width);
      // The last column checks the end of each row against the conversion of a single pixel,
      // exactly and without a tolerance.
      EXPECT_EQ(row[width - 1], ImageFormatConverter::ConvertPixel(image, width - 1, r));
    }
    // The run with one thread becomes the reference for the others.
    if (first.empty()) first = pixels;
    EXPECT_EQ(pixels, first) << hardware;
  }
}

TEST(CalibImageConversion, RefusesWhatItCannotRead) {
  const uint8_t pixel[3] = {1, 2, 3};
  ImageFormatConverter converter;
  zve::XMatM out;
  // The refusals are a null pointer, a stride of 3 bytes where two pixels need 6, and a width of
  // 0. The same converter must still accept a valid image afterwards.
  EXPECT_FALSE(converter.Convert(out, CalibImage{1, 1, 3, 0, nullptr, 0}));
  EXPECT_FALSE(converter.Convert(out, CalibImage{2, 1, 3, 0, pixel, 0}));
  EXPECT_FALSE(converter.Convert(out, CalibImage{0, 1, 3, 0, pixel, 0}));
  EXPECT_TRUE(converter.Convert(out, CalibImage{1, 1, 3, 0, pixel, 0}));
}

}  // namespace
