/*
 * Shows an export's progress: each posted progress record carries a phase number, which is turned
 * into a phase text, the position of the lower bar and a remaining time. Create must run before
 * records can arrive, since it resets the controls and registers the window with the poster. The
 * cancel button and the window's close button only notify the controller picked by the owner's
 * current mode; the dialog stays open until DestroyDialog is called. All of this runs on the UI
 * thread.
 */
#include "app/exportui/VR_ProgressDiaglog.h"

#include "app/shell/common/VRUIText.h"
#include "app/ui/VRPaintHelpers.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The layout in dialog units of "MS Shell Dlg" 8 points.
struct UnitRect {
  // Position and size in dialog units; the constructor turns them into pixels with the base units
  // of the dialog's font.
  int x, y, w, h;
};
// Only the width and height are used; the position is set in OnInitDialog.
constexpr UnitRect kDialogRect{0, 0, 289, 137};
constexpr UnitRect kNameRect{34, 22, 217, 8};
constexpr UnitRect kOverallRect{34, 41, 217, 12};
constexpr UnitRect kTimeRect{34, 60, 150, 8};
constexpr UnitRect kPhaseBarRect{34, 81, 217, 12};
constexpr UnitRect kPhaseTextRect{34, 99, 217, 8};
constexpr UnitRect kCancelRect{201, 111, 50, 19};

constexpr std::uint32_t kTextSeconds = 9042;
constexpr std::uint32_t kTextMinutes = 9043;
constexpr std::uint32_t kTextHours = 9044;
// The same texts for a count of one.
constexpr std::uint32_t kTextOneSecond = 9990;
constexpr std::uint32_t kTextOneMinute = 9991;
constexpr std::uint32_t kTextOneHour = 9992;
constexpr std::uint32_t kTextOneHourOneMinute = 9994;
constexpr std::uint32_t kTextHoursOneMinute = 9995;
constexpr std::uint32_t kTextEstimating = 9045;
constexpr std::uint32_t kTextTitle = 9204;
constexpr std::uint32_t kTextCancel = 9323;
constexpr std::uint32_t kTextPreparing = 9734;
constexpr std::uint32_t kTextStabilising = 9735;
constexpr std::uint32_t kTextExporting = 9745;
constexpr std::uint32_t kTextExportingUpscaled = 9936;

// The dialog of the export before, if it was left behind.
QPointer<VR_ProgressDiaglog>& LiveDialog() {
  // The guarded pointer becomes null when its dialog is deleted, so a later dialog never reaches
  // for a dead one.
  static QPointer<VR_ProgressDiaglog> dialog;
  return dialog;
}

QString Text(std::uint32_t id) { return QString::fromStdU16String(LoadResString(id)); }

// The digits are plain ASCII, so widening them one by one gives valid UTF-16.
std::u16string Decimal(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

bool IsArrowKey(int key) { return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down; }

void SetGreenBar(QProgressBar* bar) {
  bar->setRange(0, 100);
  bar->setTextVisible(false);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Highlight, QColor(0, 255, 0));
  bar->setPalette(palette);
  bar->setValue(0);
}

}  // namespace

// Fills the placeholders in one pass, so inserted digits are never searched again. "%1 h %2 min"
// with 2 and 5 gives "2 h 5 min". A null second value means the text takes one number, and a "%2"
// in it is then copied unchanged.
std::u16string VRFormatTimeText(const std::u16string& format, std::uint64_t firstValue, const std::uint64_t* secondValue) {
  const std::u16string first = Decimal(firstValue);
  const std::u16string second = secondValue != nullptr ? Decimal(*secondValue) : std::u16string();
  const bool two = secondValue != nullptr;
  const bool hasFirst = format.find(u"%1") != std::u16string::npos;
  const bool hasSecond = format.find(u"%2") != std::u16string::npos;
  // A text without the needed placeholders, such as an empty one, falls back to the bare numbers,
  // "2 5", so the time is still shown.
  if (!hasFirst || (two && !hasSecond)) return two ? first + u" " + second : first;
  std::u16string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'1') {
        out += first;
        ++i;
        continue;
      }
      if (two && format[i + 1] == u'2') {
        out += second;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

VR_ProgressDiaglog::VR_ProgressDiaglog()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowModality(Qt::ApplicationModal);
  // The base units below are measured from this same font, so controls and text scale together.
  const QFont font = hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 8, hlx::ui::Dpi()->VerticalFactor());
  setFont(font);
  const hlx::ui::DialogBaseUnits base = hlx::ui::BaseUnitsOf(font);
  const auto place = [&](QWidget* w, int id, const UnitRect& r) {
    SetControlId(w, id);
    w->setGeometry(hlx::ui::DialogUnitsToPixelsX(r.x, base), hlx::ui::DialogUnitsToPixelsY(r.y, base),
                   hlx::ui::DialogUnitsToPixelsX(r.w, base), hlx::ui::DialogUnitsToPixelsY(r.h, base));
  };
  nameControl_ = new QLabel(this);
  place(nameControl_, kNameText, kNameRect);
  overallBar_ = new QProgressBar(this);
  place(overallBar_, kOverallBar, kOverallRect);
  timeControl_ = new QLabel(this);
  place(timeControl_, kTimeText, kTimeRect);
  phaseBar_ = new QProgressBar(this);
  place(phaseBar_, kPhaseBar, kPhaseBarRect);
  phaseControl_ = new QLabel(this);
  place(phaseControl_, kPhaseText, kPhaseTextRect);
  for (QLabel* label : {nameControl_, timeControl_, phaseControl_}) label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  cancelButton_ = new QPushButton(this);
  place(cancelButton_, kCancelButton, kCancelRect);
  cancelButton_->setDefault(true);
  cancelButton_->setAutoDefault(true);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { OnBnClickedCancel(); });
  // A key press goes to the focused button before the dialog, so the test in event() alone would
  // come too late for the arrow keys.
  cancelButton_->installEventFilter(this);
  setFixedSize(hlx::ui::DialogUnitsToPixelsX(kDialogRect.w, base), hlx::ui::DialogUnitsToPixelsY(kDialogRect.h, base));
}

VR_ProgressDiaglog::~VR_ProgressDiaglog() {
  // Covers a dialog deleted without DestroyDialog, such as one left over and replaced;
  // DestroyDialog clears the id, so nothing is unregistered twice.
  if (poster_ && windowId_ != hlx::ui::kNoWindow) poster_->Unregister(windowId_);
}

bool VR_ProgressDiaglog::Create() {
  OnInitDialog();
  // A second Create keeps the existing registration and only resets the display.
  if (windowId_ == hlx::ui::kNoWindow) {
    poster_ = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
    if (poster_) windowId_ = poster_->Register(this);
  }
  return true;
}

bool VR_ProgressDiaglog::OnInitDialog() {
  // A progress dialog left over from an earlier export goes first; windows
  // of other programs with the same title are none of ours.
  QPointer<VR_ProgressDiaglog>& live = LiveDialog();
  if (live && live.data() != this) {
    live->hide();
    // Set before the deletion so that a close event arriving in between is accepted and not taken
    // as a cancel.
    live->destroying_ = true;
    live->deleteLater();
  }
  live = this;

  cancelButton_->setText(Text(kTextCancel));
  setWindowTitle(Text(kTextTitle));
  SetGreenBar(overallBar_);
  SetGreenBar(phaseBar_);
  time_ = Text(kTextEstimating);
  name_.clear();
  UpdateData();
  // No parent: centred on its screen until the controller centres it over
  // the main window.
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  cancelButton_->setFocus();
  return true;
}

void VR_ProgressDiaglog::UpdateData() {
  nameControl_->setText(name_);
  timeControl_->setText(time_);
  phaseControl_->setText(phase_);
}

// Looked up at each use, so the answer follows the owner's current mode. It is null without an
// owner, and callers test for that.
VRExportProgressHandler* VR_ProgressDiaglog::Handler() const {
  if (owner_ == nullptr) return nullptr;
  return owner_->CurrentMode() == 1 ? owner_->ImageExportController() : owner_->VideoExportController();
}

// Counts the shown time down by the time passed, then moves it a fifth of the way to the new
// estimate. If 10000 ms was shown and 1000 ms later the estimate is 15000, the count is 9000 and
// the result 9000 + 6000 / 5 = 10200. The first estimate after a reset is taken as it is.
std::uint64_t VRRemainingTimeSmoother::Next(std::uint64_t estimate, std::int64_t now) {
  const double told = static_cast<double>(estimate);
  if (!known_) {
    shown_ = told;
  } else {
    // The inner limit keeps a clock value earlier than the last from adding time; the outer one
    // stops the countdown at zero.
    const double counted = std::max(0.0, shown_ - static_cast<double>(std::max<std::int64_t>(0, now - at_)));
    shown_ = counted + (told - counted) / 5.0;
  }
  known_ = true;
  at_ = now;
  return static_cast<std::uint64_t>(std::llround(std::max(0.0, shown_)));
}

// Takes over the record and frees it on return; a null one changes nothing. The name and the
// overall bar follow every record, while the phase decides the rest.
std::intptr_t VR_ProgressDiaglog::OnUpdateProgressBar(std::unique_ptr<VRExportProgressInfo> info) {
  if (!info) return 0;
  name_ = QString::fromStdU16String(info->name);
  overallBar_->setValue(info->percent);
  // The smoother uses only differences between clock values, so the clock may start at the first
  // record.
  if (!clock_.isValid()) clock_.start();
  // Only the files' export reports often enough to be smoothed; any other
  // phase starts afresh.
  if (info->phase != 8) smoother_.Reset();
  const auto remaining = [&] {
    const std::uint64_t shown =
        info->phase == 8 ? smoother_.Next(info->remainingTime, clock_.elapsed()) : info->remainingTime;
    time_ = QString::fromStdU16String(FormatRemainingTime(shown));
  };
  const auto exportText = [&] { return Text(info->flag ? kTextExportingUpscaled : kTextExporting); };
  bool pause = false;
  switch (info->phase) {
    case 1:
      phase_ = Text(kTextPreparing);
      phaseBar_->setValue(0);
      time_ = Text(kTextEstimating);
      break;
    case 2:
      phase_ = Text(kTextPreparing);
      phaseBar_->setValue(0);
      remaining();
      break;
    case 3:
      phase_ = Text(kTextPreparing);
      phaseBar_->setValue(30);
      remaining();
      pause = true;
      break;
    case 4:
      phase_ = Text(kTextStabilising);
      phaseBar_->setValue(30);
      time_ = Text(kTextEstimating);
      break;
    case 5:
      phase_ = Text(kTextStabilising);
      phaseBar_->setValue(30);
      remaining();
      break;
    case 6:
      phase_ = Text(kTextStabilising);
      // The time text is left alone in this phase, so the one shown before stays.
      phaseBar_->setValue(70);
      pause = true;
      break;
    case 7:
      phase_ = exportText();
      phaseBar_->setValue(70);
      time_ = Text(kTextEstimating);
      break;
    case 8:
      phase_ = exportText();
      phaseBar_->setValue(70);
      remaining();
      break;
    case 9:
      phase_ = exportText();
      phaseBar_->setValue(100);
      remaining();
      break;
    // An unknown phase keeps the phase text, the lower bar and the time as they were.
    default: break;
  }
  // Holds up the UI thread for 100 ms in phases 3 and 6, before the labels get their new texts.
  if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  UpdateData();
  if (info->phase == 9) {
    // The controller ends the dialog in there; nothing of it is used after.
    if (VRExportProgressHandler* handler = Handler()) handler->HandleExportFinished();
  }
  return 0;
}

void VR_ProgressDiaglog::OnBnClickedCancel() {
  if (VRExportProgressHandler* handler = Handler()) handler->HandleCancelExportNotify();
}

// Deletion is deferred because the call can come from within this dialog's own methods, as at the
// end of phase 9, which must still return through a living object.
void VR_ProgressDiaglog::DestroyDialog() {
  destroying_ = true;
  hide();
  if (poster_ && windowId_ != hlx::ui::kNoWindow) poster_->Unregister(windowId_);
  windowId_ = hlx::ui::kNoWindow;
  deleteLater();
}

// Drops the fraction of a second, then picks the largest fitting unit. 59000 ms is shown in
// seconds and 150000 ms as 2 minutes; 7500000 ms becomes 2 hours and 5 minutes.
std::u16string VR_ProgressDiaglog::FormatRemainingTime(std::uint64_t milliseconds) {
  const auto seconds = static_cast<std::uint64_t>(static_cast<float>(milliseconds) / 1000.0);
  if (seconds < 60) return VRFormatTimeText(LoadResString(seconds == 1 ? kTextOneSecond : kTextSeconds), seconds, nullptr);
  if (seconds < 3600) {
    const std::uint64_t minutes = seconds / 60;
    return VRFormatTimeText(LoadResString(minutes == 1 ? kTextOneMinute : kTextMinutes), minutes, nullptr);
  }
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = (seconds % 3600) / 60;
  // Separate texts cover a count of one in either place: 3660 seconds takes the one for one hour
  // and one minute, 3720 seconds the one for one hour with 2 minutes. Both numbers are passed in
  // every case.
  const std::uint32_t text = hours == 1 ? (minutes == 1 ? kTextOneHourOneMinute : kTextOneHour)
                                        : (minutes == 1 ? kTextHoursOneMinute : kTextHours);
  return VRFormatTimeText(LoadResString(text), hours, &minutes);
}

QWidget* VR_ProgressDiaglog::Control(int id) const { return FindChildControl(this, id); }

bool VR_ProgressDiaglog::event(QEvent* event) {
  if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
    auto* message = static_cast<hlx::ui::PostedMessageEvent*>(event);
    if (message->Message() == kVRMsgExportProgress) {
      // Take moves the record out of the event, so the handler owns it from here.
      OnUpdateProgressBar(message->Data().Take<VRExportProgressInfo>());
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && IsArrowKey(static_cast<QKeyEvent*>(event)->key())) return true;
  return QDialog::event(event);
}

bool VR_ProgressDiaglog::eventFilter(QObject* watched, QEvent* event) {
  // The arrow keys do not move the focus from the cancel button.
  if (event->type() == QEvent::KeyPress && IsArrowKey(static_cast<QKeyEvent*>(event)->key())) return true;
  return QDialog::eventFilter(watched, event);
}

void VR_ProgressDiaglog::closeEvent(QCloseEvent* event) {
  // During teardown the window may really close. Otherwise closing counts as a press of the cancel
  // button, and the window stays until the controller ends it.
  if (destroying_) {
    event->accept();
    return;
  }
  event->ignore();
  OnBnClickedCancel();
}

// QDialog calls this for the Escape key; left empty, it keeps Escape from hiding the dialog while
// the export runs.
void VR_ProgressDiaglog::reject() {}

// Empty as well, so the base class cannot end the dialog behind the controller's back.
void VR_ProgressDiaglog::accept() {}
