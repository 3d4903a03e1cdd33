// The report list under the offscreen platform: refused clicks on greyed
// rows and empty space, the right click that makes a row the only
// highlighted one, the highlight's colours and rounded corners sampled from
// grab(), the icons with the warning and the missing lens, the header's
// paint and its 110-pixel limit, the widths kept while scrolling sideways,
// and the row height at 1.0 and 1.5.
#include "app/ui/BaseListView.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string Res(const char16_t* name) { return GetResFolderFilePath(name); }

class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    window = std::make_unique<QWidget>();
    window->resize(420, 220);
    list = new BaseListView(window.get());
    list->setGeometry(0, 0, 400, 200);
    list->mode = BaseListView::kClipList;
    list->recreate({u"Name", u"Status"}, {150, 200});
    for (const char16_t* name : {u"A001.MP4", u"A002.MP4", u"A003.MP4", u"A004.MP4"}) list->InserRow({name, u""});
    list->AddVRStatusImage(-1, Res(u"ES_VR_compatible.png"));
    list->AddVRStatusImage(13, Res(u"ES_VR_applied.png"));
    list->AddVRStatusImage(14, Res(u"ES_VR_not_applied.png"));
    list->AddFileTypeImage(1, Res(u"FileType_RAW.png"));
    list->AddFileTypeImage(2, Res(u"FileType_MP4.png"));
    list->AddFileTypeImage(4, Res(u"Status_Warning.png"));
    list->AddLensTypeImage(1, Res(u"LensType_DUAL_FISHEYE.png"));
    list->iconsShown = true;
    list->iconColumn = 1;
    list->fileTypeKeys = {4, 1, 2, 2};
    list->lensTypeKeys = {1, 1, 1};  // row 3 has none
    list->vrStatusKeys = {-1, 13, 14, 14};
    list->greyedRows = {2};
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override { window.reset(); }

  QRect Row(int row) const { return list->visualRect(list->model()->index(row, 0)); }
  void Click(Qt::MouseButton button, QPoint at, QEvent::Type type = QEvent::MouseButtonPress) {
    QMouseEvent press(type, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), button, button, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
  }
  std::vector<int> SystemSelection() const {
    std::vector<int> rows;
    for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows.push_back(i.row());
    return rows;
  }
  QImage Shot() const { return list->viewport()->grab().toImage(); }

  hlx::ui::ScopedDpi dpi{1.0};
  std::unique_ptr<QWidget> window;
  BaseListView* list = nullptr;
};

TEST_F(ListView, RowsAreTheDesignedHeight) {
  EXPECT_EQ(list->rowHeight, 21);
  EXPECT_EQ(Row(1).top(), 21);
  EXPECT_EQ(Row(1).height(), 21);
  hlx::ui::ScopedDpi larger(1.5);
  BaseListView scaled;
  EXPECT_EQ(scaled.rowHeight, 31);  // 31.5 truncated
}

TEST_F(ListView, GreyedRowsAndEmptySpaceRefuseClicks) {
  Click(Qt::LeftButton, Row(1).center());
  EXPECT_EQ(SystemSelection(), std::vector<int>{1});
  EXPECT_FALSE(list->LastClickRefused());

  Click(Qt::LeftButton, Row(2).center());
  EXPECT_EQ(SystemSelection(), std::vector<int>{1});
  EXPECT_TRUE(list->LastClickHitItem());
  EXPECT_TRUE(list->LastClickRefused());

  Click(Qt::LeftButton, QPoint(50, Row(3).bottom() + 30));
  EXPECT_EQ(SystemSelection(), std::vector<int>{1});
  EXPECT_FALSE(list->LastClickHitItem());
  EXPECT_TRUE(list->LastClickRefused());
  Click(Qt::LeftButton, Row(2).center(), QEvent::MouseButtonDblClick);
  EXPECT_EQ(SystemSelection(), std::vector<int>{1});
}

TEST_F(ListView, RightClickMakesARowTheOnlyHighlightedOne) {
  list->AddSelectedRow(0);
  list->AddSelectedRow(1);
  Click(Qt::RightButton, Row(1).center());  // already highlighted: kept
  EXPECT_EQ(list->selectedRows, (std::vector<int>{0, 1}));
  Click(Qt::RightButton, Row(3).center());
  EXPECT_EQ(list->selectedRows, std::vector<int>{3});
  Click(Qt::RightButton, Row(2).center());  // greyed: refused
  EXPECT_EQ(list->selectedRows, std::vector<int>{3});
  EXPECT_TRUE(list->LastClickRefused());
}

TEST_F(ListView, HighlightColoursFollowTheFocusAndTheCornersAreRounded) {
  list->AddSelectedRow(0);
  const QRect r = Row(0);
  // Beyond the last column the highlight runs on to the client's width.
  const QPoint inside(390, r.center().y());
  list->setFocus();
  QCoreApplication::processEvents();
  ASSERT_FALSE(list->IsInactive());
  QImage shot = Shot();
  EXPECT_EQ(shot.pixelColor(inside), QColor(105, 48, 0));
  EXPECT_EQ(shot.pixelColor(200, r.top()), QColor(245, 107, 0));
  EXPECT_EQ(shot.pixelColor(200, r.top() + 1), QColor(245, 107, 0));
  EXPECT_EQ(shot.pixelColor(1, r.center().y()), QColor(245, 107, 0));
  EXPECT_NE(shot.pixelColor(0, r.top()), QColor(245, 107, 0));  // the corner is cut
  EXPECT_EQ(shot.pixelColor(0, r.top()), QColor(64, 64, 64));

  list->clearFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(list->IsInactive());
  shot = Shot();
  EXPECT_EQ(shot.pixelColor(inside), QColor(40, 40, 40));
  EXPECT_EQ(shot.pixelColor(200, r.top()), QColor(245, 107, 0));
  // A row without highlight is the background.
  EXPECT_EQ(shot.pixelColor(390, Row(1).center().y()), QColor(64, 64, 64));
}

TEST_F(ListView, IconsFollowEachOtherWithTheWarningAndTheLensGap) {
  const QImage shot = Shot();
  // The images are vertically centred: 16 high in a row of 21, 2 down.
  const auto at = [&](int row, int x, int y) { return shot.pixelColor(x, Row(row).top() + 2 + y); };
  // Row 0: warning (16 wide) at the column's start, the status right after.
  EXPECT_EQ(at(0, 150 + 5, 4), QColor(230, 160, 0));
  EXPECT_EQ(at(0, 166 + 5, 4), QColor(60, 160, 80));
  // Row 1: file type (30), lens (30), then status.
  EXPECT_EQ(at(1, 210 + 4, 8), QColor(0, 120, 215));
  // Row 3: no lens key: a gap of 44 before the status.
  EXPECT_EQ(at(3, 150 + 30 + 44 + 8, 2), QColor(110, 110, 110));
  EXPECT_EQ(at(3, 150 + 30 + 8, 8), QColor(64, 64, 64));
}

TEST_F(ListView, TextsAreLightAndGreyedRowsGrey) {
  const QImage shot = Shot();
  const auto brightest = [&](int row) {
    int value = 0;
    const QRect r = Row(row);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = 9; x < 140; ++x) value = std::max(value, shot.pixelColor(x, y).red());
    return value;
  };
  EXPECT_GT(brightest(1), 200);
  EXPECT_LE(brightest(2), 153);
  EXPECT_GT(brightest(2), 100);
  EXPECT_EQ(list->CellText(0, 0), QStringLiteral("A001.MP4"));
}

TEST_F(ListView, OwnerOperationsOnColumnsAndRows) {
  EXPECT_EQ(list->ColumnCount(), 2);
  EXPECT_EQ(list->InsertedRowCount(), 4);
  list->setDataToColumn(1, {u"one", u"two", u"three", u"four", u"five"});
  EXPECT_EQ(list->CellText(3, 1), QStringLiteral("four"));
  EXPECT_EQ(list->RowCount(), 4);
  list->clearColumn(1);
  EXPECT_EQ(list->CellText(1, 1), QString());
  list->clearColumn(7);  // out of range: nothing
  list->setDataToColumn(7, {u"x"});
  EXPECT_FALSE(list->InserRow({}));
  EXPECT_EQ(list->InsertedRowCount(), 5);
  EXPECT_EQ(list->RowCount(), 4);
  list->InserRow({u"B001.JPG"});  // fewer texts than columns
  EXPECT_EQ(list->CellText(4, 1), QString());
  list->recreate({u"One"}, {10, 20});  // lengths differ: no column
  EXPECT_EQ(list->ColumnCount(), 0);  // counts start again on every recreate
  EXPECT_EQ(list->model()->columnCount(), 2);
  list->SetColumnColor(QColor(1, 2, 3), 0);  // beyond the count now
}

TEST_F(ListView, HeaderPaintsItsItemsAndRefusesNarrowColumns) {
  QHeaderView* header = list->header();
  const QImage shot = header->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(4, 5), QColor(64, 64, 64));  // left of the title
  EXPECT_EQ(shot.pixelColor(0, 5), QColor(38, 38, 38));
  EXPECT_EQ(shot.pixelColor(4, shot.height() - 1), QColor(38, 38, 38));
  EXPECT_EQ(shot.pixelColor(149, 5), QColor(38, 38, 38));
  // Past the second item the header is filled as its items are.
  EXPECT_EQ(shot.pixelColor(380, 5), QColor(64, 64, 64));

  // Dragging the first divider below 110 is refused: it keeps the last
  // width it was allowed.
  const int y = header->height() / 2;
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(150, y));
  QTest::mouseMove(header->viewport(), QPoint(120, y));
  QTest::mouseMove(header->viewport(), QPoint(40, y));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(40, y));
  EXPECT_EQ(header->sectionSize(0), 120);
  // The owner's own widths are not held to it.
  BaseListView narrow(window.get());
  narrow.recreate({u"A", u"B"}, {60, 70});
  EXPECT_EQ(narrow.columnWidth(0), 60);
  EXPECT_EQ(narrow.columnWidth(1), 70);
}

TEST_F(ListView, ScrollingSidewaysKeepsTwoWidths) {
  list->setGeometry(0, 0, 250, 200);
  QCoreApplication::processEvents();
  QScrollBar* bar = list->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 40);
  bar->setValue(40);
  EXPECT_EQ(list->ScrollPosition(true), 40);
  EXPECT_EQ(list->ColumnWidths(), (std::vector<int>{150, list->viewport()->width() - 150 + 40}));
}

}  // namespace
