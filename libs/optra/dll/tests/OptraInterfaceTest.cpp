// The interface's settings and their validation: ranges, formats, strides,
// output kinds and layouts, input sizes and the records it hands out.
#include <gtest/gtest.h>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/dll/tests/OptraTestSupport.h"
#include "platform/text/Text.h"

namespace hlx::optra::test {
namespace {

// Reaches the members that the public interface lacks. The object must really be an HLXOptraImpl,
// because the cast result is dereferenced unchecked; the unique_ptr keeps ownership.
HLXOptraImpl& Impl(std::unique_ptr<HLXOptraIF>& t) { return *dynamic_cast<HLXOptraImpl*>(t.get()); }

TEST(OptraInterface, ANewObject) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  // All bits set means that no input format has been chosen yet.
  EXPECT_EQ(t->GetInputPixelFormat(), 0xFFFFFFFFu);
  EXPECT_EQ(t->GetInputPixelSubFormat(), 0xFFFFFFFFu);
  // Starts at neither a valid answer nor -1, so the check below shows that the call writes -1 even
  // though it returns false.
  std::int32_t device = 7;
  EXPECT_FALSE(t->GetCUDADeviceIndex(device));
  EXPECT_EQ(device, -1);
  EXPECT_EQ(t->IsCUDAImplementation(), 0);
  EXPECT_EQ(t->GetMiniMapStep(), 16u);
  EXPECT_EQ(t->GetCalibrationCorrectionFlag(), 1);
  EXPECT_EQ(text::Utf16ToUtf8(t->GetMediaFilePath()), "/nowhere/clip.JPG");
  std::uint32_t kind, w, h, stride;
  EStereoscopicImageType layout;
  ASSERT_TRUE(t->GetOutputImageInfo(kind, w, h, stride, layout));
  // A new object already has an output kind, 3 with the single layout, before SetOutputImageInfo
  // is called. Other tests rely on this default.
  EXPECT_EQ(kind, 3u);
  EXPECT_EQ(layout, eStereoscopicImage_Single);
  EXPECT_EQ(Impl(t).GetImplementationFlag(), 1);
  EXPECT_EQ(Impl(t).GetMaxThreadCount(), 2u);
}

TEST(OptraInterface, InputFormatTable) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  struct Case {
    std::uint32_t format;
    bool accepted;
  } const cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, true},
                     {5, false}, {6, false}, {7, false}, {8, false}, {0xFFFFFFFFu, false}};
  // One object serves all rows. The formats 5 to 8 have a row size in OptraMinimumRowBytes, yet
  // this CPU object refuses them as input.
  for (const Case& c : cases) {
    EXPECT_EQ(t->SetInputPixelFormat(c.format, 1, 1), c.accepted) << c.format;
    if (c.accepted) {
      EXPECT_EQ(t->GetInputPixelFormat(), c.format);
    }
  }
  EXPECT_FALSE(t->SetInputPixelFormatYCbCr(0, 5, 1, 1));  // the CPU has no YCbCr 4:2:0 input
  EXPECT_FALSE(t->SetInputPixelFormatRGB(2));
  EXPECT_FALSE(t->SetInputPixelFormatPacked(1, 1));
  EXPECT_FALSE(t->SetInputPixelFormatRGB24Variant(0, 7));
  EXPECT_FALSE(t->SetInputPixelFormatRGB24Variant(1, 8));
  EXPECT_TRUE(t->SetInputPixelFormatPacked(2, 0));
  // The second argument of the packed setter comes back as the full-range flag.
  EXPECT_EQ(Impl(t).GetInputFullRange(), 0);
}

// Most formats are a fixed number of bytes per pixel, such as 3 for format 0, which gives 5760 for
// 1920 pixels. Format 3 is v210, whose rows grow in blocks of 48 pixels and 128 bytes: 1920 pixels
// fill 40 blocks, or 5120 bytes, and 1921 need a 41st, or 5248. The unknown format 9 gives 0.
TEST(OptraInterface, MinimumRowBytes) {
  struct Case {
    std::uint32_t format, width;
    std::uint64_t bytes;
  } const cases[] = {{0, 1920, 5760}, {1, 1920, 11520}, {2, 1920, 3840}, {3, 1920, 5120}, {3, 1921, 5248},
                     {4, 1920, 7680}, {5, 1920, 1920},  {6, 1920, 3840}, {7, 1920, 3840}, {8, 1920, 5760},
                     {9, 1920, 0}};
  for (const Case& c : cases) EXPECT_EQ(OptraMinimumRowBytes(c.format, c.width), c.bytes) << c.format;
}

TEST(OptraInterface, InputStride) {
  FakeClipSource source(kLens1, 1920, 960);
  source.metadata = DefaultRecordFor(source);
  auto t = MakeObject(source);
  ASSERT_TRUE(t->SetInputPixelFormat(3, 0, 0));
  std::uint32_t w, h, stride;
  t->GetInputImageInfo(w, h, stride);
  EXPECT_EQ(stride, 5120u);  // the v210 minimum is the default
  // One byte under the v210 minimum of 5120 is refused, while larger strides are kept as given.
  EXPECT_FALSE(t->SetInputStride(5119));
  EXPECT_TRUE(t->SetInputStride(6000));
  t->GetInputImageInfo(w, h, stride);
  EXPECT_EQ(stride, 6000u);
  EXPECT_TRUE(t->SetInputStride(0));  // no change
  t->GetInputImageInfo(w, h, stride);
  EXPECT_EQ(stride, 6000u);
  // Another format starts from its own minimum.
  ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  t->GetInputImageInfo(w, h, stride);
  // 3 x 1920. The 6000 set for v210 is dropped, although it would have been large enough here too.
  EXPECT_EQ(stride, 5760u);
}

TEST(OptraInterface, OutputKindsLayoutsAndSizes) {
  // Which layouts are allowed depends on the output kind and the lens. In these rows kind 3 needs
  // a 2:1 picture and kind 2 a square one, and kind 2 takes layout 101 but not layout 1. A
  // single-lens projection accepts a layout that the two-eye kinds would have to match.
  struct Case {
    const char* name;
    std::uint32_t lens, kind, width, height, stride, layout;
    bool accepted;
  } const cases[] = {
      {"two-eye equirect", kLens1, 3, 3840, 1920, 0, 1, true},
      {"two-eye equirect not 2:1", kLens1, 3, 3840, 1900, 0, 1, false},
      {"two-eye equirect, layout 4", kLens1, 3, 3840, 1920, 0, 4, false},
      {"one-lens equirect side by side", kLens101, 2, 2048, 2048, 0, 101, true},
      {"one-lens equirect not square", kLens101, 2, 2048, 1024, 0, 100, false},
      {"one-lens equirect, layout 1", kLens101, 2, 2048, 2048, 0, 1, false},
      {"two-eye projection", kLens3, 5, 1000, 700, 0, 5, true},
      {"two-eye projection, layout 2", kLens3, 5, 1000, 700, 0, 2, false},
      {"one-lens projection, any layout", kLens3, 4, 1000, 700, 0, 103, true},
      {"flat of lens 1", kLens1, 1, 640, 480, 0, 1, true},
      {"flat of lens 3", kLens3, 1, 640, 480, 0, 1, false},
      {"unknown kind", kLens1, 6, 640, 320, 0, 1, false},
      {"unknown layout", kLens1, 4, 640, 320, 0, 7, false},
      {"no width", kLens1, 4, 0, 320, 0, 1, false},
      {"no height", kLens1, 4, 640, 0, 0, 1, false},
      {"stride below a row", kLens1, 3, 640, 320, 1919, 1, false},
      {"stride of a row", kLens1, 3, 640, 320, 1920, 1, true},
      // Side by side the rows hold twice the width.
      {"side-by-side stride of one view", kLens101, 2, 640, 640, 1920, 101, false},
      {"side-by-side stride of both views", kLens101, 2, 640, 640, 3840, 101, true},
  };
  // Each row builds a new object, so a refused call can be compared with the defaults.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClipSource source(c.lens, kFrameWidth, kFrameHeight);
    source.metadata = DefaultRecordFor(source);
    auto t = MakeObject(source);
    ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
    // Stride 0 leaves the choice to the library. Any other value must hold a whole row of the
    // finished frame at 3 bytes per pixel: 640 pixels need 1920 bytes, but layout 101 puts two
    // views in a row and needs 3840.
    EXPECT_EQ(t->SetOutputImageInfo(c.kind, c.width, c.height, c.stride, EStereoscopicImageType(c.layout)),
              c.accepted);
    std::uint32_t kind, w, h, stride;
    EStereoscopicImageType layout;
    t->GetOutputImageInfo(kind, w, h, stride, layout);
    if (c.accepted) {
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(w, c.width);
    } else {
      // A refused call changes nothing, not even the fields that were valid by themselves.
      EXPECT_EQ(kind, 3u);  // unchanged
      EXPECT_EQ(w, 0u);
    }
  }
}

TEST(OptraInterface, OutputFrameOfTheLayouts) {
  // Width and height describe one view, and the layout decides the frame. Layout 101 puts two
  // 2048-wide views side by side for 4096, layout 2 stacks two 128-high views for 256, and layout
  // 1 keeps the single size. The stride follows the frame width, not the view width.
  struct Case {
    std::uint32_t lens, kind, width, height, layout, frameWidth, frameHeight, stride;
  } const cases[] = {
      {kLens101, 2, 2048, 2048, 101, 4096, 2048, 4096 * 3},
      {kLens1, 3, 256, 128, 2, 256, 256, 256 * 3},
      {kLens1, 3, 256, 128, 1, 256, 128, 256 * 3},
  };
  for (const Case& c : cases) {
    FakeClipSource source(c.lens, kFrameWidth, kFrameHeight);
    source.metadata = DefaultRecordFor(source);
    auto t = MakeObject(source);
    ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
    ASSERT_TRUE(t->SetOutputImageInfo(c.kind, c.width, c.height, 0, EStereoscopicImageType(c.layout)));
    const CPackedImage* out = Impl(t).GetRemapDestinationImage();
    EXPECT_EQ(out->width, c.frameWidth);
    EXPECT_EQ(out->height, c.frameHeight);
    EXPECT_EQ(out->GetStride(), c.stride);
  }
}

TEST(OptraInterface, Corrections) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 0));
  // The limit of 200 is inclusive in both directions; 201 is refused.
  EXPECT_TRUE(t->SetParamMHCr(200, -200, 0));
  EXPECT_FALSE(t->SetParamMHCr(201, 0, 0));
  std::int32_t a, b, c;
  t->GetParamMHCr(a, b, c);
  EXPECT_EQ(a, 200);
  EXPECT_EQ(b, -200);
  // Applying clears the dirty state. Only then can the next lines show that setting equal values
  // doesn't raise it again.
  ASSERT_TRUE(t->ApplyParameters());
  EXPECT_TRUE(t->SetParamMHCr(200, -200, 0));  // the same values: nothing to apply
  EXPECT_FALSE(Impl(t).IsDirty());
  // Angles are stored as whole tenths, cut towards zero: 1.29 becomes 12 and -1.29 becomes -12,
  // where rounding down would give -13. Reading the angle back therefore gives 1.2.
  EXPECT_TRUE(t->SetParamMHCrAngle(1.29, -1.29, 0));
  t->GetParamMHCr(a, b, c);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -12);
  double da, db, dc;
  t->GetParamMHCrAngle(da, db, dc);
  EXPECT_DOUBLE_EQ(da, 1.2);
  // 20.1 degrees would be 201 tenths, past the same limit of 200.
  EXPECT_FALSE(t->SetParamMHCrAngle(20.1, 0, 0));

  EXPECT_FALSE(t->HasLensImageAdjustParam());
  double values[8];
  // Until adjust values are set the getter returns false, and the refused calls below leave it to
  // the valid one to supply them.
  EXPECT_FALSE(t->GetLensImageAdjustParam(values));
  EXPECT_FALSE(t->SetLensImageAdjustParam(0, 0, 0, 0, 5000.5, 0, 0, 0));
  EXPECT_FALSE(t->SetLensImageAdjustParam(1e6 + 1, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(t->SetLensImageAdjustParam(1, 2, 3, 4, 5, 6, 7, 8));
  ASSERT_TRUE(t->GetLensImageAdjustParam(values));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], i + 1);

  // The parameter record carries the adjust values while the calibration
  // correction is on.
  std::vector<std::uint8_t> block(512);
  // The caller passes the size of its buffer, and one byte less than the 512-byte record is
  // refused.
  EXPECT_FALSE(t->GetOptraParam(block.data(), 511));
  ASSERT_TRUE(t->GetOptraParam(block.data(), 512));
  OPTRA_T record{};
  // Copied into a real record and not cast, since a byte buffer doesn't promise the alignment or
  // type that OPTRA_T needs.
  std::memcpy(&record, block.data(), 512);
  EXPECT_EQ(record.left_eye_x0, 1);
  EXPECT_EQ(record.right_eye_psi, 8);
  t->SetCalibrationCorrectionFlag(0);
  ASSERT_TRUE(t->GetOptraParam(block.data(), 512));
  std::memcpy(&record, block.data(), 512);
  // With the correction off the record falls back to the values loaded for the clip, although the
  // adjust values were set.
  EXPECT_EQ(record.left_eye_x0, Impl(t).GetLoadedParams().left_eye_x0);

  EXPECT_EQ(t->GetLensMetadataSize(), 1568u);
  std::vector<std::uint8_t> whole(1568);
  EXPECT_FALSE(t->GetLensMetadata(whole.data(), 1567));
  EXPECT_TRUE(t->GetLensMetadata(whole.data(), 1568));

  // The combined flag sets tilt and roll together. It reads as 1 while either is on, so clearing
  // tilt alone leaves it set.
  t->SetAutoHorizontalCorrectionFlag(1);
  EXPECT_TRUE(t->GetAutoHorizontalCorrectionTiltFlag());
  EXPECT_TRUE(t->GetAutoHorizontalCorrectionRollFlag());
  t->SetAutoHorizontalCorrectionTiltFlag(false);
  EXPECT_EQ(t->GetAutoHorizontalCorrectionFlag(), 1);
}

TEST(OptraInterface, InputSizes) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 0));
  EXPECT_TRUE(t->SetInputImageSize(kFrameWidth, kFrameHeight, 0));  // unchanged
  // A stride that can't hold a row is refused even when the size itself is unchanged.
  EXPECT_FALSE(t->SetInputImageSize(kFrameWidth, kFrameHeight, 10));
  EXPECT_FALSE(t->SetInputImageSize(0, 32, 0));
  EXPECT_FALSE(t->SetInputImageSize(64, 32, 100));  // below 3 x 64
  ASSERT_TRUE(t->SetInputImageSize(64, 32, 0));
  std::uint32_t w, h, stride;
  t->GetInputImageInfo(w, h, stride);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 32u);
  // Stride 0 with a new size gives the minimum for the new width, 3 x 64.
  EXPECT_EQ(stride, 192u);
  // Only RGB inputs change size this way, and only raw clips scale.
  ASSERT_TRUE(t->SetInputPixelFormat(2, 0, 0));
  EXPECT_FALSE(t->SetInputImageSize(128, 64, 0));
  EXPECT_FALSE(t->SetRawInputScale(1, 0));
}

TEST(OptraInterface, RawInputScale) {
  FakeClipSource source(kLens1, kFrameWidth, kFrameHeight);
  OPTRA_T record = DefaultRecordFor(source);
  // The scaled sizes come from these two record fields and not from the frame size given to the
  // source.
  record.PIX_input_width = 2816;
  record.PIX_input_height = 1582;
  source.metadata = record;
  source.facts.common.fileKind = kMediaFileKindKRX;
  auto t = MakeObject(source, false, u"/nowhere/CLIP.KRX");
  ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  ASSERT_TRUE(t->SetOutputImageInfo(3, 128, 64, 0, eStereoscopicImage_Single));
  // Steps 1 and 2 stand for a half and a quarter of the size; 3 is refused.
  EXPECT_FALSE(t->SetRawInputScale(3, 0));
  ASSERT_TRUE(t->SetRawInputScale(1, 0));
  std::uint32_t w, h, stride;
  t->GetInputImageInfo(w, h, stride);
  EXPECT_EQ(w, 1408u);
  // Half of 1582 would be 791. The expected 790 is twice the quarter height, which is 395 after
  // 1582 / 4 = 395.5 loses its fraction, so the two scales stay in an exact ratio.
  EXPECT_EQ(h, 790u);
  // The quarter width is 2816 / 4 = 704, so this stride is exactly one RGB row at the new size.
  ASSERT_TRUE(t->SetRawInputScale(2, 3 * 704));
  t->GetInputImageInfo(w, h, stride);
  EXPECT_EQ(h, 395u);
}

TEST(OptraInterface, CountsOfThePathOnlyCreation) {
  // The worker count follows the hardware, and the active count is the same but capped at 10: 16
  // threads give 16 workers with 10 active. An unknown hardware count of 0 is raised to 1 for
  // both.
  struct Case {
    std::uint32_t hardware, workers, active;
  } const cases[] = {{16, 16, 10}, {6, 6, 6}, {10, 10, 10}, {0, 1, 1}};
  for (const Case& c : cases) {
    std::uint32_t workers = 0, active = 0;
    OptraDefaultCounts(c.hardware, workers, active);
    EXPECT_EQ(workers, c.workers) << c.hardware;
    EXPECT_EQ(active, c.active) << c.hardware;
  }
}

TEST(OptraInterface, ThreadCounts) {
  FakeClipSource source = LensOneStill();
  // Created with 8 workers of which 3 are active. The active count may later rise to 8 but not
  // beyond the workers that exist.
  auto t = MakeObject(source, false, kStillPath, 8, 3);
  EXPECT_EQ(t->GetThreadCount(), 3u);
  EXPECT_FALSE(t->SetThreadCount(9));
  EXPECT_TRUE(t->SetThreadCount(8));
  EXPECT_EQ(t->GetThreadCount(), 8u);
}

TEST(OptraInterface, LensKindAndMask) {
  struct Case {
    std::uint32_t lens;
    bool answers;
    std::uint32_t value;
  } const cases[] = {{kLens1, true, 1}, {kLens2, true, 1}, {kLens3, true, 0}, {kLens101, false, 0}};
  for (const Case& c : cases) {
    FakeClipSource source(c.lens, kFrameWidth, kFrameHeight);
    source.metadata = DefaultRecordFor(source);
    auto t = MakeObject(source);
    // A value no lens reports, so the check can tell an untouched output from a written 0 when the
    // call returns false.
    std::uint32_t value = 99;
    EXPECT_EQ(t->GetLensKindFlag(value), c.answers);
    EXPECT_EQ(value, c.answers ? c.value : 99u);
  }
  // Lens 3: no mask for two-eye equirectangular output, nor for two-eye
  // projection other than layout 4.
  FakeClipSource source(kLens3, kFrameWidth, kFrameHeight);
  source.metadata = DefaultRecordFor(source);
  auto t = MakeObject(source);
  ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  // The request is remembered even while the output kind doesn't allow a mask. It reads as 0 under
  // kind 3 and turns up as 1 once layout 4 is selected below.
  t->SetLensMaskState(1);
  EXPECT_EQ(t->GetLensMaskState(), 0);  // kind 3 by default
  ASSERT_TRUE(t->SetOutputImageInfo(5, 200, 100, 0, EStereoscopicImageType(4)));
  EXPECT_EQ(t->GetLensMaskState(), 1);
  ASSERT_TRUE(t->SetOutputImageInfo(5, 200, 100, 0, EStereoscopicImageType(5)));
  EXPECT_EQ(t->GetLensMaskState(), 0);
  ASSERT_TRUE(t->SetOutputImageInfo(5, 200, 100, 0, EStereoscopicImageType(4)));
  EXPECT_EQ(t->GetLensImageAdjustState(), 0);  // layout 5 cleared it
}

TEST(OptraInterface, RecordsOfTheClip) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  BasicCommonInfo common;
  t->GetBasicCommonInfo(common);
  EXPECT_EQ(common.lensId, kLens1);
  HLXOptraMediaExtraRecord extra;
  t->GetMediaExtraInfo(extra);
  EXPECT_EQ(extra.analysis[0], 1u);
  EXPECT_EQ(extra.analysis[2], kFrameWidth);
  auto* ex = Impl(t).GetOptraIFEx();
  EXPECT_EQ(ex->GetParamSource(), 1u);
  // Without a parameter file the path is null, not an empty string, so callers must test the
  // pointer first.
  EXPECT_EQ(ex->GetParamFilePath(), nullptr);
  // Both interfaces hand out the same allocator object.
  EXPECT_EQ(t->GetMemoryAllocator(), ex->GetMemoryAllocator());
  double adjust[8];
  ex->GetParamFileLensImageAdjustParam(adjust);
  EXPECT_EQ(adjust[0], Impl(t).GetLoadedParams().left_eye_x0);
  EXPECT_FALSE(ex->ConvertImageToDevice(nullptr, nullptr, -1, nullptr));
  EXPECT_EQ(ex->ResetTimings(), 0);
}

TEST(OptraInterface, CalibrationWithoutTheLibrary) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  EXPECT_EQ(t->CancelCalibParam(), 2);  // none runs
  std::vector<std::uint8_t> frame(3 * kFrameWidth * kFrameHeight, 100);
  double adjust[8] = {};
  HLXOptraCalibResult result;
  EXPECT_FALSE(t->CreateCalibParam(frame.data(), kFrameWidth, kFrameHeight, 0, 0, adjust, &result));
  // The result record is filled even though the call returns false, and its status tells the
  // reason.
  EXPECT_EQ(result.status, kCalibNotPrepared);
  EXPECT_FALSE(t->CreateCalibParam(nullptr, kFrameWidth, kFrameHeight, 0, 0, adjust, &result));
  // One byte short of an RGB row.
  EXPECT_FALSE(t->CreateCalibParam(frame.data(), kFrameWidth, kFrameHeight, 3 * kFrameWidth - 1, 0, adjust, &result));
}

TEST(OptraInterface, PointerCoordinates) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 0));
  double x, y;
  ASSERT_TRUE(t->ConvertPointerCoordinatesUnstabilised(32, 32, x, y));
  // The left eye's centre is in the frame's right half.
  EXPECT_GT(x, kFrameWidth / 2.0);
  double sx, sy;
  // Frame -1 applies no stabilisation, so the result must equal the unstabilised one exactly and
  // not just closely.
  ASSERT_TRUE(t->ConvertPointerCoordinates(-1, 32, 32, sx, sy));
  EXPECT_EQ(sx, x);
  // A point outside the output picture is refused.
  EXPECT_FALSE(t->ConvertPointerCoordinatesUnstabilised(-1, 0, x, y));
}

}  // namespace
}  // namespace hlx::optra::test
