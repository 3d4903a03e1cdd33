// The clip list pane's selection in the list view: clicks with and without
// modifiers, right clicks, empty space, select-all and the arrow keys, as
// one table over the real model and list view with a recording controller.
#include "app/panels/tests/ClipListTestSupport.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One step: "3" a plain click on row 3, "^3" with Ctrl, "+3" with Shift,
// "^+3" with both, "r3" a right click (modifiers as before it, "r^3"),
// "e" a click on empty space.
void RunStep(BoundPane& pane, std::string step) {
  bool right = false;
  if (step.front() == 'r') {
    right = true;
    step.erase(0, 1);
  }
  Qt::KeyboardModifiers held;
  while (!step.empty() && (step.front() == '^' || step.front() == '+')) {
    held |= step.front() == '^' ? Qt::ControlModifier : Qt::ShiftModifier;
    step.erase(0, 1);
  }
  pane.modifiers = held;
  const std::int32_t row = step == "e" ? -1 : std::stoi(step);
  if (right)
    pane.pane->OnListRightClick(row);
  else
    pane.pane->OnListClick(row);
  pane.modifiers = Qt::NoModifier;
  BoundPane::Deliver();
}

struct SelectionCase {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::int32_t> selection;  // the model's selection list, in order
  std::int32_t current;
  std::vector<std::string> lastCalls;  // of the controller, in the last step
};

const SelectionCase kCases[] = {
    {"plain click", {"2"}, {2}, 2, {"select(2)"}},
    {"plain click elsewhere", {"2", "4"}, {4}, 4, {"select(4)"}},
    // The row that is current already: not opened again; the clips
    // selected with it get the pending changes.
    {"click on the current clip", {"1", "^3", "3"}, {3}, 3, {"apply(1)"}},
    {"ctrl adds", {"1", "^3"}, {1, 3}, 3, {"select(3)"}},
    {"ctrl on a non-current row", {"1", "^3", "^4", "^3"}, {1, 4}, 4, {"store(4)", "select(4)"}},
    // The lowest of the rows left is re-added last and becomes current.
    {"ctrl on the current row", {"1", "^3", "^4", "^4"}, {3, 1}, 1, {"store(4)", "select(1)"}},
    {"ctrl on the only row", {"2", "^2"}, {}, -1, {"store(2)"}},
    {"shift downwards from the oldest", {"1", "^2", "+4"}, {1, 2, 3, 4}, 4, {"select(4)"}},
    {"shift upwards from the oldest", {"3", "^4", "+1"}, {3, 2, 1}, 1, {"select(1)"}},
    {"shift from nothing", {"+2"}, {0, 1, 2}, 2, {"select(2)"}},
    {"ctrl and shift act as ctrl", {"1", "^+3"}, {1, 3}, 3, {"select(3)"}},
    {"right click with modifiers selects alone", {"1", "^3", "r^4"}, {4}, 4, {"select(4)"}},
    {"right click on a selected row keeps the selection", {"1", "^3", "r+1"}, {1, 3}, 3, {}},
    {"right click on empty space", {"2", "re"}, {2}, 2, {}},
    // Empty space: nothing selected or deselected, only the finish step.
    {"empty space", {"2", "e"}, {2}, -1, {}},
};

TEST(ClipListSelection, Table) {
  for (const SelectionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BoundPane pane;
    pane.ShowMovies(5);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      if (i + 1 == c.steps.size()) {
        pane.control->calls.clear();
        pane.log.clear();
      }
      RunStep(pane, c.steps[i]);
    }
    EXPECT_EQ(pane.lists().selection, c.selection);
    EXPECT_EQ(pane.lists().fileSelectedIndex, c.current);
    EXPECT_EQ(pane.control->calls, c.lastCalls);
    std::vector<std::int32_t> rows = ListRows(*pane.pane->ListView());
    std::vector<std::int32_t> expected = c.selection;
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    const bool emptied = std::find(pane.log.begin(), pane.log.end(), "empty") != pane.log.end();
    EXPECT_EQ(emptied, std::string(c.name) == "empty space");
  }
}

TEST(ClipListSelection, PlainStepsMoveTheGridButModifiedOnesDoNot) {
  BoundPane pane;
  pane.ShowMovies(5);
  RunStep(pane, "2");
  EXPECT_EQ(pane.pane->CellView()->Engine()->selection->GetCurrentIndex(), 2);
  RunStep(pane, "^4");
  EXPECT_EQ(pane.pane->CellView()->Engine()->selection->GetCurrentIndex(), 2);
  EXPECT_TRUE(pane.lists().ExportEnabled);
  EXPECT_EQ(pane.pane->ContextExportEnabled(), 1);
}

TEST(ClipListSelection, SelectAll) {
  struct Case {
    int entries;
    std::vector<std::int32_t> selection;
    std::int32_t current;
  };
  for (const Case& c : {Case{0, {}, -1}, Case{5, {4, 3, 2, 1, 0}, 4}}) {
    SCOPED_TRACE(c.entries);
    BoundPane pane;
    pane.ShowMovies(c.entries);
    pane.pane->ListView()->setFocus();
    QTest::keyClick(pane.pane->ListView(), Qt::Key_A, Qt::ControlModifier);
    BoundPane::Deliver();
    EXPECT_EQ(pane.lists().selection, c.selection);
    EXPECT_EQ(pane.lists().fileSelectedIndex, c.current);
    EXPECT_EQ(pane.pane->LastIndex(), c.entries ? c.entries - 1 : -1);
    EXPECT_EQ(pane.pane->SelectionChanged(), c.entries > 0);
  }
}

// Records the keys that reach the list view.
class KeyRecorder final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
    return false;
  }
  std::vector<int> keys;
};

TEST(ClipListSelection, ListArrowsStartFromTheGridsCurrentCell) {
  BoundPane pane;
  pane.ShowMovies(5);
  pane.Notify(pane.lists(), pane.lists().CategoryViewMode, 1);
  BaseListView* list = pane.pane->ListView();
  RunStep(pane, "2");
  QTest::keyClick(list, Qt::Key_Down);
  BoundPane::Deliver();
  EXPECT_EQ(pane.lists().selection, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(pane.lists().fileSelectedIndex, 3);
  // A Ctrl click leaves the grid's current cell where the arrow put it.
  RunStep(pane, "^0");
  QTest::keyClick(list, Qt::Key_Up);
  BoundPane::Deliver();
  EXPECT_EQ(pane.lists().selection, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(pane.lists().fileSelectedIndex, 2);
}

TEST(ClipListSelection, ArrowsAtTheEndsBecomeEnter) {
  struct Case {
    const char* start;
    Qt::Key key;
  };
  for (const Case& c : {Case{"0", Qt::Key_Up}, Case{"4", Qt::Key_Down}}) {
    SCOPED_TRACE(c.start);
    BoundPane pane;
    pane.ShowMovies(5);
    pane.Notify(pane.lists(), pane.lists().CategoryViewMode, 1);
    RunStep(pane, c.start);
    KeyRecorder recorder;
    BaseListView* list = pane.pane->ListView();
    list->installEventFilter(&recorder);
    const std::vector<std::int32_t> before = pane.lists().selection;
    pane.control->calls.clear();
    QTest::keyClick(list, c.key);
    BoundPane::Deliver();
    list->removeEventFilter(&recorder);
    EXPECT_EQ(pane.lists().selection, before);
    EXPECT_TRUE(pane.control->calls.empty());
    ASSERT_FALSE(recorder.keys.empty());
    EXPECT_EQ(recorder.keys.back(), Qt::Key_Return);
  }
}

TEST(ClipListSelection, RealClicksOnTheListView) {
  BoundPane pane;
  pane.ShowMovies(3);
  pane.Notify(pane.lists(), pane.lists().CategoryViewMode, 1);
  BaseListView* list = pane.pane->ListView();
  const QRect second = list->visualRect(list->model()->index(1, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  BoundPane::Deliver();
  EXPECT_EQ(pane.lists().selection, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(pane.lists().fileSelectedIndex, 1);
  EXPECT_TRUE(pane.pane->ListClickHit());
  // Below the last row.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, list->viewport()->height() - 5));
  BoundPane::Deliver();
  EXPECT_FALSE(pane.pane->ListClickHit());
  EXPECT_EQ(pane.lists().fileSelectedIndex, -1);
}

TEST(ClipListSelection, InitialEntryOnlyWithoutACurrentClip) {
  BoundPane pane;
  pane.pane->SelectInitialEntry(0);
  EXPECT_TRUE(pane.control->calls.empty());  // an empty list
  pane.ShowMovies(3);
  pane.pane->SelectInitialEntry(0);
  EXPECT_EQ(pane.lists().fileSelectedIndex, 0);
  RunStep(pane, "2");
  pane.control->calls.clear();
  pane.pane->SelectInitialEntry(0);
  EXPECT_TRUE(pane.control->calls.empty());
  EXPECT_EQ(pane.lists().fileSelectedIndex, 2);
}

}  // namespace
