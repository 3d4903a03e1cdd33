// Frames through the CPU transform object after the movie processing kit's
// set-up: a dual-fisheye frame whose image circles have one colour each
// comes out with each eye's colour in its own half, for every CPU input
// format. The sensor holds the eyes exchanged (its left image circle is the
// right eye), so the output's left half shows the frame's right half.
#include <gtest/gtest.h>

#include <random>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"

#include "libs/optra/dll/tests/OptraTestSupport.h"

namespace hlx::optra::test {
namespace {

struct FormatCase {
  const char* name;
  std::uint32_t format;
  EyeColours colours;
  std::uint32_t tolerance;
};

const FormatCase kFormats[] = {
    {"RGB24", 0, {{200, 100, 50}, {20, 60, 220}}, 1},
    {"RGB48", 1, {{51200, 25600, 12800}, {5120, 15360, 56320}}, 256},
    {"YUY2", 2, {{180, 90, 160}, {60, 200, 100}}, 1},
    {"v210", 3, {{720, 360, 640}, {240, 800, 400}}, 4},
    {"v216", 4, {{46080, 23040, 40960}, {15360, 51200, 25600}}, 256},
};

class OptraFormats : public ::testing::TestWithParam<FormatCase> {};

// Output pixels around the centre of each eye's half look straight into
// that eye's lens, far from any edge of its image circle.
void ExpectEyeCentres(const FormatCase& c, const std::uint8_t* out, std::uint64_t stride) {
  const bool rgb = c.format <= 1;
  for (int eye = 0; eye < 2; ++eye) {
    const std::uint32_t* want = eye == 0 ? c.colours.right : c.colours.left;
    const std::uint32_t cx = eye == 0 ? kFrameWidth / 4 : 3 * kFrameWidth / 4;
    for (std::uint32_t y = kFrameHeight / 2 - 4; y < kFrameHeight / 2 + 4; ++y)
      for (std::uint32_t x = cx - 4; x < cx + 4; ++x) {
        const auto got = ReadOutputPixel(c.format, out, stride, x, y);
        SCOPED_TRACE(testing::Message() << c.name << " eye " << eye << " at " << x << "," << y);
        if (rgb) {
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(double(got[k]), double(want[k]), c.tolerance);
        } else {
          EXPECT_NEAR(double(got[0]), double(want[0]), c.tolerance);
          EXPECT_NEAR(double(got[1]), double(x % 2 == 0 ? want[1] : want[2]), c.tolerance);
        }
      }
  }
}

TEST_P(OptraFormats, KitSetUpTurnsBothEyesIntoTheirHalves) {
  const FormatCase& c = GetParam();
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(t);
  ASSERT_TRUE(KitSetUp(*t, c.format));
  std::uint32_t w, h, inStride;
  ASSERT_TRUE(t->GetInputImageInfo(w, h, inStride));
  EXPECT_EQ(w, kFrameWidth);
  EXPECT_EQ(inStride, OptraMinimumRowBytes(c.format, w));
  const auto frame = MakeEyeFrame(c.format, w, h, inStride, c.colours);
  HostImage src(c.format, w, h, inStride, frame.size());
  std::memcpy(src.bytes.data(), frame.data(), frame.size());
  const std::uint64_t outStride = OptraMinimumRowBytes(c.format, w);
  HostImage dst(c.format, w, w / 2, outStride, outStride * (w / 2));
  // Garbage that a v210 conversion must clear first.
  std::memset(dst.bytes.data(), 0xFF, dst.bytes.size());
  ASSERT_TRUE(t->ConvertImage(src.get(), dst.get(), -1));
  ExpectEyeCentres(c, dst.bytes.data(), outStride);

  // The raw-buffer form gives the same picture.
  std::vector<std::uint8_t> buffer(dst.bytes.size(), 0);
  ASSERT_TRUE(t->ConvertBufferWithLayout(frame.data(), buffer.data(), eStereoscopicImage_Single, -1));
  EXPECT_EQ(buffer, dst.bytes);

  // And the sized form with no maps (the lens model point by point).
  std::vector<std::uint8_t> sized(dst.bytes.size(), 0);
  ASSERT_TRUE(t->ConvertBuffer(frame.data(), sized.data(), w, w / 2, 0, -1));
  ExpectEyeCentres(c, sized.data(), outStride);
}

INSTANTIATE_TEST_SUITE_P(AllCPUFormats, OptraFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptraConversion, V210ClearsOnlyWhatTheDestinationRowsHold) {
  // A destination whose rows are padded and whose buffer ends with the last
  // row's pixels: the clearing before a v210 remap stays inside it.
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 3));
  std::uint32_t w, h, inStride;
  ASSERT_TRUE(t->GetInputImageInfo(w, h, inStride));
  const auto frame = MakeEyeFrame(3, w, h, inStride, EyeColours{{720, 360, 640}, {240, 800, 400}});
  HostImage src(3, w, h, inStride, frame.size());
  std::memcpy(src.bytes.data(), frame.data(), frame.size());
  const std::uint64_t rowBytes = OptraMinimumRowBytes(3, w);
  const std::uint64_t stride = rowBytes + 256;
  const std::uint32_t rows = w / 2;
  const std::uint64_t size = (rows - 1) * stride + rowBytes;
  std::vector<std::uint8_t> memory(size + 256, 0xA5);
  HLXImageObject dst(nullptr, eMemoryType_Host, 3, w, rows, stride, size, eStereoscopicImage_Single, memory.data());
  ASSERT_TRUE(t->ConvertImage(src.get(), &dst, -1));
  for (std::uint64_t i = size; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xA5) << "byte " << i << " past the buffer";
  ExpectEyeCentres(kFormats[3], memory.data(), stride);
}

TEST(OptraConversion, BGR24ExchangesTheOuterChannels) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(t->SetInputPixelFormatRGB24Variant(0, 8));
  EXPECT_EQ(t->GetInputPixelFormat(), 0u);
  EXPECT_EQ(t->GetInputPixelSubFormat(), 8u);
  ASSERT_TRUE(t->SetOutputImageInfo(3, kFrameWidth, kFrameHeight, 0, eStereoscopicImage_Single));
  ASSERT_TRUE(t->ApplyParameters());
  const EyeColours colours{{200, 100, 50}, {20, 60, 220}};
  const auto frame = MakeEyeFrame(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, colours);
  std::vector<std::uint8_t> out(3 * kFrameWidth * kFrameHeight);
  ASSERT_TRUE(t->ConvertBufferWithLayout(frame.data(), out.data(), eStereoscopicImage_Single, -1));
  const auto px = ReadOutputPixel(0, out.data(), 3 * kFrameWidth, kFrameWidth / 4, kFrameHeight / 2);
  // The left eye is the frame's right half (20, 60, 220), read as B, G, R.
  EXPECT_NEAR(px[0], 220, 1);
  EXPECT_NEAR(px[2], 20, 1);
}

TEST(OptraConversion, RefusedFramesAreNotReportedAsConverted) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  std::vector<std::uint8_t> in(3 * kFrameWidth * kFrameHeight), out(in.size());
  // No input format yet.
  EXPECT_FALSE(t->ConvertBufferWithLayout(in.data(), out.data(), eStereoscopicImage_Single, -1));
  ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  // No output size yet.
  EXPECT_FALSE(t->ConvertBufferWithLayout(in.data(), out.data(), eStereoscopicImage_Single, -1));
  ASSERT_TRUE(KitSetUp(*t, 0));
  HLXOptraTiming before, conversion;
  auto* ex = t->GetMemoryAllocator() != nullptr ? dynamic_cast<HLXOptraImpl*>(t.get())->GetOptraIFEx() : nullptr;
  ASSERT_NE(ex, nullptr);
  ex->GetTimings(before, conversion);
  EXPECT_FALSE(t->ConvertBufferWithLayout(in.data(), nullptr, eStereoscopicImage_Single, -1));
  EXPECT_FALSE(t->ConvertBufferWithLayout(nullptr, out.data(), eStereoscopicImage_Single, -1));
  HLXOptraTiming after;
  ex->GetTimings(before, after);
  EXPECT_EQ(after.count, conversion.count);  // a refused frame is not timed

  // Image objects whose buffers cannot hold their rows.
  HostImage shortSource(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, 3 * kFrameWidth * kFrameHeight - 1);
  HostImage dst(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, 3 * kFrameWidth * kFrameHeight);
  EXPECT_FALSE(t->ConvertImage(shortSource.get(), dst.get(), -1));
  HostImage narrowStride(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth - 3, 3 * kFrameWidth * kFrameHeight);
  EXPECT_FALSE(t->ConvertImage(dst.get(), narrowStride.get(), -1));
  EXPECT_FALSE(t->ConvertImage(nullptr, dst.get(), -1));
}

TEST(OptraConversion, AnUnusableClipConvertsNothing) {
  FakeClipSource source(kLens1, kFrameWidth, kFrameHeight);
  source.facts.analysed = false;
  auto t = MakeObject(source);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  EXPECT_FALSE(t->ApplyParameters());
}

// ---------------------------------------------------------------------------
// Preview copies.

TEST(OptraPreview, EyesAreExchangedAndReduced) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  auto* impl = dynamic_cast<HLXOptraImpl*>(t.get());
  // A 512 x 256 frame: left eye red, right eye blue; factor 2 gives 256 x 128.
  const std::uint32_t w = 512, h = 256;
  const EyeColours colours{{255, 0, 0}, {0, 0, 255}};
  struct Case {
    const char* name;
    std::uint32_t format;
    EyeColours yc;
  } const cases[] = {{"RGB24", 0, colours}, {"YUY2", 2, {{81, 90, 240}, {41, 240, 110}}},
                     {"v216", 4, {{20000, 30000, 50000}, {10000, 60000, 28000}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t stride = OptraMinimumRowBytes(c.format, w);
    const auto frame = MakeEyeFrame(c.format, w, h, stride, c.yc);
    const std::uint32_t dw = 256, dh = 128;
    const std::uint64_t dstride = OptraMinimumRowBytes(c.format, dw);
    std::vector<std::uint8_t> out(dstride * dh, 0xEE);
    ASSERT_TRUE(t->ConvertToPreview(c.format, frame.data(), w, h, 0, out.data(), 2, dw, dh, 0));
    const auto left = ReadOutputPixel(c.format == 0 ? 0 : c.format, out.data(), dstride, 10, 64);
    const auto right = ReadOutputPixel(c.format == 0 ? 0 : c.format, out.data(), dstride, 200, 64);
    EXPECT_EQ(left[0], c.yc.right[0]);
    EXPECT_EQ(right[0], c.yc.left[0]);
    // The threaded and unthreaded forms agree.
    std::vector<std::uint8_t> again(out.size(), 0);
    if (c.format == 0)
      ASSERT_TRUE(impl->ConvertToPreviewRGB24Threaded(frame.data(), w, h, 0, again.data(), 2, dw, dh, 0));
    else if (c.format == 2)
      ASSERT_TRUE(impl->ConvertToPreviewYUY2Threaded(frame.data(), w, h, 0, again.data(), 2, dw, dh, 0));
    else
      ASSERT_TRUE(impl->ConvertToPreviewV216Threaded(frame.data(), w, h, 0, again.data(), 2, dw, dh, 0));
    EXPECT_EQ(again, out);
  }
}

TEST(OptraPreview, AFrameLowerThanAnEyeReadsOnlyItsOwnRows) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  // 400 x 100: an eye would be 200 rows; only 100 exist. The buffer is
  // exactly the frame, so a read past it would be caught by the sanitizer.
  const std::uint32_t w = 400, h = 100;
  std::vector<std::uint8_t> frame(3 * w * h, 77);
  std::vector<std::uint8_t> out(3 * 200 * 100, 0xEE);
  ASSERT_TRUE(t->ConvertToPreview(0, frame.data(), w, h, 0, out.data(), 2, 200, 100, 0));
  EXPECT_EQ(out[0], 77);                        // row 0 comes from source row 0
  EXPECT_EQ(out[3 * 200 * 60], 0);              // source row 120 does not exist: black
}

TEST(OptraPreview, RefusedShapes) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  std::vector<std::uint8_t> frame(3 * 512 * 256), out(3 * 256 * 128);
  struct Case {
    std::uint32_t format, factor, dw, dh, sourceStride, dstride;
  } const cases[] = {
      {0, 3, 256, 128, 0, 0},          // factor not a power of two
      {0, 2, 255, 127, 0, 0},          // not the source width over the factor
      {0, 2, 256, 129, 0, 0},          // height not half the width
      {0, 8, 64, 32, 0, 0},            // narrower than 100
      {0, 2, 256, 128, 1000, 0},       // source stride below a row
      {0, 2, 256, 128, 0, 700},        // destination stride below a row
      {1, 2, 256, 128, 0, 0},          // no preview of RGB48
  };
  for (const Case& c : cases)
    EXPECT_FALSE(t->ConvertToPreview(c.format, frame.data(), 512, 256, c.sourceStride, out.data(), c.factor, c.dw,
                                     c.dh, c.dstride))
        << c.factor << " " << c.dw << "x" << c.dh;
  EXPECT_FALSE(t->ConvertToPreview(0, nullptr, 512, 256, 0, out.data(), 2, 256, 128, 0));
}

TEST(OptraPreview, CentreCropOfASingleLensFrame) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  auto* impl = dynamic_cast<HLXOptraImpl*>(t.get());
  const std::uint32_t w = 3840 / 8, h = 2160 / 8;  // 480 x 270, factor 4: 66 x 66 (67 rounded down to even)
  std::vector<std::uint8_t> frame(3 * w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) frame[3 * (y * w + x)] = std::uint8_t(x);
  std::vector<std::uint8_t> out(3 * 66 * 66);
  ASSERT_TRUE(impl->ConvertToPreviewCentreCrop(0, frame.data(), w, h, 0, out.data(), 4, 66, 66, 0));
  EXPECT_EQ(out[0], (w - h) / 2);                    // first column: the square's left edge
  EXPECT_EQ(out[3 * 1], (w - h) / 2 + 4);            // then every fourth column
  EXPECT_FALSE(impl->ConvertToPreviewCentreCrop(0, frame.data(), w, h, 0, out.data(), 4, 67, 67, 0));
  EXPECT_FALSE(impl->ConvertToPreviewCentreCrop(1, frame.data(), w, h, 0, out.data(), 4, 66, 66, 0));
  // A frame taller than wide has no centre square.
  EXPECT_FALSE(impl->ConvertToPreviewCentreCrop(0, frame.data(), h, w, 0, out.data(), 4, 66, 66, 0));
}


// ---------------------------------------------------------------------------
// Frames straight into the encoder's NV12 picture: the bytes of the road
// through a whole RGB frame and the multiplexer's converter.

struct NV12Case {
  const char* name;
  std::uint32_t layout;  // 1 converts in bands, 2 through one RGB frame
  std::uint32_t workers;
  std::uint32_t colorMatrix;  // EColorMatrix
  bool rgbFull, ycbcrFull;
  std::uint64_t padding;  // bytes past each NV12 row
};

const NV12Case kNV12Cases[] = {
    {"BandsOnOneWorker", 1, 1, eColorMatrix_BT709, true, false, 0},
    {"BandsOnFourWorkers", 1, 4, eColorMatrix_BT709, true, false, 0},
    {"BandsBT2020FullRange", 1, 3, eColorMatrix_BT2020, true, true, 0},
    {"BandsVideoRangeRGB", 1, 2, eColorMatrix_BT709, false, false, 0},
    {"BandsIntoPaddedRows", 1, 4, eColorMatrix_BT709, true, false, 6},
    {"StackedHalvesThroughOneFrame", 2, 4, eColorMatrix_BT709, true, false, 0},
};

class OptraNV12 : public ::testing::TestWithParam<NV12Case> {};

TEST_P(OptraNV12, EqualsTheRGBFrameConvertedAfterwards) {
  const NV12Case& c = GetParam();
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, false, kStillPath, c.workers, c.workers);
  ASSERT_TRUE(t);
  ASSERT_TRUE(KitSetUp(*t, 0));
  std::uint32_t w, h, inStride;
  ASSERT_TRUE(t->GetInputImageInfo(w, h, inStride));
  const auto layout = static_cast<EStereoscopicImageType>(c.layout);
  const std::uint32_t frameWidth = w, frameHeight = c.layout == 2 ? w : w / 2;
  std::unique_ptr<HLXRGBtoYCbCrConverter> converter(CreateRGBtoYCbCrConverter(
      frameWidth, frameHeight, c.colorMatrix == eColorMatrix_BT2020 ? 2 : 1, c.rgbFull, c.ycbcrFull));
  ASSERT_TRUE(converter);
  const std::uint64_t rgbRow = std::uint64_t{frameWidth} * 3;
  const std::uint64_t pitch = frameWidth + c.padding;
  const std::uint64_t lumaSize = std::uint64_t{frameWidth} * frameHeight;
  HostImage nv12(eImagePixelFormat_NV12, frameWidth, frameHeight, pitch, pitch * frameHeight * 3 / 2, layout);
  nv12.get()->colorMatrix = c.colorMatrix;
  nv12.get()->fullRange = c.ycbcrFull ? 1 : 0;
  std::mt19937 noise(c.layout * 31 + c.workers);
  // Two frames in a row: the second meets the buffers the first left.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    HostImage src(0, w, h, inStride, std::uint64_t{inStride} * h);
    for (auto& byte : src.bytes) byte = static_cast<std::uint8_t>(noise());
    src.get()->fullRange = c.rgbFull ? 1 : 0;
    HostImage rgb(0, frameWidth, frameHeight, rgbRow, rgbRow * frameHeight, layout);
    ASSERT_TRUE(t->ConvertImage(src.get(), rgb.get(), -1));
    std::vector<std::uint8_t> expected(lumaSize * 3 / 2);
    ASSERT_TRUE(converter->ConvertRGBtoNV12Buffer(rgb.bytes.data(), rgbRow, expected.data()));

    std::fill(nv12.bytes.begin(), nv12.bytes.end(), std::uint8_t(0x5A));
    ASSERT_TRUE(t->ConvertImage(src.get(), nv12.get(), -1));
    std::vector<std::uint8_t> got;
    for (std::uint32_t row = 0; row < frameHeight + frameHeight / 2; ++row) {
      const auto* at = nv12.bytes.data() + row * pitch;
      got.insert(got.end(), at, at + frameWidth);
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(int(got[i]), int(expected[i])) << (i < lumaSize ? "luma" : "chroma") << " byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(LayoutsAndRanges, OptraNV12, ::testing::ValuesIn(kNV12Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptraConversion, NV12RefusesWhatTheConverterCannotMake) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 0));
  std::uint32_t w, h, inStride;
  ASSERT_TRUE(t->GetInputImageInfo(w, h, inStride));
  HostImage src(0, w, h, inStride, std::uint64_t{inStride} * h);
  auto nv12 = [&](std::uint32_t matrix, std::uint64_t size) {
    auto image = std::make_unique<HostImage>(eImagePixelFormat_NV12, w, w / 2, w, size);
    image->get()->colorMatrix = matrix;
    image->get()->fullRange = 0;
    return image;
  };
  const std::uint64_t whole = std::uint64_t{w} * (w / 2) * 3 / 2;
  EXPECT_TRUE(t->ConvertImage(src.get(), nv12(eColorMatrix_BT709, whole)->get(), -1));
  EXPECT_FALSE(t->ConvertImage(src.get(), nv12(eColorMatrix_Unspecified, whole)->get(), -1));
  EXPECT_FALSE(t->ConvertImage(src.get(), nv12(eColorMatrix_BT709, whole - 1)->get(), -1));
  // Video-range RGB cannot become full-range YCbCr.
  src.get()->fullRange = 0;
  auto full = nv12(eColorMatrix_BT709, whole);
  full->get()->fullRange = 1;
  EXPECT_FALSE(t->ConvertImage(src.get(), full->get(), -1));
}

}  // namespace
}  // namespace hlx::optra::test
