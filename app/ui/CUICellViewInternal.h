#pragma once
// The cell view engine: one record per index, the grid and list layouts,
// the visible set, hit tests, drawing one index through the one template
// cell, and the input rules that turn presses, drags, releases and keys
// into selection changes and delegate notifications. No window: the host
// gives it the view width and the visible rectangle and calls it from its
// event handlers. Coordinates are units (1/96 inch) of the content plane.
// UI thread only.
#include "app/foundation/CUArray.h"
#include "app/foundation/CUIndexSet.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/ui/CUICellViewSelection.h"
#include "app/ui/CUIDrawing.h"

#include <cstdint>
#include <memory>
#include <vector>

// One index's place in the content plane.
class CUICellProxy : public CUObject {
 public:
  CUICellProxy(std::int32_t i, CUIRect f) : index(i), frame(f) {}
  ~CUICellProxy() override;
  std::int32_t index = 0;
  CUIRect frame;
};

// The template cell: filled by the delegate for each index it draws or
// hit-tests.
class CUICell : public CUObject {
 public:
  ~CUICell() override;
  virtual void Draw(CUIRect rect, CUSharedPtr<CUIRenderTarget> target) = 0;
  virtual void ClearContents() = 0;
  // The target was lost: drop brushes and device bitmaps held.
  virtual void ReleaseDeviceResources() = 0;
  // Whether a point relative to the cell's top-left corner lies on its
  // content.
  virtual bool HitTest(CUIPoint point) = 0;

  float boundsWidth = 0;
  float boundsHeight = 0;
  float cellWidth = 0;
  float cellHeight = 0;
  bool selected = false;
  bool current = false;
};

// Knows how many cells there are and fills the template cell; held weakly.
class CUICellViewDelegateIF : public virtual CUObject {
 public:
  ~CUICellViewDelegateIF() override;
  virtual std::uint32_t NumberOfCells(std::int32_t tag, std::int32_t unused) = 0;
  virtual void SetupCellForIndex(std::int32_t tag, std::shared_ptr<CUICell> cell, std::int32_t index);
  virtual void VisibleIndexesDidChange(std::int32_t tag, CUSharedPtr<CUIndexSet> visible);
  virtual void SelectedIndexesDidChange(std::int32_t tag, CUSharedPtr<CUIndexSet> selected);
  virtual void CurrentIndexDidChange(std::int32_t tag, std::int32_t current);
  virtual bool HandleKeyDown(std::int32_t tag, std::shared_ptr<CUIEventInfo> event, std::int32_t unused);
};

// Mouse gesture states.
enum : std::int32_t {
  kCellDragIdle = 0,
  kCellDragPressedUnselected = 1,
  kCellDragRubberBand = 2,
  kCellDragPressedSelected = 3,
  kCellDragDraggingSelected = 4,
};

class CUICellViewInternal : public CUObject {
 public:
  static std::shared_ptr<CUICellViewInternal> Create();
  CUICellViewInternal();
  ~CUICellViewInternal() override;

  std::uint32_t Init();
  void ReloadData(std::int32_t count);
  void LayoutGrid();
  void LayoutList();
  void UpdateVisibleIndexes();
  CUSharedPtr<CUICellProxy> CellProxyAtIndex(std::int32_t index) const;
  std::int32_t IndexOfCellAtPoint(CUIPoint point) const;
  bool CellContentContainsPoint(std::int32_t index, CUIPoint point);
  CUSharedPtr<CUIndexSet> IndexesOfCellsInRect(CUIRect rect) const;
  void DrawCellAtIndex(CUSharedPtr<CUIRenderTarget> target, CUIRect rect, std::int32_t index);
  void DrawRubberBand(CUSharedPtr<CUIRenderTarget> target);
  bool ScrollToIndex(std::int32_t index);
  bool IsCellFullyVisible(std::int32_t index) const;

  // Input.
  bool MouseDown(CUIPoint point, bool shift, bool ctrl);
  bool MouseDragged(CUIPoint point, bool shift, bool ctrl);
  bool MouseUp(CUIPoint point, bool shift, bool ctrl);
  bool RightMouseDown(CUIPoint point, bool shift, bool ctrl);
  bool KeyDown(std::shared_ptr<CUIEventInfo> event, bool& handled);
  bool SelectIndexes(CUSharedPtr<CUIndexSet> set);
  std::int32_t IndexMovedByRows(std::int32_t rows) const;
  std::int32_t LastFullyVisibleIndexInDirection(std::int32_t step) const;

  std::int32_t CellCount() const { return static_cast<std::int32_t>(cells->Count()); }
  bool IsDisabledIndex(std::int32_t index) const;

  std::int32_t tag = 0;
  float viewWidth = 0;
  float contentHeight = 0;
  CUIRect visibleRect;
  CUSharedPtr<CUMutableArray> cells;
  CUSharedPtr<CUMutableIndexSet> visibleIndexes;
  std::shared_ptr<CUICell> templateCell;
  std::weak_ptr<CUICellViewDelegateIF> delegate;
  std::int32_t layoutStyle = 0;
  std::int32_t leftInset = 0;
  std::int32_t topInset = 0;
  std::int32_t rightInset = 0;
  std::int32_t bottomInset = 0;
  std::int32_t columnSpacing = 0;
  std::int32_t rowSpacing = 0;
  std::int32_t columnCount = 0;
  std::int32_t selectionMode = 3;
  std::shared_ptr<CUICellViewSelection> selection;
  std::int32_t dragState = kCellDragIdle;
  CUIPoint pressPoint;
  CUIRect dragThresholdRect;
  CUIRect rubberBandRect;
  CUSharedPtr<CUIndexSet> rubberBandIndexes;
  bool enabled = true;
  std::shared_ptr<CUIColor> rubberBandStrokeColour;
  std::shared_ptr<CUIColor> rubberBandFillColour;
  std::vector<std::int32_t> disabledIndexes;
  bool keysLocked = false;
  bool forceVisibleNotification = false;

 private:
  bool CanLayOut() const;
  // The frame of a record; false for an index outside the records.
  bool FrameOf(std::int32_t index, CUIRect& frame) const;
  void UpdateRubberBandSelection(bool shift, bool ctrl);
  void NotifySelectionChange(std::int32_t oldCurrent, CUSharedPtr<CUIndexSet> oldSelected, std::int32_t newCurrent,
                             CUSharedPtr<CUIndexSet> newSelected);
  // Notifies what changed since the old values were read.
  void NotifySince(std::int32_t oldCurrent, CUSharedPtr<CUIndexSet> oldSelected);
  bool MoveByArrowKey(const CUIEventInfo* event);
  bool MoveByPageKey(const CUIEventInfo* event);
  void MoveForMode(std::int32_t target, const CUIEventInfo* event);
  bool ApplySelectionForMode(CUSharedPtr<CUIndexSet> set);
};
