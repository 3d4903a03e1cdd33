// The engine's input rules: gesture states, the rubber band with and
// without Ctrl, arrows and page keys around disabled cells, selection from
// outside per mode, locked keys and a disabled view.
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/tests/CellViewFakes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

using Indexes = std::vector<int>;

// Four columns of 122 x 106 cells (insets and gaps 4): cell i sits at
// x = 4 + (i % 4) * 126, y = 4 + (i / 4) * 110.
class Input : public ::testing::Test {
 protected:
  // Runs on a new fixture for each test, so no recorded notes carry over. The view of 1000 is
  // taller than the three rows, which end at 330, so a test that needs scrolling calls Build again
  // with a smaller height.
  void SetUp() override {
    engine = CUICellViewInternal::Create();
    cell = std::make_shared<FakeCell>(122, 106);
    engine->templateCell = cell;
    engine->delegate = delegate;
    engine->leftInset = engine->topInset = engine->rightInset = engine->bottomInset = 4;
    engine->columnSpacing = engine->rowSpacing = 4;
    Build(10, 1000);
  }
  // The width fits four columns exactly: 4 + 4 * 122 + 3 * 4 + 4 = 508. The visible indexes come
  // last because they depend on both the layout and the visible rectangle. The delegate's own
  // count is not touched here, so a test with another n sets that as well.
  void Build(int n, float viewHeight) {
    engine->viewWidth = 508;
    engine->contentHeight = viewHeight;
    engine->ReloadData(n);
    engine->LayoutGrid();
    engine->visibleRect = CUIRect{0, 0, 508, viewHeight};
    engine->UpdateVisibleIndexes();
  }
  // The offsets count from the cell's top-left corner, so Inside(5) is (4 + 126 + 20, 4 + 110 +
  // 20) = (150, 134).
  static CUIPoint Inside(int i, float dx = 20, float dy = 20) {
    return CUIPoint{4 + (i % 4) * 126 + dx, 4 + (i / 4) * 110 + dy};
  }
  // Returns KeyDown's result and drops the handled flag; a test that checks the flag calls KeyDown
  // itself.
  bool Key(int code, int modifiers = 0) {
    bool handled = false;
    return engine->KeyDown(CUIEventInfo::Create(code, modifiers), handled);
  }
  Indexes Selected() { return ToVector(engine->selection->GetSelectedIndexes()); }
  int Current() { return engine->selection->GetCurrentIndex(); }

  std::shared_ptr<CUICellViewInternal> engine;
  std::shared_ptr<FakeCell> cell;
  std::shared_ptr<FakeDelegate> delegate = std::make_shared<FakeDelegate>(10);
};

TEST_F(Input, PressOnContentSelectsTheCellAndWaitsForADragOfIt) {
  EXPECT_TRUE(engine->MouseDown(Inside(0), false, false));
  EXPECT_EQ(Selected(), (Indexes{0}));
  EXPECT_EQ(delegate->currentNotes, (std::vector<int>{0}));
  EXPECT_EQ(delegate->selectedNotes.size(), 1u);
  // The cell is selected after the press: a drag would move it, not band.
  EXPECT_EQ(engine->dragState, kCellDragPressedSelected);
}

TEST_F(Input, PressBesideContentThenDragStartsABandAfterFiveUnits) {
  cell->contentLeft = 30;  // a press 20 units in misses the content
  EXPECT_FALSE(engine->MouseDown(Inside(0), false, false));
  EXPECT_EQ(engine->dragState, kCellDragPressedUnselected);
  EXPECT_EQ(Selected(), (Indexes{}));

  // The press was at (24, 24), so this is 4.9 units along both axes. The straight distance is
  // about 6.9, yet no band starts: the limit applies to each axis by itself.
  EXPECT_FALSE(engine->MouseDragged(CUIPoint{28.9f, 28.9f}, false, false));  // 4 units: inside the square
  EXPECT_EQ(engine->dragState, kCellDragPressedUnselected);
  // Exactly 5 units on one axis is enough, even with no movement on the other.
  EXPECT_TRUE(engine->MouseDragged(CUIPoint{29.0f, 24.0f}, false, false));  // 5 units: a band
  EXPECT_EQ(engine->dragState, kCellDragRubberBand);
  // The band spans x 24 to 29 while the content starts at 4 + 30 = 34. The band therefore picks
  // cells by their frame, not by the hit test that the press uses.
  EXPECT_EQ(Selected(), (Indexes{0}));
  // Across into cell 1 and down into cell 5.
  EXPECT_TRUE(engine->MouseDragged(Inside(5), false, false));
  // The band now runs from (24, 24) to (150, 134). Column 1 starts at x = 130 and row 1 at y =
  // 114, so it touches two columns and two rows.
  EXPECT_EQ(Selected(), (Indexes{0, 1, 4, 5}));
  EXPECT_EQ(delegate->selectedNotes.back(), (Indexes{0, 1, 4, 5}));
  // Back: cells the band left are deselected again.
  EXPECT_TRUE(engine->MouseDragged(Inside(1), false, false));
  EXPECT_EQ(Selected(), (Indexes{0, 1}));
  EXPECT_TRUE(engine->MouseUp(Inside(1), false, false));  // the band goes: repaint
  EXPECT_EQ(engine->dragState, kCellDragIdle);
  EXPECT_EQ(Selected(), (Indexes{0, 1}));
}

TEST_F(Input, CtrlBandTogglesCellsEnteringAndLeaving) {
  cell->contentLeft = 30;
  engine->selection->SetSelectedIndexes(MakeSet({1, 6}));
  // The last argument is Ctrl. With it, a press beside the content leaves the existing selection
  // alone, so the band has 1 and 6 to start from.
  engine->MouseDown(Inside(0), false, true);
  engine->MouseDragged(Inside(1), false, true);  // 0 and 1 enter: toggled
  EXPECT_EQ(Selected(), (Indexes{0, 6}));
  // The band shrinks to (44, 44). Cell 0 is still inside and is not toggled a second time; cell 6
  // was never touched and stays selected.
  engine->MouseDragged(Inside(0, 40, 40), false, true);  // 1 leaves: back on
  EXPECT_EQ(Selected(), (Indexes{0, 1, 6}));
}

TEST_F(Input, PressOnASelectedCellDefersAndADragKeepsTheSelection) {
  engine->selection->SetSelectedIndexes(MakeSet({1, 2, 3}));
  EXPECT_TRUE(engine->MouseDown(Inside(2), false, false));  // current moves, set unchanged
  EXPECT_EQ(engine->dragState, kCellDragPressedSelected);
  EXPECT_EQ(Selected(), (Indexes{1, 2, 3}));
  // Five units to the right start the drag of the selected cells. The result is false because
  // neither the selection nor a band changes.
  EXPECT_FALSE(engine->MouseDragged(Inside(2, 25, 20), false, false));
  EXPECT_EQ(engine->dragState, kCellDragDraggingSelected);
  // The host ends such a drag and cancels the click.
  engine->dragState = kCellDragIdle;
  // The press on a selected cell left a click pending, which the release would turn into a
  // selection of cell 2 alone. Cancelling it is what keeps all three cells selected below.
  engine->selection->CancelPendingClick();
  EXPECT_FALSE(engine->MouseUp(Inside(2, 25, 20), false, false));
  EXPECT_EQ(Selected(), (Indexes{1, 2, 3}));

  // Without a drag the release collapses the selection.
  engine->MouseDown(Inside(3), false, false);
  EXPECT_TRUE(engine->MouseUp(Inside(3), false, false));
  EXPECT_EQ(Selected(), (Indexes{3}));
}

TEST_F(Input, PressBetweenCellsStartsNothing) {
  engine->selection->SetSelectedIndexes(MakeSet({1}));
  // Cell 0 ends at x = 126 and cell 1 starts at 130, so 127 lies in the gap. Such a press does not
  // clear the selection, and with the state still idle the later drag and release have nothing to
  // act on.
  EXPECT_FALSE(engine->MouseDown(CUIPoint{127, 50}, false, false));
  EXPECT_EQ(engine->dragState, kCellDragIdle);
  EXPECT_FALSE(engine->MouseDragged(Inside(5), false, false));
  EXPECT_EQ(Selected(), (Indexes{1}));
  EXPECT_FALSE(engine->MouseUp(Inside(5), false, false));
}

TEST_F(Input, ModeTwoChangesOnlyOnContent) {
  engine->selectionMode = 2;
  cell->contentLeft = 30;
  // Ten units in is left of the content, which starts at 30; the press at 40 further down hits it.
  EXPECT_FALSE(engine->MouseDown(Inside(1, 10), false, false));
  EXPECT_EQ(Selected(), (Indexes{}));
  EXPECT_FALSE(engine->RightMouseDown(Inside(1, 10), false, false));
  EXPECT_TRUE(engine->MouseDown(Inside(1, 40), true, true));  // modifiers ignored
  EXPECT_EQ(Selected(), (Indexes{1}));
  EXPECT_EQ(engine->dragState, kCellDragPressedSelected);
}

TEST_F(Input, ModeZeroNeverSelects) {
  engine->selectionMode = 0;
  EXPECT_FALSE(engine->MouseDown(Inside(1), false, false));
  EXPECT_FALSE(engine->RightMouseDown(Inside(1), false, false));
  // The key still counts as taken in this mode, although neither the selection nor the current
  // index moves.
  EXPECT_TRUE(Key(kUIKeyDown));
  EXPECT_EQ(Selected(), (Indexes{}));
  EXPECT_EQ(Current(), -1);
}

// A move past the end stops at the last cell of the same column: 1 by 3 rows would be 13, so it
// gives 9, and 2 gives 6 because 10 does not exist. When there is no further row at all, the move
// goes to the very first or last cell instead: 2 by -3 gives 0 and 8 by 1 gives 9. With no current
// cell (-1) it counts from cell 0.
TEST_F(Input, IndexMovedByRows) {
  struct Case {
    int current, rows, expected;
  } cases[] = {{1, 3, 9}, {2, 3, 6}, {5, -3, 1}, {2, -3, 0}, {8, 1, 9}, {4, 1, 8}, {9, -1, 5}, {-1, 1, 4}, {3, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " by " << c.rows);
    engine->selection->SetCurrentIndex(c.current);
    EXPECT_EQ(engine->IndexMovedByRows(c.rows), c.expected);
  }
}

TEST_F(Input, ArrowsStepOverDisabledCells) {
  // An arrow repeats its own step, 4 for up and down and 1 for left and right, until it meets an
  // enabled cell. From 1 down that is 5, disabled, then 9; from 4 right it is 5, 6, then 7.
  engine->disabledIndexes = {5, 6};
  struct Case {
    int from, key, to;
  } cases[] = {{1, kUIKeyDown, 9}, {4, kUIKeyRight, 7}, {7, kUIKeyLeft, 4}, {9, kUIKeyUp, 1}, {2, kUIKeyDown, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    engine->selection->MoveTo(c.from, false, false);
    EXPECT_TRUE(Key(c.key));
    // From 2 down, 6 and then 10: beyond the cells, nothing moves.
    EXPECT_EQ(Current(), c.to);
    EXPECT_EQ(Selected(), (Indexes{c.to}));
  }
}

TEST_F(Input, ArrowsWithoutACurrentCell) {
  EXPECT_TRUE(Key(kUIKeyDown));
  EXPECT_EQ(Selected(), (Indexes{0}));
  // A new selection has no current cell again, so Up can be tried from the same start as Down. It
  // is given the count here because ReloadData does not run again.
  engine->selection = CUICellViewSelection::Create();
  engine->selection->SetCount(10);
  EXPECT_TRUE(Key(kUIKeyUp));
  EXPECT_EQ(Selected(), (Indexes{9}));
}

TEST_F(Input, RightOnTheLastCellKeepsTheSelectionAndScrollsItIntoView) {
  Build(10, 220);
  engine->selection->MoveTo(9, false, false);
  // Forgets what MoveTo may have reported, so the check below sees only notes caused by the key.
  delegate->selectedNotes.clear();
  EXPECT_TRUE(Key(kUIKeyRight));
  EXPECT_EQ(Selected(), (Indexes{9}));
  EXPECT_TRUE(delegate->selectedNotes.empty());
  // Cell 9 spans 224 .. 330; the view of 220 moves to show its bottom.
  EXPECT_FLOAT_EQ(engine->visibleRect.y, 330 - 220);
}

TEST_F(Input, ShiftArrowsExtendFromTheAnchor) {
  engine->selection->MoveTo(1, false, false);
  EXPECT_TRUE(Key(kUIKeyDown, kUIModifierShift));
  // The range runs by index from the anchor 1 to the new current cell 5, not as a block of the
  // column between them.
  EXPECT_EQ(Selected(), (Indexes{1, 2, 3, 4, 5}));
  EXPECT_TRUE(Key(kUIKeyRight, kUIModifierCtrl));  // Ctrl moves nothing
  EXPECT_EQ(Current(), 5);
}

TEST_F(Input, PageKeys) {
  // 20 cells, a view of two full rows and a bit: rows at 4, 114, 224.
  delegate->count = 20;
  // Rows 0 and 1 end at 110 and 220 and fit into 230; row 2 spans 224 to 330 and is cut off, so it
  // does not count as fully visible.
  Build(20, 230);
  engine->selection->MoveTo(1, false, false);
  EXPECT_TRUE(Key(kUIKeyPageDown));
  EXPECT_EQ(Current(), 5);  // the bottom fully visible cell of column 1
  EXPECT_TRUE(Key(kUIKeyPageDown));
  // 5 is visible; 9 is not, so a page of truncate(230 / 110) = 2 rows.
  EXPECT_EQ(Current(), 13);
  EXPECT_TRUE(Key(kUIKeyEnd));
  EXPECT_EQ(Current(), 19);
  EXPECT_TRUE(Key(kUIKeyHome));
  EXPECT_EQ(Current(), 0);
  EXPECT_FLOAT_EQ(engine->visibleRect.y, 4);  // scrolled back up to cell 0's top
  EXPECT_TRUE(Key(kUIKeyPageUp));
  EXPECT_EQ(Current(), 0);
}

TEST_F(Input, KeysLockedDisabledAndTheDelegateFirst) {
  // The result and the flag are separate answers: a key can be handled while KeyDown returns
  // false. Locked keys give false for both and do not reach the delegate.
  bool handled = false;
  engine->keysLocked = true;
  EXPECT_FALSE(engine->KeyDown(CUIEventInfo::Create(kUIKeyDown, 0), handled));
  EXPECT_FALSE(handled);
  EXPECT_EQ(delegate->keysAsked, 0);
  EXPECT_EQ(Current(), -1);

  engine->keysLocked = false;
  engine->enabled = false;
  EXPECT_FALSE(engine->KeyDown(CUIEventInfo::Create(kUIKeyDown, 0), handled));
  EXPECT_TRUE(handled);  // swallowed
  EXPECT_EQ(Current(), -1);
  EXPECT_FALSE(engine->MouseDown(Inside(1), false, false));
  EXPECT_EQ(Selected(), (Indexes{}));

  engine->enabled = true;
  handled = false;
  delegate->consumeKeys = true;
  EXPECT_FALSE(engine->KeyDown(CUIEventInfo::Create(kUIKeyDown, 0), handled));
  EXPECT_TRUE(handled);
  EXPECT_EQ(Current(), -1);

  delegate->consumeKeys = false;
  // Starts as true so that the check proves KeyDown clears the flag for a key that nobody takes.
  handled = true;
  EXPECT_FALSE(engine->KeyDown(CUIEventInfo::Create(kUIKeyDelete, 0), handled));
  EXPECT_FALSE(handled);
}

struct SelectCase {
  const char* name;
  int mode;
  Indexes given;
  bool changed;
  Indexes selected;
  int current;
};

// Test names and listings show the case by name.
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class InputSelect : public Input, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(InputSelect, PerMode) {
  const SelectCase& c = GetParam();
  engine->selectionMode = c.mode;
  auto set = CUMutableIndexSet::Create();
  for (int i : c.given) set->AddIndex(i);
  EXPECT_EQ(engine->SelectIndexes(CUSharedPtr<CUIndexSet>(set)), c.changed);
  EXPECT_EQ(Selected(), c.selected);
  EXPECT_EQ(Current(), c.current);
  // A selection set from outside is reported to the caller by the return value alone; the delegate
  // gets no selection note, even when the set changed.
  EXPECT_TRUE(delegate->selectedNotes.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, InputSelect,
                         ::testing::Values(SelectCase{"NoneStaysEmpty", 0, {2, 3}, false, {}, -1},
                                           SelectCase{"SingleTakesTheSmallest", 1, {3, 7}, true, {3}, 3},
                                           SelectCase{"SingleBeyondTheCells", 1, {12}, false, {}, -1},
                                           SelectCase{"ContentEmptyGivesCellZero", 2, {}, true, {0}, -1},
                                           SelectCase{"ContentBeyondGivesCellZero", 2, {15}, true, {0}, 15},
                                           SelectCase{"MultipleAsGiven", 3, {2, 3, 12}, true, {2, 3, 12}, -1},
                                           SelectCase{"UnknownMode", 7, {2}, false, {}, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Input, RightPressSelectsAnUnselectedCellAndNotifies) {
  engine->selection->SetSelectedIndexes(MakeSet({1, 2}));
  engine->selectionMode = 3;
  // Shift and Ctrl are both held, yet cell 5 replaces 1 and 2 instead of joining them.
  EXPECT_TRUE(engine->RightMouseDown(Inside(5), true, true));
  EXPECT_EQ(Selected(), (Indexes{5}));
  EXPECT_EQ(delegate->selectedNotes.back(), (Indexes{5}));
  EXPECT_EQ(delegate->currentNotes.back(), 5);
  EXPECT_FALSE(engine->RightMouseDown(Inside(5), false, false));  // already selected
}

}  // namespace
