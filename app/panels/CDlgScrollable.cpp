// The frame of the settings content: construction and first set-up, the
// binding to the models, scrolling, resizing, separators, tooltips, the
// timer dispatch and the commitment of a slider value at the end of a drag.
#include "app/panels/CDlgScrollable.h"

#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRRadioButton.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"
#include "platform/debug/Debug.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"
#include "platform/ui/Shell.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace {

void Trace(const char* text) {
  if (hlx::debug::Enabled()) hlx::debug::Output(text);
}

const QColor kBackground(64, 64, 64);
const QColor kSeparator(59, 59, 59);

}  // namespace

// ---------------------------------------------------------------- set-up

CDlgScrollable::CDlgScrollable(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  palette.setColor(QPalette::Button, kBackground);
  palette.setColor(QPalette::WindowText, QColor(172, 172, 172));
  palette.setColor(QPalette::ButtonText, QColor(236, 236, 236));
  // With auto-fill on, Qt paints the background from this palette, and child controls inherit its
  // colours.
  setPalette(palette);
  setAutoFillBackground(true);
  // An explicitly hidden child does not appear along with its parent, so the content stays out of
  // sight until someone shows it.
  hide();

  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->hide();
  scrollBar_->setTracking(true);
  // actionTriggered reports scroll actions but is not raised by setValue, and it arrives before
  // the bar adopts the new value. That lets OnScrollAction replace the bar's own step.
  connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(action); });

  CreateControls();
  // All four radios may share a parent, so each pair needs its own exclusive group; otherwise
  // choosing in one pair could clear the other.
  blurMode2Group_ = new QButtonGroup(this);
  blurMode2Group_->addButton(m_radBlurMode2_2);
  blurMode2Group_->addButton(m_radBlurMode2_3);
  blurModeGroup_ = new QButtonGroup(this);
  blurModeGroup_->addButton(m_radBlurMode_2);
  blurModeGroup_->addButton(m_radBlurMode_1);
  // Runs after the controls and groups exist, because it lays them out and checks the default
  // radios.
  DoDataExchange();
  m_nScrollPos = 0;
  InstallInputFilter();
}

// The models are detached first, so none of them still posts to the window id when it is
// unregistered.
CDlgScrollable::~CDlgScrollable() {
  DetachModels();
  if (poster_ && windowId_ != hlx::ui::kNoWindow) poster_->Unregister(windowId_);
}

void CDlgScrollable::DoDataExchange() {
  Layout();
  m_radBlurMode_2->setChecked(true);
  m_radBlurMode_1->setChecked(false);
  m_radBlurMode2_3->setChecked(false);
  m_radBlurMode2_2->setChecked(true);
  InitControls();
  SetControlTexts();
  // From here on resizeEvent may lay the controls out again; before this it leaves them alone.
  m_bInitialized = true;
  ShowVideoPage(kVRShowShow, 0);
  ShowDevelopmentPage(kVRShowHide);
  scrollBar_->setVisible(m_bScrollBarShown);
  ResetScroll(false);
  UpdateScrollInfo();
  update();
}

// ---------------------------------------------------------------- binding

void CDlgScrollable::AttachModels(VRAppControl* control) {
  if (control == nullptr) {
    Trace("CDlgScrollable::AttachModels: no application control to bind to\n");
    return;
  }
  // The models only: the settings content binds the settings controller
  // beside them, through the bridge it owns.
  BindModels(control->appModel, nullptr);
}

void CDlgScrollable::BindModels(AppModel* appModel, VRSettingControllerIF* controller) {
  // The pointers are stored before the poster is checked. Without a poster the content can still
  // read the settings, but it gets no change messages.
  m_pSettingController = controller;
  appModel_ = appModel;
  m_pSettingModel = appModel ? appModel->settingModel.get() : nullptr;
  if (!appModel) return;
  // The window registers once and keeps its id, so a later bind reuses it.
  if (windowId_ == hlx::ui::kNoWindow) {
    poster_ = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
    if (poster_) windowId_ = poster_->Register(this);
  }
  if (windowId_ == hlx::ui::kNoWindow) {
    Trace("CDlgScrollable::BindModels: no poster, the models cannot reach the window\n");
    return;
  }
  // DetachModels and ObservedRecord go through the same four models. A model added here must be
  // added there too, or its messages are ignored and its monitor stays registered.
  BaseModel* models[] = {appModel->settingModel.get(), appModel->viewModel.get(), appModel,
                         appModel->categorizeListModel.get()};
  for (BaseModel* model : models)
    if (model) model->RegisterMonitorAllModel(windowId_);
}

// A second call finds no models and does nothing. The window id is kept for a later bind, and
// change messages still queued are dropped, since ObservedRecord answers null without an
// application model.
void CDlgScrollable::DetachModels() {
  if (appModel_ && windowId_ != hlx::ui::kNoWindow) {
    BaseModel* models[] = {appModel_->settingModel.get(), appModel_->viewModel.get(), appModel_,
                           appModel_->categorizeListModel.get()};
    for (BaseModel* model : models)
      if (model) model->UnregisterMonitorAllModel(windowId_);
  }
  appModel_ = nullptr;
  m_pSettingModel = nullptr;
  m_pSettingController = nullptr;
}

// ---------------------------------------------------------------- scrolling

int CDlgScrollable::ContentHeightUnits() const {
  // Heights are in units before DPI scaling. The development page's height replaces the video
  // page's, whatever the blur mode.
  int table = m_bShowBlurMode2 ? kVideoHeightWithBlurMode2 : kVideoHeight;
  if (m_pSettingModel && m_pSettingModel->SettingMode == 1) table = kDevelopmentHeight;
  // The video page's last line lies below its table height (under the
  // stabilisation radios); the extent reaches past it, or the line could
  // never be scrolled into view.
  return std::max(table, LowestSeparatorUnits() + kSeparatorWidth);
}

int CDlgScrollable::ContentHeightPixels() const {
  return static_cast<int>(ContentHeightUnits() * hlx::ui::Dpi()->VerticalFactor());
}

// Negative when the content is shorter than the view. UpBy and DownBy then give 0 at position 0,
// so nothing moves.
int CDlgScrollable::ScrollLimit() const { return ContentHeightPixels() - m_nViewHeight; }

// With 900 pixels of content in a view of 500 the limit is 400, so a line is 20 pixels and a page
// 40. A limit of 60 would give 3, and the floor raises it to 5.
int CDlgScrollable::LineStep() const { return std::max(5, ScrollLimit() / 20); }
int CDlgScrollable::PageStep() const { return std::max(5, ScrollLimit() / 10); }

namespace {

// Returns a signed change that stops at the top: a step of 20 from position 12 gives -12.
int UpBy(int step, int position) {
  if (position <= 0) return 0;
  return step < position ? -step : -position;
}
// Stops at the limit in the same way: a step of 20 from 390 with a limit of 400 gives 10.
int DownBy(int step, int position, int limit) {
  if (position >= limit) return 0;
  return step < limit - position ? step : limit - position;
}

}  // namespace

// Moves the contents by a change the caller has already limited; the position is not clamped here.
// A positive change moves the contents up.
void CDlgScrollable::ApplyScroll(int change) {
  m_nScrollPos += change;
  // The flag makes OnScrollAction ignore whatever this update of the bar sets off.
  applyingScroll_ = true;
  scrollBar_->setValue(m_nScrollPos);
  applyingScroll_ = false;
  scroll(0, -change);
  // QWidget::scroll moves the child widgets too, the scroll bar among them, so the bar has to be
  // put back at the edge.
  PlaceScrollBar();
  RedrawSelectionButtons();
}

void CDlgScrollable::OnVScroll(int code, int position) {
  int change = 0;
  switch (code) {
    case kVRScrollLineUp:
      change = UpBy(LineStep(), m_nScrollPos);
      break;
    case kVRScrollLineDown:
      change = DownBy(LineStep(), m_nScrollPos, ScrollLimit());
      break;
    case kVRScrollPageUp:
      change = UpBy(PageStep(), m_nScrollPos);
      break;
    case kVRScrollPageDown:
      change = DownBy(PageStep(), m_nScrollPos, ScrollLimit());
      break;
    case kVRScrollThumbPosition:
    case kVRScrollThumbTrack:
      // Thumb positions are absolute: a thumb at 150 with the contents at 120 gives a change of
      // 30. The line and page codes ignore the position argument.
      change = position - m_nScrollPos;
      break;
    default:
      return;  // top, bottom and the end of scrolling change nothing
  }
  if (change != 0) ApplyScroll(change);
}

void CDlgScrollable::OnScrollAction(int action) {
  if (applyingScroll_) return;
  // Qt has already moved the slider position for this action, but not the value. It is read now
  // because ApplyScroll sets the bar again.
  const int target = scrollBar_->sliderPosition();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      OnVScroll(kVRScrollLineDown, 0);
      break;
    case QAbstractSlider::SliderSingleStepSub:
      OnVScroll(kVRScrollLineUp, 0);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      OnVScroll(kVRScrollPageDown, 0);
      break;
    case QAbstractSlider::SliderPageStepSub:
      OnVScroll(kVRScrollPageUp, 0);
      break;
    case QAbstractSlider::SliderMove:
      OnVScroll(kVRScrollThumbTrack, target);
      break;
    // Jumps to either end come here and are undone by the reset below.
    default:
      break;
  }
  // The bar shows what the rules made of the action, not its own step.
  scrollBar_->setSliderPosition(m_nScrollPos);
}

bool CDlgScrollable::OnMouseWheel(int delta) {
  if (!m_bScrollBarShown) return true;
  // An open list would stay in place while its combo box scrolls away beneath it.
  if (m_cmbTrimming->view() && m_cmbTrimming->view()->isVisible()) m_cmbTrimming->hidePopup();
  // Only the sign counts: a delta of 120 and one of 240 both scroll a single line step. Zero would
  // count as up, which is why wheelEvent filters it out.
  OnVScroll(delta < 0 ? kVRScrollLineDown : kVRScrollLineUp, 0);
  return true;
}

void CDlgScrollable::wheelEvent(QWheelEvent* event) {
  // Only the vertical wheel scrolls; a sideways turn (no vertical part) is
  // another message.
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    event->ignore();
    return;
  }
  OnMouseWheel(delta);
  event->accept();
}

void CDlgScrollable::UpdateScrollInfo() {
  const int content = ContentHeightPixels();
  applyingScroll_ = true;
  // The range ends at the scroll limit, or at 0 when the content fits: 900 pixels in a view of 500
  // give 0 to 400.
  scrollBar_->setRange(0, std::max(0, content - m_nViewHeight));
  // This sizes the thumb in proportion to the view; the distance of a page scroll comes from
  // PageStep.
  scrollBar_->setPageStep(std::max(0, m_nViewHeight));
  scrollBar_->setValue(m_nScrollPos);
  applyingScroll_ = false;
  // A content that fits leaves a disabled bar, not a missing one.
  scrollBar_->setEnabled(content > m_nViewHeight);
}

void CDlgScrollable::ResetScroll(bool keepContents) {
  applyingScroll_ = true;
  scrollBar_->setValue(0);
  applyingScroll_ = false;
  // Moves the contents back down by the old position, so this must come before m_nScrollPos is
  // cleared. With keepContents set, only the bar and the position return to 0 and the controls
  // stay where they are.
  if (!keepContents && m_nScrollPos != 0) {
    scroll(0, m_nScrollPos);
    PlaceScrollBar();
  }
  m_nScrollPos = 0;
  RedrawSelectionButtons();
}

// Scrolling shifts pixels already painted and repaints only the areas that need it; these buttons
// are redrawn in full.
void CDlgScrollable::RedrawSelectionButtons() {
  for (QWidget* w : std::initializer_list<QWidget*>{m_radBlurMode_2, m_radBlurMode_1, m_radBlurMode2_2,
                                                    m_radBlurMode2_3, m_btnFormat3D180, m_btnFormat3DTheater})
    w->update();
}

void CDlgScrollable::PlaceScrollBar() {
  // The bar stands outside the scrolled contents, at the right edge.
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollBar_);
  scrollBar_->setGeometry(width() - extent, 0, extent, height());
  scrollBar_->raise();
}

void CDlgScrollable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = event->size().width();
  const int h = event->size().height();
  // Equal heights show the bar: 600 pixels of content in a view of 600 get a visible bar, which
  // UpdateScrollInfo then disables.
  m_bScrollBarShown = ContentHeightPixels() >= h;
  scrollBar_->setVisible(m_bScrollBarShown);
  PlaceScrollBar();
  if (!isMinimized() && w > 0 && h > 0 && m_bInitialized) {
    Layout();
    update();
  }
  // Must be stored before UpdateScrollInfo, which derives the bar's range and page step from it.
  m_nViewHeight = h;
  UpdateScrollInfo();
}

// ---------------------------------------------------------------- painting

std::vector<CDlgScrollable::SeparatorLine> CDlgScrollable::SeparatorLines() const {
  // Each entry gives the control the line lies under, the gap below that control's lower edge in
  // unscaled units, and whether the line is drawn at present.
  const bool development = m_pSettingModel && m_pSettingModel->SettingMode == 1;
  // The line under 1039 is left out for a 2D format, for which ShowDevelopmentPage hides that
  // control.
  if (development)
    return {{9506, 7 + 20, true}, {1039, 7 + 20, !m_bIs2DFormat}, {9503, 20 + 1, true}, {9514, 20 + 1, true}};
  // The last line appears only with the second blur mode, as its control 9755 does in
  // ShowVideoPage.
  return {{1042, 10, true},     {9909, 20, true},     {9929, 7 + 20, true},
          {1207, 20 + 1, true}, {9728, 20 + 1, true}, {9755, 10, m_bShowBlurMode2}};
}

std::vector<CDlgScrollable::Separator> CDlgScrollable::Separators() const {
  const double sx = hlx::ui::Dpi()->HorizontalFactor();
  const double sy = hlx::ui::Dpi()->VerticalFactor();
  const int x0 = static_cast<int>(20 * sx);
  // At scale 1 a width of 400 ends the line at 370; a width of 240, below the threshold of 256,
  // ends it at 236.
  const int x1 = 256 * sx > width() ? static_cast<int>(236 * sx) : static_cast<int>(width() - 30 * sx);
  std::vector<Separator> result;
  for (const SeparatorLine& line : SeparatorLines()) {
    if (!line.when) continue;
    // Reads the control's current position, so the lines follow layout and scrolling. Each listed
    // id must name an existing control, as the result is used at once.
    const QWidget* control = Control(line.id);
    // A control at y 100 with height 20 and offset 27 at scale 1.5 gives 160.5, cut to 160.
    const int y = static_cast<int>(control->y() + control->height() + line.offset * sy);
    result.push_back({x0, x1, y});
  }
  return result;
}

void CDlgScrollable::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(kSeparator, kSeparatorWidth, Qt::SolidLine, Qt::FlatCap));
  for (const Separator& line : Separators()) painter.drawLine(line.x0, line.y, line.x1, line.y);
}

// ---------------------------------------------------------------- events

const ModelDataRecord* CDlgScrollable::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  // Only a record one of the observed models declared under that number is
  // read: anything else posted here is not a model message.
  if (!appModel_ || lParam == 0) return nullptr;
  const BaseModel* models[] = {appModel_->settingModel.get(), appModel_->viewModel.get(), appModel_,
                               appModel_->categorizeListModel.get()};
  for (const BaseModel* model : models) {
    if (!model) continue;
    // The posted number is only compared with the address of the record the model itself holds; it
    // is not dereferenced to find out whether it is valid.
    const ModelDataRecord* record = model->RecordOfMessage(message);
    if (record && reinterpret_cast<std::uintptr_t>(record) == lParam) return record;
  }
  return nullptr;
}

bool CDlgScrollable::event(QEvent* event) {
  if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
    auto* message = static_cast<hlx::ui::PostedMessageEvent*>(event);
    if (message->Message() == kVRMsgSliderPosition) {
      OnSliderMoved(message->WParam(), static_cast<std::intptr_t>(message->LParam()));
    } else if (const ModelDataRecord* record = ObservedRecord(message->Message(), message->LParam())) {
      OnDataModelChanged(record);
    }
    // A posted message is consumed even when no model recognises its record.
    return true;
  }
  if (event->type() == QEvent::ToolTip) {
    // The content itself has no tooltip; the buttons ask TooltipTextFor.
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

void CDlgScrollable::keyPressEvent(QKeyEvent* event) {
  // Escape neither closes nor hides the content, nor reaches the pane.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Completes the tick's path: the window timer calls this handler, which hands the id to the timer
// table, and the table runs the matching callback.
void CDlgScrollable::OnTimer(std::uint32_t id) { OnTimerTrigered(id); }

// ---------------------------------------------------------------- slider

void CDlgScrollable::CommitSliderValue(std::int32_t id, int code, int position) {
  // Positions reported during the drag commit nothing here; only its end does.
  if (code != kVRSliderEndTracking) return;
  if (m_pSettingModel && m_pSettingModel->SettingMode == 1) {
    if (m_pSettingController) m_pSettingController->HandleSliderEndDrag(id, position);
    return;
  }
  // Stays null for an id not listed below, or without a setting model. No value is then stored,
  // but the controller is still told of a correction.
  std::int32_t* value = nullptr;
  // A pointer to member lets the switch choose the counter before it is known whether a collection
  // model exists.
  std::int32_t CollectionModel::*counter = nullptr;
  if (m_pSettingModel) {
    switch (id) {
      case 1202:
        value = &m_pSettingModel->PanValue;
        counter = &CollectionModel::UI_PanNum;
        break;
      case 1200:
        value = &m_pSettingModel->TitlValue;
        counter = &CollectionModel::UI_TiltNum;
        break;
      case 1204:
        value = &m_pSettingModel->RollValue;
        counter = &CollectionModel::UI_RollNum;
        break;
      default:
        break;
    }
  }
  {
    // The wait cursor lasts until the end of this block, covering both the notification and the
    // controller's correction.
    hlx::ui::WaitCursor wait;
    // The slider's centre is position 200: 250 stores 50 and 150 stores -50. An unchanged value
    // sends no notification, though the correction and the count below still follow.
    if (value && *value != position - 200) {
      *value = position - 200;
      m_pSettingModel->NotifyDataChanged(value);
    }
    if (m_pSettingController) m_pSettingController->SetManualHorizontalCorrection();
  }
  if (counter && appModel_ && appModel_->collectionModel) ++(appModel_->collectionModel.get()->*counter);
}

// ---------------------------------------------------------------- pages

void CDlgScrollable::ShowControls(std::initializer_list<std::int32_t> ids, int command) {
  // Ids without a control are skipped, and any command other than kVRShowHide shows the control.
  for (std::int32_t id : ids)
    if (QWidget* w = Control(id)) w->setVisible(command != kVRShowHide);
}

bool CDlgScrollable::HasSelectedClip() const {
  return appModel_ && appModel_->categorizeListModel && appModel_->categorizeListModel->fileSelectedIndex != -1;
}

// Later steps override earlier ones, so their order matters: the common controls first, then the
// blur and format choices, and last the 2D rules, which hide 1041, 1042 and 1236 again.
void CDlgScrollable::ShowVideoPage(int command, std::int32_t format) {
  ShowControls({1236, 9927, 9929, 9103, 9104, 9105, 9307, 9305, 9306, 9928, 9930, 9308, 9309, 9310, 1202, 1204,
                1200, 1206, 1205, 1207, 9702, 9700, 9747, 9729, 9728, 9701, 9711, 9905, 1041, 1042},
               command);
  // Needs both a showing command and the second blur mode; otherwise these are hidden, even while
  // the rest of the page is shown.
  ShowControls({9746, 9754, 9741, 9755, 9742},
               command != kVRShowHide && m_bShowBlurMode2 ? kVRShowShow : kVRShowHide);
  if (format != 0) {
    ShowControls({9635, 9636}, kVRShowHide);
    ShowControls({9908, 1043}, command);
    const bool sbs = m_cmbTrimming->currentIndex() == 2 && m_pSettingModel && m_pSettingModel->FormatOutput;
    ShowControls({1044, 9909}, sbs ? kVRShowShow : kVRShowHide);
  } else {
    ShowControls({9635, 9636}, command);
    ShowControls({1044, 9909, 9908, 1043, 9981}, kVRShowHide);
  }
  if (!m_bIs2DFormat) {
    ShowControls({9938, 9980}, kVRShowHide);
    return;
  }
  ShowControls({9938, 9980}, kVRShowShow);
  ShowControls({1041, 1042, 1236}, kVRShowHide);
  // Without a selected clip, the controls below keep the state the format branch gave them.
  if (!HasSelectedClip()) return;
  const bool theater = m_pSettingModel && m_pSettingModel->FormatOutput2D;
  // Exactly one of the two pairs is shown, depending on FormatOutput2D.
  ShowControls({9635, 9636}, theater ? kVRShowHide : kVRShowShow);
  ShowControls({9908, 9981}, theater ? kVRShowShow : kVRShowHide);
}

void CDlgScrollable::ShowDevelopmentPage(int command) {
  ShowControls({9509, 9510, 9511, 9506, 9501, 9500, 9505, 9518, 9515, 9516, 9517, 9519, 9520, 9521, 9522,
                9502, 9503, 9504, 9512, 9513, 9514, 9613, 9600, 9622, 9604, 9602, 9603, 9605, 9714, 9715,
                9716, 9607, 9608, 9609, 9610, 9611, 9612, 9703, 9708, 9709, 9706, 9704, 9710, 9707, 9705,
                1038, 9743, 1039, 9744, 9748},
               command);
  // The 2D rules only take controls away, so there is nothing left to do when the page is being
  // hidden.
  if (!m_bIs2DFormat || command == kVRShowHide) return;
  // Hides part of the list just shown, such as 1038 and 9748, together with controls that
  // ShowVideoPage may have left visible.
  ShowControls({9938, 9980, 1042, 9635, 9636, 9748, 1038, 9743, 1039, 9744, 9981, 9908}, kVRShowHide);
  m_chkChromaticAberration->setEnabled(false);
  m_chkAmbientLight->setEnabled(false);
}
