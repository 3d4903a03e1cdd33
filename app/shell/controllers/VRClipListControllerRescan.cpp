// The clip list controller's rescan: the incremental scan of the working
// folder, the selection kept by relative path, and the folder watcher's
// change batches.
#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "platform/fs/FolderChangeWatcher.h"
#include "platform/text/Text.h"

namespace {

// The item's extension, upper-cased, names a clip.
bool NamesClip(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return false;
  std::u16string extension(name.substr(dot + 1));
  for (char16_t& c : extension)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return extension == u"MP4" || extension == u"KRX" || extension == u"JPG" || extension == u"JPEG";
}

bool FileExists(const std::u16string& path) {
  struct stat status {};
  return ::stat(hlx::text::Utf16ToUtf8(path).c_str(), &status) == 0;
}

bool FolderExists(const std::u16string& path) {
  struct stat status {};
  return ::stat(hlx::text::Utf16ToUtf8(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool VRCategorizeListController::ReScanFolderSelected(const std::u16string& folder,
                                                      const std::function<void()>& beforeListsChange) {
  if (listModel_ == nullptr) return false;
  CategorizeListModel& lists = *listModel_;
  RecordList movies;
  RecordList stills;
  EnumerateFolder(folder, movies, stills);

  RecordList newMovies;
  RecordList newStills;
  lists.collectNotPending(movies, newMovies, false);
  lists.collectNotPending(stills, newStills, true);
  RecordList removedMovies;
  RecordList removedStills;
  lists.collectUnlisted(movies, removedMovies, false);
  lists.collectUnlisted(stills, removedStills, true);

  lists.clearPending();
  lists.addPendingMP4(movies);
  lists.addPendingJPEG(stills);
  reason4Count = 0;
  reason7Count = 0;
  AnalyzeNewFiles(folder, newMovies);
  AnalyzeNewFiles(folder, newStills);
  UpdateStabStatus(newMovies, folder, kVRMovieList);
  ReadRawImageInfo(newMovies, folder);
  UpdateStabStatus(newStills, folder, kVRStillList);

  if (newMovies.empty() && newStills.empty() && removedMovies.empty() && removedStills.empty()) return false;

  if (beforeListsChange) beforeListsChange();
  ReportUsage(newMovies, newStills);
  // The clips that stayed keep the values of their earlier analysis.
  lists.collectListed(movies, newMovies, false);
  lists.collectListed(stills, newStills, true);
  std::stable_sort(newMovies.begin(), newMovies.end());
  std::stable_sort(newStills.begin(), newStills.end());
  FillModelLists(std::move(newMovies), std::move(newStills));
  RebuildClipArray();
  return true;
}

void VRCategorizeListController::HandleReScanSelectedFolder() {
  if (listModel_ == nullptr || appModel_ == nullptr) return;
  CategorizeListModel& lists = *listModel_;
  const std::int32_t mode = WorkingMode();
  const std::u16string folder = WorkingFolder();
  const std::u16string current =
      lists.fileSelectedIndex == -1 ? std::u16string() : lists.getFileName(mode, lists.fileSelectedIndex);
  const std::vector<std::u16string> selectedNames = lists.selectedNames;

  // The current clip's settings are saved while the selected index still
  // names it: once the lists are refilled it may name another clip.
  const auto saveCurrent = [&] {
    if (current.empty() || owner == nullptr) return;
    // The settings of a clip that is gone are not written beside it.
    const std::u16string clipPath = VRJoinClipPath(folder, current);
    if (FileExists(clipPath)) owner->SaveSettingsToSideCar(SideCarPathOfClip(clipPath));
  };
  const bool changed = ReScanFolderSelected(folder, saveCurrent);
  ShowMessagesOfBits();
  if (!changed) return;

  if (lists.listMP4.empty() && lists.listJPEG.empty()) {
    ClearClipLists();
    ShowMessage(9);
    SetWorkingFolder(std::u16string());
    return;
  }

  lists.clearFileSelectedIndex();
  if (panel != nullptr) panel->ClearListViewSelectedRows();
  CUSharedPtr<CUMutableIndexSet> indexes = CUMutableIndexSet::Create();
  for (const std::u16string& name : selectedNames) {
    const std::int32_t index = lists.findFileName(name);
    if (index < 0) continue;
    lists.addFileSelectedIndex(index);
    if (panel != nullptr) panel->AddListViewSelectedRow(index);
    if (indexes) indexes->AddIndex(index);
  }
  if (!lists.ReDrawSelectedFiles) {
    lists.ReDrawSelectedFiles = true;
    lists.NotifyDataChanged(&lists.ReDrawSelectedFiles);
  }
  // The selection before the rescan, in the new indexes: the changes still
  // pending for it go to the same clips, not to those that now sit at the
  // old indexes.
  lists.previousSelection = lists.selection;
  if (panel != nullptr && indexes) panel->SetCellViewSelectedIndexes(CUSharedPtr<CUIndexSet>(indexes));
  lists.setFileSelectedIndex(-1);
  std::int32_t waiting = current.empty() ? -1 : lists.findFileName(current);
  if (waiting == -1 && !lists.selection.empty()) waiting = lists.selection.front();
  if (lists.IndexWaitforLoading != waiting) {
    lists.IndexWaitforLoading = waiting;
    lists.NotifyDataChanged(&lists.IndexWaitforLoading);
  }
}

void VRCategorizeListController::HandleFolderChanged(std::vector<VRFileSystemChange>& changes) {
  const std::u16string folder = WorkingFolder();
  if (folder.empty()) {
    changes.clear();
    return;
  }
  bool rescan = false;
  for (const VRFileSystemChange& change : changes) {
    switch (change.event) {
      case hlx::fs::kFolderChangeRenameItem:
        // A clip may get its name by a rename (a copy written under a
        // temporary name first): the new name counts as much as the old.
        if ((!change.firstPath.empty() && NamesClip(change.firstPath)) ||
            (!change.secondPath.empty() && NamesClip(change.secondPath)))
          rescan = true;
        break;
      case hlx::fs::kFolderChangeCreate:
      case hlx::fs::kFolderChangeDelete:
        if (!change.firstPath.empty() && NamesClip(change.firstPath)) rescan = true;
        break;
      case hlx::fs::kFolderChangeMkDir:
        if (!change.firstPath.empty()) rescan = true;
        break;
      case hlx::fs::kFolderChangeRmDir:
      case hlx::fs::kFolderChangeRenameFolder:
        if (change.firstPath == WorkingFolder() && !WorkingFolder().empty()) {
          ClearClipLists();
          SetWorkingFolder(std::u16string());
        } else if (!change.firstPath.empty()) {
          rescan = true;
        }
        break;
      case hlx::fs::kFolderChangeUpdateDir:
        rescan = true;
        break;
      default:
        break;
    }
  }
  if (rescan && !WorkingFolder().empty()) {
    // The watcher tells of the working folder's own move or removal as an
    // update of its contents: a folder that is gone is closed like one
    // reported removed, not rescanned into an empty list.
    if (FolderExists(WorkingFolder())) {
      HandleReScanSelectedFolder();
    } else {
      ClearClipLists();
      SetWorkingFolder(std::u16string());
    }
  }
  changes.clear();
}
