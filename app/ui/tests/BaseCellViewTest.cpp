// The host window under the offscreen platform: automatic scrolling during
// a rubber band on a fake clock, Ctrl+A, disabled cells, the scroll bar and
// the wheel, pixel sizes at 1.5, clipping to frames, and a lost target.
#include "app/ui/BaseCellView.h"
#include "app/ui/tests/CellViewFakes.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/TickClock.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Indexes = std::vector<int>;

// A device target that reports its surface lost at the end of one paint.
class LosingTarget final : public UIDeviceTarget {
 public:
  explicit LosingTarget(bool lose) : UIDeviceTarget(nullptr), lose_(lose) {}
  // The loss is reported only after drawing has finished, so a losing paint still records its
  // cells in FakeCell::drawn. Returning kUIResultSuccess makes the same class serve as the healthy
  // replacement.
  std::uint32_t EndDraw() override { return lose_ ? kUIResultRecreateTarget : kUIResultSuccess; }

 private:
  bool lose_;
};

// Gives each test a real BaseCellView driven by synthetic events, with FakeCell recording what is
// painted and FakeDelegate recording notifications. Time comes from `now`, so nothing scrolls by
// time unless a test advances it. Call Make first in each test: the view, cell and delegate are
// null until then.
class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tick source captures this fixture, so it must be taken out again before the fixture is
    // destroyed; TearDown does that.
    hlx::ui::SetTickSource([this] { return now; });
  }
  void TearDown() override {
    // The view goes first, while the clock it was used with is still installed.
    view.reset();
    hlx::ui::SetTickSource({});
  }
  // A view of width x height pixels with n cells of 122 x 106, insets and
  // gaps 4, background RGB(64,64,64).
  void Make(int w, int h, int n, double scale = 1.0) {
    // The scale is set before the view is constructed, so the view never exists at another scale.
    // `dpi` is also declared before `view`, which makes it outlive the view on destruction.
    dpi = std::make_unique<hlx::ui::ScopedDpi>(scale);
    view = std::make_unique<BaseCellView>();
    view->backgroundColour = QColor(64, 64, 64);
    auto e = view->Engine();
    // A fatal assertion here leaves Make only, not the test that called it.
    ASSERT_TRUE(e);
    cell = std::make_shared<FakeCell>(122, 106);
    delegate = std::make_shared<FakeDelegate>(static_cast<std::uint32_t>(n));
    e->templateCell = cell;
    e->delegate = delegate;
    e->leftInset = e->topInset = e->rightInset = e->bottomInset = 4;
    e->columnSpacing = e->rowSpacing = 4;
    view->resize(w, h);
    view->show();
    // Cells, delegate, insets and size are all in place before the reload, so the layout is
    // computed from the final values. With 4 + 122 + 4 per step, 640 pixels hold five columns (4 +
    // 5 * 126 = 634), and cell i sits at column i % 5, row i / 5.
    view->ReloadData();
    QCoreApplication::processEvents();
  }
  void Mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // Qt's convention for the two button arguments: a move has no causing button but reports the
    // left one as held, while a release names its button and reports none held. sendEvent delivers
    // synchronously, so a test can check the result on the next line.
    QMouseEvent event(type, pos, view->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton) : held, mods);
    QApplication::sendEvent(view.get(), &event);
  }
  void Move(QPointF pos) { Mouse(QEvent::MouseMove, pos, Qt::LeftButton); }
  void Wheel(int delta) {
    // The angle delta counts 120 per wheel notch, negative towards the user, which scrolls down.
    // The pixel delta stays empty, so only the angle can move the view.
    QWheelEvent event(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &event);
  }
  Indexes Selected() { return ToVector(view->GetSelectedIndexes()); }

  std::uint64_t now = 1000;
  std::unique_ptr<hlx::ui::ScopedDpi> dpi;
  std::unique_ptr<BaseCellView> view;
  std::shared_ptr<FakeCell> cell;
  std::shared_ptr<FakeDelegate> delegate;
};

TEST_F(Host, BandBelowTheWindowScrollsAtMostOncePerPeriodAndStopsInside) {
  Make(700, 400, 40);  // 8 rows of 110: 884 pixels of content
  ASSERT_TRUE(view->ScrollBarShown());
  cell->contentLeft = 30;  // so the press can begin a band
  // Cell 0 begins at x = 4, so the press is 20 units into it, left of the content that begins at
  // 30.
  Mouse(QEvent::MouseButtonPress, QPointF(24, 24), Qt::LeftButton);
  Move(QPointF(60, 60));
  ASSERT_EQ(view->Engine()->dragState, kCellDragRubberBand);
  EXPECT_EQ(view->ScrollPosition(), 0);

  Move(QPointF(60, 430));  // 30 pixels below
  EXPECT_EQ(view->ScrollPosition(), 30);
  EXPECT_TRUE(view->AutoScrollActive());
  Move(QPointF(60, 430));  // no time has passed
  EXPECT_EQ(view->ScrollPosition(), 30);
  // The period is 50 ticks: at 49 the timer changes nothing, and one tick later it adds a second
  // step of 30.
  now += 49;
  view->OnTimer(BaseCellView::kAutoScrollTimer);
  EXPECT_EQ(view->ScrollPosition(), 30);
  now += 1;
  view->OnTimer(BaseCellView::kAutoScrollTimer);  // the pointer rests there
  EXPECT_EQ(view->ScrollPosition(), 60);
  // The band grew with the content under the still pointer.
  EXPECT_FLOAT_EQ(view->Engine()->rubberBandRect.y + view->Engine()->rubberBandRect.height, 430.5f + 30);

  Move(QPointF(60, 200));  // back inside
  EXPECT_FALSE(view->AutoScrollActive());
  // Far more than a period passes, so a position still at 60 shows that scrolling has stopped and
  // is not merely waiting. It also means the period cannot hold back the next step, 60 - 20 = 40.
  now += 500;
  view->OnTimer(BaseCellView::kAutoScrollTimer);
  EXPECT_EQ(view->ScrollPosition(), 60);

  // Above the window the step is the distance above.
  Move(QPointF(60, -20));
  EXPECT_EQ(view->ScrollPosition(), 40);
  Mouse(QEvent::MouseButtonRelease, QPointF(60, -20), Qt::LeftButton);
  EXPECT_EQ(view->Engine()->dragState, kCellDragIdle);
  EXPECT_FALSE(view->AutoScrollActive());
}

TEST_F(Host, ReleaseOverADisabledCellEndsTheBand) {
  Make(700, 400, 40);
  view->Engine()->disabledIndexes = {6};
  cell->contentLeft = 30;
  Mouse(QEvent::MouseButtonPress, QPointF(24, 24), Qt::LeftButton);
  Move(QPointF(60, 430));
  ASSERT_TRUE(view->AutoScrollActive());
  // Cell 6 sits at (130, 114) in content; the view scrolled by 30.
  Mouse(QEvent::MouseButtonRelease, QPointF(150, 140 - 30), Qt::LeftButton);
  // The press was on cell 0, which is enabled, so the flag comes from the release. The band must
  // end even though the disabled cell takes the event.
  EXPECT_TRUE(view->pressedOnDisabledCell);
  EXPECT_FALSE(view->pressedOnCell);
  EXPECT_EQ(view->Engine()->dragState, kCellDragIdle);
  EXPECT_FALSE(view->AutoScrollActive());
}

TEST_F(Host, DisabledCellsTakeNoClicks) {
  Make(640, 400, 15);
  view->Engine()->disabledIndexes = {1};
  // Cell 1 spans x = 130 to 252, so x = 150 is inside it.
  Mouse(QEvent::MouseButtonPress, QPointF(150, 30), Qt::LeftButton);
  EXPECT_TRUE(view->pressedOnDisabledCell);
  EXPECT_FALSE(view->pressedOnCell);
  Mouse(QEvent::MouseButtonRelease, QPointF(150, 30), Qt::LeftButton);
  Mouse(QEvent::MouseButtonPress, QPointF(150, 30), Qt::RightButton);
  EXPECT_TRUE(view->pressedOnDisabledCell);
  EXPECT_EQ(Selected(), (Indexes{}));
  EXPECT_TRUE(delegate->selectedNotes.empty());

  Mouse(QEvent::MouseButtonPress, QPointF(30, 30), Qt::LeftButton);
  EXPECT_TRUE(view->pressedOnCell);
  EXPECT_FALSE(view->pressedOnDisabledCell);
  Mouse(QEvent::MouseButtonRelease, QPointF(30, 30), Qt::LeftButton);
  EXPECT_EQ(Selected(), (Indexes{0}));
  // Right across the disabled cell to cell 2.
  QTest::keyClick(view.get(), Qt::Key_Right);
  EXPECT_EQ(Selected(), (Indexes{2}));

  // Drawn with the disabled flag set only for cell 1.
  cell->drawn.clear();
  // The two lists are parallel, one entry per painted cell, so they are cleared together to drop
  // the paints made before this grab.
  cell->drawnDisabled.clear();
  view->grab();
  ASSERT_EQ(cell->drawn.size(), 15u);
  for (std::size_t i = 0; i < cell->drawn.size(); ++i) EXPECT_EQ(cell->drawnDisabled[i], cell->drawn[i] == 1);
}

TEST_F(Host, CtrlASelectsAllButDisabledOnlyInMultipleMode) {
  Make(640, 400, 15);
  view->Engine()->disabledIndexes = {3, 4};
  view->Engine()->selectionMode = 1;
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  // Mode 1 ignores Ctrl+A. In mode 3 a plain A must also do nothing, which shows that the modifier
  // is required.
  EXPECT_EQ(Selected(), (Indexes{}));
  view->Engine()->selectionMode = 3;
  QTest::keyClick(view.get(), Qt::Key_A);
  EXPECT_EQ(Selected(), (Indexes{}));
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (Indexes{0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  // Selecting everything by keyboard does not notify the delegate.
  EXPECT_TRUE(delegate->selectedNotes.empty());
}

TEST_F(Host, BarHiddenWhenTheContentFitsAndTheWheelThenDoesNothing) {
  Make(640, 400, 15);  // 3 rows: 334 pixels
  EXPECT_FALSE(view->ScrollBarShown());
  Wheel(-120);
  EXPECT_EQ(view->ScrollPosition(), 0);
  EXPECT_EQ(view->ClientSize(), QSize(640, 400));
}

TEST_F(Host, WheelStepsTenUnitsPerNotchAndTheBarFollowsTheContent) {
  Make(700, 400, 40);
  ASSERT_TRUE(view->ScrollBarShown());
  // The maximum is the last content pixel, 884 - 1, not the furthest position. That is maximum -
  // page + 1 = 883 - 400 + 1 = 484, the limit for scrolling to the bottom and for an oversized
  // thumb position.
  EXPECT_EQ(view->ScrollMaximum(), 883);
  EXPECT_EQ(view->ScrollPage(), 400);
  Wheel(-120);
  EXPECT_EQ(view->ScrollPosition(), 10);
  Wheel(-60);  // half a notch: nothing yet
  EXPECT_EQ(view->ScrollPosition(), 10);
  // The two halves add up to one notch, so the view has to carry the remainder of 60 between
  // events.
  Wheel(-60);
  EXPECT_EQ(view->ScrollPosition(), 20);
  // Two notches back: 20 - 2 * 10 = 0.
  Wheel(240);
  EXPECT_EQ(view->ScrollPosition(), 0);

  view->OnVScroll(BaseCellView::kScrollBottom);
  EXPECT_EQ(view->ScrollPosition(), 883 - 400 + 1);
  view->OnVScroll(BaseCellView::kScrollPageUp);
  EXPECT_EQ(view->ScrollPosition(), 84);
  view->OnVScroll(BaseCellView::kScrollThumbTrack, 5000);
  EXPECT_EQ(view->ScrollPosition(), 484);
  view->OnVScroll(BaseCellView::kScrollTop);
  EXPECT_EQ(view->ScrollPosition(), 0);
  // The engine sees the position the next time it is asked.
  view->OnVScroll(BaseCellView::kScrollLineDown);
  EXPECT_FLOAT_EQ(view->GetVisibleRect().y, 10);
}

TEST_F(Host, TheScrollBarsOwnStepsGoThroughTheView) {
  Make(700, 400, 40);
  // Acts on the QScrollBar itself, so these steps arrive through its own actions, not through
  // OnVScroll calls made by the test. The bar's largest value is the furthest position, 484, not
  // ScrollMaximum's 883.
  auto* bar = view->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view->ScrollPosition(), 10);
  EXPECT_EQ(bar->value(), 10);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(view->ScrollPosition(), 410);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(view->ScrollPosition(), 484);
  EXPECT_EQ(bar->value(), 484);
  bar->setSliderPosition(100);  // dragging the thumb
  EXPECT_EQ(view->ScrollPosition(), 100);
}

TEST_F(Host, ScrollToIndexMovesTheBar) {
  Make(700, 400, 40);
  EXPECT_TRUE(view->ScrollToIndex(39));  // last row: 774 .. 880
  // Scrolls just far enough to show the row's lower edge, which leaves out the bottom inset: 480,
  // not 484. The second call returns false because nothing has to move.
  EXPECT_EQ(view->ScrollPosition(), 880 - 400);
  EXPECT_FALSE(view->ScrollToIndex(39));
  EXPECT_TRUE(view->SetSelectedIndexes(MakeSet({2, 3})));
  EXPECT_FALSE(view->SetSelectedIndexes(MakeSet({2, 3})));
  EXPECT_TRUE(view->SetCurrentIndex(3));
  // Changes made through the view's setters are not reported back to the delegate.
  EXPECT_EQ(delegate->currentNotes.size(), 0u);
}

TEST_F(Host, AtOneAndAHalfALineIs15PixelsAndACellIs183) {
  Make(960, 300, 40, 1.5);
  view->OnVScroll(BaseCellView::kScrollLineDown);
  EXPECT_EQ(view->ScrollPosition(), 15);
  view->OnVScroll(BaseCellView::kScrollLineUp);
  EXPECT_EQ(view->ScrollPosition(), 0);

  const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Cell 0 starts at 4 units = 6 pixels; a row through it.
  const QRgb fill = QColor(0, 128, 255).rgb();
  // Measures the first unbroken run of the fill colour. The break at the first gap matters:
  // without it `last` would run on into later columns. 122 units * 1.5 = 183 pixels.
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x) {
    if (image.pixel(x, 30) == fill) {
      if (first < 0) first = x;
      last = x;
    } else if (first >= 0) {
      break;
    }
  }
  EXPECT_EQ(first, 6);
  EXPECT_EQ(last - first + 1, 183);
}

TEST_F(Host, CellsAreClippedToTheirFrames) {
  Make(640, 400, 15);
  // The overdraw of 20 exceeds the 4-pixel insets and gaps, so without clipping each of the
  // background pixels probed below would be painted over.
  cell->overdraw = true;  // the cell paints 20 units beyond its frame
  const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb background = QColor(64, 64, 64).rgb();
  EXPECT_EQ(image.pixel(1, 1), background);      // the inset
  EXPECT_EQ(image.pixel(127, 50), background);   // the gap between columns
  EXPECT_EQ(image.pixel(50, 111), background);   // the gap between rows
  EXPECT_EQ(image.pixel(50, 50), QColor(0, 128, 255).rgb());
}

TEST_F(Host, ALostTargetReleasesEverythingAndTheNextPaintShowsEveryCell) {
  Make(640, 400, 15);
  int made = 0;
  // Only the first target made reports a loss. The count therefore tells how often the view asked
  // for a new one: once for the losing paint and once for the paint after it.
  view->SetRenderTargetFactory([&made] { return std::make_shared<LosingTarget>(++made == 1); });
  cell->drawn.clear();
  view->grab();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(cell->releases, 1);
  EXPECT_EQ(cell->drawn.size(), 15u);
  cell->drawn.clear();
  const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(made, 2);
  // Still one release: the healthy second paint must not discard the cell's resources again.
  EXPECT_EQ(cell->releases, 1);
  Indexes all;
  for (int i = 0; i < 15; ++i) all.push_back(i);
  EXPECT_EQ(Indexes(cell->drawn.begin(), cell->drawn.end()), all);
  EXPECT_EQ(image.pixel(50, 50), QColor(0, 128, 255).rgb());
}

TEST_F(Host, SelectedCellsAndTheBandAreDrawn) {
  Make(640, 400, 15);
  view->SetSelectedIndexes(MakeSet({1, 6}));
  QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(150, 30), QColor(255, 128, 0).rgb());
  EXPECT_EQ(image.pixel(30, 30), QColor(0, 128, 255).rgb());
  cell->contentLeft = 30;
  // The press is 6 units into cell 10, left of its content, so it begins a band. The band covers y
  // = 230 to 320, within the third row (224 to 330), and reaches the last column.
  Mouse(QEvent::MouseButtonPress, QPointF(10, 230), Qt::LeftButton);
  Move(QPointF(600, 320));
  ASSERT_EQ(view->Engine()->dragState, kCellDragRubberBand);
  image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // A white fill of 0.2 over the background in the gap between columns
  // inside the band; the band selected the cells it meets.
  const QColor inside = image.pixelColor(128, 300);
  // 64 + 191 * 0.2 = 102.2, with 2 allowed for rounding. The pixel at y = 200 is in the same gap
  // but above the band and keeps 64.
  EXPECT_NEAR(inside.red(), 64 + (255 - 64) * 0.2, 2);
  EXPECT_EQ(image.pixelColor(128, 200).red(), 64);
  // The earlier selection of 1 and 6 stays, and the band adds the third row to it.
  EXPECT_EQ(Selected(), (Indexes{1, 6, 10, 11, 12, 13, 14}));
}

}  // namespace
