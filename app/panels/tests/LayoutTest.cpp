// The placement tables at W = 300 and the factors 1.0, 1.5 and 0: fixed
// places and sizes, the 2D variant, the rows without BlurMode2, and the
// slider settings the layout makes.
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/ui/VRSlider.h"

#include <gtest/gtest.h>

namespace {

// Lays out the settings content in a pane of a given factor and size through ContentAt, and
// compares the geometry of its controls, looked up by id, with fixed rectangles or with the edges
// of their neighbours. The fixed rectangles pin absolute places, while the relative checks measure
// one row against another, so a shift further up does not touch them. A changed flag such as
// m_bIs2DFormat moves nothing by itself: Layout has to run again, by a direct call or through a
// resize.
struct Place {
  double scale;
  std::int32_t id;
  QRect rect;
};

// Some controls hang on the right edge: 9747 at x 70 is 300 - 230. Others take their width from
// the pane: 9905 is 300 - 40 = 260 wide at 1.0 and 300 - 60 = 240 at 1.5, since the margins are
// scaled and the pane is not.
const Place kPlaces[] = {
    {1.0, 9905, QRect(20, 20, 260, 20)},
    {1.0, 9938, QRect(20, 45, 66, 64)},
    {1.0, 9980, QRect(90, 45, 66, 64)},
    {1.0, 1041, QRect(20, 45, 66, 64)},
    {1.0, 1042, QRect(90, 45, 66, 64)},
    {1.0, 9635, QRect(40, 136, 18, 18)},
    {1.0, 9636, QRect(63, 136, 237, 20)},
    {1.0, 9908, QRect(40, 129, 260, 20)},
    {1.0, 1044, QRect(70, 194, 18, 18)},
    {1.0, 9103, QRect(195, 434, 36, 20)},  // at the pan label's top, ending with the edit
    {1.0, 9702, QRect(20, 650, 18, 18)},   // 49 below the roll slider
    {1.0, 9747, QRect(70, 680, 260, 20)},  // 12 below 9702, no BlurMode2 rows
    {1.0, 9729, QRect(70, 705, 12, 32)},
    {1.0, 9701, QRect(87, 711, 237, 20)},  // centred on the radio row
    {1.0, 9613, QRect(20, 21, 237, 20)},
    {1.0, 9513, QRect(70, 261, 194, 24)},
    {1.0, 9509, QRect(228, 392, 36, 20)},  // 72 from the right edge
    {1.5, 9905, QRect(30, 30, 240, 30)},
    {1.5, 9635, QRect(60, 203, 27, 27)},  // cursor 163 + 40.5, truncated
    {1.5, 1202, QRect(45, 0, 231, 36)},    // y checked separately
    {1.5, 9938, QRect(30, 67, 99, 96)},
    {1.5, 9980, QRect(135, 67, 99, 96)},
};

TEST(Layout, PlacesAtWidth300) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(testing::Message() << p.scale << " " << p.id);
    ContentAt at(p.scale, 300, 600);
    const QRect r = at.content->Control(p.id)->geometry();
    if (p.id == 1202) {
      EXPECT_EQ(r.size(), p.rect.size());
      EXPECT_EQ(r.x(), p.rect.x());
    } else {
      EXPECT_EQ(r, p.rect);
    }
  }
}

TEST(Layout, EachRowFollowsTheCursorOfTheRowBefore) {
  // Fixed offsets between rows, at both factors.
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    ContentAt at(scale, 300, 600);
    CDlgScrollable& c = *at.content;
    // y plus height gives the first pixel below a control; QRect::bottom would give one less.
    const auto bottom = [&](std::int32_t id) { return c.Control(id)->geometry().y() + c.Control(id)->height(); };
    const auto top = [&](std::int32_t id) { return c.Control(id)->y(); };
    const auto right = [&](std::int32_t id) { return c.Control(id)->x() + c.Control(id)->width(); };
    EXPECT_EQ(top(9908), static_cast<int>(bottom(1042) + 20 * scale));
    EXPECT_EQ(top(1236), static_cast<int>(bottom(1044) + 40 * scale));
    EXPECT_EQ(top(9103), top(9308));
    EXPECT_EQ(right(9103), right(1206));
    EXPECT_EQ(top(9747), static_cast<int>(bottom(9702) + 12 * scale));
    EXPECT_EQ(top(9502), top(9501));
    EXPECT_EQ(c.Control(9502)->x(), right(9501));
    // At 1.5 the gap of 7.5 is truncated with the sum, so 7 pixels remain.
    EXPECT_EQ(top(9611), static_cast<int>(bottom(9609) + 5 * scale));
  }
}

TEST(Layout, The2DVariantMovesTheHorizonAndColourSpaceRows) {
  ContentAt at(1.0, 300, 600);
  CDlgScrollable& c = *at.content;
  const int tiltY3D = c.Control(1236)->y();
  const int colourY3D = c.Control(9748)->y();
  c.m_bIs2DFormat = true;
  c.Layout();
  EXPECT_EQ(c.Control(9306)->y(), tiltY3D) << "9306 takes the place of 1236";
  EXPECT_EQ(c.Control(9519)->y(), colourY3D) << "9519 takes the place of 9748";
  c.m_bIs2DFormat = false;
  c.Layout();
  // In the 3D layout both rows are placed, 9306 beneath 1236 with 10 between; in 2D it had moved
  // up into that place.
  EXPECT_EQ(c.Control(9306)->y(), c.Control(1236)->y() + c.Control(1236)->height() + 10);
}

TEST(Layout, WithoutBlurMode2TheirRowsKeepTheirPlaces) {
  ContentAt at(1.0, 300, 600);
  CDlgScrollable& c = *at.content;
  c.m_bShowBlurMode2 = true;
  c.Layout();
  const std::int32_t rows[] = {9746, 9754, 9741, 9755, 9742};
  std::vector<QRect> placed;
  for (std::int32_t id : rows) placed.push_back(c.Control(id)->geometry());
  EXPECT_EQ(placed[0].y(), c.Control(9702)->y() + 18 + 12);
  EXPECT_EQ(c.Control(9747)->y(), placed[4].y() - 6 + 32 + 20);
  c.m_bShowBlurMode2 = false;
  c.resize(360, 600);  // a re-layout at another width
  QCoreApplication::processEvents();
  // The layout skips the hidden rows, so they keep the places worked out for a width of 300
  // although the pane is now 360 wide.
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(c.Control(rows[i])->geometry(), placed[i]) << rows[i];
  EXPECT_EQ(c.Control(9747)->y(), c.Control(9702)->y() + 18 + 12);
  EXPECT_EQ(c.Control(9747)->x(), 360 - 230);
}

TEST(Layout, SliderMaximaAndDisplayModes) {
  ContentAt at(1.0, 300, 600);
  // The range is the full span: 400 around a centred zero leaves 200 to each side, the limit at
  // which the Input tests cut a typed angle.
  const std::tuple<std::int32_t, int, int> cases[] = {
      {1202, kVRSliderCentreZero, 400}, {1200, kVRSliderCentreZero, 400}, {1204, kVRSliderCentreZero, 400},
      {9501, kVRSliderStandard, 130},   {9500, kVRSliderCentreZero, 200}, {9602, kVRSliderStandard, 30},
      {9505, kVRSliderCentreZero, 600}, {9607, kVRSliderStandard, 10},    {9706, kVRSliderStandard, 10},
      {9707, kVRSliderStandard, 10},    {9611, kVRSliderStandard, 3},
  };
  for (const auto& [id, mode, max] : cases) {
    auto* slider = at.content->ControlAs<VRSlider>(id);
    ASSERT_NE(slider, nullptr) << id;
    EXPECT_EQ(slider->mode, mode) << id;
    EXPECT_EQ(slider->GetRange(), max) << id;
  }
}

TEST(Layout, AtFactorZeroHeightsVanishAndWindowWidthsStay) {
  ContentAt at(0.0, 300, 600);
  CDlgScrollable& c = *at.content;
  for (auto rows : {CDlgScrollable::VideoLayout(), CDlgScrollable::DevelopmentLayout()}) {
    for (const CDlgScrollable::LayoutRow& row : rows) {
      // These rows are not placed while m_bShowBlurMode2 is false, so their geometry says nothing
      // about the factor.
      if (row.blurMode2Only) continue;
      const QRect r = c.Control(row.id)->geometry();
      EXPECT_EQ(r.height(), 0) << row.id;
      // A width taken from the window is 300 minus margins scaled to 0, so the full 300 remains.
      EXPECT_EQ(r.width(), row.widthFromWindow ? 300 : 0) << row.id;
    }
  }
  EXPECT_EQ(c.ContentHeightPixels(), 0);
}

TEST(Layout, ANarrowPaneGivesNoNegativeSizes) {
  // A pane of 30 is narrower than the margins: 30 - 40 would be -10, and the width must stop at 0.
  ContentAt at(1.0, 30, 600);
  EXPECT_EQ(at.content->Control(9905)->width(), 0);  // W - 40
  // Positions may lie left of the window: -200 plus 0.5, truncated.
  EXPECT_EQ(at.content->Control(1044)->x(), -199);
}

}  // namespace
