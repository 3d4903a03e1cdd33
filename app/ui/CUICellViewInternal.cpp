/*
 * Runs a view of numbered cells: it places them in a grid or list, tracks which are visible, and
 * turns mouse and key input into selection changes. ReloadData creates one record per cell, a
 * layout pass gives the records their frames, and UpdateVisibleIndexes compares them with
 * visibleRect and tells the delegate. Hit tests search the visible set, so it has to be current
 * before input arrives. A single template cell stands in for every index and is set up and cleared
 * around each use. Input handlers note the old selection, let the selection object decide, and
 * notify the delegate of differences.
 */
#include "app/ui/CUICellViewInternal.h"

#include <algorithm>
#include <cmath>
#include <new>

CUICellProxy::~CUICellProxy() = default;
CUICell::~CUICell() = default;

CUICellViewDelegateIF::~CUICellViewDelegateIF() = default;
void CUICellViewDelegateIF::SetupCellForIndex(std::int32_t, std::shared_ptr<CUICell>, std::int32_t) {}
void CUICellViewDelegateIF::VisibleIndexesDidChange(std::int32_t, CUSharedPtr<CUIndexSet>) {}
void CUICellViewDelegateIF::SelectedIndexesDidChange(std::int32_t, CUSharedPtr<CUIndexSet>) {}
void CUICellViewDelegateIF::CurrentIndexDidChange(std::int32_t, std::int32_t) {}
// False means the key was not taken, so KeyDown goes on to its own arrow and page handling.
bool CUICellViewDelegateIF::HandleKeyDown(std::int32_t, std::shared_ptr<CUIEventInfo>, std::int32_t) { return false; }

namespace {

// Touching edges count: each start lies at or before the other's end.
bool RectsMeet(const CUIRect& a, const CUIRect& b) {
  // A rectangle ending at x = 10 meets one starting at 10, and a rubber band of zero width still
  // meets the cells it crosses.
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

bool Differs(float a, float b) { return std::fabs(a - b) >= 1e-6f; }

// The centre of the unit a point falls in.
CUIPoint UnitCentre(CUIPoint p) { return CUIPoint{std::floor(p.x) + 0.5f, std::floor(p.y) + 0.5f}; }

}  // namespace

CUICellViewInternal::CUICellViewInternal() = default;
CUICellViewInternal::~CUICellViewInternal() = default;

std::shared_ptr<CUICellViewInternal> CUICellViewInternal::Create() {
  // The non-throwing new yields null when memory runs out. An engine whose Init fails is dropped
  // here, so callers receive either a complete engine or null.
  auto engine = std::shared_ptr<CUICellViewInternal>(new (std::nothrow) CUICellViewInternal());
  if (!engine || engine->Init() != kUIResultSuccess) return nullptr;
  return engine;
}

std::uint32_t CUICellViewInternal::Init() {
  cells = CUMutableArray::Create();
  visibleIndexes = CUMutableIndexSet::Create();
  selection = CUICellViewSelection::Create();
  rubberBandStrokeColour = CUIColor::Create(1.0f, 1.0f, 1.0f, 0.5f);
  rubberBandFillColour = CUIColor::Create(1.0f, 1.0f, 1.0f, 0.2f);
  // Later code uses cells, visibleIndexes and selection without testing them, so an engine lacking
  // one of them must not get out.
  if (!cells || !visibleIndexes || !selection || !rubberBandStrokeColour || !rubberBandFillColour)
    return kUIResultEngineInitFailed;
  return kUIResultSuccess;
}

bool CUICellViewInternal::CanLayOut() const {
  // The template cell is tested before its sizes are read. Both layouts and ReloadData depend on
  // this check for positive cell sizes.
  return (layoutStyle == 0 || layoutStyle == 1) && viewWidth > 0.0f && templateCell &&
         templateCell->cellWidth > 0.0f && templateCell->cellHeight > 0.0f;
}

bool CUICellViewInternal::IsDisabledIndex(std::int32_t index) const {
  return std::find(disabledIndexes.begin(), disabledIndexes.end(), index) != disabledIndexes.end();
}

// New records have empty frames, so a layout has to follow before hit tests or visibility mean
// anything. If the view cannot be laid out, no records are made and count is ignored.
void CUICellViewInternal::ReloadData(std::int32_t count) {
  cells->RemoveAllObjects();
  CUSharedPtr<CUIndexSet> previous = CUIndexSet::CreateCopy(CUSharedPtr<CUIndexSet>(visibleIndexes));
  visibleIndexes = CUMutableIndexSet::Create();
  if (CanLayOut()) {
    for (std::int32_t i = 0; i < count; ++i) cells->AddObject(CUMakeShared<CUICellProxy>(i, CUIRect{}));
  }
  // The same cells visible after a reload are no change of the visible set.
  if (previous && previous->Count() != 0 && previous->LastIndex() < CellCount())
    visibleIndexes->AddIndexes(previous);
  // The selection gets the number of records made, which is 0 when layout is impossible, and not
  // the count asked for.
  selection->SetCount(CellCount());
}

CUSharedPtr<CUICellProxy> CUICellViewInternal::CellProxyAtIndex(std::int32_t index) const {
  if (index < 0 || index >= CellCount()) return CUSharedPtr<CUICellProxy>();
  return cells->ObjectAtIndex(static_cast<std::size_t>(index)).DynamicCast<CUICellProxy>();
}

// On failure the frame is left untouched, so callers must check the result before reading it.
bool CUICellViewInternal::FrameOf(std::int32_t index, CUIRect& frame) const {
  const CUSharedPtr<CUICellProxy> proxy = CellProxyAtIndex(index);
  if (!proxy) return false;
  frame = proxy->frame;
  return true;
}

void CUICellViewInternal::LayoutGrid() {
  columnCount = 0;
  if (!CanLayOut()) return;
  const float w = viewWidth;
  const float cw = templateCell->cellWidth;
  const float ch = templateCell->cellHeight;
  const float left = static_cast<float>(leftInset);
  const float right = static_cast<float>(rightInset);
  const float colGap = static_cast<float>(columnSpacing);
  const float rowGap = static_cast<float>(rowSpacing);
  const float divisor = colGap + cw;
  // The last cell needs no gap after it, so one gap is added to the width. View 320, insets 10 and
  // 10, gap 10, cell 90: (10 + 320 - 20) / 100 is 3.1, giving 3 columns. In a very narrow view the
  // result can be 0 although each row still holds one cell.
  if (divisor > 0.0f)
    columnCount = static_cast<std::int32_t>(std::trunc(colGap + w - left - right) / divisor);
  float x = left;
  float y = static_cast<float>(topInset);
  float bottom = 0;
  const std::int32_t n = CellCount();
  for (std::int32_t i = 0; i < n; ++i) {
    CUSharedPtr<CUICellProxy> proxy = CellProxyAtIndex(i);
    if (!proxy) continue;
    proxy->frame = CUIRect{x, y, cw, ch};
    bottom = std::max(bottom, y + ch);
    x = x + colGap + cw;
    // A row holds at least one cell, however narrow the view.
    if (x + cw + right > w) {
      x = left;
      y = y + rowGap + ch;
    }
  }
  // The height is raised and not replaced: a larger value already in contentHeight stays.
  contentHeight = std::max(contentHeight, bottom + static_cast<float>(bottomInset));
}

void CUICellViewInternal::LayoutList() {
  if (!CanLayOut()) return;
  columnCount = 1;
  const float cw = templateCell->cellWidth;
  const float ch = templateCell->cellHeight;
  // Rows fill the view between the insets but do not shrink below the cell. With insets of 10 and
  // 10 and a cell of 100, a view of 300 gives 280 and a view of 80 gives 100.
  const float width = std::max(cw, viewWidth - static_cast<float>(leftInset + rightInset));
  float y = static_cast<float>(topInset);
  float bottom = 0;
  const std::int32_t n = CellCount();
  for (std::int32_t i = 0; i < n; ++i) {
    CUSharedPtr<CUICellProxy> proxy = CellProxyAtIndex(i);
    if (!proxy) continue;
    proxy->frame = CUIRect{static_cast<float>(leftInset), y, width, ch};
    bottom = std::max(bottom, y + ch);
    y += static_cast<float>(rowSpacing) + ch;
  }
  contentHeight = std::max(contentHeight, bottom + static_cast<float>(bottomInset));
}

CUSharedPtr<CUIndexSet> CUICellViewInternal::IndexesOfCellsInRect(CUIRect rect) const {
  auto found = CUMutableIndexSet::Create();
  // Null means the set could not be made; a search without hits returns an empty set.
  if (!found) return CUSharedPtr<CUIndexSet>();
  // Both layouts place records in index order, row by row, with one cell
  // height: tops never decrease, and neither do bottoms. So the first
  // record that can meet the rectangle is found by halving, and the walk
  // ends at the first record that starts below it.
  const std::int32_t n = CellCount();
  std::int32_t low = 0;
  std::int32_t high = n;
  // Rows 20 high without gaps have bottoms at 20, 40, 60 and 80. For a rectangle starting at 50
  // the search tests 2, then 1, and ends at 2. The comparison is strict, so a cell that just
  // touches the top edge is kept, as RectsMeet requires.
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    CUIRect frame;
    if (FrameOf(mid, frame) && frame.y + frame.height < rect.y)
      low = mid + 1;
    else
      high = mid;
  }
  for (std::int32_t i = low; i < n; ++i) {
    CUIRect frame;
    if (!FrameOf(i, frame)) continue;
    if (frame.y > rect.y + rect.height) break;
    // The halving looked at heights alone; in a grid, cells of the same row may still lie to the
    // left or right of the rectangle.
    if (RectsMeet(frame, rect)) found->AddIndex(i);
  }
  return CUSharedPtr<CUIndexSet>(found);
}

void CUICellViewInternal::UpdateVisibleIndexes() {
  CUSharedPtr<CUIndexSet> now = IndexesOfCellsInRect(visibleRect);
  // If the search fails, the old visible set and the pending forced notification both stay.
  if (!now) return;
  // An unchanged set is reported just once after forceVisibleNotification is raised, since the
  // flag is cleared below.
  if (now->IsEqualToIndexSet(CUSharedPtr<CUIndexSet>(visibleIndexes)) && !forceVisibleNotification) return;
  forceVisibleNotification = false;
  auto replaced = CUMutableIndexSet::Create();
  if (!replaced) return;
  replaced->AddIndexes(now);
  // The new set is in place before the delegate is called, so a delegate that asks the engine back
  // sees the new state.
  visibleIndexes = replaced;
  if (auto d = delegate.lock()) d->VisibleIndexesDidChange(tag, CUSharedPtr<CUIndexSet>(visibleIndexes));
}

std::int32_t CUICellViewInternal::IndexOfCellAtPoint(CUIPoint point) const {
  // The search is limited to the span of the visible set. Points in gaps or outside the cells give
  // -1.
  if (visibleIndexes->Count() == 0) return -1;
  const std::int32_t first = visibleIndexes->FirstIndex();
  const std::int32_t last = visibleIndexes->LastIndex();
  for (std::int32_t i = first; i <= last; ++i) {
    CUIRect f;
    if (!FrameOf(i, f)) continue;
    // Half-open: a point on the right or bottom edge belongs to the next.
    if (point.x >= f.x && point.x < f.x + f.width && point.y >= f.y && point.y < f.y + f.height) return i;
  }
  return -1;
}

bool CUICellViewInternal::CellContentContainsPoint(std::int32_t index, CUIPoint point) {
  auto d = delegate.lock();
  CUIRect f;
  if (!templateCell || !d || !FrameOf(index, f)) return false;
  // The delegate fills the shared template cell first; selection state and bounds are written
  // afterwards and so override anything it set there. An index of -1 has no frame and has already
  // returned false.
  d->SetupCellForIndex(tag, templateCell, index);
  templateCell->selected = selection->IsSelected(index);
  templateCell->current = index == selection->GetCurrentIndex();
  templateCell->boundsWidth = f.width;
  templateCell->boundsHeight = f.height;
  // The cell is tested in its own coordinates, so the frame's origin is subtracted: a point at
  // (110, 45) in a cell at (100, 40) becomes (10, 5).
  const bool hit = templateCell->HitTest(CUIPoint{point.x - f.x, point.y - f.y});
  templateCell->ClearContents();
  // The contents were cleared because the next index uses the same template cell; the hit had to
  // be taken before that.
  return hit;
}

void CUICellViewInternal::DrawCellAtIndex(CUSharedPtr<CUIRenderTarget> target, CUIRect rect, std::int32_t index) {
  auto d = delegate.lock();
  CUIRect f;
  // The frame supplies just the size here; rect goes to the cell as the caller gave it.
  if (!templateCell || !d || index < 0 || !FrameOf(index, f)) return;
  d->SetupCellForIndex(tag, templateCell, index);
  templateCell->boundsWidth = f.width;
  templateCell->boundsHeight = f.height;
  templateCell->selected = selection->IsSelected(index);
  // The current mark is drawn only on a selected cell.
  templateCell->current = templateCell->selected && index == selection->GetCurrentIndex();
  templateCell->Draw(rect, target);
  templateCell->ClearContents();
}

void CUICellViewInternal::DrawRubberBand(CUSharedPtr<CUIRenderTarget> target) {
  if (dragState != kCellDragRubberBand || !target) return;
  const CUIRect r = rubberBandRect;
  // The fill is drawn half a unit inside the band on each side, before the outline: a 40x30 band
  // at (10, 10) is filled as 39x29 from (10.5, 10.5).
  target->FillRectangle(CUIRect{r.x + 0.5f, r.y + 0.5f, r.width - 1.0f, r.height - 1.0f}, rubberBandFillColour);
  target->DrawSolidRectangle(r, rubberBandStrokeColour, 1.0f);
}

bool CUICellViewInternal::ScrollToIndex(std::int32_t index) {
  const float vy = visibleRect.y;
  const float vh = visibleRect.height;
  float newTop = vy;
  CUIRect f;
  if (FrameOf(index, f)) {
    const float fy = f.y;
    const float fh = f.height;
    // With the view at 100 and 200 high, a cell at 280 with height 50 ends at 330, so the top
    // moves to 130. A cell taller than the view is aligned by its top when it lies below.
    if (fy > vy) {
      if (fy + fh > vy + vh) newTop = fh > vh ? fy : fy + fh - vh;
    } else if (vy + vh > fy + fh && vy > fy) {
      // A cell above is aligned by its top, or by its bottom if it is taller than the view, so the
      // nearest part comes into sight first.
      newTop = fh > vh ? fy + fh - vh : fy;
    }
  }
  if (!Differs(newTop, vy)) return false;
  // The rectangle moves first, because UpdateVisibleIndexes reads it.
  visibleRect.y = newTop;
  UpdateVisibleIndexes();
  return true;
}

bool CUICellViewInternal::IsCellFullyVisible(std::int32_t index) const {
  CUIRect f;
  if (index < 0 || !FrameOf(index, f)) return false;
  // Only the vertical extent is compared, and a cell flush with either edge counts as fully
  // visible.
  return f.y >= visibleRect.y && f.y + f.height <= visibleRect.y + visibleRect.height;
}

// ---------------------------------------------------------------- input

void CUICellViewInternal::NotifySelectionChange(std::int32_t oldCurrent, CUSharedPtr<CUIndexSet> oldSelected,
                                                std::int32_t newCurrent, CUSharedPtr<CUIndexSet> newSelected) {
  auto d = delegate.lock();
  if (!d) return;
  // The current index is reported before the selected set, and each just when it differs.
  if (oldCurrent != newCurrent) d->CurrentIndexDidChange(tag, newCurrent);
  if (oldSelected && newSelected && !oldSelected->IsEqualToIndexSet(newSelected))
    d->SelectedIndexesDidChange(tag, newSelected);
}

// Must run after the change, with the old values read before it, since the new ones are fetched
// here.
void CUICellViewInternal::NotifySince(std::int32_t oldCurrent, CUSharedPtr<CUIndexSet> oldSelected) {
  NotifySelectionChange(oldCurrent, oldSelected, selection->GetCurrentIndex(), selection->GetSelectedIndexes());
}

bool CUICellViewInternal::MouseDown(CUIPoint point, bool shift, bool ctrl) {
  if (!enabled) return false;
  point = UnitCentre(point);
  pressPoint = point;
  // Four units of movement each way are tolerated. A press at (10.5, 7.5) gives x from 6 up to but
  // not including 15, so 14.5 is still inside and 15.5 starts a drag.
  dragThresholdRect = CUIRect{point.x - 4.5f, point.y - 4.5f, 9.0f, 9.0f};
  // Null marks that no band has been compared yet; the first update treats it as an empty set.
  rubberBandIndexes = nullptr;
  const std::int32_t index = IndexOfCellAtPoint(point);
  const bool onContent = CellContentContainsPoint(index, point);
  const std::int32_t oldCurrent = selection->GetCurrentIndex();
  const CUSharedPtr<CUIndexSet> oldSelected = selection->GetSelectedIndexes();
  bool changed = false;
  // Modes 1 and 2 ignore the modifiers, and mode 2 also ignores presses that miss a cell's
  // content, which keeps its selection. Mode 3 passes everything on.
  switch (selectionMode) {
    case 1: changed = selection->MouseDown(index, onContent, false, false); break;
    case 2: changed = onContent && selection->MouseDown(index, onContent, false, false); break;
    case 3: changed = selection->MouseDown(index, onContent, shift, ctrl); break;
    default: break;
  }
  if (changed) NotifySince(oldCurrent, oldSelected);
  // Tested after the selection has reacted, so a cell selected by this very press counts as
  // selected. The unselected state, which leads to a rubber band, is set in mode 3 alone.
  if (index != -1) {
    if (selection->IsSelected(index))
      dragState = kCellDragPressedSelected;
    else if (selectionMode == 3)
      dragState = kCellDragPressedUnselected;
  }
  return changed;
}

bool CUICellViewInternal::MouseDragged(CUIPoint point, bool shift, bool ctrl) {
  point = UnitCentre(point);
  const CUIRect& t = dragThresholdRect;
  const bool outside =
      point.x < t.x || point.x >= t.x + t.width || point.y < t.y || point.y >= t.y + t.height;
  switch (dragState) {
    case kCellDragPressedSelected:
      if (outside) dragState = kCellDragDraggingSelected;
      return false;
    case kCellDragPressedUnselected:
      if (!outside) return false;
      // The move that leaves the threshold already draws the band, so the case continues into the
      // next one.
      dragState = kCellDragRubberBand;
      [[fallthrough]];
    case kCellDragRubberBand:
      // The band is normalised for any direction: pressed at (50.5, 40.5) and dragged to (30.5,
      // 60.5), it is 20x20 at (30.5, 40.5).
      rubberBandRect = CUIRect{std::min(point.x, pressPoint.x), std::min(point.y, pressPoint.y),
                               std::fabs(point.x - pressPoint.x), std::fabs(point.y - pressPoint.y)};
      UpdateRubberBandSelection(shift, ctrl);
      return true;
    default:
      return false;
  }
}

void CUICellViewInternal::UpdateRubberBandSelection(bool shift, bool ctrl) {
  CUSharedPtr<CUIndexSet> inBand = IndexesOfCellsInRect(rubberBandRect);
  if (!inBand) return;
  CUSharedPtr<CUIndexSet> previous = rubberBandIndexes;
  if (!previous) previous = CUSharedPtr<CUIndexSet>(CUMutableIndexSet::Create());
  auto entered = CUMutableIndexSet::Create();
  auto left = CUMutableIndexSet::Create();
  if (!previous || !entered || !left) return;
  // Only the difference from the last band is worked out: going from {2, 3} to {3, 4} gives 2 as
  // left and 4 as entered. If nothing differs both sets stay empty, yet the selection is still
  // called with the current modifiers.
  if (!previous->IsEqualToIndexSet(inBand)) {
    if (previous->Count() == 0) {
      entered->AddIndexes(inBand);
    } else if (inBand->Count() == 0) {
      left->AddIndexes(previous);
    } else {
      // Both sets hold something here, so the walk over their joint span has valid ends.
      const std::int32_t first = std::min(previous->FirstIndex(), inBand->FirstIndex());
      const std::int32_t last = std::max(previous->LastIndex(), inBand->LastIndex());
      for (std::int32_t i = first; i <= last; ++i) {
        const bool wasIn = previous->ContainsIndex(i);
        const bool isIn = inBand->ContainsIndex(i);
        if (wasIn && !isIn) left->AddIndex(i);
        if (isIn && !wasIn) entered->AddIndex(i);
      }
    }
  }
  const std::int32_t oldCurrent = selection->GetCurrentIndex();
  const CUSharedPtr<CUIndexSet> oldSelected = selection->GetSelectedIndexes();
  if (selection->RubberBandChanged(CUSharedPtr<CUIndexSet>(entered), CUSharedPtr<CUIndexSet>(left), shift, ctrl))
    NotifySince(oldCurrent, oldSelected);
  // The band's cells are stored after the selection has been told, as the base for the next
  // comparison.
  auto copy = CUMutableIndexSet::Create();
  if (copy) copy->AddIndexes(inBand);
  rubberBandIndexes = CUSharedPtr<CUIndexSet>(copy);
}

bool CUICellViewInternal::MouseUp(CUIPoint point, bool shift, bool ctrl) {
  // Read before the reset, because the result below depends on whether a band was showing.
  const std::int32_t previousState = dragState;
  dragState = kCellDragIdle;
  point = UnitCentre(point);
  const std::int32_t index = IndexOfCellAtPoint(point);
  const bool onContent = CellContentContainsPoint(index, point);
  const std::int32_t oldCurrent = selection->GetCurrentIndex();
  const CUSharedPtr<CUIndexSet> oldSelected = selection->GetSelectedIndexes();
  if (selection->MouseUp(index, onContent, shift, ctrl)) {
    NotifySince(oldCurrent, oldSelected);
    return true;
  }
  // The rubber band disappears: repaint.
  return previousState == kCellDragRubberBand;
}

bool CUICellViewInternal::RightMouseDown(CUIPoint point, bool shift, bool ctrl) {
  point = UnitCentre(point);
  const std::int32_t index = IndexOfCellAtPoint(point);
  const bool onContent = CellContentContainsPoint(index, point);
  // A mode outside 1 to 3 leaves the selection alone, and mode 2 needs a hit on the content, as
  // with the left button.
  switch (selectionMode) {
    case 1: shift = ctrl = false; break;
    case 2:
      if (!onContent) return false;
      shift = ctrl = false;
      break;
    case 3: break;
    default: return false;
  }
  const std::int32_t oldCurrent = selection->GetCurrentIndex();
  const CUSharedPtr<CUIndexSet> oldSelected = selection->GetSelectedIndexes();
  if (!selection->RightMouseDown(index, onContent, shift, ctrl)) return false;
  NotifySince(oldCurrent, oldSelected);
  return true;
}

// The result says whether the view acted on the key, while handled says whether the key is used
// up; a delegate that takes the key gives false with handled true. With keysLocked set, handled is
// left as the caller had it.
bool CUICellViewInternal::KeyDown(std::shared_ptr<CUIEventInfo> event, bool& handled) {
  if (keysLocked) return false;
  if (!enabled) {
    // A disabled view swallows key-downs.
    handled = true;
    return false;
  }
  if (!event) return false;
  if (auto d = delegate.lock()) {
    if (d->HandleKeyDown(tag, event, 0)) {
      handled = true;
      return false;
    }
  }
  // The two range tests need the arrow codes to be consecutive, and likewise Home through
  // PageDown.
  if (event->keyCode >= kUIKeyUp && event->keyCode <= kUIKeyRight) {
    handled = true;
    return MoveByArrowKey(event.get());
  }
  if (event->keyCode >= kUIKeyHome && event->keyCode <= kUIKeyPageDown) {
    handled = true;
    return MoveByPageKey(event.get());
  }
  handled = false;
  return false;
}

void CUICellViewInternal::MoveForMode(std::int32_t target, const CUIEventInfo* event) {
  const std::int32_t oldCurrent = selection->GetCurrentIndex();
  const CUSharedPtr<CUIndexSet> oldSelected = selection->GetSelectedIndexes();
  bool changed = false;
  switch (selectionMode) {
    case 1:
    case 2: changed = selection->MoveTo(target, false, false); break;
    case 3:
      changed = selection->MoveTo(target, (event->modifiers & kUIModifierShift) != 0,
                                  (event->modifiers & kUIModifierCtrl) != 0);
      break;
    default: break;
  }
  if (changed) NotifySince(oldCurrent, oldSelected);
}

bool CUICellViewInternal::MoveByArrowKey(const CUIEventInfo* event) {
  const std::int32_t count = CellCount();
  if (event == nullptr || count == 0) return false;
  const std::int32_t cur = selection->GetCurrentIndex();
  const std::int32_t key = event->keyCode;
  std::int32_t target = cur;
  // Without a current cell, Up and Left enter at the last cell and the other arrows at the first.
  if (cur == -1) {
    target = (key == kUIKeyUp || key == kUIKeyLeft) ? count - 1 : 0;
  } else {
    std::int32_t step = 0;
    switch (key) {
      case kUIKeyUp: step = -columnCount; break;
      case kUIKeyDown: step = columnCount; break;
      case kUIKeyLeft: step = -1; break;
      default: step = 1; break;
    }
    target = cur + step;
    // Disabled cells are stepped over; every step moves the target, so the
    // walk leaves the finite list of disabled indexes.
    if (step != 0)
      while (IsDisabledIndex(target)) target += step;
  }
  // Past either end the selection stays and the current cell is scrolled back into view.
  if (target < 0 || target >= count) {
    ScrollToIndex(cur);
    return true;
  }
  MoveForMode(target, event);
  ScrollToIndex(selection->GetCurrentIndex());
  return true;
}

bool CUICellViewInternal::MoveByPageKey(const CUIEventInfo* event) {
  const std::int32_t count = CellCount();
  if (event == nullptr || count == 0) return false;
  std::int32_t target = -1;
  const std::int32_t key = event->keyCode;
  if (key == kUIKeyHome) {
    target = 0;
  } else if (key == kUIKeyEnd) {
    target = count - 1;
  } else if (templateCell) {
    const float divisor = static_cast<float>(rowSpacing) + templateCell->cellHeight;
    // A visible height of 450 with a gap of 10 and cells of 90 gives 4 rows. A view lower than one
    // row still moves by 1.
    std::int32_t rows = divisor > 0.0f ? static_cast<std::int32_t>(visibleRect.height / divisor) : 1;
    if (rows < 1) rows = 1;
    const std::int32_t direction = key == kUIKeyPageDown ? 1 : -1;
    std::int32_t c = selection->GetCurrentIndex();
    if (c == -1) c = 0;
    // The first press goes to the farthest fully visible cell of the same column. Once the current
    // cell is that one, the search gives -1 and the move is a whole page.
    if (IsCellFullyVisible(c)) {
      target = LastFullyVisibleIndexInDirection(direction * columnCount);
      if (target == -1) target = IndexMovedByRows(direction * rows);
    } else {
      target = IndexMovedByRows(direction * rows);
    }
  }
  // Clamps the target to the cells; the -1 from IndexMovedByRows when there are no columns becomes
  // 0.
  target = std::min(target, count - 1);
  if (target < 0) target = 0;
  MoveForMode(target, event);
  ScrollToIndex(selection->GetCurrentIndex());
  return true;
}

std::int32_t CUICellViewInternal::LastFullyVisibleIndexInDirection(std::int32_t step) const {
  const std::int32_t count = CellCount();
  if (step == 0 || count == 0) return -1;
  std::int32_t result = -1;
  // The wider type keeps adding the step from overflowing before the range check.
  std::int64_t index = selection->GetCurrentIndex();
  for (;;) {
    index += step;
    if (index < 0 || index >= count || !IsCellFullyVisible(static_cast<std::int32_t>(index))) break;
    result = static_cast<std::int32_t>(index);
  }
  return result;
}

std::int32_t CUICellViewInternal::IndexMovedByRows(std::int32_t k) const {
  const std::int64_t count = CellCount();
  const std::int64_t c = columnCount;
  if (count == 0 || c < 1) return -1;
  std::int64_t cur = selection->GetCurrentIndex();
  if (cur == -1) cur = 0;
  std::int64_t result = cur;
  // With 3 columns, 3 rows up from cell 4 would be -5, so the result is 4 % 3 = 1. A cell already
  // in the first row goes to cell 0.
  if (k < 0) {
    if (cur < c)
      result = 0;
    else if (cur + k * c < 0)
      result = cur % c;  // the same column in the first row
    else
      result = cur + k * c;
  } else if (k > 0) {
    // With 10 cells in 3 columns, 2 rows down from 4 would be 10, which is too far, so the result
    // is 4 + (5 / 3) * 3 = 7. A cell with none directly below it, such as 8, goes to the last
    // cell, 9.
    if (cur + c >= count)
      result = count - 1;  // already in the last row
    else if (cur + k * c < count)
      result = cur + k * c;
    else
      result = cur + ((count - 1 - cur) / c) * c;  // the last cell of the column
  }
  return static_cast<std::int32_t>(result);
}

// The set must not be null. Mode 0 clears the selection, mode 1 keeps the first index if it is a
// cell, mode 2 falls back to cell 0 so that something stays selected, and mode 3 takes the whole
// set. For {5, 7} in a view of 10 cells, modes 1 and 2 select 5.
bool CUICellViewInternal::ApplySelectionForMode(CUSharedPtr<CUIndexSet> set) {
  auto chosen = CUMutableIndexSet::Create();
  if (!chosen) return false;
  const std::int32_t first = set->FirstIndex();
  const bool firstIsCell = first >= 0 && first < CellCount();
  switch (selectionMode) {
    case 0: break;
    case 1:
      if (firstIsCell) chosen->AddIndex(first);
      break;
    case 2:
      if (firstIsCell)
        chosen->AddIndex(first);
      else if (CellCount() > 0)
        chosen->AddIndex(0);
      break;
    case 3: chosen->AddIndexes(set); break;
    default: return false;
  }
  return selection->SetSelectedIndexes(CUSharedPtr<CUIndexSet>(chosen));
}

// The delegate is not notified on this path; the result tells the caller whether the selection
// changed. In mode 3 the current index is not set here.
bool CUICellViewInternal::SelectIndexes(CUSharedPtr<CUIndexSet> set) {
  if (!set) return false;
  const bool changed = ApplySelectionForMode(set);
  if (changed && (selectionMode == 1 || selectionMode == 2)) selection->SetCurrentIndex(set->FirstIndex());
  return changed;
}
