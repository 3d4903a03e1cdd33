#pragma once
// The view-control bar under the movie view: the time strip (current time,
// duration of the trimmed range), the position slider with the trim marks,
// the mute button and the volume slider, the transport row, and the row of
// trim, LUT, resize-menu and full-view buttons, with the mini map in the
// lower-right corner. It observes the view, application, clip list and
// settings models and keeps its controls in step with them; its commands go
// to the view controller and the process-wide player. Main thread only.
//
// Controls carry their dialog ids (SetControlId), so handlers and tests
// find them by number.
#include <QFont>
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/BaseTimer.h"
#include "app/panels/VRSettingControllerIF.h"
#include "app/panels/VRViewControlPlayer.h"
#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "app/shell/seams/VRPlayerControl.h"
#include "app/ui/BaseButton.h"
#include "app/ui/VRDropDownMenuButton.h"

class AppModel;
class CategorizeListModel;
class QLabel;
class ViewModel;
class VRMiniMap;
class VRSlider;
class VRTimeBackGround;
struct ModelDataRecord;
struct VRViewController;

namespace hlx::ui {
class Poster;
class WaitCursor;
}  // namespace hlx::ui

// Control ids of the bar.
enum VRViewControlId : std::int32_t {
  kVRIdTimeCenter = 1023,
  kVRIdTimeLeft = 1024,
  kVRIdTimeRight = 1026,
  kVRIdCurrentTime = 1027,
  kVRIdDuration = 1032,
  kVRIdPosition = 1209,
  kVRIdVolume = 1210,
  kVRIdMoveFront = 1211,
  kVRIdBackward = 1212,
  kVRIdPlay = 1213,
  kVRIdForward = 1215,
  kVRIdMoveEnd = 1216,
  kVRIdLut = 1219,
  kVRIdFullView = 1220,
  kVRIdMute = 1222,
  kVRIdResizeMenu = 1223,
  kVRIdIn = 1225,
  kVRIdOut = 1226,
};

// The end-of-clip check: window timer 1001, every 10 ms.
inline constexpr std::uint32_t kVREndOfClipTimer = 1001;
inline constexpr int kVREndOfClipPeriodMs = 10;
// Frame steps taken while a step's seek is under way: window timer 1002
// applies them as one seek once the clicks that came meanwhile are in.
inline constexpr std::uint32_t kVRStepSeekTimer = 1002;

// What the bar asks of the player beyond the seam, the still service and
// the movie view; an unset operation does nothing.
struct VRViewControlSides {
  std::function<void(int flag)> closeMovie;
  std::function<void(bool fit)> repaintImage;
  std::function<void()> terminateRenderImage;
  std::function<void(int)> clearPicture;
};

// Loads `path` into `target` at the screen's factors: T(w * sx) x T(h * sy)
// pixels, smoothly scaled, premultiplied ARGB. A file that cannot be loaded
// (or a size of 0) leaves the target empty. Returns the target.
QImage& LoadScaledImage(QImage& target, const std::u16string& path);

class VRViewControlPanel : public QWidget,
                           public VRDropDownMenuButtonDelegate,
                           public BaseViewModel,
                           public BaseTimer<VRViewControlPanel>,
                           public VRMovieViewWindow,
                           public VRViewControlPaneIF,
                           public VRFocusCyclePaneIF,
                           private VRButtonTooltipOwner {
 public:
  static constexpr const char* kTimerOwnerName = "VRViewControlPanel";

  // Builds, lays out and sets up the controls, then disables them all.
  explicit VRViewControlPanel(QWidget* parent = nullptr);
  ~VRViewControlPanel() override;

  // ---- binding
  // The control's models and view controller, with the settings controller
  // the bar was handed.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  // The settings controller's side the bar resets the development values
  // through when the selection goes; the bar keeps it. Null: none.
  void SetSettingController(std::unique_ptr<VRSettingControllerIF> controller) {
    settingController_ = std::move(controller);
  }
  // The binding itself; the player defaults to the process's.
  void BindModels(AppModel* appModel, VRViewController* viewController, VRSettingControllerIF* settingController);
  void UnbindModels();
  void SetPlayer(VRPlayerControl* player) { player_ = player; }
  VRPlayerControl* Player() const { return player_ ? player_ : VRGetViewControlPlayer(); }
  void SetSides(VRViewControlSides sides) { sides_ = std::move(sides); }
  // Tests put a clock of their own in place of the window timer 1001.
  void SetWindowTimerHost(std::unique_ptr<VRPanelTimerHost> host) { windowTimers_ = std::move(host); }

  // ---- layout and set-up
  void LayoutControls();
  void Init();

  // ---- model messages
  void OnDataModelChanged(const ModelDataRecord* record);
  void DisableAllControls();
  void EnableControlsForMode(std::int32_t mode, bool on);
  void UpdateResizeMenuEnable(bool on);
  void EnableAudioControls(bool on);
  void UpdateDurationText();
  void ResetTimeText();

  // ---- commands
  void OnBnClickedBtnMoveFront();
  void OnBnClickedBtnBackward();
  void OnBnClickedBtnPlay();
  void OnBnClickedBtnForward();
  void OnBnClickedBtnMoveEnd();
  void OnBnClickedBtnLut();
  void OnBnClickedFullView() override;
  void OnBnClickedBtnMute();
  void OnBnClickedBtnIn();
  void OnBnClickedBtnOut();
  // Message 40804 from a slider.
  int OnSliderNotify(std::uintptr_t wParam, std::intptr_t lParam);
  void HandlePositionSliderNotify(int code);
  void OnSeekTimer(std::uint32_t id);
  // Every window timer tick.
  void OnTimer(std::uint32_t id);
  // Message 40811.
  int OnMediaEventExComplete();
  // Message 40807: the record is the bar's and is freed here.
  int OnTimecodeUpdate(std::unique_ptr<VRTimecodeRecord> record);
  // The message's record as the time-code renderers post it (their render
  // event) or as a bare time code; any other payload is freed unread.
  int OnTimecodeMessage(hlx::ui::Payload& payload);
  void SetInMark(std::int64_t frame);
  void SetOutMark(std::int64_t frame);
  void UpdateTrimMarks();

  // ---- resize menu
  void OnMenuItemSelected(int index, int controlId) override;
  void OnResizeMenuNotify();

  // ---- what the frame and the view controller ask
  void KillTimer(std::uint32_t timer) override;
  void DisablePlaybackControls(std::int32_t mode) override;
  void ResetTimeTexts() override { ResetTimeText(); }
  std::vector<QWidget*> FocusCycleControls() override;

  // Tool tip text of a control id: empty when it has none; at most 79 units.
  std::u16string ToolTipTextFor(std::int32_t id) const;

  // ---- inspection
  QWidget* Control(std::int32_t id) const;
  template <typename T>
  T* ControlAs(std::int32_t id) const {
    return dynamic_cast<T*>(Control(id));
  }
  hlx::ui::WindowId WindowId() const { return windowId_; }
  bool IsInitialized() const { return m_bInitialized; }
  bool IsLoading() const { return m_bLoading; }
  std::int32_t StateBeforeDrag() const { return m_nStateBeforeDrag; }
  const std::deque<std::int32_t>& SeekSamples() const { return m_seekSamples; }
  // The frame the frame steps taken since the last step's seek lead to.
  const std::optional<std::int64_t>& PendingStepTarget() const { return m_stepTarget; }
  const BaseTimer::VRUITimer& SeekTimer() const { return *m_pSeekTimer; }
  const std::u16string& CurrentTimeText() const { return m_strCurrentTime; }
  const std::u16string& DurationText() const { return m_strDuration; }
  const QFont& SmallFont() const { return m_smallFont; }
  const QFont& LargeFont() const { return m_largeFont; }
  // The seven images of a resize entry: menu normal, hover, disabled, face
  // normal, pressed, hover, disabled.
  const std::array<QImage, 7>& ResizeEntryImages(int entry) const { return m_resizeImages[entry]; }
  const std::array<QImage, 4>& ResizeFaceBackgrounds() const { return m_resizeBackgrounds; }
  VRMiniMap* MiniMap() const { return m_miniMap; }

  // The controls.
  VRSlider* m_sldPosition = nullptr;
  VRSlider* m_sldVolume = nullptr;
  BaseButton* m_btnMoveFront = nullptr;
  BaseButton* m_btnBackward = nullptr;
  BaseButton* m_btnPlay = nullptr;
  BaseButton* m_btnForward = nullptr;
  BaseButton* m_btnMoveEnd = nullptr;
  BaseButton* m_btnLut = nullptr;
  BaseButton* m_btnFullView = nullptr;
  BaseButton* m_btnMute = nullptr;
  VRDropDownMenuButton* m_btnResizeMenu = nullptr;
  BaseButton* m_btnIn = nullptr;
  BaseButton* m_btnOut = nullptr;
  VRTimeBackGround* m_bgTimeCenter = nullptr;
  VRTimeBackGround* m_bgTimeLeft = nullptr;
  VRTimeBackGround* m_bgTimeRight = nullptr;
  QLabel* m_txtCurrentTime = nullptr;
  QLabel* m_txtDuration = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::u16string TooltipTextFor(const QWidget* button) override;
  void CreateControls();
  void DoDataExchange();
  void SetUpButtons();
  void SetUpResizeMenu();
  void ApplyFonts();
  void OnSize(int cx, int cy, bool minimised);
  void StopClock();
  void StepFrame(bool forward);
  void SeekPendingSteps();
  void FlushPendingSteps();
  void DropPendingSteps();
  void SetVideoState(std::int32_t state);
  void SetMuteState(std::int32_t state);
  void ResetMarks();
  void PlaceMark(bool in, std::int64_t frame);
  void SetWaitCursor(bool on);
  bool PreTranslateKey(int key);
  void OnClipSelected(std::int32_t index);
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;
  VRPanelTimerHost& WindowTimers();

  AppModel* appModel_ = nullptr;
  VRViewController* m_pViewController = nullptr;
  VRSettingControllerIF* m_pSettingController = nullptr;
  std::unique_ptr<VRSettingControllerIF> settingController_;
  ViewModel* m_pViewModel = nullptr;
  CategorizeListModel* m_pCategorizeListModel = nullptr;
  VRPlayerControl* player_ = nullptr;
  VRViewControlSides sides_;
  std::shared_ptr<hlx::ui::Poster> poster_;
  hlx::ui::WindowId windowId_ = hlx::ui::kNoWindow;
  std::unique_ptr<VRPanelTimerHost> windowTimers_;
  std::unique_ptr<hlx::ui::WaitCursor> waitCursor_;

  bool m_bInitialized = false;
  std::u16string m_strCurrentTime;
  std::u16string m_strDuration;
  const std::u16string m_strSeparator = u" ";
  QFont m_smallFont;
  QFont m_largeFont;
  VRMiniMap* m_miniMap = nullptr;
  std::unique_ptr<BaseTimer::VRUITimer> m_pSeekTimer;
  std::deque<std::int32_t> m_seekSamples;
  // Bar state the view model does not hold: the play state when a drag
  // began, the loading flag and the copy of QuickDevelopment.
  std::int32_t m_nStateBeforeDrag = 1;
  // Frame steps: set from a step's seek until the step timer finds no
  // further step; the target the steps taken meanwhile lead to.
  bool m_stepSettling = false;
  std::optional<std::int64_t> m_stepTarget;
  bool m_bLoading = false;
  bool m_bQuickDevelopment = false;

  std::array<std::array<QImage, 7>, 3> m_resizeImages;
  std::array<QImage, 4> m_resizeBackgrounds;
  QImage m_inPointImage;
};

// The bar as the main frame's pane factory makes it: bound to the control's
// models when one is given, resetting the development values through
// `settingController` (handed in by the program; may be null).
QWidget* VRMakeViewControlPanel(VRAppControl* control, QWidget* parent,
                                std::unique_ptr<VRSettingControllerIF> settingController);
