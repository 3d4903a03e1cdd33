// The slider: its geometry as a table at three screen factors and four
// modes, validation, the empty range and a window too narrow for a track;
// then the window under the offscreen platform: clicks, drags and arrows as
// message 40804 to the parent, the limit, and what the paint shows. The
// resource images are the build's own (build/bin/res).
#include "app/shell/common/VRMessageNumbers.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSlider.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FixedWindow final : public VRSliderWindow {
 public:
  FixedWindow(int w, int h) : w_(w), h_(h) {}
  VRSliderRect SliderClientRect() const override { return VRSliderRect{0, 0, w_, h_}; }

 private:
  int w_;
  int h_;
};

struct GeometryCase {
  double factor;
  int mode;
  int drawnThumbWidth;  // what the thumb drawing leaves in mode 1
  int thumbWidth;
  int trackHeight;
  int trackLength;
  VRSliderRect track;
  int pointOf50;    // x of position 50 of 100
  int clickX;       // a point on the track ...
  int positionAt;   // ... and its position
};

// A window of 200 x 30, range 100.
const GeometryCase kGeometry[] = {
    // 1.0: thumb 23 made even; margin 10 (8 in modes 1 and 2).
    {1.0, 0, 0, 24, 7, 170, {10, 11, 180, 18}, 105, 95, 50},
    {1.0, 1, 23, 24, 7, 161, {19, 11, 180, 18}, 99, 99, 49},
    {1.0, 2, 0, 24, 7, 176, {8, 11, 184, 18}, 104, 96, 50},
    {1.0, 3, 0, 24, 7, 170, {10, 11, 180, 18}, 105, 95, 50},
    // 1.25 (120 dpi): 23 x 1.25 rounds to 29, made even: 30; margin 12.5
    // rounds to 13, 8 px to 10; the position bar's 16 px are 20.
    {1.25, 0, 0, 30, 9, 161, {13, 10, 174, 19}, 106, 93, 49},
    {1.25, 1, 29, 30, 9, 151, {24, 10, 175, 19}, 99, 100, 49},
    {1.25, 2, 0, 30, 9, 170, {10, 10, 180, 19}, 105, 95, 50},
    {1.25, 3, 0, 30, 9, 161, {13, 10, 174, 19}, 106, 93, 49},
    // 1.5: 34.5 rounds to 35, made even: 36; margin 15, 8 px are 12.
    {1.5, 0, 0, 36, 11, 155, {15, 9, 170, 20}, 107, 92, 49},
    {1.5, 1, 35, 36, 11, 141, {29, 9, 170, 20}, 99, 100, 49},
    {1.5, 2, 0, 36, 11, 164, {12, 9, 176, 20}, 106, 94, 50},
    {1.5, 3, 0, 36, 11, 155, {15, 9, 170, 20}, 107, 92, 49},
};

TEST(SliderGeometry, TableOfFactorsAndModes) {
  for (const GeometryCase& c : kGeometry) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " mode " << c.mode);
    FixedWindow window(200, 30);
    VRBaseSlider slider;
    slider.SetWindow(&window);
    slider.mode = c.mode;
    slider.UpdateMetrics(c.factor, c.factor);
    slider.drawnThumbWidth = c.drawnThumbWidth;
    slider.SetRange(100);
    EXPECT_EQ(slider.ThumbWidth(), c.thumbWidth);
    EXPECT_EQ(slider.TrackHeight(), c.trackHeight);
    EXPECT_EQ(slider.TrackLength(), c.trackLength);
    const VRSliderRect t = slider.TrackRect();
    EXPECT_EQ(t.left, c.track.left);
    EXPECT_EQ(t.top, c.track.top);
    EXPECT_EQ(t.right, c.track.right);
    EXPECT_EQ(t.bottom, c.track.bottom);
    const VRSliderPoint p = slider.PointOfPosition(50);
    EXPECT_EQ(p.x, c.pointOf50);
    EXPECT_EQ(p.y, (t.top + t.bottom) / 2);
    EXPECT_EQ(slider.PositionOfPoint({c.clickX, p.y}), c.positionAt);
    // Points beyond either end of the track give the ends of the range.
    // The position bar's thumb is a pixel wider than its image, so its
    // right end stops one pixel short of the range.
    EXPECT_EQ(slider.PositionOfPoint({-50, p.y}), 0);
    EXPECT_EQ(slider.PositionOfPoint({500, p.y}), c.mode == kVRSliderPositionBar ? 99 : 100);
    // The thumb is centred on the point of the position.
    slider.SetPosition(50);
    const VRSliderRect thumb = slider.ThumbRect();
    EXPECT_EQ(thumb.left, p.x - c.thumbWidth / 2);
    EXPECT_EQ(thumb.Width(), c.thumbWidth);
    EXPECT_EQ(thumb.top + thumb.Height() / 2, p.y);
  }
}

TEST(SliderGeometry, EmptyRangeAndNarrowWindow) {
  for (double factor : {1.0, 1.5}) {
    FixedWindow window(200, 30);
    VRBaseSlider slider;
    slider.SetWindow(&window);
    slider.UpdateMetrics(factor, factor);
    slider.SetRangeAndPosition(0, 40);
    EXPECT_EQ(slider.GetPosition(), 0);
    EXPECT_EQ(slider.PointOfPosition(0).x, factor == 1.0 ? 11 : 16);
    EXPECT_EQ(slider.PointOfPosition(70).x, factor == 1.0 ? 11 : 16);
  }
  // A 10-pixel window leaves a track of -20 pixels: every point is position
  // 0 and every position stands where 0 does.
  FixedWindow narrow(10, 30);
  VRBaseSlider slider;
  slider.SetWindow(&narrow);
  slider.UpdateMetrics(1.0, 1.0);
  slider.SetRange(100);
  EXPECT_EQ(slider.TrackLength(), -20);
  for (int x : {-5, 0, 5, 9, 40}) EXPECT_EQ(slider.PositionOfPoint({x, 14}), 0) << x;
  for (int p : {0, 50, 100}) EXPECT_EQ(slider.PointOfPosition(p).x, 20) << p;
  // Without a window there is no client rectangle and no point inside it.
  VRBaseSlider alone;
  EXPECT_EQ(alone.ClientRect().Width(), 0);
  EXPECT_FALSE(alone.PointInRect({0, 0}, nullptr));
}

TEST(SliderGeometry, PositionBarLeftEndIsNeverBelowZero) {
  // The thumb is one pixel wider than its image, so the left end of the
  // track lies left of position 0; a long range must not turn that into a
  // negative position.
  FixedWindow window(200, 30);
  VRBaseSlider slider;
  slider.SetWindow(&window);
  slider.mode = kVRSliderPositionBar;
  slider.UpdateMetrics(1.0, 1.0);
  slider.drawnThumbWidth = 23;
  slider.SetRange(100000);
  EXPECT_EQ(slider.PositionOfPoint({0, 14}), 0);
  EXPECT_EQ(slider.PositionOfPoint({slider.TrackRect().right, 14}), 99378);
}

TEST(SliderGeometry, Validation) {
  struct Step {
    const char* what;
    std::int32_t range, position, limit;
    std::int32_t expectRange, expectPosition, expectLimit;
  };
  const Step steps[] = {
      {"negatives become 0", -5, -3, -1, 0, 0, 0},
      {"position above the range", 100, 150, 1000, 100, 100, 1000},
      {"position above the limit", 100, 80, 60, 100, 60, 60},
      {"limit above the range", 100, 100, 200, 100, 100, 200},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    VRBaseSlider slider;
    slider.SetLimit(s.limit);
    slider.SetRangeAndPosition(s.range, s.position);
    EXPECT_EQ(slider.GetRange(), s.expectRange);
    EXPECT_EQ(slider.GetPosition(), s.expectPosition);
    EXPECT_EQ(slider.GetLimit(), s.expectLimit);
  }
  VRBaseSlider slider;
  EXPECT_EQ(slider.GetRange(), 100);
  EXPECT_EQ(slider.GetLimit(), std::numeric_limits<std::int32_t>::max());
  slider.SetPosition(70);
  slider.SetLimit(30);
  EXPECT_EQ(slider.GetPosition(), 30);
}

// ---------------------------------------------------------------- resources

TEST(ResFolder, PathsAndLoading) {
  VRSetResFolder("");
  EXPECT_EQ(GetResFolderFilePath(u""), u"");
  EXPECT_EQ(hlx::text::Utf16ToUtf8(GetResFolderFilePath(u"a.tif")), hlx::dynlib::ProgramFolder() + "/res/a.tif");
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res/");
  EXPECT_EQ(hlx::text::Utf16ToUtf8(GetResFolderFilePath(u"SldBackM_n.tif")),
            std::string(HLX_BIN_DIR) + "/res/SldBackM_n.tif");

  // TIFF through the plug-in, premultiplied, transparent around the shape.
  QImage thumb;
  ASSERT_TRUE(LoadResImage(u"SldMiniDragbar_n.tif", thumb));
  EXPECT_EQ(thumb.size(), QSize(23, 25));
  EXPECT_EQ(thumb.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(qAlpha(thumb.pixel(0, 24)), 0);
  EXPECT_EQ(qAlpha(thumb.pixel(11, 10)), 255);

  // A missing or undecodable file leaves the image as it was.
  QImage kept(3, 3, QImage::Format_ARGB32_Premultiplied);
  kept.fill(QColor(1, 2, 3));
  EXPECT_FALSE(LoadResImage(u"no-such-image.tif", kept));
  EXPECT_FALSE(LoadResImage(u"", kept));
  EXPECT_EQ(kept.size(), QSize(3, 3));
  EXPECT_EQ(kept.pixel(1, 1), QColor(1, 2, 3).rgba());
}

// ---------------------------------------------------------------- window

struct Notification {
  int code;
  int id;
  std::int64_t position;
  bool operator==(const Notification&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Notification& n) {
  return out << "{" << n.code << ", " << n.id << ", " << n.position << "}";
}

// The slider's parent: records every 40804 it is sent.
class Recorder final : public QWidget {
 public:
  std::vector<Notification> got;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
      auto* m = static_cast<hlx::ui::PostedMessageEvent*>(event);
      if (m->Message() == kVRMsgSliderPosition)
        got.push_back({static_cast<int>(m->WParam() >> 16), static_cast<int>(m->WParam() & 0xFFFF),
                       static_cast<std::int64_t>(m->LParam())});
      return true;
    }
    return QWidget::event(event);
  }
};

class SliderWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    parent = std::make_unique<Recorder>();
    parent->resize(240, 60);
    slider = new VRSlider(parent.get());
    SetControlId(slider, 1207);
    slider->setGeometry(0, 0, 200, 30);
    parent->show();
    parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
  }
  void TearDown() override { parent.reset(); }

  void Mouse(QEvent::Type type, int x, int y) {
    const QPointF pos(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, pos, slider->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
  }
  void Click(int x, int y) {
    Mouse(QEvent::MouseButtonPress, x, y);
    Mouse(QEvent::MouseButtonRelease, x, y);
  }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
  }
  QImage Shot() { return slider->grab().toImage(); }

  hlx::ui::ScopedDpi dpi{1.0};
  std::unique_ptr<Recorder> parent;
  VRSlider* slider = nullptr;
};

constexpr int kTracking = kVRSliderEventTracking;
constexpr int kChanged = kVRSliderEventChanged;

TEST_F(SliderWindow, ClickOnTheTrackSendsTrackingThenChangedWithOnePosition) {
  Click(95, 14);
  EXPECT_EQ(parent->got, (std::vector<Notification>{{kTracking, 1207, 50}, {kChanged, 1207, 50}}));
  EXPECT_EQ(slider->GetPosition(), 50);
  EXPECT_TRUE(slider->hasFocus());
  EXPECT_FALSE(slider->IsDragging());

  // Beside the track and away from the thumb: nothing.
  parent->got.clear();
  Click(95, 28);
  Click(190, 14);
  EXPECT_TRUE(parent->got.empty());
  EXPECT_EQ(slider->GetPosition(), 50);
}

TEST_F(SliderWindow, DragFollowsThePointerAndEndsOnRelease) {
  Mouse(QEvent::MouseButtonPress, 95, 14);
  EXPECT_TRUE(slider->IsDragging());
  Mouse(QEvent::MouseMove, 500, 2);  // far outside: the end of the range
  Mouse(QEvent::MouseMove, 10, 14);
  Mouse(QEvent::MouseMove, 61, 14);
  Mouse(QEvent::MouseButtonRelease, 120, 14);  // the release does not move it
  EXPECT_EQ(parent->got, (std::vector<Notification>{{kTracking, 1207, 50},
                                                    {kTracking, 1207, 100},
                                                    {kTracking, 1207, 0},
                                                    {kTracking, 1207, 30},
                                                    {kChanged, 1207, 30}}));
  // Moves without a press do nothing.
  parent->got.clear();
  Mouse(QEvent::MouseMove, 150, 14);
  EXPECT_TRUE(parent->got.empty());
}

TEST_F(SliderWindow, ArrowsStepByOneWithinTheRange) {
  slider->SetRangeAndPosition(3, 1);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);  // at 0: nothing
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);  // at the range: nothing
  EXPECT_EQ(parent->got, (std::vector<Notification>{
                             {kChanged, 1207, 0}, {kChanged, 1207, 1}, {kChanged, 1207, 2}, {kChanged, 1207, 3}}));
}

TEST_F(SliderWindow, TheLimitCutsSetValuesOnly) {
  slider->SetLimit(30);
  slider->SetPosition(50);
  EXPECT_EQ(slider->GetPosition(), 30);
  Click(179, 14);
  EXPECT_EQ(slider->GetPosition(), 99);
  Key(Qt::Key_Right);
  EXPECT_EQ(slider->GetPosition(), 100);
  slider->SetPosition(60);
  EXPECT_EQ(slider->GetPosition(), 30);
}

TEST_F(SliderWindow, PaintShowsTheActivePartLeftOfTheThumb) {
  slider->SetPosition(50);
  // The thumb is centred at 105; the track runs from 10 on row 14.
  QImage shot = Shot();
  const QColor background(64, 64, 64);
  EXPECT_EQ(shot.pixelColor(3, 3), background);
  EXPECT_EQ(shot.pixelColor(50, 14), QColor(0, 150, 230));   // active middle
  EXPECT_EQ(shot.pixelColor(150, 14), QColor(100, 100, 100));  // middle
  EXPECT_EQ(shot.pixelColor(100, 14).red(), 214);             // thumb face
  EXPECT_EQ(shot.pixelColor(50, 4), background);              // above the track

  // Disabled: the grey thumb and the disabled track, no active part.
  slider->setEnabled(false);
  shot = Shot();
  EXPECT_EQ(shot.pixelColor(50, 14), QColor(72, 72, 72));
  EXPECT_EQ(shot.pixelColor(150, 14), QColor(72, 72, 72));
  EXPECT_EQ(shot.pixelColor(100, 14).red(), 112);

  // Centre zero: active between 81 px and the thumb only.
  slider->setEnabled(true);
  slider->mode = kVRSliderCentreZero;
  slider->SetPosition(80);  // thumb centre at 10 + 136 + 10 = 156
  shot = Shot();
  EXPECT_EQ(shot.pixelColor(50, 14), QColor(100, 100, 100));
  EXPECT_EQ(shot.pixelColor(120, 14), QColor(0, 150, 230));
}

TEST_F(SliderWindow, PositionBarPlacesInAndOutPointsAtTheThumb) {
  slider->mode = kVRSliderPositionBar;
  slider->SetPosition(40);
  slider->inPointShown = true;
  slider->outPointShown = true;
  slider->Redraw();
  // The thumb drawing leaves the image width; the points take the thumb's
  // place on the first paint: the in point its width left of the centre,
  // the out point at the centre.
  EXPECT_EQ(slider->drawnThumbWidth, 23);
  const VRSliderRect thumb = slider->ThumbRect();
  const int centre = thumb.left + slider->ThumbWidth() / 2;
  EXPECT_EQ(centre, 83);
  EXPECT_EQ(slider->inPointX, centre - 7);
  EXPECT_EQ(slider->outPointX, centre);

  // The owner moves the out point; between the in point and the thumb the
  // track is active, before and after it not.
  slider->outPointX = 170;
  slider->SetPosition(60);  // thumb centre 115
  EXPECT_EQ(slider->inPointX, centre - 7);
  QImage shot = Shot();
  EXPECT_EQ(shot.pixelColor(100, 14), QColor(0, 150, 230));
  EXPECT_EQ(shot.pixelColor(50, 14), QColor(100, 100, 100));
  EXPECT_EQ(shot.pixelColor(150, 14), QColor(100, 100, 100));
  // Past the out point the part between the points is active.
  slider->SetPosition(100);
  shot = Shot();
  EXPECT_EQ(shot.pixelColor(150, 14), QColor(0, 150, 230));
}

}  // namespace
