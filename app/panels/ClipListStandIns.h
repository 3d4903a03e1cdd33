#pragma once
// Stand-ins for the clip list pane's neighbours where no clip list
// controller runs: the gallery's shots of the pane and the pane's
// benchmark. A grid delegate over the shown list, and a pane control whose
// only work is the selection it is given.
#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRClipThumbnailCell.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/ui/CUICellViewInternal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The grid's cells of the shown list. With `fillCells` each cell gets its
// clip's kind, group, name and stabilisation status as the clip list
// controller gives them (no thumbnails: the cells show their general
// pictures); without, the cells stay as the grid made them, so a
// measurement of the pane counts none of the delegate's work.
class VRShownListCells final : public CUICellViewDelegateIF {
 public:
  VRShownListCells(const std::vector<MediaFileInfo>* shown, bool fillCells) : shown_(shown), fillCells_(fillCells) {}
  std::uint32_t NumberOfCells(std::int32_t, std::int32_t) override {
    return static_cast<std::uint32_t>(shown_->size());
  }
  void SetupCellForIndex(std::int32_t, std::shared_ptr<CUICell> cell, std::int32_t index) override {
    if (!fillCells_) return;
    auto* clip = dynamic_cast<VRClipThumbnailCell*>(cell.get());
    if (clip == nullptr || index < 0 || static_cast<std::size_t>(index) >= shown_->size()) return;
    const MediaFileInfo& record = (*shown_)[static_cast<std::size_t>(index)];
    clip->SetFileKind(record.kind);
    clip->SetModelGroup(record.clipCategory);
    clip->SetName(CUStringWin::CreateWithText(record.fileName));
    clip->SetStabStatus(record.stabStatus);
  }

 private:
  const std::vector<MediaFileInfo>* shown_;
  bool fillCells_;
};

// A pane control that does nothing but hand a selected index to `select`
// (nothing when empty) and give the pane `delegate` for its grid.
class VRSelectOnlyClipListControl final : public VRClipListPaneControl {
 public:
  explicit VRSelectOnlyClipListControl(std::function<void(std::int32_t)> select = {}) : select_(std::move(select)) {}
  void handleFileSelect(std::int32_t index, bool) override {
    if (select_) select_(index);
  }
  void LoadSelectedClipSettings(std::int32_t, bool) override {}
  void CommitSelectionSettings() override {}
  void ShowListsOfFormat(bool) override {}
  bool RebuildClipArray() override { return true; }
  void HandleFolderChanged(std::vector<VRFileSystemChange>&) override {}
  void ApplySettingChangesToClips(const std::vector<std::int32_t>&) override {}
  std::shared_ptr<CUICellViewDelegateIF> CellDelegate() override { return delegate; }
  void SetPanel(VRClipListPanel*) override {}

  std::shared_ptr<VRShownListCells> delegate;

 private:
  std::function<void(std::int32_t)> select_;
};
