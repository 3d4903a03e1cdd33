#pragma once
// The clip list pane's two views as the clip list controller reaches them:
// the cell view of the thumbnails and the list view of the rows. The pane
// makes one over its views and hands it to the controller. GUI thread only.
#include <functional>
#include <string>
#include <utility>

#include "app/shell/controllers/VRClipListController.h"

class BaseCellView;
class BaseListView;

class VRClipListPanelViews final : public VRClipListPanel {
 public:
  VRClipListPanelViews(BaseCellView* cellView, BaseListView* listView) : cellView_(cellView), listView_(listView) {}

  // The cell view asks its delegate for the cells again now.
  void SetCellViewReloadFlag() override;
  void ClearListViewSelectedRows() override;
  void AddListViewSelectedRow(std::int32_t row) override;
  void SetCellViewSelectedIndexes(CUSharedPtr<CUIndexSet> indexes) override;
  bool IsFileBeingWritten(const std::u16string& path) const override {
    return beingWritten_ && beingWritten_(path);
  }
  // Where the pane's folder watcher tells which new files it still waits for.
  void SetBeingWritten(std::function<bool(const std::u16string&)> beingWritten) {
    beingWritten_ = std::move(beingWritten);
  }

 private:
  BaseCellView* cellView_;
  BaseListView* listView_;
  std::function<bool(const std::u16string&)> beingWritten_;
};
