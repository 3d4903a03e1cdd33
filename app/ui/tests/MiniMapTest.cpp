// The mini-map's box and region as a table at 1.0 and 1.5, its place in
// the parent, what its paint shows, and the calculating dialog.
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRMiniMap.h"
#include "app/ui/VRMiniMapLayout.h"
#include "app/ui/VRParallaxCalculatingDLG.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/tests/UiTestTexts.h"
#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const auto* const kTexts = ::testing::AddGlobalTestEnvironment(new UiTextsEnvironment);

TEST(MiniMapLayout, BoxAndRegionTable) {
  struct Case {
    const char* what;
    double factor;
    VRMiniMapRect visible;
    VRMiniMapRect whole;
    int width, height;
    bool limited;
    VRMiniMapRect region;
  };
  const Case cases[] = {
      // 106 x 106 would exceed 68: the height is cut and the width follows.
      {"square", 1.0, {0, 0, 1000, 1000}, {0, 0, 1000, 1000}, 68, 68, true, {0, 0, 68, 68}},
      {"wide, all of it", 1.0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 106, 59, false, {0, 0, 106, 59}},
      // Half of each axis, panned to the middle.
      {"wide, half, centred", 1.0, {0, 0, 960, 540}, {-480, -270, 1440, 810}, 106, 59, false, {26, 15, 79, 44}},
      {"wide, half, at the end", 1.0, {0, 0, 960, 540}, {-960, -540, 960, 540}, 106, 59, false, {53, 30, 106, 59}},
      // Zoomed out: the visible part is not smaller, the region is the box.
      {"zoomed out", 1.0, {0, 0, 2000, 1200}, {0, 0, 1920, 1080}, 106, 59, false, {0, 0, 106, 59}},
      // Narrower only: the height spans the whole axis.
      {"one axis", 1.0, {0, 0, 960, 1080}, {0, 0, 1920, 1080}, 106, 59, false, {0, 0, 53, 59}},
      {"square at 1.5", 1.5, {0, 0, 500, 500}, {0, 0, 500, 500}, 102, 102, true, {0, 0, 102, 102}},
      {"wide at 1.5", 1.5, {0, 0, 960, 540}, {-480, -270, 1440, 810}, 159, 89, false, {40, 22, 119, 66}},
      // A picture without width or height keeps the box whole.
      {"no width", 1.0, {0, 0, 10, 10}, {0, 0, 0, 1080}, 70, 40, false, {0, 0, 70, 40}},
      {"no height", 1.0, {0, 0, 10, 10}, {5, 5, 100, 5}, 70, 40, false, {0, 0, 70, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VRMiniMapFit fit = VRFitMiniMap(c.visible, c.whole, c.factor, c.factor, 70, 40);
    EXPECT_EQ(fit.width, c.width);
    EXPECT_EQ(fit.height, c.height);
    EXPECT_EQ(fit.limited, c.limited);
    EXPECT_EQ(fit.region, c.region);
  }
}

TEST(MiniMapLayout, PositionInTheParent) {
  // Centred on the point 63 px left of the right edge, 54 px above the
  // bottom edge.
  VRMiniMapPlace p = VRMiniMapPosition(800, 600, 68, 68, 1.0, 1.0);
  EXPECT_EQ(p.x, 703);
  EXPECT_EQ(p.y, 512);
  EXPECT_EQ(p.x + 68 / 2, 800 - 63);
  EXPECT_EQ(p.y + 68 / 2, 600 - 54);
  p = VRMiniMapPosition(800, 600, 159, 89, 1.5, 1.5);
  EXPECT_EQ(p.x, 800 - 15 - 159);
  EXPECT_EQ(p.y, 474);  // 600 - 30 - 95.5, truncated
}

class MiniMapWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    parent = std::make_unique<QWidget>();
    parent->resize(400, 300);
    map = new VRMiniMap(parent.get());
    map->ResetLayout();
    parent->show();
    QCoreApplication::processEvents();
  }
  QColor At(int x, int y) { return map->grab().toImage().pixelColor(x, y); }

  hlx::ui::ScopedDpi dpi{1.0};
  std::unique_ptr<QWidget> parent;
  VRMiniMap* map = nullptr;
};

TEST_F(MiniMapWindow, FrameAroundTheVisiblePartAndTheCentreMark) {
  EXPECT_EQ(map->WindowRect(), QRect(400 - 10 - 106, 300 - 20 - 68, 106, 68));
  map->SetDisplayState(0);
  map->UpdateVisibleRegion(QRect(0, 0, 960, 540), QRect(-480, -270, 1920, 1080));
  // A new height moves the box.
  EXPECT_EQ(map->geometry(), QRect(284, 216, 106, 59));  // y: 300 - 20 - 63.5, truncated
  EXPECT_EQ(map->Region(), (VRMiniMapRect{26, 15, 79, 44}));
  const QColor fill(100, 100, 100);
  EXPECT_EQ(At(3, 3), fill);
  // The top-left mark's vertical stroke, the bottom-right's horizontal one.
  EXPECT_EQ(At(27, 19), QColor(170, 170, 170));
  EXPECT_EQ(At(76, 43), QColor(170, 170, 170));
  // The bright centre cross, 5 px up and left of the region's centre.
  EXPECT_EQ(At(52, 27), QColor(236, 236, 236));

  // A region under 20 x 20, too small for the corner marks: a thin frame
  // round it, over the centre mark, and nothing lit outside it but the
  // cross.
  map->UpdateVisibleRegion(QRect(0, 0, 100, 56), QRect(-910, -512, 1920, 1080));
  const VRMiniMapRect r = map->Region();
  ASSERT_LT(r.Width(), 20);
  ASSERT_GE(r.Width(), 4);
  const QImage small = map->grab().toImage();
  const QColor frame(170, 170, 170);
  for (int x = r.left; x < r.right; ++x) {
    EXPECT_EQ(small.pixelColor(x, r.top), frame) << x;
    EXPECT_EQ(small.pixelColor(x, r.bottom - 1), frame) << x;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    EXPECT_EQ(small.pixelColor(r.left, y), frame) << y;
    EXPECT_EQ(small.pixelColor(r.right - 1, y), frame) << y;
  }
  // Marks are light on the grey fill: the cross is 28 pixels, the frame a
  // few more; the four corners would add about a hundred.
  int marked = 0;
  for (int y = 0; y < small.height(); ++y)
    for (int x = 0; x < small.width(); ++x) marked += small.pixelColor(x, y).red() > 150;
  EXPECT_GE(marked, 28);
  EXPECT_LE(marked, 28 + 2 * (r.Width() + r.Height()));

  // The whole picture again: the grey centre mark.
  map->SetDisplayState(1);
  EXPECT_EQ(map->Region(), (VRMiniMapRect{0, 0, 106, 59}));
  EXPECT_EQ(At(53, 27), QColor(170, 170, 170));
}

// Before the box is first placed its window has a default size: the region
// a new state gives is still the box's own, so the marks stand round it.
TEST(MiniMapBeforeItsPlace, ANewStateMakesTheRegionTheWholeBox) {
  hlx::ui::ScopedDpi dpi(1.0);
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  QWidget parent;
  parent.resize(400, 300);
  auto* map = new VRMiniMap(&parent);
  ASSERT_NE(map->size(), QSize(106, 68)) << "the window already has the box's size";
  EXPECT_EQ(map->Region(), (VRMiniMapRect{0, 0, 106, 68}));
  map->SetDisplayState(0);
  EXPECT_EQ(map->Region(), (VRMiniMapRect{0, 0, 106, 68}));
  map->SetDisplayState(1);
  EXPECT_EQ(map->Region(), (VRMiniMapRect{0, 0, 106, 68}));
}

TEST(CalculatingDialog, TitleTextIconAndNoCloseBox) {
  hlx::ui::ScopedDpi dpi(1.0);
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  VRParallaxCalculatingDLG dialog;
  EXPECT_EQ(dialog.windowTitle().toStdU16String(), LoadResString(9201));
  EXPECT_EQ(dialog.TextControl()->text().toStdU16String(), LoadResString(9314));
  EXPECT_FALSE(dialog.TextControl()->text().isEmpty());
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(dialog.IconControl()->pixmap().isNull());
  // 241 x 78 dialog units: wider than three times its height.
  EXPECT_GT(dialog.width(), 3 * dialog.height());
  EXPECT_TRUE(dialog.TextControl()->geometry().left() > dialog.IconControl()->geometry().right());
  // Shown without a modal loop; the owner closes it.
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.isModal());
  dialog.close();
}

}  // namespace
