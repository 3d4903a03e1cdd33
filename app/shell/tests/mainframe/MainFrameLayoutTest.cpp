// The main frame's pane layout at two screen scales: the first start, the
// saved layouts, and the derived splitters' rules.
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

#include "app/shell/frame/VRMainFrameSplitters.h"
#include "app/shell/tests/mainframe/MainFrameFixture.h"
#include "app/ui/BaseSplitter.h"
#include "platform/ui/Dpi.h"

using namespace mainframe_test;

namespace {

int T(double px, double scale) { return static_cast<int>(px * scale); }

struct Measured {
  int header, left, metadata, settings;
};

Measured Measure(const VRMainFrame& frame) {
  return {frame.TopSplitter()->Lengths().first, frame.LeftSplitter()->Lengths().first,
          frame.BottomSplitter()->Lengths().second, frame.RightSplitter()->Lengths().second};
}

}  // namespace

class FirstStart : public ::testing::TestWithParam<double> {};

TEST_P(FirstStart, WindowCentredAtItsSizeWithThePanesAtTheirFigures) {
  const double s = GetParam();
  FrameWorld world(s, false);
  world.desktops = {QRect(0, 0, T(1920, s), T(1080, s))};
  world.Create();
  world.frame->ApplySavedLayout(VRRegistryData());  // no saved placement
  world.frame->show();
  Deliver();

  const QRect geometry = world.frame->geometry();
  EXPECT_EQ(geometry.size(), QSize(T(1038, s), T(679, s)));
  EXPECT_EQ(geometry.topLeft(), QPoint((T(1920, s) - T(1038, s)) / 2, (T(1080, s) - T(679, s)) / 2));
  EXPECT_EQ(world.frame->minimumSize(), QSize(T(1038, s), T(679, s)));
  const Measured m = Measure(*world.frame);
  EXPECT_EQ(m.header, static_cast<int>(std::lround(38 * s)));
  EXPECT_EQ(m.left, T(288, s));
  EXPECT_EQ(m.metadata, T(300, s));
  EXPECT_EQ(m.settings, T(272, s));
  // The view-control pane keeps its height under the movie view.
  const QWidget* viewControl = world.frame->Pane(VRFramePane::ViewControl);
  // (its place inside the splitter's border)
  EXPECT_EQ(viewControl->height(), T(188, s) - world.frame->ViewControlSplitter()->BorderY());
  // Every pane is a named placeholder until its real one is registered.
  for (std::size_t i = 0; i < kVRFramePaneCount; ++i) {
    auto* pane = dynamic_cast<VRPanePlaceholder*>(world.frame->Pane(static_cast<VRFramePane>(i)));
    ASSERT_NE(pane, nullptr) << i;
    EXPECT_EQ(pane->PaneName().toStdString(), kVRFramePaneNames[i]);
  }
  EXPECT_EQ(world.model->settingModel->SettingMode, 0);
}

// A screen of 1600 x 1000 pixels run at 150 %: its desktop is 1067 x 667
// logical pixels, less tall than the window's designed size.
const QRect kSmallDesktop(0, 0, 1067, 667);

// The window with its frame, as the platform draws it around the client.
QRect WithFrame(const VRMainFrame& frame) {
  const QMargins m = frame.windowHandle() != nullptr ? frame.windowHandle()->frameMargins() : QMargins();
  return frame.geometry().marginsAdded(m);
}

TEST(FirstStartOnASmallScreen, TheWindowIsFittedToTheDesktop) {
  FrameWorld world(1.0, false);
  world.desktops = {kSmallDesktop};
  world.Create();
  world.frame->ApplySavedLayout(VRRegistryData());
  world.frame->show();
  Deliver();
  const QRect framed = WithFrame(*world.frame);
  EXPECT_TRUE(kSmallDesktop.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                              << framed.height();
  // As tall as the desktop allows, as wide as designed, centred across.
  EXPECT_EQ(framed.height(), kSmallDesktop.height());
  EXPECT_EQ(world.frame->width(), 1038);
  EXPECT_LE(world.frame->minimumHeight(), world.frame->height());
  // Nothing of the menu bar above the desktop's top edge.
  EXPECT_GE(world.frame->menuBar()->mapToGlobal(QPoint(0, 0)).y(), kSmallDesktop.top());
}

INSTANTIATE_TEST_SUITE_P(Scales, FirstStart, ::testing::Values(1.0, 1.5),
                         [](const auto& info) { return "Scale" + std::to_string(static_cast<int>(info.param * 100)); });

TEST(MainFrameDrag, DraggingTheClipColumnBarHoldsTheSettingsPaneToItsMinimum) {
  FrameWorld world(1.0, false);
  world.desktops = {QRect(0, 0, 1920, 1080)};
  world.Create();
  world.frame->ApplySavedLayout(VRRegistryData());
  world.frame->show();
  Deliver();
  VRSplitterLeft* left = world.frame->LeftSplitter();
  VRSplitterRight* right = world.frame->RightSplitter();
  // The settings width forgotten, as before it was ever laid out.
  right->SetRememberedSize(0);
  const int before = left->Lengths().first;
  const QPointF bar(left->BarPosition() + 3, left->height() / 2);
  const QPointF moved = bar + QPointF(8, 0);  // the clip column is at its minimum
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, left->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(left, &event);
  };
  send(QEvent::MouseButtonPress, bar, Qt::LeftButton);
  send(QEvent::MouseMove, moved, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, moved, Qt::NoButton);
  Deliver();
  EXPECT_GT(left->Lengths().first, before);
  // The step of the other splitter's bar still made the settings pane keep
  // its width.
  EXPECT_EQ(right->RememberedSize(), std::max(right->Lengths().second, right->minRightWidth));
}

class SavedLayout : public ::testing::TestWithParam<double> {};

TEST_P(SavedLayout, WidthsHeightsAndShutPanesComeBack) {
  const double s = GetParam();
  FrameWorld world(s, false);
  world.desktops = {QRect(0, 0, T(1920, s), T(1200, s))};
  world.Create();
  VRRegistryData saved;
  saved.MainWindowPos.showCmd = 1;
  saved.MainWindowPos.left = 100;
  saved.MainWindowPos.top = 50;
  saved.MainWindowPos.right = 100 + T(1400, s);
  saved.MainWindowPos.bottom = 50 + T(900, s);
  saved.CategorizeListPaneWidth = T(350, s);
  saved.MetaDataPaneHeight = T(340, s);
  saved.SettingPaneWidth = 999;  // not the designed width: not taken
  world.frame->ApplySavedLayout(saved);
  world.frame->show();
  Deliver();
  EXPECT_EQ(world.frame->geometry(), QRect(100, 50, T(1400, s), T(900, s)));
  Measured m = Measure(*world.frame);
  EXPECT_EQ(m.left, T(350, s));
  EXPECT_EQ(m.metadata, T(340, s));
  EXPECT_EQ(m.settings, T(272, s));
  EXPECT_FALSE(world.frame->IsSplitterShut(VRSplitter::Left));

  // What the close would store: the same widths, also for shut panes.
  saved.Leftsplitterisshut = 1;
  saved.Rightsplitterisshut = 1;
  saved.Metadatasplitterisshut = 1;
  FrameWorld again(s, false);
  again.desktops = world.desktops;
  again.Create();
  again.frame->ApplySavedLayout(saved);
  again.frame->show();
  Deliver();
  EXPECT_TRUE(again.frame->IsSplitterShut(VRSplitter::Left));
  EXPECT_TRUE(again.frame->IsSplitterShut(VRSplitter::Right));
  EXPECT_TRUE(again.frame->IsSplitterShut(VRSplitter::MetaData));
  m = Measure(*again.frame);
  EXPECT_EQ(m.left, 0);
  EXPECT_EQ(m.settings, 0);
  EXPECT_EQ(m.metadata, 0);
  const VRPaneExtent list = again.frame->GetPaneExtent(VRPane::CategorizeList);
  EXPECT_EQ(list.current, 0);
  EXPECT_NEAR(list.stored, T(350, s), 2);
  EXPECT_EQ(again.frame->GetPaneExtent(VRPane::Setting).stored, T(272, s));
  EXPECT_EQ(again.frame->GetPaneExtent(VRPane::MetaData).stored, T(340, s));
}

TEST_P(SavedLayout, ARectangleOffEveryScreenComesBackCentred) {
  const double s = GetParam();
  FrameWorld world(s, false);
  const QRect primary(0, 0, T(1920, s), T(1080, s));
  world.desktops = {primary, QRect(T(1920, s), 0, T(1920, s), T(1080, s))};
  world.Create();
  struct Case {
    QPoint topLeft;
    QPoint expected;
    const char* where;
  };
  const int w = T(1100, s), h = T(700, s);
  const Case cases[] = {
      // On the second monitor: it stays.
      {{T(2000, s), 100}, {T(2000, s), 100}, "second monitor"},
      // Right of every screen: centred across, its height kept.
      {{T(4000, s), 100}, {(primary.width() - w) / 2, 100}, "right of all"},
      // Below every screen: centred down.
      {{50, T(3000, s)}, {50, (primary.height() - h) / 2}, "below all"},
      // Above and left of every screen: centred both ways.
      {{-T(5000, s), -T(5000, s)}, {(primary.width() - w) / 2, (primary.height() - h) / 2}, "above left"},
  };
  for (const Case& c : cases) {
    VRRegistryData saved;
    saved.MainWindowPos.showCmd = 1;
    saved.MainWindowPos.left = c.topLeft.x();
    saved.MainWindowPos.top = c.topLeft.y();
    saved.MainWindowPos.right = c.topLeft.x() + w;
    saved.MainWindowPos.bottom = c.topLeft.y() + h;
    world.frame->ApplySavedLayout(saved);
    EXPECT_EQ(world.frame->geometry(), QRect(c.expected, QSize(w, h))) << c.where;
  }
}

struct FitCase {
  const char* name;
  QRect saved;       // the placement's rectangle
  bool fillsDesktop;  // too large: it comes back over the whole desktop
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class SavedPlacementOnASmallScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(SavedPlacementOnASmallScreen, ComesBackInsideTheDesktop) {
  const FitCase& c = GetParam();
  FrameWorld world(1.0, false);
  world.desktops = {kSmallDesktop};
  world.Create();
  VRRegistryData saved;
  saved.MainWindowPos.showCmd = 1;
  saved.MainWindowPos.left = c.saved.left();
  saved.MainWindowPos.top = c.saved.top();
  saved.MainWindowPos.right = c.saved.left() + c.saved.width();
  saved.MainWindowPos.bottom = c.saved.top() + c.saved.height();
  world.frame->ApplySavedLayout(saved);
  world.frame->show();
  Deliver();
  const QRect framed = WithFrame(*world.frame);
  EXPECT_TRUE(kSmallDesktop.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                              << framed.height();
  if (c.fillsDesktop) {
    EXPECT_EQ(framed, kSmallDesktop);
  } else {
    EXPECT_EQ(world.frame->width(), c.saved.width());  // moved, not narrowed
  }
  // The settings pane is laid out at its width inside the window.
  EXPECT_EQ(Measure(*world.frame).settings, 272);
  EXPECT_LE(world.frame->RightSplitter()->mapTo(world.frame.get(), QPoint(0, 0)).x() +
                world.frame->RightSplitter()->width(),
            world.frame->width());
}

INSTANTIATE_TEST_SUITE_P(
    Fits, SavedPlacementOnASmallScreen,
    ::testing::Values(
        // Saved on the same screen at 100 %: larger than the desktop and
        // reaching past its right and bottom edges.
        FitCase{"LargerThanTheDesktop", QRect(422, 240, 1557, 1019), true},
        // Narrow enough, but hanging over the bottom right corner.
        FitCase{"OverTheCorner", QRect(300, 200, 1040, 667), false},
        // Above and left of the desktop's corner.
        FitCase{"AboveLeft", QRect(-30, -20, 1040, 667), false}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_P(SavedLayout, MaximisedAtCloseStartsMaximisedOverTheDesktop) {
  const double s = GetParam();
  FrameWorld world(s, false);
  world.desktops = {QRect(0, 0, T(1920, s), T(1080, s))};
  world.Create();
  VRRegistryData saved;
  saved.MainWindowPos.showCmd = 3;
  saved.MainWindowPos.left = 10;
  saved.MainWindowPos.top = 10;
  saved.MainWindowPos.right = 10 + T(1100, s);
  saved.MainWindowPos.bottom = 10 + T(700, s);
  world.frame->ApplySavedLayout(saved);
  EXPECT_EQ(world.frame->geometry(), world.desktops.front());
  world.frame->ShowAsPlaced(saved);
  Deliver();
  EXPECT_TRUE(world.frame->isMaximized());
  VRWindowPlacement placement;
  ASSERT_TRUE(world.frame->GetMainWindowPlacement(placement));
  EXPECT_EQ(placement.showCmd, 3u);
  EXPECT_EQ(placement.length, 44u);
}

INSTANTIATE_TEST_SUITE_P(Scales, SavedLayout, ::testing::Values(1.0, 1.5),
                         [](const auto& info) { return "Scale" + std::to_string(static_cast<int>(info.param * 100)); });

// ---- The derived splitters on their own, at scale 1: bars 6 wide for the
// columns, border 2.

namespace {

template <typename Splitter>
std::unique_ptr<Splitter> MakeColumns(int width, int minLeft, int minRight) {
  auto splitter = std::make_unique<Splitter>();
  BaseSplitterLayout::Figures figures;
  figures.barX = figures.gapX = 6;
  splitter->SetFigures(figures);
  splitter->minLeftWidth = minLeft;
  splitter->minRightWidth = minRight;
  splitter->SetPane(0, new QWidget);
  splitter->SetPane(1, new QWidget);
  splitter->resize(width, 400);
  splitter->show();
  Deliver();
  return splitter;
}

}  // namespace

TEST(DerivedSplitters, RightKeepsTheSettingsWidthAsTheWindowChanges) {
  hlx::ui::ScopedDpi dpi(1.0);
  auto right = MakeColumns<VRSplitterRight>(800, 446, 272);
  right->kind = BaseSplitterLayout::kShutRight;
  right->SetSecondPaneSize(272);
  EXPECT_EQ(right->Lengths().second, 272);
  // width, settings pane after the change
  const std::pair<int, int> cases[] = {{1000, 272}, {760, 272}, {1400, 272}, {730, 272}};
  for (auto [width, settings] : cases) {
    right->resize(width, 400);
    Deliver();
    EXPECT_EQ(right->Lengths().second, settings) << width;
    EXPECT_GE(right->Lengths().first, 446 - 2 - 6) << width;
  }
  // Asked for less than its minimum: the larger of the minimum and what
  // the centre leaves.
  right->SetSecondPaneSize(100);
  EXPECT_EQ(right->RememberedSize(), std::max(272, right->ClientWidth() - 2 * 2 - 446 - 6));
}

TEST(DerivedSplitters, RightDragCannotNarrowEitherSide) {
  hlx::ui::ScopedDpi dpi(1.0);
  auto right = MakeColumns<VRSplitterRight>(900, 446, 272);
  right->kind = BaseSplitterLayout::kShutRight;
  right->SetSecondPaneSize(272);
  for (int proposed : {100, 300, 500, 700, 880}) {
    right->TrackTo(proposed);
    right->RecalcLayout();
    right->OnTrackMoved();
    right->RecalcLayout();
    EXPECT_GE(right->Lengths().second, 272) << proposed;
    EXPECT_GE(right->RememberedSize(), 272) << proposed;
  }
}

TEST(DerivedSplitters, LeftHoldsItsMinimumsAfterASizeChange) {
  hlx::ui::ScopedDpi dpi(1.0);
  auto left = MakeColumns<VRSplitterLeft>(1200, 288, 725);
  left->kind = BaseSplitterLayout::kShutLeft;
  left->SetFirstPane(400);
  left->resize(1200, 400);
  Deliver();
  // width after, left pane after: the right pane's minimum pushes the bar
  // to client width - gap - border - right minimum - 1.
  const std::pair<int, int> cases[] = {{1100, 1100 - 6 - 2 - 725 - 1}, {1030, 1030 - 6 - 2 - 725 - 1}};
  for (auto [width, leftWidth] : cases) {
    left->resize(width, 400);
    Deliver();
    EXPECT_GE(left->Lengths().first, 288) << width;
    EXPECT_EQ(left->Lengths().first, leftWidth) << width;
  }
  // A drag step remembers the left width, at least the minimum.
  left->TrackTo(500);
  left->RecalcLayout();
  left->OnTrackMoved();
  EXPECT_EQ(left->RememberedSize(), left->Lengths().first);
}

TEST(DerivedSplitters, BottomKeepsTheMetadataHeight) {
  hlx::ui::ScopedDpi dpi(1.0);
  auto bottom = std::make_unique<VRSplitterBottom>();
  bottom->kind = BaseSplitterLayout::kShutBottom;
  bottom->minTopHeight = 250;
  bottom->minBottomHeight = 300;
  bottom->SetPane(0, new QWidget);
  bottom->SetPane(1, new QWidget);
  bottom->resize(300, 700);
  bottom->show();
  Deliver();
  bottom->SetSecondPaneSize(320);
  EXPECT_EQ(bottom->Lengths().second, 320);
  for (int height : {900, 640, 1000}) {
    bottom->resize(300, height);
    Deliver();
    EXPECT_EQ(bottom->Lengths().second, 320) << height;
    EXPECT_GE(bottom->Lengths().first, 250) << height;
  }
  // Dragging the bar below the top minimum gives the top its minimum.
  bottom->TrackTo(10);
  bottom->RecalcLayout();
  bottom->OnTrackMoved();
  bottom->RecalcLayout();
  EXPECT_GE(bottom->Lengths().first, 250);
  // A shut metadata pane stays shut and is not adjusted.
  bottom->ToggleShut();
  bottom->resize(300, 800);
  Deliver();
  EXPECT_EQ(bottom->Lengths().second, 0);
  EXPECT_TRUE(bottom->IsPaneShut());
}
