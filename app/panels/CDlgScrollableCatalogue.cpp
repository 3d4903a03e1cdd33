// The catalogue of the settings content's controls and the control part of
// the first set-up: one table of every control (kind, member, text, images,
// start state, tooltip) read by one set-up routine.
#include "app/panels/CDlgScrollable.h"

#include "app/shell/common/VRUIText.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRRadioButton.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QComboBox>

#include <mutex>

namespace {

using Kind = VRSettingControlKind;
using Images = VRSettingImages;
using C = CDlgScrollable;

// The range of the manual correction angles, in the text library.
constexpr std::uint32_t kTextAngleRange = 9996;
// The order is the meaning: the item's index goes to SetTrimming, and ComboStep clamps it to 0..2.
// Index 2, text 9903, is also the one that can bring up controls 1044 and 9909, so a new or moved
// item needs a matching change there.
constexpr VRSettingComboItem kTrimmingItems[] = {{9902}, {9901}, {9903}};
// The index goes to SetTrimming2D. ComboStep clamps it to a fixed 0..3, which has to follow the
// number of items here.
constexpr VRSettingComboItem kTrimming2DItems[] = {{9902}, {9982}, {9983}, {9984}};
// The names are written out, not looked up: with a literal present, InitControls never loads a
// text, so the id stays 0.
constexpr VRSettingComboItem kColorSpaceItems[] = {
    {0, u"Kinora Gamut"}, {0, u"BT.2020"}, {0, u"DCI-P3"}, {0, u"BT.709"}};
constexpr VRSettingComboItem kWhiteBalanceItems[] = {{9523}, {9524}, {9525}};
constexpr VRSettingComboItem kISOSettingItems[] = {{9620}, {9621}};

// The stabilisation status of a clip its cell shows with the "not
// compatible" icon, and the text that says so.
constexpr std::int32_t kStabStatusCannotStabilise = -2;
constexpr std::uint32_t kTextCannotStabilise = 9761;

// Builders of the table's rows, by kind.
C::ControlEntry Label(std::int32_t id, VRBaseLabel* C::*member, std::uint32_t text, bool centred = true) {
  // The member's pointer type has to fit the kind, because CreateControls fetches it with std::get
  // by that type and a mismatch throws.
  C::ControlEntry entry{id, Kind::kLabel, member};
  entry.textId = text;
  // Decides the vertical place only, centre or top; the text stays left-aligned either way.
  entry.centred = centred;
  return entry;
}
// The start state is an image key: 1 draws the ticked picture, 0 the empty one. A stateText of 0
// makes InitControls use the control's own id as its state text.
C::ControlEntry Check(std::int32_t id, BaseButton* C::*member, bool checked, std::int32_t stateText = 0) {
  C::ControlEntry entry{id, Kind::kCheckBox, member};
  entry.images = Images::kCheckBox;
  entry.stateKey = checked ? 1 : 0;
  entry.stateTextId = stateText;
  return entry;
}
// The base is the front part of the picture's file name; ImageFilesOf appends the look and the
// state letter. In the table 9938 starts with key 0 and the other three formats with key 1, so a
// single format starts out selected.
C::ControlEntry Format(std::int32_t id, BaseButton* C::*member, const char* base, std::uint32_t key,
                      std::uint32_t tooltip) {
  C::ControlEntry entry{id, Kind::kPushButton, member};
  entry.images = Images::kOutputFormat;
  entry.imageBase = base;
  entry.stateKey = key;
  entry.tooltipTextId = tooltip;
  return entry;
}
// The control id doubles as the tooltip's text id, so a new reset button needs a text under its
// own number in the library.
C::ControlEntry Reset(std::int32_t id, BaseButton* C::*member) {
  C::ControlEntry entry{id, Kind::kPushButton, member};
  entry.images = Images::kReset;
  entry.tooltipTextId = static_cast<std::uint32_t>(id);
  return entry;
}
// A negative max or pos tells InitControls to leave that property of the slider alone. The table
// passes -1 as the maximum where the range is not set here.
C::ControlEntry Slider(std::int32_t id, VRSlider* C::*member, std::int32_t max, std::int32_t pos, bool disabled) {
  C::ControlEntry entry{id, Kind::kSlider, member};
  entry.sliderMax = max;
  entry.sliderPos = pos;
  entry.disabled = disabled;
  return entry;
}
C::ControlEntry Edit(std::int32_t id, VRBaseEditbox* C::*member, bool disabled = false) {
  C::ControlEntry entry{id, Kind::kEdit, member};
  entry.disabled = disabled;
  return entry;
}
// The entry keeps a span, not a copy, so the items must live as long as the table; the constexpr
// arrays above do. An empty span leaves the combo without items at set-up.
C::ControlEntry Combo(std::int32_t id, QComboBox* C::*member, std::span<const VRSettingComboItem> items,
                     bool hidden = false) {
  C::ControlEntry entry{id, Kind::kCombo, member};
  entry.items = items;
  entry.hidden = hidden;
  return entry;
}
C::ControlEntry Radio(std::int32_t id, VRRadioButton* C::*member, bool checked) {
  C::ControlEntry entry{id, Kind::kRadio, member};
  entry.radioChecked = checked;
  return entry;
}
// Works on its own copy of the entry and can therefore wrap any of the builders above.
// InitControls hides the widget as its last step.
C::ControlEntry Hidden(C::ControlEntry entry) {
  entry.hidden = true;
  return entry;
}

// Guards FontSource below. Both are function-local statics, created on first use, so neither
// depends on the order in which other static objects are initialised.
std::mutex& FontSourceMutex() {
  static std::mutex mutex;
  return mutex;
}
C::MenuFontSource& FontSource() {
  static C::MenuFontSource source;
  return source;
}

// The menu font of the running application, sized in pixels at the
// vertical factor as the system sizes it.
std::optional<QFont> ApplicationMenuFont() {
  // The cast gives null when there is no application object or one without widgets. The empty
  // result sends ApplyDialogFont to the shell's dialog font.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
  QFont font = QApplication::font("QMenu");
  if (font.family().isEmpty()) return std::nullopt;
  return font;
}

}  // namespace

// The table is built once, on the first call, and stays put until the program ends, so the span
// and the pointers FindEntry hands out remain valid. Ids must be unique, since FindEntry stops at
// the first match. The order of the rows is the order of creation, which Qt takes as the default
// tab order and stacking order of the widgets.
std::span<const CDlgScrollable::ControlEntry> CDlgScrollable::Catalogue() {
  static const ControlEntry kTable[] = {
      // Video page: output format, lens mask and trimming.
      Label(9905, &C::m_lblOutputFormat, 9905, false),
      Format(9938, &C::m_btnFormat2D180, "ExportType_2D_180deg", 0, 9951),
      Format(9980, &C::m_btnFormat2DTheater, "ExportType_2D_Theater", 1, 9989),
      Format(1041, &C::m_btnFormat3D180, "ExportType_3D_180deg", 1, 9919),
      Format(1042, &C::m_btnFormat3DTheater, "ExportType_3D_Theater", 1, 9920),
      Check(9635, &C::m_chkLensMask, true),
      Label(9636, &C::m_lblLensMask, 9636),
      Hidden(Label(9908, &C::m_lblTrimming, 9908, false)),
      Combo(1043, &C::m_cmbTrimming, kTrimmingItems, true),
      Combo(9981, &C::m_cmbTrimming2D, kTrimming2DItems, true),
      Hidden(Check(1044, &C::m_chkLensMask3DSBS, true)),
      Hidden(Label(9909, &C::m_lblLensMask3DSBS, 9909, false)),
      // Parallax and horizon correction.
      Check(1236, &C::m_chkParallaxCorrection, true, 9305),
      Label(9305, &C::m_lblParallaxCorrection, 9305),
      Label(9306, &C::m_lblHorizontalCorrection, 9306),
      Check(9927, &C::m_chkHorizontalCorrectionTilt, false),
      Label(9928, &C::m_lblHorizontalCorrectionTilt, 9931, false),
      Check(9929, &C::m_chkHorizontalCorrectionRoll, false),
      Label(9930, &C::m_lblHorizontalCorrectionRoll, 9932, false),
      Label(9307, &C::m_lblManualCorrection, 9307),
      Label(9308, &C::m_lblPan, 9308),
      Slider(1202, &C::m_sldPan, 400, 200, true),
      Edit(1206, &C::m_edtPan, true),
      Reset(9103, &C::m_btnResetPan),
      Label(9309, &C::m_lblTilt, 9309),
      Slider(1200, &C::m_sldTilt, 400, 200, true),
      Edit(1205, &C::m_edtTilt, true),
      Reset(9104, &C::m_btnResetTilt),
      Label(9310, &C::m_lblRoll, 9310),
      Slider(1204, &C::m_sldRoll, 400, 200, true),
      Edit(1207, &C::m_edtRoll, true),
      Reset(9105, &C::m_btnResetRoll),
      // Stabilisation.
      Check(9702, &C::m_chkBlur, false, 9701),
      Label(9700, &C::m_lblBlur, 9700),
      Label(9746, &C::m_lblBlurMode2, 9746),
      Radio(9754, &C::m_radBlurMode2_2, true),
      Label(9741, &C::m_lblBlurMode2_2, 9741),
      Radio(9755, &C::m_radBlurMode2_3, false),
      Label(9742, &C::m_lblBlurMode2_3, 9742),
      Label(9747, &C::m_lblBlurMode, 9747),
      Radio(9729, &C::m_radBlurMode_2, true),
      Label(9701, &C::m_lblBlurMode_2, 9760),
      Radio(9728, &C::m_radBlurMode_1, false),
      Label(9711, &C::m_lblBlurMode_1, 9759),
      // Development page: heading, lens aberration, colour space, white balance.
      Label(9613, &C::m_lblDevelopment, 9613),
      Check(9506, &C::m_chkQuickDevelopment, true, 9521),
      Label(9521, &C::m_lblQuickDevelopment, 9521),
      Label(9748, &C::m_lblLensAberration, 9748, false),
      Check(1038, &C::m_chkChromaticAberration, false),
      Label(9743, &C::m_lblChromaticAberration, 9743, false),
      Check(1039, &C::m_chkAmbientLight, false),
      Label(9744, &C::m_lblAmbientLight, 9744, false),
      Label(9519, &C::m_lblColorSpace, 9519),
      Combo(9513, &C::m_cmbColorSpace, kColorSpaceItems),
      Label(9520, &C::m_lblGamma, 9520),
      Combo(9514, &C::m_cmbGamma, {}),
      Label(9518, &C::m_lblWhiteBalance, 9518),
      Reset(9509, &C::m_btnResetWhiteBalance),
      Combo(9512, &C::m_cmbWhiteBalance, kWhiteBalanceItems),
      [] {
        // Written out because no builder covers a push button with two image keys and its id as
        // tooltip. Its state key keeps the entry's default.
        ControlEntry entry{9510, Kind::kPushButton, &C::m_btnSpuit};
        entry.images = Images::kSpuit;
        entry.tooltipTextId = 9510;
        return entry;
      }(),
      Label(9515, &C::m_lblColorTemp, 9515),
      Slider(9501, &C::m_sldColorTemp, -1, 50, false),
      Edit(9502, &C::m_edtColorTemp),
      Label(9522, &C::m_lblColorTempUnit, 9522),
      Label(9516, &C::m_lblWhiteBalanceShift, 9516),
      Slider(9500, &C::m_sldWhiteBalanceShift, -1, 50, true),
      Edit(9503, &C::m_edtWhiteBalanceShift),
      // ISO, brightness, sharpness and noise reduction.
      Label(9600, &C::m_lblISO, 9600),
      Reset(9622, &C::m_btnResetISO),
      Combo(9604, &C::m_cmbISOSetting, kISOSettingItems),
      Slider(9602, &C::m_sldISOSpeed, -1, 0, false),
      [] {
        // The one edit of this kind. CommitEdit has no case for it; the number it shows is read
        // back by StepISOSpeed when an arrow key moves slider 9602.
        ControlEntry entry{9603, Kind::kReadOnlyEdit, &C::m_edtISOSpeed};
        return entry;
      }(),
      Label(9517, &C::m_lblBrightness, 9517),
      Reset(9511, &C::m_btnResetBrightness),
      Slider(9505, &C::m_sldBrightness, -1, 50, true),
      Edit(9504, &C::m_edtBrightness),
      Check(9703, &C::m_chkSharpness, true),
      Label(9605, &C::m_lblSharpness, 9628),
      Label(9708, &C::m_lblSharpnessStrength, 9708),
      Reset(9714, &C::m_btnResetSharpnessStrength),
      Slider(9607, &C::m_sldSharpnessStrength, -1, 0, false),
      Edit(9608, &C::m_edtSharpnessStrength),
      Label(9709, &C::m_lblSharpnessFineness, 9709),
      Reset(9715, &C::m_btnResetSharpnessFineness),
      Slider(9706, &C::m_sldSharpnessFineness, -1, 0, false),
      Edit(9704, &C::m_edtSharpnessFineness),
      Label(9710, &C::m_lblSharpnessThreshold, 9710),
      Reset(9716, &C::m_btnResetSharpnessThreshold),
      Slider(9707, &C::m_sldSharpnessThreshold, -1, 0, false),
      Edit(9705, &C::m_edtSharpnessThreshold),
      Label(9609, &C::m_lblNR, 9629),
      Reset(9610, &C::m_btnResetNR),
      Slider(9611, &C::m_sldNR, -1, 0, false),
      Edit(9612, &C::m_edtNR),
  };
  return kTable;
}

// A linear search that returns null for an unknown id; Control and ToolTipTextFor both handle that
// null. The pointer aims into the static table and must not be deleted.
const CDlgScrollable::ControlEntry* CDlgScrollable::FindEntry(std::int32_t id) {
  for (const ControlEntry& entry : Catalogue())
    if (entry.id == id) return &entry;
  return nullptr;
}

// The keys a control has pictures for. InitControls loads one set of pictures per key, so an
// entry's stateKey should be among them; a reset button has key 0 alone.
std::vector<std::uint32_t> CDlgScrollable::ImageKeysOf(const ControlEntry& entry) {
  switch (entry.images) {
    case Images::kNone:
      return {};
    case Images::kReset:
      return {0};
    case Images::kCheckBox:
    case Images::kSpuit:
    case Images::kOutputFormat:
      return {0, 1};
  }
  return {};
}

// The four names are, by position, the n, r, c and g pictures, and InitControls passes them to
// SetStateImages in that order.
std::array<std::u16string, 4> CDlgScrollable::ImageFilesOf(const ControlEntry& entry, std::uint32_t key) {
  const auto keys = ImageKeysOf(entry);
  // A key the entry does not own yields four empty names instead of the files of another key.
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return {};
  switch (entry.images) {
    case Images::kNone:
      return {};
    case Images::kCheckBox: {
      const std::u16string file = key == 1 ? u"CHeckBox_On.tif" : u"CHeckBox_Off.tif";
      // The first three states share one picture, so a check box changes its look through the key
      // and not through the pointer. The fourth slot carries no file name.
      return {file, file, file, u""};
    }
    case Images::kReset:
      return {u"BtnReset_n.tif", u"BtnReset_r.tif", u"BtnReset_c.tif", u"BtnReset_g.tif"};
    case Images::kSpuit:
      if (key == 0) return {u"BtnSpuit_n.tif", u"BtnSpuit_r.tif", u"BtnSpuit_c.tif", u"BtnSpuit_g.tif"};
      // Under key 1 the first three states all use the c picture, so the button keeps that one
      // look while the key is set; the g picture is the same for both keys.
      return {u"BtnSpuit_c.tif", u"BtnSpuit_c.tif", u"BtnSpuit_c.tif", u"BtnSpuit_g.tif"};
    case Images::kOutputFormat: {
      // Key 0 is the selected look, key 1 the normal one.
      const std::u16string base =
          QString::fromLatin1(entry.imageBase).toStdU16String() + (key == 0 ? u"_selected_" : u"_normal_");
      // For 9938 with key 0 the first name becomes "ExportType_2D_180deg_selected_n.png", with key
      // 1 "ExportType_2D_180deg_normal_n.png".
      return {base + u"n.png", base + u"r.png", base + u"c.png", base + u"g.png"};
    }
  }
  return {};
}

// Stores the source without touching a font; it takes effect at the next ApplyDialogFont. An empty
// function brings back the application's menu font.
void CDlgScrollable::SetMenuFontSource(MenuFontSource source) {
  std::lock_guard lock(FontSourceMutex());
  FontSource() = std::move(source);
}

// Creates one widget per row and stores it in the member the row names. It has to run before
// InitControls, SetControlTexts and InstallInputFilter, which reach the widgets through those
// members, and it should run once: a second pass would overwrite the pointers while the first
// widgets stay alive as children. The panel is the parent of each widget, so Qt deletes them with
// it.
void CDlgScrollable::CreateControls() {
  for (const ControlEntry& entry : Catalogue()) {
    QWidget* widget = nullptr;
    switch (entry.kind) {
      case Kind::kLabel: {
        auto* label = new VRBaseLabel(this);
        label->setAlignment(Qt::AlignLeft | (entry.centred ? Qt::AlignVCenter : Qt::AlignTop));
        // The same grey as the radio buttons' window colour below; change both together.
        label->SetBackground(QColor(64, 64, 64));
        // Throws std::bad_variant_access when the row's kind and member type disagree, so a wrong
        // row shows up at the first creation.
        this->*std::get<VRBaseLabel * C::*>(entry.member) = label;
        widget = label;
        break;
      }
      case Kind::kPushButton:
      case Kind::kCheckBox: {
        auto* button = new BaseButton(this);
        button->tooltipOwner = this;
        this->*std::get<BaseButton * C::*>(entry.member) = button;
        widget = button;
        break;
      }
      case Kind::kEdit:
      case Kind::kReadOnlyEdit: {
        auto* edit = new VRBaseEditbox(this);
        edit->setAlignment(Qt::AlignCenter);
        if (entry.kind == Kind::kReadOnlyEdit) {
          edit->setReadOnly(true);
          // Without focus the field never becomes the focus widget, so the key handling in
          // PreTranslateMessage does not meet it.
          edit->setFocusPolicy(Qt::NoFocus);
        }
        this->*std::get<VRBaseEditbox * C::*>(entry.member) = edit;
        widget = edit;
        break;
      }
      case Kind::kSlider: {
        auto* slider = new VRSlider(this);
        this->*std::get<VRSlider * C::*>(entry.member) = slider;
        widget = slider;
        break;
      }
      case Kind::kCombo: {
        auto* combo = new QComboBox(this);
        // A non-editable combo has no inner line edit, so the focus widget is the combo itself.
        // PreTranslateMessage relies on that when it casts the focus widget to QComboBox.
        combo->setEditable(false);
        this->*std::get<QComboBox * C::*>(entry.member) = combo;
        widget = combo;
        break;
      }
      case Kind::kRadio: {
        auto* radio = new VRRadioButton(this);
        QPalette palette = radio->palette();
        palette.setColor(QPalette::Window, QColor(64, 64, 64));
        radio->setPalette(palette);
        this->*std::get<VRRadioButton * C::*>(entry.member) = radio;
        widget = radio;
        break;
      }
    }
    // The way back from widget to id: ControlIdOf reads this number for key input, edit commits
    // and tooltips. A widget without it would match no case there.
    SetControlId(widget, entry.id);
  }
}

QWidget* CDlgScrollable::Control(std::int32_t id) const {
  const ControlEntry* entry = FindEntry(id);
  if (!entry) return nullptr;
  // The variant holds one of several member pointer types; the generic lambda reads whichever is
  // present and converts it to QWidget*. It reads the member as it stands, so the result means
  // something only after CreateControls.
  return std::visit([this](auto member) -> QWidget* { return this->*member; }, entry->member);
}

void CDlgScrollable::ApplyDialogFont() {
  MenuFontSource source;
  {
    // The source is copied under the lock and called after its release, so a source that itself
    // calls SetMenuFontSource cannot deadlock.
    std::lock_guard lock(FontSourceMutex());
    source = FontSource();
  }
  const std::optional<QFont> menu = source ? source() : ApplicationMenuFont();
  const double factor = hlx::ui::Dpi()->VerticalFactor();
  if (menu) {
    // The system gives the menu font in pixels at the screen's scale.
    const int points = menu->pointSize() > 0 ? menu->pointSize() : 9;
    // A font sized in pixels reports a point size of -1, in which case 9 points are used. The
    // family comes from the menu font, the scaling from the vertical factor.
    m_font = hlx::ui::DialogFont(menu->family(), points, factor);
  } else {
    m_font = hlx::ui::DialogFont(QString::fromLatin1(hlx::ui::kShellDialogFontName), 9, factor);
  }
  setFont(m_font);
  // The search is recursive and also reaches widgets inside the controls, such as those of a
  // combo. Each gets the font explicitly, so children created later are not covered by this loop.
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setFont(m_font);
    child->update();
  }
}

// Puts each control in its start state. CreateControls must have run; a second run would insert
// the combo items again. The static casts below rest on CreateControls having picked the widget's
// class from the same kind.
void CDlgScrollable::InitControls() {
  ApplyDialogFont();
  for (const ControlEntry& entry : Catalogue()) {
    QWidget* widget = Control(entry.id);
    if (entry.kind == Kind::kLabel) static_cast<VRBaseLabel*>(widget)->SetHighlighted(false);
    if (entry.kind == Kind::kSlider) {
      auto* slider = static_cast<VRSlider*>(widget);
      // The range goes first so that the position falls inside it. For the angle sliders 200 of
      // 400 is the middle, which OnSliderMoved turns into the value 0.
      if (entry.sliderMax >= 0) slider->SetRange(entry.sliderMax);
      if (entry.sliderPos >= 0) slider->SetPosition(entry.sliderPos);
    }
    if (entry.disabled) widget->setEnabled(false);
    if (entry.kind == Kind::kPushButton || entry.kind == Kind::kCheckBox) {
      auto* button = static_cast<BaseButton*>(widget);
      // Check box 1236 takes text 9305, the one its label shows, while 9635 names none and takes
      // 9635. The same number serves all four states.
      const std::int32_t number = entry.stateTextId != 0 ? entry.stateTextId : entry.id;
      button->SetStateTextIds(number, number, number, number);
      for (std::uint32_t key : ImageKeysOf(entry)) {
        const auto files = ImageFilesOf(entry, key);
        std::array<std::u16string, 4> paths;
        for (int i = 0; i < 4; ++i) paths[i] = GetResFolderFilePath(files[i]);
        button->SetStateImages(paths[0], paths[1], paths[2], paths[3], key, kVRButtonDisabledVeil);
      }
      // Comes after the loop, when the pictures of each key have been handed over, so the chosen
      // key already has its set.
      button->SetImageState(entry.stateKey);
    }
    if (entry.kind == Kind::kCombo) {
      auto* combo = static_cast<QComboBox*>(widget);
      int index = 0;
      for (const VRSettingComboItem& item : entry.items) {
        const QString text = item.literal ? QString::fromUtf16(item.literal)
                                          : QString::fromStdU16String(LoadResString(item.textId));
        // Items are added in table order, so the combo's index equals the position in the array,
        // which is what ComboStep counts with.
        combo->insertItem(index++, text);
      }
      if (!entry.items.empty()) combo->setCurrentIndex(0);
    }
    // Qt keeps an explicitly hidden child hidden when its parent is shown, so these controls stay
    // away until something shows them by name.
    if (entry.hidden) widget->hide();
  }
}

// Also puts the three angle edits back to "0.0" without touching the model, so a later call has to
// be followed by a refresh from the model if its angles are not zero.
void CDlgScrollable::SetControlTexts() {
  for (const ControlEntry& entry : Catalogue())
    if (entry.kind == Kind::kLabel)
      static_cast<VRBaseLabel*>(Control(entry.id))->setText(QString::fromStdU16String(LoadResString(entry.textId)));
  // The range of the manual correction, shown when the pointer rests on an
  // angle's edit and when a typed value is cut to it.
  const QString range = QString::fromStdU16String(LoadResString(kTextAngleRange));
  for (VRBaseEditbox* edit : {m_edtPan, m_edtTilt, m_edtRoll}) {
    edit->setText(QStringLiteral("0.0"));
    // CommitAngleText shows this same text when it cuts a value, and compares the visible tooltip
    // with it to decide whether to hide it.
    edit->setToolTip(range);
  }
}

// Text id 0 means no tooltip. An unknown id ends up there too, and the result is an empty string.
std::u16string CDlgScrollable::ToolTipTextFor(std::int32_t id) const {
  const ControlEntry* entry = FindEntry(id);
  std::uint32_t textId = entry ? entry->tooltipTextId : 0;
  // The dimmed stabilisation switch of a clip that cannot be stabilised
  // tells why, as the clip cell's status icon does.
  if (id == 9702 && textId == 0) {
    const ClipFacts clip = CurrentClip();
    // All three conditions are needed: a clip is selected, it has no stabilisation, and its status
    // is the one for "cannot". Otherwise the id stays 0 and no text appears.
    if (clip.selected && !clip.stabilisation && clip.stabStatus == kStabStatusCannotStabilise)
      textId = kTextCannotStabilise;
  }
  if (textId == 0) return {};
  std::u16string text = LoadResString(textId);
  // The tooltip buffer holds 80 units with the terminator.
  if (text.size() > 79) {
    // Never half of a surrogate pair.
    const bool splitsPair = text[78] >= 0xD800 && text[78] <= 0xDBFF;
    // Unit 78 is the last one that fits. A text of 90 units is cut to 79, or to 78 when unit 78 is
    // the first half of a pair.
    text.resize(splitsPair ? 78 : 79);
  }
  return text;
}

// Takes the button back to its control id and so to its table row, which keeps the texts in one
// place.
std::u16string CDlgScrollable::TooltipTextFor(const QWidget* button) { return ToolTipTextFor(ControlIdOf(button)); }
