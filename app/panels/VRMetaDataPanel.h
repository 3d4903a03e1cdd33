#pragma once
// The pane under the clip list that shows the metadata of the current clip
// as a two-column list: property names (by working mode, from the metadata
// model) on the left, the model's display values on the right. The pane
// lays out its title bar and list, fills the rows, sizes the value column
// and, as a side duty, counts a few properties of each clip whose metadata
// arrives for the usage survey. Main thread only.
#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "app/panels/PaneModelMessages.h"
#include "platform/ui/MessagePoster.h"

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AppModel;
class BaseListView;
class CategorizeListModel;
class CollectionModel;
class MetaDataModel;
class QLabel;
struct MediaFileInfo;
struct ModelDataRecord;
struct VRMetaDataController;

// Control ids of the pane.
enum VRMetaDataControlId : std::int32_t {
  kVRIdMetaTitleBar = 1203,
  kVRIdMetaList = 1208,
  kVRIdMetaTitle = 9301,
};

// The survey counters a clip's record raises; nothing when the country is
// the one the survey is off in. Reads the entries by key and skips a
// counter whose entry is missing or unreadable. `videoMode` says whether
// the codec counters apply.
void VRCountClipForSurvey(const MediaFileInfo& clip, bool videoMode, const std::u16string& surveyCountry,
                          CollectionModel& counters);

// A column width as the list takes it: never below 0, at most the largest
// 16-bit width.
int VRListColumnWidth(long long width);

class VRMetaDataPanel : public QWidget, public BaseViewModel, public VRMetaDataPaneIF, public PaneModelWindow {
 public:
  explicit VRMetaDataPanel(QWidget* parent = nullptr);
  ~VRMetaDataPanel() override;

  // ---- binding
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  void BindModels(VRAppControl* control);
  void UnbindModels();

  // ---- layout
  void SetLayout();
  void LayoutControls();

  // ---- model messages
  int onModelDataChanged(const ModelDataRecord* record);
  void FillPropertyNames(const std::vector<std::u16string>& names);
  void FillPropertyValues(const std::vector<std::u16string>& values);
  void CountClipForSurvey();

  // ---- column widths
  void AdjustColumnWidths();
  void OnHeaderBeginTrack();
  void OnHeaderItemChanged();

  // The main frame's refresh: the values go, the names stay.
  void ResetMetaDataList() override;

  // ---- inspection
  BaseListView* List() const { return m_listMetaData; }
  QWidget* TitleBar() const { return m_stTitleBar; }
  QLabel* Title() const { return m_stTitle; }
  bool IsInitialized() const { return m_bInitialized; }
  bool IsHeaderTracked() const { return m_bHeaderTracked; }
  const QFont& PaneFont() const { return m_font; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DoDataExchange();
  bool HasVerticalScrollBar() const;
  // The value column sized to its header title and its texts, and at least
  // to the list's right edge.
  void AutoSizeValueColumn();
  void SetStoredWidths(int first, int second);
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;

  BaseListView* m_listMetaData = nullptr;
  VRMetaDataController* m_pMetaDataController = nullptr;
  MetaDataModel* m_pMetaDataModel = nullptr;
  CategorizeListModel* m_pCategorizeListModel = nullptr;
  VRAppControl* control_ = nullptr;
  QWidget* m_stTitleBar = nullptr;
  QLabel* m_stTitle = nullptr;
  QFont m_font;
  bool m_bInitialized = false;
  bool m_bHeaderTracked = false;
};

// The pane as the main frame's pane factory makes it ("MetaDataPanel"):
// bound to the control's models when one is given.
QWidget* VRMakeMetaDataPanel(const VRPaneContext& context);
