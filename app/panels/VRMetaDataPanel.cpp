// The metadata pane: title bar and list, the rows of names and values, the
// value column's width, the header-drag rule and the survey counters.
#include "app/panels/VRMetaDataPanel.h"

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseListView.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// The pane's ground, the title bar's ground and the title's text.
const QColor kPaneGround(64, 64, 64);
const QColor kTitleBarGround(48, 48, 48);
const QColor kTitleText(193, 193, 193);
const QColor kNameColumnColour(172, 172, 172);
const QColor kValueColumnColour(255, 255, 255);

constexpr std::uint32_t kTextTitle = 9301;
constexpr std::uint32_t kTextNameColumn = 9088;
constexpr std::uint32_t kTextValueColumn = 9089;

// The first widths of the two columns: the name column, and the pane width
// less this for the values.
constexpr int kNameColumnWidth = 175;
// A pane 600 wide starts with a value column of 405, which leaves 20 beside the 175 of the names.
// A pane narrower than 195 gives a negative difference, which VRListColumnWidth turns into 0.
constexpr int kValueColumnLess = 195;
// The value column's share of a scroll bar when it follows the clip list's
// width.
constexpr int kScrollBarAllowance = 18;
// Room the list leaves either side of a text when it sizes a column to
// its contents.
constexpr int kAutoSizePadding = 12;

// The clip's property ids the survey reads.
constexpr std::uint32_t kPropertyFilePath = 1;

double Sx() { return hlx::ui::Dpi()->HorizontalFactor(); }
// R rounds to the nearest whole pixel for values from 0 up, so 13.5 becomes 14, while T drops the
// fraction. Code that wants rounding from T adds 0.5 itself, as AdjustColumnWidths does.
int R(double v) { return static_cast<int>(v + 0.5); }
int T(double v) { return static_cast<int>(v); }

void Trace(const char* text) { DebugPrint("%s\n", text); }

// The per-class application font exists only with a QApplication, so the instance's type is
// checked before asking. Without one, or when the menu font names no family, the shell's dialog
// font at size 9 stands in.
QFont MenuFont() {
  QFont menu;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) menu = QApplication::font("QMenu");
  if (!menu.family().isEmpty()) return menu;
  return hlx::ui::DialogFont(QString::fromLatin1(hlx::ui::kShellDialogFontName), 9,
                             hlx::ui::Dpi()->VerticalFactor());
}

// A four-character code, its first character in the highest byte.
constexpr std::uint64_t FourCC(const char (&code)[5]) {
  // The parameter type admits only literals of four characters plus the terminator. Going through
  // unsigned char keeps a byte above 127 from spreading its sign into the higher bits. "avc1"
  // gives 0x61766331, which is 1635148593, the number a clip's decimal entry has to spell to
  // match.
  return (static_cast<std::uint64_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint64_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint64_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint64_t>(static_cast<unsigned char>(code[3]));
}

// A whole decimal number of the clip's property map; nothing for a missing
// entry or a text that is not one.
std::optional<std::uint64_t> DecimalEntry(const MediaFileInfo& clip, std::uint32_t id) {
  const auto it = clip.propertyMap.find(id);
  if (it == clip.propertyMap.end() || it->second.empty()) return std::nullopt;
  std::string digits;
  // A sign, a space or a decimal point rejects the whole text. The range check also makes the
  // narrowing to char lossless, since only the ten digits get past it.
  for (const char16_t unit : it->second) {
    if (unit < u'0' || unit > u'9') return std::nullopt;
    digits.push_back(static_cast<char>(unit));
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 bits comes back from from_chars as an error and is treated like a
  // missing entry instead of being wrapped.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool HasMp4Extension(const std::u16string& path) {
  // Without this check the unsigned subtraction below would wrap for a short path, and substr
  // would throw. A path of exactly ".mp4" passes.
  if (path.size() < 4) return false;
  std::u16string tail = path.substr(path.size() - 4);
  // Only A to Z are folded, so the result does not depend on the locale: "CLIP.MP4" and "clip.Mp4"
  // both match.
  for (char16_t& unit : tail)
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  return tail == u".mp4";
}

}  // namespace

// ---------------------------------------------------------------- survey counting

int VRListColumnWidth(long long width) {
  // Callers pass plain differences, which may be negative. For example -20 becomes 0 and 40000
  // becomes 32767, and the wide parameter keeps the value intact until it is clamped.
  return static_cast<int>(std::clamp<long long>(width, 0, std::numeric_limits<std::int16_t>::max()));
}

void VRCountClipForSurvey(const MediaFileInfo& clip, bool videoMode, const std::u16string& surveyCountry,
                          CollectionModel& counters) {
  // The survey is off in one country; the stored code is compared exactly.
  if (surveyCountry == kVRSurveyOffCountry) return;
  // The three groups of counters are independent of each other. In video mode an .mp4 log clip
  // with codec "avc1" and sampling 1 raises H264Num, M_MostYUV420_8bitNum and M_LogOnNum together.
  if (videoMode) {
    if (const auto codec = DecimalEntry(clip, kVRPropertyCodec)) {
      if (*codec == FourCC("QRAW")) ++counters.KrxNum;
      if (*codec == FourCC("avc1")) ++counters.H264Num;
      if (*codec == FourCC("hvc1")) ++counters.HevcNum;
    }
  }
  const auto path = clip.propertyMap.find(kPropertyFilePath);
  // The sampling counters apply in every mode but depend on the file's extension; the codec
  // counters above do not look at the path.
  if (path != clip.propertyMap.end() && HasMp4Extension(path->second)) {
    if (const auto sampling = DecimalEntry(clip, kVRPropertySampling)) {
      switch (*sampling) {
        case 1: ++counters.M_MostYUV420_8bitNum; break;
        case 2: ++counters.M_MostYUV422_10bitNum; break;
        case 3: ++counters.M_MostYUV420_10bitNum; break;
        case 4: ++counters.M_MostYUV422_8bitNum; break;
        default: break;
      }
    }
  }
  if (clip.isLogClip) ++counters.M_LogOnNum;
}

// ---------------------------------------------------------------- creation

VRMetaDataPanel::VRMetaDataPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MetaDataPanel"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPaneGround);
  setPalette(palette);
  setAutoFillBackground(true);

  m_listMetaData = new BaseListView(this);
  // paintEvent names the three children by these ids when it leaves them out of its painting, so a
  // child added here needs an id and an entry there too.
  SetControlId(m_listMetaData, kVRIdMetaList);
  m_stTitleBar = new QWidget(this);
  SetControlId(m_stTitleBar, kVRIdMetaTitleBar);
  QPalette bar = m_stTitleBar->palette();
  bar.setColor(QPalette::Window, kTitleBarGround);
  m_stTitleBar->setPalette(bar);
  m_stTitleBar->setAutoFillBackground(true);
  // The title lies over the title bar, which shows through it.
  m_stTitle = new QLabel(this);
  SetControlId(m_stTitle, kVRIdMetaTitle);
  QPalette title = m_stTitle->palette();
  title.setColor(QPalette::WindowText, kTitleText);
  m_stTitle->setPalette(title);
  m_stTitle->setAutoFillBackground(false);
  m_stTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Presses on the text go through to the title bar beneath, as if the label were not there.
  m_stTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

  QHeaderView* header = m_listMetaData->header();
  // Mouse presses on a header are delivered to its viewport, so the filter has to sit there and
  // not on the header itself.
  header->viewport()->installEventFilter(this);
  // Connected after the header's own check of the dragged width, so the
  // pane sees the width the header kept.
  connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) { OnHeaderItemChanged(); });
  // This comes last because LayoutControls uses the list, the title bar and the title without
  // checking them for null.
  DoDataExchange();
}

VRMetaDataPanel::~VRMetaDataPanel() {
  // UnbindModels needs windowId_ to take the pane off the models' lists, so it runs while the pane
  // window is still registered.
  UnbindModels();
  UnregisterPaneWindow();
}

void VRMetaDataPanel::DoDataExchange() {
  LayoutControls();
  // Until this is set resizeEvent does no layout, which keeps it from working on a half-built
  // pane.
  m_bInitialized = true;
  m_listMetaData->mode = BaseListView::kLabelValue;
}

// ---------------------------------------------------------------- layout

void VRMetaDataPanel::SetLayout() {
  const int W = width();
  m_font = MenuFont();
  setFont(m_font);
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setFont(m_font);
    child->update();
  }
  // The columns are made once. A later BindModels renews the fonts but keeps the columns and the
  // widths they have by then.
  if (m_listMetaData->ColumnCount() > 0) return;
  m_listMetaData->recreate({LoadResString(kTextNameColumn), LoadResString(kTextValueColumn)},
                           {kNameColumnWidth, VRListColumnWidth(W - kValueColumnLess)});
  m_listMetaData->SetColumnColor(kNameColumnColour, 0);
  m_listMetaData->SetColumnColor(kValueColumnColour, 1);
  m_listMetaData->setFont(m_font);
}

void VRMetaDataPanel::LayoutControls() {
  const double sx = Sx();
  const int W = width();
  const int H = height();
  // This pane scales its heights with the horizontal factor too.
  const int barHeight = R(40 * sx);
  // The bar height is 40 at factor 1 and 60 at 1.5. The list below gets the rest of the pane, held
  // at 0 when the pane is shorter than the bar.
  m_stTitleBar->setGeometry(0, 0, W, barHeight);
  m_stTitleBar->update();
  const int b = m_stTitleBar->y() + m_stTitleBar->height();
  m_listMetaData->setGeometry(0, b, W, std::max(H - b, 0));
  m_listMetaData->update();
  m_stTitle->setGeometry(R(9 * sx), 0, W, barHeight);
  m_stTitle->setText(PathToQString(LoadResString(kTextTitle)));
  m_stTitle->update();
}

void VRMetaDataPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize size = event->size();
  const bool minimised = window() != nullptr && window()->isMinimized();
  // Minimising or an empty size would squeeze the value column to nothing, so the last layout
  // stays in force until a real size arrives.
  if (minimised || size.width() <= 0 || size.height() <= 0 || !m_bInitialized) return;
  LayoutControls();
  // The list must have its new height first, because whether a vertical scroll bar is needed
  // decides how much is taken off the value column. This step also ends header tracking, so a
  // resize forgets an earlier drag.
  AdjustColumnWidths();
  update();
}

void VRMetaDataPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The children's areas are cut out of the painter's clip before the fill, so the ground is
  // painted only around them and does not flicker beneath them.
  for (const int id : {kVRIdMetaList, kVRIdMetaTitleBar, kVRIdMetaTitle}) ExcludeChildFromClip(this, &painter, id);
  painter.fillRect(rect(), kPaneGround);
}

// ---------------------------------------------------------------- binding

void VRMetaDataPanel::AttachModels(VRAppControl* control) { BindModels(control); }

void VRMetaDataPanel::DetachModels() { UnbindModels(); }

void VRMetaDataPanel::BindModels(VRAppControl* control) {
  // Letting go of the old models first keeps a second binding from leaving the pane registered
  // with them. It also means that a call without a control leaves the pane unbound.
  UnbindModels();
  if (control == nullptr || control->appModel == nullptr) {
    Trace("VRMetaDataPanel::BindModels: no application control to bind to");
    return;
  }
  AppModel* app = control->appModel;
  control_ = control;
  m_pMetaDataController = control->getVRMetaDataController();
  m_pMetaDataModel = app->metaDataModel.get();
  m_pCategorizeListModel = app->categorizeListModel.get();
  if (m_pMetaDataController) m_pMetaDataController->view = this;
  // The models reach the pane through windowId_, so registering the window comes before
  // registering with them. Of the metadata model only the ordered values are observed, while the
  // other two models report all their members. If registration fails the pane stays bound and gets
  // its columns, but no notifications.
  if (RegisterPaneWindow(this)) {
    app->RegisterMonitorAllModel(windowId_);
    if (m_pMetaDataModel)
      if (const ModelDataRecord* r = m_pMetaDataModel->RecordOfMember(&m_pMetaDataModel->metaDataOrdered))
        m_pMetaDataModel->RegisterMonitorModel(windowId_, r->message);
    if (m_pCategorizeListModel) m_pCategorizeListModel->RegisterMonitorAllModel(windowId_);
  } else {
    Trace("VRMetaDataPanel::BindModels: no poster, the models cannot reach the pane");
  }
  // The font and the columns exist before the first notification arrives.
  SetLayout();
}

void VRMetaDataPanel::UnbindModels() {
  // An id is needed to unregister, so a pane that never got a window skips this block. The
  // pointers below are cleared either way, and a second call finds nothing left to do.
  if (control_ != nullptr && windowId_ != hlx::ui::kNoWindow) {
    if (m_pMetaDataModel) m_pMetaDataModel->UnregisterMonitorAllModel(windowId_);
    if (control_->appModel) control_->appModel->UnregisterMonitorAllModel(windowId_);
    if (m_pCategorizeListModel) m_pCategorizeListModel->UnregisterMonitorAllModel(windowId_);
  }
  // The controller may have been given another view since, so its pointer is cleared only while it
  // still names this pane.
  if (m_pMetaDataController && m_pMetaDataController->view == this) m_pMetaDataController->view = nullptr;
  control_ = nullptr;
  m_pMetaDataController = nullptr;
  m_pMetaDataModel = nullptr;
  m_pCategorizeListModel = nullptr;
}

const ModelDataRecord* VRMetaDataPanel::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  // A message posted before unbinding can still arrive afterwards; with control_ cleared it
  // resolves to no record instead of reaching for the old models.
  if (control_ == nullptr) return nullptr;
  return FindPostedRecord({control_->appModel, m_pMetaDataModel, m_pCategorizeListModel}, message, lParam);
}

bool VRMetaDataPanel::event(QEvent* event) {
  // Posted model changes are turned into a record by ObservedRecord and handed to
  // onModelDataChanged. Everything else takes QWidget's normal path.
  if (TakePostedModelChange(*this, event, &VRMetaDataPanel::ObservedRecord, &VRMetaDataPanel::onModelDataChanged))
    return true;
  return QWidget::event(event);
}

// ---------------------------------------------------------------- model messages

int VRMetaDataPanel::onModelDataChanged(const ModelDataRecord* record) {
  if (record == nullptr || control_ == nullptr || control_->appModel == nullptr) return 0;
  // The changed member is recognised by its address, so each comparison below must name the very
  // field the model announces, not a copy of it.
  const void* m = record->member;
  AppModel& app = *control_->appModel;
  if (m == &app.CurrentMode) {
    // A mode without a list leaves the names empty, and so the list.
    std::vector<std::u16string> names;
    if (m_pMetaDataModel) m_pMetaDataModel->getListPropertyName(app.CurrentMode, names);
    FillPropertyNames(names);
    return 0;
  }
  if (m_pCategorizeListModel && m == &m_pCategorizeListModel->fileSelectedIndex) {
    // Only losing the selection empties the values here. Choosing another clip leaves the old ones
    // standing until its ordered metadata arrives.
    if (m_pCategorizeListModel->fileSelectedIndex == -1) m_listMetaData->clearColumn(1);
    return 0;
  }
  if (m_pMetaDataModel && m == &m_pMetaDataModel->metaDataOrdered) {
    // The copy keeps the texts steady while the list is filled, even if the model's own vector is
    // replaced meanwhile. Counting follows each arrival, so a clip whose metadata arrives twice is
    // counted twice.
    const std::vector<std::u16string> values = m_pMetaDataModel->metaDataOrdered;
    FillPropertyValues(values);
    CountClipForSurvey();
  }
  return 0;
}

void VRMetaDataPanel::FillPropertyNames(const std::vector<std::u16string>& names) {
  // All rows are rebuilt, one for each name with both cells empty, so the values stay blank until
  // FillPropertyValues runs. Updates are held back during the loop to avoid a repaint for each
  // row.
  if (QAbstractItemModel* rows = m_listMetaData->model()) rows->removeRows(0, rows->rowCount());
  m_listMetaData->setUpdatesEnabled(false);
  for (std::size_t i = 0; i < names.size(); ++i) m_listMetaData->InserRow({std::u16string(), std::u16string()});
  m_listMetaData->setUpdatesEnabled(true);
  m_listMetaData->clearColumn(0);
  m_listMetaData->setDataToColumn(0, names);

  // The value column follows the clip list's width.
  const int a = control_ && control_->appModel ? control_->appModel->settings.CategorizeListPaneWidth : 0;
  // With a clip list 600 wide and names at 175 the values get 425, or 407 beside a scroll bar. An
  // unbound pane works with 0, and the negative result is clamped to 0.
  const int c0 = m_listMetaData->columnWidth(0);
  const long long c1 = HasVerticalScrollBar() ? static_cast<long long>(a) - c0 - kScrollBarAllowance
                                              : static_cast<long long>(a) - c0;
  m_listMetaData->setColumnWidth(1, VRListColumnWidth(c1));
}

void VRMetaDataPanel::FillPropertyValues(const std::vector<std::u16string>& values) {
  m_listMetaData->clearColumn(1);
  m_listMetaData->setDataToColumn(1, values);
  // The column is first sized to its texts, then AdjustColumnWidths fits the pair to the pane. The
  // widths are read back afterwards because either step may have changed them.
  AutoSizeValueColumn();
  AdjustColumnWidths();
  const int W = width();
  const int c0 = m_listMetaData->columnWidth(0);
  const int c1 = m_listMetaData->columnWidth(1);
  // When the columns together exceed the pane, the value column gains 10 scaled pixels: at factor
  // 1, widths of 175 and 450 in a pane of 600 turn 450 into 460.
  if (W < c0 + c1) m_listMetaData->setColumnWidth(1, VRListColumnWidth(T(10 * Sx() + c1)));
  update();
}

void VRMetaDataPanel::CountClipForSurvey() {
  if (control_ == nullptr || control_->appModel == nullptr) return;
  AppModel& app = *control_->appModel;
  // Nothing is counted while the usage survey is off.
  if (!control_->usageSurveyController || control_->usageSurveyController->IsCountingOff()) return;
  if (!app.collectionModel) return;
  MediaFileInfo clip;
  if (m_pCategorizeListModel && m_pCategorizeListModel->fileSelectedIndex != -1)
    clip = m_pCategorizeListModel->getMediaFileInfo(app.CurrentMode, m_pCategorizeListModel->fileSelectedIndex);
  VRCountClipForSurvey(clip, app.CurrentMode == kVRVideoMode, app.settings.SurveyCountry, *app.collectionModel);
}

void VRMetaDataPanel::ResetMetaDataList() { m_listMetaData->clearColumn(1); }

// ---------------------------------------------------------------- column widths

bool VRMetaDataPanel::HasVerticalScrollBar() const {
  // Worked out from the rows rather than read from the scroll bar, which
  // Qt shows or hides only after the next layout pass.
  const QHeaderView* header = m_listMetaData->header();
  // The header takes its height from the space for rows unless it is hidden. With a list 300 high,
  // a frame of 1 and a header of 28, 270 remain: at 20 a row, 13 rows fit and 14 need the scroll
  // bar. Rows that fill the space exactly need none.
  const int headerHeight = header->isHidden() ? 0 : header->sizeHint().height();
  const int room = m_listMetaData->height() - 2 * m_listMetaData->frameWidth() - headerHeight;
  return m_listMetaData->RowCount() * m_listMetaData->rowHeight > room;
}

void VRMetaDataPanel::AutoSizeValueColumn() {
  const QFontMetrics cells(m_listMetaData->font());
  const QString title = PathToQString(LoadResString(kTextValueColumn));
  // The title is measured in the header's font and the cells in the list's, since the two may
  // differ. Every row counts, including those scrolled out of view.
  int width = QFontMetrics(VRBaseHeaderCtrl::TitleFont()).horizontalAdvance(title);
  for (int row = 0; row < m_listMetaData->RowCount(); ++row)
    width = std::max(width, cells.horizontalAdvance(m_listMetaData->CellText(row, 1)));
  width += kAutoSizePadding;
  // The last column reaches at least to the list's right edge.
  const int scrollBar =
      HasVerticalScrollBar() ? m_listMetaData->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  const int client = m_listMetaData->width() - 2 * m_listMetaData->frameWidth() - scrollBar;
  // This is where the value column begins in the visible area, so it moves left as the list
  // scrolls. With a client width of 581 and names at 175 the column gets at least 406, and at
  // least 456 when scrolled by 50.
  const int start = m_listMetaData->columnWidth(0) - m_listMetaData->horizontalScrollBar()->value();
  width = std::max(width, client - start);
  m_listMetaData->setColumnWidth(1, VRListColumnWidth(width));
}

void VRMetaDataPanel::SetStoredWidths(int first, int second) {
  m_listMetaData->SetStoredColumnWidths({first, second});
  m_listMetaData->viewport()->update();
}

void VRMetaDataPanel::AdjustColumnWidths() {
  // Tracking ends before the widths are set, so that resizes the code makes are not taken for the
  // user's drag.
  m_bHeaderTracked = false;
  const double sx = Sx();
  const int W = width();
  const int c0 = m_listMetaData->columnWidth(0);
  const int k = HasVerticalScrollBar() ? 20 : 10;
  const int h = m_listMetaData->horizontalScrollBar()->value();
  // The value column takes what the names and a margin leave, plus the scrolled distance. For a
  // pane of 600, names at 175, factor 1.25 and a vertical scroll bar this is 600 - 175 - 25 + 0.5,
  // cut to 400.
  SetStoredWidths(c0, VRListColumnWidth(T(W - c0 - k * sx + h + 0.5)));
}

void VRMetaDataPanel::OnHeaderBeginTrack() { m_bHeaderTracked = true; }

void VRMetaDataPanel::OnHeaderItemChanged() {
  // sectionResized also fires when code sets a width, so changes count only after a press on a
  // divider. Releasing the mouse does not clear the flag; AdjustColumnWidths does.
  if (!m_bHeaderTracked) return;
  const QHeaderView* header = m_listMetaData->header();
  const int w0 = header->sectionSize(0);
  const int w1 = header->count() > 1 ? header->sectionSize(1) : 0;
  const int W = width();
  // Dragged widths are kept while they leave part of the pane free. Otherwise the value column
  // gives way: in a pane of 600, widths of 250 and 425 become 250 and 330. Names dragged to 590
  // leave the values at 0.
  if (w0 + w1 < W)
    SetStoredWidths(w0, w1);
  else
    SetStoredWidths(w0, VRListColumnWidth(static_cast<long long>(W) - w0 - 20));
  update();
}

bool VRMetaDataPanel::eventFilter(QObject* watched, QEvent* event) {
  QHeaderView* header = m_listMetaData->header();
  if (watched == header->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton) {
      // A press on a divider starts a drag of it; a press on a title does not.
      const int x = press->position().toPoint().x();
      // The style's grip margin decides how near a press must be, with at least one pixel either
      // way. For an edge at 175 and a margin of 4, positions 171 to 179 start tracking.
      const int grip = std::max(header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header), 1);
      for (int i = 0; i < header->count(); ++i) {
        const int edge = header->sectionViewportPosition(i) + header->sectionSize(i);
        if (std::abs(x - edge) <= grip) {
          OnHeaderBeginTrack();
          break;
        }
      }
    }
  }
  // The press is noted but not consumed, so the header still receives it and carries out the drag
  // itself.
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the pane factory

QWidget* VRMakeMetaDataPanel(const VRPaneContext& context) {
  // The parent widget owns the pane; without one, ownership falls to the caller. A pane made
  // without a control has no columns until BindModels runs SetLayout.
  auto* pane = new VRMetaDataPanel(context.parent);
  if (context.control != nullptr) pane->AttachModels(context.control);
  return pane;
}
