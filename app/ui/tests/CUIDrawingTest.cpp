// The drawing classes: images copied, cut and scaled against ffmpeg's own
// crop and area scale of the same PNG and TIFF files with alpha, the limits
// of memory images and copies, brush and device-bitmap caching per target,
// the key table, text wrapping and clipping, and dashed outlines.
#include "app/ui/CUIDrawing.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/tools/GeneratedClips.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Puts a ready QImage into a bitmap directly, for sizes that would be awkward to pass in as a
// pixel buffer.
struct CUIBitmapTestAccess {
  static std::shared_ptr<CUIBitmap> WithImage(QImage image) {
    auto bitmap = std::make_shared<CUIBitmap>();
    bitmap->image_ = std::move(image);
    // Has to be set along with the image: a bitmap made by the plain constructor counts as having
    // none and is refused when drawn.
    bitmap->hasImage_ = true;
    return bitmap;
  }
};

namespace {

// Success means exit status 0. The command's output is discarded, so a failure shows up only
// through the result.
bool RunShell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A file that cannot be opened gives an empty vector, which the size check in ExpectClose then
// reports. The stream buffer iterators keep every byte, including those that formatted reading
// would skip as white space.
std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Each char becomes one UTF-16 unit, which is right for ASCII text only.
CUSharedPtr<CUStringWin> Text(const std::string& s) {
  return CUStringWin::CreateWithText(std::u16string(s.begin(), s.end()));
}

// 64 x 48: steep red and green ramps, blue in one-pixel stripes (which an
// area scale averages and a nearest-pixel scale would not), alpha 160 ..
// 223, so premultiplying loses less than a step.
constexpr const char* kSource =
    "color=c=black:s=64x48,format=rgba,geq=r='3*X':g='40+4*Y':b='if(mod(X,2),230,30)':a='160+X'";

class Images : public ::testing::Test {
 protected:
  // Runs once for each suite. ImageFiles is a suite of its own, so the files may be written twice,
  // and -y lets the second run overwrite them.
  static void SetUpTestSuite() {
    std::string folder;
    ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
    dir = folder;
    for (const char* ext : {"png", "tiff"}) {
      const std::string file = dir + "/cellview-source." + ext;
      std::string log;
      ASSERT_TRUE(hlx::testtools::MakeGeneratedClip(
          "-nostdin -y -f lavfi -i \"" + std::string(kSource) + "\" -frames:v 1 -pix_fmt rgba", file, &log))
          << log;
    }
  }
  // ffmpeg's own reading of a filter chain over the file, as rgb24.
  static std::vector<unsigned char> Reference(const std::string& file, const std::string& filter) {
    // All references share one output file, so each is read back before the next call replaces it.
    const std::string out = dir + "/cellview-ref.rgb";
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(RunShell("ffmpeg -nostdin -y -i '" + file + "' -vf \"" + filter +
                    ",format=rgb24\" -frames:v 1 -f rawvideo '" + out + "'"));
    return ReadAll(out);
  }
  static void ExpectClose(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want) {
    // Must stop here on a mismatch, since the loop below indexes want by the length of got.
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    // At alpha 160 one premultiplied step is 255 / 160, about 1.6 steps of the plain colour, so
    // rounding there costs about 0.8. The rest of the margin covers rounding differences in
    // decoding and scaling.
    EXPECT_LE(worst, 3);
  }
  static std::vector<unsigned char> Copy(const CUIBitmap& bitmap) {
    // The copy is tightly packed, 3 bytes a pixel with no row padding: 64 x 48 needs 9216 bytes.
    // CopyPixelsRGB24 gets no size, so the caller must provide all of it. The cast comes first so
    // the product is worked out in size_t.
    std::vector<unsigned char> out(static_cast<std::size_t>(bitmap.GetPixelWidth()) * 3 * bitmap.GetPixelHeight());
    EXPECT_EQ(bitmap.CopyPixelsRGB24(out.data()), kUIResultSuccess);
    return out;
  }
  // Static because SetUpTestSuite runs without a fixture object, and shared with the derived
  // suite.
  static inline std::string dir;
};

class ImageFiles : public Images, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string File() const { return dir + "/cellview-source." + GetParam(); }
};

TEST_P(ImageFiles, CopyMatchesTheFile) {
  auto bitmap = CUIBitmap::CreateWithFile(Text(File()));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->GetPixelWidth(), 64);
  EXPECT_EQ(bitmap->GetPixelHeight(), 48);
  // The null filter passes the frame through unchanged, so only decoding and the conversion to
  // rgb24 are compared. That conversion drops the alpha, so the copy must give the plain colours,
  // not premultiplied ones.
  ExpectClose(Copy(*bitmap), Reference(File(), "null"));
}

TEST_P(ImageFiles, ClipMatchesCrop) {
  auto bitmap = CUIBitmap::CreateWithFile(Text(File()));
  ASSERT_TRUE(bitmap);
  // Truncated toward zero: 10.9 is 10.
  EXPECT_EQ(bitmap->Clip(CUIRect{10.9f, 8.2f, 20.7f, 16.0f}), kUIResultSuccess);
  // The width of 20.7 is cut to 20; rounding would give 21, and a buffer that no longer matches
  // the reference in size.
  EXPECT_EQ(bitmap->GetPixelWidth(), 20);
  ExpectClose(Copy(*bitmap), Reference(File(), "crop=20:16:10:8"));
}

TEST_P(ImageFiles, ScaleMatchesAreaScale) {
  auto bitmap = CUIBitmap::CreateWithFile(Text(File()));
  ASSERT_TRUE(bitmap);
  // Only the width and height count. The origin of 99, 99 lies outside the image and must not
  // matter, and 32.9 is cut to 32.
  EXPECT_EQ(bitmap->Scale(CUIRect{99, 99, 32.9f, 24}), kUIResultSuccess);
  EXPECT_EQ(bitmap->GetPixelWidth(), 32);
  EXPECT_EQ(bitmap->GetPixelHeight(), 24);
  // Halving both sides makes each result pixel the mean of a 2 x 2 block, so the blue stripes of
  // 30 and 230 come out near 130. Picking one pixel would give either 30 or 230 and fail.
  ExpectClose(Copy(*bitmap), Reference(File(), "scale=32:24:flags=area"));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFiles, ::testing::Values("png", "tiff"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(Images, ClipOutsideTheImageIsRefusedAndLeavesIt) {
  auto bitmap = CUIBitmap::CreateWithFile(Text(dir + "/cellview-source.png"));
  ASSERT_TRUE(bitmap);
  // The first ends at column 70 of 64, the second starts before the image, the third ends at row
  // 49 of 48 and the last has no width. A rectangle that sticks out is refused whole, not cut to
  // fit.
  for (CUIRect r : {CUIRect{60, 0, 10, 10}, CUIRect{-1, 0, 10, 10}, CUIRect{0, 40, 10, 9}, CUIRect{0, 0, 0, 5}}) {
    EXPECT_EQ(bitmap->Clip(r), kUIResultFailure);
    EXPECT_EQ(bitmap->GetPixelWidth(), 64);
  }
  EXPECT_EQ(bitmap->Scale(CUIRect{0, 0, 0, 5}), kUIResultFailure);
  EXPECT_EQ(bitmap->GetPixelWidth(), 64);
}

TEST(Bitmap, FilesThatAreNotImages) {
  EXPECT_FALSE(CUIBitmap::CreateWithFile(CUSharedPtr<CUStringWin>()));
  EXPECT_FALSE(CUIBitmap::CreateWithFile(Text("")));
  EXPECT_FALSE(CUIBitmap::CreateWithFile(Text("/nonexistent/none.png")));
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string junk = folder + "/cellview-junk.png";
  // The PNG signature is right but no valid data follows, so recognising the format is not enough
  // to make a bitmap. The temporary stream closes the file at the end of this statement, before it
  // is read.
  std::ofstream(junk) << "\x89PNG\r\n\x1a\n not really";
  EXPECT_FALSE(CUIBitmap::CreateWithFile(Text(junk)));
}

TEST(Bitmap, MemoryImagesCopyBackTheirRows) {
  // 3 x 2 with a stride of 12 (3 bytes of padding a row).
  std::vector<unsigned char> pixels(12 * 2, 0xEE);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) pixels[y * 12 + x] = static_cast<unsigned char>(10 * y + x);
  // The byte count is 12 + 9 = 21, as the last row may end without its padding. If the stride were
  // ignored, padding bytes of 0xEE would turn up in the copy.
  auto bitmap = CUIBitmap::CreateWithMemory(pixels.data(), 12 + 9, 3, 2, 12);
  ASSERT_TRUE(bitmap);
  std::vector<unsigned char> out(18);
  ASSERT_EQ(bitmap->CopyPixelsRGB24(out.data()), kUIResultSuccess);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(out[y * 9 + x], 10 * y + x);
  // Row 1 holds 10 to 18. Leaving out its first pixel, 10 to 12, gives the six bytes 13 to 18.
  ASSERT_EQ(bitmap->Clip(CUIRect{1, 1, 2, 1}), kUIResultSuccess);
  ASSERT_EQ(bitmap->CopyPixelsRGB24(out.data()), kUIResultSuccess);
  // Only the first six bytes belong to the clipped copy; the rest of out still holds the previous
  // one.
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 6),
            (std::vector<unsigned char>{13, 14, 15, 16, 17, 18}));
}

TEST(Bitmap, OnePixelCopiesThreeBytes) {
  const unsigned char pixel[3] = {1, 2, 3};
  auto bitmap = CUIBitmap::CreateWithMemory(pixel, 3, 1, 1, 3);
  ASSERT_TRUE(bitmap);
  // The fourth byte is a guard: a copy that wrote four bytes a pixel would overwrite it.
  unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  ASSERT_EQ(bitmap->CopyPixelsRGB24(out), kUIResultSuccess);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 0xAA);
  EXPECT_EQ(bitmap->CopyPixelsRGB24(nullptr), kUIResultFailure);
}

// A buffer must hold stride * (height - 1) + 3 * width bytes, which is 12 + 9 = 21 for 3 x 2. For
// the last case wrapping 32-bit arithmetic would make the row 2147483645 bytes, less than the
// stride, and the total -4, so the checks need wider numbers.
TEST(Bitmap, MemoryBuffersMustHoldWhatTheyClaim) {
  std::vector<unsigned char> pixels(64, 0);
  struct Case {
    int bytes, width, height, stride;
    bool made;
  } cases[] = {
      {21, 3, 2, 12, true},   // the last row needs no padding
      {20, 3, 2, 12, false},  // one byte short
      {64, 3, 2, 8, false},   // rows narrower than the pixels
      {64, 0, 2, 12, false}, {64, 3, 0, 12, false}, {64, 3, 2, 0, false}, {0, 3, 2, 12, false},
      {64, 0x7FFFFFFF, 2, 0x7FFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " " << c.width << "x" << c.height << " / " << c.stride);
    EXPECT_EQ(static_cast<bool>(CUIBitmap::CreateWithMemory(pixels.data(), c.bytes, c.width, c.height, c.stride)),
              c.made);
  }
  // The sizes are those of the accepted case, so the null pointer alone is the reason for the
  // refusal.
  EXPECT_FALSE(CUIBitmap::CreateWithMemory(nullptr, 21, 3, 2, 12));
}

// 8193 x 6400 x 3 is 157305600. A width of 8192 would give exactly 157286400, the limit itself.
TEST(Bitmap, CopiesAbove157286400BytesAreRefused) {
  // 8193 x 6400 x 3 is just above the limit; the pixels are never touched.
  QImage huge(8193, 6400, QImage::Format_RGB32);
  // QImage is null when its memory cannot be had, and the refusal below would then prove nothing
  // about the limit.
  ASSERT_FALSE(huge.isNull());
  auto bitmap = CUIBitmapTestAccess::WithImage(huge);
  // Sixteen bytes are enough only because the refusal must come before anything is written.
  std::vector<unsigned char> out(16);
  EXPECT_EQ(bitmap->CopyPixelsRGB24(out.data()), kUIResultFailure);
}

// Device bitmaps belong to one target, so a bitmap made from another takes over the image but
// starts without a device bitmap, even though the first one is already prepared.
TEST(Bitmap, SharedImageNotSharedDeviceBitmap) {
  const unsigned char pixel[3] = {9, 8, 7};
  auto a = CUIBitmap::CreateWithMemory(pixel, 3, 1, 1, 3);
  auto target = std::make_shared<UIDeviceTarget>(nullptr);
  ASSERT_EQ(a->PrepareDeviceBitmap(target), kUIResultSuccess);
  auto b = CUIBitmap::CreateWithBitmap(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetPixelWidth(), 1);
  EXPECT_EQ(b->DeviceBitmap(), nullptr);
  EXPECT_FALSE(CUIBitmap::CreateWithBitmap(nullptr));
}

// Only the bitmap for the latest target is kept. Preparing for one twice makes 1, going to two and
// back to one makes 3, and a release forces a fourth. The null target fails and is not counted.
TEST(Bitmap, DeviceBitmapIsMadeOncePerTarget) {
  const unsigned char pixel[3] = {9, 8, 7};
  auto bitmap = CUIBitmap::CreateWithMemory(pixel, 3, 1, 1, 3);
  auto one = std::make_shared<UIDeviceTarget>(nullptr);
  auto two = std::make_shared<UIDeviceTarget>(nullptr);
  EXPECT_EQ(bitmap->PrepareDeviceBitmap(nullptr), kUIResultFailure);
  bitmap->PrepareDeviceBitmap(one);
  bitmap->PrepareDeviceBitmap(one);
  EXPECT_EQ(bitmap->DeviceBitmapsMade(), 1);
  bitmap->PrepareDeviceBitmap(two);
  bitmap->PrepareDeviceBitmap(one);
  EXPECT_EQ(bitmap->DeviceBitmapsMade(), 3);
  bitmap->ReleaseDeviceBitmap();
  bitmap->PrepareDeviceBitmap(one);
  EXPECT_EQ(bitmap->DeviceBitmapsMade(), 4);
}

TEST(Bitmap, OffscreenBitmapDrawsOnlyOnItsOwnerAndHasNoImage) {
  auto offscreen = std::make_shared<UIImageTarget>(4, 3);
  auto owner = std::make_shared<UIDeviceTarget>(nullptr);
  offscreen->Painter()->fillRect(0, 0, 4, 3, QColor(255, 0, 0));
  // Drawing has to be ended before the target is handed over as a bitmap.
  offscreen->EndDraw();
  auto bitmap = CUIBitmap::CreateWithRenderTarget(offscreen, owner);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->GetPixelWidth(), 4);
  // A missing image has its own result code, so callers can tell it from a bad rectangle, which
  // gives kUIResultFailure.
  EXPECT_EQ(bitmap->Clip(CUIRect{0, 0, 1, 1}), kUIResultNoImage);
  EXPECT_EQ(bitmap->Scale(CUIRect{0, 0, 1, 1}), kUIResultNoImage);
  EXPECT_EQ(bitmap->PrepareDeviceBitmap(owner), kUIResultSuccess);
  // The offscreen bitmap is tied to the owner it was made for, so another target is refused; there
  // is no image to make a new device bitmap from.
  EXPECT_EQ(bitmap->PrepareDeviceBitmap(std::make_shared<UIDeviceTarget>(nullptr)), kUIResultFailure);
  EXPECT_FALSE(CUIBitmap::CreateWithRenderTarget(nullptr, owner));
  EXPECT_FALSE(CUIBitmap::CreateWithRenderTarget(offscreen, nullptr));
}

// A 100 x 60 image target cleared to black, with its wrapper.
struct Canvas {
  // Members are built in the order they are declared, so target has to stay above wrapper, which
  // is created from it.
  std::shared_ptr<UIImageTarget> target = std::make_shared<UIImageTarget>(100, 60);
  CUSharedPtr<CUIRenderTarget> wrapper = CUIRenderTarget::Create(target);
  Canvas() { target->Painter()->fillRect(0, 0, 100, 60, Qt::black); }
  // Ends the drawing before the image is read, so call it once and after the last operation. RGB32
  // has no alpha, so pixel values can be compared directly.
  QImage Done() {
    target->EndDraw();
    return target->Image().convertToFormat(QImage::Format_RGB32);
  }
};

// Counts by the red channel, which suits the white and red used on black here, and the threshold
// leaves out faint antialiased edges. The bottom and right of a QRect are its last pixels, hence
// the inclusive loops. The area must lie inside the image.
int LitPixels(const QImage& image, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += qRed(image.pixel(x, y)) > 60 ? 1 : 0;
  return n;
}

// A brush serves one target at a time. Two fills on a make one brush, the fill on b a second, and
// the return to a a third, because the first was not kept.
TEST(RenderTarget, ColourBrushFollowsTheTarget) {
  auto colour = CUIColor::Create(1, 0, 0, 1);
  Canvas a, b;
  EXPECT_EQ(a.wrapper->FillRectangle(CUIRect{0, 0, 2, 2}, colour), kUIResultSuccess);
  a.wrapper->FillRectangle(CUIRect{0, 0, 2, 2}, colour);
  EXPECT_EQ(colour->BrushesMade(), 1);
  b.wrapper->FillRectangle(CUIRect{0, 0, 2, 2}, colour);
  a.wrapper->FillRectangle(CUIRect{0, 0, 2, 2}, colour);
  EXPECT_EQ(colour->BrushesMade(), 3);
  colour->ReleaseBrush();
  EXPECT_EQ(colour->Brush(), nullptr);
  EXPECT_EQ(colour->PrepareBrush(nullptr), kUIResultFailure);
  EXPECT_FALSE(CUIRenderTarget::Create(nullptr));
}

TEST(RenderTarget, OperationsWithoutTheirArgumentsDrawNothing) {
  Canvas c;
  auto colour = CUIColor::Create(1, 1, 1, 1);
  EXPECT_EQ(c.wrapper->DrawRectangle(CUIRect{10, 10, 50, 30}, colour, 2, nullptr), kUIResultFailure);
  EXPECT_EQ(c.wrapper->FillRectangle(CUIRect{10, 10, 50, 30}, nullptr), kUIResultFailure);
  EXPECT_EQ(c.wrapper->DrawText(Text("x"), CUIRect{0, 0, 50, 30}, nullptr, colour), kUIResultFailure);
  EXPECT_EQ(c.wrapper->DrawBitmap(nullptr, CUIRect{0, 0, 50, 30}, 1), kUIResultFailure);
  // A plainly constructed bitmap is a valid object with neither an image nor a device bitmap,
  // unlike the null one above.
  auto noImage = std::make_shared<CUIBitmap>();
  EXPECT_EQ(c.wrapper->DrawBitmap(noImage, CUIRect{0, 0, 50, 30}, 1), kUIResultFailure);
  // The failure codes alone would not show that an operation drew something before giving up, so
  // the whole canvas is checked.
  EXPECT_EQ(LitPixels(c.Done(), QRect(0, 0, 100, 60)), 0);
}

TEST(RenderTarget, BitmapIsDrawnIntoItsRectangleWithOpacity) {
  const unsigned char pixel[3] = {200, 0, 0};
  auto bitmap = CUIBitmap::CreateWithMemory(pixel, 3, 1, 1, 3);
  Canvas c;
  EXPECT_EQ(c.wrapper->DrawBitmap(bitmap, CUIRect{10, 10, 20, 10}, 0.5f), kUIResultSuccess);
  const QImage image = c.Done();
  // The single pixel is stretched over the rectangle, and half of 200 over black is 100. The
  // tolerance of 2 allows for rounding of the opacity.
  EXPECT_NEAR(qRed(image.pixel(15, 15)), 100, 2);
  EXPECT_EQ(qRed(image.pixel(35, 15)), 0);
}

// The rectangle covers x 10 to 70 and y 10 to 40. The text needs more lines than fit, so the check
// below it shows clipping at the bottom, and the check to the right shows wrapping or clipping at
// the side.
TEST(RenderTarget, TextWrapsAtWordsAndIsClippedToItsRectangle) {
  auto format = CUITextFormat::Create(12);
  ASSERT_TRUE(format);
  auto white = CUIColor::Create(1, 1, 1, 1);
  Canvas c;
  const CUIRect rect{10, 10, 60, 30};
  EXPECT_EQ(c.wrapper->DrawText(Text("wrapped words over several lines of text"), rect, format, white),
            kUIResultSuccess);
  const QImage image = c.Done();
  EXPECT_GT(LitPixels(image, QRect(10, 10, 60, 13)), 0);  // first line
  EXPECT_GT(LitPixels(image, QRect(10, 25, 60, 14)), 0);  // the second, wrapped
  // Nothing outside the rectangle.
  EXPECT_EQ(LitPixels(image, QRect(0, 40, 100, 20)), 0);
  EXPECT_EQ(LitPixels(image, QRect(70, 0, 30, 60)), 0);
  EXPECT_FALSE(CUITextFormat::Create(0));
}

// The text has no space to wrap at. Wrapping at words only would leave the second line dark, with
// the rest of the word cut off at the right edge.
TEST(RenderTarget, AWordWiderThanTheRectangleIsBrokenOntoTheNextLine) {
  auto format = CUITextFormat::Create(12);
  ASSERT_TRUE(format);
  auto white = CUIColor::Create(1, 1, 1, 1);
  Canvas c;
  const CUIRect rect{10, 10, 60, 30};
  EXPECT_EQ(c.wrapper->DrawText(Text("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"), rect, format, white), kUIResultSuccess);
  const QImage image = c.Done();
  EXPECT_GT(LitPixels(image, QRect(10, 10, 60, 13)), 0);
  EXPECT_GT(LitPixels(image, QRect(10, 25, 60, 14)), 0);  // the rest of the word
  EXPECT_EQ(LitPixels(image, QRect(70, 0, 30, 60)), 0);
}

TEST(RenderTarget, DashedOutlineLeavesGaps) {
  const float dashes[2] = {2, 2};
  auto style = CUIStrokeStyle::Create(dashes, 0);
  ASSERT_TRUE(style);
  auto white = CUIColor::Create(1, 1, 1, 1);
  Canvas c;
  // The half-unit offset centres the one-unit line on pixel row 10, so it fills that row instead
  // of spreading faintly over two.
  EXPECT_EQ(c.wrapper->DrawRectangle(CUIRect{10.5f, 10.5f, 80, 40}, white, 1, style), kUIResultSuccess);
  const QImage image = c.Done();
  // The strip of 76 pixels lies between the corners, where the vertical sides cannot add lit
  // pixels. Two on and two off light about 38 of them, and the margin of 4 allows for where the
  // pattern starts and ends.
  const int lit = LitPixels(image, QRect(12, 10, 76, 1));
  EXPECT_GT(lit, 76 / 2 - 4);
  EXPECT_LT(lit, 76 / 2 + 4);
  EXPECT_EQ(LitPixels(image, QRect(20, 20, 60, 20)), 0);  // not filled
  EXPECT_FALSE(CUIStrokeStyle::Create(nullptr, 0));
}

// Letters and digits share one key code and are told apart by character, which is 0 for all other
// keys, including space. A key outside the table gets kUIKeyNone, but its modifiers are still
// reported, as with Ctrl and Escape.
TEST(KeyEvent, Table) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int code;
    int modifiers;
    char character;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, kUIKeyCharacter, 0, 'A'},
      {Qt::Key_Z, Qt::ShiftModifier, kUIKeyCharacter, kUIModifierShift, 'Z'},
      {Qt::Key_7, Qt::NoModifier, kUIKeyCharacter, 0, '7'},
      {Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier, kUIKeyUp, kUIModifierShift | kUIModifierCtrl, 0},
      {Qt::Key_Down, Qt::NoModifier, kUIKeyDown, 0, 0},
      {Qt::Key_Left, Qt::AltModifier, kUIKeyLeft, kUIModifierAlt, 0},
      {Qt::Key_Right, Qt::NoModifier, kUIKeyRight, 0, 0},
      {Qt::Key_Home, Qt::NoModifier, kUIKeyHome, 0, 0},
      {Qt::Key_End, Qt::NoModifier, kUIKeyEnd, 0, 0},
      {Qt::Key_PageUp, Qt::NoModifier, kUIKeyPageUp, 0, 0},
      {Qt::Key_PageDown, Qt::NoModifier, kUIKeyPageDown, 0, 0},
      {Qt::Key_Delete, Qt::NoModifier, kUIKeyDelete, 0, 0},
      {Qt::Key_Backspace, Qt::NoModifier, kUIKeyBackspace, 0, 0},
      {Qt::Key_Tab, Qt::NoModifier, kUIKeyTab, 0, 0},
      {Qt::Key_Space, Qt::NoModifier, kUIKeySpace, 0, 0},
      {Qt::Key_F1, Qt::NoModifier, kUIKeyNone, 0, 0},
      {Qt::Key_Escape, Qt::ControlModifier, kUIKeyNone, kUIModifierCtrl, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A lower-case letter arrives with the capital's key code.
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.key == Qt::Key_A ? QStringLiteral("a") : QString());
    auto info = CUIEventInfo::CreateWithKeyMessage(&event);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->keyCode, c.code);
    EXPECT_EQ(info->modifiers, c.modifiers);
    // The character comes from the key code and not from the event's text, so the event carrying a
    // still gives A.
    EXPECT_EQ(info->character, c.character);
  }
  EXPECT_FALSE(CUIEventInfo::CreateWithKeyMessage(nullptr));
}

}  // namespace
