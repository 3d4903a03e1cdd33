// The clip list pane's selection in the list view: plain, Ctrl, Shift and
// arrow steps, select-all, the finish step that every selection ends with,
// and the pane's key and click handling.
#include "app/panels/VRCategoryListPanel.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

// Needs the model; callers test for it first.
bool VRCategoryListPanel::InSelection(std::int32_t row) const {
  const auto& s = m_pCategorizeListModel->selection;
  return std::find(s.begin(), s.end(), row) != s.end();
}

// Keeps the model's selection and the highlight in step, and marks the change that FinishSelection
// looks for. The grid's own index set is not touched.
void VRCategoryListPanel::Add(std::int32_t row) {
  m_pCategorizeListModel->addFileSelectedIndex(row);
  m_listView->AddSelectedRow(row);
  m_bSelectionChanged = true;
}

// Leaves m_bSelectionChanged alone, so clearing by itself does not count as a new selection for
// FinishSelection.
void VRCategoryListPanel::Clear() {
  m_pCategorizeListModel->clearFileSelectedIndex();
  ClearListSelectedRows();
}

// Ctrl and Shift come from the hook and are ignored during a right click, which therefore selects
// like a plain click. The arrows are no modifiers, so their state comes from the fields
// PreTranslateKey keeps between press and release.
void VRCategoryListPanel::ReadKeyState() {
  m_bCtrlDown = m_bShiftDown = m_bUpDown = m_bDownDown = false;
  const Qt::KeyboardModifiers held = sides_.keyboardModifiers ? sides_.keyboardModifiers() : Qt::NoModifier;
  if ((held & Qt::ShiftModifier) && !m_bInRightClick) m_bShiftDown = true;
  if ((held & Qt::ControlModifier) && !m_bInRightClick) m_bCtrlDown = true;
  m_bUpDown = upHeld_;
  m_bDownDown = downHeld_;
}

// Changes the selection for row r according to the held keys, then has the controller load or
// update clips, and ends in FinishSelection on every path that has a model.
void VRCategoryListPanel::SelectListRow(std::int32_t r) {
  if (m_pCategorizeListModel == nullptr) return;
  CategorizeListModel& lists = *m_pCategorizeListModel;
  // A click on empty space names no row: the selection stays as it is and
  // only the finish step runs (the movie view empties, no clip is current).
  if (r < 0) {
    FinishSelection();
    return;
  }
  ReadKeyState();
  m_cellView->focused = true;
  m_cellView->ownerFlag = true;
  const std::int32_t n = ShownCount();
  bool deselected = false;
  if (!m_bCtrlDown && !m_bShiftDown) {
    // Without Ctrl or Shift, row r becomes the whole selection, in the model, the list view and
    // the grid alike.
    Clear();
    lists.addFileSelectedIndex(r);
    auto set = CUMutableIndexSet::Create();
    set->AddIndex(r);
    m_cellView->SetCurrentIndex(r);
    m_cellView->SetSelectedIndexes(set);
    m_listView->AddSelectedRow(r);
    m_bSelectionChanged = true;
  } else {
    // Saved before anything changes; the rows selected until now are needed below for
    // ApplySettingChangesToClips.
    CategorizeListModel::assignSelectedList(lists.previousSelection, lists.selection);
    const bool arrow = m_bUpDown || m_bDownDown;
    // Ctrl with a click toggles one row, and wins over Shift when both are held. With an arrow key
    // Ctrl does not toggle.
    if (m_bCtrlDown && !arrow) {
      if (InSelection(r)) {
        // Must run before the row is removed, while fileSelectedIndex still names the clip that
        // was current.
        if (lists.fileSelectedIndex != -1 && m_pController)
          m_pController->LoadSelectedClipSettings(lists.fileSelectedIndex, true);
        lists.removeFileSelectedIndex(r);
        auto& rows = m_listView->selectedRows;
        rows.erase(std::remove(rows.begin(), rows.end(), r), rows.end());
        m_listView->viewport()->update();
        deselected = true;
        if (m_nLastIndex == r) {
          // The rows left are added again from the highest down, so the
          // lowest one is the most recent.
          const std::vector<std::int32_t> kept = lists.selection;
          // The copy above is needed because this empties the model's selection. With 1, 4 and 6
          // kept, the loop adds 6, 4, 1.
          Clear();
          for (std::int32_t i = n - 1; i >= 0; --i)
            if (std::find(kept.begin(), kept.end(), i) != kept.end()) Add(i);
        }
        m_bSelectionChanged = true;
      } else {
        Add(r);
      }
    } else if (m_bShiftDown) {
      const std::vector<std::int32_t> kept = lists.selection;
      if (!kept.empty()) {
        // The front row is the fixed end of the range, and adding starts from it. With 2 in front,
        // a click on 5 adds 2, 3, 4, 5 and a click on 0 adds 2, 1, 0.
        const std::int32_t a = kept.front();
        Clear();
        if (a <= r)
          for (std::int32_t i = a; i <= r; ++i) Add(i);
        else
          for (std::int32_t i = a; i >= r; --i) Add(i);
      } else {
        // With nothing selected the range starts at the top: a click on row 3 selects rows 0 to 3.
        for (std::int32_t i = 0; i <= r; ++i) Add(i);
      }
    } else {
      // Reached with Ctrl and an arrow key but no Shift: the selection moves to the new row.
      Clear();
      Add(r);
    }
  }
  const std::int32_t f = lists.fileSelectedIndex;
  m_nLastIndex = f;
  // When r is the current clip, the setting changes go to the rows selected before, r itself left
  // out, and no clip is loaded from here.
  if (f == r && !deselected) {
    std::vector<std::int32_t> others;
    for (std::int32_t i : lists.previousSelection)
      if (i != r) others.push_back(i);
    if (m_pController) m_pController->ApplySettingChangesToClips(others);
    FinishSelection();
    return;
  }
  const std::int32_t k = lists.getFileSelectedIndex(deselected && f == r);
  m_nLastIndex = k;
  // A negative index means no clip is left to load.
  if (k >= 0 && m_pController) m_pController->handleFileSelect(k, false);
  FinishSelection();
}

// An empty list returns before Clear, so nothing is reset. With 5 entries the rows are added from
// 4 down to 0, and row 4 is the one loaded.
void VRCategoryListPanel::SelectAllRows() {
  if (m_pCategorizeListModel == nullptr) return;
  const std::int32_t n = ShownCount();
  if (n <= 0) return;
  Clear();
  m_bSelectionChanged = true;
  for (std::int32_t i = n - 1; i >= 0; --i) {
    m_pCategorizeListModel->addFileSelectedIndex(i);
    m_listView->AddSelectedRow(i);
  }
  if (m_pController) m_pController->handleFileSelect(n - 1, false);
  m_nLastIndex = n - 1;
}

// Uses up m_bSelectionChanged. If it was set, export is enabled and the clip stays. If not, as
// after a click on empty space, the movie view empties, no clip is current and export stays off.
void VRCategoryListPanel::FinishSelection() {
  if (m_pCategorizeListModel == nullptr) return;
  CategorizeListModel& lists = *m_pCategorizeListModel;
  lists.ExportEnabled = false;
  m_nContextExportEnabled = 0;
  if (m_bSelectionChanged) {
    lists.ExportEnabled = true;
    m_nContextExportEnabled = 1;
    m_bSelectionChanged = false;
    return;
  }
  if (sides_.showEmptyMovieView) sides_.showEmptyMovieView();
  if (sides_.resetTimeText) sides_.resetTimeText();
  lists.setFileSelectedIndex(-1);
  m_bSelectionChanged = false;
}

// Does nothing when a clip is already current, so an existing choice is not replaced.
void VRCategoryListPanel::SelectInitialEntry(std::int32_t index) {
  if (m_pCategorizeListModel == nullptr) return;
  if (m_pCategorizeListModel->fileSelectedIndex != -1 || ShownCount() == 0) return;
  SelectListRow(index);
}

void VRCategoryListPanel::OnListClick(std::int32_t row) { SelectListRow(row); }

// A right click on a selected row keeps the whole selection, so the context menu can act on
// several clips. The flag makes ReadKeyState ignore Ctrl and Shift meanwhile.
void VRCategoryListPanel::OnListRightClick(std::int32_t row) {
  m_bInRightClick = true;
  if (row != -1 && m_pCategorizeListModel != nullptr && !InSelection(row)) SelectListRow(row);
  m_bInRightClick = false;
}

// Returns true when the key is used up here. Releases only update the key state and always go on
// to the view.
bool VRCategoryListPanel::PreTranslateKey(QWidget* target, QKeyEvent* event) {
  const std::int32_t v = m_pCategorizeListModel ? m_pCategorizeListModel->CategoryViewMode : 0;
  const int key = event->key();
  if (event->type() == QEvent::KeyRelease) {
    // A held key may send releases between its repeats; counting them would clear the arrow state
    // too early.
    if (event->isAutoRepeat()) return false;
    if (key == Qt::Key_Control) m_bCtrlDown = false;
    if (key == Qt::Key_Shift) m_bShiftDown = false;
    if (key == Qt::Key_Up) m_bUpDown = upHeld_ = false;
    if (key == Qt::Key_Down) m_bDownDown = downHeld_ = false;
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  if (key == Qt::Key_Control) m_bCtrlDown = true;
  if (key == Qt::Key_A && (m_bCtrlDown || (event->modifiers() & Qt::ControlModifier))) {
    SelectAllRows();
    return true;
  }
  if (key == Qt::Key_Shift) m_bShiftDown = true;
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    const bool up = key == Qt::Key_Up;
    const std::int32_t n = ShownCount();
    const std::int32_t c = m_cellView->Engine() ? m_cellView->Engine()->selection->GetCurrentIndex() : -1;
    m_nLastIndex = c;
    // With 5 entries, Up moves from 1 to 4 and Down from -1 to 3. With no current row, Down goes
    // to row 0, while Up is treated as being at an end.
    const bool inside = up ? c > 0 : c < n - 1;
    if (inside) {
      (up ? upHeld_ : downHeld_) = true;
      (up ? m_bUpDown : m_bDownDown) = true;
      // Only view mode 1 moves the selection here. Otherwise the key goes on to the view, with the
      // arrow already noted as held.
      if (v == 1) SelectListRow(up ? c - 1 : c + 1);
      return v == 1;
    }
    // At an end of the list the key reaches the view as Enter, now.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, event->modifiers());
    // sendEvent delivers before it returns, so the event may live on the stack. If it passes
    // through the filter again, PreTranslateKey lets Return through.
    QApplication::sendEvent(target, &enter);
    return true;
  }
  return false;
}

bool VRCategoryListPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The grid's paint begins: a thumbnail that arrives from now on needs a
  // repaint of its own.
  if (type == QEvent::Paint && watched == m_cellView) cellRepaintAsked_ = false;
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
      (watched == this || watched == m_cellView || watched == m_listView)) {
    if (PreTranslateKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event))) return true;
  } else if (watched == m_listView->viewport() &&
             (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The event comes from the viewport, so its position is already in the coordinates indexAt
    // expects. Empty space gives row -1.
    const QModelIndex index = m_listView->indexAt(mouse->position().toPoint());
    const std::int32_t row = index.isValid() ? index.row() : -1;
    const Qt::KeyboardModifiers held = mouse->modifiers();
    if (type == QEvent::MouseButtonPress) {
      if (held & Qt::ControlModifier) m_bCtrlDown = true;
      if (held & Qt::ShiftModifier) m_bShiftDown = true;
      // Remembered from the press for OnUpdateExportFromMenu, which enables the menu entry by it.
      m_bListClickHit = row != -1;
      if (mouse->button() == Qt::RightButton) OnListRightClick(row);
    } else {
      // Clearing these before OnListClick does not lose a Ctrl or Shift click, since ReadKeyState
      // asks the hook again.
      if (held & Qt::ControlModifier) m_bCtrlDown = false;
      if (held & Qt::ShiftModifier) m_bShiftDown = false;
      if (mouse->button() == Qt::LeftButton) OnListClick(row);
    }
  } else if (watched == m_listView->header()->viewport() && type == QEvent::MouseButtonPress) {
    OnHeaderBeginTrack();
  }
  // Mouse and header events are only observed, and the views still handle them as usual.
  return QWidget::eventFilter(watched, event);
}
