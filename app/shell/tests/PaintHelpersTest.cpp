// A pane painting its background around its visible child controls, and a
// control's brush continuing the parent's pattern.
#include "app/ui/VRPaintHelpers.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A small widget tree is painted into an image with some controls taken out of the clip, and
// single pixels then tell which areas the fill reached. Pane builds the tree, and PaintBackground
// runs ExcludeChildFromClip for each given id before one fill of the whole image. The brush test
// checks the origin as a number first and then through the tiled pattern it yields.
constexpr QRgb kBackground = 0xFF2040A0;
constexpr QRgb kUntouched = 0xFFFFFFFF;

// The widgets made with new belong to their parent widget, which deletes them. parent is declared
// first because the others are built on it.
struct Pane {
  QWidget parent;
  QWidget* shown = new QWidget(&parent);
  QWidget* hidden = new QWidget(&parent);
  QWidget* holder = new QWidget(&parent);
  QWidget* nested = new QWidget(holder);
  Pane() {
    parent.resize(200, 100);
    shown->setGeometry(10, 20, 30, 40);
    hidden->setGeometry(100, 10, 20, 20);
    // Nothing here is put on screen, so isVisible() would be false for all of them; what sets this
    // control apart is the explicit hide.
    hidden->hide();
    holder->setGeometry(150, 50, 40, 40);
    nested->setGeometry(5, 5, 10, 10);
    SetControlId(shown, 1001);
    SetControlId(hidden, 1002);
    SetControlId(nested, 1003);
  }
};

QImage PaintBackground(Pane& pane, std::initializer_list<int> ids, bool preClip = false) {
  QImage image(pane.parent.size(), QImage::Format_ARGB32);
  image.fill(kUntouched);
  QPainter painter(&image);
  if (preClip) painter.setClipRect(QRect(0, 0, 100, 100));
  for (int id : ids) ExcludeChildFromClip(&pane.parent, &painter, id);
  painter.fillRect(image.rect(), QColor::fromRgba(kBackground));
  // The painter has to be finished before the image it paints on is handed out.
  painter.end();
  return image;
}

TEST(ExcludeChildFromClip, LeavesVisibleControlsUnpainted) {
  Pane pane;
  const QImage image = PaintBackground(pane, {1001, 1002, 1003, 4242});
  struct Point {
    int x, y;
    QRgb colour;
    const char* what;
  };
  // Width 30 from x 10 covers 10 to 39, and height 40 from y 20 covers 20 to 59. The nested
  // control starts at 150 + 5, 50 + 5 and ends at 164, 64.
  const Point points[] = {
      {10, 20, kUntouched, "top-left of the visible control"},
      {39, 59, kUntouched, "bottom-right of the visible control"},
      {9, 20, kBackground, "left of it"},
      {40, 59, kBackground, "right of it"},
      {10, 60, kBackground, "below it"},
      {105, 15, kBackground, "under the hidden control"},
      {155, 55, kUntouched, "a nested control, in the parent's coordinates"},
      {165, 65, kBackground, "its holder around it"},
      {0, 0, kBackground, "the pane elsewhere"},
  };
  for (const Point& p : points) EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.what;
}

TEST(ExcludeChildFromClip, NarrowsAClipAlreadySet) {
  Pane pane;
  const QImage image = PaintBackground(pane, {1001}, true);
  EXPECT_EQ(image.pixel(5, 5), kBackground);
  EXPECT_EQ(image.pixel(20, 30), kUntouched);
  // This pixel would be painted if the exclusion replaced the clip instead of cutting from it.
  EXPECT_EQ(image.pixel(150, 5), kUntouched);  // outside the first clip
}

TEST(ExcludeChildFromClip, NothingWithoutAChildOrPainter) {
  Pane pane;
  ExcludeChildFromClip(&pane.parent, nullptr, 1001);
  ExcludeChildFromClip(nullptr, nullptr, 1001);
  const QImage image = PaintBackground(pane, {0});
  EXPECT_EQ(image.pixel(20, 30), kBackground);
  // The search goes below the direct children, as nested lies in holder.
  EXPECT_EQ(FindChildControl(&pane.parent, 1003), pane.nested);
  EXPECT_EQ(ControlIdOf(pane.holder), 0);
}

TEST(AlignBrushOriginToParent, StartsTheBrushAtTheParentsCorner) {
  Pane pane;
  QImage image(pane.nested->size(), QImage::Format_ARGB32);
  QPainter painter(&image);
  AlignBrushOriginToParent(pane.shown, &painter);
  EXPECT_EQ(painter.brushOrigin(), QPoint(-10, -20));
  // The origin is set afresh; adding to the one before would give -15, -25.
  AlignBrushOriginToParent(pane.nested, &painter);
  EXPECT_EQ(painter.brushOrigin(), QPoint(-5, -5));  // its own parent, the holder

  // A pattern painted through the control continues the parent's.
  QImage pattern(4, 4, QImage::Format_ARGB32);
  // The 16 cells differ in colour, so a shift by one pixel shows. Pixel 0, 0 of the control must
  // show cell 10 % 4, 20 % 4, which is 2, 0.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pattern.setPixel(x, y, qRgb(x * 60, y * 60, 0));
  QImage control(30, 40, QImage::Format_ARGB32);
  QPainter onControl(&control);
  AlignBrushOriginToParent(pane.shown, &onControl);
  onControl.fillRect(control.rect(), QBrush(pattern));
  onControl.end();
  for (int y = 0; y < 40; y += 7)
    for (int x = 0; x < 30; x += 5)
      EXPECT_EQ(control.pixel(x, y), pattern.pixel((x + 10) % 4, (y + 20) % 4)) << x << "," << y;

  const QPoint before = painter.brushOrigin();
  QWidget orphan;
  AlignBrushOriginToParent(&orphan, &painter);
  AlignBrushOriginToParent(nullptr, &painter);
  AlignBrushOriginToParent(pane.shown, nullptr);
  EXPECT_EQ(painter.brushOrigin(), before);
  painter.end();
}

}  // namespace
