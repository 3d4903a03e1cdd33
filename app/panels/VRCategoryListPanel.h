#pragma once
// The clip list pane: the clips of the working folder that belong to the
// working mode, in the 2D or the 3D category, shown as a thumbnail grid
// (BaseCellView, whose cells the clip list controller makes as the grid's
// delegate) or as a two-column list (BaseListView) with three small icons a
// row. A header band carries the title and four tabs: thumbnail / list view
// and 2D / 3D category. The pane follows the application, clip list and
// settings models, turns mouse and key input of the list into the model's
// selection, watches the working folder, and shows thumbnails and
// stabilisation statuses as they arrive. Main thread only.
//
// Controls carry their dialog ids (SetControlId), so handlers and tests
// find them by number.
#include "app/clips/VRFileSystemWatcher.h"
#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "app/panels/PaneModelMessages.h"
#include "app/ui/BaseButton.h"

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AppModel;
class BaseCellView;
class BaseListView;
class CategorizeListModel;
class CDlgScrollable;
class CUICellViewDelegateIF;
class QAction;
class QLabel;
class QMenu;
class SettingModel;
class VRClipListPanel;
struct MediaFileInfo;
struct VRLoadingStatusRecord;

// Control ids of the pane.
enum VRCategoryListId : std::int32_t {
  kVRIdClipHeaderBack = 1201,
  kVRIdClipList = 1242,
  kVRIdClipTitle = 9300,
  kVRIdTabThumbnail = 9751,
  kVRIdTabList = 9752,
  kVRIdClipCells = 9753,
  kVRIdTabFormat2D = 9937,
  kVRIdTabFormat3D = 9939,
  kVRIdClipWatcher = 141,
  kVRIdExportFromMenu = 1503,
};

// What the pane asks of the clip list controller and, for the side-cars,
// of the application controller. The program's is made over the process's
// controllers at bind; tests hand in a recording one.
class VRClipListPaneControl {
 public:
  virtual ~VRClipListPaneControl() = default;
  virtual void handleFileSelect(std::int32_t index, bool keep) = 0;
  virtual void LoadSelectedClipSettings(std::int32_t index, bool store) = 0;
  // The settings of the selection saved before the category switches.
  virtual void CommitSelectionSettings() = 0;
  virtual void ShowListsOfFormat(bool twoD) = 0;
  virtual bool RebuildClipArray() = 0;
  virtual void HandleFolderChanged(std::vector<VRFileSystemChange>& changes) = 0;
  // The changes made while several clips were selected, into their
  // side-cars.
  virtual void ApplySettingChangesToClips(const std::vector<std::int32_t>& indices) = 0;
  // The grid's delegate; empty when there is none.
  virtual std::shared_ptr<CUICellViewDelegateIF> CellDelegate() = 0;
  // The pane's views as the controller reaches them (null: none).
  virtual void SetPanel(VRClipListPanel* panel) = 0;
};

// The program's control over the application controller and its clip list
// controller; null when the application has no clip list controller.
std::shared_ptr<VRClipListPaneControl> VRMakeProgramClipListPaneControl(VRAppControl* control);

// The neighbours the pane reaches besides the controllers. Each unset
// operation does nothing (a query answers false or empty); the program's
// are found at bind (VRCategoryListPanel::ProgramSides).
struct VRCategoryListSides {
  // The movie view: its still dropped; its empty picture; its two caption
  // labels shown or hidden.
  std::function<void()> clearPicture;
  std::function<void()> showEmptyMovieView;
  std::function<void(bool shown)> showMovieCaptions;
  // The view-control bar's time texts reset.
  std::function<void()> resetTimeText;
  // The settings pane's export action (its export button).
  std::function<void()> runExport;
  // The settings content of the settings pane; null when there is none.
  std::function<CDlgScrollable*()> settingsContent;
  // A numbered message box; its answer.
  std::function<int(int)> showMessage;
  // The clip the stabilisation parameter queue works on; empty when none.
  std::function<std::u16string()> currentStabFile;
  // The clip can be stabilised in mode 2 or 3; parameters exist for it in
  // the mode.
  std::function<bool(const std::u16string&)> isStabCompatible;
  std::function<bool(const std::u16string&, std::int32_t)> hasStabParams;
  // Ctrl and Shift as the keyboard holds them now.
  std::function<Qt::KeyboardModifiers()> keyboardModifiers;
  // Runs the context menu at the cursor; the chosen action or null.
  std::function<QAction*(QMenu&)> execMenu;
};

class VRCategoryListPanel : public QWidget,
                            public BaseViewModel,
                            public VRCategoryListPaneIF,
                            public VRFocusCyclePaneIF,
                            public PaneModelWindow,
                            private VRButtonTooltipOwner {
 public:
  // Builds the controls, the watcher and the first set-up (layout, icons,
  // tab images); binding comes later.
  explicit VRCategoryListPanel(QWidget* parent = nullptr);
  ~VRCategoryListPanel() override;

  // ---- binding
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  void BindModels(AppModel* appModel, std::shared_ptr<VRClipListPaneControl> control, VRCategoryListSides sides);
  void UnbindModels();
  // The program's sides over the application controller and the panes of
  // this pane's main window.
  VRCategoryListSides ProgramSides(VRAppControl* control);
  // The neighbours in use; the main frame fills in what it alone knows
  // (the movie view's operations) after making the pane.
  VRCategoryListSides& Sides() { return sides_; }

  // ---- structure and layout
  void SetupListView();
  void LayoutControls();
  void SwitchViewMode(std::int32_t mode);
  void OnBnClickedThumbnailView();
  void OnBnClickedListView();
  void OnBnClickedFormat2D();
  void OnBnClickedFormat3D();
  void OnHeaderBeginTrack();
  void OnHeaderItemChanged();
  // The tooltip of a control: empty for any but the four tabs; at most 79
  // units.
  std::u16string ToolTipTextFor(std::int32_t id) const;

  // ---- contents
  void OnDataModelChanged(const ModelDataRecord* record);
  // The list is read only; the callers pass their own copy of the model's.
  void UpdateCategorizeList(const std::vector<MediaFileInfo>& list);
  void ReloadThumbnailCells(const std::vector<MediaFileInfo>& list);
  void ClearThumbnailSelection();
  void HandleVideoMode2D();
  void HandleVideoMode3D();

  // ---- selection and keys
  void SelectListRow(std::int32_t row);
  void SelectAllRows();
  void FinishSelection();
  void SelectInitialEntry(std::int32_t index) override;
  void OnListClick(std::int32_t row);
  void OnListRightClick(std::int32_t row);
  // A key press or release of the pane or its views, before the view sees
  // it; true when it was consumed.
  bool PreTranslateKey(QWidget* target, QKeyEvent* event);

  // ---- events
  void OnFileSystemChanged(const std::vector<VRFileSystemChange>& changes);
  void HandleThumbnailCreated(const std::u16string& path, std::int32_t value) override;
  // The thumbnail thread's record: its list index and path hash find the
  // entry without hashing the path again.
  void HandleThumbnailRecord(const VRThumbnailCreatedRecord& record) override;
  void OnStabStatusChanged(std::unique_ptr<VRLoadingStatusRecord> record);
  void HandleStabParamGenerated(const VRMainWindowRecord& record) override;
  void HandleStabParam(std::int32_t code, std::int32_t value);
  void OnBlurStateChanged(bool on);
  void OnContextMenu();
  bool OnUpdateExportFromMenu();
  void OnExportFromMenu();
  void SetKeysLocked(bool locked) override;
  std::vector<QWidget*> FocusCycleControls() override;

  // ---- inspection
  QWidget* Control(std::int32_t id) const;
  BaseCellView* CellView() const { return m_cellView; }
  BaseListView* ListView() const { return m_listView; }
  BaseButton* Tab(std::int32_t id) const;
  VRFileSystemWatcher* Watcher() const { return m_pWatcher; }
  bool IsInitialized() const { return m_bInitialized; }
  bool HeaderTracking() const { return m_bHeaderTracking; }
  bool Message53Shown() const { return m_bMessage53Shown; }
  bool ListClickHit() const { return m_bListClickHit; }
  std::int32_t ContextExportEnabled() const { return m_nContextExportEnabled; }
  std::int32_t LastIndex() const { return m_nLastIndex; }
  bool SelectionChanged() const { return m_bSelectionChanged; }
  const std::vector<int>& StoredColumnWidths() const { return m_storedWidths; }
  // The thumbnail result noted for an entry of the movie (0) or still (1)
  // list; 0 until one arrived.
  std::int32_t ThumbnailState(std::int32_t kind, std::int32_t index) const;
  const QFont& PaneFont() const { return m_font; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::u16string TooltipTextFor(const QWidget* button) override;
  void CreateControls();
  void DoDataExchange();
  void OnSize(int cx, int cy);
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;
  // The shown list of the working mode (null in any other mode) and its n.
  const std::vector<MediaFileInfo>* ShownList() const;
  std::int32_t ShownCount() const;
  std::int32_t Mode() const;
  // Selection building blocks.
  void Add(std::int32_t row);
  void Clear();
  void ClearListSelectedRows();
  bool InSelection(std::int32_t row) const;
  void ReadKeyState();
  void SetColumnWidth(int column, int width);
  void Message53Rule(const std::vector<MediaFileInfo>& list);
  void RefillForList(const std::vector<MediaFileInfo>& list);
  void OnFormatChanged(bool twoD);
  void RebuildPathIndex();
  void IndexPaths(std::int32_t kind);
  // The thumbnail result for the clip at `path` (whose VRClipPathHash is
  // `hash`), trying the entry at `guess` first. Defined, and inlined, where
  // the two entries above are.
  inline void TakeThumbnail(const std::u16string& path, std::int32_t value, std::uint64_t hash, std::int32_t guess);
  // The entry of the list `kind` (of `count` entries) at `path` when the
  // guess missed; -1 for none.
  std::int32_t FindThumbnailEntry(std::int32_t kind, std::size_t count, const std::u16string& path,
                                  std::uint64_t hash);
  void SetStabStatus(const std::u16string& path, std::int32_t value);
  std::int32_t StabModeOfSideCar(const MediaFileInfo& record, const std::u16string& path) const;
  void Trace(const char* text) const;

  // The controls, in the order of the form.
  BaseButton* m_btnThumbnailView = nullptr;
  BaseButton* m_btnListView = nullptr;
  BaseCellView* m_cellView = nullptr;
  BaseListView* m_listView = nullptr;
  QWidget* m_stcHeaderBack = nullptr;
  QLabel* m_stcTitle = nullptr;
  QFont m_font;
  AppModel* appModel_ = nullptr;
  CategorizeListModel* m_pCategorizeListModel = nullptr;
  SettingModel* m_pSettingModel = nullptr;
  std::shared_ptr<VRClipListPaneControl> m_pController;
  VRCategoryListSides sides_;
  VRFileSystemWatcher* m_pWatcher = nullptr;
  bool m_bInitialized = false;
  std::int32_t m_nLastIndex = -1;
  bool m_bCtrlDown = false;
  bool m_bShiftDown = false;
  bool m_bUpDown = false;
  bool m_bDownDown = false;
  bool m_bSelectionChanged = false;
  bool m_bInRightClick = false;
  bool m_bHeaderTracking = false;
  bool m_bMessage53Shown = false;
  BaseButton* m_btnFormat2D = nullptr;
  BaseButton* m_btnFormat3D = nullptr;

  // What the Qt side needs besides the form's members.
  std::unique_ptr<VRClipListPanel> views_;
  std::shared_ptr<CUICellViewDelegateIF> delegate_;
  // Arrow keys held, from the key events (the selection steps read them).
  bool upHeld_ = false;
  bool downHeld_ = false;
  // The last press in the list view hit a row (cleared with the cell
  // view's flag).
  bool m_bListClickHit = false;
  std::int32_t m_nContextExportEnabled = 0;
  std::vector<int> m_storedWidths;
  // Full path -> index of the movie and still lists, made anew whenever a
  // list or the working folder changes: an open-addressed table of 16-byte
  // slots (the path's whole 64-bit VRClipPathHash, its length and the
  // entry's index), small enough to stay in the cache, so that an event
  // reads one slot and no entry of the list. Two paths of a list with the
  // same hash and length would need a 64-bit collision. Beside it, in list
  // order, each entry's hash and length with its thumbnail result, so that
  // an event that names its entry reads and writes one place.
  struct PathIndex {
    struct Slot {
      std::uint64_t hash = 0;  // 0: free (no path hashes to 0)
      std::int32_t index = -1;
      std::uint32_t length = 0;
    };
    struct Entry {
      std::uint64_t hash = 0;
      std::uint32_t length = 0;
      std::int32_t state = 0;  // the thumbnail result, 0 until one arrived
    };
    std::vector<Slot> slots_;
    std::vector<Entry> byEntry_;
    // An empty table for `entries` entries; the results stay by position.
    void Reset(std::size_t entries);
    void Insert(std::uint64_t hash, std::size_t length, std::int32_t index);
    // The entry at `index` has that hash and length.
    bool EntryIs(std::int32_t index, std::uint64_t hash, std::size_t length) const {
      if (index < 0 || static_cast<std::size_t>(index) >= byEntry_.size()) return false;
      const Entry& entry = byEntry_[static_cast<std::size_t>(index)];
      return entry.hash == hash && entry.length == length;
    }
    // The first index entered under the hash and length (a path listed
    // twice gives its first entry); -1 for none.
    std::int32_t Find(std::uint64_t hash, std::size_t length) const {
      if (slots_.empty()) return -1;
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.hash == 0) return -1;
        if (slot.hash == hash && slot.length == length) return slot.index;
      }
    }
  };
  PathIndex pathIndex_[2];
  // The entry after the last thumbnail found, tried before the table when
  // an event brings no list index.
  std::int32_t nextThumbnail_[2] = {0, 0};
  // A repaint of the grid was asked for and its paint has not begun yet:
  // further thumbnails until then ride on the same repaint.
  bool cellRepaintAsked_ = false;
};

// The pane for the main frame's factory: made in `parent` and bound to the
// controller when there is one.
QWidget* VRMakeCategoryListPanel(VRAppControl* control, QWidget* parent);

// The settings content among the widgets of a window; null when it has none.
CDlgScrollable* FindSettingsContent(QWidget* window);
