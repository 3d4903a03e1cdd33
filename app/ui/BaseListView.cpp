/*
 * Shows a flat table on top of QTreeView, which supplies the geometry, scrolling and hit testing,
 * while rows and header are painted here. drawRow hands each row to DrawRow, which lays highlight,
 * text and icons over the viewport's background. Two selections exist side by side: selectedRows
 * decides the highlight, and Qt's selection model affects only the text colour. Widths exist twice
 * too: the header's live section sizes, and columnWidths_, which places the text and is set by
 * recreate and by horizontal scrolling. recreate has to come before column data, since
 * columnCount_ limits which columns are accepted.
 */
#include "app/ui/BaseListView.h"

#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>

using hlx::ui::ScaleTruncated;

namespace {

// Lengths of the row drawing at 96 dpi.
constexpr int kBaseRowHeight = 21;
constexpr int kBaseTextHeight = 14;
constexpr int kBaseTextLeft = 9;
constexpr int kBaseClipListTextTrim = 10;
constexpr int kBaseTextTrim = 5;
constexpr int kBaseLensGap = 44;
constexpr int kBaseHeaderTitleInset = 9;
// The file type key of a row whose status is a warning: no lens icon.
constexpr int kWarningFileType = 4;

double Hf() { return hlx::ui::Dpi()->HorizontalFactor(); }
double Vf() { return hlx::ui::Dpi()->VerticalFactor(); }

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The key lists may be shorter than the table. `has` tells a row without a key from a row whose
// key is 0.
int KeyAt(const std::vector<int>& keys, int row, bool& has) {
  has = row >= 0 && static_cast<std::size_t>(row) < keys.size();
  return has ? keys[static_cast<std::size_t>(row)] : 0;
}

// Points into the map, so the result is good only as long as the entry stays. Null means no key,
// an unknown key or an empty image.
const QImage* ImageOf(const std::map<int, QImage>& images, int key, bool has) {
  if (!has) return nullptr;
  const auto it = images.find(key);
  return it == images.end() || it->second.isNull() ? nullptr : &it->second;
}

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

// The rounded highlight's outline: quarter arcs of diameter min(4, w, h)
// at the four corners, the right and bottom ones a pixel inside.
QPainterPath RoundedPath(const QRectF& r) {
  // Limited by the sides so that the arcs cannot overlap in a very small rectangle; an ordinary
  // row gets the full 4.
  const qreal d = std::min<qreal>({4.0, r.width(), r.height()});
  QPainterPath path;
  const qreal x = r.x();
  const qreal y = r.y();
  const qreal w = r.width();
  const qreal h = r.height();
  // Angles run clockwise on the screen, as y grows downwards.
  path.arcMoveTo(QRectF(x, y, d, d), -180);
  // Qt counts positive angles anticlockwise from three o'clock, so each sweep of -90 runs
  // clockwise. The first goes from nine to twelve o'clock, and each following arcTo first draws
  // the straight side that leads to its start.
  path.arcTo(QRectF(x, y, d, d), -180, -90);
  path.arcTo(QRectF(x + w - d - 1, y, d, d), -270, -90);
  path.arcTo(QRectF(x + w - d - 1, y + h - d - 1, d, d), 0, -90);
  path.arcTo(QRectF(x, y + h - d - 1, d, d), -90, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

// ---------------------------------------------------------------- header

VRBaseHeaderCtrl::VRBaseHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsMovable(false);
  setHighlightSections(false);
  // Takes Qt's own minimum out of play, so that OnSectionResized alone limits a drag and widths
  // set by code may be smaller.
  setMinimumSectionSize(1);
  connect(this, &QHeaderView::sectionResized, this,
          [this](int logical, int oldSize, int newSize) { OnSectionResized(logical, oldSize, newSize); });
}

void VRBaseHeaderCtrl::mousePressEvent(QMouseEvent* event) {
  // Marks resizes that come from the user's hand; those made by code, as in recreate, arrive with
  // the flag down and are not checked.
  dragging_ = true;
  QHeaderView::mousePressEvent(event);
}

void VRBaseHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // The base class goes first, so a resize it makes while handling the release still counts as
  // part of the drag.
  QHeaderView::mouseReleaseEvent(event);
  dragging_ = false;
}

void VRBaseHeaderCtrl::OnSectionResized(int logical, int oldSize, int newSize) {
  if (!dragging_ || restoring_) return;
  if (newSize >= ScaleTruncated(BaseListView::kBaseMinimumColumnWidth, Hf())) return;
  // resizeSection emits sectionResized again, and the flag keeps that call from being handled. The
  // column returns to its size before this step, not to the minimum.
  restoring_ = true;
  resizeSection(logical, oldSize);
  restoring_ = false;
}

// Uses the menu font of the application. Only when that has no family name is a 9 point dialog
// font built for the current vertical factor.
QFont VRBaseHeaderCtrl::TitleFont() {
  const QFont menu = QApplication::font("QMenu");
  if (!menu.family().isEmpty()) return menu;
  return hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 9, Vf());
}

void VRBaseHeaderCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect client = viewport()->rect();
  // The dark fill is also what draws the dividers: each section's lighter fill leaves out a pixel
  // at the left, right and bottom.
  painter.fillRect(client, QColor(38, 38, 38));
  const QFont font = TitleFont();
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int inset = ScaleTruncated(kBaseHeaderTitleInset, Hf());
  for (int i = 0; i < count(); ++i) {
    if (isSectionHidden(i)) continue;
    const QRect item(sectionViewportPosition(i), 0, sectionSize(i), client.height());
    painter.fillRect(item.adjusted(1, 0, -1, -1), QColor(64, 64, 64));
    // Carries the header's colour on to the right edge after the second column. For a section from
    // 100 to 199 the fill starts at 201, leaving pixels 199 and 200 dark as the divider. Later
    // sections are painted over it.
    if (i == 1 && item.right() + 1 < client.width())
      painter.fillRect(QRect(item.right() + 2, 0, client.width() - item.right() - 2, client.height() - 1),
                       QColor(64, 64, 64));
    const QString title = model() ? model()->headerData(i, Qt::Horizontal).toString() : QString();
    const QRect text = item.adjusted(inset, 0, -inset, 0);
    painter.setPen(QColor(193, 193, 193));
    // The insets can exceed a narrow section, so the width given to the elision is kept from going
    // negative.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(title, Qt::ElideRight, std::max(text.width(), 0)));
  }
}

// ---------------------------------------------------------------- list

// Every row is the list's height; drawing is the list's own (drawRow).
class BaseListView::RowDelegate final : public QStyledItemDelegate {
 public:
  explicit RowDelegate(BaseListView* list) : QStyledItemDelegate(list), list_(list) {}
  // Reads rowHeight when Qt asks. With uniform row heights Qt measures one row and uses the result
  // for all of them.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(1, list_->rowHeight); }
  // Empty on purpose in effect: the cells have no drawing of their own that could cover what
  // drawRow paints.
  void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

 private:
  BaseListView* list_;
};

BaseListView::BaseListView(QWidget* parent) : QTreeView(parent) {
  rowHeight = ScaleTruncated(kBaseRowHeight, Vf());
  model_ = new QStandardItemModel(this);
  setModel(model_);
  setHeader(new VRBaseHeaderCtrl(this));
  header()->setStretchLastSection(false);
  setItemDelegate(new RowDelegate(this));
  setRootIsDecorated(false);
  // Without indentation or decoration, column 0 starts at the row's left edge, which is where
  // DrawRow begins to add up widths.
  setIndentation(0);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Makes the horizontal scroll value a number of pixels; scrollContentsBy adds it to widths
  // directly.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  // DrawRow paints no background besides the highlight, so this viewport fill is what shows behind
  // ordinary rows.
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, backgroundColour);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
}

BaseListView::~BaseListView() = default;

void BaseListView::recreate(std::vector<std::u16string> titles, std::vector<int> widths) {
  if (parentWidget()) {
    columnCount_ = 0;
    columnColours_.clear();
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, QColor(64, 64, 64));
    viewport()->setPalette(palette);
  }
  // Titles and widths belong together by index. Lists of different length add no column, but with
  // a parent the counters and the background have been reset by then.
  if (titles.size() != widths.size()) return;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const int column = model_->columnCount();
    model_->insertColumn(column);
    model_->setHeaderData(column, Qt::Horizontal, ToQ(titles[i]));
    // The section exists only once the column has been inserted, so the width is set last. Widths
    // are taken as pixels and not scaled here.
    header()->resizeSection(column, widths[i]);
    ++columnCount_;
    columnColours_.push_back(QColor(255, 255, 255));
  }
  // Moved only after the loop, which still reads the list. DrawRow places text by these numbers
  // and not by the header's sizes.
  columnWidths_ = std::move(widths);
}

int BaseListView::RowCount() const { return model_->rowCount(); }

QString BaseListView::CellText(int row, int column) const {
  const QStandardItem* item = model_->item(row, column);
  return item ? item->text() : QString();
}

void BaseListView::clearColumn(int column) {
  if (column < 0 || column >= columnCount_) return;
  // Painting is held back during the loop, so the view repaints once and not for each changed
  // item. The items stay and only their text goes.
  setUpdatesEnabled(false);
  for (int row = 0; row < model_->rowCount(); ++row)
    if (QStandardItem* item = model_->item(row, column)) item->setText(QString());
  setUpdatesEnabled(true);
}

void BaseListView::setDataToColumn(int column, const std::vector<std::u16string>& texts) {
  if (column < 0 || column >= columnCount_) return;
  setUpdatesEnabled(false);
  // Adds no rows. With five rows and three texts, rows 0 to 2 change and the others keep their
  // text; surplus texts are ignored.
  const int rows = std::min<int>(model_->rowCount(), static_cast<int>(texts.size()));
  for (int row = 0; row < rows; ++row) {
    QStandardItem* item = model_->item(row, column);
    // The model gives null for a cell that was never filled, so an item is made on first use and
    // handed to the model, which then owns it.
    if (!item) {
      item = new QStandardItem;
      model_->setItem(row, column, item);
    }
    item->setText(ToQ(texts[static_cast<std::size_t>(row)]));
  }
  setUpdatesEnabled(true);
}

bool BaseListView::InserRow(const std::vector<std::u16string>& texts) {
  ++insertedRows_;
  if (texts.empty()) return false;
  QList<QStandardItem*> row;
  // At least one cell even before any column is defined. With three columns and two texts the
  // third cell is empty; texts beyond the last column are dropped.
  const int columns = std::max(columnCount_, 1);
  for (int i = 0; i < columns; ++i)
    row.append(new QStandardItem(static_cast<std::size_t>(i) < texts.size() ? ToQ(texts[static_cast<std::size_t>(i)])
                                                                            : QString()));
  // Adds the row at the end and passes ownership of the new items to the model.
  model_->appendRow(row);
  return false;
}

void BaseListView::SetColumnColor(QColor colour, int column) {
  if (column < 0 || column >= columnCount_ || static_cast<std::size_t>(column) >= columnColours_.size()) return;
  columnColours_[static_cast<std::size_t>(column)] = colour;
  viewport()->repaint();
}

void BaseListView::AddSelectedRow(int row) {
  // Duplicates are not filtered out. IsSelectedRow asks only whether the row is in the list, so a
  // second entry changes nothing on screen.
  selectedRows.push_back(row);
  viewport()->update();
}

void BaseListView::AddVRStatusImage(int key, const std::u16string& path) {
  // The first image for a key wins and a later path is not even decoded. A failed decode stores
  // nothing, so the same key can be tried again.
  if (vrStatusImages_.count(key)) return;
  const QImage image = DecodeImageFile(ToQ(path));
  if (!image.isNull()) vrStatusImages_[key] = image;
}

void BaseListView::AddFileTypeImage(int key, const std::u16string& path) {
  // Each kind of image has its own map, so the same key may stand for different pictures in the
  // three.
  if (fileTypeImages_.count(key)) return;
  const QImage image = DecodeImageFile(ToQ(path));
  if (!image.isNull()) fileTypeImages_[key] = image;
}

void BaseListView::AddLensTypeImage(int key, const std::u16string& path) {
  if (lensTypeImages_.count(key)) return;
  const QImage image = DecodeImageFile(ToQ(path));
  if (!image.isNull()) lensTypeImages_[key] = image;
}

bool BaseListView::IsGreyed(int row) const { return Contains(greyedRows, row); }
bool BaseListView::IsSelectedRow(int row) const { return Contains(selectedRows, row); }

// ---------------------------------------------------------------- drawing

void BaseListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Covers the whole row in content terms, not just the visible part. Scrolled by 30 with columns
  // of 500 in total, it runs from -30 to 470, so DrawRow needs no scroll offset of its own.
  const QRect rowRect(-horizontalOffset(), option.rect.y(), header()->length(), option.rect.height());
  DrawRow(*painter, index.row(), rowRect);
}

QSize BaseListView::ScaledSize(const QImage& image) const {
  // Fractions are cut off: a width of 15 at factor 1.25 is 18.75 and becomes 18.
  return QSize(static_cast<int>(image.width() * Hf()), static_cast<int>(image.height() * Vf()));
}

void BaseListView::DrawHighlight(QPainter& painter, const QRect& rect) const {
  painter.save();
  // Drawn without smoothing, pixel centres on whole coordinates.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.translate(0.5, 0.5);
  const QRectF r(rect);
  painter.setPen(Qt::NoPen);
  // The colour follows the keyboard focus through inactive_. The fill has no pen and comes first,
  // so that it does not cover the outlines.
  painter.setBrush(inactive_ ? inactiveSelectionColour : activeSelectionColour);
  painter.drawPath(RoundedPath(r));
  painter.setBrush(Qt::NoBrush);
  // Three outlines, at full size, a pixel in at the sides, and a pixel in all round, overlap into
  // one thicker border.
  painter.setPen(QPen(outlineColour, 1.0));
  painter.drawPath(RoundedPath(r));
  painter.drawPath(RoundedPath(r.adjusted(1, 0, -1, 0)));
  painter.drawPath(RoundedPath(r.adjusted(1, 1, -1, -1)));
  painter.restore();
}

void BaseListView::DrawCellText(QPainter& painter, const QRect& rect, const QString& text) const {
  if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0) return;
  const QFont font = this->font();
  const QFontMetrics metrics(font);
  // Lines broken as an edit control breaks them; as many as fit, the last
  // one elided when text remains.
  QTextLayout layout(text, font);
  QTextOption options;
  options.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(options);
  const int lineHeight = metrics.height();
  // At least one line is drawn, however low the rectangle. A height of 45 with lines of 15 gives
  // three.
  const int fitting = std::max(rect.height() / lineHeight, 1);
  std::vector<QString> lines;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The line gets its text range only when its width is set, so textLength may not be read
    // before this.
    line.setLineWidth(rect.width());
    // The last line that fits takes all the remaining text, with line breaks turned into spaces,
    // and is elided if too wide. When only one line fits this happens at once and nothing is
    // wrapped.
    if (static_cast<int>(lines.size()) == fitting - 1) {
      lines.push_back(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, rect.width()));
      break;
    }
    lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  const int blockHeight = static_cast<int>(lines.size()) * lineHeight;
  // Centres the lines actually made, not the number that would fit. A block taller than the
  // rectangle starts above its top.
  int y = rect.top() + (rect.height() - blockHeight) / 2;
  painter.setFont(font);
  for (const QString& line : lines) {
    painter.drawText(QRect(rect.left(), y, rect.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight;
  }
}

void BaseListView::DrawIcons(QPainter& painter, int row, const QRect& rowRect, int column) const {
  int x = rowRect.left() + (column > 0 ? columnWidth(column - 1) : 0);
  // Moves x on only when there is an image, so a missing file type icon leaves no gap. Icons are
  // centred by their scaled height.
  const auto draw = [&](const QImage* image) {
    if (!image) return;
    const QSize size = ScaledSize(*image);
    painter.drawImage(QRect(QPoint(x, rowRect.top() + (rowRect.height() - size.height()) / 2), size), *image);
    x += size.width();
  };
  bool has = false;
  const int fileType = KeyAt(fileTypeKeys, row, has);
  draw(ImageOf(fileTypeImages_, fileType, has));
  // Worked out before the next KeyAt call, which overwrites `has`.
  const bool warning = has && fileType == kWarningFileType;
  if (!warning) {
    // A row without a lens image still keeps kBaseLensGap, 44 at 96 dpi, free before its status
    // icon. A warning row skips both, so its status icon follows the file type directly.
    const int lens = KeyAt(lensTypeKeys, row, has);
    const QImage* image = ImageOf(lensTypeImages_, lens, has);
    if (image)
      draw(image);
    else
      x += ScaleTruncated(kBaseLensGap, Hf());
  }
  const int status = KeyAt(vrStatusKeys, row, has);
  draw(ImageOf(vrStatusImages_, status, has));
}

void BaseListView::DrawRow(QPainter& painter, int row, const QRect& rowRect) const {
  const bool clipList = mode == kClipList;
  const bool highlighted = IsSelectedRow(row);
  // Painted before the text, and at least as wide as the viewport: columns of 300 in a viewport of
  // 500 give a bar of 500.
  if (clipList && highlighted)
    DrawHighlight(painter, QRect(rowRect.topLeft(), QSize(std::max(viewport()->width(), rowRect.width()),
                                                          rowRect.height())));
  const bool systemSelected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
  const QColor rowColour = IsGreyed(row) ? greyTextColour : textColour;
  const int textHeight = ScaleTruncated(kBaseTextHeight, Vf());
  const int textLeft = ScaleTruncated(kBaseTextLeft, Hf());
  for (int i = 0; i < model_->columnCount(); ++i) {
    QColor colour = rowColour;
    // Outside the clip list a row selected in Qt can take textColour even when greyed, provided
    // the flag is set and the focus is elsewhere. Next comes the label colour for column 0, and
    // otherwise the row's colour stays.
    if (systemSelected && selectedStateTextFlag && inactive_)
      colour = textColour;
    else if (mode == kLabelValue && i == 0)
      colour = labelTextColour;
    // Overrides whatever was chosen above, so in the clip list Qt's selection has no say: only the
    // highlight together with lost focus changes the row's colour.
    if (clipList) colour = highlighted && inactive_ ? textColour : rowColour;

    int before = 0;
    // Adds up the stored widths to the left. With widths 120 and 300 and a text inset of 9, column
    // 1 starts 129 pixels from the row's left edge.
    if (static_cast<std::size_t>(i) < columnWidths_.size())
      for (int j = 0; j < i; ++j) before += columnWidths_[static_cast<std::size_t>(j)];
    const int left = rowRect.left() + textLeft + before;
    const int stored =
        static_cast<std::size_t>(i) < columnWidths_.size() ? columnWidths_[static_cast<std::size_t>(i)] : 0;
    // The clip list follows the live column width, the other modes the stored one. At 96 dpi a
    // width of 200 leaves 190 pixels of text in the former and 195 in the latter. A stored width
    // of 0 gives a negative result, and DrawCellText then draws nothing.
    const int right = clipList ? left + columnWidth(i) - ScaleTruncated(kBaseClipListTextTrim, Hf())
                               : left + stored - ScaleTruncated(kBaseTextTrim, Hf());
    // For a row of 21 and a text height of 14 this is 3.5, cut to 3. The text rectangle runs on to
    // the row's bottom, so it is 18 high; the 1 added below makes up for QRect::bottom naming the
    // last pixel inside.
    const int top = rowRect.top() + static_cast<int>((rowRect.height() - textHeight) * 0.5);
    painter.setPen(colour);
    DrawCellText(painter, QRect(left, top, right - left, rowRect.bottom() + 1 - top), CellText(row, i));
    if (iconsShown && i == iconColumn) DrawIcons(painter, row, rowRect, i);
  }
}

// ---------------------------------------------------------------- input

bool BaseListView::AcceptPress(const QPoint& point, bool rightButton) {
  const QModelIndex index = indexAt(point);
  // Both results are kept for use after the event: a greyed row counts as hit but refused, empty
  // space as neither hit nor accepted.
  lastClickHit_ = index.isValid();
  lastClickRefused_ = !index.isValid() || IsGreyed(index.row());
  if (lastClickRefused_) return false;
  // A right press on a highlighted row leaves the whole highlight as it is. A left press does not
  // change selectedRows here at all.
  if (rightButton && !IsSelectedRow(index.row())) {
    // A right click on another row first makes it the only highlighted one.
    selectedRows.clear();
    viewport()->repaint();
    AddSelectedRow(index.row());
  }
  return true;
}

void BaseListView::mousePressEvent(QMouseEvent* event) {
  const bool right = event->button() == Qt::RightButton;
  // A refused press is not passed to QTreeView, so Qt's selection and current row stay as they
  // were. Buttons other than left and right go through unchecked.
  if ((event->button() == Qt::LeftButton || right) && !AcceptPress(event->position().toPoint(), right)) return;
  QTreeView::mousePressEvent(event);
}

void BaseListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click arrives here and not in mousePressEvent, so the check is
  // made again, for the left button only.
  if (event->button() == Qt::LeftButton && !AcceptPress(event->position().toPoint(), false)) return;
  QTreeView::mouseDoubleClickEvent(event);
}

void BaseListView::focusInEvent(QFocusEvent*) {
  // Only the colours depend on this flag, so a repaint is enough. The base class handler is not
  // called.
  inactive_ = false;
  viewport()->update();
}

void BaseListView::focusOutEvent(QFocusEvent*) {
  inactive_ = true;
  viewport()->update();
}

void BaseListView::scrollContentsBy(int dx, int dy) {
  if (dx != 0) {
    const int position = horizontalScrollBar()->value();
    (mode == kClipList ? scrollClipList_ : scrollOther_) = position;
    const int first = columnWidth(0);
    // Stretches the second column to the viewport's right edge. With a first width of 120, a
    // viewport of 500 and position 40 it gets 420: it starts at 80 on screen and ends at 500.
    columnWidths_ = {first, viewport()->width() - first + position};
    viewport()->update();
  }
  // Called last, so the new widths are in place before the base class moves the contents. Vertical
  // scrolling does only this.
  QTreeView::scrollContentsBy(dx, dy);
}
