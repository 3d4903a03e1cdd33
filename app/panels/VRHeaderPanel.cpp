// The header pane: its controls, layout, set-up, binding, commands and the
// model messages that set the looks and the enabling of its controls.
#include "app/panels/VRHeaderPanel.h"

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/HeaderModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "app/panels/PaneModelMessages.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include <string>

namespace {

// The header's ground and the label's ground before and after the set-up.
const QColor kHeaderGround(48, 48, 48);
const QColor kLabelFirstGround(64, 64, 64);

// The texts of the controls.
constexpr std::uint32_t kTextImageMode = 9081;
constexpr std::uint32_t kTextVideoMode = 9082;
constexpr std::uint32_t kTextEquirectangular = 9312;
constexpr std::uint32_t kTextVideoPage = 9528;
constexpr std::uint32_t kTextDevelopmentPage = 9529;

// The height the header takes when it is made, in pixels, and the one it
// asks for, in 96-dpi units.
constexpr int kCreatedHeight = 46;
// LayoutControls and sizeHint both multiply this by the vertical factor and cut the fraction, so a
// factor of 1.25 gives 50 pixels in both places.
constexpr int kHeaderUnits = 40;

// Image-set keys shared by the five-control header's buttons and check box: key 0 picks the off
// pictures, key 1 the on pictures that InitControls loads.
constexpr std::uint32_t kKey0 = 0;
constexpr std::uint32_t kKey1 = 1;

// Factors that turn 96-dpi units into pixels. They are asked for again at every layout, so nothing
// here holds on to an old scale.
double Sx() { return hlx::ui::Dpi()->HorizontalFactor(); }
double Sy() { return hlx::ui::Dpi()->VerticalFactor(); }
// R rounds a half up and T drops the fraction: 52.5 becomes 53 with R and 52 with T. Swapping them
// can move a control by one pixel.
int R(double v) { return static_cast<int>(v + 0.5); }
int T(double v) { return static_cast<int>(v); }

void Trace(const char* text) { DebugPrint("%s\n", text); }

// Changes only the letters a to z and works on its own copy of the text. That is enough for
// comparing a file ending.
std::u16string Upper(std::u16string text) {
  for (char16_t& unit : text)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return text;
}

// The system's menu font; the 9-point dialog font when there is none.
QFont MenuFont() {
  // QApplication::font needs a widgets application, so the cast leaves the default font in place
  // when there is no instance or only a core one.
  QFont menu;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) menu = QApplication::font("QMenu");
  if (!menu.family().isEmpty()) return menu;
  return hlx::ui::DialogFont(QString::fromLatin1(hlx::ui::kShellDialogFontName), 9, Sy());
}

// In a narrow header a computed size can fall below zero; it is raised to 0 here. The position is
// taken as it comes.
void Place(QWidget* w, int x, int y, int width, int height) {
  w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
  w->update();
}

void SetEnabledLook(QWidget* w, bool on) {
  if (w->isEnabled() != on) w->setEnabled(on);
}

}  // namespace

// ---------------------------------------------------------------- the buttons

void VRHeaderSwitchButton::SetSelectedFlag(bool on) {
  // The early return keeps lookChanges_ a count of real changes: selecting a button whose flag is
  // already set adds nothing.
  if (latched_ == on) return;
  latched_ = on;
  ++lookChanges_;
  update();
}

// Counted apart from the flag, so a button that goes from flag false and key 0 to flag true and
// key 1 adds 2 to LookChanges.
void VRHeaderSwitchButton::SetImageKey(std::uint32_t key) {
  if (ImageState() == key) return;
  ++lookChanges_;
  SetImageState(key);
}

void VRHeaderCheckButton::SetSelectedFlag(bool on) {
  if (latched_ == on) return;
  latched_ = on;
  update();
}

void VRHeaderCheckButton::SetImageKey(std::uint32_t key) {
  if (ImageState() != key) SetImageState(key);
}

// ---------------------------------------------------------------- creation

VRHeaderPanel::VRHeaderPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("HeaderPanel"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kHeaderGround);
  setPalette(palette);
  setAutoFillBackground(true);
  // The controls must exist before DoDataExchange, because layout and set-up use their pointers
  // without a null test.
  CreateControls();
  // The header keeps its place and width and starts 46 pixels high.
  resize(width(), kCreatedHeight);
  DoDataExchange();
}

// UnbindModels goes first because it needs windowId_ to take the header off the models' lists. It
// also reads through control_, so a bound control must outlive the header or be detached before it
// goes.
VRHeaderPanel::~VRHeaderPanel() {
  UnbindModels();
  UnregisterPaneWindow();
}

void VRHeaderPanel::CreateControls() {
  // Builds one switch button as a child of the header, which therefore deletes it, and ties its
  // click to the given member function. The header is also the connection's context, so no click
  // reaches it once it is destroyed.
  auto button = [this](std::int32_t id, void (VRHeaderPanel::*handler)()) {
    auto* b = new VRHeaderSwitchButton(this);
    SetControlId(b, id);
    b->setFocusPolicy(Qt::StrongFocus);
    connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  m_btnVideoMode = button(kVRIdHeaderVideoMode, &VRHeaderPanel::OnBnClickedVideoMode);
  m_btnImageMode = button(kVRIdHeaderImageMode, &VRHeaderPanel::OnBnClickedImageMode);
  m_btnDevelopmentPage = button(kVRIdHeaderDevelopmentPage, &VRHeaderPanel::OnBnClickedDevelopmentPage);
  m_btnVideoPage = button(kVRIdHeaderVideoPage, &VRHeaderPanel::OnBnClickedVideoPage);
  m_chkEquirectangular = new VRHeaderCheckButton(this);
  SetControlId(m_chkEquirectangular, kVRIdHeaderEquirectangular);
  m_chkEquirectangular->setFocusPolicy(Qt::StrongFocus);
  connect(m_chkEquirectangular, &QAbstractButton::clicked, this, [this] { OnBnClickedEquirectangular(); });
  m_lblEquirectangular = new VRBaseLabel(this);
  SetControlId(m_lblEquirectangular, kVRIdHeaderEquirectangularLabel);
  m_lblEquirectangular->SetBackground(kLabelFirstGround);
}

// Gives null for an id that is not one of the six header controls, so callers must test the
// result.
QWidget* VRHeaderPanel::Control(std::int32_t id) const {
  switch (id) {
    case kVRIdHeaderVideoMode: return m_btnVideoMode;
    case kVRIdHeaderImageMode: return m_btnImageMode;
    case kVRIdHeaderDevelopmentPage: return m_btnDevelopmentPage;
    case kVRIdHeaderVideoPage: return m_btnVideoPage;
    case kVRIdHeaderEquirectangular: return m_chkEquirectangular;
    case kVRIdHeaderEquirectangularLabel: return m_lblEquirectangular;
    default: return nullptr;
  }
}

void VRHeaderPanel::DoDataExchange() {
  // This first layout measures the label with the widget's own font, since m_font is not made yet.
  // The flag is raised last, so resize events start to lay out only when the set-up is complete;
  // the next one measures with the header font.
  LayoutControls();
  InitControls();
  m_bInitialized = true;
}

// The width is only the current one, at least 1; the height is what matters to the splitter.
QSize VRHeaderPanel::sizeHint() const { return QSize(std::max(width(), 1), T(kHeaderUnits * Sy())); }

// ---------------------------------------------------------------- layout

void VRHeaderPanel::LayoutControls() {
  const double sx = Sx();
  const double sy = Sy();
  // The captions are loaded again on each layout, and the label's text is also what the check box
  // is centred by.
  m_btnVideoMode->setText(PathToQString(LoadResString(kTextVideoMode)));
  m_btnImageMode->setText(PathToQString(LoadResString(kTextImageMode)));
  const QString label = PathToQString(LoadResString(kTextEquirectangular));
  m_lblEquirectangular->setText(label);
  m_btnDevelopmentPage->setText(PathToQString(LoadResString(kTextDevelopmentPage)));
  m_btnVideoPage->setText(PathToQString(LoadResString(kTextVideoPage)));
  // The first layout runs before the set-up has made the header font.
  const int textW = QFontMetrics(m_fontMade ? m_font : font()).horizontalAdvance(label);

  // Example for the places below, with both factors 1, W 1000, H 40 and a label text 160 wide: the
  // image button spans 10 to 80, the video button 100 to 170, the check box starts at 410, the
  // label at 433, the video page button spans 742 to 842 and the development page button 862 to
  // 978, all three kinds of height centred.
  const int W = width();
  const int H = height();
  // In the main frame the splitter gives the header its size (40 units
  // high), so the header never resizes itself there; standing alone it
  // takes that height itself, once: the size notification it raises finds
  // the size reached and lays out without resizing again.
  const int ownHeight = T(kHeaderUnits * sy);
  if (parentWidget() == nullptr && H != ownHeight && ownHeight > 0) resize(W, ownHeight);

  const int h = R(30 * sy);
  const int y = (H - h) / 2;
  const int bw = R(70 * sx);
  Place(m_btnImageMode, R(10 * sx), y, bw, h);
  Place(m_btnVideoMode, R(100 * sx), y, bw, h);
  Place(m_chkEquirectangular, (W - textW) / 2 - 10, T((H - 18 * sy) * 0.5), R(18 * sx), R(18 * sy));
  // Read back from the placed check box, so the label follows it. x plus width is the first pixel
  // beyond the box, one more than QRect::right would give.
  const int checkRight = m_chkEquirectangular->x() + m_chkEquirectangular->width();
  Place(m_lblEquirectangular, T(5 * sx + checkRight), T((H - 20 * sy) * 0.5), R(textW * sx), R(20 * sy));
  // The page buttons are measured from the right edge and keep their distance to it when the
  // header is widened.
  Place(m_btnVideoPage, R(W - 258 * sx), y, R(100 * sx), h);
  Place(m_btnDevelopmentPage, R(W - 138 * sx), y, R(116 * sx), h);
}

void VRHeaderPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Before the set-up has ended a resize is ignored here; DoDataExchange does the first layout
  // itself.
  if (m_bInitialized) LayoutControls();
}

void VRHeaderPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kHeaderGround);
}

// ---------------------------------------------------------------- set-up

void VRHeaderPanel::InitControls() {
  m_font = MenuFont();
  m_fontMade = true;
  setFont(m_font);
  // findChildren goes down the whole tree, so widgets inside the controls get the header font too.
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setFont(m_font);
    child->update();
  }

  auto file = [](const char16_t* name) { return GetResFolderFilePath(name); };
  // Loads both picture sets of a mode button, one under each key, so a later SetImageKey swaps the
  // whole set without touching files from here. The control's own id serves as the text id of all
  // four states.
  auto modeImages = [&](BaseButton* b, std::int32_t id) {
    b->SetStateTextIds(id, id, id, id);
    b->SetStateImages(file(u"toolbarBtn_n.tif"), file(u"toolbarBtn_r.tif"), file(u"toolbarBtn_c.tif"),
                      file(u"toolbarBtn_n.tif"), kKey0, kVRButtonDisabledVeil);
    b->SetStateImages(file(u"toolbarBtnOn_n.tif"), file(u"toolbarBtnOn_r.tif"), file(u"toolbarBtnOn_C.tif"),
                      file(u"toolbarBtnOn_n.tif"), kKey1, kVRButtonDisabledVeil);
  };
  // As for the mode buttons, except that the fourth picture name is left empty in both sets.
  auto pageImages = [&](BaseButton* b, std::int32_t id) {
    b->SetStateTextIds(id, id, id, id);
    b->SetStateImages(file(u"toolbarBtn_n.tif"), file(u"toolbarBtn_r.tif"), file(u"toolbarBtn_c.tif"), {}, kKey0,
                      kVRButtonDisabledVeil);
    b->SetStateImages(file(u"toolbarBtnOn_n.tif"), file(u"toolbarBtnOn_r.tif"), file(u"toolbarBtnOn_C.tif"), {},
                      kKey1, kVRButtonDisabledVeil);
  };
  modeImages(m_btnVideoMode, kVRIdHeaderVideoMode);
  modeImages(m_btnImageMode, kVRIdHeaderImageMode);
  pageImages(m_btnDevelopmentPage, kVRIdHeaderDevelopmentPage);
  pageImages(m_btnVideoPage, kVRIdHeaderVideoPage);
  m_chkEquirectangular->SetStateTextIds(kVRIdHeaderEquirectangular, kVRIdHeaderEquirectangular,
                                        kVRIdHeaderEquirectangular, kVRIdHeaderEquirectangular);
  // The box has one picture per key, used for the first three states alike, so only the key tells
  // ticked from empty.
  const std::u16string off = file(u"CHeckBox_Off.tif");
  const std::u16string on = file(u"CHeckBox_On.tif");
  m_chkEquirectangular->SetStateImages(off, off, off, {}, kKey0, kVRButtonDisabledVeil);
  m_chkEquirectangular->SetStateImages(on, on, on, {}, kKey1, kVRButtonDisabledVeil);

  // The page buttons stay disabled until a model message leads to UpdatePageButtons. The box
  // starts with its ticked picture.
  m_btnDevelopmentPage->setEnabled(false);
  m_btnVideoPage->setEnabled(false);
  m_chkEquirectangular->SetImageKey(kKey1);
  m_lblEquirectangular->SetBackground(kHeaderGround);
}

std::vector<QWidget*> VRHeaderPanel::FocusCycleControls() {
  // The order runs from left to right on the screen, not in order of creation. The label takes no
  // part.
  return {m_btnImageMode, m_btnVideoMode, m_chkEquirectangular, m_btnVideoPage, m_btnDevelopmentPage};
}

// ---------------------------------------------------------------- binding

void VRHeaderPanel::AttachModels(VRAppControl* control) { BindModels(control); }

void VRHeaderPanel::DetachModels() { UnbindModels(); }

void VRHeaderPanel::BindModels(VRAppControl* control) {
  // Leaving the old models first lets the header be bound again, to the same control or another,
  // without staying on the former lists. A null control therefore ends up as a plain unbind.
  UnbindModels();
  if (control == nullptr || control->appModel == nullptr) {
    Trace("VRHeaderPanel::BindModels: no application control to bind to");
    return;
  }
  AppModel* app = control->appModel;
  control_ = control;
  // These are borrowed pointers; the control and its application model keep ownership and must
  // live until UnbindModels has run.
  m_pMenuController = control->menuController.get();
  m_pHeaderController = control->headerController.get();
  m_pHeaderModel = app->headerModel.get();
  m_pCategorizeListModel = app->categorizeListModel.get();
  if (m_pMenuController) m_pMenuController->view = this;
  if (m_pHeaderController) m_pHeaderController->view = this;
  // Without a window id no notifications arrive, but the pointers set above stay, so clicks still
  // reach the controllers.
  if (!RegisterPaneWindow(this)) {
    Trace("VRHeaderPanel::BindModels: no poster, the models cannot reach the header");
    return;
  }
  // A window already listed is refused; that is no failure here.
  app->RegisterMonitorAllModel(windowId_);
  // The four models registered here must match those in UnbindModels and ObservedRecord. One added
  // only here would keep the id after unbinding, and its messages would not be looked up.
  if (app->settingModel) app->settingModel->RegisterMonitorAllModel(windowId_);
  if (app->viewModel) app->viewModel->RegisterMonitorAllModel(windowId_);
  if (m_pCategorizeListModel) m_pCategorizeListModel->RegisterMonitorAllModel(windowId_);
}

void VRHeaderPanel::UnbindModels() {
  // Skipped when nothing is bound or no window id was given. Since all pointers are cleared at the
  // end, a second call, such as the destructor's after DetachModels, does nothing.
  if (control_ != nullptr && control_->appModel != nullptr && windowId_ != hlx::ui::kNoWindow) {
    AppModel* app = control_->appModel;
    app->UnregisterMonitorAllModel(windowId_);
    if (app->settingModel) app->settingModel->UnregisterMonitorAllModel(windowId_);
    if (app->viewModel) app->viewModel->UnregisterMonitorAllModel(windowId_);
    if (m_pCategorizeListModel) m_pCategorizeListModel->UnregisterMonitorAllModel(windowId_);
  }
  // The view is cleared only if it is still this header; another view that has taken over the
  // controller keeps its place.
  if (m_pMenuController && m_pMenuController->view == this) m_pMenuController->view = nullptr;
  if (m_pHeaderController && m_pHeaderController->view == this) m_pHeaderController->view = nullptr;
  control_ = nullptr;
  m_pMenuController = nullptr;
  m_pHeaderController = nullptr;
  m_pHeaderModel = nullptr;
  m_pCategorizeListModel = nullptr;
}

const ModelDataRecord* VRHeaderPanel::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  // After unbinding, a change posted earlier can still be delivered; with no header model it finds
  // no record.
  if (m_pHeaderModel == nullptr || m_pHeaderModel->GetOwner() == nullptr) return nullptr;
  AppModel* app = m_pHeaderModel->GetOwner();
  return FindPostedRecord({app, app->settingModel.get(), app->viewModel.get(), m_pCategorizeListModel}, message,
                          lParam);
}

bool VRHeaderPanel::event(QEvent* event) {
  // Model changes come as posted events: ObservedRecord finds the record and OnDataModelChanged
  // acts on it. An event taken this way stops here, and the rest go to QWidget.
  if (TakePostedModelChange(*this, event, &VRHeaderPanel::ObservedRecord, &VRHeaderPanel::OnDataModelChanged))
    return true;
  return QWidget::event(event);
}

// ---------------------------------------------------------------- commands

void VRHeaderPanel::OnBnClickedVideoMode() {
  // The click does not touch the button looks; they follow when CurrentMode is reported to
  // OnDataModelChanged. ExportEnabled is written without a notification from here.
  if (m_pHeaderController) m_pHeaderController->SwitchWorkingMode(kVRVideoMode);
  if (m_pCategorizeListModel) m_pCategorizeListModel->ExportEnabled = false;
}

void VRHeaderPanel::OnBnClickedImageMode() {
  if (m_pHeaderController) m_pHeaderController->SwitchWorkingMode(kVRImageMode);
  if (m_pCategorizeListModel) m_pCategorizeListModel->ExportEnabled = false;
}

// Mode 0 is the video page and 1 the development page. The notification goes out even when the
// value is the same, and the page buttons change their looks only when that message comes back.
// Does nothing while unbound.
void VRHeaderPanel::SetSettingMode(std::int32_t mode) {
  AppModel* app = m_pHeaderModel ? m_pHeaderModel->GetOwner() : nullptr;
  SettingModel* settings = app ? app->settingModel.get() : nullptr;
  if (settings == nullptr) return;
  settings->SettingMode = mode;
  // The member's address is its identity in the notification; OnDataModelChanged compares against
  // the same address.
  settings->NotifyDataChanged(&settings->SettingMode);
}

void VRHeaderPanel::OnBnClickedDevelopmentPage() { SetSettingMode(1); }

void VRHeaderPanel::OnBnClickedVideoPage() { SetSettingMode(0); }

void VRHeaderPanel::OnBnClickedEquirectangular() {
  // Tested before the setting is touched, so the flag is not flipped when there is no controller
  // to carry out the conversion.
  if (control_ == nullptr || !control_->settingController) return;
  AppModel* app = control_->appModel;
  SettingModel* settings = app ? app->settingModel.get() : nullptr;
  if (settings == nullptr) return;
  // The flag is the reverse of the tick: a click on a ticked box finds false, writes true, and the
  // message then empties the box. It is flipped before the controller is called, so the controller
  // finds the new value.
  settings->Equirectangle = !settings->Equirectangle;
  settings->NotifyDataChanged(&settings->Equirectangle);
  control_->settingController->SetEquirectangularConvert();
  // Counted only while the usage survey is on.
  const bool counting = control_->usageSurveyController && !control_->usageSurveyController->IsCountingOff();
  if (counting && app->collectionModel) ++app->collectionModel->UI_EquirectanrularNum;
}

// ---------------------------------------------------------------- model messages

MediaFileInfo VRHeaderPanel::CurrentClip() const {
  AppModel* app = m_pHeaderModel ? m_pHeaderModel->GetOwner() : nullptr;
  // Index -1 means that nothing is selected. Otherwise the working mode decides which list the
  // index refers to.
  if (app == nullptr || m_pCategorizeListModel == nullptr || m_pCategorizeListModel->fileSelectedIndex == -1)
    return {};
  return m_pCategorizeListModel->getMediaFileInfo(app->CurrentMode, m_pCategorizeListModel->fileSelectedIndex);
}

bool VRHeaderPanel::CurrentClipIsRaw() const {
  const std::u16string name = CurrentClip().fileName;
  // Judges by the last four characters in any case: "clip.krx" gives ".KRX" and is raw. A name of
  // four characters or fewer is compared whole, so an empty one is not raw. This looks at the name
  // only, while the check box rules look at the clip's kind.
  return Upper(name.size() > 4 ? name.substr(name.size() - 4) : name) == u".KRX";
}

// The box is enabled or disabled, but the label only changes its highlight. The tick itself is
// left as it was.
void VRHeaderPanel::SetCheckEnabled(bool on) {
  SetEnabledLook(m_chkEquirectangular, on);
  if (m_lblEquirectangular->IsHighlighted() != on) m_lblEquirectangular->SetHighlighted(on);
}

// Flag and key are set together: the flag brightens the caption and the key picks the pictures.
// HandleImageModeSelected is the mirror image, so one mode button is lit at a time.
void VRHeaderPanel::HandleVideoModeSelected() {
  m_btnImageMode->SetSelectedFlag(false);
  m_btnImageMode->SetImageKey(kKey0);
  m_btnVideoMode->SetSelectedFlag(true);
  m_btnVideoMode->SetImageKey(kKey1);
}

void VRHeaderPanel::HandleImageModeSelected() {
  m_btnImageMode->SetSelectedFlag(true);
  m_btnImageMode->SetImageKey(kKey1);
  m_btnVideoMode->SetSelectedFlag(false);
  m_btnVideoMode->SetImageKey(kKey0);
}

void VRHeaderPanel::OnDataModelChanged(const ModelDataRecord* record) {
  AppModel* app = m_pHeaderModel ? m_pHeaderModel->GetOwner() : nullptr;
  if (record == nullptr || app == nullptr) return;
  // The record only tells which member changed. Values are read from the models now, on delivery,
  // so after two quick changes both messages show the latest state.
  const void* m = record->member;
  SettingModel* settings = app->settingModel.get();
  const ViewModel* view = app->viewModel.get();
  CategorizeListModel* lists = m_pCategorizeListModel;

  // Every mode other than video lights the image button. The box is disabled with its tick
  // unchanged until a later message enables it.
  if (m == &app->CurrentMode) {
    if (app->CurrentMode == kVRVideoMode)
      HandleVideoModeSelected();
    else
      HandleImageModeSelected();
    SetCheckEnabled(false);
    return;
  }
  if (m == &app->FolderSelectPath) {
    SetCheckEnabled(false);
    ShowEquirectangularCheck(false);
    return;
  }
  // While RequireImage is true both page buttons are off. When it turns false the video page
  // button comes on, and the development one stays off because raw is passed as false.
  if (m == &app->RequireImage) {
    SetSettingMode(0);
    UpdatePageButtons(!app->RequireImage, false);
    UpdateEquirectangularCheck();
    return;
  }
  if (m == &app->RequireVideo) {
    // A raw clip keeps the page the user is on; any other clip goes back to the video page, as its
    // development page button is about to be disabled.
    const bool raw = CurrentClipIsRaw();
    if (!raw) SetSettingMode(0);
    UpdatePageButtons(!app->RequireVideo, raw);
    UpdateEquirectangularCheck();
    return;
  }
  if (lists && m == &lists->fileSelectedIndex) {
    // Only the loss of the selection matters here; a real index changes nothing in this branch.
    if (lists->fileSelectedIndex != -1) return;
    // An open export dialog keeps the current page. The buttons are disabled either way, and with
    // enable false UpdatePageButtons also disables the check box on each of its paths.
    if (settings && !settings->ExportDialogOpen) SetSettingMode(0);
    UpdatePageButtons(false, false);
    return;
  }
  if (view && m == &view->VideoState) {
    const std::int32_t kind = CurrentClip().kind;
    if ((kind == kClipKindRawMovie || kind == kClipKindJPEGStill) && settings) {
      // The condition groups as (lists && Is2DFormat), so without a list model FormatOutput is
      // used. The box is then enabled only if that flag is false and VideoState is not 2.
      const bool format = lists && lists->Is2DFormat ? settings->FormatOutput2D : settings->FormatOutput;
      SetCheckEnabled(view->VideoState != 2 && !format);
    } else {
      SetCheckEnabled(false);
    }
    UpdateEquirectangularCheck();
    return;
  }
  // The branches below read the settings model without further tests, so they must stay after this
  // return. Those above work without it.
  if (settings == nullptr) return;
  if (m == &settings->Equirectangle) {
    // Shows the reverse of the flag directly, without asking for the clip's kind as
    // UpdateEquirectangularCheck does.
    ShowEquirectangularCheck(!settings->Equirectangle);
    return;
  }
  if (m == &settings->SettingMode) {
    // Any value but 0 counts as the development page. One button is cleared and the other lit, so
    // the two never stay lit together.
    const bool development = settings->SettingMode != 0;
    VRHeaderSwitchButton* off = development ? m_btnVideoPage : m_btnDevelopmentPage;
    VRHeaderSwitchButton* on = development ? m_btnDevelopmentPage : m_btnVideoPage;
    off->SetSelectedFlag(false);
    off->SetImageKey(kKey0);
    on->SetSelectedFlag(true);
    on->SetImageKey(kKey1);
    return;
  }
  if (m == &settings->FormatOutput || m == &settings->FormatOutput2D) {
    // Both page buttons are offered again, the development one only if the clip's name is raw.
    UpdatePageButtons(true, CurrentClipIsRaw());
    UpdateEquirectangularCheck();
    return;
  }
}

// Sets the enabling of both page buttons and of the check box. Which page is chosen is not changed
// here; that is SetSettingMode's part.
void VRHeaderPanel::UpdatePageButtons(bool enable, bool raw) {
  SetEnabledLook(m_btnVideoPage, enable);
  // The development page is for raw movies only.
  SetEnabledLook(m_btnDevelopmentPage, enable && raw);
  AppModel* app = m_pHeaderModel ? m_pHeaderModel->GetOwner() : nullptr;
  const SettingModel* settings = app ? app->settingModel.get() : nullptr;
  const std::int32_t kind = CurrentClip().kind;
  // Only raw movies and JPEG stills can use the box, so for other kinds, or with no settings, it
  // is disabled.
  if (settings == nullptr || (kind != kClipKindRawMovie && kind != kClipKindJPEGStill)) {
    SetCheckEnabled(false);
    return;
  }
  // Just two kinds get this far, and each has its own output flag. With the flag set the box is
  // emptied and disabled; otherwise it follows enable.
  const bool format = kind == kClipKindRawMovie ? settings->FormatOutput : settings->FormatOutput2D;
  if (!format) {
    SetCheckEnabled(enable);
  } else {
    m_chkEquirectangular->SetImageKey(kKey0);
    SetCheckEnabled(false);
  }
}

void VRHeaderPanel::UpdateEquirectangularCheck() {
  AppModel* app = m_pHeaderModel ? m_pHeaderModel->GetOwner() : nullptr;
  const SettingModel* settings = app ? app->settingModel.get() : nullptr;
  const std::int32_t kind = CurrentClip().kind;
  // Example: a raw movie with FormatOutput false and Equirectangle false shows the tick. Setting
  // either flag to true empties the box, while FormatOutput2D has no effect on a raw movie.
  const bool conversionShown = settings && ((kind == kClipKindRawMovie && !settings->FormatOutput) ||
                                            (kind == kClipKindJPEGStill && !settings->FormatOutput2D));
  ShowEquirectangularCheck(conversionShown && !settings->Equirectangle);
}

// Changes the looks only and writes no setting, so showing a model's state cannot set off another
// notification.
void VRHeaderPanel::ShowEquirectangularCheck(bool on) {
  m_chkEquirectangular->SetSelectedFlag(on);
  m_chkEquirectangular->SetImageKey(on ? kKey1 : kKey0);
}

// ---------------------------------------------------------------- the pane factory

QWidget* VRMakeHeaderPanel(const VRPaneContext& context) {
  auto* header = new VRHeaderPanel(context.parent);
  // Without a control the header is still returned, laid out but unbound; its click handlers then
  // do nothing until AttachModels is called.
  if (context.control != nullptr) header->AttachModels(context.control);
  return header;
}
