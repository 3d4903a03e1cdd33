#pragma once
// The strip across the top of the main window: the two working-mode
// buttons (image, then video) at the left, the equirectangular check box
// with its label in the middle, and the two buttons that choose the page
// of the settings content (video page, then development page) at the
// right. Clicks become controller calls and model changes; the looks and
// the enabling of the five controls follow the model notifications of the
// application, settings, view and clip list models. Main thread only.
//
// Controls carry their dialog ids (SetControlId), so handlers and tests
// find them by number.
#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "app/panels/PaneModelMessages.h"
#include "app/ui/BaseButton.h"
#include "platform/ui/MessagePoster.h"

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class AppModel;
class CategorizeListModel;
class HeaderModel;
class VRBaseLabel;
struct MediaFileInfo;
struct ModelDataRecord;
struct VRHeaderController;
struct VRMenuController;
struct VRSettingController;

// Control ids of the header.
enum VRHeaderControlId : std::int32_t {
  kVRIdHeaderEquirectangular = 1238,
  kVRIdHeaderVideoMode = 1240,
  kVRIdHeaderImageMode = 1241,
  kVRIdHeaderEquirectangularLabel = 9312,
  kVRIdHeaderDevelopmentPage = 9507,
  kVRIdHeaderVideoPage = 9508,
};

// A header button whose selected flag the owner sets: the switch buttons
// draw their caption brighter while it is set. Setting it to what it is
// changes nothing and repaints nothing.
class VRHeaderSwitchButton final : public VRSwitchButton {
 public:
  using VRSwitchButton::VRSwitchButton;
  void SetSelectedFlag(bool on);
  bool SelectedFlag() const { return latched_; }
  // Times the button asked to be repainted because its key or flag changed.
  int LookChanges() const { return lookChanges_; }
  void SetImageKey(std::uint32_t key);

 private:
  int lookChanges_ = 0;
};

// The check box: an image button whose key 1 shows the checked box.
class VRHeaderCheckButton final : public BaseButton {
 public:
  using BaseButton::BaseButton;
  void SetSelectedFlag(bool on);
  bool SelectedFlag() const { return latched_; }
  void SetImageKey(std::uint32_t key);
};

class VRHeaderPanel : public QWidget, public BaseViewModel, public VRFocusCyclePaneIF, public PaneModelWindow {
 public:
  // Builds the controls, takes the header's first height, lays out and
  // sets up; the page buttons start disabled.
  explicit VRHeaderPanel(QWidget* parent = nullptr);
  ~VRHeaderPanel() override;

  // ---- binding
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  void BindModels(VRAppControl* control);
  void UnbindModels();

  // ---- layout and set-up
  void LayoutControls();
  void InitControls();

  // ---- commands
  void OnBnClickedVideoMode();
  void OnBnClickedImageMode();
  void OnBnClickedDevelopmentPage();
  void OnBnClickedVideoPage();
  void OnBnClickedEquirectangular();

  // ---- model messages
  void OnDataModelChanged(const ModelDataRecord* record);
  void HandleVideoModeSelected();
  void HandleImageModeSelected();
  void UpdatePageButtons(bool enable, bool raw);
  void UpdateEquirectangularCheck();
  void ShowEquirectangularCheck(bool on);

  std::vector<QWidget*> FocusCycleControls() override;

  // ---- inspection
  QWidget* Control(std::int32_t id) const;
  bool IsInitialized() const { return m_bInitialized; }
  const QFont& HeaderFont() const { return m_font; }
  // The height the header asks of its splitter: 40 units.
  QSize sizeHint() const override;

  VRHeaderSwitchButton* m_btnVideoMode = nullptr;
  VRHeaderSwitchButton* m_btnImageMode = nullptr;
  VRHeaderSwitchButton* m_btnDevelopmentPage = nullptr;
  VRHeaderSwitchButton* m_btnVideoPage = nullptr;
  VRHeaderCheckButton* m_chkEquirectangular = nullptr;
  VRBaseLabel* m_lblEquirectangular = nullptr;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void DoDataExchange();
  // The clip at fileSelectedIndex of the working mode's list; an empty
  // record when nothing is selected or nothing is bound.
  MediaFileInfo CurrentClip() const;
  bool CurrentClipIsRaw() const;
  void SetSettingMode(std::int32_t mode);
  void SetCheckEnabled(bool on);
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;

  VRAppControl* control_ = nullptr;
  VRMenuController* m_pMenuController = nullptr;
  VRHeaderController* m_pHeaderController = nullptr;
  HeaderModel* m_pHeaderModel = nullptr;
  CategorizeListModel* m_pCategorizeListModel = nullptr;
  QFont m_font;
  bool m_fontMade = false;
  bool m_bInitialized = false;
};

// The header as the main frame's pane factory makes it ("HeaderPanel"):
// bound to the control's models when one is given.
QWidget* VRMakeHeaderPanel(const VRPaneContext& context);
