// The clip cell drawn offscreen into an image: the colours of its ground,
// selection and placeholder, where each icon lands, thumbnails scaled and
// cut or centred, the disabled look, the hit test and the icon table.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/clips/VRClipThumbnailCell.h"
#include "app/clips/VRThumbnailCache.h"
#include "app/clips/tests/ClipsTestSupport.h"
#include "app/ui/VRResourceImages.h"

namespace {

// The colours are exact, as the tests compare single pixels with them. A pixel read from an RGB32
// image has full alpha, which qRgb also sets.
constexpr QRgb kBackground = qRgb(0x40, 0x40, 0x40);
constexpr QRgb kFrame = qRgb(0xF5, 0x6B, 0x00);
constexpr QRgb kActiveFill = qRgb(0x69, 0x30, 0x00);
constexpr QRgb kInactiveFill = qRgb(0x28, 0x28, 0x28);
constexpr QRgb kPlaceholder = qRgb(0x54, 0x54, 0x54);

// The inputs of one drawing. The defaults give an enabled, unselected cell with no icons, name or
// thumbnail, so a test names only what it is about, and a comparison with the default look shows
// what that one value changed.
struct Look {
  bool selected = false;
  bool active = false;
  bool disabled = false;
  std::int32_t kind = 0;
  std::int32_t group = 0;
  std::int32_t status = 99;  // no icon
  std::uint64_t key = 0;
  const char16_t* name = nullptr;
};

// Draws a real cell into memory, where its pixels can be read. Each test gets a new cell, but the
// thumbnail cache is a shared instance that outlives the test, so whatever a test stores there
// needs a key of its own.
struct CellTest : ::testing::Test {
  // Runs before the first SetUp, since the cell cannot be created until its icons can be found.
  static void SetUpTestSuite() { VRSetResFolder(std::string(HLX_BIN_DIR) + "/res"); }
  void SetUp() override {
    cell = VRClipThumbnailCell::Create();
    ASSERT_TRUE(cell);
    cache = VRThumbnailCache::GetOrCreateInstance();
    ASSERT_TRUE(cache);
  }
  // The cell drawn into a 122 x 106 image.
  QImage Draw(const Look& look) {
    auto device = std::make_shared<UIImageTarget>(122, 106);
    CUSharedPtr<CUIRenderTarget> target = CUIRenderTarget::Create(device);
    // Focus and the disabled state belong to the target and selection belongs to the cell, so the
    // same cell can be drawn for either kind of view.
    target->viewFocused = look.active;
    target->cellDisabled = look.disabled;
    // Every value of the look is set on each call, defaults included, because one test draws the
    // same cell many times and must not see the look before.
    cell->selected = look.selected;
    cell->SetFileKind(look.kind);
    cell->SetModelGroup(look.group);
    cell->SetStabStatus(look.status);
    cell->SetThumbnailKey(look.key);
    cell->SetName(look.name ? CUStringWin::CreateWithText(look.name) : CUSharedPtr<CUStringWin>());
    cell->Draw(CUIRect{0, 0, 122, 106}, target);
    device->EndDraw();
    cell->ResetContent();
    // The images built for comparison are RGB32 as well; QImage's == finds two images of different
    // formats unequal even when their colours agree.
    return device->Image().convertToFormat(QImage::Format_RGB32);
  }
  // The smallest rectangle holding every pixel where the two images differ.
  static QRect Differences(const QImage& a, const QImage& b) {
    // Starts null, and |= with the first differing pixel replaces it, so equal images give an
    // empty rectangle. Both images must have the same size, as b is read at a's coordinates.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
  }
  static QRect Rect(CUIRect r) { return QRect(int(r.x), int(r.y), int(r.width), int(r.height)); }
  // A new bitmap of a smooth pattern in the cache under a new key.
  std::uint64_t CacheThumbnail(int width, int height, QImage* pattern = nullptr) {
    // Both sides must be at least 2, as the pattern divides by the side less 1. Red grows to the
    // right and green downwards, so a shifted, cut or squeezed picture differs from the right one.
    // Blue stays at 90, which neither the ground (0x40, or 64) nor the placeholder (0x54, or 84)
    // has, so that picture pixels can be told from both by value.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / (width - 1), y * 255 / (height - 1), 90));
    auto bitmap = CUIBitmap::CreateWithMemory(image.constBits(), int(image.sizeInBytes()), width, height,
                                              int(image.bytesPerLine()));
    // Static, so the keys go on rising across the tests; a key used again would replace a picture
    // in the shared cache.
    static std::uint64_t nextKey = 0x7000000;
    const std::uint64_t key = ++nextKey;
    cache->Store(key, bitmap);
    if (pattern) *pattern = image.convertToFormat(QImage::Format_RGB32);
    return key;
  }

  std::shared_ptr<VRClipThumbnailCell> cell;
  CUSharedPtr<VRThumbnailCache> cache;
};

TEST_F(CellTest, GroundSelectionAndPlaceholderColours) {
  const struct {
    Look look;
    QRgb ground, edge;
  } cases[] = {
      {{}, kBackground, kBackground},
      {{.selected = true, .active = true}, kActiveFill, kFrame},
      {{.selected = true, .active = false}, kInactiveFill, kFrame},
      {{.selected = true, .disabled = true}, kBackground, kBackground},  // no selection on a disabled surface
  };
  for (const auto& c : cases) {
    const QImage image = Draw(c.look);
    // This point lies below the thumbnail and just inside the frame, whose lower edge covers rows
    // 104 and 105. With no name or icons it shows the bare ground.
    EXPECT_EQ(image.pixel(115, 103), c.ground);
    for (const QPoint edge : {QPoint(0, 50), QPoint(121, 50), QPoint(60, 0), QPoint(60, 105), QPoint(1, 1)})
      EXPECT_EQ(image.pixel(edge), c.edge) << edge.x() << "," << edge.y();
    // The frame is 2 units deep inside the cell (half of its 4).
    if (c.edge == kFrame) {
      EXPECT_EQ(image.pixel(2, 50), c.ground);
    }
    // Without a cached thumbnail: the grey ground behind the general image.
    EXPECT_EQ(image.pixel(5, 5), kPlaceholder);
    // The placeholder covers columns 4 to 117 and rows 4 to 61, which is 114 x 58. This is its
    // last pixel; the next two points lie just outside, one diagonally before its first corner and
    // one right below it.
    EXPECT_EQ(image.pixel(117, 61), kPlaceholder);
    EXPECT_NE(image.pixel(3, 3), kPlaceholder);
    EXPECT_NE(image.pixel(4, 62), kPlaceholder);
  }
}

// Each icon changes only pixels inside its own rectangle.
TEST_F(CellTest, IconsLandInTheirRectangles) {
  // The baseline has kind 0, group 0 and status 99, none of which has an icon, so any difference
  // from it comes from the one value that a case sets.
  const QImage none = Draw({});
  const struct {
    const char* what;
    Look look;
    CUIRect area;
  } cases[] = {
      {"raw", {.kind = 1}, VRClipThumbnailCell::kFileTypeRect},
      {"lens of group 1", {.group = 1}, VRClipThumbnailCell::kLensTypeRect},
      {"lens of group 3", {.group = 3}, VRClipThumbnailCell::kLensTypeRect},
      {"status -2", {.status = -2}, VRClipThumbnailCell::kStatusRect},
      {"status 14", {.status = 14}, VRClipThumbnailCell::kStatusRect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty result would mean that no icon was drawn at all, so that is ruled out before the
    // position is checked.
    const QRect changed = Differences(none, Draw(c.look));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(Rect(c.area).contains(changed)) << changed.x() << "," << changed.y() << " " << changed.width() << "x"
                                                 << changed.height();
  }
  // No lens icon for group 2, no status icon outside -2 to 14.
  for (const Look look : {Look{.group = 2}, Look{.status = -3}, Look{.status = 15}})
    EXPECT_TRUE(Differences(none, Draw(look)).isEmpty());
  // MP4 and JPEG differ in the file-type icon and, for the placeholder, in
  // the general image.
  const QRect kindChange = Differences(Draw({.kind = 2}), Draw({.kind = 3}));
  EXPECT_TRUE(Rect(VRClipThumbnailCell::kFileTypeRect).united(Rect(VRClipThumbnailCell::kThumbnailRect)).contains(kindChange));
  EXPECT_TRUE(kindChange.intersects(Rect(VRClipThumbnailCell::kThumbnailRect)));
}

// Status 13 shows "ES_VR_applied.png" and -2 "ES_VR_Incompatible.png",
// pixel for pixel at its own size, centred in the status rectangle.
TEST_F(CellTest, StatusIconsAreTheTableFiles) {
  // A status becomes an icon number by adding 9: -2 gives 7, 0 gives 9, 13 gives 22 and 14 gives
  // 23.
  EXPECT_EQ(std::u16string(ClipIconFileName(13 + 9)), u"ES_VR_applied.png");
  EXPECT_EQ(std::u16string(ClipIconFileName(-2 + 9)), u"ES_VR_Incompatible.png");
  // The literals have different lengths, but both pairs deduce to an int and a pointer, which lets
  // them stand in one list.
  for (const auto& [status, file] : {std::pair{13, u"ES_VR_applied.png"}, std::pair{-2, u"ES_VR_Incompatible.png"}}) {
    QImage icon;
    ASSERT_TRUE(LoadResImage(file, icon));
    const auto place = VRClipThumbnailCell::IconPlace(*load_clip_icons(status + 9), VRClipThumbnailCell::kStatusRect);
    QImage expected(icon.size(), QImage::Format_RGB32);
    expected.fill(kBackground);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is compared. The icon is blended over the ground colour because the drawn cell
    // shows it that way.
    QPainter(&expected).drawImage(0, 0, icon);
    EXPECT_EQ(Draw({.status = status}).copy(Rect(place)), expected);
  }
}

TEST_F(CellTest, ALargeThumbnailIsScaledAndCutToItsMiddle) {
  QImage pattern;
  // The larger of the two factors is used so that the area is covered: 114 / 160 = 0.7125 against
  // 58 / 90 = 0.644. The height becomes 90 x 0.7125 = 64 after rounding down, and (64 - 58) / 2 =
  // 3 rows go at the top and 3 at the bottom.
  const std::uint64_t key = CacheThumbnail(160, 90, &pattern);
  const QImage image = Draw({.kind = 2, .key = key});
  // 114 x 64, rows 3 to 60.
  const QImage expected =
      pattern.scaled(114, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(0, 3, 114, 58);
  const QImage drawn = image.copy(Rect(VRClipThumbnailCell::kThumbnailRect));
  int worst = 0;
  for (int y = 0; y < 58; ++y)
    for (int x = 0; x < 114; ++x) {
      const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }
  // One step per colour channel is allowed for rounding in the scaling. The largest error over the
  // whole area is checked, so a single wrong pixel is enough to fail.
  EXPECT_LE(worst, 1);
  // Not the uncut picture squeezed in.
  EXPECT_NE(drawn, pattern.scaled(114, 58, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

  // FitThumbnail changes the bitmap it is given, so it gets one made from the cached bitmap.
  // Changing the cached one would cost later drawings the full picture.
  auto bitmap = CUIBitmap::CreateWithBitmap(cache->GetBitmap(key));
  ASSERT_EQ(VRClipThumbnailCell::FitThumbnail(*bitmap), 0u);
  EXPECT_EQ(bitmap->GetPixelWidth(), 114);
  EXPECT_EQ(bitmap->GetPixelHeight(), 58);
  // The cached bitmap stays as it was.
  EXPECT_EQ(cache->GetBitmap(key)->GetPixelWidth(), 160);
}

// Besides common shapes, the sizes hold two that miss the area by one pixel on one side, and thin
// strips. A 1 x 100000 picture scaled as a whole to a width of 114 would be 11,400,000 rows high,
// of which 58 are kept.
TEST_F(CellTest, FittingKeepsTheAreaForAnyProportion) {
  const struct {
    int width, height;
  } sizes[] = {{160, 90}, {90, 160}, {115, 58}, {114, 59}, {1, 100000}, {100000, 1}, {3000, 20}};
  for (const auto& s : sizes) {
    QImage image(s.width, s.height, QImage::Format_RGB888);
    image.fill(Qt::red);
    auto bitmap = CUIBitmap::CreateWithMemory(image.constBits(), int(image.sizeInBytes()), s.width, s.height,
                                              int(image.bytesPerLine()));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(VRClipThumbnailCell::FitThumbnail(*bitmap), 0u) << s.width << "x" << s.height;
    EXPECT_EQ(bitmap->GetPixelWidth(), 114);
    EXPECT_EQ(bitmap->GetPixelHeight(), 58);
  }
}

// A thumbnail smaller than the area, as a camera's still may carry, covers
// it as a large one does: scaled with its proportions kept until it covers
// 114 x 58, and its middle cut out.
TEST_F(CellTest, ASmallThumbnailCoversTheArea) {
  // The scaled size comes from the larger factor. 100 x 50 has 1.14 and 1.16, so it becomes 116 x
  // 58 and loses a column on each side. 32 x 24 has 3.5625 and 2.42, so its height is 85.5, cut to
  // 85; of the 27 spare rows, 13 go at the top and 14 at the bottom.
  const struct {
    int width, height;
    QSize scaled;
  } cases[] = {{100, 50, {116, 58}}, {32, 24, {114, 85}}, {114, 58, {114, 58}}, {20, 40, {114, 228}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    QImage pattern;
    const std::uint64_t key = CacheThumbnail(c.width, c.height, &pattern);
    const QImage image = Draw({.kind = 3, .key = key});
    // Above the name, the picture's pixels (neither the cell's grey nor the
    // placeholder's) fill the whole area and nothing more.
    const QRect area = Rect(VRClipThumbnailCell::kThumbnailRect);
    QRect drawn;
    for (int y = 0; y < 62; ++y)
      for (int x = 0; x < 122; ++x)
        if (image.pixel(x, y) != kBackground && image.pixel(x, y) != kPlaceholder) drawn |= QRect(x, y, 1, 1);
    // The box around the picture's pixels equals the area only if the picture reaches all four
    // edges and nothing of it lies outside.
    EXPECT_EQ(drawn, area) << drawn.width() << "x" << drawn.height() << " at " << drawn.x() << "," << drawn.y();
    // Its middle, scaled.
    const QImage expected = pattern.scaled(c.scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .copy((c.scaled.width() - 114) / 2, (c.scaled.height() - 58) / 2, 114, 58);
    const QImage shown = image.copy(area);
    int worst = 0;
    for (int y = 0; y < 58; ++y)
      for (int x = 0; x < 114; ++x) {
        const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 1);
  }
}

TEST_F(CellTest, ADisabledSurfaceShowsTheWarningAndGreyName) {
  const Look plain{.disabled = true, .name = u"A001.MP4"};
  Look full = plain;
  full.kind = 2;
  full.group = 1;
  full.status = 13;
  full.key = CacheThumbnail(100, 50);
  const QImage image = Draw(full);
  EXPECT_EQ(image, Draw(plain));  // neither icons nor the thumbnail
  EXPECT_EQ(image.pixel(60, 30), kPlaceholder);
  // The two drawings differ in the name's colour as well as in the warning, so the test asks for
  // an overlap with the warning's rectangle and not for containment.
  const QRect warning = Differences(image, Draw({.disabled = false, .kind = 0, .status = 99, .name = u"A001.MP4"}));
  EXPECT_TRUE(warning.intersects(Rect(VRClipThumbnailCell::kWarningRect)));
  // The name: grey instead of the light text colour.
  auto brightest = [](const QImage& im) {
    // Text edges are blended with the ground, so the brightest pixel in the rows of the name
    // stands for the colour of the text. It is about 153 when disabled and 236 otherwise, far
    // enough apart for a tolerance of 8.
    int best = 0;
    for (int y = 62; y < 80; ++y)
      for (int x = 4; x < 118; ++x) best = std::max(best, qGray(im.pixel(x, y)));
    return best;
  };
  EXPECT_NEAR(brightest(image), 0x99, 8);
  EXPECT_NEAR(brightest(Draw({.name = u"A001.MP4"})), 0xEC, 8);
}

TEST_F(CellTest, ALongNameStaysOnOneLineInItsRectangle) {
  const QImage none = Draw({});
  // The box holds every pixel that the name changed, so a second line or an overrun to the side
  // would make it leave the rectangle.
  const QRect text = Differences(none, Draw({.name = u"A_VERY_LONG_CLIP_NAME_THAT_DOES_NOT_FIT_0001.MP4"}));
  EXPECT_FALSE(text.isEmpty());
  EXPECT_TRUE(Rect(VRClipThumbnailCell::kNameRect).contains(text));
}

// The left and top edges belong to the cell, the right and bottom ones do not: in a cell 122 wide,
// 121.9 is inside and 122 is outside. Cells side by side thus never both claim a point.
TEST_F(CellTest, HitTestCoversTheCellOnly) {
  const struct {
    float x, y;
    bool inside;
  } points[] = {{0, 0, true}, {121.9f, 105.9f, true}, {61, 53, true}, {122, 50, false},
                {-0.1f, 5, false}, {50, 106, false}, {50, -1, false}};
  for (const auto& p : points) EXPECT_EQ(cell->HitTest(CUIPoint{p.x, p.y}), p.inside) << p.x << "," << p.y;
}

TEST_F(CellTest, ResetContentAndDeviceResources) {
  cell->SetName(CUStringWin::CreateWithText(u"X.MP4"));
  cell->SetSecondText(CUStringWin::CreateWithText(u"second"));
  cell->SetFileKind(2);
  cell->SetThumbnailKey(5);
  cell->ClearContents();
  EXPECT_FALSE(cell->GetName());
  EXPECT_EQ(cell->GetFileKind(), 0);
  EXPECT_EQ(cell->GetThumbnailKey(), 0u);

  const QImage before = Draw({.kind = 1, .group = 1, .status = 0});
  // The drawing after the release has to bring back whatever was dropped, and must give the same
  // pixels as before.
  cell->ReleaseDeviceResources();
  EXPECT_EQ(Draw({.kind = 1, .group = 1, .status = 0}), before);
}

// The numbers start at 1, and 25 is the last with a file. Number 6 has none although it lies
// inside the range, so a caller must be ready for null there as well as for 0, 26 and negative
// numbers.
TEST(ClipIconTable, NumbersAndFiles) {
  const struct {
    std::int32_t number;
    const char16_t* file;
  } rows[] = {{1, u"FileType_RAW.png"},       {2, u"FileType_MP4.png"},
              {3, u"FileType_JPEG.png"},      {4, u"Thumbnail_General_Movie.png"},
              {5, u"Thumbnail_General_Still.png"}, {6, nullptr},
              {7, u"ES_VR_Incompatible.png"}, {8, u"ES_VR_compatible.png"},
              {9, u"ES_VR_param_0.png"},      {21, u"ES_VR_param_12.png"},
              {22, u"ES_VR_applied.png"},     {23, u"ES_VR_not_applied.png"},
              {24, u"Status_Warning.png"},    {25, u"LensType_DUAL_FISHEYE.png"},
              {0, nullptr},                   {26, nullptr},
              {-1, nullptr}};
  // Set here because these tests do not use the fixture, whose set-up may not have run.
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.number);
    const char16_t* file = ClipIconFileName(row.number);
    if (row.file == nullptr) {
      EXPECT_EQ(file, nullptr);
      EXPECT_FALSE(load_clip_icons(row.number));
    } else {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(std::u16string(file), row.file);
      EXPECT_TRUE(load_clip_icons(row.number));
    }
  }
}

TEST(ClipIconTable, ACellWithoutItsIconsIsNotMade) {
  clips_test::TempFolder empty;
  ASSERT_TRUE(empty.ok());
  // The resource folder is shared by the whole process, so it has to be put back before this test
  // ends, or later cells could not be made.
  VRSetResFolder(empty.path());
  EXPECT_FALSE(VRClipThumbnailCell::Create());
  // Create reports a failure only as an empty pointer; calling Init on a cell made directly shows
  // the error number.
  VRClipThumbnailCell bare;
  EXPECT_EQ(bare.Init(), 0x20002u);
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  // A failed attempt must not be remembered: with the folder back in place, creation works again.
  EXPECT_TRUE(VRClipThumbnailCell::Create());
}

}  // namespace
