/*
 * Passes the clip list controller's requests on to the cell view and the list view; a request for
 * a view that is null does nothing.
 */
#include "app/shell/controllers/VRClipListPanelViews.h"

#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"

void VRClipListPanelViews::SetCellViewReloadFlag() {
  if (cellView_ != nullptr) cellView_->ReloadData();
}

void VRClipListPanelViews::ClearListViewSelectedRows() {
  if (listView_ == nullptr) return;
  // Emptying the rows directly draws nothing, so the repaint is requested here.
  listView_->selectedRows.clear();
  listView_->viewport()->update();
}

void VRClipListPanelViews::AddListViewSelectedRow(std::int32_t row) {
  if (listView_ != nullptr) listView_->AddSelectedRow(row);
}

void VRClipListPanelViews::SetCellViewSelectedIndexes(CUSharedPtr<CUIndexSet> indexes) {
  if (cellView_ != nullptr) cellView_->SetSelectedIndexes(indexes);
}
