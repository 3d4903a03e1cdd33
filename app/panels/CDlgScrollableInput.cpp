// The settings content's value input: the key pre-translation of its
// controls, the slider notification, and the commit and step routines that
// turn a typed or stepped text into a model value or a controller call.
// Texts are read and written locale-free: "12.3" means the same under any
// process locale.
#include "app/panels/CDlgScrollable.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/Poster.h"
#include "platform/ui/Shell.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// The six blanks the C library skips before a number in the "C" locale, so ReadInteger and
// ReadDecimal skip the same ones.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

locale_t CLocale() {
  // Created once and kept for the life of the process. It is passed to strtod_l explicitly, so
  // neither the process locale nor that of a thread is changed.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// A finite value within +-limit; NaN reads 0.
double Bounded(double x, double limit) {
  // Has to come before the clamp: comparisons with NaN are false, so std::clamp would hand the NaN
  // back.
  if (std::isnan(x)) return 0.0;
  return std::clamp(x, -limit, limit);
}

}  // namespace

// Skips blanks, takes one optional sign and reads digits up to the first other character: "12.3"
// gives 12, "-5x" gives -5, and an empty text or "+-5" gives 0. Values beyond 32 bits stop at the
// nearest end of the range.
std::int32_t CDlgScrollable::ReadInteger(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > std::numeric_limits<std::int32_t>::max()) {
      // The check after each digit keeps the 64-bit sum far from overflow. The extra 1 for a
      // negative number makes "-99999999999" end at -2147483648, the lowest 32-bit value.
      value = std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
      break;
    }
  }
  return static_cast<std::int32_t>(negative ? -value : std::min<std::int64_t>(value, INT32_MAX));
}

// A text with no number at its start gives 0, and "12,5" gives 12, because the comma ends the
// number. An exponent or "inf" can yield infinity, so the callers here pass the result through
// Bounded.
double CDlgScrollable::ReadDecimal(const std::u16string& text) {
  // The C library's reading in the "C" locale; a unit beyond ASCII ends the
  // number as any other letter would.
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    if (c == 0 || c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  const double value = strtod_l(narrow.c_str(), nullptr, CLocale());
  return std::isnan(value) ? 0.0 : value;
}

std::u16string CDlgScrollable::EditText(const VRBaseEditbox* edit, const char16_t* empty) const {
  std::u16string text = edit->text().toStdU16String();
  if (text.empty()) text = empty;
  return text;
}

// ---------------------------------------------------------------- commits

void CDlgScrollable::CommitAngleText(VRBaseEditbox* edit, std::int32_t* value,
                                     std::int32_t CollectionModel::*counter) {
  // The model holds tenths as a whole number from -200 to 200, and the slider position is that
  // value plus 200. "12.5" becomes 125.0, position 325 and the stored value 125; "30" becomes
  // 300.0, is cut to position 400 and stored as 200.
  if (!m_pSettingModel) return;
  // Clamped before the sum, so "1e400" and "inf" land at the limit.
  const double x = Bounded(ReadDecimal(EditText(edit, u"0.0")) * 10.0, 1e6);
  // The bound of a million keeps the cast within an int. The cast drops the fraction after 200 is
  // added, so it rounds downwards within the range: "1.25" is stored as 12 and "-1.25" as -13.
  const int position = std::clamp(static_cast<int>(x + 200.0), 0, 400);
  // A value beyond the range is cut to its end; the edit says so at once.
  if (x > 200.0 || x < -200.0) {
    // The tooltip text was set by SetControlTexts; here it appears just below the edit without
    // waiting for the pointer.
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), edit->toolTip(), edit);
  } else if (QToolTip::isVisible() && QToolTip::text() == edit->toolTip()) {
    // Hides the tip only if it carries the range text, so the tooltip of another control is left
    // standing.
    QToolTip::hideText();
  }
  // Must come before the value is stored, or the comparison would see the new value. The typed
  // number is compared before its fraction is dropped.
  if (x != static_cast<double>(*value)) CountUse(counter);
  hlx::ui::WaitCursor wait;
  if (*value != position - 200) {
    *value = position - 200;
    m_pSettingModel->NotifyDataChanged(value);
  }
  // Runs for an unchanged value as well; just the notification above depends on a change.
  if (m_pSettingController) m_pSettingController->SetManualHorizontalCorrection();
}

void CDlgScrollable::CommitPanText() {
  // The model is tested here because the address of its member is formed before CommitAngleText
  // can make its own test. Tilt and roll do the same.
  if (m_pSettingModel) CommitAngleText(m_edtPan, &m_pSettingModel->PanValue, &CollectionModel::UI_PanNum);
}
void CDlgScrollable::CommitTiltText() {
  if (m_pSettingModel) CommitAngleText(m_edtTilt, &m_pSettingModel->TitlValue, &CollectionModel::UI_TiltNum);
}
void CDlgScrollable::CommitRollText() {
  if (m_pSettingModel) CommitAngleText(m_edtRoll, &m_pSettingModel->RollValue, &CollectionModel::UI_RollNum);
}
void CDlgScrollable::CommitColorTempText() {
  // The text goes to the controller as typed, with 2000 for an empty edit; nothing is parsed or
  // limited on this side. White balance shift, brightness and noise reduction follow the same
  // pattern.
  if (m_pSettingController) m_pSettingController->SetColorTempValue(EditText(m_edtColorTemp, u"2000"));
}
void CDlgScrollable::CommitWhiteBalanceShiftText() {
  if (m_pSettingController)
    m_pSettingController->SetWhiteBalanceShiftValue(EditText(m_edtWhiteBalanceShift, u"0.0"));
}
void CDlgScrollable::CommitBrightnessText() {
  if (m_pSettingController) m_pSettingController->SetBrightnessValue(EditText(m_edtBrightness, u"0.00"));
}
void CDlgScrollable::CommitNRText() {
  if (m_pSettingController) m_pSettingController->SetNR(EditText(m_edtNR, u"0"));
}

void CDlgScrollable::StoreSharpness(std::int32_t* value, std::int32_t n) {
  // Compared before the write. Listeners are notified even for an equal value, but ApplySharpness2
  // runs on a real change alone. The callers make sure that the model exists.
  const bool changed = *value != n;
  *value = n;
  m_pSettingModel->NotifyDataChanged(value);
  if (changed && m_pSettingController) m_pSettingController->ApplySharpness2();
}

// Takes the ids of the edits, not of their sliders. An emptied edit falls back to 0 for strength,
// 5 for fineness and 2 for threshold.
void CDlgScrollable::CommitSharpnessText(std::int32_t id) {
  if (!m_pSettingModel) return;
  VRBaseEditbox* edit = nullptr;
  std::int32_t* value = nullptr;
  const char16_t* empty = u"0";
  switch (id) {
    case 9608:
      edit = m_edtSharpnessStrength;
      value = &m_pSettingModel->SharpnessValueStrength;
      break;
    case 9704:
      edit = m_edtSharpnessFineness;
      value = &m_pSettingModel->SharpnessValueFineness;
      empty = u"5";
      break;
    case 9705:
      edit = m_edtSharpnessThreshold;
      value = &m_pSettingModel->SharpnessValueThreshold;
      empty = u"2";
      break;
    default:
      return;
  }
  // ReadInteger stops at the point and the clamp does the rest: "7.9" stores 7, "15" stores 10 and
  // "-3" stores 0.
  StoreSharpness(value, std::clamp(ReadInteger(EditText(edit, empty)), 0, 10));
}

// Reached from Enter in PreTranslateMessage and from the focus loss in eventFilter, which often
// follow each other for one input.
void CDlgScrollable::CommitEdit(std::int32_t id) {
  auto* edit = ControlAs<VRBaseEditbox>(id);
  if (!edit) return;
  // Enter and the loss of the focus both commit: the same text a second
  // time changes nothing.
  const std::u16string text = edit->text().toStdU16String();
  const auto found = committedTexts_.find(edit);
  if (found != committedTexts_.end() && found->second == text) return;
  // An edit without a case here is not remembered, so the map holds just those texts that were
  // passed to a commit.
  bool known = true;
  switch (id) {
    case 9502: CommitColorTempText(); break;
    case 9503: CommitWhiteBalanceShiftText(); break;
    case 9504: CommitBrightnessText(); break;
    case 9608:
    case 9704:
    case 9705: CommitSharpnessText(id); break;
    case 9612: CommitNRText(); break;
    case 1206: CommitPanText(); break;
    case 1205: CommitTiltText(); break;
    case 1207: CommitRollText(); break;
    default: known = false; break;
  }
  // Stores the text as read before the commit. If the commit causes the edit to be rewritten, say
  // from "15" to "10", the next focus loss sees a different text and commits once more.
  if (known) committedTexts_[edit] = text;
}

// ---------------------------------------------------------------- steps

void CDlgScrollable::StepAngle(std::int32_t* value, std::int32_t CollectionModel::*counter, int step) {
  // A step that would leave the range is dropped, not cut: at 200 a further step up changes
  // nothing and calls no controller, yet the use is still counted. The model must exist;
  // PreTranslateMessage tests it first.
  const std::int32_t next = *value + step;
  if (next >= -200 && next <= 200) {
    *value = next;
    m_pSettingModel->NotifyDataChanged(value);
    if (m_pSettingController) m_pSettingController->SetManualHorizontalCorrection();
  }
  CountUse(counter);
}

void CDlgScrollable::StepColorTemp(int step) {
  // Starts from the text in the edit, not from the model, so a typed but uncommitted value counts.
  // The sum is 64 bits wide because a text at the 32-bit limit plus 100 would overflow an int.
  const std::int64_t value = std::int64_t{ReadInteger(EditText(m_edtColorTemp, u"2000"))} + step;
  if (m_pSettingController) m_pSettingController->SetColorTempValue(FormatInteger(value));
}
void CDlgScrollable::StepWhiteBalanceShift(float step) {
  // Bounded turns an infinite reading into a finite one before the value is narrowed to float.
  // StepBrightness does the same and formats with 2 instead of 1, in keeping with its step of 0.01
  // against 0.5.
  const float value = static_cast<float>(Bounded(ReadDecimal(EditText(m_edtWhiteBalanceShift, u"0.0")), 1e6)) + step;
  if (m_pSettingController) m_pSettingController->SetWhiteBalanceShiftValue(FormatFixed(value, 1));
}
void CDlgScrollable::StepBrightness(float step) {
  const float value = static_cast<float>(Bounded(ReadDecimal(EditText(m_edtBrightness, u"0.00")), 1e6)) + step;
  if (m_pSettingController) m_pSettingController->SetBrightnessValue(FormatFixed(value, 2));
}
void CDlgScrollable::StepSharpnessStrength(int step) {
  const std::int64_t value = std::int64_t{ReadInteger(EditText(m_edtSharpnessStrength, u"0"))} + step;
  // The controller is given the slider's id 9607, not the edit's 9608. Strength goes through the
  // controller, while fineness and threshold are written to the model by StepSharpnessDirect.
  if (m_pSettingController) m_pSettingController->SetSharpnessValue(9607, FormatInteger(value));
}
void CDlgScrollable::StepSharpnessDirect(VRBaseEditbox* edit, std::int32_t* value, int step) {
  const std::int64_t next = std::int64_t{ReadInteger(edit->text().toStdU16String())} + step;
  StoreSharpness(value, static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 0, 10)));
}
void CDlgScrollable::StepSharpnessFineness(int step) {
  if (m_pSettingModel) StepSharpnessDirect(m_edtSharpnessFineness, &m_pSettingModel->SharpnessValueFineness, step);
}
void CDlgScrollable::StepSharpnessThreshold(int step) {
  if (m_pSettingModel)
    StepSharpnessDirect(m_edtSharpnessThreshold, &m_pSettingModel->SharpnessValueThreshold, step);
}
void CDlgScrollable::StepNR(int step) {
  const std::int64_t value = std::int64_t{ReadInteger(EditText(m_edtNR, u"0"))} + step;
  if (m_pSettingController) m_pSettingController->SetNR(FormatInteger(value));
}
void CDlgScrollable::StepISOSpeed(int step) {
  if (!m_pSettingModel) return;
  // Steps along the speed table, not by a fixed amount: the shown number is turned into a
  // position, moved by one and limited to 0..30. The table needs at least 31 entries.
  const int position = std::clamp(ISOSpeedPosition(ReadInteger(m_edtISOSpeed->text().toStdU16String())) + step, 0, 30);
  const std::int32_t speed = ISOSpeedTable()[static_cast<std::size_t>(position)];
  if (m_pSettingModel->ISOSpeed != speed) {
    m_pSettingModel->ISOSpeed = speed;
    m_pSettingModel->NotifyDataChanged(&m_pSettingModel->ISOSpeed);
  }
  // Called even when the speed stays the same at either end of the table; only the model's
  // notification depends on a change.
  if (m_pSettingController) m_pSettingController->SetISOSpeedFilter(speed);
}

// Leaves the combo's own selection alone and hands the wanted index to the controller. White
// balance, ISO and colour space pass the sum unclamped, so Up on the first item sends -1 and the
// setters have to cope with an index one beyond either end.
void CDlgScrollable::ComboStep(QComboBox* combo, int direction) {
  if (!m_pSettingController) return;
  const int sel = combo->currentIndex();
  const int id = ControlIdOf(combo);
  switch (id) {
    case 9512:
      m_pSettingController->SetWhiteBalanceMode(sel + direction);
      break;
    case 9604:
      m_pSettingController->SetISOSetting(sel + direction);
      break;
    case 9513:
      m_pSettingController->SetColorSpace(sel + direction);
      break;
    case 9514:
      if (m_pSettingModel) m_pSettingModel->UserChangedFlags |= 0x20;
      // The inner max keeps the upper limit at 0 for a combo without items; std::clamp is
      // undefined when the upper limit lies below the lower one.
      m_pSettingController->SetGamma(std::clamp(sel + direction, 0, std::max(0, combo->count() - 1)));
      break;
    case 1043: {
      const int next = std::clamp(sel + direction, 0, 2);
      m_pSettingController->SetTrimming(next);
      const bool format = m_pSettingModel && m_pSettingModel->FormatOutput;
      // Both controls start out hidden in the catalogue. They appear for the third trimming item
      // while FormatOutput is set, and any other step hides them again.
      ShowControls({1044, 9909}, next == 2 && format ? kVRShowShow : kVRShowHide);
      break;
    }
    case 9981:
      m_pSettingController->SetTrimming2D(std::clamp(sel + direction, 0, 3));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- sliders

int CDlgScrollable::OnSliderMoved(std::uintptr_t wParam, std::intptr_t lParam) {
  // The low 16 bits carry the slider's id and the next 16 the notification code: 0x000504B2 is
  // slider 1202 with code 5.
  const auto id = static_cast<std::int32_t>(wParam & 0xFFFF);
  const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
  const auto position = static_cast<std::int32_t>(lParam);
  switch (id) {
    // The three angle sliders run from 0 to 400 around a middle of 200, so position 325 shows as
    // 125. The other sliders use the position as it is.
    case 1202: UpdateUI_PanValue(position - 200); break;
    case 1200: UpdateUI_TiltValue(position - 200); break;
    case 1204: UpdateUI_RollValue(position - 200); break;
    case 9501: UpdateUI_ColorTempValue(position); break;
    case 9500: UpdateUI_WhiteBalanceShiftValue(position); break;
    case 9505: UpdateUI_BrightnessValue(position); break;
    // The clamp keeps the position from the message within the part of the table that StepISOSpeed
    // uses too.
    case 9602: UpdateUI_ISOSpeed(ISOSpeedTable()[static_cast<std::size_t>(std::clamp(position, 0, 30))]); break;
    case 9607:
    case 9706:
    case 9707: UpdateUI_SharpnessValue(id, position); break;
    case 9611: UpdateUI_NR(position); break;
    default: break;
  }
  // Gets the raw position, without the 200 taken off for angles, and comes after the display has
  // been updated. The code is passed on unread.
  CommitSliderValue(id, code, position);
  return 0;
}

// ---------------------------------------------------------------- keys

void CDlgScrollable::InstallInputFilter() {
  // Needs the widgets from CreateControls; a missing one is skipped. Qt keeps one registration per
  // filter object, so a second call does not deliver events twice.
  for (const ControlEntry& entry : Catalogue())
    if (QWidget* w = Control(entry.id)) w->installEventFilter(this);
}

bool CDlgScrollable::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (auto* edit = dynamic_cast<VRBaseEditbox*>(watched)) CommitEdit(ControlIdOf(edit));
    // The edit must still see the event to end its own editing state, so it is passed on after the
    // commit.
    return false;
  }
  // The result goes straight back to Qt: true stops the event before the control sees it.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel) return PreTranslateMessage(watched, event);
  return QWidget::eventFilter(watched, event);
}

bool CDlgScrollable::PreTranslateMessage(QObject*, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // A purely horizontal wheel movement has no vertical part and is left to the control.
    if (delta == 0) return false;
    return OnMouseWheel(delta);
  }
  if (event->type() != QEvent::KeyPress) return false;
  QWidget* focus = QApplication::focusWidget();
  // Works with the focus widget instead of the watched object, and lets go of keys when the focus
  // lies outside this panel.
  if (!focus || !isAncestorOf(focus)) return false;
  const int id = ControlIdOf(focus);
  const int key = static_cast<QKeyEvent*>(event)->key();
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Qt moves the focus itself; the edit that loses it is then committed through eventFilter.
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (dynamic_cast<VRBaseEditbox*>(focus)) CommitEdit(id);
      // Enter is consumed whatever control has the focus, so it does not travel on to a parent's
      // default button.
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
      break;
    default:
      return false;
  }
  if (auto* combo = dynamic_cast<QComboBox*>(focus)) {
    if (key == Qt::Key_Up) ComboStep(combo, -1);
    if (key == Qt::Key_Down) ComboStep(combo, +1);
    // Left and Right are consumed as well, though they move nothing in a combo.
    return true;
  }
  // An arrow key on anything but a slider ends here. The model test also covers the cases below
  // that take the address of a model member without a check of their own.
  if (!dynamic_cast<VRSlider*>(focus) || !m_pSettingModel) return true;
  const int sign = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
  // Up and Down on a slider are consumed without a step; Right raises the value and Left lowers
  // it.
  if (sign == 0) return true;
  switch (id) {
    // The cases use the sliders' ids, since a slider has the focus; CommitEdit uses those of the
    // edits. One angle step is a tenth, so Right takes 125 to 126, or 12.5 to 12.6.
    case 1202: StepAngle(&m_pSettingModel->PanValue, &CollectionModel::UI_PanNum, sign); break;
    case 1200: StepAngle(&m_pSettingModel->TitlValue, &CollectionModel::UI_TiltNum, sign); break;
    case 1204: StepAngle(&m_pSettingModel->RollValue, &CollectionModel::UI_RollNum, sign); break;
    case 9501: StepColorTemp(100 * sign); break;
    case 9500: StepWhiteBalanceShift(0.5f * static_cast<float>(sign)); break;
    case 9602: StepISOSpeed(sign); break;
    case 9505: StepBrightness(0.01f * static_cast<float>(sign)); break;
    case 9607: StepSharpnessStrength(sign); break;
    case 9706: StepSharpnessFineness(sign); break;
    case 9707: StepSharpnessThreshold(sign); break;
    case 9611: StepNR(sign); break;
    default: break;
  }
  return true;
}
