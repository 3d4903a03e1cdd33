// The clip list pane's events from other threads and services: folder
// changes, finished thumbnails, stabilisation statuses (from the clip list
// model and the parameter queue), the stabilisation switch, and the context
// menu that exports the selected clips.
#include "app/panels/VRCategoryListPanel.h"

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/exportui/VROptraStabHelper.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <cstring>

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The path ends with the lower-case suffix, ignoring ASCII case.
bool EndsWithLowered(std::u16string_view path, std::u16string_view suffix) {
  if (path.size() < suffix.size()) return false;
  const std::u16string_view tail = path.substr(path.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (Lower(tail[i]) != suffix[i]) return false;
  return true;
}

// A 64-bit hash of the path's bytes, sixteen at a time in two independent
// lanes (multiply and fold), so the multiplications overlap; never 0.
std::uint64_t PathHash(std::u16string_view path) {
  const char* bytes = reinterpret_cast<const char*>(path.data());
  std::size_t left = path.size() * sizeof(char16_t);
  std::uint64_t a = 0x9E3779B97F4A7C15ull ^ left;
  std::uint64_t b = 0xC2B2AE3D27D4EB4Full;
  while (left >= 16) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, bytes, 8);
    std::memcpy(&y, bytes + 8, 8);
    a = (a ^ x) * 0xFF51AFD7ED558CCDull;
    b = (b ^ y) * 0xC4CEB9FE1A85EC53ull;
    a ^= a >> 32;
    b ^= b >> 29;
    bytes += 16;
    left -= 16;
  }
  if (left != 0) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, bytes, left < 8 ? left : 8);
    if (left > 8) std::memcpy(&y, bytes + 8, left - 8);
    a = (a ^ x) * 0xFF51AFD7ED558CCDull;
    b = (b ^ y) * 0xC4CEB9FE1A85EC53ull;
  }
  std::uint64_t h = (a ^ (b >> 31) ^ (b << 33)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return h == 0 ? 1 : h;
}

}  // namespace

void VRCategoryListPanel::PathIndex::Reset(std::size_t entries) {
  std::size_t tableSize = 16;
  while (tableSize < entries * 2) tableSize *= 2;
  slots_.assign(tableSize, Slot{});
  byEntry_.assign(entries, Slot{});
}

void VRCategoryListPanel::PathIndex::Insert(std::uint64_t hash, std::size_t length, std::int32_t index) {
  // Every entry goes in, duplicates too: along a probe chain the earlier
  // entry comes first, so a path found twice gives the first one, as the
  // model's own search does.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].hash != 0) at = (at + 1) & mask;
  slots_[at] = {hash, index, static_cast<std::uint32_t>(length)};
  if (index >= 0 && static_cast<std::size_t>(index) < byEntry_.size()) byEntry_[static_cast<std::size_t>(index)] = slots_[at];
}

// ---------------------------------------------------------------- folder watching

void VRCategoryListPanel::OnFileSystemChanged(const std::vector<VRFileSystemChange>& changes) {
  if (!m_pController) return;
  std::vector<VRFileSystemChange> copy = changes;
  m_pController->HandleFolderChanged(copy);
}

// ---------------------------------------------------------------- thumbnails

void VRCategoryListPanel::IndexPaths(std::int32_t kind) {
  if (m_pCategorizeListModel == nullptr || appModel_ == nullptr || kind < 0 || kind > 1) return;
  const std::vector<MediaFileInfo>& list =
      kind == kVRMovieList ? m_pCategorizeListModel->listMP4 : m_pCategorizeListModel->listJPEG;
  PathIndex& index = pathIndex_[kind];
  index.Reset(list.size());
  // Every entry's full name begins with the working folder and "/": only
  // the relative name (GetFullPath) is hashed.
  std::u16string key;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const MediaFileInfo& entry = list[i];
    key.clear();
    if (!entry.subFolder.empty()) key.append(entry.subFolder).push_back(u'/');
    key.append(entry.fileName);
    index.Insert(PathHash(key), key.size(), static_cast<std::int32_t>(i));
  }
  thumbnailStates_[kind].resize(list.size(), 0);
  nextThumbnail_[kind] = 0;
}

void VRCategoryListPanel::RebuildPathIndex() {
  for (std::int32_t kind = 0; kind < 2; ++kind) {
    thumbnailStates_[kind].clear();
    IndexPaths(kind);
  }
}

void VRCategoryListPanel::HandleThumbnailCreated(const std::u16string& path, std::int32_t value) {
  if (path.empty() || m_pCategorizeListModel == nullptr || appModel_ == nullptr) return;
  std::int32_t kind = -1;
  if (EndsWithLowered(path, u".mp4") || EndsWithLowered(path, u".krx"))
    kind = kVRMovieList;
  else if (EndsWithLowered(path, u".jpg") || EndsWithLowered(path, u".jpeg"))
    kind = kVRStillList;
  if (kind >= 0) {
    const std::vector<MediaFileInfo>& list =
        kind == kVRMovieList ? m_pCategorizeListModel->listMP4 : m_pCategorizeListModel->listJPEG;
    // The index follows every change of the list. The thumbnail thread
    // works through the list in order, so the entry after the last one
    // found is tried first, then the table. A path outside the working
    // folder names none of the entries.
    const std::u16string& folder = appModel_->FolderSelectPath;
    std::int32_t i = -1;
    if (path.size() > folder.size() + 1 && path[folder.size()] == u'/' &&
        std::memcmp(path.data(), folder.data(), folder.size() * sizeof(char16_t)) == 0) {
      const std::u16string_view name = std::u16string_view(path).substr(folder.size() + 1);
      const PathIndex& index = pathIndex_[kind];
      const std::uint64_t hash = PathHash(name);
      const std::int32_t next = nextThumbnail_[kind];
      i = index.EntryIs(next, hash, name.size()) ? next : index.Find(hash, name.size());
      if (static_cast<std::size_t>(i) >= list.size()) i = -1;
    }
    if (i == -1) {
      // A list changed in place without a notice: the model's search tells
      // whether the clip is there, and the index follows the list.
      i = m_pCategorizeListModel->findFullFileName(path, kind);
      if (i != -1) IndexPaths(kind);
    }
    if (i != -1) {
      auto& states = thumbnailStates_[kind];
      if (states.size() != list.size()) states.resize(list.size(), 0);
      states[static_cast<std::size_t>(i)] = value;
      nextThumbnail_[kind] = i + 1;
    }
    m_cellView->update();
  }
}

// ---------------------------------------------------------------- stabilisation status

void VRCategoryListPanel::OnStabStatusChanged(std::unique_ptr<VRLoadingStatusRecord> record) {
  if (!record || Mode() != kVRVideoMode) return;
  const std::int32_t index = record->index;
  auto& statuses = m_listView->vrStatusKeys;
  if (index >= 0 && static_cast<std::size_t>(index) < statuses.size()) {
    statuses[static_cast<std::size_t>(index)] = record->status;
    m_listView->viewport()->update();
  }
  m_cellView->ReloadData();
}

void VRCategoryListPanel::SetStabStatus(const std::u16string& path, std::int32_t value) {
  if (m_pCategorizeListModel != nullptr && !path.empty()) m_pCategorizeListModel->setStabStatus(path, value);
}

void VRCategoryListPanel::HandleStabParamGenerated(const VRMainWindowRecord& record) {
  const auto* info = dynamic_cast<const StabParamProgressInfo*>(&record);
  if (info == nullptr) return;
  HandleStabParam(info->state, info->progress);
}

void VRCategoryListPanel::HandleStabParam(std::int32_t code, std::int32_t value) {
  const std::u16string path = sides_.currentStabFile ? sides_.currentStabFile() : std::u16string();
  switch (code) {
    case 2:
      SetStabStatus(path, value * 12 / 100 + 1);
      break;
    case 3:
      SetStabStatus(path, 13);
      break;
    case 4:
    case 5:
      if (m_pSettingModel != nullptr && !m_pSettingModel->BlurState) SetStabStatus(path, -1);
      break;
    default:
      break;
  }
}

std::int32_t VRCategoryListPanel::StabModeOfSideCar(const MediaFileInfo&, const std::u16string& path) const {
  // Mode 1 unless the side-car names a second stabilisation mode: "2" is
  // mode 2, any other value mode 3.
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  if (!sideCar || CUFailed(sideCar->ReadFile(CUStringWin::CreateWithText(SideCarPathOfClip(path))))) return 1;
  const CUSharedPtr<CUStringWin> mode2 =
      sideCar->GetValue(SideCarXmlNameText(SideCarXmlName::Mode2)).DynamicCastToString();
  if (!mode2) return 1;
  return mode2->View() != u"2" ? 3 : 2;
}

void VRCategoryListPanel::OnBlurStateChanged(bool on) {
  if (m_pCategorizeListModel == nullptr || m_pSettingModel == nullptr) return;
  const std::int32_t mode = Mode();
  const std::uint32_t mask = m_pSettingModel->UserChangedFlags;
  const std::int32_t f = m_pCategorizeListModel->fileSelectedIndex;
  const std::vector<std::int32_t> selection = m_pCategorizeListModel->selection;
  const std::vector<MediaFileInfo>* shown = ShownList();
  for (std::int32_t i : selection) {
    const std::u16string path = m_pCategorizeListModel->getFullFileName(mode, i);
    MediaFileInfo rec;
    if (shown != nullptr && i >= 0 && static_cast<std::size_t>(i) < shown->size())
      rec = (*shown)[static_cast<std::size_t>(i)];
    else
      DebugPrint("VRCategoryListPanel::OnBlurStateChanged: entry %d is not in the shown list\n", i);
    std::int32_t m = 0;
    if (i == f)
      m = m_pSettingModel->BlurMode2;
    else if (mask & kVRChangedBlur)
      m = StabModeOfSideCar(rec, path);
    else
      continue;
    if (!rec.isStabCompatible) continue;
    const bool compatible = sides_.isStabCompatible && sides_.isStabCompatible(path);
    const std::int32_t used = compatible ? m : 1;
    if (sides_.hasStabParams && sides_.hasStabParams(path, used)) SetStabStatus(path, on ? 13 : 14);
  }
}

// ---------------------------------------------------------------- context menu

void VRCategoryListPanel::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  OnContextMenu();
}

bool VRCategoryListPanel::OnUpdateExportFromMenu() {
  const bool hit = m_bListClickHit || m_cellView->pressedOnCell;
  m_nContextExportEnabled = hit ? 1 : 0;
  return m_nContextExportEnabled != 0;
}

void VRCategoryListPanel::OnContextMenu() {
  QMenu menu(this);
  QAction* entry = menu.addAction(QString::fromStdU16String(LoadResString(9313)));
  entry->setData(static_cast<int>(kVRIdExportFromMenu));
  entry->setEnabled(OnUpdateExportFromMenu());
  QAction* chosen = sides_.execMenu ? sides_.execMenu(menu) : nullptr;
  if (chosen == entry && entry->isEnabled()) OnExportFromMenu();
}

void VRCategoryListPanel::OnExportFromMenu() {
  if (sides_.runExport) sides_.runExport();
}
