#pragma once
// The scrollable content of the settings pane: every per-clip setting
// control of the video page (output format, lens mask, trimming, parallax
// and horizon correction, stabilisation) and of the development page (raw
// development) in one child window of the pane, placed by one layout table
// per page and scrolled with a scroll bar of its own, so that the step
// rules of the pane hold exactly. It observes the setting, view,
// application and clip list models and hands the user's changes to the
// settings controller. Main thread only.
//
// The controls are made from one catalogue, each carrying its control id
// (SetControlId), so handlers and tests find them by number.
#include "app/panels/BaseTimer.h"
#include "app/panels/VRSettingControllerIF.h"
#include "app/shell/models/BaseModel.h"
#include "app/ui/BaseButton.h"

#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

class QButtonGroup;
class CollectionModel;
class QComboBox;
class QScrollBar;
class SettingModel;
class VRBaseEditbox;
class VRBaseLabel;
class VRRadioButton;
class VRSlider;

namespace hlx::ui {
class Poster;
}

enum class VRSettingControlKind { kLabel, kPushButton, kCheckBox, kEdit, kReadOnlyEdit, kSlider, kCombo, kRadio };
// The image sets a button is given.
enum class VRSettingImages { kNone, kCheckBox, kReset, kSpuit, kOutputFormat };

struct VRSettingComboItem {
  std::uint32_t textId = 0;           // a UI text, or
  const char16_t* literal = nullptr;  // a text of its own
};

// Scroll bar codes of OnVScroll.
enum VRScrollCode : int {
  kVRScrollLineUp = 0,
  kVRScrollLineDown = 1,
  kVRScrollPageUp = 2,
  kVRScrollPageDown = 3,
  kVRScrollThumbPosition = 4,
  kVRScrollThumbTrack = 5,
  kVRScrollTop = 6,
  kVRScrollBottom = 7,
  kVRScrollEnd = 8,
};

// Show commands of the page routines.
inline constexpr int kVRShowHide = 0;
inline constexpr int kVRShowNormal = 1;
inline constexpr int kVRShowShow = 5;

// The end of a slider drag (message 40804's code).
inline constexpr int kVRSliderEndTracking = 8;

class CDlgScrollable : public QWidget, public BaseViewModel, public BaseTimer<CDlgScrollable>,
                       private VRButtonTooltipOwner {
 public:
  static constexpr const char* kTimerOwnerName = "CDlgScrollable";

  using MemberRef =
      std::variant<VRBaseLabel* CDlgScrollable::*, BaseButton* CDlgScrollable::*, VRBaseEditbox* CDlgScrollable::*,
                   VRSlider* CDlgScrollable::*, QComboBox* CDlgScrollable::*, VRRadioButton* CDlgScrollable::*>;

  // One control of the catalogue.
  struct ControlEntry {
    std::int32_t id;
    VRSettingControlKind kind;
    MemberRef member;
    std::uint32_t textId = 0;       // labels: the text shown
    VRSettingImages images = VRSettingImages::kNone;
    const char* imageBase = nullptr;  // output-format buttons
    std::uint32_t stateKey = 0;       // buttons: first state key (check boxes: 1 checked)
    bool hidden = false;
    bool disabled = false;
    bool centred = true;              // labels: text centred vertically
    std::int32_t sliderMax = -1;      // set by the control set-up; -1 not
    std::int32_t sliderPos = -1;
    std::span<const VRSettingComboItem> items{};
    bool radioChecked = false;
    std::int32_t stateTextId = 0;     // buttons' per-state numbers; 0: the own id
    std::uint32_t tooltipTextId = 0;  // 0: no tooltip
  };

  // One row of a page's layout table; see Layout.
  enum class XRule { kAt, kFromRight, kRightOf };
  enum class YRule { kAt, kCursor, kCursorPlus, kTopOf };
  struct LayoutRow {
    std::int32_t id;
    XRule xRule;
    int x;
    std::int32_t xRef;
    YRule yRule;
    int y;
    std::int32_t yRef;
    bool widthFromWindow;  // W - width
    int width;
    int height;
    std::int32_t cursorRef;  // the cursor becomes bottom(cursorRef) + cursorOffset; 0 keeps it
    int cursorOffset;
    std::int32_t alt2DRef = 0;  // 2D variant: y = bottom(alt2DRef) + alt2DOffset
    int alt2DOffset = 0;
    bool blurMode2Only = false;
    std::int32_t sliderMode = -1;
    std::int32_t sliderMax = -1;
  };

  // Content heights of the tables in 96-dpi units. The scrolled extent is
  // at least this, and long enough to show the page's lowest separator
  // (ContentHeightUnits).
  static constexpr int kDevelopmentHeight = 1050;
  static constexpr int kVideoHeightWithBlurMode2 = 890;
  static constexpr int kVideoHeight = 770;
  // The separators' thickness, in pixels as drawn and in units as kept
  // below the lowest one.
  static constexpr int kSeparatorWidth = 2;

  static std::span<const ControlEntry> Catalogue();
  static std::span<const LayoutRow> VideoLayout();
  static std::span<const LayoutRow> DevelopmentLayout();
  static const ControlEntry* FindEntry(std::int32_t id);
  // The image files of a button's set for a state key (normal, hover,
  // pressed, disabled; an empty disabled name means derived); empty names
  // for a key the button does not use.
  static std::array<std::u16string, 4> ImageFilesOf(const ControlEntry& entry, std::uint32_t stateKey);
  static std::vector<std::uint32_t> ImageKeysOf(const ControlEntry& entry);

  // The menu font, when the system has one; tests put their own in place.
  using MenuFontSource = std::function<std::optional<QFont>()>;
  static void SetMenuFontSource(MenuFontSource source);

  // Builds the controls and runs the first set-up; the window starts
  // hidden, the settings pane shows it.
  explicit CDlgScrollable(QWidget* parent = nullptr);
  ~CDlgScrollable() override;

  // The binding of the view-model scheme: the control's models.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  // The binding itself: the controller and the models of `appModel`.
  void BindModels(AppModel* appModel, VRSettingControllerIF* controller);

  void Layout();
  void CommitSliderValue(std::int32_t id, int code, int position);
  void ResetScroll(bool keepContents);
  void UpdateScrollInfo();
  void RedrawSelectionButtons();
  void OnVScroll(int code, int position);
  // True: handled (the wheel never reaches the pane).
  bool OnMouseWheel(int delta);
  void OnTimer(std::uint32_t id);
  // The page routines the first set-up uses.
  void ShowVideoPage(int command, std::int32_t format);
  void ShowDevelopmentPage(int command);

  // ---- model synchronisation
  // The one handler of every model message the content observes.
  void OnDataModelChanged(const ModelDataRecord* record);
  struct FlagButton;
  struct NumberRow;
  // Display routines: slider first (moved only when it differs), then the
  // edit text; a focused edit is given the focus again with its text
  // selected.
  void UpdateUI_PanValue(std::int32_t value);
  void UpdateUI_TiltValue(std::int32_t value);
  void UpdateUI_RollValue(std::int32_t value);
  void UpdateUI_ColorTempValue(std::int32_t index);
  void UpdateUI_WhiteBalanceShiftValue(std::int32_t value);
  void UpdateUI_BrightnessValue(std::int32_t value);
  void UpdateUI_ISOSpeed(std::int32_t speed);
  // The id of the row's edit or slider (9607/9608, 9704/9706, 9705/9707).
  void UpdateUI_SharpnessValue(std::int32_t id, std::int32_t value);
  void UpdateUI_NR(std::int32_t value);
  // Shown by the video-page and colour handlers; until they are built they
  // show nothing.
  virtual void UpdateUI_ColorSpaceValue(const std::u16string& text);
  virtual void UpdateUI_GammaValue(const std::u16string& text);
  virtual void UpdateUI_BlurMode(std::int32_t value);
  virtual void UpdateUI_BlurMode2(std::int32_t value);

  // The ISO speeds of the slider's positions; the position of a speed.
  static std::span<const std::int32_t> ISOSpeedTable();
  static int ISOSpeedPosition(std::int32_t speed);

  // ---- availability
  void UpdateUI_EnableControls(bool enable);
  void UpdateUI_Equirectangle();
  void UpdateUI_QuickDevelopment(bool available);
  void UpdateUI_SharpnessState(bool state);
  void UpdateUI_BlurState(bool state);
  void EnableCustomWhiteBalance(bool custom);

  // ---- pages and format rows
  void UpdateUI_SettingMode(std::int32_t mode, std::int32_t format);
  void UpdateUI_FormatOutput(bool theater);
  void UpdateUI_FormatOutput2D(bool theater);
  void ShowLensMask3DSBS(bool show);

  // ---- value input
  // Keys and the wheel of the content's controls, before they see them.
  bool PreTranslateMessage(QObject* target, QEvent* event);
  int OnSliderMoved(std::uintptr_t wParam, std::intptr_t lParam);
  void CommitPanText();
  void CommitTiltText();
  void CommitRollText();
  void CommitColorTempText();
  void CommitWhiteBalanceShiftText();
  void CommitBrightnessText();
  void CommitSharpnessText(std::int32_t id);
  void CommitNRText();
  void StepColorTemp(int step);
  void StepWhiteBalanceShift(float step);
  void StepBrightness(float step);
  void StepSharpnessStrength(int step);
  void StepSharpnessFineness(int step);
  void StepSharpnessThreshold(int step);
  void StepNR(int step);
  void StepISOSpeed(int step);
  // Commits the edit of that id (an id without an edit commits nothing).
  void CommitEdit(std::int32_t id);

  // Texts are read as the C library reads them in the "C" locale: leading
  // blanks, a sign, digits (0 when no number begins the text). Doubles: NaN
  // reads 0.
  static std::int32_t ReadInteger(const std::u16string& text);
  static double ReadDecimal(const std::u16string& text);
  // "%.Nf" and "%d", whatever the process locale.
  static std::u16string FormatFixed(double value, int decimals);
  static std::u16string FormatInteger(std::int64_t value);

  // The settings model's lock value (3 locks parallax, the lens image
  // adjustment and trimming); only read here.
  std::int32_t m_nLockValue = 0;

  // Tooltip text of a control: empty when it has none; at most 79 units.
  std::u16string ToolTipTextFor(std::int32_t id) const;

  // Content height in pixels and the scroll limit.
  int ContentHeightPixels() const;
  int ScrollLimit() const;
  int LineStep() const;
  int PageStep() const;

  // The control of an id; null when the catalogue has none.
  QWidget* Control(std::int32_t id) const;
  template <typename T>
  T* ControlAs(std::int32_t id) const {
    return dynamic_cast<T*>(Control(id));
  }
  QScrollBar* ScrollBar() const { return scrollBar_; }
  hlx::ui::WindowId WindowId() const { return windowId_; }
  const QFont& DialogFont() const { return m_font; }

  // The separators the paint event draws: (x0, x1, y) each.
  struct Separator {
    int x0;
    int x1;
    int y;
  };
  std::vector<Separator> Separators() const;
  // The lowest separator of the shown page, in units from the content's
  // top, placed by the page's table at factor 1 (the scroll position and
  // the screen factors play no part).
  int LowestSeparatorUnits() const;

  VRSettingControllerIF* m_pSettingController = nullptr;
  SettingModel* m_pSettingModel = nullptr;
  int m_nScrollPos = 0;
  int m_nViewHeight = 0;
  bool m_bInitialized = false;
  bool m_bScrollBarShown = false;
  bool m_bIsNoLens = true;
  bool m_bShowBlurMode2 = false;
  bool m_bIs2DFormat = false;

  // Video page.
  VRBaseLabel* m_lblOutputFormat = nullptr;
  BaseButton* m_btnFormat2D180 = nullptr;
  BaseButton* m_btnFormat2DTheater = nullptr;
  BaseButton* m_btnFormat3D180 = nullptr;
  BaseButton* m_btnFormat3DTheater = nullptr;
  BaseButton* m_chkLensMask = nullptr;
  VRBaseLabel* m_lblLensMask = nullptr;
  VRBaseLabel* m_lblTrimming = nullptr;
  QComboBox* m_cmbTrimming = nullptr;
  QComboBox* m_cmbTrimming2D = nullptr;
  BaseButton* m_chkLensMask3DSBS = nullptr;
  VRBaseLabel* m_lblLensMask3DSBS = nullptr;
  BaseButton* m_chkParallaxCorrection = nullptr;
  VRBaseLabel* m_lblParallaxCorrection = nullptr;
  VRBaseLabel* m_lblHorizontalCorrection = nullptr;
  BaseButton* m_chkHorizontalCorrectionTilt = nullptr;
  VRBaseLabel* m_lblHorizontalCorrectionTilt = nullptr;
  BaseButton* m_chkHorizontalCorrectionRoll = nullptr;
  VRBaseLabel* m_lblHorizontalCorrectionRoll = nullptr;
  VRBaseLabel* m_lblManualCorrection = nullptr;
  VRBaseLabel* m_lblPan = nullptr;
  VRSlider* m_sldPan = nullptr;
  VRBaseEditbox* m_edtPan = nullptr;
  BaseButton* m_btnResetPan = nullptr;
  VRBaseLabel* m_lblTilt = nullptr;
  VRSlider* m_sldTilt = nullptr;
  VRBaseEditbox* m_edtTilt = nullptr;
  BaseButton* m_btnResetTilt = nullptr;
  VRBaseLabel* m_lblRoll = nullptr;
  VRSlider* m_sldRoll = nullptr;
  VRBaseEditbox* m_edtRoll = nullptr;
  BaseButton* m_btnResetRoll = nullptr;
  BaseButton* m_chkBlur = nullptr;
  VRBaseLabel* m_lblBlur = nullptr;
  VRBaseLabel* m_lblBlurMode2 = nullptr;
  VRRadioButton* m_radBlurMode2_2 = nullptr;
  VRBaseLabel* m_lblBlurMode2_2 = nullptr;
  VRRadioButton* m_radBlurMode2_3 = nullptr;
  VRBaseLabel* m_lblBlurMode2_3 = nullptr;
  VRBaseLabel* m_lblBlurMode = nullptr;
  VRRadioButton* m_radBlurMode_2 = nullptr;
  VRBaseLabel* m_lblBlurMode_2 = nullptr;
  VRRadioButton* m_radBlurMode_1 = nullptr;
  VRBaseLabel* m_lblBlurMode_1 = nullptr;
  // Development page.
  VRBaseLabel* m_lblDevelopment = nullptr;
  BaseButton* m_chkQuickDevelopment = nullptr;
  VRBaseLabel* m_lblQuickDevelopment = nullptr;
  VRBaseLabel* m_lblLensAberration = nullptr;
  BaseButton* m_chkChromaticAberration = nullptr;
  VRBaseLabel* m_lblChromaticAberration = nullptr;
  BaseButton* m_chkAmbientLight = nullptr;
  VRBaseLabel* m_lblAmbientLight = nullptr;
  VRBaseLabel* m_lblColorSpace = nullptr;
  QComboBox* m_cmbColorSpace = nullptr;
  VRBaseLabel* m_lblGamma = nullptr;
  QComboBox* m_cmbGamma = nullptr;
  VRBaseLabel* m_lblWhiteBalance = nullptr;
  BaseButton* m_btnResetWhiteBalance = nullptr;
  QComboBox* m_cmbWhiteBalance = nullptr;
  BaseButton* m_btnSpuit = nullptr;
  VRBaseLabel* m_lblColorTemp = nullptr;
  VRSlider* m_sldColorTemp = nullptr;
  VRBaseEditbox* m_edtColorTemp = nullptr;
  VRBaseLabel* m_lblColorTempUnit = nullptr;
  VRBaseLabel* m_lblWhiteBalanceShift = nullptr;
  VRSlider* m_sldWhiteBalanceShift = nullptr;
  VRBaseEditbox* m_edtWhiteBalanceShift = nullptr;
  VRBaseLabel* m_lblISO = nullptr;
  BaseButton* m_btnResetISO = nullptr;
  QComboBox* m_cmbISOSetting = nullptr;
  VRSlider* m_sldISOSpeed = nullptr;
  VRBaseEditbox* m_edtISOSpeed = nullptr;
  VRBaseLabel* m_lblBrightness = nullptr;
  BaseButton* m_btnResetBrightness = nullptr;
  VRSlider* m_sldBrightness = nullptr;
  VRBaseEditbox* m_edtBrightness = nullptr;
  BaseButton* m_chkSharpness = nullptr;
  VRBaseLabel* m_lblSharpness = nullptr;
  VRBaseLabel* m_lblSharpnessStrength = nullptr;
  BaseButton* m_btnResetSharpnessStrength = nullptr;
  VRSlider* m_sldSharpnessStrength = nullptr;
  VRBaseEditbox* m_edtSharpnessStrength = nullptr;
  VRBaseLabel* m_lblSharpnessFineness = nullptr;
  BaseButton* m_btnResetSharpnessFineness = nullptr;
  VRSlider* m_sldSharpnessFineness = nullptr;
  VRBaseEditbox* m_edtSharpnessFineness = nullptr;
  VRBaseLabel* m_lblSharpnessThreshold = nullptr;
  BaseButton* m_btnResetSharpnessThreshold = nullptr;
  VRSlider* m_sldSharpnessThreshold = nullptr;
  VRBaseEditbox* m_edtSharpnessThreshold = nullptr;
  VRBaseLabel* m_lblNR = nullptr;
  BaseButton* m_btnResetNR = nullptr;
  VRSlider* m_sldNR = nullptr;
  VRBaseEditbox* m_edtNR = nullptr;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::u16string TooltipTextFor(const QWidget* button) override;
  void CreateControls();
  void DoDataExchange();
  void InitControls();
  void SetControlTexts();
  void ApplyDialogFont();
  void PlaceRows(std::span<const LayoutRow> rows, int windowWidth);
  void ApplyScroll(int change);
  void PlaceScrollBar();
  void OnScrollAction(int action);
  void ShowControls(std::initializer_list<std::int32_t> ids, int command);
  int ContentHeightUnits() const;
  // A separator: drawn the offset in units below the bottom of a control,
  // when `when` holds.
  struct SeparatorLine {
    std::int32_t id;
    int offset;
    bool when;
  };
  std::vector<SeparatorLine> SeparatorLines() const;
  bool HasSelectedClip() const;
  struct ClipFacts {
    bool selected = false;
    std::int32_t lensKind = 0;
    bool stabilisation = false;
    bool secondMode = false;
    std::int32_t stabStatus = 0;  // as the clip's cell shows it (-2 to 14)
  };
  ClipFacts CurrentClip() const;
  bool ConversionActive(const ClipFacts& clip) const;
  void Enable(std::initializer_list<std::int32_t> ids, bool enabled);
  void SetButtonState(std::int32_t id, std::uint32_t key);
  void ShowEditValue(VRBaseEditbox* edit, const std::u16string& text);
  void ShowSliderValue(VRSlider* slider, std::int32_t position);
  void ClearEyedropper();
  // The model synchronisation's parts: true from the first when the member
  // was the application's, the clip list's or the view's.
  bool OnApplicationChanged(const void* member);
  void OnSelectionChanged(std::int32_t index);
  void OnSettingChanged(const void* member);
  void ShowFormatRows();
  void ResetDevelopSettings();
  void ShowLensCorrectionAvailable(std::int32_t box, bool available);
  void CountUse(std::int32_t CollectionModel::*counter);
  void CommitAngleText(VRBaseEditbox* edit, std::int32_t* value, std::int32_t CollectionModel::*counter);
  void StepAngle(std::int32_t* value, std::int32_t CollectionModel::*counter, int step);
  void StepSharpnessDirect(VRBaseEditbox* edit, std::int32_t* value, int step);
  void StoreSharpness(std::int32_t* value, std::int32_t n);
  void ComboStep(QComboBox* combo, int direction);
  void InstallInputFilter();
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::u16string EditText(const VRBaseEditbox* edit, const char16_t* empty) const;
  std::map<const VRBaseEditbox*, std::u16string> committedTexts_;
  AppModel* appModel_ = nullptr;

  QFont m_font;
  QScrollBar* scrollBar_ = nullptr;
  QButtonGroup* blurModeGroup_ = nullptr;
  QButtonGroup* blurMode2Group_ = nullptr;
  hlx::ui::WindowId windowId_ = hlx::ui::kNoWindow;
  std::shared_ptr<hlx::ui::Poster> poster_;
  bool applyingScroll_ = false;
};
