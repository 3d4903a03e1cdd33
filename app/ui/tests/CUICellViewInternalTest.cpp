// The cell view engine with a fake delegate and cell: reloads, grid and list
// layouts, the visible set and its notifications, hit tests, drawing one
// index, scrolling to a cell and full visibility.
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/tests/CellViewFakes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

using Indexes = std::vector<int>;

// The fixture holds the strong reference to the delegate, so a test can drop it with
// delegate.reset() and see how the engine behaves once it is gone.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = CUICellViewInternal::Create();
    ASSERT_TRUE(engine);
    cell = std::make_shared<FakeCell>(122, 106);
    engine->templateCell = cell;
    engine->delegate = delegate;
    engine->leftInset = engine->topInset = engine->rightInset = engine->bottomInset = 4;
    engine->columnSpacing = engine->rowSpacing = 4;
  }
  // Sized to width w and view height h, reloaded with n cells and laid out.
  void Build(float w, float h, int n, int style = 0) {
    // contentHeight goes in as the view height and comes out of the layout as the height of the
    // content, so it must be set again before each layout that starts from a new view size.
    engine->layoutStyle = style;
    engine->viewWidth = w;
    engine->contentHeight = h;
    delegate->count = static_cast<std::uint32_t>(n);
    engine->ReloadData(n);
    if (style == 0)
      engine->LayoutGrid();
    else
      engine->LayoutList();
    // The visible set is worked out from the frames, so the rectangle is applied after the layout.
    // This first update is also what sends the first visibility note.
    engine->visibleRect = CUIRect{0, 0, w, h};
    engine->UpdateVisibleIndexes();
  }
  CUIRect Frame(int i) { return engine->CellProxyAtIndex(i)->frame; }

  std::shared_ptr<CUICellViewInternal> engine;
  std::shared_ptr<FakeCell> cell;
  std::shared_ptr<FakeDelegate> delegate = std::make_shared<FakeDelegate>(0);
};

// Without a view width a reload makes no records, even though five cells were asked for. A later
// reload has to supply them, and an unknown layout style empties the records again.
TEST_F(Engine, ReloadBeforeSizingMakesNoRecordsAndTheNextOneDoes) {
  engine->ReloadData(5);
  EXPECT_EQ(engine->CellCount(), 0);
  engine->viewWidth = 300;
  engine->ReloadData(5);
  EXPECT_EQ(engine->CellCount(), 5);
  EXPECT_EQ(engine->selection->GetCount(), 5);
  engine->layoutStyle = 2;  // no such layout
  engine->ReloadData(5);
  EXPECT_EQ(engine->CellCount(), 0);
}

// Two cells end at 4 + 122 + 4 + 122 = 252. A third would run from 256 to 378, past the width of
// 300. Rows are 106 + 4 = 110 apart.
TEST_F(Engine, GridOf300UnitsHasTwoColumns) {
  Build(300, 200, 5);
  EXPECT_EQ(engine->columnCount, 2);
  const CUIRect expected[] = {{4, 4, 122, 106}, {130, 4, 122, 106}, {4, 114, 122, 106}, {130, 114, 122, 106},
                              {4, 224, 122, 106}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(Frame(i).x, expected[i].x);
    EXPECT_FLOAT_EQ(Frame(i).y, expected[i].y);
  }
  EXPECT_FLOAT_EQ(engine->contentHeight, 224 + 106 + 4);
}

// One cell needs only 4 + 106 + 4 = 114 units, so the height passed in wins.
TEST_F(Engine, ContentIsAtLeastTheViewHeight) {
  Build(300, 1000, 1);
  EXPECT_FLOAT_EQ(engine->contentHeight, 1000);
}

// A column count of 0 is a legal result here, so code that divides by columnCount or steps by it
// has to allow for it. The cells still go one to a row at the left inset.
TEST_F(Engine, CellWiderThanTheViewGetsARowOfItsOwn) {
  Build(100, 400, 3);
  EXPECT_EQ(engine->columnCount, 0);
  EXPECT_FLOAT_EQ(Frame(0).y, 4);
  EXPECT_FLOAT_EQ(Frame(1).y, 114);
  EXPECT_FLOAT_EQ(Frame(2).y, 224);
  EXPECT_FLOAT_EQ(Frame(2).x, 4);
}

// The insets leave 300 - 4 - 4 = 292 for the cell. At a view width of 100 they would leave 92, so
// the cell keeps its own 122.
TEST_F(Engine, ListStretchesToTheViewButNotBelowTheCell) {
  Build(300, 400, 3, 1);
  EXPECT_EQ(engine->columnCount, 1);
  EXPECT_FLOAT_EQ(Frame(1).x, 4);
  EXPECT_FLOAT_EQ(Frame(1).y, 114);
  EXPECT_FLOAT_EQ(Frame(1).width, 292);
  Build(100, 400, 3, 1);
  EXPECT_FLOAT_EQ(Frame(1).width, 122);
}

TEST_F(Engine, VisibleSetCountsTouchingEdgesAndNotifiesOnlyOnChange) {
  Build(300, 110, 6);
  // Row 2 starts at 114: not met by 0..110.
  EXPECT_EQ(ToVector(CUSharedPtr<CUIndexSet>(engine->visibleIndexes)), (Indexes{0, 1}));
  // This one note came from the update inside Build.
  ASSERT_EQ(delegate->visibleNotes.size(), 1u);
  engine->visibleRect = CUIRect{0, 0, 300, 114};  // touches row 2's top
  engine->UpdateVisibleIndexes();
  EXPECT_EQ(delegate->visibleNotes.back(), (Indexes{0, 1, 2, 3}));
  ASSERT_EQ(delegate->visibleNotes.size(), 2u);

  // A reload that keeps the same cells visible is no change...
  engine->ReloadData(6);
  engine->LayoutGrid();
  engine->UpdateVisibleIndexes();
  EXPECT_EQ(delegate->visibleNotes.size(), 2u);
  // ...unless the owner asks for one.
  engine->forceVisibleNotification = true;
  engine->ReloadData(6);
  engine->LayoutGrid();
  engine->UpdateVisibleIndexes();
  EXPECT_EQ(delegate->visibleNotes.size(), 3u);
  // The flag works once: the update that honours it also clears it.
  EXPECT_FALSE(engine->forceVisibleNotification);
}

// The reload itself empties the set, before any layout or update. Otherwise indexes 2 to 5 would
// point past the two remaining records.
TEST_F(Engine, ReloadWithFewerCellsDropsTheOldVisibleSet) {
  Build(300, 400, 6);
  engine->ReloadData(2);
  EXPECT_EQ(engine->visibleIndexes->Count(), 0u);
}

// Left and top edges belong to a cell, right and bottom edges do not. Cell 0 covers x from 4 up to
// but not including 126, so 125.9 hits it and 126 falls in the gap before cell 1 at 130.
TEST_F(Engine, HitTestsAreHalfOpen) {
  Build(300, 400, 6);
  struct Case {
    CUIPoint p;
    int index;
  } cases[] = {{{4, 4}, 0},       {{125.9f, 50}, 0}, {{126, 50}, -1}, {{130, 50}, 1},
               {{251.9f, 4}, 1},  {{252, 4}, -1},    {{4, 110}, -1},  {{4, 114}, 2},
               {{3.9f, 10}, -1}, {{200, 330}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(engine->IndexOfCellAtPoint(c.p), c.index);
  }
  // Hit tests search the visible set only, so with that set empty even a point inside cell 0 finds
  // nothing.
  engine->visibleIndexes = CUMutableIndexSet::Create();
  EXPECT_EQ(engine->IndexOfCellAtPoint(CUIPoint{4, 4}), -1);
}

// One template cell stands for all indexes, so each test must load it with the index, selection
// and size and clear it afterwards. Cell 1 starts at x 130 and its content 10 further in: 140.5 is
// inside and 135 is not.
TEST_F(Engine, ContentHitTestPreparesTheCellAndClearsIt) {
  Build(300, 400, 6);
  cell->contentLeft = 10;
  engine->selection->SetSelectedIndexes(MakeSet({1}));
  EXPECT_TRUE(engine->CellContentContainsPoint(1, CUIPoint{140.5f, 10}));
  EXPECT_EQ(cell->index, 1);
  EXPECT_TRUE(cell->selected);
  EXPECT_FLOAT_EQ(cell->boundsWidth, 122);
  EXPECT_FALSE(engine->CellContentContainsPoint(1, CUIPoint{135, 10}));
  EXPECT_EQ(cell->clears, 2);
  EXPECT_FALSE(engine->CellContentContainsPoint(6, CUIPoint{4, 4}));
  delegate.reset();
  // The same point hit while the delegate was alive; without one the answer is false.
  EXPECT_FALSE(engine->CellContentContainsPoint(1, CUIPoint{140.5f, 10}));
}

// Being the current index is not enough to be drawn as current, the cell must be selected too.
// Indexes -1 and 6 lie outside the six records and never reach the cell.
TEST_F(Engine, DrawingOneIndexMarksCurrentOnlyWhenSelected) {
  Build(300, 400, 6);
  engine->selection->SetCurrentIndex(2);
  engine->DrawCellAtIndex(CUSharedPtr<CUIRenderTarget>(), CUIRect{0, 0, 122, 106}, 2);
  EXPECT_FALSE(cell->current);
  engine->selection->SetSelectedIndexes(MakeSet({2}));
  engine->DrawCellAtIndex(CUSharedPtr<CUIRenderTarget>(), CUIRect{0, 0, 122, 106}, 2);
  EXPECT_TRUE(cell->current);
  EXPECT_EQ(cell->drawn, (std::vector<int>{2, 2}));
  engine->DrawCellAtIndex(CUSharedPtr<CUIRenderTarget>(), CUIRect{}, -1);
  engine->DrawCellAtIndex(CUSharedPtr<CUIRenderTarget>(), CUIRect{}, 6);
  EXPECT_EQ(cell->drawn.size(), 2u);
}

// The first rectangle spans x 100 to 140 and y 100 to 120 and so meets four cells around a
// crossing of the gaps. The second lies wholly inside that crossing.
TEST_F(Engine, CellsInARectangle) {
  Build(300, 400, 6);
  EXPECT_EQ(ToVector(engine->IndexesOfCellsInRect(CUIRect{100, 100, 40, 20})), (Indexes{0, 1, 2, 3}));
  EXPECT_EQ(ToVector(engine->IndexesOfCellsInRect(CUIRect{127, 111, 1, 1})), (Indexes{}));
}

TEST_F(Engine, CellsInARectangleFarDownTheContent) {
  // Rows at 4, 114, 224, 334, 444 .. 1984 (two cells a row).
  Build(300, 200, 38);
  EXPECT_EQ(ToVector(engine->IndexesOfCellsInRect(CUIRect{0, 300, 300, 20})), (Indexes{4, 5}));
  // Touching row 2's bottom and row 3's top.
  EXPECT_EQ(ToVector(engine->IndexesOfCellsInRect(CUIRect{0, 330, 300, 4})), (Indexes{4, 5, 6, 7}));
  EXPECT_EQ(ToVector(engine->IndexesOfCellsInRect(CUIRect{0, 2100, 300, 50})), (Indexes{}));
  // The row at 1874 ends at exactly 1980 and counts as touched, which brings in 34 and 35 beside
  // the last row.
  EXPECT_EQ(ToVector(engine->IndexesOfCellsInRect(CUIRect{0, 1980, 300, 50})), (Indexes{34, 35, 36, 37}));
  Build(300, 200, 38, 1);  // the list: one a row, 4 + 110 i
  EXPECT_EQ(ToVector(engine->IndexesOfCellsInRect(CUIRect{0, 2000, 300, 120})), (Indexes{18, 19}));
}

struct ScrollCase {
  const char* name;
  float cellHeight;
  float viewTop;
  float viewHeight;
  int index;
  bool moved;
  float newTop;
};

// Test names and listings show the case by name.
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

// Takes the engine setup from Engine and the case from the parameter interface.
class EngineScroll : public Engine, public ::testing::WithParamInterface<ScrollCase> {};

// A cell that fits moves the view by the least amount: index 6 spans 334 to 440, so a view of 250
// from the top goes to 190. A cell taller than the view shows its nearer end, and one that already
// covers the view does not move it.
TEST_P(EngineScroll, ToIndex) {
  const ScrollCase& c = GetParam();
  // The layout reads the height from the template cell, so it has to be changed before Build.
  cell->cellHeight = c.cellHeight;
  Build(300, c.viewHeight, 10);
  engine->visibleRect = CUIRect{0, c.viewTop, 300, c.viewHeight};
  EXPECT_EQ(engine->ScrollToIndex(c.index), c.moved);
  EXPECT_FLOAT_EQ(engine->visibleRect.y, c.newTop);
}

// Cells of 106 sit at 4, 114, 224, 334, 444 (two a row); cells of 300 at 4,
// 308, 612.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineScroll,
    ::testing::Values(ScrollCase{"AlreadyVisible", 106, 0, 250, 2, false, 0},
                      ScrollCase{"BelowAlignsBottom", 106, 0, 250, 6, true, 334 + 106 - 250},
                      ScrollCase{"AboveAlignsTop", 106, 300, 250, 2, true, 114},
                      ScrollCase{"TallerBelowAlignsTop", 300, 0, 200, 2, true, 308},
                      ScrollCase{"TallerAboveEndingInsideAlignsBottom", 300, 400, 250, 2, true, 608 - 250},
                      ScrollCase{"TallerCoveringTheViewStays", 300, 350, 200, 2, false, 350},
                      ScrollCase{"OutsideTheRecords", 106, 100, 250, 10, false, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// The rectangle sits at x 500, beside both columns, and still counts. Its bottom is 4 + 216 = 220,
// exactly the end of cell 3; at a height of 215.5 it ends at 219.5 and the cell is cut.
TEST_F(Engine, FullVisibilityTestsOnlyTheVerticalExtent) {
  Build(300, 220, 6);
  engine->visibleRect = CUIRect{500, 4, 10, 216};
  EXPECT_TRUE(engine->IsCellFullyVisible(0));
  EXPECT_TRUE(engine->IsCellFullyVisible(3));  // 114 .. 220
  engine->visibleRect.height = 215.5f;
  EXPECT_FALSE(engine->IsCellFullyVisible(3));
  EXPECT_FALSE(engine->IsCellFullyVisible(-1));
  EXPECT_FALSE(engine->IsCellFullyVisible(6));
}

TEST_F(Engine, AGoneDelegateIsNeverCalled) {
  Build(300, 400, 4);
  delegate.reset();
  // Shrinking the view from four visible cells to the first two is a change, so a living delegate
  // would get a note here.
  engine->visibleRect = CUIRect{0, 0, 300, 10};
  engine->UpdateVisibleIndexes();  // would notify
  engine->DrawCellAtIndex(CUSharedPtr<CUIRenderTarget>(), CUIRect{}, 0);
  EXPECT_TRUE(cell->drawn.empty());
}

}  // namespace
