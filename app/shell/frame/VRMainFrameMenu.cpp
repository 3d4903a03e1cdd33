// The main frame's menu bar: its four popups and their commands, the
// enabling and check marks that follow the state each time a popup opens,
// and what each command does (most hand over to a controller or a pane).
#include <QAction>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/frame/VRMainFrameParts.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRResourceImages.h"
#include "app/usage/VRUsageSurveyController.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Shell.h"

namespace {

using vrframe::Scale;
using vrframe::ScreenScale;
using vrframe::Text;

// The usage-survey consent stays off for this country code.
constexpr char16_t kSurveyOffCountry[] = u"CN";

// The about box: the program's icon and four texts, laid out at 96 dpi.
class VRAboutDialog final : public QDialog {
 public:
  // Labels and the button are children of the dialog, so Qt deletes them with it. Figures stay in
  // 96 dpi units and pass through s.W or s.H at each use: at a factor of 1.5 the width 374 becomes
  // 561.
  explicit VRAboutDialog(QWidget* parent) : QDialog(parent) {
    const Scale s = ScreenScale();
    setWindowTitle(Text(9203));
    setFixedSize(s.W(374), s.H(168));
    // The dialog's font, which the texts and the OK button share.
    setFont(hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 8, s.y));
    auto* icon = new QLabel(this);
    icon->setObjectName("1246");
    icon->setGeometry(s.W(14), s.H(14), s.W(48), s.H(48));
    // A null icon would leave the label blank, so the style's computer icon stands in for it.
    QIcon programIcon = VRProgramIcon();
    if (programIcon.isNull()) programIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    // QIcon may hand back a pixmap smaller than asked for; the extra scaling brings it up to the
    // full square.
    icon->setPixmap(programIcon.pixmap(s.W(48), s.H(48)).scaled(s.W(48), s.H(48), Qt::KeepAspectRatio,
                                                                   Qt::SmoothTransformation));
    // The rows start at 10, 33, 56 and 79, so the last one ends at 97, just above the button's top
    // at 98 (168 - 70). Changing the row height or adding a text needs the button moved too.
    int y = 10;
    for (std::uint32_t id : {9320u, 9720u, 9041u, 9321u}) {
      auto* label = new QLabel(Text(id), this);
      label->setObjectName(QString::number(id));
      label->setGeometry(s.W(10 + 48 + 25), s.H(y), s.W(374 - 10 - 48 - 25 - 10), s.H(18));
      y += 18 + 5;
    }
    auto* ok = new QPushButton(Text(9322), this);
    ok->setObjectName("9322");
    ok->setGeometry(s.W(374 - 100), s.H(168 - 70), s.W(72), s.H(24));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
};

}  // namespace

// The entry in actions_ is what SetEnabled and SetChecked later look up, so a command added twice
// would leave only its newer action reachable. The menu owns the action; the map merely points to
// it.
QAction* VRMainFrame::AddCommand(QMenu* menu, std::uint32_t command, std::uint32_t textId) {
  QAction* action = menu->addAction(Text(textId));
  action->setData(static_cast<uint>(command));
  connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  actions_[command] = action;
  return action;
}

// Sets processorMenu_, without which AppendGpuMenuEntry does nothing, and fills actions_ through
// AddCommand. The GPU entry is not made here, because its text is a device name and not a string
// resource.
void VRMainFrame::BuildMenu() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(Text(9400));
  AddCommand(file, kVRCmdOpenFolder, 9403);
  AddCommand(file, kVRCmdExport, 9404);
  file->addSeparator();
  AddCommand(file, kVRCmdExit, 9405);

  QMenu* view = bar->addMenu(Text(9401));
  AddCommand(view, kVRCmdVideoMode, 9406);
  AddCommand(view, kVRCmdImageMode, 9407);
  AddCommand(view, kVRCmdFullView, 9408)->setCheckable(true);
  AddCommand(view, kVRCmdRefresh, 9409);

  QMenu* processing = bar->addMenu(Text(9630));
  processorMenu_ = processing->addMenu(Text(9631));
  AddCommand(processorMenu_, kVRCmdCPU, 9624)->setCheckable(true);
  AddCommand(processing, kVRCmdSurveyConsent, 9632);

  QMenu* help = bar->addMenu(Text(9402));
  AddCommand(help, kVRCmdAbout, 9410);
  AddCommand(help, kVRCmdUpdater, 9633);
  AddCommand(help, kVRCmdLocalDocuments, 9926);
  AddCommand(help, kVRCmdManual, 9634);

  // The order is the position Popup takes: 0 file, 1 view, 2 processing, 3 help. The processor
  // submenu is refreshed like the others but has no position of its own.
  popups_ = {file, view, processing, help};
  // Enabling and check marks follow the state each time a popup opens.
  for (QMenu* popup : {file, view, processing, processorMenu_, help})
    connect(popup, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
}

// Null for a command without an entry, such as kVRCmdGPU before AppendGpuMenuEntry has run, so
// callers test the result.
QAction* VRMainFrame::Action(std::uint32_t command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* VRMainFrame::Popup(int position) const {
  return position >= 0 && position < static_cast<int>(popups_.size()) ? popups_[position] : nullptr;
}

// Works once: with a GPU entry present, a further call changes nothing, even if it brings another
// name.
void VRMainFrame::AppendGpuMenuEntry(const QString& gpuName) {
  if (processorMenu_ == nullptr || Action(kVRCmdGPU) != nullptr) return;
  QAction* action = processorMenu_->addAction(gpuName);
  action->setCheckable(true);
  connect(action, &QAction::triggered, this, [this] { RunCommand(kVRCmdGPU); });
  actions_[kVRCmdGPU] = action;
}

void VRMainFrame::SetEnabled(std::uint32_t command, bool enabled) {
  if (QAction* action = Action(command)) action->setEnabled(enabled);
}

// A check mark shows only on a checkable action, hence the first call. setChecked emits toggled
// and not triggered, so setting a mark from the state does not run the command.
void VRMainFrame::SetChecked(std::uint32_t command, bool checked) {
  if (QAction* action = Action(command)) {
    action->setCheckable(true);
    action->setChecked(checked);
  }
}

// Works with parts of the model tree absent: without an AppModel, export and full view are
// disabled and the mode counts as video. Qt flips a checkable entry's mark by itself on a click,
// so the mark is set again here from ZoomMode.
void VRMainFrame::UpdateMenuStates() {
  const CategorizeListModel* list = appModel_ ? appModel_->categorizeListModel.get() : nullptr;
  const bool clipShown = list != nullptr && list->ExportEnabled;
  SetEnabled(kVRCmdExport, clipShown);
  SetEnabled(kVRCmdFullView, clipShown);
  const ViewModel* view = appModel_ ? appModel_->viewModel.get() : nullptr;
  SetChecked(kVRCmdFullView, view != nullptr && view->ZoomMode == 1);
  const std::int32_t mode = appModel_ ? appModel_->CurrentMode : kVRVideoMode;
  // The entry of the mode already in use is disabled: in video mode only the image entry can be
  // chosen, and the other way round.
  SetEnabled(kVRCmdVideoMode, mode != kVRVideoMode);
  SetEnabled(kVRCmdImageMode, mode != kVRImageMode);
  const MenuModel* menu = appModel_ ? appModel_->menuModel.get() : nullptr;
  // Without a menu model the country is unknown and the entry stays enabled.
  SetEnabled(kVRCmdSurveyConsent, menu == nullptr || menu->surveyCountry != kSurveyOffCountry);
  if (control_ && control_->menuController) control_->menuController->UpdateProcessorMenu(*this);
}

// Shared end of the menu actions' triggered signals. A command whose controller or pane is absent
// does nothing and shows no message; an id without a case is ignored.
void VRMainFrame::RunCommand(std::uint32_t command) {
  switch (command) {
    case kVRCmdOpenFolder:
      OpenFolderCommand();
      return;
    case kVRCmdExport:
      if (auto* pane = VRPaneAs<VRSettingPaneIF>(Pane(VRFramePane::Setting))) pane->OnBnClickedBtnPnExport();
      return;
    case kVRCmdExit:
      // Goes through the frame's close event, so the frame stays open if that event is ignored.
      close();
      return;
    case kVRCmdVideoMode:
    case kVRCmdImageMode:
      if (control_ && control_->headerController)
        control_->headerController->SwitchWorkingMode(command == kVRCmdVideoMode ? kVRVideoMode : kVRImageMode);
      return;
    case kVRCmdFullView:
      if (auto* pane = VRPaneAs<VRViewControlPaneIF>(Pane(VRFramePane::ViewControl))) pane->OnBnClickedFullView();
      return;
    case kVRCmdRefresh:
      Refresh();
      return;
    case kVRCmdAbout: {
      // exec runs a modal loop of its own and returns once the box is closed, so the dialog can
      // live on the stack.
      VRAboutDialog about(this);
      about.exec();
      return;
    }
    case kVRCmdCPU:
    case kVRCmdGPU:
      // The processor is passed as 1 for the GPU and 0 for the CPU, together with the working mode
      // in force.
      if (control_ && control_->menuController && appModel_)
        control_->menuController->ApplyChangeProcessor(command == kVRCmdGPU ? 1 : 0, appModel_->CurrentMode);
      return;
    case kVRCmdSurveyConsent:
      if (control_) {
        // The cast gives null for an absent controller or one of another type, and the command
        // then ends silently; the message appears only when ChangeAgreementStatus returns false.
        if (auto* survey = dynamic_cast<VRUsageSurveyController*>(control_->usageSurveyController.get()))
          if (!survey->ChangeAgreementStatus()) ShowMessage(kVRMsgCouldNotOpen);
      }
      return;
    case kVRCmdUpdater:
      if (control_ && control_->menuController && !control_->menuController->LaunchUpdater())
        ShowMessage(kVRMsgCouldNotOpen);
      return;
    case kVRCmdLocalDocuments:
    case kVRCmdManual: {
      // Counted before the attempt, so a target that fails to open is counted as well.
      if (appModel_ && appModel_->collectionModel) ++appModel_->collectionModel->UI_OpenHPNum;
      const QString target = command == kVRCmdManual ? services_.manualUrl : services_.localDocumentsFolder;
      const QString url = target.contains("://") ? target : QUrl::fromLocalFile(target).toString();
      // An empty target counts as a failure without any opener being called. An openUrl set in
      // services_ takes the place of the platform's own.
      const bool opened = !target.isEmpty() && (services_.openUrl ? services_.openUrl(url) : hlx::ui::OpenUrl(url));
      if (!opened) {
        DebugPrint("VRMainFrame: no handler opened %s\n", url.toUtf8().constData());
        ShowMessage(kVRMsgCouldNotOpen);
      }
      return;
    }
    default:
      return;
  }
}
