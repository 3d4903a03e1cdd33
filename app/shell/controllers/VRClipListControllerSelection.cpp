// The clip list controller as the cell view's delegate, and the selection:
// which side-cars are stored and loaded, how the model's selection changes
// and how the newly current clip is opened.
#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "app/clips/VRClip.h"
#include "app/clips/VRClipThumbnailCell.h"
#include "app/clips/VRThumbnailThread.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "platform/text/Text.h"

namespace {

bool EndsWithLowered(std::u16string_view name, std::u16string_view lowerSuffix) {
  if (name.size() < lowerSuffix.size()) return false;
  const std::u16string_view tail = name.substr(name.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (hlx::text::AsciiLower(tail[i]) != lowerSuffix[i]) return false;
  return true;
}

// The clip's file kind belongs to the working mode.
bool FitsMode(std::u16string_view name, std::int32_t mode) {
  if (mode == kVRImageMode) return EndsWithLowered(name, u".jpeg") || EndsWithLowered(name, u".jpg");
  if (mode == kVRVideoMode) return EndsWithLowered(name, u".mp4") || EndsWithLowered(name, u".krx");
  return false;
}

bool PathMissing(const std::u16string& path) {
  struct stat status {};
  return ::stat(hlx::text::Utf16ToUtf8(path).c_str(), &status) != 0 && errno == ENOENT;
}

}  // namespace

std::uint32_t VRCategorizeListController::NumberOfCells(std::int32_t, std::int32_t) {
  const RecordList* shown = ShownList();
  return shown != nullptr ? static_cast<std::uint32_t>(shown->size()) : 0;
}

void VRCategorizeListController::SetupCellForIndex(std::int32_t tag, std::shared_ptr<CUICell> cell,
                                                   std::int32_t index) {
  const RecordList* shown = ShownList();
  if (shown == nullptr || tag != kVRClipCellViewTag || index < 0) return;
  const RecordList list = *shown;
  if (static_cast<std::size_t>(index) >= list.size()) return;
  auto* clipCell = dynamic_cast<VRClipThumbnailCell*>(cell.get());
  if (clipCell == nullptr) return;
  const MediaFileInfo& record = list[static_cast<std::size_t>(index)];
  clipCell->SetFileKind(record.kind);
  clipCell->SetModelGroup(record.clipCategory);
  clipCell->SetName(CUStringWin::CreateWithText(record.fileName));
  clipCell->SetSecondText(CUStringWin::CreateWithText(hlx::text::Utf8ToUtf16(std::to_string(record.mediaHeadValue))));
  clipCell->SetStabStatus(record.stabStatus);
  // The thumbnail key lives with the clip object the thumbnail thread
  // worked on.
  if (clipArray && static_cast<std::size_t>(index) < clipArray->Count()) {
    CUSharedPtr<CUObject> item = clipArray->ObjectAtIndex(static_cast<std::size_t>(index));
    if (const auto* clip = dynamic_cast<const VRClip*>(item.Get())) {
      const std::uint64_t key = clip->GetThumbnailKey();
      if (key != 0) clipCell->SetThumbnailKey(key);
    }
  }
}

void VRCategorizeListController::VisibleIndexesDidChange(std::int32_t tag, CUSharedPtr<CUIndexSet> visible) {
  if (tag != kVRClipCellViewTag || !visible || !requireList) return;
  if (visible->Count() == 0)
    requireList->SetVisibleRange(-1, -1);
  else
    requireList->SetVisibleRange(visible->FirstIndex(), visible->LastIndex());
  CUSharedPtr<VRThumbnailThread> thread = VRThumbnailThread::GetInstance();
  if (thread) thread->RequeueRequester(requireList);
}

void VRCategorizeListController::CurrentIndexDidChange(std::int32_t, std::int32_t current) { anchorIndex = current; }

void VRCategorizeListController::SelectedIndexesDidChange(std::int32_t, CUSharedPtr<CUIndexSet> selected) {
  if (listModel_ == nullptr) return;
  CategorizeListModel& lists = *listModel_;
  if (!selected || selected->Count() == 0) {
    if (owner != nullptr) owner->BeginClipSelection();
    if (lists.fileSelectedIndex != -1) LoadSelectedClipSettings(lists.fileSelectedIndex, true);
    anchorIndex = -1;
    lists.setFileSelectedIndex(-1);
    lists.clearFileSelectedIndex();
    return;
  }
  lists.clearFileSelectedIndex();
  for (std::int32_t index : *selected) lists.addFileSelectedIndex(index);
  // The current clip stays current while it is selected (a Shift range
  // around it, a Ctrl click beside it); else the cell the view reported
  // current (the clicked one); else the lowest. The view reports the clicked
  // cell as current for every click, so it cannot go first.
  std::int32_t current = selected->FirstIndex();
  if (selected->ContainsIndex(lists.fileSelectedIndex))
    current = lists.fileSelectedIndex;
  else if (selected->ContainsIndex(anchorIndex))
    current = anchorIndex;
  handleFileSelect(current, false);
}

void VRCategorizeListController::handleFileSelect(std::int32_t index, bool keep) {
  if (listModel_ == nullptr || owner == nullptr) return;
  CategorizeListModel& lists = *listModel_;
  const std::int32_t old = lists.fileSelectedIndex;
  const std::int32_t mode = WorkingMode();
  // Another clip becomes current: a new selection, whose failed side-car
  // writes are told once more.
  if (index != old) owner->BeginClipSelection();
  if (old == -1 || old == index) {
    if (lists.selection != lists.previousSelection) owner->ApplySettingChangesToClips(lists.previousSelection);
  } else {
    LoadSelectedClipSettings(old, true);
    std::vector<std::int32_t> others;
    for (std::int32_t previous : lists.previousSelection)
      if (previous != old) others.push_back(previous);
    owner->ApplySettingChangesToClips(others);
  }

  if (index != old) {
    lists.setFileSelectedIndex(index);
    LoadSelectedClipSettings(index, false);
    const MediaFileInfo record = lists.getMediaFileInfo(mode, index);
    const std::u16string sideCarPath = SideCarPathOfClip(VRJoinClipPath(WorkingFolder(), record.GetFullPath()));
    if (mode == kVRImageMode) {
      owner->handleSelectNewPhotoFile(record);
    } else if (mode == kVRVideoMode) {
      const std::u16string totalFrames = hlx::text::Utf8ToUtf16(std::to_string(record.frameCount));
      if (!owner->SideCarTotalFramesMatch(sideCarPath, totalFrames)) {
        const CUResult written = owner->RewriteSideCarTotalFrames(sideCarPath, totalFrames);
        // "Repaired" only when it was: any failed write tells of the write.
        if (written == kSideCarSuccess)
          ShowMessage(2);
        else
          owner->TellSideCarNotWritten();
      }
      owner->handleSelectNewVideoFile(record, keep);
      if (clearMoviePicture) clearMoviePicture();
    }
  }

  // Every other selected clip gets a side-car once one of the selection is
  // current, so that settings applied to the selection have a file to go to.
  const std::vector<std::int32_t> selection = lists.selection;
  for (std::int32_t other : selection) {
    if (other == index) continue;
    const MediaFileInfo record = lists.getMediaFileInfo(mode, other);
    const std::u16string clipPath = lists.getFullFileName(mode, other);
    if (clipPath.empty()) continue;
    const std::u16string sideCarPath = SideCarPathOfClip(clipPath);
    if (PathMissing(sideCarPath)) owner->CreateDefaultSideCar(sideCarPath, mode, record);
  }
}

void VRCategorizeListController::LoadSelectedClipSettings(std::int32_t index, bool store) {
  if (listModel_ == nullptr || owner == nullptr || appModel_ == nullptr) return;
  const std::int32_t mode = WorkingMode();
  const MediaFileInfo record = listModel_->getMediaFileInfo(mode, index);
  // A clip of another kind than the mode's (or no clip at all) has no
  // side-car here: its own file is never read or written as one.
  if (!FitsMode(record.fileName, mode)) return;
  const std::u16string sideCarPath = SideCarPathOfClip(VRJoinClipPath(WorkingFolder(), record.GetFullPath()));
  bool setAside = false;
  CUResult status = owner->PrepareSideCar(sideCarPath, mode, record, &setAside);
  appModel_->outputLayoutChanged = false;
  if (store)
    status = owner->SaveSettingsToSideCar(sideCarPath);
  else
    owner->LoadSideCarIntoModels(sideCarPath);
  if (status == kSideCarNotCreated) owner->TellSideCarNotWritten();
  else if (setAside) ShowMessage(2);
}

void VRCategorizeListController::CommitSelectionSettings() {
  if (listModel_ == nullptr) return;
  StoreSelectionSettings();
  if (usageController != nullptr) usageController->CountProcessorSetting(WorkingMode());
}
