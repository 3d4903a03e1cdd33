// The clip list pane: its controls, creation, binding, layout, the view and
// category tabs, their tooltips, the list header's drags and the pane
// factory.
#include "app/panels/VRCategoryListPanel.h"

#include <QPointer>

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/panels/CDlgScrollable.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/controllers/VRClipListPanelViews.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

using Panel = VRCategoryListPanel;

const QColor kPaneColour(48, 48, 48);
const QColor kStaticText(172, 172, 172);
const QColor kCellGround(64, 64, 64);

// These keys tie three places together: LoadTabSet files an image set under a key, SetKey selects
// one, and a tab counts as chosen when its image state is 0.
constexpr std::uint32_t kKeyChosen = 0;
constexpr std::uint32_t kKeyPlain = 1;

// The factor is asked for at each call and not stored, so the next layout picks up a changed
// screen scale.
double Sx() { return hlx::ui::Dpi()->HorizontalFactor(); }
double Sy() { return hlx::ui::Dpi()->VerticalFactor(); }
// R rounds halves up for positive values and T cuts the fraction off: 22.5 gives 23 with R and 22
// with T. The layout code uses both, so exchanging them can move an edge by a pixel.
int R(double v) { return static_cast<int>(v + 0.5); }
int T(double v) { return static_cast<int>(v); }

// The pane font: the system's menu font, else "MS Shell Dlg" 9.
QFont MenuFont() {
  // QApplication::font needs a real QApplication. The running instance may be a plainer core
  // application, or there may be none, and then the dialog font below is used.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    QFont menu = QApplication::font("QMenu");
    if (!menu.family().isEmpty()) return menu;
  }
  return hlx::ui::DialogFont(QString::fromLatin1(hlx::ui::kShellDialogFontName), 9, Sy());
}

// The tab images: base names of the chosen (key 0) and plain (key 1) sets.
struct TabSpec {
  // The id names both the control and its tooltip string, and the pointer to member lets one
  // static table serve every instance of the pane.
  std::int32_t id;
  BaseButton* Panel::*member;
  const char16_t* chosen;
  const char16_t* plain;
};

void LoadTabSet(BaseButton* button, const std::u16string& base, std::uint32_t key) {
  auto file = [&](const char16_t* suffix) { return GetResFolderFilePath(base + suffix); };
  button->SetStateImages(file(u"_n.png"), file(u"_r.png"), file(u"_c.png"), std::u16string(), key,
                         kVRButtonDisabledVeil);
}

// Changes the image only when the key differs, so callers may state the wanted key without
// checking it first.
void SetKey(BaseButton* button, std::uint32_t key) {
  if (button != nullptr && button->ImageState() != key) button->SetImageState(key);
}

// The program's view of the clip list controller: held weakly, as the grid
// holds its delegate; the side-car work goes to the application controller.
class ProgramControl final : public VRClipListPaneControl {
 public:
  // The application controller is kept as a plain pointer and must outlive this object. The clip
  // controller is locked anew for every call, so once it is gone the calls do nothing, and
  // RebuildClipArray reports false.
  ProgramControl(VRAppControl* app, const std::shared_ptr<VRCategorizeListController>& clips)
      : app_(app), clips_(clips) {}
  void handleFileSelect(std::int32_t index, bool keep) override {
    if (auto c = clips_.lock()) c->handleFileSelect(index, keep);
  }
  void LoadSelectedClipSettings(std::int32_t index, bool store) override {
    if (auto c = clips_.lock()) c->LoadSelectedClipSettings(index, store);
  }
  void CommitSelectionSettings() override {
    if (auto c = clips_.lock()) c->CommitSelectionSettings();
  }
  void ShowListsOfFormat(bool twoD) override {
    if (auto c = clips_.lock()) c->ShowListsOfFormat(twoD);
  }
  bool RebuildClipArray() override {
    auto c = clips_.lock();
    return c && c->RebuildClipArray();
  }
  void HandleFolderChanged(std::vector<VRFileSystemChange>& changes) override {
    if (auto c = clips_.lock()) c->HandleFolderChanged(changes);
  }
  void ApplySettingChangesToClips(const std::vector<std::int32_t>& indices) override {
    if (app_ != nullptr) app_->ApplySettingChangesToClips(indices);
  }
  std::shared_ptr<CUICellViewDelegateIF> CellDelegate() override { return clips_.lock(); }
  void SetPanel(VRClipListPanel* panel) override {
    if (auto c = clips_.lock()) c->panel = panel;
  }

 private:
  VRAppControl* app_;
  std::weak_ptr<VRCategorizeListController> clips_;
};

}  // namespace

// Returns null without an application controller, or when its list controller is of another type.
// BindModels accepts a null control and traces that the grid has no delegate.
std::shared_ptr<VRClipListPaneControl> VRMakeProgramClipListPaneControl(VRAppControl* control) {
  if (control == nullptr) return nullptr;
  auto clips = std::dynamic_pointer_cast<VRCategorizeListController>(control->categorizeListController);
  if (!clips) return nullptr;
  return std::make_shared<ProgramControl>(control, clips);
}

// ---------------------------------------------------------------- creation

CDlgScrollable* FindSettingsContent(QWidget* window) {
  // The content is no Q_OBJECT, so Qt's typed search cannot tell it from
  // any other widget: the widgets are asked one by one.
  if (window == nullptr) return nullptr;
  // Returns the first match in Qt's child order, so a window is expected to hold one settings
  // content.
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (auto* content = dynamic_cast<CDlgScrollable*>(widget)) return content;
  return nullptr;
}

// The controls must exist before DoDataExchange, which places them and loads their images. The
// watcher gets its callback here but no folder until BindModels.
VRCategoryListPanel::VRCategoryListPanel(QWidget* parent) : QWidget(parent) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPaneColour);
  setPalette(palette);
  setAutoFillBackground(true);
  CreateControls();
  // The watcher is the pane's; it learns the working folder at bind and at
  // every folder change.
  m_pWatcher = new VRFileSystemWatcher(this);
  m_pWatcher->setObjectName(QStringLiteral("VRFileSystemWatcher"));
  m_pWatcher->setProperty("controlId", static_cast<int>(kVRIdClipWatcher));
  m_pWatcher->SetCallback(
      [](const std::vector<VRFileSystemChange>& changes, void* user) {
        // The callback has no capture, so the pane travels as the user pointer. It is passed in as
        // a VRCategoryListPanel pointer and must be cast back to exactly that type.
        if (user != nullptr) static_cast<VRCategoryListPanel*>(user)->OnFileSystemChanged(changes);
      },
      this);
  DoDataExchange();
}

// Takes the pane out of everything that could still call it. The models go first and the poster
// window after them, since the window id is needed to unregister from the models.
VRCategoryListPanel::~VRCategoryListPanel() {
  UnbindModels();
  // UnbindModels does not touch the settings model or its pointer, so monitoring of that model
  // ends here, while the window id is still valid.
  if (m_pSettingModel != nullptr && windowId_ != hlx::ui::kNoWindow)
    m_pSettingModel->UnregisterMonitorAllModel(windowId_);
  UnregisterPaneWindow();
  // The watcher is a child object, and Qt deletes it only after this destructor body has run.
  // Clearing the callback keeps it from calling into a pane that is already partly destroyed.
  if (m_pWatcher != nullptr) m_pWatcher->SetCallback(nullptr, nullptr);
}

// Each control is a child of the pane, so Qt deletes it with the pane. The ids set here are what
// Control and the tooltip lookup search by.
void VRCategoryListPanel::CreateControls() {
  m_btnThumbnailView = new BaseButton(this);
  m_btnListView = new BaseButton(this);
  m_cellView = new BaseCellView(this);
  m_listView = new BaseListView(this);
  m_stcHeaderBack = new QWidget(this);
  m_stcTitle = new QLabel(this);
  m_btnFormat2D = new BaseButton(this);
  m_btnFormat3D = new BaseButton(this);
  SetControlId(m_btnThumbnailView, kVRIdTabThumbnail);
  SetControlId(m_btnListView, kVRIdTabList);
  SetControlId(m_cellView, kVRIdClipCells);
  SetControlId(m_listView, kVRIdClipList);
  SetControlId(m_stcHeaderBack, kVRIdClipHeaderBack);
  SetControlId(m_stcTitle, kVRIdClipTitle);
  SetControlId(m_btnFormat2D, kVRIdTabFormat2D);
  SetControlId(m_btnFormat3D, kVRIdTabFormat3D);
  QPalette labels = m_stcTitle->palette();
  labels.setColor(QPalette::WindowText, kStaticText);
  m_stcTitle->setPalette(labels);
  m_stcTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_cellView->backgroundColour = QColor(0, 0, 0);
  m_cellView->Engine()->tag = kVRIdClipCells;
  m_listView->setFrameShape(QFrame::NoFrame);
  // The tabs take no keyboard focus, so a click on one does not pull it away from the views; the
  // click handlers set the focus themselves.
  for (BaseButton* tab : {m_btnThumbnailView, m_btnListView, m_btnFormat2D, m_btnFormat3D}) {
    tab->tooltipOwner = this;
    tab->setFocusPolicy(Qt::NoFocus);
  }
  connect(m_btnThumbnailView, &QAbstractButton::clicked, this, [this] { OnBnClickedThumbnailView(); });
  connect(m_btnListView, &QAbstractButton::clicked, this, [this] { OnBnClickedListView(); });
  connect(m_btnFormat2D, &QAbstractButton::clicked, this, [this] { OnBnClickedFormat2D(); });
  connect(m_btnFormat3D, &QAbstractButton::clicked, this, [this] { OnBnClickedFormat3D(); });
  // The list header's drags: a press on the header begins one, every width
  // change while it lasts is an item change.
  QHeaderView* header = m_listView->header();
  connect(header, &QHeaderView::sectionPressed, this, [this](int) { OnHeaderBeginTrack(); });
  connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) { OnHeaderItemChanged(); });
  // Item views in Qt receive their mouse events at the viewport and not at the view itself, so the
  // filter has to sit there too. The same holds for the list further down.
  header->viewport()->installEventFilter(this);
  // Keys and clicks of the pane and its views, and the grid's paints,
  // pass the pane first.
  installEventFilter(this);
  m_cellView->installEventFilter(this);
  m_listView->installEventFilter(this);
  m_listView->viewport()->installEventFilter(this);
}

// Gives the controls their first layout, images and tab states. The last step sets m_bInitialized;
// until then OnSize ignores resize events.
void VRCategoryListPanel::DoDataExchange() {
  LayoutControls();
  // List icons, each loaded only while its id has none.
  m_listView->AddVRStatusImage(13, GetResFolderFilePath(u"ES_VR_applied.png"));
  m_listView->AddVRStatusImage(-1, GetResFolderFilePath(u"ES_VR_compatible.png"));
  m_listView->AddVRStatusImage(-2, GetResFolderFilePath(u"ES_VR_Incompatible.png"));
  m_listView->AddVRStatusImage(14, GetResFolderFilePath(u"ES_VR_not_applied.png"));
  // The numbers 0 to 12 each have a picture of their own, from ES_VR_param_0.png to
  // ES_VR_param_12.png. The ids 13, 14, -1 and -2 above lie outside that range, so they cannot
  // collide with it.
  for (int n = 0; n <= 12; ++n) {
    const std::u16string file = u"ES_VR_param_" + std::u16string(QString::number(n).toStdU16String()) + u".png";
    m_listView->AddVRStatusImage(n, GetResFolderFilePath(file));
  }
  m_listView->AddFileTypeImage(kClipKindRawMovie, GetResFolderFilePath(u"FileType_RAW.png"));
  m_listView->AddFileTypeImage(kClipKindMP4Movie, GetResFolderFilePath(u"FileType_MP4.png"));
  m_listView->AddFileTypeImage(kClipKindJPEGStill, GetResFolderFilePath(u"FileType_JPEG.png"));
  // Lens types 1 and 3 share one picture.
  m_listView->AddLensTypeImage(1, GetResFolderFilePath(u"LensType_DUAL_FISHEYE.png"));
  m_listView->AddLensTypeImage(3, GetResFolderFilePath(u"LensType_DUAL_FISHEYE.png"));

  static const TabSpec kTabs[] = {
      {kVRIdTabThumbnail, &Panel::m_btnThumbnailView, u"TabFileView_ThumbnailOn", u"TabFileView_Thumbnail"},
      {kVRIdTabList, &Panel::m_btnListView, u"TabFileView_ListOn", u"TabFileView_List"},
      {kVRIdTabFormat2D, &Panel::m_btnFormat2D, u"TabFileView_2DOn", u"TabFileView_2D"},
      {kVRIdTabFormat3D, &Panel::m_btnFormat3D, u"TabFileView_3DOn", u"TabFileView_3D"},
  };
  for (const TabSpec& tab : kTabs) {
    BaseButton* button = this->*tab.member;
    // Both image sets are loaded up front, so switching a tab later only changes its key and reads
    // no file.
    LoadTabSet(button, tab.chosen, kKeyChosen);
    LoadTabSet(button, tab.plain, kKeyPlain);
    button->SetStateTextIds(tab.id, tab.id, tab.id, tab.id);
  }
  // The pane starts with the thumbnail view and the 3D list chosen, one tab of each pair.
  SetKey(m_btnThumbnailView, kKeyChosen);
  SetKey(m_btnListView, kKeyPlain);
  SetKey(m_btnFormat2D, kKeyPlain);
  SetKey(m_btnFormat3D, kKeyChosen);
  m_bInitialized = true;
}

// ---------------------------------------------------------------- binding

VRCategoryListSides VRCategoryListPanel::ProgramSides(VRAppControl* control) {
  // Collects what the pane needs from the rest of the program as replaceable functions. They
  // capture the pane and the application controller as plain pointers, so both must still exist
  // when one of them is called.
  VRCategoryListSides sides;
  // The other panes are found in this pane's main window when asked, so the
  // order the frame makes them in does not matter.
  auto paneOf = [this]<typename Interface>(Interface*) -> Interface* {
    // The interfaces are not found by Qt's own typed search, so each widget is tested with
    // dynamic_cast, and the first hit wins.
    for (QWidget* w : window()->findChildren<QWidget*>())
      if (auto* pane = dynamic_cast<Interface*>(w)) return pane;
    return nullptr;
  };
  sides.resetTimeText = [paneOf] {
    // The null pointer only tells the generic lambda which interface to look for; it is never
    // dereferenced.
    if (auto* bar = paneOf(static_cast<VRViewControlPaneIF*>(nullptr))) bar->ResetTimeTexts();
  };
  sides.runExport = [paneOf, control] {
    VRSettingPaneIF* pane = nullptr;
    // The view known to the settings controller is preferred. The window is searched only when
    // that controller is missing or its view does not offer the interface.
    if (control != nullptr && control->settingController)
      pane = dynamic_cast<VRSettingPaneIF*>(control->settingController->view);
    if (pane == nullptr) pane = paneOf(static_cast<VRSettingPaneIF*>(nullptr));
    if (pane != nullptr) pane->OnBnClickedBtnPnExport();
  };
  sides.settingsContent = [this]() -> CDlgScrollable* { return FindSettingsContent(window()); };
  // The movie view's still goes as the clip list controller drops it when
  // a movie opens (the main frame sets that operation).
  std::weak_ptr<VRCategorizeListController> clips;
  // Captured weakly so that this function, which the pane stores, does not keep the list
  // controller alive.
  if (control != nullptr)
    clips = std::dynamic_pointer_cast<VRCategorizeListController>(control->categorizeListController);
  sides.clearPicture = [clips] {
    if (auto c = clips.lock(); c && c->clearMoviePicture) c->clearMoviePicture();
  };
  sides.showMessage = [](int number) { return ShowMessageByNumber(number); };
  sides.isStabCompatible = [control](const std::u16string& path) {
    // A function set on the application controller takes precedence over the program's own check.
    // The test for stabilisation parameters below follows the same order.
    if (control != nullptr && control->isStabCompatible) return control->isStabCompatible(path);
    return VRProgramClipStabQueue().IsClipStabCompatible(path);
  };
  sides.hasStabParams = [control](const std::u16string& path, std::int32_t mode) {
    if (control != nullptr && control->hasStabParams) return control->hasStabParams(path, mode);
    return HLXOptraDLL::HasOptraParamEx(path.c_str(), static_cast<StabParamMode>(mode));
  };
  sides.currentStabFile = [control] {
    // Without a queue the answer is an empty path, which is also a valid reply for callers that
    // compare paths.
    VRStabParamQueue* queue = control != nullptr ? control->getStabParamQueue() : nullptr;
    return queue != nullptr ? queue->GetCurrentFile() : std::u16string();
  };
  // This asks the window system for the keys held at this moment, whereas keyboardModifiers()
  // gives the state as of the last event received.
  sides.keyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
  sides.execMenu = [](QMenu& menu) { return menu.exec(QCursor::pos()); };
  return sides;
}

// Binds the pane to the running program. Without a controller it only leaves a trace, and an
// existing binding stays as it is.
void VRCategoryListPanel::AttachModels(VRAppControl* control) {
  if (control == nullptr) {
    Trace("VRCategoryListPanel::AttachModels: no application control to bind to");
    return;
  }
  BindModels(control->appModel, VRMakeProgramClipListPaneControl(control), ProgramSides(control));
}

void VRCategoryListPanel::DetachModels() { UnbindModels(); }

// Connects the pane to its models and controller, and may be called again to change them. The old
// binding is undone first, while the pointers to the old models are still held. A null appModel
// leaves the pane with its views and controller but without notifications, list columns or grid
// delegate.
void VRCategoryListPanel::BindModels(AppModel* appModel, std::shared_ptr<VRClipListPaneControl> control,
                                     VRCategoryListSides sides) {
  UnbindModels();
  sides_ = std::move(sides);
  m_pController = std::move(control);
  appModel_ = appModel;
  m_pCategorizeListModel = appModel ? appModel->categorizeListModel.get() : nullptr;
  m_pSettingModel = appModel ? appModel->settingModel.get() : nullptr;
  auto views = std::make_unique<VRClipListPanelViews>(m_cellView, m_listView);
  // The QPointer turns null when the watcher is destroyed, so a later question about a path gets
  // false instead of reaching a deleted object.
  views->SetBeingWritten([watcher = QPointer<VRFileSystemWatcher>(m_pWatcher)](const std::u16string& path) {
    return watcher && watcher->IsSettling(path);
  });
  views_ = std::move(views);
  // The pane owns the views and the controller only gets a plain pointer to them, which
  // UnbindModels must take back before the pane goes.
  if (m_pController) m_pController->SetPanel(views_.get());
  if (appModel == nullptr || m_pCategorizeListModel == nullptr) return;
  // A missing poster does not stop the binding. The list, the delegate and the watched folder are
  // still set up; only the models' change messages do not arrive.
  if (!RegisterPaneWindow(this)) {
    Trace("VRCategoryListPanel::BindModels: no poster, the models cannot reach the pane");
  } else {
    appModel->RegisterMonitorAllModel(windowId_);
    if (m_pSettingModel) m_pSettingModel->RegisterMonitorAllModel(windowId_);
    m_pCategorizeListModel->RegisterMonitorAllModel(windowId_);
    // Enters this pane's window in the list model, next to the general monitoring. UnbindModels
    // clears the entry again.
    m_pCategorizeListModel->clipListPaneWindow = windowId_;
  }
  m_pCategorizeListModel->ExportEnabled = false;
  SetupListView();
  // A controller that is gone (its shared holder released) is a fault of
  // the program's set-up: it is traced and the grid keeps no delegate.
  delegate_ = m_pController ? m_pController->CellDelegate() : nullptr;
  if (!delegate_) Trace("VRCategoryListPanel::BindModels: fatal: no clip list controller for the grid");
  m_cellView->Engine()->delegate = delegate_;
  // The watcher sees the working folder's tree only.
  if (m_pWatcher) m_pWatcher->SetWorkingFolder(appModel->FolderSelectPath);
}

// Undoes BindModels and can be called repeatedly: the pointers are null after the first call, so a
// second one finds nothing to do. The window id is kept, which lets the next bind reuse the
// registration.
void VRCategoryListPanel::UnbindModels() {
  if (appModel_ != nullptr && windowId_ != hlx::ui::kNoWindow) {
    appModel_->UnregisterMonitorAllModel(windowId_);
    if (m_pCategorizeListModel) {
      m_pCategorizeListModel->UnregisterMonitorAllModel(windowId_);
      // Cleared only if it still names this pane, so that another pane which has entered its own
      // window since is not cut off.
      if (m_pCategorizeListModel->clipListPaneWindow == windowId_)
        m_pCategorizeListModel->clipListPaneWindow = hlx::ui::kNoWindow;
    }
  }
  // The controller may live longer than the pane, so it has to drop its pointer to the views
  // before the pane lets go of it.
  if (m_pController) m_pController->SetPanel(nullptr);
  appModel_ = nullptr;
  m_pCategorizeListModel = nullptr;
  m_pController.reset();
}

// A posted change is accepted only if its message and its record address both belong to a model
// bound now. A change still in the queue from an earlier model therefore finds no record and is
// dropped.
const ModelDataRecord* VRCategoryListPanel::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  if (appModel_ == nullptr) return nullptr;
  return FindPostedRecord({appModel_, m_pCategorizeListModel, m_pSettingModel}, message, lParam);
}

bool VRCategoryListPanel::event(QEvent* event) {
  if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
    auto* message = static_cast<hlx::ui::PostedMessageEvent*>(event);
    // The loading status is not a model change. It brings its own data, which is taken out of the
    // message, and so it is handled before the record lookup.
    if (message->Message() == kVRMsgLoadingStatus) {
      OnStabStatusChanged(message->Data().Take<VRLoadingStatusRecord>());
    } else if (const ModelDataRecord* record = ObservedRecord(message->Message(), message->LParam())) {
      OnDataModelChanged(record);
    }
    // Posted messages end here even when no record matched; only other event types reach QWidget.
    return true;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------- list set-up and layout

void VRCategoryListPanel::SetupListView() {
  const int width = this->width();
  m_font = MenuFont();
  for (QWidget* child : findChildren<QWidget*>()) child->setFont(m_font);
  // The columns are made once. Later binds find them in place and leave their widths alone,
  // including any the user has dragged.
  if (m_listView->ColumnCount() == 0) {
    m_listView->selectedStateTextFlag = true;
    m_listView->setFrameShape(QFrame::NoFrame);
    // The first column gets 175 scaled units and the second the rest, limited to 0: a pane 400
    // wide at factor 1 gives 175 and 225, and one 100 wide gives 175 and 0.
    m_listView->recreate({LoadResString(9732), LoadResString(9733)},
                         {R(175 * Sx()), std::max(0, R(width - 175 * Sx()))});
    m_listView->SetColumnColor(QColor(172, 172, 172), 0);
    m_listView->SetColumnColor(QColor(255, 255, 255), 1);
    m_listView->iconsShown = true;
    m_listView->iconColumn = 1;
    m_listView->setFont(m_font);
  }
  m_cellView->show();
  m_listView->hide();
}

// Places everything from the current size, with the tabs counted from the right edge. For a width
// of 400 at factor 1 they start at 350, 309, 259 and 218, each 40 wide. That leaves 1 pixel within
// each pair and 10 between the pairs; these gaps are plain pixels and do not scale.
void VRCategoryListPanel::LayoutControls() {
  const int W = width();
  const int H = height();
  const int B = R(40 * Sx());
  const int M = R(10 * Sx());
  const int Tb = R(28 * Sy());
  m_stcHeaderBack->setGeometry(0, 0, T(50 * Sx()), B);
  m_stcTitle->setGeometry(R(9 * Sx()), 0, T(50 * Sx()), B);
  m_stcTitle->setText(QString::fromStdU16String(LoadResString(kVRIdClipTitle)));
  const int y = (B - Tb) / 2;
  m_btnListView->setGeometry(W - M - B, y, B, Tb);
  m_btnThumbnailView->setGeometry(W - M - 2 * B - 1, y, B, Tb);
  m_btnFormat3D->setGeometry(W - M - 3 * B - 11, y, B, Tb);
  m_btnFormat2D->setGeometry(W - M - 4 * B - 12, y, B, Tb);
  // Replaces the black ground set when the grid was created.
  m_cellView->backgroundColour = kCellGround;
  // Both views get the same area below the header, so switching between them needs no new layout.
  // The height is limited to 0 for a pane shorter than its header.
  const int h0 = m_stcHeaderBack->y() + m_stcHeaderBack->height();
  m_cellView->setGeometry(0, h0, W, std::max(0, H - h0));
  m_listView->setGeometry(0, h0, W, std::max(0, H - h0));
  m_listView->mode = BaseListView::kClipList;
  m_listView->rowHeight = T(32 * Sy());
  m_listView->viewport()->update();
  // The cells and rows may have moved under the pointer, so a press remembered from before the
  // layout no longer counts.
  m_cellView->pressedOnCell = false;
  m_bListClickHit = false;
  update();
}

void VRCategoryListPanel::SetColumnWidth(int column, int width) {
  // The list's widths are 16-bit and never negative.
  m_listView->setColumnWidth(column, std::clamp(width, 0, 0x7FFF));
}

void VRCategoryListPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  OnSize(event->size().width(), event->size().height());
}

void VRCategoryListPanel::OnSize(int cx, int cy) {
  // A minimised or empty window would give useless column widths, so the last ones are kept until
  // a real size arrives.
  if (window()->isMinimized() || cx <= 0 || cy <= 0 || !m_bInitialized) return;
  LayoutControls();
  // Must come before the widths are set below: setColumnWidth makes the header report a resize,
  // and OnHeaderItemChanged would otherwise take it for a drag by the user.
  m_bHeaderTracking = false;
  const int W = width();
  const int c0 = m_listView->columnWidth(0);
  const int h = m_listView->ScrollPosition(true);
  const bool vbar = m_listView->verticalScrollBar()->isVisible();
  // The second column takes what the first leaves, less a margin that is wider when the scroll bar
  // shows. At factor 1, with a pane of 400, a first column of 175 and no scrolling, this gives
  // 215, or 205 with the bar. A horizontal scroll offset is added on top.
  const int c1 = R(W - c0 - (vbar ? 20 : 10) * Sx() + h);
  m_storedWidths = {c0, std::max(0, c1)};
  if (m_listView->ColumnCount() >= 2) SetColumnWidth(1, c1);
  // When the pane is narrower than its first column, that column keeps its width and the second
  // one shrinks away: 150 - 175 - 10 = -35, which SetColumnWidth turns into 0.
  if (W < c0) {
    SetColumnWidth(0, c0);
    SetColumnWidth(1, T(W - c0 - 10 * Sx()));
  }
  update();
}

void VRCategoryListPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kPaneColour);
}

// ---------------------------------------------------------------- view mode and tabs

void VRCategoryListPanel::SwitchViewMode(std::int32_t mode) {
  if (m_pCategorizeListModel == nullptr) return;
  CategorizeListModel& lists = *m_pCategorizeListModel;
  const std::int32_t i = lists.fileSelectedIndex;
  if (mode == 0) {
    SetKey(m_btnThumbnailView, kKeyChosen);
    SetKey(m_btnListView, kKeyPlain);
    m_cellView->show();
    m_listView->hide();
    auto set = CUMutableIndexSet::Create();
    for (std::int32_t index : lists.selection) set->AddIndex(index);
    m_cellView->SetCurrentIndex(i);
    m_cellView->SetSelectedIndexes(set);
    m_cellView->ScrollToIndex(i);
    m_cellView->setFocus(Qt::OtherFocusReason);
  } else if (mode == 1) {
    SetKey(m_btnThumbnailView, kKeyPlain);
    SetKey(m_btnListView, kKeyChosen);
    m_cellView->hide();
    m_listView->show();
    ClearListSelectedRows();
    for (std::int32_t index : lists.selection) m_listView->AddSelectedRow(index);
    // The selected index can be -1, or lie past the rows the list has now, and then there is
    // nothing to scroll to.
    if (i >= 0 && i < m_listView->RowCount())
      m_listView->scrollTo(m_listView->model()->index(i, 0), QAbstractItemView::EnsureVisible);
    m_listView->setFocus(Qt::OtherFocusReason);
  }
}

// Does not swap the views itself; it writes the mode to the model and notifies. When the mode is
// already 0, no notification goes out and the click only returns the focus to the grid.
void VRCategoryListPanel::OnBnClickedThumbnailView() {
  m_bListClickHit = false;
  if (m_pCategorizeListModel != nullptr && m_pCategorizeListModel->CategoryViewMode != 0) {
    m_pCategorizeListModel->CategoryViewMode = 0;
    m_pCategorizeListModel->NotifyDataChanged(&m_pCategorizeListModel->CategoryViewMode);
  }
  m_cellView->setFocus(Qt::OtherFocusReason);
  update();
}

void VRCategoryListPanel::OnBnClickedListView() {
  // Forgets a press that began on a cell of the view being left, as the thumbnail handler does for
  // the list.
  m_cellView->pressedOnCell = false;
  if (m_pCategorizeListModel != nullptr && m_pCategorizeListModel->CategoryViewMode != 1) {
    m_pCategorizeListModel->CategoryViewMode = 1;
    m_pCategorizeListModel->NotifyDataChanged(&m_pCategorizeListModel->CategoryViewMode);
  }
  m_listView->setFocus(Qt::OtherFocusReason);
  update();
}

// Both views are asked for the focus because only one is visible. Any other control that held the
// keyboard focus thus loses it before the format changes.
void VRCategoryListPanel::OnBnClickedFormat2D() {
  m_listView->setFocus(Qt::OtherFocusReason);
  m_cellView->setFocus(Qt::OtherFocusReason);
  if (m_pCategorizeListModel != nullptr && !m_pCategorizeListModel->Is2DFormat) {
    m_pCategorizeListModel->Is2DFormat = true;
    m_pCategorizeListModel->NotifyDataChanged(&m_pCategorizeListModel->Is2DFormat);
  }
  // Runs even when the 2D list was already chosen, and after the notification when it was not.
  if (m_pController) m_pController->CommitSelectionSettings();
  update();
}

// Mirrors the 2D handler with the flag reversed; a change to the order of steps in one belongs in
// the other as well.
void VRCategoryListPanel::OnBnClickedFormat3D() {
  m_listView->setFocus(Qt::OtherFocusReason);
  m_cellView->setFocus(Qt::OtherFocusReason);
  if (m_pCategorizeListModel != nullptr && m_pCategorizeListModel->Is2DFormat) {
    m_pCategorizeListModel->Is2DFormat = false;
    m_pCategorizeListModel->NotifyDataChanged(&m_pCategorizeListModel->Is2DFormat);
  }
  if (m_pController) m_pController->CommitSelectionSettings();
  update();
}

// Maps a tab to its string number. Other ids get an empty text, and longer texts are cut to 79
// UTF-16 units.
std::u16string VRCategoryListPanel::ToolTipTextFor(std::int32_t id) const {
  std::uint32_t text = 0;
  switch (id) {
    case kVRIdTabThumbnail: text = 9757; break;
    case kVRIdTabList: text = 9756; break;
    case kVRIdTabFormat2D: text = 9949; break;
    case kVRIdTabFormat3D: text = 9950; break;
    default: return {};
  }
  std::u16string value = LoadResString(text);
  if (value.size() > 79) value.resize(79);
  return value;
}

// Differs from the method above only in the case of one letter. This one takes a button, for which
// the pane was set as tooltipOwner, and looks up its id.
std::u16string VRCategoryListPanel::TooltipTextFor(const QWidget* button) { return ToolTipTextFor(ControlIdOf(button)); }

void VRCategoryListPanel::OnHeaderBeginTrack() { m_bHeaderTracking = true; }

// Widths that change while no drag is marked come from the code, such as OnSize, and are not
// recorded.
void VRCategoryListPanel::OnHeaderItemChanged() {
  if (!m_bHeaderTracking) return;
  const int W = width();
  const QHeaderView* header = m_listView->header();
  const int w0 = header->sectionSize(0);
  const int w1 = header->count() > 1 ? header->sectionSize(1) : 0;
  // Columns that fit are stored as they are; otherwise the second is stored as the rest of the
  // pane less 20 pixels. With a pane of 400, widths of 175 and 200 are kept, while 175 and 250 are
  // stored as 175 and 205. Only the record is adjusted here, not the header.
  m_storedWidths = w0 + w1 < W ? std::vector<int>{w0, w1} : std::vector<int>{w0, W - w0 - 20};
  update();
}

// ---------------------------------------------------------------- inspection

QWidget* VRCategoryListPanel::Control(std::int32_t id) const {
  // Searches a fixed list, so a control added to CreateControls must be added here too before it
  // can be found by id.
  for (QWidget* w : {static_cast<QWidget*>(m_btnThumbnailView), static_cast<QWidget*>(m_btnListView),
                     static_cast<QWidget*>(m_cellView), static_cast<QWidget*>(m_listView), m_stcHeaderBack,
                     static_cast<QWidget*>(m_stcTitle), static_cast<QWidget*>(m_btnFormat2D),
                     static_cast<QWidget*>(m_btnFormat3D)})
    if (ControlIdOf(w) == id) return w;
  return nullptr;
}

// Gives null both for an unknown id and for a control that is not a button.
BaseButton* VRCategoryListPanel::Tab(std::int32_t id) const { return dynamic_cast<BaseButton*>(Control(id)); }

std::vector<QWidget*> VRCategoryListPanel::FocusCycleControls() { return {m_cellView, m_listView}; }

void VRCategoryListPanel::SetKeysLocked(bool locked) {
  if (m_cellView->Engine()) m_cellView->Engine()->keysLocked = locked;
}

// The two kinds select one of two path indexes. A kind or index out of range gives 0, the same
// answer as an entry whose state is 0.
std::int32_t VRCategoryListPanel::ThumbnailState(std::int32_t kind, std::int32_t index) const {
  if (kind < 0 || kind > 1 || index < 0) return 0;
  const auto& entries = pathIndex_[kind].byEntry_;
  return static_cast<std::size_t>(index) < entries.size() ? entries[static_cast<std::size_t>(index)].state : 0;
}

// The text is passed as an argument and not as the format, so a percent sign in it is printed as
// it stands.
void VRCategoryListPanel::Trace(const char* text) const { DebugPrint("%s\n", text); }

// ---------------------------------------------------------------- the pane factory

QWidget* VRMakeCategoryListPanel(VRAppControl* control, QWidget* parent) {
  // The parent owns the returned pane. Without a controller the pane is complete but unbound, and
  // AttachModels can be called on it later.
  auto* pane = new VRCategoryListPanel(parent);
  if (control != nullptr) pane->AttachModels(control);
  return pane;
}

