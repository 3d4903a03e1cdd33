// The clip list pane's events from other threads and services: folder
// changes, finished thumbnails, stabilisation statuses (from the clip list
// model and the parameter queue), the stabilisation switch, and the context
// menu that exports the selected clips.
#include "app/panels/VRCategoryListPanel.h"

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/clips/VRThumbnailCreatedRecord.h"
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

// Four UTF-16 units as one little-endian word, the first in the low bits.
constexpr std::uint64_t Units(char16_t a, char16_t b, char16_t c, char16_t d) {
  return std::uint64_t{a} | std::uint64_t{b} << 16 | std::uint64_t{c} << 32 | std::uint64_t{d} << 48;
}

// The list a path's extension names, ASCII case ignored: the movie list for
// ".mp4" and ".krx", the still list for ".jpg" and ".jpeg", else -1. It
// runs for every thumbnail, so the last four units are compared as one
// word; setting bit 5 of a unit lowers an ASCII letter and maps no other
// unit onto a lower-case letter, so it is set only where a letter stands.
std::int32_t ListOfExtension(std::u16string_view path) {
  const std::size_t n = path.size();
  if (n < 4) return -1;
  std::uint64_t last4;
  std::memcpy(&last4, path.data() + n - 4, sizeof last4);
  constexpr std::uint64_t kLetters123 = Units(0, 0x20, 0x20, 0x20);
  constexpr std::uint64_t kLetters12 = Units(0, 0x20, 0x20, 0);
  if ((last4 | kLetters12) == Units(u'.', u'm', u'p', u'4')) return kVRMovieList;
  const std::uint64_t lowered = last4 | kLetters123;
  if (lowered == Units(u'.', u'k', u'r', u'x')) return kVRMovieList;
  if (lowered == Units(u'.', u'j', u'p', u'g')) return kVRStillList;
  if (n >= 5 && path[n - 5] == u'.' && (last4 | Units(0x20, 0x20, 0x20, 0x20)) == Units(u'j', u'p', u'e', u'g'))
    return kVRStillList;
  return -1;
}

}  // namespace

void VRCategoryListPanel::PathIndex::Reset(std::size_t entries) {
  std::size_t tableSize = 16;
  while (tableSize < entries * 2) tableSize *= 2;
  slots_.assign(tableSize, Slot{});
  byEntry_.resize(entries);
  for (Entry& entry : byEntry_) {
    entry.hash = 0;
    entry.length = 0;
  }
}

void VRCategoryListPanel::PathIndex::Insert(std::uint64_t hash, std::size_t length, std::int32_t index) {
  // Every entry goes in, duplicates too: along a probe chain the earlier
  // entry comes first, so a path found twice gives the first one, as the
  // model's own search does.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].hash != 0) at = (at + 1) & mask;
  slots_[at] = {hash, index, static_cast<std::uint32_t>(length)};
  if (index >= 0 && static_cast<std::size_t>(index) < byEntry_.size()) {
    Entry& entry = byEntry_[static_cast<std::size_t>(index)];
    entry.hash = hash;
    entry.length = static_cast<std::uint32_t>(length);
  }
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
  // Each entry under the hash of its full path, made as the clip list
  // controller makes the paths of the clips it asks thumbnails for.
  const std::u16string& folder = appModel_->FolderSelectPath;
  std::u16string path;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const MediaFileInfo& entry = list[i];
    path.assign(folder).push_back(u'/');
    if (!entry.subFolder.empty()) path.append(entry.subFolder).push_back(u'/');
    path.append(entry.fileName);
    index.Insert(VRClipPathHash(path), path.size(), static_cast<std::int32_t>(i));
  }
  nextThumbnail_[kind] = 0;
}

void VRCategoryListPanel::RebuildPathIndex() {
  for (std::int32_t kind = 0; kind < 2; ++kind) {
    pathIndex_[kind].byEntry_.clear();  // a new list: no results yet
    IndexPaths(kind);
  }
}

// Inlined into both entries; the search for an entry that moved is kept
// apart, so that a record that names its entry runs straight through.
[[gnu::always_inline]] inline void VRCategoryListPanel::TakeThumbnail(const std::u16string& path, std::int32_t value,
                                                               std::uint64_t hash, std::int32_t guess) {
  // An empty path names no list.
  const std::int32_t kind = ListOfExtension(path);
  if (kind < 0 || m_pCategorizeListModel == nullptr || appModel_ == nullptr) return;
  const std::size_t count =
      (kind == kVRMovieList ? m_pCategorizeListModel->listMP4 : m_pCategorizeListModel->listJPEG).size();
  // The index follows every change of the list. The entry the clip had
  // when its thumbnail was asked for is tried first; without one, the entry
  // after the last one found (the thread often works through the list in
  // order).
  PathIndex& index = pathIndex_[kind];
  if (guess < 0) guess = nextThumbnail_[kind];
  std::int32_t i = guess;
  if (!index.EntryIs(guess, hash, path.size()) || static_cast<std::size_t>(guess) >= count) [[unlikely]]
    i = FindThumbnailEntry(kind, count, path, hash);
  if (i != -1) {
    index.byEntry_[static_cast<std::size_t>(i)].state = value;
    nextThumbnail_[kind] = i + 1;
  }
  // A burst of thumbnails between two paints asks for one repaint; the
  // paint reads every entry's state as it stands then.
  if (!cellRepaintAsked_) {
    cellRepaintAsked_ = true;
    m_cellView->update();
  }
}

void VRCategoryListPanel::HandleThumbnailCreated(const std::u16string& path, std::int32_t value) {
  TakeThumbnail(path, value, VRClipPathHash(path), -1);
}

void VRCategoryListPanel::HandleThumbnailRecord(const VRThumbnailCreatedRecord& record) {
  const std::uint64_t hash = record.pathHash != 0 ? record.pathHash : VRClipPathHash(record.path);
  TakeThumbnail(record.path, static_cast<std::int32_t>(record.key), hash, record.listIndex);
}

[[gnu::noinline]] std::int32_t VRCategoryListPanel::FindThumbnailEntry(std::int32_t kind, std::size_t count, const std::u16string& path,
                                                     std::uint64_t hash) {
  std::int32_t i = pathIndex_[kind].Find(hash, path.size());
  if (static_cast<std::size_t>(i) < count) return i;
  // A list changed in place without a notice: the model's search tells
  // whether the clip is there, and the index follows the list.
  i = m_pCategorizeListModel->findFullFileName(path, kind);
  if (i == -1) return -1;
  IndexPaths(kind);
  return static_cast<std::size_t>(i) < pathIndex_[kind].byEntry_.size() ? i : -1;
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
