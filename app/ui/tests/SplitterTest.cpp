// The splitters: the size rules as tables (drags held to the minima, the
// right splitter's fixed pane, shutting and reopening each kind with its
// kept sizes, size changes while shut, the view-control splitter's fixed
// lower pane), then the windows under the offscreen platform: a drag by
// mouse, the focus across shutting, the hooks after a size change, the
// immovable bar and the dark bar paint.
#include "app/ui/BaseSplitter.h"
#include "app/ui/BaseSplitterLayout.h"
#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// 400 x 300 at 1.0: border 2, gap and bar 5. Columns: the first pane 150
// wide leaves the second 396 - 150 - 5 = 241.
BaseSplitterLayout Columns(int kind, bool nested = false) {
  BaseSplitterLayout layout(true);
  layout.kind = kind;
  layout.minLeftWidth = 100;
  layout.minRightWidth = 80;
  layout.SetClientSize(400, 300);
  layout.SetPaneInflated(0, nested);
  layout.SetPaneInflated(1, nested);
  layout.SetFirstPaneSize(150);
  return layout;
}

// Rows: the first pane 100 high leaves the second 296 - 100 - 5 = 191.
BaseSplitterLayout Rows(int kind, bool nested = false) {
  BaseSplitterLayout layout(false);
  layout.kind = kind;
  layout.minTopHeight = 60;
  layout.minBottomHeight = 50;
  layout.SetClientSize(400, 300);
  layout.SetPaneInflated(0, nested);
  layout.SetPaneInflated(1, nested);
  layout.SetFirstPaneSize(100);
  return layout;
}

TEST(SplitterLayout, PanesSitInsideTheBorderWithTheGapBetween) {
  BaseSplitterLayout columns = Columns(0);
  EXPECT_EQ(columns.PanePlace(0), (VRSplitRect{2, 2, 152, 298}));
  EXPECT_EQ(columns.BarRect(), (VRSplitRect{152, 2, 157, 298}));
  EXPECT_EQ(columns.PanePlace(1), (VRSplitRect{157, 2, 398, 298}));
  // A splitter in a pane is laid over the border around its place.
  columns.SetPaneInflated(1, true);
  EXPECT_EQ(columns.PaneWindow(1), (VRSplitRect{155, 0, 400, 300}));
  // A first pane longer than the room takes it all.
  columns.SetFirstPaneSize(1000);
  EXPECT_EQ(columns.PanePlace(0).Width(), 396);
  EXPECT_EQ(columns.PanePlace(1).Width(), 0);

  const BaseSplitterLayout rows = Rows(0);
  EXPECT_EQ(rows.PanePlace(1), (VRSplitRect{2, 107, 398, 298}));

  // At 1.5 the figures are 8 (7.5 rounded) and 3.
  BaseSplitterLayout scaled(true);
  scaled.ScaleFigures(1.5, 1.5);
  EXPECT_EQ(scaled.BarWidth(), 8);
  EXPECT_EQ(scaled.GapX(), 8);
  EXPECT_EQ(scaled.BorderY(), 3);
}

TEST(SplitterLayout, DragsAreHeldToTheMinimumSizes) {
  struct Drag {
    const char* what;
    bool columns;
    int kind;
    bool nested;
    int proposed;
    int firstSize;   // after the step
    int secondSize;  // the other pane's place
  };
  const Drag drags[] = {
      // Left limit 2 + 100 + 2: the bar lands one pixel short of 2 more.
      {"free", true, 0, false, 200, 198, 193},
      {"left clamp", true, 0, false, 50, 103, 288},
      {"left clamp at the limit", true, 1, false, 104, 103, 288},
      {"just right of the limit", true, 0, false, 106, 104, 287},
      // Right limit 398 - 80: the bar lands 3 pixels left of 318 + 2 - 5.
      {"right clamp", true, 0, false, 350, 310, 81},
      {"right clamp triggers at the limit", true, 0, false, 315, 310, 81},
      {"just left of the right limit", true, 0, false, 314, 312, 79},
      // The right splitter's bar always snaps to the limit.
      {"kind 2 anywhere", true, 2, false, 200, 310, 81},
      {"kind 2 far left", true, 2, false, 10, 310, 81},
      // Nested panes: limits from the windows over the border.
      {"nested left clamp", true, 0, true, 50, 103, 288},
      {"nested right clamp", true, 0, true, 390, 314, 77},
      // Rows: top limit 2 + 60 + 2, then the border again.
      {"rows free", false, 0, false, 150, 148, 143},
      {"top clamp", false, 0, false, 30, 64, 227},
      {"bottom clamp", false, 0, false, 260, 243, 48},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.what);
    BaseSplitterLayout layout = d.columns ? Columns(d.kind, d.nested) : Rows(d.kind, d.nested);
    ASSERT_TRUE(layout.TrackTo(d.proposed));
    EXPECT_EQ(layout.FirstPaneSize(), d.firstSize);
    const VRSplitRect second = layout.PanePlace(1);
    EXPECT_EQ(d.columns ? second.Width() : second.Height(), d.secondSize);
  }

  // While the collapsible pane is shut the bar does not move.
  BaseSplitterLayout shut = Columns(1);
  shut.ToggleShut();
  EXPECT_FALSE(shut.TrackTo(200));
  EXPECT_EQ(shut.FirstPaneSize(), 0);
}

TEST(SplitterLayout, ShuttingAndReopeningKeepsTheSizes) {
  using Focus = BaseSplitterLayout::FocusAfterToggle;
  // Left column: kept = 400 - 5 - 241; reopened in pane 0's coordinates,
  // which start 2 pixels in.
  BaseSplitterLayout left = Columns(1);
  EXPECT_EQ(left.ToggleShut(), Focus::kRemove);
  EXPECT_TRUE(left.columnShut);
  EXPECT_EQ(left.columnSide, 0);
  EXPECT_EQ(left.keptColumnSize, 154);
  EXPECT_EQ(left.PanePlace(0).Width(), 0);
  EXPECT_EQ(left.PanePlace(1).Width(), 391);
  EXPECT_EQ(left.ToggleShut(), Focus::kRestore);
  EXPECT_FALSE(left.columnShut);
  EXPECT_EQ(left.FirstPaneSize(), 156);
  EXPECT_EQ(left.keptColumnSize, 0);
  // Between splitters (the main window's panes) the sizes come back as
  // they were.
  BaseSplitterLayout nestedLeft = Columns(1, true);
  nestedLeft.ToggleShut();
  EXPECT_EQ(nestedLeft.keptColumnSize, 150);
  nestedLeft.ToggleShut();
  EXPECT_EQ(nestedLeft.FirstPaneSize(), 150);

  // Reopened in a window too narrow for the kept width and the right
  // minimum: the minimum left width.
  BaseSplitterLayout narrow = Columns(1);
  narrow.ToggleShut();
  narrow.Resize(200, 300);
  EXPECT_EQ(narrow.FirstPaneSize(), 0);
  narrow.ToggleShut();
  EXPECT_EQ(narrow.FirstPaneSize(), 102);

  // Right column: shut by giving column 0 the whole width.
  BaseSplitterLayout right = Columns(2);
  EXPECT_EQ(right.ToggleShut(), Focus::kRemove);
  EXPECT_EQ(right.columnSide, 1);
  EXPECT_EQ(right.keptRightRemainder, 250);
  EXPECT_EQ(right.keptColumnSize, 150);
  EXPECT_EQ(right.PanePlace(1).Width(), 0);
  EXPECT_EQ(right.ToggleShut(), Focus::kRestore);
  EXPECT_EQ(right.FirstPaneSize(), 147);  // kept - gap, in pane 0's coordinates
  EXPECT_EQ(right.keptRightRemainder, 0);
  EXPECT_EQ(right.keptColumnSize, 150);
  // Grown while shut: the right pane gets its kept remainder back.
  BaseSplitterLayout grown = Columns(2);
  grown.ToggleShut();
  grown.Resize(500, 300);
  EXPECT_EQ(grown.FirstPaneSize(), 500);
  grown.ToggleShut();
  EXPECT_EQ(grown.FirstPaneSize(), 252);

  // Top row.
  BaseSplitterLayout top = Rows(3);
  EXPECT_EQ(top.ToggleShut(), Focus::kRemove);
  EXPECT_EQ(top.keptRowSize, 104);
  EXPECT_EQ(top.rowSide, 0);
  EXPECT_EQ(top.PanePlace(0).Height(), 0);
  EXPECT_EQ(top.ToggleShut(), Focus::kRestore);
  EXPECT_EQ(top.FirstPaneSize(), 106);
  EXPECT_EQ(top.keptRowSize, 104);  // not cleared
  BaseSplitterLayout lowTop = Rows(3);
  lowTop.ToggleShut();
  lowTop.Resize(400, 140);
  lowTop.ToggleShut();
  EXPECT_EQ(lowTop.FirstPaneSize(), 62);  // the minimum top height

  // Bottom row.
  BaseSplitterLayout bottom = Rows(4);
  EXPECT_EQ(bottom.ToggleShut(), Focus::kRemove);
  EXPECT_EQ(bottom.rowSide, 1);
  EXPECT_EQ(bottom.keptBottomRemainder, 200);
  EXPECT_EQ(bottom.keptRowSize, 100);
  bottom.Resize(400, 350);
  EXPECT_EQ(bottom.FirstPaneSize(), 350);
  EXPECT_EQ(bottom.PanePlace(1).Height(), 0);
  EXPECT_EQ(bottom.ToggleShut(), Focus::kRestore);
  EXPECT_EQ(bottom.FirstPaneSize(), 152);  // 350 - 200, in pane 0's coordinates
  EXPECT_FALSE(bottom.rowShut);
  BaseSplitterLayout sameBottom = Rows(4);
  sameBottom.ToggleShut();
  sameBottom.ToggleShut();
  EXPECT_EQ(sameBottom.FirstPaneSize(), 102);

  // Kind 0, and a kind that does not fit the splitter, only drop the focus.
  BaseSplitterLayout none = Columns(0);
  EXPECT_EQ(none.ToggleShut(), Focus::kRemove);
  EXPECT_EQ(none.FirstPaneSize(), 150);
  BaseSplitterLayout mismatch = Rows(1);
  EXPECT_EQ(mismatch.ToggleShut(), Focus::kRemove);
  EXPECT_FALSE(mismatch.columnShut);
}

TEST(SplitterLayout, LowerPaneOfTheViewControlStaysFixed) {
  BaseSplitterLayout rows(false);
  rows.minTopHeight = 100;
  rows.minBottomHeight = 40;
  rows.SetClientSize(400, 300);
  rows.SetFirstPaneSize(200);
  ASSERT_TRUE(rows.KeepLowerPaneFixed());
  EXPECT_EQ(rows.FirstPaneSize(), 300 - 2 - 5 - 40);
  EXPECT_EQ(rows.PanePlace(1).Height(), 38);
  for (int height : {400, 250, 600}) {
    rows.Resize(400, height);
    rows.KeepLowerPaneFixed();
    EXPECT_EQ(rows.PanePlace(1).Height(), 38) << height;
  }
  // Too low for both minima: left alone.
  rows.Resize(400, 120);
  EXPECT_FALSE(rows.KeepLowerPaneFixed());
}

// ---------------------------------------------------------------- windows

class RecordingSplitter final : public BaseSplitter {
 public:
  explicit RecordingSplitter(bool columns) : BaseSplitter(columns) {}
  void AdjustRightPanes() override { calls.push_back("right"); }
  void AdjustViewControlPanes() override { calls.push_back("view"); }
  void AdjustBottomPanes() override { calls.push_back("bottom"); }
  void AdjustLeftPanes() override { calls.push_back("left"); }
  void OnTrackMoved() override { calls.push_back("moved"); }
  void OnSizeEnd() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

void Mouse(QWidget* w, QEvent::Type type, QPoint pos) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

class SplitterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    splitter = std::make_unique<RecordingSplitter>(true);
    splitter->minLeftWidth = 100;
    splitter->minRightWidth = 80;
    left = new QLineEdit;
    right = new QLineEdit;
    splitter->SetPane(0, left);
    splitter->SetPane(1, right);
    splitter->SetFirstPaneSize(150);
    splitter->resize(400, 300);
    splitter->show();
    splitter->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(splitter.get()));
    splitter->calls.clear();
  }
  hlx::ui::ScopedDpi dpi{1.0};
  std::unique_ptr<RecordingSplitter> splitter;
  QLineEdit* left = nullptr;
  QLineEdit* right = nullptr;
};

TEST_F(SplitterWindow, PanesFollowEveryStepOfTheDrag) {
  EXPECT_EQ(left->geometry(), QRect(2, 2, 150, 296));
  Mouse(splitter.get(), QEvent::MouseButtonPress, {154, 100});  // 2 into the bar
  EXPECT_TRUE(splitter->IsTracking());
  Mouse(splitter.get(), QEvent::MouseMove, {222, 100});  // the bar's left to 220
  EXPECT_EQ(left->width(), 218);
  EXPECT_EQ(right->geometry(), QRect(225, 2, 173, 296));
  Mouse(splitter.get(), QEvent::MouseMove, {20, 100});
  EXPECT_EQ(left->width(), 103);
  Mouse(splitter.get(), QEvent::MouseMove, {180, 100});
  Mouse(splitter.get(), QEvent::MouseButtonRelease, {300, 100});
  EXPECT_FALSE(splitter->IsTracking());
  EXPECT_EQ(left->width(), 176);  // the last step, not the release point
  EXPECT_EQ(splitter->calls, (std::vector<std::string>{"moved", "moved", "moved"}));

  // A press beside the bar does not start a drag.
  Mouse(splitter.get(), QEvent::MouseButtonPress, {399, 100});
  EXPECT_FALSE(splitter->IsTracking());

  // The bar and the borders are dark.
  const QImage shot = splitter->grab().toImage();
  EXPECT_EQ(shot.pixelColor(splitter->BarRect().left + 2, 150), QColor(16, 16, 16));
  EXPECT_EQ(shot.pixelColor(0, 150), QColor(16, 16, 16));
  EXPECT_EQ(shot.pixelColor(1, 150), QColor(16, 16, 16));
}

TEST_F(SplitterWindow, ShutPaneStaysShutAcrossResizesAndTheFocusComesBack) {
  splitter->kind = BaseSplitterLayout::kShutLeft;
  left->setFocus();
  // A press on the bar gives the splitter the focus; it remembers the pane.
  Mouse(splitter.get(), QEvent::MouseButtonPress, {154, 100});
  Mouse(splitter.get(), QEvent::MouseButtonRelease, {154, 100});
  QCoreApplication::processEvents();
  EXPECT_EQ(splitter->RememberedFocus(), left);

  splitter->ToggleShut();
  EXPECT_EQ(left->width(), 0);
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
  splitter->calls.clear();
  splitter->resize(500, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(left->width(), 0);
  EXPECT_EQ(right->width(), 500 - 4 - 5);
  EXPECT_EQ(splitter->calls, (std::vector<std::string>{"right", "view", "bottom", "left", "end"}));
  splitter->ToggleShut();
  EXPECT_EQ(left->width(), 500 - 5 - (500 - 4 - 5 - 150) + 2);
  EXPECT_EQ(QApplication::focusWidget(), left);
}

TEST(SplitterViewControl, BarDoesNotMoveAndTheLowerPaneKeepsItsHeight) {
  hlx::ui::ScopedDpi dpi(1.0);
  VRSplitterViewControl splitter;
  splitter.minTopHeight = 100;
  splitter.minBottomHeight = 40;
  auto* upper = new QWidget;
  auto* lower = new QWidget;
  splitter.SetPane(0, upper);
  splitter.SetPane(1, lower);
  splitter.SetFirstPaneSize(150);
  splitter.resize(300, 400);
  splitter.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(lower->height(), 38);
  splitter.resize(300, 520);
  QCoreApplication::processEvents();
  EXPECT_EQ(lower->height(), 38);
  EXPECT_EQ(upper->height(), 520 - 4 - 5 - 38);
  const int bar = splitter.BarRect().top;
  Mouse(&splitter, QEvent::MouseButtonPress, {150, bar + 2});
  EXPECT_FALSE(splitter.IsTracking());
  Mouse(&splitter, QEvent::MouseMove, {150, 100});
  EXPECT_EQ(splitter.BarRect().top, bar);
}

}  // namespace
