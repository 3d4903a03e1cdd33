#pragma once
// The program's one top-level window: the menu built from UI texts, the
// commands routed to the controllers and panes, the tree of splitters that
// holds the six panes, the application's posted messages, the closing
// sequence and the Tab cycle between the panes. It observes the
// application model's working folder and calibration flag, and it is the
// application controller's layout source when the program closes.
//
// The neighbours it drives that live in other parts of the program (the
// stabilisation queue, the clip-open queue, the export manager, the player,
// the folder picker) come in VRMainFrameServices; a missing one is skipped.
// GUI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "app/shell/controllers/VRMenuController.h"
#include "app/shell/common/VRRegistry.h"
#include "app/ui/VRParallaxCalculatingDLG.h"
#include "platform/ui/MessagePoster.h"

class QAction;
class QMenu;
class VRAppControl;
class VRSplitterBottom;
class VRSplitterLeft;
class VRSplitterRight;
class VRSplitterTop;
class VRSplitterViewControl;

namespace hlx::ui {
class PostedMessageEvent;
class Poster;
}  // namespace hlx::ui

// Commands of the main menu.
enum VRFrameCommand : std::uint32_t {
  kVRCmdOpenFolder = 9403,
  kVRCmdExport = 9404,
  kVRCmdExit = 9405,
  kVRCmdVideoMode = 9406,
  kVRCmdImageMode = 9407,
  kVRCmdFullView = 9408,
  kVRCmdRefresh = 9409,
  kVRCmdAbout = 9410,
  kVRCmdCPU = kVRCommandCPU,
  kVRCmdGPU = kVRCommandGPU,
  kVRCmdSurveyConsent = 9416,
  kVRCmdUpdater = kVRCommandUpdater,
  kVRCmdLocalDocuments = 9926,
  kVRCmdManual = 9418,
};

// Message 0 of the table: another instance is running (or the guard could
// not tell).
inline constexpr int kVRMsgAnotherInstance = 0;
// Asked before closing and before opening a folder while stabilisation
// parameters are being made.
inline constexpr int kVRMsgStopStabBeforeClose = 46;
inline constexpr int kVRMsgStopStabBeforeOpen = 47;
// The side-car of a calibration result could not be written.
inline constexpr int kVRMsgSideCarNotWritten = 3;
// A document, page or helper program of the Help and Processing menus
// could not be opened: no program opens it, or it did not start.
inline constexpr int kVRMsgCouldNotOpen = 39;

struct VRMainFrameServices {
  // The stabilisation-parameter queue; null: nothing is being made.
  std::function<VRStabParamQueue*()> stabQueue;
  // Stabilisation parameters of the mode exist for the clip.
  std::function<bool(const std::u16string&, std::int32_t)> hasStabParams;
  // The clip-open queue: the next request opened; the current request was
  // made for an export; a clip's request cancelled.
  std::function<void()> openNextClip;
  std::function<bool()> currentOpenIsForExport;
  std::function<bool(const std::u16string&)> cancelOpenRequest;
  // The export manager: an event of its first phase, the calibration of the
  // clip just opened, and the next file of the queue.
  std::function<void(std::int32_t, const std::u16string&)> movieLoadEvent;
  std::function<void(const std::u16string&)> applyMovieCalibration;
  std::function<void()> continueExport;
  // The still export was cancelled (image mode's 40799): the still
  // service's export flags cleared and its progress dialog closed.
  std::function<void()> stillExportCancelled;
  // The player closes its movie.
  std::function<void()> closeMovie;
  // The folder picker; the desktop's handler of a local file or web page.
  std::function<bool(const QString& title, const QString& initial, QString& chosen)> pickFolder;
  std::function<bool(const QString& url)> openUrl;
  // The clip list's selection of an entry (with reload) and the emptying
  // of its lists; the clip list controller's when unset.
  std::function<void(std::int32_t index, bool reload)> selectClip;
  std::function<void()> clearClipLists;
  // A numbered message and its answer (ShowMessageByNumber when unset).
  std::function<int(int)> showMessage;
  // The screens' available rectangles, the primary first (the screens'
  // when unset).
  std::function<std::vector<QRect>()> desktops;
  // Lets the single-instance guard go when the frame closes.
  std::function<void()> releaseInstanceLock;
  // The web manual's address and the local documents' folder.
  QString manualUrl;
  QString localDocumentsFolder;
  // How long closing waits for the stabilisation worker to stop.
  std::int64_t stabStopWaitMilliseconds = 10'000;
};

class VRMainFrame final : public QMainWindow,
                          public BaseViewModel,
                          public VRLayoutSource,
                          public VRMenuActions {
 public:
  explicit VRMainFrame(VRMainFrameServices services = {}, QWidget* parent = nullptr);
  ~VRMainFrame() override;
  VRMainFrame(const VRMainFrame&) = delete;
  VRMainFrame& operator=(const VRMainFrame&) = delete;

  // The client area: the splitters, the panes (made by the pane factory
  // with the controller) and the menu, the window centred at its first
  // size. False when a part could not be made.
  bool CreateClient(VRAppControl* control);

  // BaseViewModel: keeps the controller and its application model, hands
  // the panes that observe models the controller, and observes the
  // application model's folder and calibration flag.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;

  hlx::ui::WindowId Window() const { return window_; }
  VRAppControl* Control() const { return control_; }

  // ---- Menu and commands.
  QAction* Action(std::uint32_t command) const;
  QMenu* Popup(int position) const;
  // The GPU entry of the processor submenu, from the start-up.
  void AppendGpuMenuEntry(const QString& gpuName);
  // Enabling and check marks, as they are set when a popup opens.
  void UpdateMenuStates();
  void RunCommand(std::uint32_t command);
  // 1 chosen (out set), 2 cancelled (out empty).
  int BrowseForFolder(const QString& title, const QString& initialFolder, QString& chosen);
  // False when the action must not go on.
  bool ConfirmStopStabGeneration(int message);
  void OpenSavedWorkingFolder();
  // Opens the folder in the mode; with a clip's name (a name of the
  // folder's list) that clip is selected as a click selects it.
  void OpenClipFolder(std::int32_t mode, const std::u16string& folder, std::int32_t clipCategory,
                      const std::u16string& clipName = {});
  void Refresh();

  // VRMenuActions, for the menu controller.
  void SetEnabled(std::uint32_t command, bool enabled) override;
  void SetChecked(std::uint32_t command, bool checked) override;

  // ---- Layout.
  // The saved window placement, pane sizes and shut panes (screen pixels).
  void ApplySavedLayout(const VRRegistryData& settings);
  // Shows the window maximised when the placement says so, else normally.
  void ShowAsPlaced(const VRRegistryData& settings);
  QWidget* Pane(VRFramePane pane) const { return panes_[static_cast<std::size_t>(pane)]; }
  VRSplitterTop* TopSplitter() const { return top_; }
  VRSplitterLeft* LeftSplitter() const { return left_; }
  VRSplitterBottom* BottomSplitter() const { return bottom_; }
  VRSplitterRight* RightSplitter() const { return right_; }
  VRSplitterViewControl* ViewControlSplitter() const { return viewControl_; }
  QRect PrimaryDesktop() const;

  // VRLayoutSource.
  bool GetMainWindowPlacement(VRWindowPlacement& placement) override;
  VRPaneExtent GetPaneExtent(VRPane pane) override;
  bool IsSplitterShut(VRSplitter splitter) override;

  // ---- Posted messages; true when the number is one of the frame's.
  bool HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
                     hlx::ui::Payload& payload);
  VRParallaxCalculatingDLG* CalculatingDialog() const { return calculating_; }
  // The raw image items of the last raw clip opened (40814).
  const std::array<std::int32_t, 3>& RawImageInfo() const { return rawImageInfo_; }

  // ---- Closing: the sequence of the close message; false when the window
  // stays open.
  bool CloseFrame();
  bool IsClosed() const { return closed_; }

  // ---- Focus: moves the focus to the next (previous) enabled, visible
  // control of the panes, wrapping; false when there is none.
  bool RouteShortcutKey(bool backwards);
  std::vector<QWidget*> FocusCycle() const;

  // The title from text 9051, with the folder when one is given.
  void SetFolderTitle(const std::u16string& folder);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Makes the window, with its frame where the frame is known, no larger
  // than the desktop it lies on and moves it inside that desktop; the
  // designed size stays the smallest unless that desktop is smaller.
  void FitIntoDesktop();
  void BuildMenu();
  QAction* AddCommand(QMenu* menu, std::uint32_t command, std::uint32_t textId);
  void OpenFolderCommand();
  // The application model's notifications the frame observes; false for a
  // member it does not show.
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;
  bool OnDataModelChanged(const ModelDataRecord& record);
  void OnCalibrationChanged();
  void OnStabilisationEvent(hlx::ui::Payload& payload);
  void StoreClipCalibration(const std::u16string& clipPath, const double values[8], std::int32_t status);
  void ReselectFirstClip(bool reload);
  void SaveSelectedClipSettings();
  void WaitForStabWorker();
  int ShowMessage(int number) const;
  // The selected entry of the working mode's list and its full path.
  bool CurrentClip(std::u16string& relativePath) const;
  std::u16string ShownClipPath() const;
  std::vector<QRect> Desktops() const;

  VRMainFrameServices services_;
  std::shared_ptr<hlx::ui::Poster> poster_;
  hlx::ui::WindowId window_ = hlx::ui::kNoWindow;
  VRAppControl* control_ = nullptr;
  AppModel* appModel_ = nullptr;

  VRSplitterTop* top_ = nullptr;
  VRSplitterLeft* left_ = nullptr;
  VRSplitterBottom* bottom_ = nullptr;
  VRSplitterRight* right_ = nullptr;
  VRSplitterViewControl* viewControl_ = nullptr;
  std::array<QPointer<QWidget>, kVRFramePaneCount> panes_;

  std::vector<QMenu*> popups_;
  QMenu* processorMenu_ = nullptr;
  std::map<std::uint32_t, QAction*> actions_;
  QPointer<VRParallaxCalculatingDLG> calculating_;
  std::array<std::int32_t, 3> rawImageInfo_{};
  bool closing_ = false;
  bool closed_ = false;
};
