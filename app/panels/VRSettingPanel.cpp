// The settings pane: set-up, layout, the export button's enabling and the
// export it starts.
#include "app/panels/VRSettingPanel.h"

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/exportui/VRExportDialogFrame.h"
#include "app/exportui/VRExportDialogRun.h"
#include "app/exportui/VRExportImageDlg.h"
#include "app/exportui/VR_UI_ExportVideo.h"
#include "app/foundation/CUStringWin.h"
#include "app/panels/PaneModelMessages.h"
#include "app/panels/VRSettingContent.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/BaseButton.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "platform/debug/Debug.h"
#include "platform/text/Text.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QResizeEvent>

#include <cerrno>
#include <sys/stat.h>

namespace {

void Trace(const char* text) {
  if (hlx::debug::Enabled()) hlx::debug::Output(text);
}

// What a status query of the path says: it exists, it does not exist, or
// the query failed for another reason (no permission on a folder above, a
// name too long, ...).
enum class PathStatus { kExists, kMissing, kUnknown };
PathStatus StatusOf(const std::u16string& path) {
  if (path.empty()) return PathStatus::kMissing;
  struct stat info {};
  if (::stat(hlx::text::Utf16ToUtf8(path).c_str(), &info) == 0) return PathStatus::kExists;
  return errno == ENOENT ? PathStatus::kMissing : PathStatus::kUnknown;
}

// The text under the key when it is a text.
CUSharedPtr<CUStringWin> TextUnder(const VRAnalyzeClipMetaData& sideCar, std::u16string_view key) {
  return sideCar.GetValue(CUStringWin::CreateWithText(key)).DynamicCastToString();
}

// The export messages of the models the pane listens to.
constexpr std::uint32_t kMsgCurrentMode = 33769;
constexpr std::uint32_t kMsgFolderSelectPath = 33770;
constexpr std::uint32_t kMsgRequireImage = 33772;
constexpr std::uint32_t kMsgRequireVideo = 33773;
constexpr std::uint32_t kMsgFileSelectedIndex = 36771;
constexpr std::uint32_t kMsgVideoState = 38769;
constexpr std::int32_t kVideoPlaying = 2;

}  // namespace

// ---------------------------------------------------------------- classification

VRExportClass VRClassifyExportFormat(std::int32_t mediaType, const std::u16string* text) {
  if (text == nullptr) return VRExportClass::kVR;
  if (!HalvistaCommon::IsExportFormatTextOfType(mediaType, CUStringWin::CreateWithText(*text)))
    return VRExportClass::kVR;
  if (*text == u"3DSBS") return VRExportClass::kSideBySide;
  if (*text == u"2DTheater") return VRExportClass::kTheater;
  return VRExportClass::kVR;
}

bool VRExportFormatTextOf(const VRAnalyzeClipMetaData& sideCar, std::u16string& text) {
  CUSharedPtr<CUStringWin> value = TextUnder(sideCar, u"ExportFormat");
  if (!value) value = TextUnder(sideCar, u"Export");
  if (!value) return false;
  text = std::u16string(value->View());
  return true;
}

int VRSelectionKindOf(bool vr, bool sideBySide, bool theater) {
  if (vr) return sideBySide || theater ? kVRSelectionMixed : kVRSelectionVROnly;
  if (sideBySide) return kVRSelectionSideBySideOnly;
  if (theater) return kVRSelection2DTheaterOnly;
  return kVRSelectionMixed;
}

// ---------------------------------------------------------------- set-up

VRSettingPanel::ExportHooks VRSettingPanel::DefaultExportHooks() {
  ExportHooks hooks;
  hooks.defaultExportFolder = [] { return HalvistaCommon::GetDefaultExportFolder(); };
  hooks.runDialog = [](QDialog* dialog) { return RunExportDialog(dialog); };
  hooks.makeMovieDialog = [](QWidget* parent, VRAppControl* control) -> QDialog* {
    auto* dialog = new VR_UI_ExportVideo(parent);
    dialog->AttachModels(control);
    return dialog;
  };
  hooks.makeStillDialog = [](QWidget* parent, VRAppControl* control) -> QDialog* {
    auto* dialog = new VRExportImageDlg(parent);
    dialog->AttachModels(control);
    return dialog;
  };
  return hooks;
}

VRSettingPanel::VRSettingPanel(QWidget* parent, ExportHooks hooks) : QWidget(parent), hooks_(std::move(hooks)) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, m_brBackground);
  setPalette(palette);
  setAutoFillBackground(true);
  m_btnExport = new BaseButton(this);
  SetControlId(m_btnExport, kExportButtonId);
  connect(m_btnExport, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnPnExport(); });
  DoDataExchange();
}

VRSettingPanel::~VRSettingPanel() {
  DetachModels();
  UnregisterPaneWindow();
  // The content is a child widget: Qt deletes it with the pane.
}

void VRSettingPanel::DoDataExchange() {
  LayoutControls();
  InitControls();
  m_btnExport->setText(QString::fromStdU16String(LoadResString(kExportButtonId)));
  m_btnExport->setEnabled(false);
  m_bInitialized = true;
}

void VRSettingPanel::InitControls() {
  // The content already chose the pane font (the menu font, else 9-point
  // sans); every descendant gets the same.
  m_font = m_pContent->DialogFont();
  setFont(m_font);
  for (QWidget* child : findChildren<QWidget*>()) child->setFont(m_font);
  m_btnExport->SetStateTextIds(kExportButtonId, kExportButtonId, kExportButtonId, kExportButtonId);
  m_btnExport->SetStateImages(GetResFolderFilePath(u"SpecialBtn_n.tif"), GetResFolderFilePath(u"SpecialBtn_r.tif"),
                              GetResFolderFilePath(u"SpecialBtn_c.tif"), GetResFolderFilePath(u"SpecialBtn_g.tif"),
                              0, QColor::fromRgba(0x7F303030));
  m_btnExport->update();
}

void VRSettingPanel::LayoutControls() {
  const double sx = hlx::ui::Dpi()->HorizontalFactor();
  const double sy = hlx::ui::Dpi()->VerticalFactor();
  const int width = this->width();
  const int height = this->height();
  if (m_pContent == nullptr) {
    m_pContent = new VRSettingContent(this);
  }
  const int contentHeight = height - static_cast<int>(kStripHeight * sy);
  m_pContent->setGeometry(0, 0, width, std::max(0, contentHeight));
  m_pContent->show();
  m_pContent->Layout();
  const int x = static_cast<int>((width - kButtonWidth * sx) * 0.5 + 0.5);
  const int y = static_cast<int>(height - kButtonHeight * sy - kButtonBottomGap * sy + 0.5);
  const int w = static_cast<int>(kButtonWidth * sx + 0.5);
  const int h = static_cast<int>(kButtonHeight * sy + 0.5);
  m_btnExport->setGeometry(x, y, w, h);
}

void VRSettingPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize size = event->size();
  if (isMinimized() || size.width() <= 0 || size.height() <= 0 || !m_bInitialized) return;
  LayoutControls();
  update();
}

void VRSettingPanel::paintEvent(QPaintEvent* event) {
  // The ground only; the button paints itself (and Qt clips it out).
  QWidget::paintEvent(event);
}

void VRSettingPanel::OnTimer(std::uint32_t id) { OnTimerTrigered(id); }

// ---------------------------------------------------------------- binding

std::vector<BaseModel*> VRSettingPanel::ObservedModels() const {
  if (!appModel_) return {};
  return {appModel_->settingModel.get(), appModel_->viewModel.get(), appModel_,
          appModel_->categorizeListModel.get()};
}

void VRSettingPanel::AttachModels(VRAppControl* control) {
  m_pContent->AttachModels(control);
  if (control == nullptr) return;
  control_ = control;
  appModel_ = control->appModel;
  m_pSettingController = control->getVRSettingController();
  m_pSettingModel = appModel_ ? appModel_->settingModel.get() : nullptr;
  m_pUsageSurveyController = control->usageSurveyController.get();
  if (m_pSettingController) m_pSettingController->view = this;
  if (!RegisterPaneWindow(this)) {
    Trace("VRSettingPanel::AttachModels: no poster, the models cannot reach the pane\n");
    return;
  }
  for (BaseModel* model : ObservedModels())
    if (model) model->RegisterMonitorAllModel(windowId_);
}

void VRSettingPanel::DetachModels() {
  if (m_pContent) m_pContent->DetachModels();
  if (windowId_ != hlx::ui::kNoWindow)
    for (BaseModel* model : ObservedModels())
      if (model) model->UnregisterMonitorAllModel(windowId_);
  if (m_pSettingController && m_pSettingController->view == this) m_pSettingController->view = nullptr;
  control_ = nullptr;
  appModel_ = nullptr;
  m_pSettingController = nullptr;
  m_pSettingModel = nullptr;
  m_pUsageSurveyController = nullptr;
}

const ModelDataRecord* VRSettingPanel::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  if (lParam == 0) return nullptr;
  return FindPostedRecord(ObservedModels(), message, lParam);
}

bool VRSettingPanel::event(QEvent* event) {
  if (TakePostedModelChange(*this, event, &VRSettingPanel::ObservedRecord, &VRSettingPanel::OnDataModelChanged))
    return true;
  return QWidget::event(event);
}

// ---------------------------------------------------------------- enabling

int VRSettingPanel::OnDataModelChanged(const ModelDataRecord* record) {
  if (!record || !record->member) return 0;
  const auto flag = [record] { return *static_cast<const bool*>(record->member); };
  const auto number = [record] { return *static_cast<const std::int32_t*>(record->member); };
  switch (record->message) {
    case kMsgCurrentMode:
    case kMsgFolderSelectPath:
      m_btnExport->setEnabled(false);
      break;
    case kMsgRequireImage:
    case kMsgRequireVideo:
      m_btnExport->setEnabled(!flag());
      break;
    case kMsgFileSelectedIndex:
      if (number() == -1) m_btnExport->setEnabled(false);
      break;
    case kMsgVideoState:
      m_btnExport->setEnabled(number() != kVideoPlaying);
      break;
    default:
      break;
  }
  return 0;
}

void VRSettingPanel::EnableSettingControls(bool enabled) {
  if (m_pContent) m_pContent->UpdateUI_EnableControls(enabled);
  m_btnExport->setEnabled(enabled);
}

// ---------------------------------------------------------------- export

int VRSettingPanel::ClassifySelection(std::int32_t mode) {
  const CategorizeListModel* lists = appModel_ ? appModel_->categorizeListModel.get() : nullptr;
  if (lists == nullptr) return kVRSelectionMixed;
  const std::vector<std::int32_t> selection(lists->selection.begin(), lists->selection.end());
  bool vr = false;
  bool sideBySide = false;
  bool theater = false;
  for (const std::int32_t index : selection) {
    // A fresh analyser per clip: its dictionary has no removal, and a
    // side-car that cannot be read must not show the previous clip's values.
    CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
    const MediaFileInfo info = lists->getMediaFileInfo(mode, index);
    const std::u16string clipPath = lists->getFullFileName(mode, index);
    const std::u16string sideCarPath = SideCarPathOfClip(clipPath);
    // Only a side-car that does not exist gets the default one; a path that
    // cannot be asked about is left alone.
    if (!clipPath.empty() && StatusOf(sideCarPath) == PathStatus::kMissing && control_ != nullptr)
      control_->CreateDefaultSideCar(sideCarPath, mode, info);
    std::u16string text;
    bool hasText = false;
    if (sideCar) {
      // An unreadable side-car leaves the dictionary empty: the clip is VR.
      sideCar->ReadFile(CUStringWin::CreateWithText(sideCarPath));
      hasText = VRExportFormatTextOf(*sideCar, text);
    }
    switch (VRClassifyExportFormat(info.kind, hasText ? &text : nullptr)) {
      case VRExportClass::kVR:
        vr = true;
        break;
      case VRExportClass::kSideBySide:
        sideBySide = true;
        break;
      case VRExportClass::kTheater:
        theater = true;
        break;
    }
    if (vr && (sideBySide || theater)) break;
  }
  return VRSelectionKindOf(vr, sideBySide, theater);
}

void VRSettingPanel::CheckExportFolder(const std::u16string& folder,
                                       const std::function<void(const std::u16string&)>& store) {
  if (StatusOf(folder) == PathStatus::kExists) return;
  const std::u16string fallback = hooks_.defaultExportFolder ? hooks_.defaultExportFolder() : std::u16string();
  // Without a default folder the model's folder stays, and the export's
  // own folder check refuses it.
  if (fallback.empty()) return;
  if (StatusOf(fallback) != PathStatus::kExists) HalvistaCommon::CreateFolderIfMissing(fallback);
  store(fallback);
}

void VRSettingPanel::OnBnClickedBtnPnExport() {
  if (control_ == nullptr || appModel_ == nullptr || m_pSettingModel == nullptr) return;
  if (m_pSettingController) m_pSettingController->ReloadSelectedClipSettings();
  control_->UpdateInforExport();
  if (m_pSettingModel->WBState) {
    m_pSettingModel->WBState = false;
    m_pSettingModel->NotifyDataChanged(&m_pSettingModel->WBState);
  }
  m_pSettingModel->ExportDialogOpen = true;
  if (m_pUsageSurveyController) m_pUsageSurveyController->ClearPendingExports();
  const std::int32_t mode = appModel_->CurrentMode;
  const int kind = ClassifySelection(mode);
  lastSelectionKind_ = kind;
  if (m_pSettingController) m_pSettingController->CountLongClipExports();

  // Whatever ends the dialog (or none opens), the flag goes down. The pane
  // stays shown under the dialogs, so the user keeps seeing the settings
  // the export takes (hidden, it left the splitter's dark ground in its
  // place); the dialogs are modal and keep it from input like the rest of
  // the window. No control of the pane keeps the focus, so no edit box
  // commits a value when the dialogs take the focus while the export runs.
  struct Restore {
    VRSettingPanel* pane;
    ~Restore() {
      if (pane->m_pSettingModel) pane->m_pSettingModel->ExportDialogOpen = false;
    }
  } restore{this};
  if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus)) focus->clearFocus();

  QDialog* dialog = nullptr;
  QWidget* owner = window() != this ? window() : nullptr;
  if (mode == kVRVideoMode && hooks_.makeMovieDialog) {
    dialog = hooks_.makeMovieDialog(owner, control_);
    if (dialog && appModel_->exportVideoModel) {
      VRExportVideoModel& model = *appModel_->exportVideoModel;
      CheckExportFolder(model.VideoSelecFolder,
                        [&model](const std::u16string& folder) { model.setVideoSelecFolder(folder); });
    }
  } else if (mode == kVRImageMode && hooks_.makeStillDialog) {
    dialog = hooks_.makeStillDialog(owner, control_);
    if (dialog && appModel_->exportImageModel) {
      VRExportImageModel& model = *appModel_->exportImageModel;
      CheckExportFolder(model.ImgSelectFolderPath,
                        [&model](const std::u16string& folder) { model.setImgSelectFolderPath(folder); });
    }
  }
  if (dialog == nullptr) return;
  if (auto* frame = dynamic_cast<VRExportDialogFrame*>(dialog)) frame->SetSelectionKind(kind);
  if (hooks_.runDialog)
    hooks_.runDialog(dialog);
  else
    delete dialog;
}

// ---------------------------------------------------------------- factory

QWidget* MakeSettingPanel(const VRPaneContext& context) {
  // The frame binds its panes to the controller itself, after making them.
  return new VRSettingPanel(context.parent);
}

void RegisterSettingPanel() {
  VRPaneFactory::Instance().Register(VRFramePaneName(VRFramePane::Setting), MakeSettingPanel);
}
