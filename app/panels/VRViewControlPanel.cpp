// The view-control bar: its controls, layout, set-up, binding and the model
// messages that enable, disable and fill them.
#include "app/panels/VRViewControlPanel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRMiniMap.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"
#include "platform/ui/Shell.h"

namespace {

using Panel = VRViewControlPanel;

// Colours of the bar: its ground and the statics' ground, and the texts.
const QColor kBarColour(48, 48, 48);
const QColor kStaticColour(38, 38, 38);
const QColor kCurrentTimeText(236, 236, 236);
const QColor kDurationText(193, 193, 193);

// Stands in both time fields until a clip reports its own times, and again after a reset or when
// the selection is cleared.
constexpr char16_t kZeroTime[] = u"00:00:00:00";
// String resource put before the separator and the time in the duration field.
constexpr std::uint32_t kTextDurationLabel = 9302;
// Ids of the two image sets a button holds.
constexpr std::uint32_t kKey0 = 0;
constexpr std::uint32_t kKey1 = 1;

// Factors from 96-dpi units to pixels, asked for at each use and not stored, so every layout pass
// works with the values current at that moment.
double Sx() { return hlx::ui::Dpi()->HorizontalFactor(); }
double Sy() { return hlx::ui::Dpi()->VerticalFactor(); }
// v + 0.5 and v, truncated toward zero.
int R(double v) { return static_cast<int>(v + 0.5); }
// The choice between the two matters by a pixel: at a factor of 1.25 a 6-unit gap is 7.5 pixels,
// which R makes 8 and T makes 7. For negative values R is no true rounding (-2.3 gives -1); sizes
// that fall below zero are clamped where the controls are placed.
int T(double v) { return static_cast<int>(v); }

// One past the last pixel, unlike QRect::right(), so a control placed at Right(a) touches a
// without overlapping it. Bottom works the same way.
int Right(const QWidget* w) { return w->x() + w->width(); }
int Bottom(const QWidget* w) { return w->y() + w->height(); }

// The text goes in as an argument and not as the format, so a percent sign in it would be printed
// as it stands.
void Trace(const char* text) { DebugPrint("%s\n", text); }

template <typename T>
void SetAndNotify(BaseModel& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

// Changes the ASCII letters a to z and leaves other characters alone, which is enough for
// comparing file extensions: ".krx" becomes ".KRX".
std::u16string Upper(std::u16string text) {
  for (char16_t& unit : text)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return text;
}

// One button of the set-up: its per-state number, its image sets and its
// tool tip.
struct ButtonEntry {
  std::int32_t id;
  // A pointer to member and not to a button, so one constant table serves every instance of the
  // panel; SetUpButtons resolves it with this->*.
  BaseButton* Panel::*member;
  const char16_t* key0;
  const char16_t* key1;  // null: one set
  // Has an effect just where key1 is set: the second image set is then loaded before the first.
  bool key1First;
  std::int32_t stateNumber;
  // String resource of the tip. The play button's value is not read from here, as ToolTipTextFor
  // handles that button before it searches the table.
  std::uint32_t tooltip;
};

// In the set-up order.
const ButtonEntry kButtons[] = {
    {kVRIdMoveEnd, &Panel::m_btnMoveEnd, u"BtnMoveEnd", nullptr, false, 1303, 9028},
    {kVRIdBackward, &Panel::m_btnBackward, u"BtnBackward", nullptr, false, 1308, 9030},
    {kVRIdPlay, &Panel::m_btnPlay, u"BtnPlay", u"BtnPause", false, 1307, 9025},
    {kVRIdForward, &Panel::m_btnForward, u"BtnForward", nullptr, false, 1306, 9029},
    {kVRIdMoveFront, &Panel::m_btnMoveFront, u"BtnMovefront", nullptr, false, 1301, 9027},
    {kVRIdLut, &Panel::m_btnLut, u"CbxLutOn", u"CbxLutOff", true, 1304, 9033},
    {kVRIdFullView, &Panel::m_btnFullView, u"Cbx100PerOff", u"Cbx100PerOn", false, 1300, 9034},
    {kVRIdMute, &Panel::m_btnMute, u"BtnMuteOff", u"BtnMuteOn", false, 1305, 9031},
    {kVRIdIn, &Panel::m_btnIn, u"BtnIn", nullptr, false, 1310, 9035},
    {kVRIdOut, &Panel::m_btnOut, u"BtnOut", nullptr, false, 1311, 9036},
};

// Builds four file names from one base and stores them under the given key: "BtnPlay" yields
// BtnPlay_n.tif, BtnPlay_r.tif, BtnPlay_c.tif and BtnPlay_g.tif in the resource folder.
void LoadSet(BaseButton* button, const std::u16string& base, std::uint32_t key) {
  auto file = [&](const char16_t* suffix) { return GetResFolderFilePath(base + suffix); };
  button->SetStateImages(file(u"_n.tif"), file(u"_r.tif"), file(u"_c.tif"), file(u"_g.tif"), key,
                         kVRButtonDisabledVeil);
}

// Does nothing when the wanted set is already showing, so repeated model notifications cause no
// needless image change.
void SetKey(BaseButton* button, std::uint32_t key) {
  if (button->ImageState() != key) button->SetImageState(key);
}

// Takes just the family from the menu font; the callers set the pixel size and weight. The cast
// checks that the running application really is a QApplication, which QApplication::font needs,
// and the shell dialog font steps in when no family was found.
QFont MenuFont() {
  QString family;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    family = QApplication::font("QMenu").family();
  if (family.isEmpty()) family = hlx::ui::FontFamilyFor(QString::fromLatin1(hlx::ui::kShellDialogFontName));
  QFont font(family);
  return font;
}

}  // namespace

// ---------------------------------------------------------------- creation

VRViewControlPanel::VRViewControlPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBarColour);
  palette.setColor(QPalette::Button, kBarColour);
  setPalette(palette);
  // Makes Qt fill the widget with the palette's Window colour set above.
  setAutoFillBackground(true);
  // Must exist before any model is bound: the handler of slider positions calls IsRunning on it
  // without a null check.
  m_pSeekTimer = std::make_unique<VRUITimer>(*this, std::string(), &VRViewControlPanel::OnSeekTimer);
  // Creation comes before DoDataExchange because the layout and the set-up dereference the
  // controls without checking them.
  CreateControls();
  DoDataExchange();
}

VRViewControlPanel::~VRViewControlPanel() {
  // Goes first because unregistering from the models needs the window id that is given back to the
  // poster in the last step. In the reverse order the models would still hold an id that no longer
  // belongs to the bar.
  UnbindModels();
  if (m_pSeekTimer && m_pSeekTimer->IsRunning()) m_pSeekTimer->StopTimer();
  if (poster_ && windowId_ != hlx::ui::kNoWindow) poster_->Unregister(windowId_);
}

// Creation order is also stacking order: Qt draws later siblings over earlier ones, so the three
// time backgrounds are made before the labels that lie on them. Everything made here is a child of
// the panel and is deleted with it.
void VRViewControlPanel::CreateControls() {
  auto button = [this](std::int32_t id) {
    auto* b = new BaseButton(this);
    SetControlId(b, id);
    b->setFocusPolicy(Qt::StrongFocus);
    // Makes the panel the one asked for the tip, through TooltipTextFor, so the text can follow
    // the button's current state.
    b->tooltipOwner = this;
    // The id is captured by value because the lambda outlives this call; passing the panel as
    // context makes Qt drop the connection when the panel is destroyed.
    connect(b, &QAbstractButton::clicked, this, [this, id] {
      switch (id) {
        case kVRIdMoveFront:
          OnBnClickedBtnMoveFront();
          break;
        case kVRIdBackward:
          OnBnClickedBtnBackward();
          break;
        case kVRIdPlay:
          OnBnClickedBtnPlay();
          break;
        case kVRIdForward:
          OnBnClickedBtnForward();
          break;
        case kVRIdMoveEnd:
          OnBnClickedBtnMoveEnd();
          break;
        case kVRIdLut:
          OnBnClickedBtnLut();
          break;
        case kVRIdFullView:
          OnBnClickedFullView();
          break;
        case kVRIdMute:
          OnBnClickedBtnMute();
          break;
        case kVRIdIn:
          OnBnClickedBtnIn();
          break;
        case kVRIdOut:
          OnBnClickedBtnOut();
          break;
        default:
          break;
      }
    });
    return b;
  };
  m_bgTimeCenter = new VRTimeBackGround(u"TimecodeDisplay_M.tif", this);
  SetControlId(m_bgTimeCenter, kVRIdTimeCenter);
  m_bgTimeLeft = new VRTimeBackGround(u"TimecodeDisplay_L.tif", this);
  SetControlId(m_bgTimeLeft, kVRIdTimeLeft);
  m_bgTimeRight = new VRTimeBackGround(u"TimecodeDisplay_R.tif", this);
  SetControlId(m_bgTimeRight, kVRIdTimeRight);
  auto label = [this](std::int32_t id, Qt::Alignment align, QColor text) {
    auto* l = new QLabel(this);
    SetControlId(l, id);
    l->setAlignment(align | Qt::AlignVCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, kStaticColour);
    p.setColor(QPalette::WindowText, text);
    l->setPalette(p);
    // Without this the label would not paint the Window colour just set, and the background image
    // would show through.
    l->setAutoFillBackground(true);
    return l;
  };
  m_txtCurrentTime = label(kVRIdCurrentTime, Qt::AlignLeft, kCurrentTimeText);
  m_txtDuration = label(kVRIdDuration, Qt::AlignRight, kDurationText);

  m_sldPosition = new VRSlider(this);
  SetControlId(m_sldPosition, kVRIdPosition);
  m_sldPosition->mode = kVRSliderPositionBar;
  // No clip yet, so the range is empty; the real one arrives with the SliderVidRange notification.
  m_sldPosition->SetRange(0);
  // From here on the panel sees the slider's events before the slider itself does.
  m_sldPosition->installEventFilter(this);
  m_btnMute = button(kVRIdMute);
  m_sldVolume = new VRSlider(this);
  SetControlId(m_sldVolume, kVRIdVolume);
  m_sldVolume->SetRange(100);
  m_btnMoveFront = button(kVRIdMoveFront);
  m_btnBackward = button(kVRIdBackward);
  m_btnPlay = button(kVRIdPlay);
  m_btnForward = button(kVRIdForward);
  m_btnMoveEnd = button(kVRIdMoveEnd);
  m_btnIn = button(kVRIdIn);
  m_btnOut = button(kVRIdOut);
  m_btnLut = button(kVRIdLut);
  // Not made by the button lambda, so it has neither the click dispatch nor the tip owner; Init
  // gives it a fixed tip instead.
  m_btnResizeMenu = new VRDropDownMenuButton(this);
  SetControlId(m_btnResizeMenu, kVRIdResizeMenu);
  m_btnFullView = button(kVRIdFullView);
  // Made later, in Init. Until then resizing has to cope with a null pointer, which OnSize checks
  // for.
  m_miniMap = nullptr;
}

// The reverse of SetControlId for the fixed controls. Unknown ids give null, and so does the mini
// map, whose id 0xFFFF has no case here.
QWidget* VRViewControlPanel::Control(std::int32_t id) const {
  switch (id) {
    case kVRIdTimeCenter:
      return m_bgTimeCenter;
    case kVRIdTimeLeft:
      return m_bgTimeLeft;
    case kVRIdTimeRight:
      return m_bgTimeRight;
    case kVRIdCurrentTime:
      return m_txtCurrentTime;
    case kVRIdDuration:
      return m_txtDuration;
    case kVRIdPosition:
      return m_sldPosition;
    case kVRIdVolume:
      return m_sldVolume;
    case kVRIdMoveFront:
      return m_btnMoveFront;
    case kVRIdBackward:
      return m_btnBackward;
    case kVRIdPlay:
      return m_btnPlay;
    case kVRIdForward:
      return m_btnForward;
    case kVRIdMoveEnd:
      return m_btnMoveEnd;
    case kVRIdLut:
      return m_btnLut;
    case kVRIdFullView:
      return m_btnFullView;
    case kVRIdMute:
      return m_btnMute;
    case kVRIdResizeMenu:
      return m_btnResizeMenu;
    case kVRIdIn:
      return m_btnIn;
    case kVRIdOut:
      return m_btnOut;
    default:
      return nullptr;
  }
}

void VRViewControlPanel::DoDataExchange() {
  // Must run before Init, since ApplyFonts shrinks the time fonts to the widths the labels receive
  // here.
  LayoutControls();
  Init();
  // From now on OnSize may lay the controls out again.
  m_bInitialized = true;
  // The bar starts with no clip, so everything begins disabled; the model notifications switch the
  // controls on.
  DisableAllControls();
}

// ---------------------------------------------------------------- layout

void VRViewControlPanel::LayoutControls() {
  // Each position is taken from the control placed before it, so the order of the calls matters.
  // With both factors 1 the rows start at y = 20 (time), 60 (mute, with the sliders 3 higher), 100
  // (transport) and 140 (trim and view buttons).
  const double sx = Sx();
  const double sy = Sy();
  const int W = width();
  // Left edge of the transport row, which is 56 + 56 + 98 + 56 + 56 = 322 units wide; 116 more are
  // kept free for the right side. A bar 1000 pixels wide at factor 1 gives (1000 - 438) / 2 = 281,
  // so the row ends at 603.
  const int xc = T((W - (322 * sx + 116 * sx)) * 0.5);
  auto place = [](QWidget* w, int x, int y, int width, int height) {
    // The clamp matters in a narrow bar: at a width of 100 the centre time field would come out at
    // 100 - 146, a negative width, and becomes 0 instead.
    w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    w->update();
  };
  const int top = R(20 * sx);
  place(m_bgTimeLeft, R(10 * sx), top, R(6 * sx), R(25 * sy));
  // The one time piece that stretches with the bar. At width 1000 and factor 1 it covers 16 to
  // 870, and the right end piece closes the field at 874.
  place(m_bgTimeCenter, Right(m_bgTimeLeft), top, R(W - 116 * sx - 30 * sx), R(25 * sy));
  place(m_txtCurrentTime, xc, top, R(150 * sx), R(25 * sy - 3));
  place(m_txtDuration, T(3 * sx + Right(m_txtCurrentTime)), top, R(170 * sx), R(25 * sy));
  place(m_bgTimeRight, Right(m_bgTimeCenter), top, R(4 * sx), R(25 * sy));
  const int y1 = T(15 * sx + Bottom(m_bgTimeCenter));
  // The slider reaches 8 units past the time field on both sides: with the field at 10 to 874 it
  // spans 2 to 882, just short of the mute button at 884.
  const int sliderLeft = T(m_bgTimeLeft->x() - 8 * sx);
  place(m_sldPosition, sliderLeft, T(y1 - 3 * sx), T(8 * sx + Right(m_bgTimeRight) - (m_bgTimeLeft->x() - 8 * sx)),
        R(24 * sy));
  place(m_btnMute, T(10 * sx + Right(m_bgTimeRight)), y1, R(25 * sy), R(25 * sy));
  place(m_sldVolume, Right(m_btnMute), T(y1 - 3 * sx), R(81 * sx + 8 * sx), R(24 * sy));
  const int y2 = T(15 * sx + Bottom(m_btnMute));
  place(m_btnMoveFront, xc, y2, R(56 * sx), R(34 * sy));
  place(m_btnBackward, Right(m_btnMoveFront), y2, R(56 * sx), R(34 * sy));
  place(m_btnPlay, Right(m_btnBackward), y2, R(98 * sx), R(34 * sy));
  place(m_btnForward, Right(m_btnPlay), y2, R(56 * sx), R(34 * sy));
  place(m_btnMoveEnd, Right(m_btnForward), y2, R(56 * sx), R(34 * sy));
  const int y3 = T(6 * sx + Bottom(m_btnMoveEnd));
  place(m_btnIn, xc, y3, R(26 * sx), R(26 * sx));
  place(m_btnOut, R(8 * sx + Right(m_btnIn)), y3, R(26 * sx), R(26 * sx));
  // The 50-unit gap makes this row end flush with the transport row: 281 + 112 + 50 = 443 here,
  // then three 48-unit buttons with gaps of 8 end at 603, as the move-end button does.
  place(m_btnLut, R(50 * sx + Right(m_btnBackward)), y3, R(48 * sx), R(28 * sy));
  place(m_btnResizeMenu, R(8 * sx + Right(m_btnLut)), y3, R(48 * sx), R(28 * sy));
  place(m_btnFullView, R(8 * sx + Right(m_btnResizeMenu)), y3, R(48 * sx), R(28 * sy));
}

void VRViewControlPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // As a child the bar is normally not minimised itself; its top-level window is, so both are
  // asked.
  OnSize(event->size().width(), event->size().height(), isMinimized() || (window() && window()->isMinimized()));
}

void VRViewControlPanel::OnSize(int cx, int cy, bool minimised) {
  // Runs whatever the size or state, since the mini map is not part of LayoutControls.
  if (m_miniMap) m_miniMap->UpdatePosition();
  // Skips minimised and empty sizes, which would squash every control, and sizes that arrive
  // before the set-up is finished.
  if (!minimised && cx > 0 && cy > 0 && m_bInitialized) {
    update();
    LayoutControls();
  }
  if (m_sldPosition == nullptr) return;
  // The marks are placed again after the layout: from the trim points when the slider is in use,
  // otherwise at the two ends of the range.
  if (m_sldPosition->isEnabled()) {
    UpdateTrimMarks();
  } else {
    ResetMarks();
  }
}

void VRViewControlPanel::paintEvent(QPaintEvent*) {
  // The bar's ground around its controls; the controls paint their own.
  QPainter painter(this);
  painter.fillRect(rect(), kBarColour);
}

// ---------------------------------------------------------------- set-up

void VRViewControlPanel::ApplyFonts() {
  const double sx = Sx();
  const double sy = Sy();
  // Both fonts start from the menu family. Sizes are held at 1 pixel or more because Qt rejects a
  // pixel size of zero or less.
  m_smallFont = MenuFont();
  m_smallFont.setPixelSize(std::max(1, T(16 * sy)));
  m_largeFont = MenuFont();
  m_largeFont.setPixelSize(std::max(1, T(24 * sy)));
  // Qt's weights run from 1 to 1000 like the system's.
  m_largeFont.setWeight(static_cast<QFont::Weight>(std::clamp(T(600 * sx), 1, 1000)));
  // The time field was sized for a narrower face than ours: a time code
  // that would not fit is drawn smaller rather than cut off (a stretch is
  // no help: most installed faces have no condensed form to pick).
  const auto fitted = [](QFont font, const QString& text, int room) {
    // Takes off one pixel at a time until the text fits. A room of 0 or less, as in a collapsed
    // label, leaves the font unchanged, and the size never drops below 1.
    while (room > 0 && font.pixelSize() > 1 && QFontMetrics(font).horizontalAdvance(text) > room)
      font.setPixelSize(font.pixelSize() - 1);
    return font;
  };
  const QString longestTime = QStringLiteral("00:00:00:00");
  // Relies on LayoutControls having set the label's width already.
  m_largeFont = fitted(m_largeFont, longestTime, m_txtCurrentTime->width() - 2);
  // Reaches all descendants, the two time labels included, so their own fonts have to be set after
  // this loop or they would be overwritten. The mini map does not exist yet when Init calls this.
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setFont(m_smallFont);
    child->update();
  }
  m_txtCurrentTime->setFont(m_largeFont);
  m_txtCurrentTime->update();
  // The duration field also holds the label text and the separator, so the fit is measured on the
  // whole string and not on the time alone.
  const QString longestDuration = PathToQString(LoadResString(kTextDurationLabel) + m_strSeparator) + longestTime;
  m_txtDuration->setFont(fitted(m_smallFont, longestDuration, m_txtDuration->width()));
}

void VRViewControlPanel::SetUpButtons() {
  for (const ButtonEntry& entry : kButtons) {
    BaseButton* b = this->*entry.member;
    // The same number is given for all four states, so a button's text does not change with its
    // state.
    b->SetStateTextIds(entry.stateNumber, entry.stateNumber, entry.stateNumber, entry.stateNumber);
    b->update();
    // Just the LUT button takes this branch: CbxLutOff is loaded as set 1, then CbxLutOn as set 0.
    // The others load set 0 first, and set 1 if they have one.
    if (entry.key1 && entry.key1First) {
      LoadSet(b, entry.key1, kKey1);
      LoadSet(b, entry.key0, kKey0);
    } else {
      LoadSet(b, entry.key0, kKey0);
      if (entry.key1) LoadSet(b, entry.key1, kKey1);
    }
  }
}

void VRViewControlPanel::Init() {
  // Comes first so that the fonts are in place for the controls that exist so far. Init creates
  // the mini map without checking for an earlier one, so it is meant to run once, from
  // DoDataExchange.
  ApplyFonts();
  SetUpButtons();
  // The position slider's own thumb; the slider loads it before it is
  // first shown.
  if (m_sldPosition->thumbFileNormal != u"SldDragbar_n.tif") m_sldPosition->thumbFileNormal = u"SldDragbar_n.tif";
  if (m_sldPosition->thumbFileDragging != u"SldDragbar_n.tif") m_sldPosition->thumbFileDragging = u"SldDragbar_n.tif";
  if (m_sldPosition->thumbFileDisabled != u"SldDragbar_g.tif") m_sldPosition->thumbFileDisabled = u"SldDragbar_g.tif";
  m_sldPosition->SetBackgroundColour(kBarColour);
  m_sldVolume->SetBackgroundColour(kBarColour);
  SetUpResizeMenu();

  m_miniMap = new VRMiniMap(this);
  // An id outside the cases of Control, so the mini map cannot be looked up there.
  SetControlId(m_miniMap, 0xFFFF);
  // First place in the lower right corner: 116 from the right edge at a width of 106 leaves 10
  // pixels, and 84 from the bottom at a height of 68 leaves 16. OnSize has it moved later.
  m_miniMap->setGeometry(width() - 116, height() - 84, 106, 68);
  m_miniMap->show();
  Trace("VRViewControlPanel::Init");
  m_btnResizeMenu->selectedIndex = 0;
  m_btnResizeMenu->update();
  m_btnResizeMenu->iconPlacement = 1;
  m_btnResizeMenu->iconPoint = QPoint(1, T(6 * Sy()));
  m_btnResizeMenu->menuAnchor = VRDropDownMenuButton::kMenuBelowRight;
  m_btnResizeMenu->menuOffset = QPoint(0, 0);

  // These two controls have no tip owner and their texts do not change, so a plain Qt tip is set
  // once.
  m_sldVolume->setToolTip(PathToQString(ToolTipTextFor(kVRIdVolume)));
  m_btnResizeMenu->setToolTip(PathToQString(ToolTipTextFor(kVRIdResizeMenu)));
  m_txtCurrentTime->setText(PathToQString(kZeroTime));
  m_strCurrentTime = kZeroTime;
  m_strDuration = kZeroTime;
  // Text and stored duration are set together, so that a later UpdateDurationText starts from what
  // is shown.
  m_txtDuration->setText(PathToQString(LoadResString(kTextDurationLabel) + m_strSeparator + kZeroTime));
}

// ---------------------------------------------------------------- tool tips

std::u16string VRViewControlPanel::ToolTipTextFor(std::int32_t id) const {
  // 0 means that no tip was found and gives an empty text, as for an id that is neither in the
  // switch nor in the table.
  std::uint32_t text = 0;
  switch (id) {
    case kVRIdVolume:
      text = 9032;
      break;
    case kVRIdResizeMenu:
      text = 9086;
      break;
    case kVRIdPlay:
      // The tip names what a click would do now, so it follows the image set on show; SetKey on
      // the play button therefore changes the tip as well.
      text = m_btnPlay->ImageState() == 1 ? 9026 : 9025;
      break;
    default:
      for (const ButtonEntry& entry : kButtons)
        if (entry.id == id) text = entry.tooltip;
      break;
  }
  if (text == 0) return {};
  std::u16string value = LoadResString(text);
  // Tips are cut to 79 UTF-16 units; a text of 100 loses its last 21.
  if (value.size() > 79) value.resize(79);
  return value;
}

// Asked by the buttons through tooltipOwner; the control id set at creation leads to the text.
std::u16string VRViewControlPanel::TooltipTextFor(const QWidget* button) { return ToolTipTextFor(ControlIdOf(button)); }

std::vector<QWidget*> VRViewControlPanel::FocusCycleControls() {
  // Follows the screen from top to bottom and left to right: the slider row, the transport row,
  // then the trim and view buttons. The labels, the time backgrounds and the mini map take no
  // part.
  return {m_sldPosition, m_btnMute, m_sldVolume, m_btnMoveFront, m_btnBackward,   m_btnPlay,    m_btnForward,
          m_btnMoveEnd,  m_btnIn,   m_btnOut,    m_btnLut,       m_btnResizeMenu, m_btnFullView};
}

// ---------------------------------------------------------------- binding

void VRViewControlPanel::AttachModels(VRAppControl* control) {
  // Returns before anything is touched, so an existing binding stays as it is.
  if (control == nullptr) {
    Trace("VRViewControlPanel::AttachModels: no application control to bind to");
    return;
  }
  // The setting controller is read at this moment; one handed over later is not used until the
  // next attach.
  BindModels(control->appModel, control->viewController.get(), settingController_.get());
}

void VRViewControlPanel::DetachModels() { UnbindModels(); }

void VRViewControlPanel::BindModels(AppModel* appModel, VRViewController* viewController,
                                    VRSettingControllerIF* settingController) {
  // Releases the previous models first, so that rebinding leaves no registration behind in models
  // the bar no longer follows.
  UnbindModels();
  m_pViewController = viewController;
  m_pSettingController = settingController;
  appModel_ = appModel;
  m_pViewModel = appModel ? appModel->viewModel.get() : nullptr;
  m_pCategorizeListModel = appModel ? appModel->categorizeListModel.get() : nullptr;
  // Done before the check of the application model, so the controller knows this window even when
  // there are no models to observe.
  if (m_pViewController) m_pViewController->movieViewWindow = this;
  if (appModel == nullptr) return;
  // The window id is obtained once and kept over later unbinding and binding; the destructor gives
  // it back.
  if (windowId_ == hlx::ui::kNoWindow) {
    // Registering needs the concrete Poster. With any other kind of message poster the cast gives
    // null and the bar stays without an id.
    poster_ = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
    if (poster_) windowId_ = poster_->Register(this);
  }
  if (windowId_ == hlx::ui::kNoWindow) {
    Trace("VRViewControlPanel::BindModels: no poster, the models cannot reach the bar");
    return;
  }
  // An observer already registered is refused; that is no failure here.
  if (m_pViewModel) m_pViewModel->RegisterMonitorAllModel(windowId_);
  appModel->RegisterMonitorAllModel(windowId_);
  // Only one member of this model concerns the bar, so it registers for that record's message and
  // not for the whole model. The quick development setting below is handled the same way.
  if (m_pCategorizeListModel)
    if (const ModelDataRecord* r = m_pCategorizeListModel->RecordOfMember(&m_pCategorizeListModel->fileSelectedIndex))
      m_pCategorizeListModel->RegisterMonitorModel(windowId_, r->message);
  if (SettingModel* settings = appModel->settingModel.get())
    if (const ModelDataRecord* r = settings->RecordOfMember(&settings->QuickDevelopment))
      settings->RegisterMonitorModel(windowId_, r->message);
}

void VRViewControlPanel::UnbindModels() {
  // Mirrors the registrations of BindModels one by one; a registration added there needs its
  // counterpart here. Without a model or a window id nothing was registered, so there is nothing
  // to undo.
  if (appModel_ && windowId_ != hlx::ui::kNoWindow) {
    if (m_pViewModel) m_pViewModel->UnregisterMonitorAllModel(windowId_);
    appModel_->UnregisterMonitorAllModel(windowId_);
    if (m_pCategorizeListModel)
      if (const ModelDataRecord* r = m_pCategorizeListModel->RecordOfMember(&m_pCategorizeListModel->fileSelectedIndex))
        m_pCategorizeListModel->UnregisterMonitorModel(windowId_, r->message);
    if (SettingModel* settings = appModel_->settingModel.get())
      if (const ModelDataRecord* r = settings->RecordOfMember(&settings->QuickDevelopment))
        settings->UnregisterMonitorModel(windowId_, r->message);
  }
  // Cleared only while it still points here, so that another window that has taken the place since
  // is not cut off.
  if (m_pViewController && m_pViewController->movieViewWindow == this) m_pViewController->movieViewWindow = nullptr;
  // Also the signal for messages still in the queue: with no application model ObservedRecord
  // finds nothing and they are dropped.
  appModel_ = nullptr;
  m_pViewController = nullptr;
  m_pSettingController = nullptr;
  m_pViewModel = nullptr;
  m_pCategorizeListModel = nullptr;
}

const ModelDataRecord* VRViewControlPanel::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  if (appModel_ == nullptr) return nullptr;
  // Entries may be null, as a model can be absent; the loop skips those.
  const BaseModel* models[] = {m_pViewModel, appModel_, m_pCategorizeListModel, appModel_->settingModel.get()};
  for (const BaseModel* model : models) {
    if (!model) continue;
    const ModelDataRecord* record = model->RecordOfMessage(message);
    // The message number alone is not enough: the posted address must also be that of the record
    // found. lParam is compared but never dereferenced, so a late message from a model bound
    // earlier does no harm by pointing at a record that is gone.
    if (record && reinterpret_cast<std::uintptr_t>(record) == lParam) return record;
  }
  return nullptr;
}

bool VRViewControlPanel::event(QEvent* event) {
  if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
    auto* message = static_cast<hlx::ui::PostedMessageEvent*>(event);
    switch (message->Message()) {
      case kVRMsgSliderPosition:
        // The parameter travels unsigned; the cast brings back a negative value.
        OnSliderNotify(message->WParam(), static_cast<std::intptr_t>(message->LParam()));
        break;
      case kVRMsgMediaEvent1:  // the time code of a shown frame
        OnTimecodeMessage(message->Data());
        break;
      case kVRMsgPauseComplete:
        OnMediaEventExComplete();
        break;
      // Has its own case so that this number is not looked up among the model records.
      case kVRMsgAppBase + 1:  // answered with 0, nothing else
        break;
      default:
        if (const ModelDataRecord* record = ObservedRecord(message->Message(), message->LParam()))
          OnDataModelChanged(record);
        break;
    }
    // Every posted message counts as handled, including one that matches no record; other events
    // go on to QWidget.
    return true;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------- model messages

void VRViewControlPanel::OnDataModelChanged(const ModelDataRecord* record) {
  if (record == nullptr || appModel_ == nullptr) return;
  // Notifications are told apart by the address of the changed member, and the new value is then
  // read from the model itself. If several changes are queued, each handler sees the latest value.
  const void* m = record->member;
  AppModel& app = *appModel_;
  if (m == &app.CurrentMode || m == &app.FolderSelectPath) {
    if (m == &app.CurrentMode) Trace("VRViewControlPanel::OnDataModelChanged");
    // A new mode or folder makes the shown clip obsolete, so the bar falls back to its empty
    // state.
    DisableAllControls();
    if (m_miniMap) m_miniMap->ResetLayout();
    return;
  }
  if (m == &app.RequireImage) {
    // The flag is true while an image is being loaded, hence the negation: true disables the
    // controls and shows the wait cursor, false undoes both.
    EnableControlsForMode(app.CurrentMode, !app.RequireImage);
    SetWaitCursor(app.RequireImage);
    m_bLoading = app.RequireImage;
    return;
  }
  if (m == &app.RequireVideo) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    EnableControlsForMode(app.CurrentMode, !app.RequireVideo);
    // Just at the start of loading; when it ends, times that have arrived by then must stay.
    if (app.RequireVideo) ResetTimeText();
    SetWaitCursor(app.RequireVideo);
    m_bLoading = app.RequireVideo;
    return;
  }
  if (m_pCategorizeListModel && m == &m_pCategorizeListModel->fileSelectedIndex) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    OnClipSelected(m_pCategorizeListModel->fileSelectedIndex);
    return;
  }
  if (app.settingModel && m == &app.settingModel->QuickDevelopment) {
    // Stored before the call below, because UpdateResizeMenuEnable reads the member.
    m_bQuickDevelopment = app.settingModel->QuickDevelopment;
    UpdateResizeMenuEnable(m_bQuickDevelopment);
    return;
  }
  if (m_pViewModel == nullptr) return;
  ViewModel& v = *m_pViewModel;
  if (m == &v.VideoState) {
    // State 2 shows the second image set (BtnPause) and locks the resize menu; every other state
    // shows BtnPlay and lets the menu be used, subject to the rule for .KRX clips.
    SetKey(m_btnPlay, v.VideoState == 2 ? kKey1 : kKey0);
    UpdateResizeMenuEnable(v.VideoState != 2);
  } else if (m == &v.SliderVidPosition) {
    // While the seek timer runs the slider keeps its own position, so that positions coming from
    // playback do not pull it away.
    if (!m_pSeekTimer->IsRunning()) m_sldPosition->SetPosition(static_cast<std::int32_t>(v.SliderVidPosition));
  } else if (m == &v.SliderVidRange) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    Trace("VRViewControlPanel::changeMaxRangeSldTimeDuration");
    // The range has to be set before the trim marks are placed on it.
    m_sldPosition->SetRange(static_cast<std::int32_t>(v.SliderVidRange));
    UpdateTrimMarks();
  } else if (m == &v.ResizeMode) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    // Values other than 1 and 2 fall back to the first entry.
    const int entry = v.ResizeMode == 1 ? 1 : v.ResizeMode == 2 ? 2 : 0;
    if (m_btnResizeMenu->selectedIndex != entry) {
      m_btnResizeMenu->selectedIndex = entry;
      m_btnResizeMenu->update();
    }
  } else if (m == &v.LutSupport) {
    // The LUT may be switched exactly when the clip needs one (0).
    m_btnLut->setEnabled(v.LutSupport == 0);
  } else if (m == &v.LUTState) {
    // A non-zero state shows set 1, which for this button holds the CbxLutOff images.
    SetKey(m_btnLut, v.LUTState != 0 ? kKey1 : kKey0);
  } else if (m == &v.TimeDuration) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    m_strDuration = v.TimeDuration;
    UpdateDurationText();
  } else if (m == &v.TimeCurrent) {
    m_strCurrentTime = v.TimeCurrent;
    m_txtCurrentTime->setText(PathToQString(m_strCurrentTime));
  } else if (m == &v.AudioValid) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    // Sound in the clip is of no use without an audio device, so both must be valid for the volume
    // and mute controls to come on.
    EnableAudioControls(v.DeviceAudioValid ? v.AudioValid : false);
  } else if (m == &v.MuteState) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    // The test runs the other way round than for the LUT and the zoom: 0 selects set 1, BtnMuteOn,
    // and any other value BtnMuteOff.
    SetKey(m_btnMute, v.MuteState == 0 ? kKey1 : kKey0);
  } else if (m == &v.ZoomMode) {
    Trace("VRViewControlPanel::OnDataModelChanged");
    m_btnFullView->SetImageState(v.ZoomMode != 0 ? kKey1 : kKey0);
    m_btnFullView->update();
  } else if (m == &v.DeviceAudioValid) {
    // Handles just the loss of the device. When one becomes valid, the controls are enabled by the
    // next AudioValid notification.
    if (!v.DeviceAudioValid) {
      SetKey(m_btnMute, kKey1);
      m_sldVolume->SetPosition(0);
      m_sldVolume->setEnabled(false);
      m_btnMute->setEnabled(false);
    }
  }
}

void VRViewControlPanel::OnClipSelected(std::int32_t index) {
  AppModel& app = *appModel_;
  // Steps still waiting belong to the clip that was selected before.
  DropPendingSteps();
  // -1 stands for no selection; the branch clears the times, the picture, the movie and the
  // controls.
  if (index == -1) {
    // The develop settings are left alone while the export dialog is open, even though the
    // selection has gone.
    if (m_pSettingController && !(app.settingModel && app.settingModel->ExportDialogOpen))
      m_pSettingController->ResetDevelopSettings();
    if (m_pViewModel) {
      m_pViewModel->setTimeCurrent(kZeroTime);
      m_pViewModel->setTimeDuration(kZeroTime);
    }
    // Each of these hooks is optional and is tested first, since calling an empty std::function
    // throws.
    if (sides_.clearPicture) sides_.clearPicture(1);
    if (sides_.closeMovie) sides_.closeMovie(0);
    if (sides_.terminateRenderImage) sides_.terminateRenderImage();
    DisableAllControls();
    if (m_miniMap) m_miniMap->ResetLayout();
    return;
  }
  if (m_pCategorizeListModel == nullptr) return;
  const MediaFileInfo info = m_pCategorizeListModel->getMediaFileInfo(app.CurrentMode, index);
  // The quarter size only pays off above full HD.
  const std::vector<DropDownMenuItem>& items = m_btnResizeMenu->Items();
  // Entry 2 is the third one and exists only if the menu holds more than two. The limit is strict:
  // a width of 1920 disables it, 3840 enables it.
  if (items.size() > 2) m_btnResizeMenu->SetItemEnabled(2, info.width > 1920);
}

void VRViewControlPanel::UpdateDurationText() {
  m_txtDuration->setText(PathToQString(LoadResString(kTextDurationLabel) + m_strSeparator + m_strDuration));
}

// Resets the bar's own strings and labels; the times in the view model are not touched.
void VRViewControlPanel::ResetTimeText() {
  m_strCurrentTime = kZeroTime;
  m_strDuration = kZeroTime;
  m_txtCurrentTime->setText(PathToQString(m_strCurrentTime));
  UpdateDurationText();
}

void VRViewControlPanel::SetWaitCursor(bool on) {
  if (on) {
    // A second call with true keeps the cursor object already held, so the calls need not be
    // balanced: one call with false ends it.
    if (!waitCursor_) waitCursor_ = std::make_unique<hlx::ui::WaitCursor>();
  } else {
    waitCursor_.reset();
  }
}

// ---------------------------------------------------------------- enabling

void VRViewControlPanel::ResetMarks() {
  // Puts one mark at 0 and the other at the end of the range, so the whole clip lies between them,
  // and moves the slider to its start.
  PlaceMark(true, 0);
  PlaceMark(false, m_sldPosition->GetRange());
  m_sldPosition->SetPosition(0);
}

void VRViewControlPanel::DisableAllControls() {
  // Dropped first, so that no waiting step acts on controls that are being switched off.
  DropPendingSteps();
  m_btnMoveEnd->setEnabled(false);
  m_btnBackward->setEnabled(false);
  // Back to the play picture, which also brings back the matching tip.
  SetKey(m_btnPlay, kKey0);
  for (QWidget* w : std::initializer_list<QWidget*>{m_btnPlay, m_btnForward, m_btnMoveFront, m_btnLut, m_btnIn,
                                                    m_btnOut, m_btnResizeMenu, m_sldPosition, m_btnFullView})
    w->setEnabled(false);
  // The slider goes to 0 for display; the volume kept in the view model is not changed, and
  // EnableAudioControls reads it from there again.
  m_sldVolume->SetPosition(0);
  m_sldVolume->setEnabled(false);
  m_btnMute->setEnabled(false);
  ResetMarks();
}

void VRViewControlPanel::EnableControlsForMode(std::int32_t mode, bool on) {
  // Outside the video mode the full view button is the only control this method changes.
  if (mode != kVRVideoMode) {
    m_btnFullView->setEnabled(on);
    return;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_btnMoveEnd, m_btnBackward, m_btnForward, m_btnMoveFront, m_btnIn,
                                                    m_btnOut, m_sldPosition, m_btnFullView})
    w->setEnabled(on);
  const bool raw = m_pViewModel && m_pViewModel->movieExtension == u".KRX";
  // A .KRX clip can be resized only with quick development on: with on = true, that extension and
  // quick development off, the menu stays disabled.
  m_btnResizeMenu->setEnabled(on && !(raw && !m_bQuickDevelopment));
  SetKey(m_btnPlay, kKey0);
  // LUT, volume and mute are deliberately not enabled here: whether they apply depends on the
  // clip, and the LutSupport and AudioValid notifications decide it.
  if (on) {
    m_btnPlay->setEnabled(true);
    return;
  }
  m_btnPlay->setEnabled(false);
  m_btnLut->setEnabled(false);
  m_sldVolume->SetPosition(0);
  m_sldVolume->setEnabled(false);
  m_btnMute->setEnabled(false);
  // Runs after the controls are off and also sets the slider back to the start.
  ResetMarks();
}

void VRViewControlPanel::UpdateResizeMenuEnable(bool on) {
  std::u16string name;
  if (appModel_ && m_pCategorizeListModel && m_pCategorizeListModel->fileSelectedIndex >= 0)
    name = m_pCategorizeListModel->getFileName(appModel_->CurrentMode, m_pCategorizeListModel->fileSelectedIndex);
  // Takes the last four characters, so "A001.krx" gives ".KRX" and "clip.mp4" gives ".MP4". A name
  // of four or fewer is used whole, which keeps the substr start from wrapping below zero. With
  // nothing selected the name is empty and counts as not .KRX.
  const std::u16string tail = Upper(name.size() > 4 ? name.substr(name.size() - 4) : name);
  if (tail == u".KRX") {
    // Same rule as in EnableControlsForMode, but judged by the selected file's name and not by the
    // movie extension in the view model.
    m_btnResizeMenu->setEnabled(on && m_bQuickDevelopment);
  } else {
    m_btnResizeMenu->setEnabled(on);
  }
}

void VRViewControlPanel::EnableAudioControls(bool on) {
  // Shows the model's volume when enabled; with the controls off, or without a view model, the
  // slider stands at 0.
  m_sldVolume->SetPosition(on && m_pViewModel ? m_pViewModel->volume : 0);
  m_sldVolume->setEnabled(on);
  m_btnMute->setEnabled(on);
}

// Takes the disabling path of EnableControlsForMode: in video mode the whole set with the marks
// reset, in other modes just the full view button.
void VRViewControlPanel::DisablePlaybackControls(std::int32_t mode) { EnableControlsForMode(mode, false); }

// ---------------------------------------------------------------- the pane factory

QWidget* VRMakeViewControlPanel(VRAppControl* control, QWidget* parent,
                               std::unique_ptr<VRSettingControllerIF> settingController) {
  // The parent owns the bar in the Qt way; with a null parent the caller has to delete it.
  auto* bar = new VRViewControlPanel(parent);
  // Must come before AttachModels, which passes the controller on to the binding.
  bar->SetSettingController(std::move(settingController));
  // Without a control the bar is returned unbound and disabled, and can be attached later.
  if (control != nullptr) bar->AttachModels(control);
  return bar;
}
