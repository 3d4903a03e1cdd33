// The settings content's binding to the settings controller, the wiring of
// its controls to their handlers, and the video page's handlers: output
// format, lens mask, lens image adjustment, parallax and horizon
// correction, the manual angles, trimming and stabilisation.
#include "app/panels/VRSettingContent.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/ui/VRRadioButton.h"
#include "platform/debug/Debug.h"
#include "platform/ui/Shell.h"

#include <QAbstractButton>
#include <QComboBox>

#include <cstdio>

// The handlers are attached by looking controls up by id, so this relies on the base constructor
// having created them. A control added later would stay unconnected.
VRSettingContent::VRSettingContent(QWidget* parent) : CDlgScrollable(parent) { ConnectHandlers(); }

// Detaching here, while bridge_ still exists, lets the base drop its pointer to the bridge. The
// members are destroyed before the base's own destructor runs, which would be too late. The
// qualified name fixes which version runs.
VRSettingContent::~VRSettingContent() { VRSettingContent::DetachModels(); }

void VRSettingContent::AttachModels(VRAppControl* control) {
  // A null control leaves any present binding as it is; DetachModels is the way to undo one.
  if (control == nullptr) return;
  BindModels(control->appModel, control->getVRSettingController());
}

void VRSettingContent::BindModels(AppModel* appModel, VRSettingController* controller) {
  app_ = appModel;
  controller_ = controller;
  // The bridge refers to the controller without owning it, so the controller must outlive the
  // binding. This class owns the bridge and the base gets a bare pointer, which is null when there
  // is no controller.
  bridge_ = controller ? std::make_unique<VRSettingControllerBridge>(*controller) : nullptr;
  CDlgScrollable::BindModels(appModel, bridge_.get());
}

void VRSettingContent::DetachModels() {
  // The base lets go first because it was given a bare pointer to the bridge, which is destroyed
  // last.
  CDlgScrollable::DetachModels();
  app_ = nullptr;
  controller_ = nullptr;
  bridge_.reset();
}

void VRSettingContent::ConnectHandlers() {
  struct Click {
    std::int32_t id;
    void (VRSettingContent::*handler)();
  };
  // Each entry pairs a control id with the handler its click runs. An id with no matching button
  // is skipped below, so a page may lack some of these controls.
  static constexpr Click kClicks[] = {
      {1041, &VRSettingContent::OnBnClickedBtnFormat3D180},
      {1042, &VRSettingContent::OnBnClickedBtnFormat3DTheater},
      {9938, &VRSettingContent::OnBnClickedBtnFormat2D180},
      {9980, &VRSettingContent::OnBnClickedBtnFormat2DTheater},
      {9635, &VRSettingContent::OnBnClickedChkLensMask},
      {1044, &VRSettingContent::OnBnClickedChkLensMask3DSBS},
      {1236, &VRSettingContent::OnBnClickedChkParallaxCorrection},
      {9927, &VRSettingContent::OnBnClickedChkHorizontalCorrectionTilt},
      {9929, &VRSettingContent::OnBnClickedChkHorizontalCorrectionRoll},
      {9103, &VRSettingContent::OnBnClickedBtnResetPan},
      {9104, &VRSettingContent::OnBnClickedBtnResetTilt},
      {9105, &VRSettingContent::OnBnClickedBtnResetRoll},
      {9702, &VRSettingContent::OnBnClickedChkBlur},
      {9728, &VRSettingContent::OnBnClickedRadBlurMode_1},
      {9729, &VRSettingContent::OnBnClickedRadBlurMode_2},
      {9754, &VRSettingContent::OnBnClickedRadBlurMode2_2},
      {9755, &VRSettingContent::OnBnClickedRadBlurMode2_3},
      {9510, &VRSettingContent::OnBnClickedBtnSpuit},
      {9509, &VRSettingContent::OnBnClickedBtnResetWhiteBalance},
      {9511, &VRSettingContent::OnBnClickedBtnResetBrightness},
      {9506, &VRSettingContent::OnBnClickedChkQuickDevelopment},
      {9622, &VRSettingContent::OnBnClickedBtnResetISO},
      {9703, &VRSettingContent::OnBnClickedChkSharpness},
      {9714, &VRSettingContent::OnBnClickedBtnResetSharpnessStrength},
      {9715, &VRSettingContent::OnBnClickedBtnResetSharpnessFineness},
      {9716, &VRSettingContent::OnBnClickedBtnResetSharpnessThreshold},
      {9610, &VRSettingContent::OnBnClickedBtnResetNR},
      {1038, &VRSettingContent::OnBnClickedChkChromaticAberration},
      {1039, &VRSettingContent::OnBnClickedChkAmbientLight},
  };
  for (const Click& click : kClicks) {
    auto* button = ControlAs<QAbstractButton>(click.id);
    if (button == nullptr) continue;
    const auto handler = click.handler;
    // clicked is emitted for a user's click but not for setChecked, so ticking a button from the
    // model does not run its handler. Naming this object as the context ends the connection when
    // it is destroyed.
    connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
  }
  // Only the user's choice (activated), never a selection the model
  // synchronisation makes.
  const Click kCombos[] = {
      {1043, &VRSettingContent::OnCbnSelendokCmbTrimming},
      {9981, &VRSettingContent::OnCbnSelendokCmbTrimming2D},
      {9512, &VRSettingContent::OnCbnSelendokCmbWhiteBalance},
      {9513, &VRSettingContent::OnCbnSelendokCmbColorSpace},
      {9514, &VRSettingContent::OnCbnSelendokCmbGamma},
      {9604, &VRSettingContent::OnCbnSelendokCmbISOSetting},
  };
  for (const Click& combo : kCombos) {
    auto* box = ControlAs<QComboBox>(combo.id);
    if (box == nullptr) continue;
    // The handler is copied out of the entry because the table is local and gone by the time the
    // signal fires. activated also fires when the user picks the item already selected, so the
    // handlers run for that too.
    const auto handler = combo.handler;
    connect(box, &QComboBox::activated, this, [this, handler] { (this->*handler)(); });
  }
}

// ---------------------------------------------------------------- helpers

void VRSettingContent::Count(std::int32_t CollectionModel::*counter) {
  // The counter is passed as a pointer to a member, so one helper serves all of them. Without an
  // application model or its counters the call does nothing.
  if (app_ && app_->collectionModel) ++(app_->collectionModel.get()->*counter);
}

std::int32_t VRSettingContent::WorkingMode() const { return app_ ? app_->CurrentMode : kVRVideoMode; }

VRSettingPlayer* VRSettingContent::Player() const { return controller_ ? controller_->player : nullptr; }

VRSettingDevelopPlayer* VRSettingContent::DevelopPlayer() const {
  // The result is null both when no player is set and when the player does not offer the develop
  // interface, so callers have to check it.
  return dynamic_cast<VRSettingDevelopPlayer*>(Player());
}

void VRSettingContent::ToggleAndFlag(bool& member, std::uint32_t flag, bool flagFirst) {
  // The order decides what observers see: with flagFirst the change flag is already set when they
  // are notified, otherwise it is set after they have run. The flag is added to the others and
  // stays set when a second click restores the old value.
  if (flagFirst) m_pSettingModel->UserChangedFlags |= flag;
  member = !member;
  // The model is told which value changed by its address, so member has to be a field of the
  // setting model itself. Callers check that the model exists before they form the reference.
  m_pSettingModel->NotifyDataChanged(&member);
  if (!flagFirst) m_pSettingModel->UserChangedFlags |= flag;
}

// ---------------------------------------------------------------- output format

void VRSettingContent::OnBnClickedBtnFormat3D180() {
  // The argument is false for the 180 buttons and true for the theater ones. Both 3D handlers
  // raise the same counter, even without a controller, while the 2D handlers count nothing.
  if (controller_) controller_->SetFormatOutput(false);
  Count(&CollectionModel::UI_ChgExpSetting);
}

void VRSettingContent::OnBnClickedBtnFormat3DTheater() {
  if (controller_) controller_->SetFormatOutput(true);
  Count(&CollectionModel::UI_ChgExpSetting);
}

void VRSettingContent::OnBnClickedBtnFormat2D180() {
  if (controller_) controller_->SetFormatOutput2D(false);
}

void VRSettingContent::OnBnClickedBtnFormat2DTheater() {
  if (controller_) controller_->SetFormatOutput2D(true);
}

// ---------------------------------------------------------------- switches

void VRSettingContent::OnBnClickedChkLensMask() {
  if (!m_pSettingModel) return;
  {
    // The inner block restores the cursor before the click is counted. The controller is given the
    // value after the toggle, so a mask that was off is passed as true.
    hlx::ui::WaitCursor wait;
    ToggleAndFlag(m_pSettingModel->LensMask, kVRChangedLensMask, true);
    if (controller_) controller_->SetLensMaskState(m_pSettingModel->LensMask);
  }
  Count(&CollectionModel::UI_LensMaskNum);
}

void VRSettingContent::OnBnClickedChkLensMask3DSBS() {
  if (!m_pSettingModel) return;
  hlx::ui::WaitCursor wait;
  // Unlike the other switches, this one sets its change flag after the notification, and it raises
  // no counter.
  ToggleAndFlag(m_pSettingModel->LensMask3DSBS, kVRChangedLensMask3DSBS, false);
  if (controller_) controller_->SetLensImageAdjust(m_pSettingModel->LensMask3DSBS);
}

void VRSettingContent::OnBnClickedChkParallaxCorrection() {
  if (!m_pSettingModel) return;
  ToggleAndFlag(m_pSettingModel->ParallaxCorrection, kVRChangedParallax, true);
  // This call takes no value, so the toggled setting has to be in the model before it is made. The
  // two horizon switches follow the same order, and all three count switching off as well as on.
  if (controller_) controller_->SetCalibrationCorrection();
  Count(&CollectionModel::UI_ParallaxNum);
}

void VRSettingContent::OnBnClickedChkHorizontalCorrectionTilt() {
  if (!m_pSettingModel) return;
  ToggleAndFlag(m_pSettingModel->HorizontalCorrectionTilt, kVRChangedHorizontalTilt, true);
  if (controller_) controller_->SetAutoHorizontalCorrectionTilt();
  Count(&CollectionModel::UI_HorizontalTiltNum);
}

void VRSettingContent::OnBnClickedChkHorizontalCorrectionRoll() {
  if (!m_pSettingModel) return;
  ToggleAndFlag(m_pSettingModel->HorizontalCorrectionRoll, kVRChangedHorizontalRoll, true);
  if (controller_) controller_->SetAutoHorizontalCorrectionRoll();
  Count(&CollectionModel::UI_HorizontalRollNum);
}

// ---------------------------------------------------------------- angles

void VRSettingContent::ResetAngle(std::int32_t& member, std::int32_t CollectionModel::*counter) {
  bool changed = false;
  {
    hlx::ui::WaitCursor wait;
    // The old value is compared before it is overwritten. Resetting a pan of 15 notifies the
    // model, calls the controller and counts once. A second press finds 0 and calls the controller
    // alone.
    changed = member != 0;
    member = 0;
    if (changed) m_pSettingModel->NotifyDataChanged(&member);
    // Always: the preview takes the three angles together again.
    if (controller_) controller_->SetManualHorizontalCorrection();
  }
  if (changed) Count(counter);
}

void VRSettingContent::OnBnClickedBtnResetPan() {
  // The check comes before the call because ResetAngle takes the field by reference and uses the
  // model without testing it.
  if (m_pSettingModel) ResetAngle(m_pSettingModel->PanValue, &CollectionModel::UI_PanNum);
}
void VRSettingContent::OnBnClickedBtnResetTilt() {
  if (m_pSettingModel) ResetAngle(m_pSettingModel->TitlValue, &CollectionModel::UI_TiltNum);
}
void VRSettingContent::OnBnClickedBtnResetRoll() {
  if (m_pSettingModel) ResetAngle(m_pSettingModel->RollValue, &CollectionModel::UI_RollNum);
}

// ---------------------------------------------------------------- trimming

void VRSettingContent::OnCbnSelendokCmbTrimming() {
  const int selection = m_cmbTrimming->currentIndex();
  if (controller_) controller_->SetTrimming(selection);
  Count(&CollectionModel::UI_3DTrmChgNum);
  m_cmbTrimming->setFocus();
  // The lens image adjustment belongs to side-by-side output of item 2.
  ShowLensMask3DSBS(selection == 2);
}

void VRSettingContent::OnCbnSelendokCmbTrimming2D() {
  const int selection = m_cmbTrimming2D->currentIndex();
  if (controller_) controller_->SetTrimming2D(selection);
  // Image mode has its own counter; every other mode falls to the general one.
  Count(WorkingMode() == kVRImageMode ? &CollectionModel::UI_2DStillTrmChgNum : &CollectionModel::UI_2DTrmChgNum);
  m_cmbTrimming2D->setFocus();
}

// ---------------------------------------------------------------- stabilisation

void VRSettingContent::OnBnClickedChkBlur() {
  if (controller_) controller_->EnableBlur();
}
void VRSettingContent::OnBnClickedRadBlurMode_1() {
  if (controller_) controller_->SetBlurMode(1);
}
void VRSettingContent::OnBnClickedRadBlurMode_2() {
  if (controller_) controller_->SetBlurMode(2);
}
void VRSettingContent::OnBnClickedRadBlurMode2_2() {
  // This pair uses the values 2 and 3, not 1 and 2, and UpdateUI_BlurMode2 expects the same two
  // when it ticks the buttons.
  if (controller_) controller_->SetBlurMode2(2);
}
void VRSettingContent::OnBnClickedRadBlurMode2_3() {
  if (controller_) controller_->SetBlurMode2(3);
}

namespace {

void TraceValue(const char* where, std::int32_t value) {
  // Leaving early spares the formatting when debug output is off. A text too long for the buffer
  // is cut by snprintf, terminator included, and then loses its closing bracket or line break.
  if (!hlx::debug::Enabled()) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s[%d]\n", where, value);
  hlx::debug::Output(text);
}

// Ticks one of a pair of radio buttons and clears the other; the pair is
// exclusive, so the other is cleared by ticking, and set explicitly for a
// pair that is not.
void TickOneOf(VRRadioButton* tick, VRRadioButton* clear) {
  // Ticking comes first because Qt refuses to untick the checked button of an exclusive group.
  // Neither call emits clicked, so showing the model's value does not send it back to the
  // controller.
  tick->setChecked(true);
  if (clear->isChecked()) clear->setChecked(false);
}

}  // namespace

void VRSettingContent::UpdateUI_BlurMode(std::int32_t value) {
  switch (value) {
    case 1:
      TickOneOf(m_radBlurMode_1, m_radBlurMode_2);
      break;
    case 2:
      TickOneOf(m_radBlurMode_2, m_radBlurMode_1);
      break;
    default:
      // A value other than 1 or 2 leaves both buttons as they were and is only traced; 7, for
      // instance, appears as [7] after the name.
      TraceValue("CDlgScrollable::UpdateUI_BlurMode", value);
      break;
  }
}

void VRSettingContent::UpdateUI_BlurMode2(std::int32_t value) {
  switch (value) {
    case 2:
      TickOneOf(m_radBlurMode2_2, m_radBlurMode2_3);
      break;
    case 3:
      TickOneOf(m_radBlurMode2_3, m_radBlurMode2_2);
      break;
    default:
      // Here 1 is among the values that are traced and change nothing, since the second pair has
      // no button for it.
      TraceValue("CDlgScrollable::UpdateUI_BlurMode2", value);
      break;
  }
}
