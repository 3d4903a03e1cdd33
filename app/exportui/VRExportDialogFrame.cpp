/*
 * Runs the part of an export dialog that the derived dialogs share: controls found by id, a layout
 * scaled from 96-dpi units, the folder entry, the start of the export and the model notifications.
 * The first show runs the derived set-up once. An export checks a typed folder, has the derived
 * class fill the model and start the controller, then hides the dialog until it is ended through
 * done. Model notifications arrive as posted messages in event, which passes on only those of the
 * observed export model.
 */
#include "app/exportui/VRExportDialogFrame.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRPaintHelpers.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"
#include "platform/ui/Shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

QString Text(int id) { return QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))); }

template <typename W>
W* Make(QWidget* parent, int id) {
  auto* w = new W(parent);
  SetControlId(w, id);
  return w;
}

}  // namespace

int VRCurrentSizeId(const QComboBox& list, const VRSizeIdTable& table, int fallback) {
  const auto found = table.find(list.currentIndex());
  // With the default fallback, index -1 is looked up like any other. With another fallback, no
  // selection gives that fallback even if the table has an entry for -1: a table of -1 to 7 and 0
  // to 0 with fallback 0 gives 0 for index -1, not 7.
  if (found == table.end() || (fallback != kVRSizeIdNone && list.currentIndex() < 0)) return fallback;
  return found->second;
}

bool VRSelectSizeId(QComboBox& list, const VRSizeIdTable& table, int id) {
  for (const auto& [index, entry] : table) {
    if (entry != id) continue;
    // When two indices share the id, the lower one wins, as the map runs in index order. An entry
    // at index -1 clears the selection and still counts as found.
    list.setCurrentIndex(index);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- units

int VRExportDialogFrame::Units::X(double n) const { return hlx::ui::ScaleRounded(n, sx); }
int VRExportDialogFrame::Units::Y(double n) const { return hlx::ui::ScaleRounded(n, sy); }
int VRExportDialogFrame::Units::XT(double n) const { return hlx::ui::ScaleTruncated(n, sx); }
int VRExportDialogFrame::Units::YT(double n) const { return hlx::ui::ScaleTruncated(n, sy); }

VRExportDialogFrame::Units VRExportDialogFrame::CurrentUnits() {
  const auto dpi = hlx::ui::Dpi();
  return Units{dpi->HorizontalFactor(), dpi->VerticalFactor()};
}

// ---------------------------------------------------------------- set-up

VRExportDialogFrame::VRExportDialogFrame(QWidget* parent) : QDialog(parent) {
  const Units u = CurrentUnits();
  // The font has to be set before the base units are taken from it, as the dialog's width is
  // computed from them. The height does not depend on the font.
  setFont(hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 8, u.sy));
  // The template's width through the dialog-unit rule of its font.
  const hlx::ui::DialogBaseUnits base = hlx::ui::BaseUnitsOf(font());
  resize(hlx::ui::DialogUnitsToPixelsX(kTemplateWidthUnits, base), u.Y(631));

  fileNameLabel_ = Make<QLabel>(this, kFileNameLabel);
  fileName_ = Make<QLineEdit>(this, kFileNameEdit);
  folderLabel_ = Make<QLabel>(this, kFolderLabel);
  folder_ = Make<QLineEdit>(this, kFolderEdit);
  // The folder is typed or pasted as well as browsed for; a typed one is
  // checked when the export starts.
  connect(folder_, &QLineEdit::textEdited, this, [this] { folderTyped_ = true; });
  note_ = Make<QLabel>(this, kSelectionNote);
  browse_ = Make<QPushButton>(this, kBrowseButton);
  export_ = Make<QPushButton>(this, kExportButton);
  cancel_ = Make<QPushButton>(this, kCancelButton);
  // Qt makes push buttons in a dialog auto-default, so Browse or Cancel would become the default
  // button on getting the focus. With that off, eventFilter decides when Export becomes it.
  for (QPushButton* b : {browse_, export_, cancel_}) b->setAutoDefault(false);
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(export_, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancelButton(); });
  picker_ = [](QWidget* owner, const QString& title, const QString& initial, QString& chosen) {
    return hlx::ui::PickFolder(owner, title, initial, chosen);
  };
}

VRExportDialogFrame::~VRExportDialogFrame() {
  // The models are told first, while the window id is still registered, so they do not keep an id
  // the poster has dropped.
  UnregisterObservers();
  if (poster_ && windowId_ != hlx::ui::kNoWindow) poster_->Unregister(windowId_);
}

bool VRExportDialogFrame::Is2DMode() const { return clipList_ != nullptr && clipList_->Is2DFormat; }

void VRExportDialogFrame::Initialize() {
  if (initialized_) return;
  // Set before the set-up runs, so a show or a second call from within OnInitDialog does not start
  // it again.
  initialized_ = true;
  OnInitDialog();
}

void VRExportDialogFrame::showEvent(QShowEvent* event) {
  Initialize();
  QDialog::showEvent(event);
}

QWidget* VRExportDialogFrame::Control(int id) const { return FindChildControl(this, id); }

// Only labels and push buttons take a text; an id without a control, or with a control of another
// kind, is passed over.
void VRExportDialogFrame::SetControlText(int id, int textId) {
  QWidget* w = Control(id);
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Text(textId));
  else if (auto* button = qobject_cast<QPushButton*>(w)) button->setText(Text(textId));
}

// ---------------------------------------------------------------- layout

int VRExportDialogFrame::W1() const { return width() - CurrentUnits().X(170 + 45 + 20 + 100); }
// At factor 1 and a dialog width of 700, W1 is 365, so a field at x 200 ends at 565, 15 short of
// the Browse button at 580. W2 is 485.
int VRExportDialogFrame::W2() const { return width() - CurrentUnits().X(170 + 45); }
int VRExportDialogFrame::HeadingX() const { return CurrentUnits().XT(15); }
int VRExportDialogFrame::LabelX() const { return CurrentUnits().XT(15 + 15); }
int VRExportDialogFrame::FieldX() const { return CurrentUnits().X(15 + 170 + 15); }
int VRExportDialogFrame::Bottom(const QWidget* w) { return w->y() + w->height(); }

void VRExportDialogFrame::SetDialogHeightUnits(int units) {
  // Only the height changes; left, top and width stay.
  resize(width(), CurrentUnits().Y(units));
  // The buttons' y comes from the dialog's height, so this has to follow the resize.
  PlaceButtons();
}

// Export is placed from Cancel's new position, so Cancel goes first. At factor 1 in a dialog of
// 700 by 631, Cancel lands at 580, 586 and Export at 465, 586.
void VRExportDialogFrame::PlaceButtons() {
  const Units u = CurrentUnits();
  cancel_->setGeometry(width() - u.X(120), height() - u.Y(45), u.X(100), u.Y(25));
  export_->setGeometry(cancel_->x() - u.X(115), cancel_->y(), u.X(100), u.Y(25));
}

int VRExportDialogFrame::PlaceTopRows(int noteGapUnits, int plainGapUnits) {
  const Units u = CurrentUnits();
  // Has to come first: the Browse button below takes its x from Cancel.
  PlaceButtons();
  // The ids of these buttons and of the two labels below are also the ids of their texts.
  SetControlText(kCancelButton, kCancelButton);
  SetControlText(kExportButton, kExportButton);
  for (QPushButton* b : {browse_, export_, cancel_}) b->setFont(fileNameLabel_->font());

  fileNameLabel_->setText(Text(kFileNameLabel));
  fileNameLabel_->setGeometry(HeadingX(), u.YT(30), u.X(170), u.Y(25));
  fileName_->setGeometry(FieldX(), fileNameLabel_->y(), W1(), fileNameLabel_->height());

  folderLabel_->setText(Text(kFolderLabel));
  folderLabel_->setGeometry(HeadingX(), Bottom(fileNameLabel_) + u.Y(15), u.X(170), u.Y(25));
  folder_->setGeometry(FieldX(), folderLabel_->y(), W1(), folderLabel_->height());
  browse_->setText(Text(kBrowseButton));
  browse_->setGeometry(cancel_->x(), folderLabel_->y(), u.X(100), u.Y(25));

  // At factor 1 the folder row ends at 95. Without the note the first group starts at 95 + 32 =
  // 127; with it the note runs from 111 to 127 and the group starts at 127 + 22 = 149.
  if (selectionKind_ != 2) return Bottom(folderLabel_) + u.Y(plainGapUnits);
  note_->setText(Text(9955));
  note_->setGeometry(HeadingX(), Bottom(folderLabel_) + u.Y(16), W2(), u.YT(16));
  return Bottom(note_) + u.Y(noteGapUnits);
}

void VRExportDialogFrame::PlaceHeading(QWidget* heading, int y, int height) {
  heading->setGeometry(HeadingX(), y, W2(), height >= 0 ? height : CurrentUnits().Y(25));
}

// The height and label width passed in are pixels, not units. A negative value selects the
// default, while 0 is taken as a real size.
void VRExportDialogFrame::PlaceRow(QWidget* label, QWidget* field, int y, int height, int labelWidth) {
  const Units u = CurrentUnits();
  const int fieldHeight = field->sizeHint().height();
  field->setGeometry(FieldX(), y, W1(), fieldHeight);
  label->setGeometry(LabelX(), y, labelWidth >= 0 ? labelWidth : u.XT(170), height >= 0 ? height : fieldHeight);
}

// The ends follow the placed folder label and Browse button, so they hold only once PlaceTopRows
// has run.
VRExportDialogFrame::SeparatorLines VRExportDialogFrame::Separators() const {
  SeparatorLines lines;
  lines.x1 = folderLabel_->x();
  lines.x2 = browse_->x() + browse_->width();
  lines.ys = separatorYs_;
  return lines;
}

void VRExportDialogFrame::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(QColor(205, 205, 205), kSeparatorWidth, Qt::SolidLine));
  const SeparatorLines lines = Separators();
  for (const int y : lines.ys) painter.drawLine(lines.x1, y, lines.x2, y);
}

// ---------------------------------------------------------------- commands

void VRExportDialogFrame::OnBrowse() {
  QString chosen;
  // A cancelled or empty choice leaves the field, the model and the typed mark as they were.
  if (!picker_ || !picker_(this, Text(BrowseTitleText()), folder_->text(), chosen) || chosen.isEmpty()) return;
  StoreFolder(chosen.toStdU16String());
  folder_->setText(chosen);
  // Qt's setText does not emit textEdited, so it does not set the mark. Clearing it drops any
  // earlier typing, and OnExport then skips the check for typed folders.
  folderTyped_ = false;
  AfterBrowse();
}

bool VRExportDialogFrame::TypedFolderUsable() {
  const std::u16string folder = folder_->text().toStdU16String();
  // A relative folder would be taken from the program's working folder,
  // which the user does not see; an empty one names no folder at all.
  if (folder.empty() || folder.front() != u'/') {
    ShowMessageByNumber(kExportFolderRefusedMessage);
    return false;
  }
  return CheckFolderAndWarn(this, folder);
}

void VRExportDialogFrame::OnExport() {
  // The Enter key's call is queued and can arrive after the dialog has ended.
  if (finished_) return;
  // A folder the user typed passes the checks a browsed one does (message
  // 15 when it cannot be used); the export's own checks follow.
  if (folderTyped_ && !TypedFolderUsable()) return;
  folderTyped_ = false;
  // The model is filled before the start and keeps the values even if the start is refused.
  WriteToModel();
  if (StartExport()) {
    AfterExportStarted();
    // Hidden, not ended: the controller ends the dialog when the export does.
    if (!finished_) hide();
  }
  // Reached whether or not the export started, but not when a typed folder was refused.
  ShowMainWindow();
}

void VRExportDialogFrame::OnCancelButton() { OnCancel(); }

void VRExportDialogFrame::OnCancel() {
  if (finished_) return;
  // Qt's reject ends in done, which sets the finished flag.
  reject();
}

void VRExportDialogFrame::done(int result) {
  if (finished_) return;
  // Set before the base call, which emits Qt's finished signals: a handler that tries to end the
  // dialog again finds it already ended.
  finished_ = true;
  QDialog::done(result);
}

void VRExportDialogFrame::closeEvent(QCloseEvent* event) {
  // The close box ends the dialog as Escape does (not the Cancel button's
  // command).
  event->ignore();
  OnCancel();
}

void VRExportDialogFrame::ShowMainWindow() {
  if (showMainWindow_) {
    showMainWindow_();
    return;
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) != nullptr) w->show();
}

// ---------------------------------------------------------------- keys

void VRExportDialogFrame::SetKeyFields(std::vector<int> defaultFields, std::vector<int> enterFields) {
  defaultFields_ = std::move(defaultFields);
  enterFields_ = std::move(enterFields);
  // A field may be in both lists: installing the same filter twice on a widget does not make Qt
  // call it twice. Ids without a control are skipped, so the fields have to exist before this
  // call.
  std::vector<int> all = defaultFields_;
  all.insert(all.end(), enterFields_.begin(), enterFields_.end());
  all.push_back(kExportButton);
  for (const int id : all)
    if (QWidget* w = Control(id)) w->installEventFilter(this);
}

bool VRExportDialogFrame::IsOneOf(QObject* watched, const std::vector<int>& ids) const {
  auto* w = qobject_cast<QWidget*>(watched);
  if (w == nullptr) return false;
  const int id = ControlIdOf(w);
  // Id 0 is treated as no id and does not match, even if a list contains it.
  return id != 0 && std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool VRExportDialogFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == export_ || IsOneOf(watched, defaultFields_))) {
    // The focus event is only watched, not consumed, so the field still gets its focus.
    export_->setDefault(true);
    export_->update();
  }
  if (event->type() == QEvent::KeyPress && IsOneOf(watched, enterFields_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Posted, as the button's command would be.
      QMetaObject::invokeMethod(this, [this] { OnExport(); }, Qt::QueuedConnection);
      // Consumed, so the same key press does not go on to the dialog and also press the default
      // button, which would ask for a second export.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- models

void VRExportDialogFrame::RegisterObservers(BaseModel* exportModel, AppModel* appModel) {
  if (windowId_ == hlx::ui::kNoWindow) {
    // The dialog registers with the poster once and keeps its id for later calls. If the
    // process-wide poster is not a Poster, there is no id and nothing is observed.
    poster_ = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
    if (poster_) windowId_ = poster_->Register(this);
  }
  if (windowId_ == hlx::ui::kNoWindow) return;
  // Plain pointers that UnregisterObservers calls through later, so both models have to live until
  // then.
  observedExport_ = exportModel;
  observedApp_ = appModel;
  if (exportModel != nullptr) exportModel->RegisterMonitorAllModel(windowId_);
  if (appModel != nullptr) appModel->RegisterMonitorAllModel(windowId_);
}

void VRExportDialogFrame::UnregisterObservers() {
  if (windowId_ == hlx::ui::kNoWindow) return;
  if (observedExport_ != nullptr) observedExport_->UnregisterMonitorAllModel(windowId_);
  if (observedApp_ != nullptr) observedApp_->UnregisterMonitorAllModel(windowId_);
  // Clearing the pointers makes a second call harmless and lets event drop notifications that were
  // already queued. The window id stays registered until the destructor.
  observedExport_ = nullptr;
  observedApp_ = nullptr;
}

bool VRExportDialogFrame::event(QEvent* event) {
  if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
    auto* posted = static_cast<hlx::ui::PostedMessageEvent*>(event);
    // The message carries the record's address as its parameter; a null one is ignored, yet the
    // message still counts as handled.
    const auto* record = reinterpret_cast<const ModelDataRecord*>(posted->LParam());
    // The application model's notifications reach the dialog and are not
    // used.
    if (record != nullptr && observedExport_ != nullptr && record->model == observedExport_)
      OnDataModelChanged(record);
    return true;
  }
  return QDialog::event(event);
}

// ---------------------------------------------------------------- folder checks

bool VRExportDialogFrame::IsValidFolder(QWidget*, std::u16string_view path) {
  return !path.empty() && HalvistaCommon::IsValidExportFolder(path);
}

bool VRExportDialogFrame::CheckFolderAndWarn(QWidget*, std::u16string_view path) {
  return !path.empty() && HalvistaCommon::CheckExportFolderAndWarn(path);
}

// Goes through the virtual IsValidFolder, so a derived dialog that overrides that one changes both
// answers.
bool VRExportDialogFrame::IsValidFolderToo(QWidget* owner, std::u16string_view path) {
  return IsValidFolder(owner, path);
}
