// The still renderer on its own: widths and output sizes, the picture
// against the library's own conversion of the same still, and the decoded
// still against djpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/playback/tests/still/StillFakes.h"
#include "tests/support/tools/OutsideTools.h"

namespace {

using namespace stilltest;

// The mapping is neither rounding up nor nearest: 4800 still counts as 4096 while 4801 becomes
// 5760, 6961 passes over 7368 to reach 8192, and 12001 becomes 16384 although 12288 is closer. The
// cases sit on both sides of such limits, so moving one by a single pixel fails here.
TEST(StillWidths, ResolutionIndexesAndNominalWidthsOfDecodedStills) {
  const std::uint32_t widths[] = {256, 512, 1024, 2048, 4096, 5760, 6144, 7368, 8192, 12288, 16384};
  for (std::uint32_t i = 0; i < std::size(widths); ++i) EXPECT_EQ(ResolutionIndexToWidth(i), widths[i]) << i;
  // Index 11 is one past the last width, and the answer is 0 rather than a read beyond the table.
  EXPECT_EQ(ResolutionIndexToWidth(11), 0u);

  const struct {
    std::uint16_t decoded;
    std::uint32_t nominal, index;
  } cases[] = {{4000, 4096, 4}, {4800, 4096, 4}, {4801, 5760, 5}, {6000, 6144, 6},
               {6961, 8192, 8}, {8192, 8192, 8}, {8193, 12288, 9}, {12001, 16384, 10}};
  for (const auto& c : cases) {
    VRImageSetting setting;
    setting.path = Still(c.decoded, 16);
    ImageRender render(setting, nullptr);
    ASSERT_EQ(render.LoadRawImage(), kImageRenderOK) << c.decoded;
    EXPECT_EQ(render.GetSourceWidth(), c.decoded);
    EXPECT_EQ(render.GetNominalWidth(), c.nominal) << c.decoded;
    EXPECT_EQ(render.GetSetting().resolutionIndex, c.index) << c.decoded;
  }
}

// The output is the smallest of a quarter, a half or the whole nominal width that reaches the
// requested one. A 6000 wide still has nominal width 6144, so 1500 gives 1536, 2000 gives 3072 and
// 4000 gives 6144. For a 4000 wide still a quarter of 4096 is only 1024, so 1500 gives 2048. The
// fourth argument is the row length in bytes, width times 3. Heights are cut to whole pixels: 1536
// * 16 / 9 is 2730.67 and becomes 2730.
TEST(StillSizes, OutputSizeTypeAndLayoutFollowTheRequestedWidthAndFormat) {
  // Only the 9:16 and 3:4 formats read the still's height.
  const struct {
    std::uint16_t width, height;
    std::uint32_t group;
    bool formatOutput, format2D;
    std::uint32_t trimming;
    std::int32_t requested;
    const char* output;  // the SetOutputImageInfo call
  } cases[] = {
      {6000, 16, 1, false, false, 1, 1500, "SetOutputImageInfo(3,1536,768,4608,1)"},
      {6000, 16, 1, false, false, 1, 2000, "SetOutputImageInfo(3,3072,1536,9216,1)"},
      {6000, 16, 1, false, false, 1, 4000, "SetOutputImageInfo(3,6144,3072,18432,1)"},
      {4000, 16, 1, false, false, 1, 1500, "SetOutputImageInfo(3,2048,1024,6144,1)"},
      {6000, 16, 1, true, false, 4, 1500, "SetOutputImageInfo(5,1536,864,4608,4)"},   // 16:9
      {6000, 16, 1, true, false, 6, 1500, "SetOutputImageInfo(5,1536,432,4608,6)"},   // 32:9
      {6000, 16, 3, false, false, 1, 1500, "SetOutputImageInfo(2,768,768,2304,100)"},  // square, half
      {6000, 16, 3, false, true, 102, 1500, "SetOutputImageInfo(4,1536,864,4608,102)"},
      {6000, 16, 3, false, true, 104, 1500, "SetOutputImageInfo(4,1536,1152,4608,104)"},
      // 9:16 and 3:4 take their width from the still's height.
      {6000, 3000, 3, false, true, 103, 1500, "SetOutputImageInfo(4,1536,2730,4608,103)"},
      {6000, 3000, 3, false, true, 105, 1500, "SetOutputImageInfo(4,2048,2730,6144,105)"},
  };
  for (const auto& c : cases) {
    RecordingScope scope;
    VRImageSetting setting;
    setting.path = Still(c.width, c.height);
    setting.modelGroup = c.group;
    setting.formatOutput = c.formatOutput;
    setting.formatOutput2D = c.format2D;
    setting.trimming = c.trimming;
    setting.requestedWidth = c.requested;
    ImageRender render(setting, nullptr);
    ASSERT_EQ(render.LoadRawImage(), kImageRenderOK);
    ASSERT_EQ(render.CreateOptra(setting.processor), kImageRenderOK);
    const auto calls = TheRecord().Calls();
    // Setting the output size has to be the last call CreateOptra makes; a call added after it
    // would show up here instead.
    EXPECT_EQ(calls.back(), c.output) << c.width << " " << c.trimming << " " << c.requested;
  }
}

// Kind 2 without usable CUDA falls back to the CPU and still succeeds. Kind 3 has no transform at
// all, which must be reported as an error with nothing recorded.
TEST(StillSizes, AProcessorChoiceWithoutUsableCudaTakesTheCpu) {
  const struct {
    std::uint32_t kind;
    bool cudaUsable;
    const char* made;
  } cases[] = {{1, false, "CreateCPU"}, {2, false, "CreateCPU"}, {2, true, "CreateCUDA"}, {3, true, nullptr}};
  for (const auto& c : cases) {
    RecordingScope scope;
    VRImageSetting setting;
    setting.path = Still(256, 128);
    ImageRender render(setting, nullptr);
    ASSERT_EQ(render.LoadRawImage(), kImageRenderOK);
    VRImageProcessorValues processor;
    processor.kind = c.kind;
    processor.transformGPU = c.cudaUsable;
    const std::int32_t code = render.CreateOptra(processor);
    const auto calls = TheRecord().Calls();
    if (c.made == nullptr) {
      EXPECT_EQ(code, kImageRenderNoTransform);
      EXPECT_TRUE(calls.empty());
    } else {
      EXPECT_EQ(code, kImageRenderOK);
      ASSERT_FALSE(calls.empty());
      // The transform has to be made before anything is set on it, so its creation is the first
      // call.
      EXPECT_EQ(calls.front(), c.made);
    }
  }
}

// The still as djpeg decodes it: a binary PPM's pixels.
std::vector<std::uint8_t> Djpeg(const std::string& path, std::uint32_t& width, std::uint32_t& height) {
  const std::string ppm = Folder() + "/djpeg.ppm";
  // On failure the width and height stay as the caller set them. The caller starts them at 0, so
  // its size checks fail before any pixel is compared.
  if (std::system(("djpeg -ppm -outfile '" + ppm + "' '" + path + "'").c_str()) != 0) return {};
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  // One whitespace byte separates the header from the pixels, and the extraction above leaves it
  // unread. Without this step the pixels would be shifted by one byte.
  in.get();
  // Stream buffer iterators take the bytes as they are; formatted extraction would drop pixel
  // values that look like whitespace.
  std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A maximum of 255 means one byte per sample, which is what the comparison with the decoded
  // still relies on.
  return magic == "P6" && maxval == 255 ? pixels : std::vector<std::uint8_t>{};
}

TEST(StillDecode, TheDecodedStillAgreesWithDjpeg) {
  if (!hlx::testtools::HaveTool("djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is missing";
  VRImageSetting setting;
  setting.path = Still(1024, 512);
  ImageRender render(setting, nullptr);
  ASSERT_EQ(render.LoadRawImage(), kImageRenderOK);
  std::uint32_t width = 0, height = 0;
  const std::vector<std::uint8_t> reference = Djpeg(Narrow(setting.path), width, height);
  ASSERT_EQ(width, 1024u);
  ASSERT_EQ(height, 512u);
  const std::vector<std::uint8_t>& decoded = render.GetSourcePixels();
  // The loop below indexes both buffers by the decoded size, so this has to stop the test on a
  // mismatch.
  ASSERT_EQ(decoded.size(), reference.size());
  // The two decoders may round the chroma upsampling differently.
  int worst = 0;
  // The bytes are promoted to int before the subtraction, so 10 - 13 gives -3 and counts as 3
  // instead of wrapping to 253.
  for (std::size_t i = 0; i < decoded.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - reference[i]));
  EXPECT_LE(worst, 3);
}

TEST(StillPicture, IsTheLibrarysConversionOfTheStillInBlueGreenRedOrder) {
  // The fixtures' lens calibration describes stills of this size.
  VRImageSetting setting;
  setting.path = Still(3840, 2160);
  setting.requestedWidth = 1500;
  setting.lensAdjustment = {1, -2, 3, -4, 0.5, 0.25, -0.5, 2};
  ImageRender render(setting, nullptr);
  ASSERT_EQ(render.LoadRawImage(), kImageRenderOK);
  ASSERT_EQ(render.CreateOptra(setting.processor), kImageRenderOK);
  // With the default setting this step succeeds without a calibration run, so the lens values
  // given above are the ones used.
  ASSERT_EQ(render.CalibOptra(), kImageRenderOK);  // calibrated already
  ASSERT_EQ(render.SetCalibOptraParam(), kImageRenderOK);
  ASSERT_EQ(render.ApplyOptra(), kImageRenderOK);
  std::unique_ptr<PictureFrame> frame;
  ASSERT_EQ(render.GetImage(frame), kImageRenderOK);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 2048u);
  EXPECT_EQ(frame->height, 1024u);
  EXPECT_FALSE(frame->fromSettingUpdate);

  // The library's conversion of the same decoded still with the same settings.
  const std::unique_ptr<HLXOptraIF> t(HLXOptraDLL::CreateCPU(setting.path.c_str(), 2, 2));
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->SetInputPixelFormat(eOptraInput_RGB24, 0, 0));
  t->SetCalibrationCorrectionFlag(0);
  ASSERT_TRUE(t->SetParamMHCr(0, 0, 0));
  t->SetAutoHorizontalCorrectionTiltFlag(false);
  t->SetAutoHorizontalCorrectionRollFlag(false);
  t->SetLensImageAdjustState(0);
  t->SetLensMaskState(1);
  // Rows are packed without padding, 2048 * 3 = 6144 bytes, which matches the size of the buffer
  // allocated below.
  ASSERT_TRUE(t->SetOutputImageInfo(3, 2048, 1024, 2048 * 3, eStereoscopicImage_Single));
  ASSERT_TRUE(t->SetLensImageAdjustParam(1, -2, 3, -4, 0.5, 0.25, -0.5, 2));
  ASSERT_TRUE(t->ApplyParameters());
  std::vector<std::uint8_t> expected(std::size_t{2048} * 1024 * 3);
  ASSERT_TRUE(
      t->ConvertBufferWithLayout(render.GetSourcePixels().data(), expected.data(), eStereoscopicImage_Single, -1));
  // The library writes red first and the frame holds blue first, so the outer bytes of each pixel
  // change places and green stays.
  for (std::size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
  ASSERT_EQ(frame->pixels.size(), expected.size());
  EXPECT_TRUE(frame->pixels == expected);
  // Not a blank picture: the still's pattern came through.
  EXPECT_NE(std::count(expected.begin(), expected.end(), expected[expected.size() / 2]),
            static_cast<std::ptrdiff_t>(expected.size()));
}

TEST(StillPicture, AnEmptyPathFailsBeforeAnyTransformExists) {
  RecordingScope scope;
  VRImageSetting setting;
  ImageRender render(setting, nullptr);
  EXPECT_EQ(render.LoadRawImage(), kImageRenderNoPath);
  std::unique_ptr<PictureFrame> frame;
  // With no transform there is nothing to convert: the call reports that and leaves the caller's
  // pointer null.
  EXPECT_EQ(render.GetImage(frame), kImageRenderNoOutput);
  EXPECT_FALSE(frame);
  EXPECT_TRUE(TheRecord().Calls().empty());
}

}  // namespace
