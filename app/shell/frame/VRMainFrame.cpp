/*
 * Builds the main window out of nested splitters and panes, and connects it to the models, the
 * controllers and the messages posted to it. CreateClient makes the panes and so has to run before
 * AttachModels, which hands them the control and registers the window for two members of the
 * application model. From then on posted events enter through event(), and HandleMessage passes
 * them to panes, controllers or the hooks in services_; an unset hook is skipped or replaced by a
 * built-in way. CloseFrame stops the stabilisation work, saves settings and layout, and then
 * detaches the models, after which control_ and appModel_ are null.
 */
#include "app/shell/frame/VRMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QUrl>
#include <QWindow>

#include <algorithm>

#include "app/clips/VRThumbnailThread.h"
#include "app/exportui/VROptraStabHelper.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/frame/VRMainFrameParts.h"
#include "app/shell/frame/VRMainFrameSplitters.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRParallaxCalculatingDLG.h"
#include "app/usage/VRUsageSurveyController.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"
#include "platform/ui/Shell.h"

namespace {

using hlx::ui::ScaleRounded;
using hlx::ui::ScaleTruncated;
using vrframe::Scale;
using vrframe::ScreenScale;
using vrframe::Text;

// The window's designed size and the panes' designed figures, at 96 dpi.
constexpr int kFrameWidth = 1038;
constexpr int kFrameHeight = 679;
constexpr int kHeaderHeight = 38;
constexpr int kTopMinimum = 40;
constexpr int kBottomMinimum = 600;
constexpr int kLeftWidth = 288;
// Counted once in the left splitter's minimum right width and twice in the opening widths and
// heights, where it stands for both sides.
constexpr int kFrameEdge = 25;
constexpr int kMetaDataHeight = 300;
constexpr int kCategoryMinimum = 250;
constexpr int kSettingWidth = 272;
constexpr int kCentreMinimum = 462;
constexpr int kCentreMinimumLess = 16;  // taken off after scaling
constexpr int kMovieHeight = 440;
constexpr int kMovieMinimum = 200;
constexpr int kViewControlHeight = 188;
// The left and right splitters' bars and gaps; the others' column bars.
constexpr int kWideBar = 6;
constexpr int kThinBar = 1;

// Show states of a window placement.
constexpr std::uint32_t kShowNormal = 1;
// Written by GetMainWindowPlacement, but ApplySavedLayout and ShowAsPlaced test for the maximised
// value alone, so a window closed while minimised opens again as a normal one.
constexpr std::uint32_t kShowMinimised = 2;
constexpr std::uint32_t kShowMaximised = 3;

// Status words of a calibration result.
constexpr std::int32_t kCalibrationFailedKind = -997;

// UI texts.
constexpr std::uint32_t kTextAppName = 9051;
constexpr std::uint32_t kTextFolder = 9000;
// A stabilisation job failed: message 49 of the table, text 9724.
constexpr int kVRMsgStabFailed = 49;
constexpr std::uint32_t kTextStabFailed = 9724;
constexpr std::uint32_t kTextSelectFolder = 9037;

// The desktop a window rectangle opens on: the one it overlaps most, else
// the first (the primary).
QRect DesktopUnder(const QRect& target, const std::vector<QRect>& desktops) {
  // The comparison below is strict, so on equal overlaps the earlier desktop wins. A rectangle
  // that touches none keeps the first desktop, and an empty list gives a null rectangle, which
  // FitIntoDesktop takes as a reason to do nothing.
  QRect best = desktops.empty() ? QRect() : desktops.front();
  long long bestArea = 0;
  for (const QRect& desk : desktops) {
    const QRect common = desk.intersected(target);
    const long long area = common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
    if (area > bestArea) {
      bestArea = area;
      best = desk;
    }
  }
  return best;
}

// The rectangle made no larger than the desktop and moved inside it, so the
// menu bar, the settings pane and the export button stay on the screen.
QRect FittedTo(QRect target, const QRect& desk) {
  if (desk.isEmpty()) return target;
  // The size is cut first; after that the moves cannot push one edge out while bringing the other
  // in. On a desktop 1920 wide starting at 0, a window 1038 wide at x 1200 has its right edge at
  // 2237, is moved to 1919 and so starts at 882.
  target.setWidth(std::min(target.width(), desk.width()));
  target.setHeight(std::min(target.height(), desk.height()));
  if (target.right() > desk.right()) target.moveRight(desk.right());
  if (target.bottom() > desk.bottom()) target.moveBottom(desk.bottom());
  if (target.left() < desk.left()) target.moveLeft(desk.left());
  if (target.top() < desk.top()) target.moveTop(desk.top());
  return target;
}

// Starts from a fresh set of figures, so any figure not passed here goes back to its default, not
// to what the splitter had before.
void SetFigures(BaseSplitter& splitter, int barX, int gapX, int borderX) {
  BaseSplitterLayout::Figures figures;
  figures.barX = barX;
  figures.gapX = gapX;
  figures.borderX = borderX;
  splitter.SetFigures(figures);
}


// A record posted as a VRMainWindowRecord, taken when it is of the kind the
// message carries; otherwise it is freed here.
template <typename Record>
std::unique_ptr<Record> TakeRecord(hlx::ui::Payload& payload) {
  std::unique_ptr<VRMainWindowRecord> base = payload.Take<VRMainWindowRecord>();
  if (auto* record = dynamic_cast<Record*>(base.get())) {
    // The object now passes to the returned pointer. Without the release two owners would delete
    // it.
    base.release();
    return std::unique_ptr<Record>(record);
  }
  // Reached when the payload held no record under the base type, or one of another kind; a sender
  // may also have posted the record under its own type.
  if (auto direct = payload.Take<Record>()) return direct;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- construction

VRMainFrame::VRMainFrame(VRMainFrameServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
  setObjectName("Halvista");
  setWindowTitle(Text(kTextAppName));
  // The cast gives null when the global poster is of another class. The window then has no
  // registered number, and the later uses of window_ compare it with kNoWindow for that case.
  poster_ = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
  if (poster_) window_ = poster_->Register(this);
}

VRMainFrame::~VRMainFrame() {
  // The models go first, because DetachModels still needs window_ to take this window off the
  // model's list. After a completed CloseFrame the call returns at once, since control_ is already
  // null.
  DetachModels();
  if (poster_ && window_ != hlx::ui::kNoWindow) poster_->Unregister(window_);
}

QRect VRMainFrame::PrimaryDesktop() const {
  const std::vector<QRect> desktops = Desktops();
  // The fixed rectangle stands in when no desktop is reported, so CreateClient and
  // ApplySavedLayout have a size to work with.
  return desktops.empty() ? QRect(0, 0, 1920, 1080) : desktops.front();
}

// The primary screen has to come first: PrimaryDesktop takes the front entry, and DesktopUnder
// falls back on it. The available geometry leaves out areas such as a task bar, so the window is
// not fitted beneath one.
std::vector<QRect> VRMainFrame::Desktops() const {
  if (services_.desktops) return services_.desktops();
  std::vector<QRect> rects;
  if (QScreen* primary = QGuiApplication::primaryScreen()) rects.push_back(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) rects.push_back(screen->availableGeometry());
  return rects;
}

bool VRMainFrame::CreateClient(VRAppControl* control) {
  // The window's content is built once. top_ is set early on, so a call after one that failed for
  // a missing pane is refused as well.
  if (top_ != nullptr) return false;
  control_ = control;
  appModel_ = control ? control->appModel : nullptr;
  const Scale s = ScreenScale();

  // The window in the middle of the desktop at its designed size, which is
  // also the smallest it may become; a desktop smaller than that size takes
  // the window at the desktop's size.
  const QRect desk = PrimaryDesktop();
  const int width = std::min(s.W(kFrameWidth), desk.width());
  const int height = std::min(s.H(kFrameHeight), desk.height());
  setGeometry(desk.x() + (desk.width() - width) / 2, desk.y() + (desk.height() - height) / 2, width, height);
  FitIntoDesktop();

  BuildMenu();

  VRPaneFactory& factory = VRPaneFactory::Instance();
  // Makes a pane by its name and notes it in panes_ even when the factory returned null; the check
  // after the splitters are built turns such a gap into a false result.
  auto make = [&](VRFramePane pane, QWidget* parentSplitter) {
    QWidget* widget = factory.Make(VRFramePaneName(pane), VRPaneContext{control, parentSplitter});
    panes_[static_cast<std::size_t>(pane)] = widget;
    return widget;
  };

  // The nesting is header above the rest; then the left column against the remainder; in the left
  // column the clip list above the metadata; in the remainder the centre against the settings; and
  // in the centre the movie above its controls. An inner splitter is created with the outer one as
  // its parent and then placed in it as a pane.
  top_ = new VRSplitterTop(this);
  top_->kind = BaseSplitterLayout::kShutTop;
  top_->minTopHeight = s.H(kTopMinimum);
  top_->minBottomHeight = s.H(kBottomMinimum);
  setCentralWidget(top_);
  top_->SetPane(0, make(VRFramePane::Header, top_));

  left_ = new VRSplitterLeft(top_);
  SetFigures(*left_, kWideBar, kWideBar, BaseSplitterLayout::kBaseBorder);
  left_->kind = BaseSplitterLayout::kShutLeft;
  left_->minLeftWidth = s.W(kLeftWidth);
  // The remainder must hold the centre and the settings together: at a scale of 1 this is 1038 -
  // 288 - 25 = 725.
  left_->minRightWidth = s.W(kFrameWidth - kLeftWidth - kFrameEdge);
  top_->SetPane(1, left_);

  bottom_ = new VRSplitterBottom(left_);
  SetFigures(*bottom_, kThinBar, kThinBar, BaseSplitterLayout::kBaseBorder);
  bottom_->kind = BaseSplitterLayout::kShutBottom;
  bottom_->minTopHeight = s.H(kCategoryMinimum);
  bottom_->minBottomHeight = s.H(kMetaDataHeight);
  bottom_->SetPane(0, make(VRFramePane::CategoryList, bottom_));
  bottom_->SetPane(1, make(VRFramePane::MetaData, bottom_));
  left_->SetPane(0, bottom_);

  right_ = new VRSplitterRight(left_);
  SetFigures(*right_, kWideBar, kWideBar, BaseSplitterLayout::kBaseBorder);
  right_->kind = BaseSplitterLayout::kShutRight;
  right_->minLeftWidth = s.W(kCentreMinimum) - kCentreMinimumLess;
  right_->minRightWidth = s.W(kSettingWidth);
  left_->SetPane(1, right_);

  viewControl_ = new VRSplitterViewControl(right_);
  SetFigures(*viewControl_, kThinBar, kThinBar, kThinBar);
  viewControl_->kind = BaseSplitterLayout::kShutNone;
  viewControl_->minTopHeight = s.H(kMovieMinimum);
  viewControl_->minBottomHeight = s.H(kViewControlHeight);
  viewControl_->SetPane(0, make(VRFramePane::MovieView, viewControl_));
  viewControl_->SetPane(1, make(VRFramePane::ViewControl, viewControl_));
  right_->SetPane(0, viewControl_);
  right_->SetPane(1, make(VRFramePane::Setting, right_));
  // A drag of any bar can squeeze the centre or the settings pane.
  for (BaseSplitter* splitter : {static_cast<BaseSplitter*>(top_), static_cast<BaseSplitter*>(left_),
                                 static_cast<BaseSplitter*>(bottom_), static_cast<BaseSplitter*>(right_),
                                 static_cast<BaseSplitter*>(viewControl_)})
    splitter->SetAfterDragStep([this] { right_->KeepMinimumPaneWidths(); });

  for (const auto& pane : panes_)
    if (!pane) return false;

  // The client area takes its size now, so that the sizes below are laid
  // out in it before the window is first shown.
  if (layout()) layout()->activate();
  // The sizes are set from the outermost splitter inwards, because a pane's length depends on the
  // room its outer splitter has given it. The settings and metadata panes are set last by their
  // own designed size, so rounding in the earlier steps falls on their neighbours.
  top_->RecalcLayout();
  top_->SetFirstPane(ScaleRounded(kHeaderHeight, s.y));
  left_->SetFirstPane(s.W(kLeftWidth));
  // At a scale of 1 this is 679 - 40 - 300 = 339, less 50 for the two edges, so 289. The edges are
  // scaled by the width factor, although this is a height.
  bottom_->SetFirstPane(s.H(kFrameHeight - kTopMinimum - kMetaDataHeight) - 2 * s.W(kFrameEdge));
  right_->SetFirstPane(s.W(kFrameWidth - kLeftWidth - kSettingWidth - 2 * kFrameEdge));
  viewControl_->SetFirstPane(s.H(kMovieHeight));
  viewControl_->AdjustViewControlPanes();
  right_->SetSecondPaneSize(s.W(kSettingWidth));
  bottom_->SetSecondPaneSize(s.H(kMetaDataHeight));
  return true;
}

// ---------------------------------------------------------------- models

void VRMainFrame::AttachModels(VRAppControl* control) {
  if (control == nullptr) return;
  control_ = control;
  appModel_ = control->appModel;
  control->mainFrame = this;
  // The movie view is not in this list. A pane that does not implement BaseViewModel fails the
  // cast and is passed over.
  for (VRFramePane pane : {VRFramePane::Header, VRFramePane::CategoryList, VRFramePane::MetaData,
                           VRFramePane::Setting, VRFramePane::ViewControl}) {
    if (auto* view = dynamic_cast<BaseViewModel*>(Pane(pane))) view->AttachModels(control);
  }
  if (appModel_ != nullptr && window_ != hlx::ui::kNoWindow) {
    // The two numbers registered here are the ones whose records come back through HandleMessage
    // and ObservedRecord to OnDataModelChanged. A further member needs both an entry here and a
    // branch there.
    appModel_->RegisterMonitorModelList(window_, {VRModelMessageNumber("AppModel", "FolderSelectPath"),
                                                  VRModelMessageNumber("AppModel", "IsCalibCalculating")});
  }
  if (control->exportVideoController) control->exportVideoController->SetMainFrameWindow(window_);
  if (control->exportImageController) control->exportImageController->SetMainFrameWindow(window_);
}

void VRMainFrame::DetachModels() {
  // Makes a second call harmless: CloseFrame detaches, and the destructor calls this again.
  if (control_ == nullptr) return;
  if (appModel_ != nullptr && window_ != hlx::ui::kNoWindow) appModel_->UnregisterMonitorAllModel(window_);
  for (const auto& pane : panes_) {
    if (auto* view = dynamic_cast<BaseViewModel*>(pane.data())) view->DetachModels();
  }
  // The export controllers outlive this call, so they are told that there is no window to post to
  // any more.
  if (control_->exportVideoController) control_->exportVideoController->SetMainFrameWindow(hlx::ui::kNoWindow);
  if (control_->exportImageController) control_->exportImageController->SetMainFrameWindow(hlx::ui::kNoWindow);
  // Cleared just when it still names this window, so that another frame attached in the meantime
  // keeps its place.
  if (control_->mainFrame == this) control_->mainFrame = nullptr;
  control_ = nullptr;
  appModel_ = nullptr;
}

int VRMainFrame::ShowMessage(int number) const {
  if (services_.showMessage) return services_.showMessage(number);
  return ShowMessageByNumber(number);
}

// Returns 1 with a folder in chosen, or 2 with chosen empty. A picker that reports success with an
// empty path counts as cancelled, so callers need to test the number alone.
int VRMainFrame::BrowseForFolder(const QString& title, const QString& initialFolder, QString& chosen) {
  chosen.clear();
  const bool picked = services_.pickFolder ? services_.pickFolder(title, initialFolder, chosen)
                                           : hlx::ui::PickFolder(this, title, initialFolder, chosen);
  if (!picked || chosen.isEmpty()) {
    chosen.clear();
    return 2;
  }
  return 1;
}

void VRMainFrame::OpenFolderCommand() {
  // Asked before the picker opens; if the user keeps the stabilisation running, the current folder
  // stays as it is.
  if (!ConfirmStopStabGeneration(kVRMsgStopStabBeforeOpen)) return;
  std::u16string initial = appModel_ ? appModel_->FolderSelectPath : std::u16string();
  if (initial.empty()) initial = HalvistaCommon::GetDocumentsFolder();
  // A folder the clip list refuses (it has said why) brings the picker back.
  for (;;) {
    QString chosen;
    if (BrowseForFolder(Text(kTextSelectFolder), QString::fromStdU16String(initial), chosen) != 1) return;
    // A result other than 0 means the folder was taken and ends the loop. A 0 goes round again
    // with the same starting folder, until a folder is taken or the picker is cancelled.
    if (control_ == nullptr || control_->HandleFolderSelected(chosen.toStdU16String()) != 0) return;
  }
}

void VRMainFrame::SetFolderTitle(const std::u16string& folder) {
  const QString name = Text(kTextAppName);
  if (folder.empty()) {
    setWindowTitle(name);
    return;
  }
  setWindowTitle(name + " - [" + Text(kTextFolder) + ":" + QString::fromStdU16String(folder) + "]");
}

void VRMainFrame::OpenSavedWorkingFolder() {
  if (appModel_ == nullptr) return;
  const std::u16string folder = appModel_->settings.WorkingFolderPath;
  if (folder.empty()) return;
  // The title shows the saved folder while it is being opened. If the folder no longer exists or
  // is refused, the last line puts the plain name back.
  SetFolderTitle(folder);
  const QFileInfo info(QString::fromStdU16String(folder));
  if (info.isDir() && control_ != nullptr && control_->HandleFolderSelected(folder) != 0) return;
  setWindowTitle(Text(kTextAppName));
}

void VRMainFrame::OpenClipFolder(std::int32_t mode, const std::u16string& folder, std::int32_t clipCategory,
                                 const std::u16string& clipName) {
  if (control_ == nullptr) return;
  // The mode is switched before the folder is selected, so that the folder is handled under the
  // mode asked for.
  if (control_->headerController) control_->headerController->SwitchWorkingMode(mode);
  control_->HandleFolderSelected(folder);
  if (appModel_ == nullptr || !appModel_->categorizeListModel) return;
  CategorizeListModel& list = *appModel_->categorizeListModel;
  const bool twoD = clipCategory == kVRClipCategory2D;
  // Set and announced just on a change, after the folder selection.
  if (list.Is2DFormat != twoD) {
    list.Is2DFormat = twoD;
    list.NotifyDataChanged(&list.Is2DFormat);
  }
  if (clipName.empty()) return;
  // The list pane takes the folder's lists from the notifications posted
  // by the scan: the clip is selected after them.
  QMetaObject::invokeMethod(
      this,
      [this, mode, clipName] {
        if (appModel_ == nullptr || !appModel_->categorizeListModel) return;
        const CategorizeListModel& lists = *appModel_->categorizeListModel;
        const std::vector<MediaFileInfo>& shown = mode == kVRImageMode ? lists.listJPEG : lists.listMP4;
        for (std::size_t i = 0; i < shown.size(); ++i) {
          if (shown[i].GetFullPath() != clipName) continue;
          if (auto* pane = VRPaneAs<VRCategoryListPaneIF>(Pane(VRFramePane::CategoryList)))
            pane->SelectInitialEntry(static_cast<std::int32_t>(i));
          return;
        }
      },
      Qt::QueuedConnection);
}

void VRMainFrame::SaveSelectedClipSettings() {
  if (control_ == nullptr || appModel_ == nullptr || !appModel_->categorizeListModel) return;
  const CategorizeListModel& list = *appModel_->categorizeListModel;
  const std::int32_t current = list.fileSelectedIndex;
  if (current >= 0 && control_->categorizeListController)
    control_->categorizeListController->LoadSelectedClipSettings(current, true);
  // The current clip was saved by the call above and is left out here: a selection of 2, 4 and 5
  // with 4 current passes on 2 and 5. The list may be empty, and the call is made all the same.
  std::vector<std::int32_t> others;
  for (std::int32_t index : list.selection)
    if (index != current) others.push_back(index);
  control_->ApplySettingChangesToClips(others);
}

void VRMainFrame::Refresh() {
  // Has to come before the lists are cleared and the index is set to -1, since the selected clips
  // are found through them.
  SaveSelectedClipSettings();
  const std::int32_t mode = appModel_ ? appModel_->CurrentMode : kVRVideoMode;
  if (auto* pane = VRPaneAs<VRMetaDataPaneIF>(Pane(VRFramePane::MetaData))) pane->ResetMetaDataList();
  if (auto* pane = VRPaneAs<VRSettingPaneIF>(Pane(VRFramePane::Setting))) pane->EnableSettingControls(false);
  if (auto* pane = VRPaneAs<VRViewControlPaneIF>(Pane(VRFramePane::ViewControl))) {
    pane->DisablePlaybackControls(mode);
    pane->ResetTimeTexts();
  }
  if (appModel_ != nullptr && appModel_->categorizeListModel) {
    CategorizeListModel& list = *appModel_->categorizeListModel;
    list.ExportEnabled = false;
    // The hook replaces the controller's own clearing. Without the hook the controller is used
    // just when it really is a VRCategorizeListController.
    if (services_.clearClipLists) {
      services_.clearClipLists();
    } else if (control_) {
      if (auto* clips = dynamic_cast<VRCategorizeListController*>(control_->categorizeListController.get()))
        clips->ClearClipLists();
    }
    // With the lists emptied the old index would point at nothing. -1 means no selection, and
    // CurrentClip answers false until a clip is chosen again.
    list.fileSelectedIndex = -1;
    list.NotifyDataChanged(&list.fileSelectedIndex);
  }
  // Selecting the same folder again fills the lists anew. Without a working folder they stay
  // empty.
  if (appModel_ != nullptr && !appModel_->FolderSelectPath.empty() && control_ != nullptr)
    control_->HandleFolderSelected(appModel_->FolderSelectPath);
  update();
}

// ---------------------------------------------------------------- stabilisation

bool VRMainFrame::ConfirmStopStabGeneration(int message) {
  // True means the caller may go on, either because nothing is being generated, in which case no
  // question is shown, or because the message was answered with 0. Just in the second case is the
  // generation stopped, and without a setting controller the answer is true with nothing stopped
  // here.
  SettingModel* setting = appModel_ ? appModel_->settingModel.get() : nullptr;
  if (setting == nullptr || setting->StabGeneratingPaths.empty()) return true;
  if (ShowMessage(message) != 0) return false;
  if (control_ != nullptr && control_->settingController) {
    VRSettingController::StabQueueAccess access;
    // The queue may be null here, as the hook can be unset; the hooks are handed on just as they
    // are.
    access.queue = services_.stabQueue ? services_.stabQueue() : nullptr;
    access.hasStabParams = services_.hasStabParams;
    access.cancelOpenRequest = services_.cancelOpenRequest;
    control_->settingController->StopStabParamGeneration(ShownClipPath(), access);
  }
  return true;
}

// Cancels the job in hand and waits until the queue reports the cancel. It may return on the time
// limit with the worker still running, so the steps after it in CloseFrame must not count on a
// stopped worker.
void VRMainFrame::WaitForStabWorker() {
  VRStabParamQueue* queue = services_.stabQueue ? services_.stabQueue() : nullptr;
  if (queue == nullptr) return;
  const std::u16string current = queue->GetCurrentFile();
  if (!current.empty()) queue->CancelRequest(current);
  // The worker may need this thread (its reports arrive as posted
  // messages), so the wait is in slices with the events processed between
  // them, and bounded: a worker that never stops does not keep the window.
  QElapsedTimer waited;
  waited.start();
  constexpr std::int64_t kSliceMilliseconds = 20;
  // The queue is asked before the clock is, so a worker that has already stopped costs no delay.
  // With a limit of 1000 ms there are at most about 50 waits of 20 ms.
  while (!queue->WaitForCancelEvent(kSliceMilliseconds)) {
    if (waited.elapsed() >= services_.stabStopWaitMilliseconds) {
      DebugPrint("VRMainFrame: the stabilisation worker did not stop within %lld ms\n",
                 static_cast<long long>(services_.stabStopWaitMilliseconds));
      return;
    }
    // Keys and clicks are held back for later, so the user cannot start new work during the wait.
    // Other events still run, which is why CloseFrame guards itself with closing_.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// On false the path is left unchanged. The path given is the one inside the working folder;
// ShownClipPath joins the folder in front of it.
bool VRMainFrame::CurrentClip(std::u16string& relativePath) const {
  if (appModel_ == nullptr || !appModel_->categorizeListModel) return false;
  const CategorizeListModel& list = *appModel_->categorizeListModel;
  const auto& shown = appModel_->CurrentMode == kVRImageMode ? list.listJPEG : list.listMP4;
  const std::int32_t index = list.fileSelectedIndex;
  // The index is checked against the list of the current mode, because the index and the lists
  // change separately and an old index may lie past the end.
  if (index < 0 || static_cast<std::size_t>(index) >= shown.size()) return false;
  relativePath = shown[static_cast<std::size_t>(index)].GetFullPath();
  return true;
}

std::u16string VRMainFrame::ShownClipPath() const {
  std::u16string relative;
  // A true answer also shows that appModel_ is set, so the next line uses it without a test.
  if (!CurrentClip(relative)) return {};
  return VRJoinClipPath(appModel_->FolderSelectPath, relative);
}

void VRMainFrame::OnStabilisationEvent(hlx::ui::Payload& payload) {
  std::unique_ptr<StabParamProgressInfo> record = TakeRecord<StabParamProgressInfo>(payload);
  if (!record) return;
  // The panes get the record first, by reference, and the queue handling below uses the same
  // object, so it must stay owned here to the end.
  if (auto* pane = VRPaneAs<VRMovieViewPaneIF>(Pane(VRFramePane::MovieView))) pane->HandleStabParamGenerated(*record);
  if (auto* pane = VRPaneAs<VRCategoryListPaneIF>(Pane(VRFramePane::CategoryList)))
    pane->HandleStabParamGenerated(*record);
  VRStabParamQueue* queue = services_.stabQueue ? services_.stabQueue() : nullptr;
  if (queue == nullptr || control_ == nullptr || !control_->settingController) return;
  // Gives the path of the job that ended, or an empty one when there is none to tell; that and the
  // failed state together decide whether a message appears.
  const std::u16string ended = control_->settingController->TakeStabParamReport(*record, *queue, ShownClipPath());
  // A failed job is told with the clip's file name, once the queue has
  // moved on to its next job.
  if (ended.empty() || record->state != kStabStateFailed) return;
  const MessageTableEntry* entry = FindMessageEntry(kVRMsgStabFailed);
  const std::size_t slash = ended.rfind(u'/');
  // Just the part after the last slash is shown: day1/a.mp4 is told as a.mp4, and a path without a
  // slash is shown whole. If the message table has no entry, the box gets one button and icon kind
  // 2.
  const std::u16string name = slash == std::u16string::npos ? ended : ended.substr(slash + 1);
  ShowMessageDialog(LoadResString(kTextStabFailed) + u"\n" + name, entry ? entry->buttonSet : kVRButtonsOne,
                    entry ? entry->iconKind : 2);
}

// ---------------------------------------------------------------- messages

void VRMainFrame::StoreClipCalibration(const std::u16string& clipPath, const double values[8], std::int32_t status) {
  if (control_ == nullptr || clipPath.empty()) return;
  // Status 0 is stored as kind 1, the failed status -997 as kind 2 and any other status as kind 3.
  // The values are passed on in all three cases.
  const std::int32_t kind = status == 0 ? 1 : status == kCalibrationFailedKind ? 2 : 3;
  control_->StoreCalibrationResult(SideCarPathOfClip(clipPath), values, kind);
}

void VRMainFrame::ReselectFirstClip(bool reload) {
  if (control_ == nullptr || appModel_ == nullptr || !appModel_->categorizeListModel) return;
  const auto& selection = appModel_->categorizeListModel->selection;
  // The lowest index is taken, not the one selected first: a selection of 5, 2 and 9 gives 2. An
  // empty selection gives -1, which is still passed on.
  const std::int32_t first = selection.empty() ? -1 : *std::min_element(selection.begin(), selection.end());
  if (services_.selectClip) {
    services_.selectClip(first, reload);
    return;
  }
  if (auto* clips = dynamic_cast<VRCategorizeListController*>(control_->categorizeListController.get()))
    clips->handleFileSelect(first, reload);
}

// Runs on both changes of the flag. At the start it locks the list's keys, disables the first menu
// and shows the dialog; at the end it undoes these and stores the result for the current clip.
void VRMainFrame::OnCalibrationChanged() {
  if (appModel_ == nullptr) return;
  const bool calculating = appModel_->IsCalibCalculating;
  if (auto* pane = VRPaneAs<VRCategoryListPaneIF>(Pane(VRFramePane::CategoryList))) pane->SetKeysLocked(calculating);
  QMenu* first = Popup(0);
  if (calculating) {
    if (first) first->menuAction()->setEnabled(false);
    // A repeated start notice finds the dialog already made and merely shows it again, so there is
    // one dialog for each calculation.
    if (!calculating_) {
      calculating_ = new VRParallaxCalculatingDLG(this);
      calculating_->InitDialog();
    }
    calculating_->show();
    return;
  }
  // The end is handled whenever the dialog exists, shown or not.
  if (!calculating_) return;
  if (first) first->menuAction()->setEnabled(true);
  calculating_->Finish();
  // Deletion is left to the event loop, so that events under way for the dialog can finish. The
  // pointer is cleared at once, and a second end notice then returns above.
  calculating_->deleteLater();
  calculating_ = nullptr;
  // Written beside the clip itself, subfolder and all; without a current
  // clip there is nothing to write to.
  std::u16string relative;
  if (!CurrentClip(relative) || control_ == nullptr || !appModel_->settingModel) return;
  const SettingModel& setting = *appModel_->settingModel;
  const std::u16string sideCar = SideCarPathOfClip(VRJoinClipPath(appModel_->FolderSelectPath, relative));
  const CUResult result =
      control_->StoreCalibrationResult(sideCar, setting.calibrationParameters.data(), setting.calibrationKind);
  // Once per clip selection, with the selection's other failed writes.
  if (result == kSideCarNotCreated) control_->TellSideCarNotWritten();
}

const ModelDataRecord* VRMainFrame::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  // Only a record the application model declared under that number is
  // read: the posted messages carry other things in lParam.
  if (appModel_ == nullptr || lParam == 0) return nullptr;
  const ModelDataRecord* record = appModel_->RecordOfMessage(message);
  // lParam is compared as a plain number and is not followed, so a value that is no pointer at all
  // does no harm. The record handed back is the model's own.
  return record != nullptr && reinterpret_cast<std::uintptr_t>(record) == lParam ? record : nullptr;
}

// Needs appModel_ to be set, which ObservedRecord has already made sure of. The member is
// recognised by its address, not by a name or number.
bool VRMainFrame::OnDataModelChanged(const ModelDataRecord& record) {
  if (record.member == &appModel_->FolderSelectPath) {
    // The side-cars of the new working folder are checked before the
    // folder goes into the title.
    if (control_ != nullptr) control_->CheckSideCarsOfFolder();
    SetFolderTitle(appModel_->FolderSelectPath);
    return true;
  }
  if (record.member == &appModel_->IsCalibCalculating) {
    OnCalibrationChanged();
    return true;
  }
  return false;
}

bool VRMainFrame::HandleMessage(std::uint32_t message, std::uintptr_t, std::uintptr_t lParam,
                                hlx::ui::Payload& payload) {
  CollectionModel* collection = appModel_ ? appModel_->collectionModel.get() : nullptr;
  // Takes the member as a pointer, so the error messages share one way of setting their mark.
  // Without a collection model the message is still consumed and nothing is marked.
  auto markError = [collection](std::u16string CollectionModel::*member) {
    if (collection) collection->*member = u"yes";
  };
  // Observed members are looked up before the switch, because their numbers are given by the model
  // and have no case below.
  if (const ModelDataRecord* record = ObservedRecord(message, lParam)) return OnDataModelChanged(*record);
  switch (message) {
    case kVRMsgThumbnail: {
      std::unique_ptr<VRThumbnailCreatedRecord> record = payload.Take<VRThumbnailCreatedRecord>();
      auto* pane = VRPaneAs<VRCategoryListPaneIF>(Pane(VRFramePane::CategoryList));
      if (record && pane) pane->HandleThumbnailRecord(*record);
      return true;
    }
    case kVRMsgExportError: {
      std::unique_ptr<std::int32_t> code = payload.Take<std::int32_t>();
      // The controller takes over the code, which can be null if the payload held no number. The
      // first selected clip is chosen again with a reload in either case.
      if (control_ && control_->exportVideoController)
        control_->exportVideoController->HandleExportError(std::move(code));
      else
        DebugPrint("VRMainFrame: export error without a movie export controller\n");
      ReselectFirstClip(true);
      return true;
    }
    case kVRMsgExportEnd: {
      // A still export ends by its own road: the hook is called first, then the image controller.
      // The payload is not looked at in this mode.
      if (appModel_ && appModel_->CurrentMode == kVRImageMode) {
        if (services_.stillExportCancelled) services_.stillExportCancelled();
        if (control_ && control_->exportImageController) control_->exportImageController->HandleCancelExportProgress();
        return true;
      }
      VRExportVideoControl* exporter = control_ ? control_->exportVideoController.get() : nullptr;
      if (exporter == nullptr) return true;
      // The payload decides the case: with a stop record the export was cancelled and the record
      // goes to the exporter; without one the progress is just brought to its end.
      if (std::unique_ptr<VRExportStopInfo> info = payload.Take<VRExportStopInfo>())
        exporter->HandleExportCanceled(std::move(info));
      else
        exporter->HandleCancelExportProgress();
      return true;
    }
    case kVRMsgExportReselect:
      ReselectFirstClip(lParam != 0);
      return true;
    case kVRMsgContinueExport:
      if (services_.continueExport) services_.continueExport();
      return true;
    // These two are consumed with no action, so they do not fall through to the false of the
    // default case.
    case 40805:
    case 40806:
      return true;
    case kVRMsgClipOpened: {
      if (std::unique_ptr<VRMovieOpenResultRecord> record = TakeRecord<VRMovieOpenResultRecord>(payload)) {
        StoreClipCalibration(record->clipPath, record->values.data(), record->record.status);
        // The calibration above is stored for any opened clip; the load event and the calibration
        // for the movie follow just when the open was made for an export.
        if (services_.currentOpenIsForExport && services_.currentOpenIsForExport()) {
          if (services_.movieLoadEvent) services_.movieLoadEvent(2, record->clipPath);
          if (services_.applyMovieCalibration) services_.applyMovieCalibration(record->clipPath);
        }
      }
      // Outside the test for a record on purpose of order: the next clip is opened even when this
      // message carried no usable record, so the row of opens does not stall.
      if (services_.openNextClip) services_.openNextClip();
      return true;
    }
    case kVRMsgStillCalibrated:
      if (std::unique_ptr<VRStillCalibrationRecord> record = TakeRecord<VRStillCalibrationRecord>(payload))
        StoreClipCalibration(record->sourcePath, record->pairs.data(), record->status);
      return true;
    case kVRMsgRawDecodingValues:
      if (std::unique_ptr<VRRawImageInfoRecord> record = TakeRecord<VRRawImageInfoRecord>(payload))
        rawImageInfo_ = record->values;
      return true;
    case kVRMsgStabilisationEvent:
      OnStabilisationEvent(payload);
      return true;
    case kVRMsgStabilisationParameterRequest:
      // The record names a clip whose parameters are missing; its path is taken out of the queued
      // ones in the setting model.
      if (std::unique_ptr<StabParamMissingClipInfo> record = TakeRecord<StabParamMissingClipInfo>(payload)) {
        if (appModel_ && appModel_->settingModel) appModel_->settingModel->removeStabQueued(record->path);
      }
      return true;
    case kVRMsgErrorClipRead:
      markError(&CollectionModel::ERR_ClipRead);
      return true;
    case kVRMsgErrorDisplayProcess:
      markError(&CollectionModel::ERR_DisplayProcess);
      return true;
    case kVRMsgErrorLensProcess:
      markError(&CollectionModel::ERR_LensProcess);
      return true;
    case kVRMsgErrorRawProcess:
      markError(&CollectionModel::ERR_RawProcess);
      return true;
    default:
      return false;
  }
}

bool VRMainFrame::event(QEvent* event) {
  if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
    auto* posted = static_cast<hlx::ui::PostedMessageEvent*>(event);
    HandleMessage(posted->Message(), posted->WParam(), posted->LParam(), posted->Data());
    // A posted message ends here even when HandleMessage answered false, so Qt does not see it.
    return true;
  }
  // An empty title is replaced by the application's name. That raises this event once more, but
  // the title is then no longer empty, so it does not repeat. After closing the title is left
  // alone.
  if (event->type() == QEvent::WindowTitleChange && !closed_ && windowTitle().isEmpty())
    setWindowTitle(Text(kTextAppName));
  return QMainWindow::event(event);
}

// ---------------------------------------------------------------- layout

void VRMainFrame::ApplySavedLayout(const VRRegistryData& settings) {
  const VRWindowPlacement& placement = settings.MainWindowPos;
  QRect target;
  if (placement.showCmd == kShowMaximised) {
    target = PrimaryDesktop();
  } else {
    // The stored right and bottom are one past the last pixel, as GetMainWindowPlacement writes
    // them, so a plain subtraction gives the size: 1138 - 100 = 1038.
    target = QRect(placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top);
    const std::vector<QRect> desktops = Desktops();
    const bool onSomeScreen = std::any_of(desktops.begin(), desktops.end(),
                                          [&](const QRect& desk) { return desk.intersects(target); });
    // A window left on a monitor that is no longer attached comes back to
    // the primary desktop, centred along each axis it lay outside of.
    if (!onSomeScreen && target.width() > 0 && target.height() > 0) {
      const QRect desk = PrimaryDesktop();
      // The axes are treated apart. A window 1000 wide at x 3000, y 100 beside a lone 1920 by 1080
      // desktop moves to x 460 and keeps y 100. A window wider than the desktop starts at its left
      // edge, and FitIntoDesktop cuts it down afterwards.
      if (target.right() < desk.left() || target.left() > desk.right()) {
        target.moveLeft(target.width() <= desk.width() ? desk.left() + (desk.width() - target.width()) / 2
                                                       : desk.left());
      }
      if (target.bottom() < desk.top() || target.top() > desk.bottom()) {
        target.moveTop(target.height() <= desk.height() ? desk.top() + (desk.height() - target.height()) / 2
                                                        : desk.top());
      }
    }
  }
  if (target.width() > 0 && target.height() > 0 && top_ != nullptr) {
    setGeometry(target);
    // Left out for a maximised placement, whose rectangle is already the whole primary desktop.
    if (placement.showCmd != kShowMaximised) FitIntoDesktop();
    // The new geometry has to reach the splitters before pane sizes are set, or the sizes would be
    // laid out in the old window.
    if (layout()) layout()->activate();
    top_->RecalcLayout();
    left_->RecalcLayout();
    const Scale s = ScreenScale();
    // Only the designed width is taken: a stored width that differs is
    // a layout of an older screen.
    right_->SetSecondPaneSize(s.W(kSettingWidth));
    // A stored size of 0 or less means there is none, and the pane keeps the size it has. The shut
    // states follow last, once the sizes of the open panes are in place.
    if (settings.CategorizeListPaneWidth > 0) left_->SetFirstPane(settings.CategorizeListPaneWidth);
    if (settings.MetaDataPaneHeight > 0) bottom_->SetSecondPaneSize(settings.MetaDataPaneHeight);
    if (settings.Leftsplitterisshut == 1) left_->ToggleShut();
    if (settings.Rightsplitterisshut == 1) right_->ToggleShut();
    if (settings.Metadatasplitterisshut == 1) bottom_->ToggleShut();
  }
  if (appModel_ && appModel_->settingModel) {
    SettingModel& setting = *appModel_->settingModel;
    setting.SettingMode = 0;
    setting.NotifyDataChanged(&setting.SettingMode);
  }
}

void VRMainFrame::FitIntoDesktop() {
  if (isMaximized() || isFullScreen()) return;
  // The frame's margins are known once the window exists on the screen.
  const QMargins margins = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  // geometry() leaves out the window's frame, so the margins are taken off the desktop. Fitting
  // the inner rectangle into what remains keeps the title bar on the screen too.
  const QRect desk = DesktopUnder(geometry(), Desktops()).marginsRemoved(margins);
  if (desk.isEmpty()) return;
  const Scale s = ScreenScale();
  // The minimum is set before the fitting, because Qt does not make a window smaller than its
  // minimum. On a desktop smaller than the designed size the minimum shrinks with it.
  setMinimumSize(std::min(s.W(kFrameWidth), desk.width()), std::min(s.H(kFrameHeight), desk.height()));
  const QRect fitted = FittedTo(geometry(), desk);
  if (fitted != geometry()) setGeometry(fitted);
}

void VRMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Repeated at each show, because the calls made before the first one may have had no frame
  // margins to take off.
  FitIntoDesktop();
}

void VRMainFrame::ShowAsPlaced(const VRRegistryData& settings) {
  if (settings.MainWindowPos.showCmd == kShowMaximised)
    showMaximized();
  else
    showNormal();
}

bool VRMainFrame::GetMainWindowPlacement(VRWindowPlacement& placement) {
  placement = VRWindowPlacement();
  placement.length = static_cast<std::uint32_t>(VRWindowPlacement::kSize);
  placement.showCmd = isMaximized() ? kShowMaximised : isMinimized() ? kShowMinimised : kShowNormal;
  // A maximised or minimised window stores the rectangle it would return to, so that restoring it
  // later gives a sensible size. If Qt has no valid one, the present geometry is used.
  QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  if (!normal.isValid()) normal = geometry();
  placement.left = normal.left();
  placement.top = normal.top();
  // QRect::right() is one less than left plus width, so the sum is written out. ApplySavedLayout
  // subtracts the edges again, and using right() would make the window a pixel smaller at each
  // start.
  placement.right = normal.left() + normal.width();
  placement.bottom = normal.top() + normal.height();
  return true;
}

// A pane or splitter that does not exist gives the default extent. Otherwise the result holds the
// pane's present length and its remembered size, which differ when the pane is shut.
VRPaneExtent VRMainFrame::GetPaneExtent(VRPane pane) {
  VRPaneExtent extent;
  switch (pane) {
    case VRPane::Setting:
      if (right_ == nullptr || !Pane(VRFramePane::Setting)) return extent;
      extent = {true, right_->Lengths().second, right_->RememberedSize()};
      return extent;
    case VRPane::CategorizeList:
      if (left_ == nullptr || !Pane(VRFramePane::CategoryList)) return extent;
      // The left column keeps its size in keptColumnSize while it is shut, so that one is given in
      // place of the remembered size.
      extent = {true, left_->Lengths().first, left_->columnShut ? left_->keptColumnSize : left_->RememberedSize()};
      return extent;
    case VRPane::MetaData:
      if (bottom_ == nullptr || !Pane(VRFramePane::MetaData)) return extent;
      extent = {true, bottom_->Lengths().second, bottom_->RememberedSize()};
      return extent;
  }
  return extent;
}

bool VRMainFrame::IsSplitterShut(VRSplitter splitter) {
  switch (splitter) {
    case VRSplitter::Left:
      return left_ != nullptr && left_->columnShut;
    case VRSplitter::Right:
      return right_ != nullptr && right_->columnShut;
    case VRSplitter::MetaData:
      // This splitter stacks its panes in rows, so its state is in rowShut, where the other two
      // use columnShut.
      return bottom_ != nullptr && bottom_->rowShut;
  }
  return false;
}

// ---------------------------------------------------------------- closing

bool VRMainFrame::CloseFrame() {
  if (closed_) return true;
  // The wait for the worker runs events, so a second close request can arrive during the first. It
  // is refused here, and the first one goes on.
  if (closing_) return false;
  closing_ = true;
  // Asked before anything is saved or closed. A refusal clears closing_, so the window can be
  // closed later.
  if (!ConfirmStopStabGeneration(kVRMsgStopStabBeforeClose)) {
    closing_ = false;
    return false;
  }
  WaitForStabWorker();
  // The clip settings are saved while the movie is still open and the models are still attached.
  SaveSelectedClipSettings();
  if (services_.closeMovie) services_.closeMovie();
  if (control_ != nullptr) {
    control_->mainFrame = this;
    // The layout goes into the settings before these are copied to the registry data and saved.
    // DetachModels has to come after, since it clears control_ and appModel_, which these steps
    // use.
    control_->SaveLayoutToSettings();
    if (appModel_ != nullptr && control_->serviceManagerPointer != nullptr) {
      VRRegistry& registry = control_->serviceManagerPointer->Registry();
      registry.m_data = appModel_->settings;
      registry.Save();
    }
  }
  if (services_.releaseInstanceLock) services_.releaseInstanceLock();
  DetachModels();
  closing_ = false;
  closed_ = true;
  return true;
}

void VRMainFrame::closeEvent(QCloseEvent* event) {
  if (CloseFrame()) {
    event->accept();
    return;
  }
  event->ignore();
}

// ---------------------------------------------------------------- focus

std::vector<QWidget*> VRMainFrame::FocusCycle() const {
  std::vector<QWidget*> cycle;
  // The order of this list is the Tab order: clip list, playback controls, settings, header. Panes
  // that do not offer VRFocusCyclePaneIF and null controls are left out, so the entries can be
  // used without a null test.
  for (VRFramePane pane :
       {VRFramePane::CategoryList, VRFramePane::ViewControl, VRFramePane::Setting, VRFramePane::Header}) {
    auto* focusable = VRPaneAs<VRFocusCyclePaneIF>(Pane(pane));
    if (focusable == nullptr) continue;
    for (QWidget* control : focusable->FocusCycleControls())
      if (control != nullptr) cycle.push_back(control);
  }
  return cycle;
}

bool VRMainFrame::RouteShortcutKey(bool backwards) {
  const std::vector<QWidget*> cycle = FocusCycle();
  auto usable = [this](QWidget* w) { return w->isEnabled() && w->isVisibleTo(this); };
  // With no usable control the caller is told false and Qt's own focus handling takes over.
  if (std::none_of(cycle.begin(), cycle.end(), usable)) return false;
  QWidget* focused = focusWidget();
  // Qt moves the focus on by this road too when the focused control is
  // disabled or hidden (the settings pane's while an export runs): no Tab of
  // the user's, so it selects no clip.
  const bool tabbed = focused == nullptr || usable(focused);
  const auto at = std::find(cycle.begin(), cycle.end(), focused);
  const int count = static_cast<int>(cycle.size());
  // Without a focused entry the walk starts before the first one.
  const bool none = at == cycle.end();
  // From outside the cycle the walk goes forwards even for a backwards key. With five entries
  // index starts at 4, the first step gives (4 + 1) % 5 = 0, and so the first usable control is
  // taken.
  const bool back = backwards && !none;
  int index = none ? count - 1 : static_cast<int>(at - cycle.begin());
  for (int step = 0; step < count; ++step) {
    // Adding count before the remainder keeps it from going negative: back from 0 of 5 gives 4.
    // The last of the count steps returns to the focused control itself, so it keeps the focus
    // when no other is usable.
    index = back ? (index - 1 + count) % count : (index + 1) % count;
    QWidget* next = cycle[static_cast<std::size_t>(index)];
    if (!usable(next)) continue;
    QWidget* listPane = Pane(VRFramePane::CategoryList);
    // The first clip is selected just when the user tabs into the list pane from outside; moving
    // between controls within the pane leaves the selection as it is.
    if (tabbed && listPane != nullptr && listPane->isAncestorOf(next) && !listPane->isAncestorOf(focused)) {
      if (auto* list = VRPaneAs<VRCategoryListPaneIF>(listPane)) list->SelectInitialEntry(0);
    }
    next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
  }
  return false;
}

bool VRMainFrame::focusNextPrevChild(bool next) {
  if (RouteShortcutKey(!next)) return true;
  return QMainWindow::focusNextPrevChild(next);
}
