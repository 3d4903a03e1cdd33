#include "app/shell/models/CategorizeListModel.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/shell/models/AppModel.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "platform/debug/Debug.h"
#include "platform/ui/MessagePoster.h"

namespace {

void Trace(const std::string& text) {
  if (hlx::debug::Enabled()) hlx::debug::Output(text);
}

bool IsIn(const std::vector<MediaFileInfo>& sorted, const MediaFileInfo& record) {
  return std::binary_search(sorted.begin(), sorted.end(), record);
}

void KeepCategory(std::vector<MediaFileInfo>& target, std::vector<MediaFileInfo>&& source, bool category2D) {
  target.clear();
  for (MediaFileInfo& record : source) {
    if ((record.clipCategory == kVRClipCategory2D) == category2D) target.push_back(std::move(record));
  }
}

}  // namespace

std::u16string VRJoinClipPath(std::u16string_view folder, std::u16string_view relative) {
  std::u16string path;
  path.reserve(folder.size() + 1 + relative.size());
  path.append(folder);
  path.push_back(u'/');
  path.append(relative);
  return path;
}

CategorizeListModel::CategorizeListModel(AppModel* owner) : BaseModel(owner, "CategorizeListModel") {
  DeclareData(&listMP4, "listMP4");
  DeclareData(&listJPEG, "listJPEG");
  DeclareData(&fileSelectedIndex, "fileSelectedIndex");
  DeclareData(&ReDrawSelectedFiles, "ReDrawSelectedFiles");
  DeclareData(&IndexWaitforLoading, "IndexWaitforLoading");
  DeclareData(&CategoryViewMode, "CategoryViewMode");
  DeclareData(&Is2DFormat, "Is2DFormat");
}

std::u16string CategorizeListModel::WorkingFolder() const {
  return GetOwner() != nullptr ? GetOwner()->FolderSelectPath : std::u16string();
}

std::int32_t CategorizeListModel::WorkingMode() const {
  return GetOwner() != nullptr ? GetOwner()->CurrentMode : kVRVideoMode;
}

const CategorizeListModel::RecordList* CategorizeListModel::ShownList(std::int32_t kind) const {
  if (kind == kVRMovieList) return &listMP4;
  if (kind == kVRStillList) return &listJPEG;
  return nullptr;
}

void CategorizeListModel::setFileSelectedIndex(std::int32_t index) {
  if (index == fileSelectedIndex) return;
  fileSelectedIndex = index;
  NotifyDataChanged(&fileSelectedIndex);
}

void CategorizeListModel::updateListMP4(RecordList list) {
  list.clear();  // consumed: the shown list comes from the master lists
  listMP4 = Is2DFormat ? moviesList2D : moviesList;
  NotifyDataChanged(&listMP4);
}

void CategorizeListModel::updateListJPEG(RecordList list) {
  list.clear();  // consumed, as above
  listJPEG = Is2DFormat ? stillsList2D : stillsList;
  NotifyDataChanged(&listJPEG);
}

void CategorizeListModel::setMovieList2D(RecordList list) { KeepCategory(moviesList2D, std::move(list), true); }
void CategorizeListModel::setMovieList(RecordList list) { KeepCategory(moviesList, std::move(list), false); }
void CategorizeListModel::setStillList2D(RecordList list) { KeepCategory(stillsList2D, std::move(list), true); }
void CategorizeListModel::setStillList(RecordList list) { KeepCategory(stillsList, std::move(list), false); }

MediaFileInfo CategorizeListModel::getMediaFileInfo(std::int32_t kind, std::int32_t index) const {
  const RecordList& list = kind == kVRMovieList ? listMP4 : listJPEG;
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
    Trace("CategorizeListModel::getMediaFileInfo: index " + std::to_string(index) + " outside the list\n");
    return MediaFileInfo();
  }
  return list[static_cast<std::size_t>(index)];
}

std::u16string CategorizeListModel::getFileName(std::int32_t kind, std::int32_t index) const {
  const RecordList* list = ShownList(kind);
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->size()) {
    Trace("CategorizeListModel::getFileName: kind " + std::to_string(kind) + " index " + std::to_string(index) +
          " outside the lists\n");
    return {};
  }
  return (*list)[static_cast<std::size_t>(index)].GetFullPath();
}

std::u16string CategorizeListModel::getFullFileName(std::int32_t kind, std::int32_t index) const {
  const RecordList* list = ShownList(kind);
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->size()) {
    Trace("CategorizeListModel::getFullFileName: kind " + std::to_string(kind) + " index " +
          std::to_string(index) + " outside the lists\n");
    return {};
  }
  return VRJoinClipPath(WorkingFolder(), (*list)[static_cast<std::size_t>(index)].GetFullPath());
}

std::int32_t CategorizeListModel::findFullFileName(std::u16string_view path, std::int32_t kind) const {
  const RecordList* list = ShownList(kind);
  if (list == nullptr) return -1;
  const std::u16string folder = WorkingFolder();
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (VRJoinClipPath(folder, (*list)[i].GetFullPath()) == path) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t CategorizeListModel::findFileName(std::u16string_view relativeName) const {
  const RecordList* list = ShownList(WorkingMode());
  if (list == nullptr) return -1;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i].GetFullPath() == relativeName) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void CategorizeListModel::RebuildSelectedNames() {
  selectedNames.clear();
  const std::int32_t mode = WorkingMode();
  for (std::int32_t index : selection) selectedNames.push_back(getFileName(mode, index));
}

void CategorizeListModel::addFileSelectedIndex(std::int32_t index) {
  selection.push_back(index);
  RebuildSelectedNames();
}

void CategorizeListModel::removeFileSelectedIndex(std::int32_t index) {
  selection.erase(std::remove(selection.begin(), selection.end(), index), selection.end());
  RebuildSelectedNames();
  if (selection.empty()) setFileSelectedIndex(-1);
}

void CategorizeListModel::clearFileSelectedIndex() {
  previousSelection = selection;
  selection.clear();
  selectedNames.clear();
}

std::int32_t CategorizeListModel::getFileSelectedIndex(bool lowest) const {
  if (selection.empty()) return -1;
  if (lowest) return *std::min_element(selection.begin(), selection.end());
  return selection.back();
}

void CategorizeListModel::assignSelectedList(IndexList& target, const IndexList& source) {
  target.assign(source.begin(), source.end());
}

void CategorizeListModel::addPendingMP4(RecordList list) {
  pendingMovies.insert(pendingMovies.end(), list.begin(), list.end());
}

void CategorizeListModel::addPendingJPEG(RecordList list) {
  pendingStills.insert(pendingStills.end(), list.begin(), list.end());
}

void CategorizeListModel::clearPending() {
  pendingMovies.clear();
  pendingStills.clear();
}

CategorizeListModel::RecordList CategorizeListModel::MasterLists(bool stills) const {
  const RecordList& first = stills ? stillsList2D : moviesList2D;
  const RecordList& second = stills ? stillsList : moviesList;
  RecordList all;
  all.reserve(first.size() + second.size());
  all.insert(all.end(), first.begin(), first.end());
  all.insert(all.end(), second.begin(), second.end());
  return all;
}

void CategorizeListModel::collectListed(RecordList sorted, RecordList& output, bool stills) const {
  for (const MediaFileInfo& record : MasterLists(stills)) {
    if (IsIn(sorted, record)) output.push_back(record);
  }
}

void CategorizeListModel::collectUnlisted(RecordList sorted, RecordList& output, bool stills) const {
  for (const MediaFileInfo& record : MasterLists(stills)) {
    if (!IsIn(sorted, record) && record.isSupported) output.push_back(record);
  }
}

void CategorizeListModel::collectNotPending(RecordList list, RecordList& output, bool stills) const {
  const RecordList& pending = stills ? pendingStills : pendingMovies;
  for (MediaFileInfo& record : list) {
    if (!IsIn(pending, record)) output.push_back(std::move(record));
  }
}

void CategorizeListModel::SetStabStatusInList(std::u16string_view folder, std::u16string_view path, std::int32_t value,
                                           RecordList& list, bool post, hlx::ui::WindowId paneWindow) {
  for (std::size_t n = 0; n < list.size(); ++n) {
    MediaFileInfo& entry = list[n];
    if (VRJoinClipPath(folder, entry.GetFullPath()) != path) continue;
    // An entry that already has the value lets the search go on.
    if (entry.stabStatus == value) continue;
    entry.stabStatus = value;
    if (post) {
      auto record = std::make_unique<VRLoadingStatusRecord>();
      record->index = static_cast<std::int32_t>(n);
      record->status = value;
      // The record belongs to the message: freed with it when the pane is
      // missing or gone.
      const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
      if (poster) poster->Post(paneWindow, kVRMsgLoadingStatus, 0, 0, hlx::ui::Payload(std::move(record)));
    }
    return;
  }
}

void CategorizeListModel::setStabStatus(std::u16string_view path, std::int32_t value) {
  const std::u16string folder = WorkingFolder();
  if (!Is2DFormat) SetStabStatusInList(folder, path, value, listMP4, true, clipListPaneWindow);
  SetStabStatusInList(folder, path, value, moviesList, false, hlx::ui::kNoWindow);
}
