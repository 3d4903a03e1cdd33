#pragma once
// The dark report list of the clip list (list mode) and the metadata panel.
// It draws every row itself: word-wrapped cell texts, a rounded highlight
// behind the rows the owner marks, greyed rows that cannot be clicked, and
// up to three icons per row in one column (file type, lens type, VR
// status). The owner fills the columns, rows, icon keys and row sets; the
// list draws and filters mouse input. Its header, VRBaseHeaderCtrl, paints
// the column titles on dark grey. Main thread only.
#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>

#include <map>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QStandardItemModel;

class VRBaseHeaderCtrl : public QHeaderView {
 public:
  explicit VRBaseHeaderCtrl(QWidget* parent = nullptr);
  // The titles' font: the application's menu font, else "MS Shell Dlg" 9.
  static QFont TitleFont();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A drag of a divider below the minimum width is refused: the section
  // keeps the width it had.
  void OnSectionResized(int logical, int oldSize, int newSize);
  bool dragging_ = false;
  bool restoring_ = false;
};

class BaseListView : public QTreeView {
 public:
  enum Mode { kPlain = 0, kClipList = 1, kLabelValue = 2 };
  // Narrower than this (horizontal factor) a header divider cannot be
  // dragged.
  static constexpr int kBaseMinimumColumnWidth = 110;

  explicit BaseListView(QWidget* parent = nullptr);
  ~BaseListView() override;

  // Adds one left-aligned column per title with its width, when both lists
  // have the same length; existing columns stay.
  void recreate(std::vector<std::u16string> titles, std::vector<int> widths);
  // Empties a column's text in every row (columns beyond the count: nothing).
  void clearColumn(int column);
  // The column's texts of rows 0, 1, ... as far as rows and texts go.
  void setDataToColumn(int column, const std::vector<std::u16string>& texts);
  // Appends a row: the first text in column 0, the next ones in columns 1,
  // 2, ... up to the column count; missing texts leave cells empty. Counts
  // every call; an empty list adds nothing. Returns false.
  bool InserRow(const std::vector<std::u16string>& texts);
  // Kept per column; the drawing does not use them.
  void SetColumnColor(QColor colour, int column);
  // Adds the rounded highlight to a row and repaints.
  void AddSelectedRow(int row);
  // Images under a key: loaded at their own size when the key has none.
  void AddVRStatusImage(int key, const std::u16string& path);
  void AddFileTypeImage(int key, const std::u16string& path);
  void AddLensTypeImage(int key, const std::u16string& path);

  int ColumnCount() const { return columnCount_; }
  int InsertedRowCount() const { return insertedRows_; }
  int RowCount() const;
  QString CellText(int row, int column) const;
  const std::vector<int>& ColumnWidths() const { return columnWidths_; }
  // The stored width table the label-value drawing uses, as the owner
  // sets it (one width per column).
  void SetStoredColumnWidths(std::vector<int> widths) { columnWidths_ = std::move(widths); }
  const std::vector<QColor>& ColumnColours() const { return columnColours_; }
  bool IsInactive() const { return inactive_; }
  // The last press: on an item (else empty space), and refused.
  bool LastClickHitItem() const { return lastClickHit_; }
  bool LastClickRefused() const { return lastClickRefused_; }
  int ScrollPosition(bool clipListMode) const { return clipListMode ? scrollClipList_ : scrollOther_; }
  bool IsGreyed(int row) const;
  bool IsSelectedRow(int row) const;

  // Set by the owner.
  QColor outlineColour = QColor(245, 107, 0);
  QColor backgroundColour = QColor(64, 64, 64);
  QColor activeSelectionColour = QColor(105, 48, 0);
  QColor inactiveSelectionColour = QColor(40, 40, 40);
  QColor textColour = QColor(236, 236, 236);
  QColor greyTextColour = QColor(153, 153, 153);
  QColor labelTextColour = QColor(193, 193, 193);
  // 1: a row the list itself has selected keeps the text colour while the
  // list is inactive (modes other than 1).
  bool selectedStateTextFlag = false;
  int rowHeight = 0;  // 21 px at the vertical factor, truncated
  int mode = kPlain;
  bool iconsShown = false;
  int iconColumn = 0;
  std::vector<int> greyedRows;
  std::vector<int> selectedRows;
  // Per row, in row order; a row beyond an array has no key there.
  std::vector<int> vrStatusKeys;
  std::vector<int> fileTypeKeys;
  std::vector<int> lensTypeKeys;

  // One row drawn into `row` (R): the highlight, the texts, the icons.
  void DrawRow(QPainter& painter, int row, const QRect& rowRect) const;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  class RowDelegate;
  // false when the press is refused.
  bool AcceptPress(const QPoint& point, bool rightButton);
  void DrawHighlight(QPainter& painter, const QRect& rect) const;
  void DrawCellText(QPainter& painter, const QRect& rect, const QString& text) const;
  void DrawIcons(QPainter& painter, int row, const QRect& rowRect, int column) const;
  QSize ScaledSize(const QImage& image) const;

  QStandardItemModel* model_ = nullptr;
  int columnCount_ = 0;
  int insertedRows_ = 0;
  std::vector<int> columnWidths_;
  std::vector<QColor> columnColours_;
  bool inactive_ = true;
  bool lastClickHit_ = false;
  bool lastClickRefused_ = false;
  int scrollClipList_ = 0;
  int scrollOther_ = 0;
  std::map<int, QImage> vrStatusImages_;
  std::map<int, QImage> fileTypeImages_;
  std::map<int, QImage> lensTypeImages_;
};
