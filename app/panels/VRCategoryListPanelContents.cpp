// The clip list pane's contents: how both views are filled from a list of
// clips, and how the pane follows the model messages (working mode, folder,
// category, lists, selected index, the clip waiting to be loaded, view
// mode).
#include "app/panels/VRCategoryListPanel.h"

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRClipThumbnailCell.h"
#include "app/foundation/CUStringWin.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/panels/CDlgScrollable.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "platform/ui/Dpi.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

int T(double v) { return static_cast<int>(v); }
double Sx() { return hlx::ui::Dpi()->HorizontalFactor(); }

void ShowControl(CDlgScrollable& content, std::int32_t id, bool shown) {
  if (QWidget* w = content.Control(id)) w->setVisible(shown);
}
void DisableControl(CDlgScrollable& content, std::int32_t id) {
  if (QWidget* w = content.Control(id)) w->setEnabled(false);
}
// The key is set just when it differs, so a repeated format change makes no needless SetImageState
// call. An id without a control of that type is skipped.
void SetButtonKey(CDlgScrollable& content, std::int32_t id, std::uint32_t key) {
  if (auto* b = content.ControlAs<BaseButton>(id))
    if (b->ImageState() != key) b->SetImageState(key);
}

}  // namespace

std::int32_t VRCategoryListPanel::Mode() const { return appModel_ ? appModel_->CurrentMode : -1; }

// This points into the model and is no copy. A caller that goes on to change the model's lists
// must copy the entries first, as OnFormatChanged does. Null means no model, or a mode that is
// neither video nor image.
const std::vector<MediaFileInfo>* VRCategoryListPanel::ShownList() const {
  if (m_pCategorizeListModel == nullptr) return nullptr;
  const std::int32_t mode = Mode();
  if (mode == kVRVideoMode) return &m_pCategorizeListModel->listMP4;
  if (mode == kVRImageMode) return &m_pCategorizeListModel->listJPEG;
  return nullptr;
}

// No list counts as an empty one, so callers need no null test of their own.
std::int32_t VRCategoryListPanel::ShownCount() const {
  const std::vector<MediaFileInfo>* shown = ShownList();
  return shown ? static_cast<std::int32_t>(shown->size()) : 0;
}

// This drops the highlight in the list view alone; the model's selection stays. Clear() resets
// both together.
void VRCategoryListPanel::ClearListSelectedRows() {
  m_listView->selectedRows.clear();
  m_listView->viewport()->update();
}

// Fills the list view with one row per entry and, in the video and image modes, one key in each of
// three arrays that run parallel to the rows. OnStabStatusChanged writes its status by row number,
// so row i and key i must stay together. The names come from the argument, the keys from the
// model's shown list.
void VRCategoryListPanel::UpdateCategorizeList(const std::vector<MediaFileInfo>& list) {
  m_listView->vrStatusKeys.clear();
  m_listView->fileTypeKeys.clear();
  m_listView->lensTypeKeys.clear();
  if (QAbstractItemModel* rows = m_listView->model()) rows->removeRows(0, rows->rowCount());
  // Painting is held off while the rows go in one by one. Nothing may return before updates are
  // switched on again below, or the view would stay frozen.
  m_listView->setUpdatesEnabled(false);
  const std::int32_t mode = Mode();
  const std::vector<MediaFileInfo>* shown = ShownList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    m_listView->InserRow({list[i].fileName, std::u16string()});
    // In another mode the rows carry names only and the key arrays stay empty.
    if (mode != kVRVideoMode && mode != kVRImageMode) continue;
    static const MediaFileInfo kEmpty;
    // An entry the shown list lacks gets the keys of an empty record; skipping it would shift the
    // keys of all later rows by one.
    const MediaFileInfo* entry = &kEmpty;
    if (shown != nullptr && i < shown->size())
      entry = &(*shown)[i];
    else
      DebugPrint("VRCategoryListPanel::UpdateCategorizeList: entry %zu is not in the shown list\n", i);
    m_listView->vrStatusKeys.push_back(entry->stabStatus);
    m_listView->fileTypeKeys.push_back(entry->kind);
    m_listView->lensTypeKeys.push_back(entry->clipCategory);
  }
  m_listView->setUpdatesEnabled(true);
  // The old row number means nothing in the new list.
  m_nLastIndex = -1;
  // Both path indexes are made anew and their thumbnail states dropped, so a thumbnail that
  // finishes from now on is filed under its new entry number.
  RebuildPathIndex();
  if (sides_.clearPicture) sides_.clearPicture();
  if (sides_.resetTimeText) sides_.resetTimeText();
  if (appModel_ != nullptr && m_listView->ColumnCount() >= 2) {
    // The remembered pane width; before the first close there is none
    // (0), and the pane's own width stands in for it.
    const int remembered = appModel_->settings.CategorizeListPaneWidth;
    const int a = remembered > 0 ? remembered : width();
    const int c0 = m_listView->columnWidth(0);
    const int bar = m_listView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_listView);
    // The second column takes what the first leaves. With a pane width of 400, a first column of
    // 150 and a bar of 17, it gets 233 while the scroll bar shows and 250 without it.
    SetColumnWidth(1, m_listView->verticalScrollBar()->isVisible() ? a - bar - c0 : a - c0);
  }
  // A request that is served once. Removing the rows lost their highlight, so it is put back from
  // the model's selection. The flag is cleared before the notice goes out, and the branch for it
  // in OnDataModelChanged only traces, so no second fill starts.
  if (m_pCategorizeListModel != nullptr && m_pCategorizeListModel->ReDrawSelectedFiles) {
    ClearListSelectedRows();
    for (std::int32_t index : m_pCategorizeListModel->selection) m_listView->AddSelectedRow(index);
    m_pCategorizeListModel->ReDrawSelectedFiles = false;
    m_pCategorizeListModel->NotifyDataChanged(&m_pCategorizeListModel->ReDrawSelectedFiles);
  }
  m_listView->viewport()->update();
}

// An empty list leaves the prototype cell and the spacing as they are, but the grid is still
// reloaded so that it follows the empty list.
void VRCategoryListPanel::ReloadThumbnailCells(const std::vector<MediaFileInfo>& list) {
  if (!list.empty()) {
    // The grid measures with its prototype cell; one made before serves
    // again with the new title (a new cell would decode its icons anew).
    CUICellViewInternal& current = *m_cellView->Engine();
    std::shared_ptr<VRClipThumbnailCell> cell = std::dynamic_pointer_cast<VRClipThumbnailCell>(current.templateCell);
    // The cast gives null both for no prototype and for one of another type; either way a new cell
    // is made.
    if (!cell) cell = VRClipThumbnailCell::Create();
    if (cell) {
      cell->SetName(CUStringWin::CreateWithText(list.back().fileName));
      CUICellViewInternal& engine = *m_cellView->Engine();
      engine.templateCell = cell;
      m_cellView->backgroundColour = QColor(64, 64, 64);
      // The product is cut to whole pixels: a factor of 1.5 gives 6, and 1.1 gives 4, from 4.4.
      const int inset = T(4 * Sx());
      engine.leftInset = engine.topInset = engine.rightInset = engine.bottomInset = inset;
      engine.columnSpacing = engine.rowSpacing = inset;
    }
  }
  m_cellView->ReloadData();
}

// Touches the grid only. The model's selection and the list view's highlight are reset separately
// by the callers.
void VRCategoryListPanel::ClearThumbnailSelection() {
  m_cellView->SetCurrentIndex(-1);
  m_cellView->SetSelectedIndexes(CUMutableIndexSet::Create());
}

// Shows message 53 for a list that has entries while the 2D format is on. The flag then blocks
// repeats, and it is set even when no showMessage hook is there.
void VRCategoryListPanel::Message53Rule(const std::vector<MediaFileInfo>& list) {
  if (m_bMessage53Shown || m_pCategorizeListModel == nullptr || !m_pCategorizeListModel->Is2DFormat || list.empty())
    return;
  if (sides_.showMessage) sides_.showMessage(53);
  m_bMessage53Shown = true;
}

// The caller must have checked the model, which is used here without a test. It must also pass a
// copy of the list, since the steps below change the model while the entries are still being read.
void VRCategoryListPanel::RefillForList(const std::vector<MediaFileInfo>& list) {
  ClearListSelectedRows();
  ReloadThumbnailCells(list);
  UpdateCategorizeList(list);
  m_pCategorizeListModel->setFileSelectedIndex(-1);
  FinishSelection();
  Message53Rule(list);
}

// The record names the changed field by its address, so each branch compares it with the address
// of a model member. A field without a branch is ignored.
void VRCategoryListPanel::OnDataModelChanged(const ModelDataRecord* record) {
  if (record == nullptr || appModel_ == nullptr || m_pCategorizeListModel == nullptr) return;
  const void* m = record->member;
  AppModel& app = *appModel_;
  CategorizeListModel& lists = *m_pCategorizeListModel;
  if (m == &app.CurrentMode) {
    Trace("VRCategoryListPanel::OnDataModelChanged[CurrentMode]");
    // Copied before the selection is reset and the controller rebuilds its clips, so both views
    // are filled from one unchanging list.
    const std::vector<MediaFileInfo> list = app.CurrentMode == kVRImageMode ? lists.listJPEG : lists.listMP4;
    ClearListSelectedRows();
    lists.clearFileSelectedIndex();
    lists.setFileSelectedIndex(-1);
    if (m_pController) m_pController->RebuildClipArray();
    ReloadThumbnailCells(list);
    ClearThumbnailSelection();
    UpdateCategorizeList(list);
    Message53Rule(list);
  } else if (m == &app.FolderSelectPath) {
    Trace("VRCategoryListPanel::OnDataModelChanged[FolderSelectPath]");
    ClearListSelectedRows();
    lists.clearFileSelectedIndex();
    ClearThumbnailSelection();
    // The watch moves with the working folder, and so do the full paths
    // the thumbnails find their entries by.
    if (m_pWatcher) m_pWatcher->SetWorkingFolder(app.FolderSelectPath);
    // Unlike RebuildPathIndex, this keeps the thumbnail states already stored, because the entries
    // keep their numbers and only their paths change.
    IndexPaths(kVRMovieList);
    IndexPaths(kVRStillList);
  } else if (m == &lists.Is2DFormat) {
    Trace("VRCategoryListPanel::OnDataModelChanged[Is2DFormat]");
    OnFormatChanged(lists.Is2DFormat);
  } else if (m == &lists.listMP4) {
    Trace("VRCategoryListPanel::OnDataModelChanged[listMP4]");
    if (app.CurrentMode == kVRVideoMode) RefillForList(std::vector<MediaFileInfo>(lists.listMP4));
    else IndexPaths(kVRMovieList);  // not shown: its thumbnails still find their entries
  } else if (m == &lists.listJPEG) {
    Trace("VRCategoryListPanel::OnDataModelChanged[listJPEG]");
    if (app.CurrentMode == kVRImageMode) RefillForList(std::vector<MediaFileInfo>(lists.listJPEG));
    else IndexPaths(kVRStillList);
  } else if (m == &lists.fileSelectedIndex) {
    Trace("VRCategoryListPanel::OnDataModelChanged[fileSelectedIndex]");
    // Export follows the current clip: -1 means none, and both export flags go off.
    const bool none = lists.fileSelectedIndex == -1;
    lists.ExportEnabled = !none;
    m_nContextExportEnabled = none ? 0 : 1;
  } else if (m == &lists.ReDrawSelectedFiles) {
    Trace("VRCategoryListPanel::OnDataModelChanged[ReDrawSelectedFiles]");
  } else if (m == &lists.IndexWaitforLoading) {
    Trace("VRCategoryListPanel::OnDataModelChanged[IndexWaitforLoading]");
    const std::int32_t v = lists.IndexWaitforLoading;
    // The value -1 means that no clip waits. The reset below sends a notice for this same field,
    // and this test ends that second round.
    if (v != -1) {
      if (m_pController) m_pController->handleFileSelect(v, false);
      lists.ExportEnabled = true;
      m_nContextExportEnabled = 1;
      // Tested again because loading the clip may already have reset the field; then no further
      // notice is sent.
      if (lists.IndexWaitforLoading != -1) {
        lists.IndexWaitforLoading = -1;
        lists.NotifyDataChanged(&lists.IndexWaitforLoading);
      }
    }
  } else if (m == &lists.CategoryViewMode) {
    Trace("VRCategoryListPanel::OnDataModelChanged[CategoryViewMode]");
    SwitchViewMode(lists.CategoryViewMode);
  } else if (m_pSettingModel != nullptr && m == &m_pSettingModel->BlurState) {
    Trace("VRCategoryListPanel::OnDataModelChanged[BlurState]");
    OnBlurStateChanged(m_pSettingModel->BlurState);
  }
}

// Without the hook or its content nothing changes. A missing setting model counts as setting mode
// 0, the page on which the 2D controls are shown.
void VRCategoryListPanel::HandleVideoMode2D() {
  CDlgScrollable* content = sides_.settingsContent ? sides_.settingsContent() : nullptr;
  if (content == nullptr) return;
  CDlgScrollable& c = *content;
  const std::int32_t m = m_pSettingModel ? m_pSettingModel->SettingMode : 0;
  c.m_bIs2DFormat = true;
  // The format flag is set before the layout runs, and the visibilities come after it, so the
  // calls below have the last word.
  c.Layout();
  for (std::int32_t id : {1041, 1042}) {
    ShowControl(c, id, false);
    DisableControl(c, id);
  }
  // These two appear in place of 1041 and 1042, but only in setting mode 0, and they cannot be
  // operated.
  for (std::int32_t id : {9938, 9980}) {
    ShowControl(c, id, m == 0);
    DisableControl(c, id);
  }
  ShowControl(c, 1236, false);
  DisableControl(c, 1236);
  for (std::int32_t id : {9305, 9635, 9636}) ShowControl(c, id, m == 0);
  DisableControl(c, 9635);
  for (std::int32_t id : {9927, 9929, 9702, 1038, 1039}) DisableControl(c, id);
  SetButtonKey(c, 9938, 0);
  SetButtonKey(c, 9980, 1);
}

// Swaps back what the 2D variant showed and hid. 1041, 1042 and 1236 return in every setting mode,
// while 9305 depends on it.
void VRCategoryListPanel::HandleVideoMode3D() {
  CDlgScrollable* content = sides_.settingsContent ? sides_.settingsContent() : nullptr;
  if (content == nullptr) return;
  CDlgScrollable& c = *content;
  const std::int32_t m = m_pSettingModel ? m_pSettingModel->SettingMode : 0;
  c.m_bIs2DFormat = false;
  c.Layout();
  ShowControl(c, 9938, false);
  ShowControl(c, 9980, false);
  for (std::int32_t id : {1041, 1042, 1236}) ShowControl(c, id, true);
  // The check box's label comes back with it on the video page: the 2D
  // variant hid it on the other page, and with no clip selected no model
  // notification shows it again.
  ShowControl(c, 9305, m == 0);
  ShowControl(c, 9981, false);
}

// The order matters: the settings controls and format buttons come first, then the controller
// switches its lists, and only then are both views filled from the result.
void VRCategoryListPanel::OnFormatChanged(bool twoD) {
  CategorizeListModel& lists = *m_pCategorizeListModel;
  if (twoD) {
    HandleVideoMode2D();
    // Image state 0 marks the format in use and 1 the other, so the two buttons always hold
    // opposite states.
    if (m_btnFormat3D->ImageState() != 1) m_btnFormat3D->SetImageState(1);
    if (m_btnFormat2D->ImageState() != 0) m_btnFormat2D->SetImageState(0);
  } else {
    HandleVideoMode3D();
    if (m_btnFormat3D->ImageState() != 0) m_btnFormat3D->SetImageState(0);
    if (m_btnFormat2D->ImageState() != 1) m_btnFormat2D->SetImageState(1);
  }
  if (sides_.showMovieCaptions) sides_.showMovieCaptions(!twoD);
  if (m_pController) m_pController->ShowListsOfFormat(twoD);
  // Read only after ShowListsOfFormat, so that the views get the lists of the new format. The copy
  // below stays whole while the selection is reset.
  const std::vector<MediaFileInfo>* shown = ShownList();
  const std::vector<MediaFileInfo> list = shown ? *shown : std::vector<MediaFileInfo>();
  ClearListSelectedRows();
  lists.clearFileSelectedIndex();
  lists.setFileSelectedIndex(-1);
  ReloadThumbnailCells(list);
  ClearThumbnailSelection();
  UpdateCategorizeList(list);
}
