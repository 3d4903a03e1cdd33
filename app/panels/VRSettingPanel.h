#pragma once
// The settings pane of the main window: the scrollable settings content
// above, and in a strip at the bottom the export button, where every export
// starts. The button saves the selected clips' settings, brings the last
// export choices into the export model, classifies the selected clips by
// the export format of their side-cars, makes sure the export folder exists
// and runs the export dialog of the working mode (movie or still), the pane
// staying drawn under it. Its enabling follows the model notifications.
// Main thread only.
#include "app/panels/BaseTimer.h"
#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "app/panels/PaneModelMessages.h"
#include "platform/ui/MessagePoster.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppModel;
class BaseButton;
class QDialog;
class SettingModel;
class VRAppControl;
class VRSettingContent;
class VRUsageSurveyControl;
class VRAnalyzeClipMetaData;
struct MediaFileInfo;
struct VRSettingController;

// The selection kinds of the export dialogs: by the export formats found
// among the selected clips' side-cars.
inline constexpr int kVRSelectionVROnly = 0;
inline constexpr int kVRSelectionSideBySideOnly = 1;
inline constexpr int kVRSelectionMixed = 2;  // also: nothing selected
inline constexpr int kVRSelection2DTheaterOnly = 3;

// What one clip's side-car says: VR, side-by-side or 2D theater output.
enum class VRExportClass { kVR, kSideBySide, kTheater };
// The class of an export format text for a clip of that media type
// (1 raw movie, 2 MP4 movie, 3 still); no text, or one that does not fit
// the media type, is VR. Texts compare exactly, case included.
VRExportClass VRClassifyExportFormat(std::int32_t mediaType, const std::u16string* text);
// The export format text of a read side-car: "ExportFormat" when it holds a
// text, else the older "Export" when that does; false when neither does.
bool VRExportFormatTextOf(const VRAnalyzeClipMetaData& sideCar, std::u16string& text);
// The kind of a selection from the flags its clips set.
int VRSelectionKindOf(bool vr, bool sideBySide, bool theater);

class VRSettingPanel final : public QWidget,
                             public BaseViewModel,
                             public BaseTimer<VRSettingPanel>,
                             public VRSettingPaneIF,
                             public PaneModelWindow {
 public:
  static constexpr const char* kTimerOwnerName = "VRSettingPanel";
  static constexpr std::int32_t kExportButtonId = 9313;
  // The strip under the content and the button in it, in 96-dpi units.
  static constexpr int kStripHeight = 72;
  static constexpr int kButtonWidth = 230;
  static constexpr int kButtonHeight = 32;
  static constexpr int kButtonBottomGap = 20;

  // What the export button reaches outside the models; the program keeps
  // the defaults and tests put their own in place.
  struct ExportHooks {
    // The default export folder (empty while the Documents folder is
    // unknown).
    std::function<std::u16string()> defaultExportFolder;
    // Runs the dialog modally and deletes it (RunExportDialog).
    std::function<int(QDialog*)> runDialog;
    // The dialogs of the two working modes, bound to the controller; the
    // pane sets their selection kind.
    std::function<QDialog*(QWidget* parent, VRAppControl* control)> makeMovieDialog;
    std::function<QDialog*(QWidget* parent, VRAppControl* control)> makeStillDialog;
  };
  static ExportHooks DefaultExportHooks();
  void SetExportHooks(ExportHooks hooks) { hooks_ = std::move(hooks); }

  explicit VRSettingPanel(QWidget* parent = nullptr, ExportHooks hooks = DefaultExportHooks());
  ~VRSettingPanel() override;

  // BaseViewModel: the content first, then the pane's own controllers and
  // models.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;

  // VRSettingPaneIF.
  void OnBnClickedBtnPnExport() override;
  void EnableSettingControls(bool enabled) override;

  void LayoutControls();
  // The one handler of the model notifications; returns 0.
  int OnDataModelChanged(const ModelDataRecord* record);
  void OnTimer(std::uint32_t id);

  VRSettingContent* Content() const { return m_pContent; }
  BaseButton* ExportButton() const { return m_btnExport; }
  // The selection kind the last export computed.
  int LastSelectionKind() const { return lastSelectionKind_; }

  BaseButton* m_btnExport = nullptr;
  VRSettingContent* m_pContent = nullptr;
  QColor m_brBackground{56, 56, 56};
  QFont m_font;
  bool m_bInitialized = false;
  VRSettingController* m_pSettingController = nullptr;
  SettingModel* m_pSettingModel = nullptr;
  VRUsageSurveyControl* m_pUsageSurveyController = nullptr;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void DoDataExchange();
  void InitControls();
  int ClassifySelection(std::int32_t mode);
  void CheckExportFolder(const std::u16string& folder, const std::function<void(const std::u16string&)>& store);
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;
  std::vector<BaseModel*> ObservedModels() const;

  ExportHooks hooks_;
  VRAppControl* control_ = nullptr;
  AppModel* appModel_ = nullptr;
  int lastSelectionKind_ = -1;
};

// The pane for the main frame's factory ("SettingPanel"), made in the
// splitter; the frame binds it (AttachModels) with the other panes.
QWidget* MakeSettingPanel(const VRPaneContext& context);
// Registers MakeSettingPanel under "SettingPanel".
void RegisterSettingPanel();
