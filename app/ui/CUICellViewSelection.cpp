/*
 * Applies each mouse or keyboard gesture to one set of selected indexes, a current index and the
 * anchor that ranges start from. A gesture copies the state with Snapshot, edits it, and answers
 * through ChangedSince. MouseDown also stores the press, and MouseUp works from those stored
 * values, so a press has to come before its release. CancelPendingClick between the two leaves the
 * release nothing to do.
 */
#include "app/ui/CUICellViewSelection.h"

#include <algorithm>
#include <new>

CUICellViewSelection::CUICellViewSelection() : selected_(CUMutableIndexSet::Create()) {}
CUICellViewSelection::~CUICellViewSelection() = default;

std::shared_ptr<CUICellViewSelection> CUICellViewSelection::Create() {
  auto model = std::shared_ptr<CUICellViewSelection>(new (std::nothrow) CUICellViewSelection());
  // The constructor cannot report that its set was not made, so it is checked here; the other
  // methods use selected_ without a null check.
  if (!model || !model->selected_) return nullptr;
  return model;
}

CUICellViewSelection::Before CUICellViewSelection::Snapshot() const {
  return Before{currentIndex_, GetSelectedIndexes()};
}

// A snapshot whose set could not be allocated counts as empty, so a selection that is not empty
// then reads as changed.
bool CUICellViewSelection::ChangedSince(const Before& before) const {
  if (before.current != currentIndex_) return true;
  if (!before.selected) return selected_->Count() != 0;
  return !selected_->IsEqualToIndexSet(before.selected);
}

void CUICellViewSelection::ClearSelection() {
  // Removing the set from itself through a copy empties it.
  selected_->RemoveIndexes(CUIndexSet::CreateCopy(CUSharedPtr<CUIndexSet>(selected_)));
}

void CUICellViewSelection::SelectOnly(std::int32_t index) {
  ClearSelection();
  selected_->AddIndex(index);
}

// Adds the range between anchor and index, both ends included, in either direction: anchor 4 and
// index 2 add 2, 3 and 4. The anchor stays, so the next Shift click pivots on the same cell.
// Without an anchor only the current index moves.
void CUICellViewSelection::ExtendTo(std::int32_t index) {
  if (anchorIndex_ != -1 && anchorIndex_ >= 0 && index >= 0) {
    const std::int32_t first = std::min(anchorIndex_, index);
    const std::int32_t last = std::max(anchorIndex_, index);
    auto range = CUMutableIndexSet::Create();
    if (range) {
      for (std::int32_t i = first; i <= last; ++i) range->AddIndex(i);
      selected_->AddIndexes(CUSharedPtr<CUIndexSet>(range));
    }
  }
  currentIndex_ = index;
}

std::int32_t CUICellViewSelection::GetCurrentIndex() const { return currentIndex_; }
std::int32_t CUICellViewSelection::GetCount() const { return count_; }

void CUICellViewSelection::SetCount(std::int32_t n) {
  if (n < 0) return;
  count_ = n;
  const std::int32_t last = selected_->LastIndex();
  if (last < n) return;
  auto beyond = CUMutableIndexSet::Create();
  if (!beyond) return;
  // Gathered first and removed afterwards, so the set is not changed while it is being walked.
  // With n = 5, {2, 5, 7} becomes {2}.
  for (std::int32_t index : *selected_)
    if (index >= n) beyond->AddIndex(index);
  selected_->RemoveIndexes(CUSharedPtr<CUIndexSet>(beyond));
}

bool CUICellViewSelection::IsSelected(std::int32_t index) const {
  return index >= 0 && selected_->ContainsIndex(index);
}

CUSharedPtr<CUIndexSet> CUICellViewSelection::GetSelectedIndexes() const {
  // CreateCopy gives an empty pointer for an empty source; the caller gets
  // an empty set instead.
  auto copy = CUMutableIndexSet::Create();
  if (copy) copy->AddIndexes(CUSharedPtr<CUIndexSet>(selected_));
  return CUSharedPtr<CUIndexSet>(copy);
}

bool CUICellViewSelection::SetCurrentIndex(std::int32_t index) {
  if (index == currentIndex_) return false;
  currentIndex_ = index;
  return true;
}

bool CUICellViewSelection::SetSelectedIndexes(CUSharedPtr<CUIndexSet> set) {
  if (!set || selected_->IsEqualToIndexSet(set)) return false;
  // The current index and the anchor stay as they are; only the set is replaced.
  ClearSelection();
  selected_->AddIndexes(set);
  return true;
}

bool CUICellViewSelection::MouseDown(std::int32_t index, bool onContent, bool shift, bool ctrl) {
  const Before before = Snapshot();
  pendingIndex_ = index;
  pendingOnContent_ = onContent;
  pendingShift_ = shift;
  pendingCtrl_ = ctrl;
  deferred_ = false;
  pendingKind_ = 0;
  // Kinds 0 and 2 change nothing at the press, which leaves the selection in place when a press
  // lands beside the content.
  if (index >= 0 && index < count_) pendingKind_ = IsSelected(index) ? 3 : (onContent ? 1 : 2);
  if (pendingKind_ == 1 || pendingKind_ == 3) {
    if (shift && ctrl) {
      ExtendTo(index);
    } else if (shift) {
      ClearSelection();
      ExtendTo(index);
    } else if (ctrl) {
      if (pendingKind_ == 1)
        selected_->AddIndex(index);
      else
        selected_->RemoveIndex(index);
      anchorIndex_ = currentIndex_ = index;
      deferred_ = true;
    } else if (pendingKind_ == 1) {
      SelectOnly(index);
      anchorIndex_ = currentIndex_ = index;
    } else {
      // A plain press on a selected cell keeps the selection while the
      // button is down, so the cells can be dragged; the release decides.
      deferred_ = true;
      anchorIndex_ = currentIndex_ = index;
    }
  }
  return ChangedSince(before);
}

// Ignores its arguments and finishes the stored press. A plain press on 3 in {2, 3, 5} kept all
// three; the release leaves {3}.
bool CUICellViewSelection::MouseUp(std::int32_t, bool, bool, bool) {
  const Before before = Snapshot();
  if (deferred_ && !pendingShift_ && pendingKind_ == 3 && pendingIndex_ != -1) {
    if (pendingCtrl_)
      selected_->RemoveIndex(pendingIndex_);  // already removed at the press
    else
      SelectOnly(pendingIndex_);
  }
  return ChangedSince(before);
}

bool CUICellViewSelection::RubberBandChanged(CUSharedPtr<CUIndexSet> entered, CUSharedPtr<CUIndexSet> left, bool,
                                             bool ctrl) {
  if (!entered || !left) return false;
  const Before before = Snapshot();
  // With Ctrl an index flips on entering and flips back on leaving, so a cell selected before the
  // band returns to selected. Without Ctrl a cell that the band leaves ends up unselected,
  // whatever it was before.
  if (ctrl) {
    auto toggle = [this](std::int32_t index) {
      if (selected_->ContainsIndex(index))
        selected_->RemoveIndex(index);
      else
        selected_->AddIndex(index);
    };
    for (std::int32_t index : *entered) toggle(index);
    for (std::int32_t index : *left) toggle(index);
  } else {
    selected_->AddIndexes(entered);
    selected_->RemoveIndexes(left);
  }
  return ChangedSince(before);
}

// A press on a selected cell keeps the whole selection. Elsewhere the selection is cleared, and
// the anchor and current index move only when content was hit.
bool CUICellViewSelection::RightMouseDown(std::int32_t index, bool onContent, bool, bool) {
  const Before before = Snapshot();
  if (index < 0 || index >= count_) {
    ClearSelection();
  } else if (!IsSelected(index)) {
    if (onContent) {
      SelectOnly(index);
      anchorIndex_ = currentIndex_ = index;
    } else {
      ClearSelection();
    }
  }
  return ChangedSince(before);
}

// Shift replaces the selection with the range from the unmoved anchor; a plain move makes index
// the new anchor. With Ctrl nothing changes, even if Shift is held too.
bool CUICellViewSelection::MoveTo(std::int32_t index, bool shift, bool ctrl) {
  if (index < 0 || index >= count_) return false;
  const Before before = Snapshot();
  if (ctrl) return false;
  if (shift) {
    ClearSelection();
    ExtendTo(index);
  } else {
    SelectOnly(index);
    anchorIndex_ = currentIndex_ = index;
  }
  return ChangedSince(before);
}

void CUICellViewSelection::CancelPendingClick() {
  pendingIndex_ = -1;
  pendingOnContent_ = false;
  pendingShift_ = false;
  pendingCtrl_ = false;
  pendingKind_ = 0;
  deferred_ = false;
}
