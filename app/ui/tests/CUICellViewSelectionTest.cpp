// The selection model's rules: presses by kind and modifiers with their
// deferred releases, the rubber band with and without Ctrl, right presses,
// keyboard moves and the cell count.
#include "app/ui/CUICellViewSelection.h"
#include "app/ui/tests/CellViewFakes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

using Indexes = std::vector<int>;

// A model of 10 cells with an anchor (none when -1), a selection and a
// current index.
std::shared_ptr<CUICellViewSelection> Model(int anchor, Indexes selected, int current) {
  // The count comes first because MoveTo refuses indexes at or above it. MoveTo sets the anchor
  // but also selects the cell and makes it current, so the wanted selection and current index are
  // written after it.
  auto m = CUICellViewSelection::Create();
  m->SetCount(10);
  if (anchor >= 0) m->MoveTo(anchor, false, false);
  auto set = CUMutableIndexSet::Create();
  for (int i : selected) set->AddIndex(i);
  m->SetSelectedIndexes(CUSharedPtr<CUIndexSet>(set));
  m->SetCurrentIndex(current);
  return m;
}

// One press and the release that follows it at the same cell with the same modifiers, with the
// state expected after each step.
struct PressCase {
  std::string name;
  int anchor;
  Indexes selected;
  int current;
  int index;
  // onContent matters for an unselected cell only: BesideContent does nothing, while
  // ShiftOnSelected extends the range with the flag off.
  bool onContent, shift, ctrl;
  // True also when only the current index moved, as in PlainOnSelectedDefers, where the selection
  // stays {2, 3, 4} but the current index goes from 2 to 3.
  bool pressChanged;
  Indexes afterPress;
  int currentAfterPress;
  // True only where the press left work for the release, which is a plain press on one of several
  // selected cells.
  bool releaseChanged;
  Indexes afterRelease;
};

// Test names and listings show the case by name.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class SelectionPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(SelectionPress, PressAndRelease) {
  const PressCase& c = GetParam();
  auto m = Model(c.anchor, c.selected, c.current);
  // Shift alone replaces the selection by the range from the anchor, so {0, 4, 8} with anchor 4
  // and a press on 6 gives {4, 5, 6}. With Ctrl added the range joins what was there and 0 and 8
  // stay.
  EXPECT_EQ(m->MouseDown(c.index, c.onContent, c.shift, c.ctrl), c.pressChanged);
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), c.afterPress);
  EXPECT_EQ(m->GetCurrentIndex(), c.currentAfterPress);
  // A plain press on 3 in {2, 3, 4} leaves all three until this call, which then reduces them to
  // {3}. Ctrl on a selected cell takes it out at the press already, so the release must not toggle
  // it back.
  EXPECT_EQ(m->MouseUp(c.index, c.onContent, c.shift, c.ctrl), c.releaseChanged);
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), c.afterRelease);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SelectionPress,
    ::testing::Values(
        // kind 1: unselected, on content
        PressCase{"PlainOnUnselected", 2, {2}, 2, 5, true, false, false, true, {5}, 5, false, {5}},
        PressCase{"CtrlOnUnselectedAdds", 2, {2}, 2, 5, true, false, true, true, {2, 5}, 5, false, {2, 5}},
        PressCase{"ShiftExtendsFromAnchor", 2, {2}, 2, 5, true, true, false, true, {2, 3, 4, 5}, 5, false,
                  {2, 3, 4, 5}},
        PressCase{"ShiftEmptiesFirst", 4, {0, 4, 8}, 4, 6, true, true, false, true, {4, 5, 6}, 6, false, {4, 5, 6}},
        PressCase{"ShiftCtrlKeepsOthers", 4, {0, 4, 8}, 4, 6, true, true, true, true, {0, 4, 5, 6, 8}, 6, false,
                  {0, 4, 5, 6, 8}},
        // Shift before any anchor: emptied, the cell current but unselected.
        PressCase{"ShiftWithoutAnchor", -1, {3}, -1, 5, true, true, false, true, {}, 5, false, {}},
        // kind 2: unselected, beside its content: nothing.
        PressCase{"BesideContent", 2, {2}, 2, 5, false, false, false, false, {2}, 2, false, {2}},
        // kind 0: no cell or out of range.
        PressCase{"NoCell", 2, {2}, 2, -1, false, false, false, false, {2}, 2, false, {2}},
        PressCase{"BeyondCount", 2, {2}, 2, 10, true, false, false, false, {2}, 2, false, {2}},
        // kind 3: a selected cell.
        PressCase{"PlainOnSelectedDefers", 2, {2, 3, 4}, 2, 3, true, false, false, true, {2, 3, 4}, 3, true, {3}},
        PressCase{"PlainOnOnlySelected", 3, {3}, 3, 3, true, false, false, false, {3}, 3, false, {3}},
        PressCase{"CtrlOnSelectedRemovesAtPress", 2, {2, 3, 4}, 2, 3, true, false, true, true, {2, 4}, 3, false,
                  {2, 4}},
        PressCase{"ShiftOnSelected", 2, {2, 3, 4, 7}, 2, 4, false, true, false, true, {2, 3, 4}, 4, false,
                  {2, 3, 4}}),
    [](const auto& info) { return info.param.name; });

// Without the cancel the release would reduce the selection to {3}. After it the release finds
// nothing pending and reports no change.
TEST(SelectionModel, CancelledClickKeepsTheSelectionAtRelease) {
  auto m = Model(2, {2, 3, 4}, 2);
  m->MouseDown(3, true, false, false);
  m->CancelPendingClick();
  EXPECT_FALSE(m->MouseUp(3, true, false, false));
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), (Indexes{2, 3, 4}));
  EXPECT_EQ(m->PendingKind(), 0);
}

// entered and left are the cells that came into the band and went out of it in one step, not the
// whole content of the band.
struct BandCase {
  std::string name;
  Indexes selected;
  Indexes entered;
  Indexes left;
  bool ctrl;
  // False when the step has no effect: in NothingNew cell 2 is already selected and cell 5 already
  // unselected.
  bool changed;
  Indexes after;
};

// Test names and listings show the case by name.
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class SelectionBand : public ::testing::TestWithParam<BandCase> {};

// Without Ctrl, entered cells are added and left cells removed. With Ctrl both sets are toggled,
// so {1, 2} with 2 and 3 entering becomes {1, 3}. The current index stays where it was in every
// case.
TEST_P(SelectionBand, Applies) {
  const BandCase& c = GetParam();
  auto m = Model(1, c.selected, 1);
  auto set = [](const Indexes& v) {
    auto s = CUMutableIndexSet::Create();
    for (int i : v) s->AddIndex(i);
    return CUSharedPtr<CUIndexSet>(s);
  };
  EXPECT_EQ(m->RubberBandChanged(set(c.entered), set(c.left), false, c.ctrl), c.changed);
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), c.after);
  EXPECT_EQ(m->GetCurrentIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(Band, SelectionBand,
                         ::testing::Values(BandCase{"AddsEntered", {1}, {2, 3}, {}, false, true, {1, 2, 3}},
                                           BandCase{"RemovesLeft", {1, 2, 3}, {}, {2}, false, true, {1, 3}},
                                           BandCase{"NothingNew", {1, 2}, {2}, {5}, false, false, {1, 2}},
                                           BandCase{"CtrlTogglesEntered", {1, 2}, {2, 3}, {}, true, true, {1, 3}},
                                           BandCase{"CtrlTogglesLeft", {1}, {}, {2}, true, true, {1, 2}},
                                           BandCase{"EmptyBoth", {1}, {}, {}, true, false, {1}}),
                         [](const auto& info) { return info.param.name; });

// Toggling on the way in and again on the way out cancels itself, so the model gets back to {1, 4}
// without keeping a copy of the selection from before the band.
TEST(SelectionModel, CtrlBandOverASelectedCellDeselectsWhileInsideAndRestoresAfter) {
  auto m = Model(1, {1, 4}, 1);
  EXPECT_TRUE(m->RubberBandChanged(MakeSet({4}), MakeSet({}), false, true));
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), (Indexes{1}));
  EXPECT_TRUE(m->RubberBandChanged(MakeSet({}), MakeSet({4}), false, true));
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), (Indexes{1, 4}));
}

// A null set is not an empty one. With a null second set the whole step is refused and cell 2 is
// not added, whereas an empty set simply contributes nothing.
TEST(SelectionModel, BandNeedsBothSets) {
  auto m = Model(1, {1}, 1);
  EXPECT_FALSE(m->RubberBandChanged(MakeSet({2}), CUSharedPtr<CUIndexSet>(), false, false));
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), (Indexes{1}));
}

// Right presses have no release step to check; the whole effect is expected at the press.
struct RightCase {
  std::string name;
  Indexes selected;
  int index;
  bool onContent;
  bool changed;
  Indexes after;
  // Emptying the selection leaves the current index at 2; it moves only when the press selects a
  // new cell.
  int current;
};

// Test names and listings show the case by name.
void PrintTo(const RightCase& c, std::ostream* os) { *os << c.name; }

class SelectionRight : public ::testing::TestWithParam<RightCase> {};

TEST_P(SelectionRight, Applies) {
  const RightCase& c = GetParam();
  auto m = Model(2, c.selected, 2);
  // Both trailing flags are on in every case, yet a press on unselected cell 6 gives {6} alone, so
  // they neither extend nor add. A selected cell keeps the whole selection.
  EXPECT_EQ(m->RightMouseDown(c.index, c.onContent, true, true), c.changed);
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), c.after);
  EXPECT_EQ(m->GetCurrentIndex(), c.current);
}

INSTANTIATE_TEST_SUITE_P(Right, SelectionRight,
                         ::testing::Values(RightCase{"OutsideEmpties", {2, 3}, -1, false, true, {}, 2},
                                           RightCase{"BeyondCountEmpties", {2, 3}, 12, true, true, {}, 2},
                                           RightCase{"UnselectedContentSelectsIt", {2, 3}, 6, true, true, {6}, 6},
                                           RightCase{"UnselectedBesideEmpties", {2, 3}, 6, false, true, {}, 2},
                                           RightCase{"SelectedKeepsAll", {2, 3}, 3, true, false, {2, 3}, 2}),
                         [](const auto& info) { return info.param.name; });

struct MoveCase {
  std::string name;
  int index;
  bool shift, ctrl;
  bool changed;
  Indexes after;
  int current;
};

// Test names and listings show the case by name.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class SelectionMove : public ::testing::TestWithParam<MoveCase> {};

// Each case starts from anchor 3, selection {3, 8} and current index 3. Shift selects between the
// anchor and the target in either direction and drops 8, so a move to 1 gives {1, 2, 3}.
TEST_P(SelectionMove, Applies) {
  const MoveCase& c = GetParam();
  auto m = Model(3, {3, 8}, 3);
  // Any move with Ctrl, and any target below 0 or at the count of 10, is refused and must leave
  // both selection and current index alone.
  EXPECT_EQ(m->MoveTo(c.index, c.shift, c.ctrl), c.changed);
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), c.after);
  EXPECT_EQ(m->GetCurrentIndex(), c.current);
}

INSTANTIATE_TEST_SUITE_P(Move, SelectionMove,
                         ::testing::Values(MoveCase{"Plain", 5, false, false, true, {5}, 5},
                                           MoveCase{"ShiftRange", 5, true, false, true, {3, 4, 5}, 5},
                                           MoveCase{"ShiftBackwards", 1, true, false, true, {1, 2, 3}, 1},
                                           MoveCase{"CtrlNothing", 5, false, true, false, {3, 8}, 3},
                                           MoveCase{"ShiftCtrlNothing", 5, true, true, false, {3, 8}, 3},
                                           MoveCase{"Negative", -1, false, false, false, {3, 8}, 3},
                                           MoveCase{"AtCount", 10, false, false, false, {3, 8}, 3}),
                         [](const auto& info) { return info.param.name; });

// Shrinking to 3 removes 4 and 7 from the selection, but the current index stays 7. Readers of
// GetCurrentIndex must therefore be ready for a value beyond the count.
TEST(SelectionModel, SetCountDropsIndexesAtOrAboveAndKeepsCurrent) {
  auto m = Model(-1, {1, 4, 7}, 7);
  m->SetCount(3);
  EXPECT_EQ(ToVector(m->GetSelectedIndexes()), (Indexes{1}));
  EXPECT_EQ(m->GetCurrentIndex(), 7);
  EXPECT_EQ(m->GetCount(), 3);
  // A negative count is ignored and the old one stays.
  m->SetCount(-1);
  EXPECT_EQ(m->GetCount(), 3);
}

// The model has been given no count here, and the setters still accept 40 and 50, so keeping
// indexes in range is up to the caller.
TEST(SelectionModel, SettersAnswerWhetherSomethingChanged) {
  auto m = CUICellViewSelection::Create();
  // A new model has no current index, which is -1, so setting -1 changes nothing.
  EXPECT_FALSE(m->SetCurrentIndex(-1));
  EXPECT_TRUE(m->SetCurrentIndex(40));  // no range check
  // A null set is turned down, it does not clear the selection.
  EXPECT_FALSE(m->SetSelectedIndexes(CUSharedPtr<CUIndexSet>()));
  EXPECT_TRUE(m->SetSelectedIndexes(MakeSet({1, 50})));
  // A second set object with the same indexes is no change, so sets are compared by their content.
  EXPECT_FALSE(m->SetSelectedIndexes(MakeSet({1, 50})));
  EXPECT_TRUE(m->IsSelected(50));
  EXPECT_FALSE(m->IsSelected(-1));
  // The copy handed out is the caller's own.
  auto copy = m->GetSelectedIndexes();
  EXPECT_TRUE(m->SetSelectedIndexes(MakeSet({})));
  EXPECT_EQ(ToVector(copy), (Indexes{1, 50}));
}

}  // namespace
