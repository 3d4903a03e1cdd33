#pragma once
// Which cells of a cell view are selected, which one is current and where
// Shift ranges start, with the rules of clicks, Shift and Ctrl clicks, the
// rubber band, right clicks and keyboard moves. No geometry: the engine
// finds the index and asks. Every changing operation answers whether the
// current index or the selected set differs from what it was when the
// operation began. UI thread only.
#include "app/foundation/CUIndexSet.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

#include <cstdint>
#include <memory>

class CUICellViewSelection : public CUObject {
 public:
  static std::shared_ptr<CUICellViewSelection> Create();
  CUICellViewSelection();
  ~CUICellViewSelection() override;

  virtual std::int32_t GetCurrentIndex() const;
  virtual std::int32_t GetCount() const;
  // A negative n is ignored; selected indexes at or above n are dropped.
  virtual void SetCount(std::int32_t n);
  virtual bool IsSelected(std::int32_t index) const;
  // A new copy of the selected set.
  virtual CUSharedPtr<CUIndexSet> GetSelectedIndexes() const;
  virtual bool SetCurrentIndex(std::int32_t index);
  virtual bool SetSelectedIndexes(CUSharedPtr<CUIndexSet> set);
  virtual bool MouseDown(std::int32_t index, bool onContent, bool shift, bool ctrl);
  virtual bool MouseUp(std::int32_t index, bool onContent, bool shift, bool ctrl);
  virtual bool RubberBandChanged(CUSharedPtr<CUIndexSet> entered, CUSharedPtr<CUIndexSet> left, bool shift,
                                 bool ctrl);
  virtual bool RightMouseDown(std::int32_t index, bool onContent, bool shift, bool ctrl);
  virtual bool MoveTo(std::int32_t index, bool shift, bool ctrl);
  virtual void CancelPendingClick();

  // What the last left press left behind (read by tests and the host).
  std::int32_t AnchorIndex() const { return anchorIndex_; }
  std::int32_t PendingKind() const { return pendingKind_; }
  bool Deferred() const { return deferred_; }

 private:
  // The state an operation compares itself with.
  struct Before {
    std::int32_t current;
    CUSharedPtr<CUIndexSet> selected;
  };
  Before Snapshot() const;
  bool ChangedSince(const Before& before) const;
  void ExtendTo(std::int32_t index);
  void SelectOnly(std::int32_t index);
  void ClearSelection();

  std::int32_t count_ = 0;
  std::int32_t currentIndex_ = -1;
  std::int32_t anchorIndex_ = -1;
  std::int32_t pendingIndex_ = -1;
  bool pendingOnContent_ = false;
  bool pendingShift_ = false;
  bool pendingCtrl_ = false;
  // 0 no cell or out of range, 1 an unselected cell pressed on its content,
  // 2 an unselected cell pressed beside its content, 3 a selected cell.
  std::int32_t pendingKind_ = 0;
  bool deferred_ = false;
  CUSharedPtr<CUMutableIndexSet> selected_;
};
