// The metadata pane over the real models and application controller: the
// names by working mode, the values row by row, the survey counters of a
// clip record as one table (and through the pane, only while the survey
// is on), the value column's widths in wide and narrow panes, and the
// widths a drag of a header divider leaves.
#include "app/panels/VRMetaDataPanel.h"
#include "app/panels/tests/HeaderMetaTestSupport.h"
#include "app/ui/BaseListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct BoundPane : ShellFixture {
  explicit BoundPane(int width = 500, int height = 700, double scale = 1.0) : ShellFixture(scale) {
    pane = std::make_unique<VRMetaDataPanel>();
    pane->resize(width, height);
    pane->show();
    pane->BindModels(control.get());
    Deliver();
  }
  ~BoundPane() { pane.reset(); }
  BaseListView& list() { return *pane->List(); }
  std::vector<std::u16string> Column(int column) {
    std::vector<std::u16string> texts;
    for (int row = 0; row < list().RowCount(); ++row) texts.push_back(list().CellText(row, column).toStdU16String());
    return texts;
  }
  void Values(std::vector<std::u16string> values) {
    Notify(*app->metaDataModel, app->metaDataModel->metaDataOrdered, std::move(values));
  }
  std::unique_ptr<VRMetaDataPanel> pane;
};

std::vector<std::u16string> Numbered(int count) {
  std::vector<std::u16string> values;
  for (int i = 0; i < count; ++i) values.push_back(u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
  return values;
}

TEST(MetaDataPanel, NamesFollowTheWorkingMode) {
  BoundPane p;
  ASSERT_EQ(p.list().ColumnCount(), 2);
  EXPECT_EQ(p.list().model()->headerData(0, Qt::Horizontal).toString().toStdU16String(), LoadResString(9088));
  EXPECT_EQ(p.list().model()->headerData(1, Qt::Horizontal).toString().toStdU16String(), LoadResString(9089));
  struct Case {
    std::int32_t mode;
    int rows;
  };
  for (const Case c : {Case{kVRVideoMode, 22}, Case{kVRImageMode, 9}, Case{7, 0}, Case{kVRVideoMode, 22}}) {
    SCOPED_TRACE(c.mode);
    p.Notify(*p.app, p.app->CurrentMode, c.mode);
    std::vector<std::u16string> names;
    p.app->metaDataModel->getListPropertyName(c.mode, names);
    EXPECT_EQ(p.list().RowCount(), c.rows);
    EXPECT_EQ(p.Column(0), names);
    EXPECT_EQ(p.Column(1), std::vector<std::u16string>(c.rows));
    if (c.rows > 0) {
      EXPECT_FALSE(names.front().empty());
    }
  }
}

TEST(MetaDataPanel, ValuesFillTheRowsThatExistAndASelectionClearEmptiesThem) {
  BoundPane p;
  p.Notify(*p.app, p.app->CurrentMode, kVRImageMode);
  ASSERT_EQ(p.list().RowCount(), 9);
  struct Case {
    int values;
  };
  for (const Case c : {Case{3}, Case{9}, Case{14}, Case{0}}) {
    SCOPED_TRACE(c.values);
    const std::vector<std::u16string> values = Numbered(c.values);
    p.Values(values);
    EXPECT_EQ(p.list().RowCount(), 9);
    for (int row = 0; row < 9; ++row)
      EXPECT_EQ(p.list().CellText(row, 1).toStdU16String(), row < c.values ? values[row] : u"") << row;
  }
  p.Values(Numbered(9));
  std::vector<std::u16string> names = p.Column(0);
  p.lists().setFileSelectedIndex(3);
  p.lists().setFileSelectedIndex(-1);
  ShellFixture::Deliver();
  EXPECT_EQ(p.Column(1), std::vector<std::u16string>(9));
  EXPECT_EQ(p.Column(0), names);
  // The main frame's refresh does the same.
  p.Values(Numbered(9));
  p.pane->ResetMetaDataList();
  EXPECT_EQ(p.Column(1), std::vector<std::u16string>(9));
}

using Counter = std::int32_t CollectionModel::*;

struct SurveyCase {
  const char* name;
  std::u16string country;
  bool videoMode;
  std::map<std::uint32_t, std::u16string> entries;
  bool log;
  std::vector<Counter> counted;
};

const Counter kAllCounters[] = {&CollectionModel::KrxNum,
                                &CollectionModel::H264Num,
                                &CollectionModel::HevcNum,
                                &CollectionModel::M_MostYUV420_8bitNum,
                                &CollectionModel::M_MostYUV422_10bitNum,
                                &CollectionModel::M_MostYUV420_10bitNum,
                                &CollectionModel::M_MostYUV422_8bitNum,
                                &CollectionModel::M_LogOnNum};

// The four-character codes as the information manager writes them.
const std::u16string kRaw = u"1364345175";   // "QRAW"
const std::u16string kAvc = u"1635148593";   // "avc1"
const std::u16string kHevc = u"1752589105";  // "hvc1"

TEST(MetaDataPanel, SurveyCountersOfAClipRecord) {
  const SurveyCase cases[] = {
      {"raw codec", u"JP", true, {{0x81000001, kRaw}}, false, {&CollectionModel::KrxNum}},
      {"H.264", u"US", true, {{0x81000001, kAvc}}, false, {&CollectionModel::H264Num}},
      {"HEVC", u"", true, {{0x81000001, kHevc}}, false, {&CollectionModel::HevcNum}},
      {"codec in image mode", u"US", false, {{0x81000001, kHevc}}, false, {}},
      {"China counts nothing", u"CN", true,
       {{0x81000001, kHevc}, {1, u"/c/A.MP4"}, {0x81000006, u"1"}}, true, {}},
      {"China's code in lower case counts", u"cn", true, {{0x81000001, kHevc}}, true,
       {&CollectionModel::HevcNum, &CollectionModel::M_LogOnNum}},
      {"4:2:0 8-bit", u"DE", true, {{1, u"/c/A001.MP4"}, {0x81000006, u"1"}}, false,
       {&CollectionModel::M_MostYUV420_8bitNum}},
      {"4:2:2 10-bit, any case of the extension", u"DE", false, {{1, u"/c/A001.mP4"}, {0x81000006, u"2"}}, false,
       {&CollectionModel::M_MostYUV422_10bitNum}},
      {"4:2:0 10-bit", u"DE", true, {{1, u"/c/A001.mp4"}, {0x81000006, u"3"}}, false,
       {&CollectionModel::M_MostYUV420_10bitNum}},
      {"4:2:2 8-bit", u"DE", true, {{1, u"/c/A001.mp4"}, {0x81000006, u"4"}}, false,
       {&CollectionModel::M_MostYUV422_8bitNum}},
      {"sampling of a file that is no MP4", u"DE", true, {{1, u"/c/A001.KRX"}, {0x81000006, u"1"}}, false, {}},
      {"unknown sampling", u"DE", true, {{1, u"/c/A001.mp4"}, {0x81000006, u"5"}}, false, {}},
      {"sampling without a path", u"DE", true, {{0x81000006, u"1"}}, false, {}},
      {"path without sampling", u"DE", true, {{1, u"/c/A001.mp4"}}, false, {}},
      {"entries that are no numbers", u"DE", true,
       {{0x81000001, u"hvc1"}, {1, u"/c/A001.mp4"}, {0x81000006, u" 1"}}, false, {}},
      {"no entries, log clip", u"DE", true, {}, true, {&CollectionModel::M_LogOnNum}},
  };
  for (const SurveyCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppModel app;
    MediaFileInfo clip;
    clip.propertyMap = c.entries;
    clip.isLogClip = c.log;
    VRCountClipForSurvey(clip, c.videoMode, c.country, *app.collectionModel);
    for (const Counter counter : kAllCounters) {
      const bool expected = std::find(c.counted.begin(), c.counted.end(), counter) != c.counted.end();
      EXPECT_EQ((*app.collectionModel).*counter, expected ? 1 : 0);
    }
  }
}

TEST(MetaDataPanel, ArrivingMetadataCountsTheSelectedClipOnlyWhileTheSurveyIsOn) {
  BoundPane p;
  p.Notify(*p.app, p.app->CurrentMode, kVRVideoMode);
  MediaFileInfo& clip = p.SelectClip(u"A001.MP4");
  clip.propertyMap = {{0x81000001, kHevc}, {1, u"/c/A001.MP4"}, {0x81000006, u"3"}};
  p.Values(Numbered(22));
  EXPECT_EQ(p.counters().HevcNum, 1);
  EXPECT_EQ(p.counters().M_MostYUV420_10bitNum, 1);

  p.SetSurvey(true);
  p.Values(Numbered(22));
  p.control->usageSurveyController.reset();
  p.Values(Numbered(22));
  EXPECT_EQ(p.counters().HevcNum, 1);

  p.SetSurvey(false);
  p.app->settings.SurveyCountry = u"CN";
  p.Values(Numbered(22));
  EXPECT_EQ(p.counters().HevcNum, 1);
  // Nothing selected: an empty record counts nothing either.
  p.app->settings.SurveyCountry = u"FR";
  p.lists().fileSelectedIndex = -1;
  p.Values(Numbered(22));
  EXPECT_EQ(p.counters().HevcNum, 1);
  EXPECT_EQ(p.counters().M_MostYUV420_10bitNum, 1);
}

TEST(MetaDataPanel, ValueColumnWidthsInWideAndNarrowPanes) {
  struct Case {
    const char* name;
    int paneWidth;
    int paneHeight;
    int clipListWidth;
    int valueColumnAfterNames;
  };
  const Case cases[] = {
      // 22 rows fit in 700 pixels: the clip list's width less the names.
      {"tall pane", 500, 700, 300, 300 - 175},
      // They do not in 200: a scroll bar's share less.
      {"short pane", 500, 200, 300, 300 - 175 - 18},
      // A clip list narrower than the names: no negative width.
      {"narrow clip list", 500, 700, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundPane p(c.paneWidth, c.paneHeight);
    p.app->settings.CategorizeListPaneWidth = c.clipListWidth;
    p.Notify(*p.app, p.app->CurrentMode, kVRVideoMode);
    EXPECT_EQ(p.list().columnWidth(0), 175);
    EXPECT_EQ(p.list().columnWidth(1), c.valueColumnAfterNames);
    // Values: the stored table is the pane less the names and 10 (20 with a
    // scroll bar) pixels; the value column reaches at least the list's edge.
    p.Values(Numbered(22));
    const bool scrolls = c.paneHeight < 300;
    EXPECT_EQ(p.list().ColumnWidths(), (std::vector<int>{175, c.paneWidth - 175 - (scrolls ? 20 : 10)}));
    EXPECT_GE(p.list().columnWidth(0) + p.list().columnWidth(1), c.paneWidth - (scrolls ? 40 : 0));
  }
  // A pane narrower than its name column keeps every width at 0 or more.
  BoundPane narrow(120, 400);
  narrow.Notify(*narrow.app, narrow.app->CurrentMode, kVRImageMode);
  narrow.Values(Numbered(9));
  ASSERT_EQ(narrow.list().ColumnWidths().size(), 2u);
  EXPECT_EQ(narrow.list().ColumnWidths()[1], 0);
  EXPECT_GE(narrow.list().columnWidth(1), 0);
}

// A drag of the divider at the right end of a column, by `dx` pixels, as
// the mouse does it on the list's header.
void DragDivider(QHeaderView& header, int column, int dx) {
  QWidget* target = header.viewport();
  const int x = header.sectionViewportPosition(column) + header.sectionSize(column) - 1;
  const QPointF from(x, header.height() / 2);
  const QPointF to(x + dx, header.height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  for (int step = 1; step <= 4; ++step) {
    const QPointF at = from + (to - from) * step / 4.0;
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST(MetaDataPanel, DraggedDividersStoreTheirWidthsUnlessTheyReachThePaneWidth) {
  BoundPane p(500, 700);
  p.Notify(*p.app, p.app->CurrentMode, kVRImageMode);
  p.Values(Numbered(9));
  QHeaderView& header = *p.list().header();
  const std::vector<int> before = p.list().ColumnWidths();

  // A width set by the program, not by a drag, changes nothing.
  p.list().setColumnWidth(1, 200);
  EXPECT_FALSE(p.pane->IsHeaderTracked());
  EXPECT_EQ(p.list().ColumnWidths(), before);

  // Narrower value column: the two dragged widths are stored.
  DragDivider(header, 1, -50);
  EXPECT_TRUE(p.pane->IsHeaderTracked());
  EXPECT_EQ(header.sectionSize(1), 150);
  EXPECT_EQ(p.list().ColumnWidths(), (std::vector<int>{175, 150}));

  // Wider name column past the pane: the values get the rest less 20.
  DragDivider(header, 0, 225);
  EXPECT_EQ(header.sectionSize(0), 400);
  EXPECT_EQ(p.list().ColumnWidths(), (std::vector<int>{400, 500 - 400 - 20}));

  // A resize of the pane settles the widths and ends the drag state.
  p.pane->resize(520, 700);
  ShellFixture::Deliver();
  EXPECT_FALSE(p.pane->IsHeaderTracked());
  EXPECT_EQ(p.list().ColumnWidths(), (std::vector<int>{400, 520 - 400 - 10}));
}

TEST(MetaDataPanel, LayoutAtTheScreenFactors) {
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    BoundPane p(400, 500, scale);
    const int bar = static_cast<int>(40 * scale + 0.5);
    EXPECT_EQ(p.pane->TitleBar()->geometry(), QRect(0, 0, 400, bar));
    EXPECT_EQ(p.list().geometry(), QRect(0, bar, 400, 500 - bar));
    EXPECT_EQ(p.pane->Title()->geometry(), QRect(static_cast<int>(9 * scale + 0.5), 0, 400, bar));
    EXPECT_EQ(p.pane->Title()->text().toStdU16String(), LoadResString(9301));
    EXPECT_EQ(p.list().mode, BaseListView::kLabelValue);
    EXPECT_EQ(p.control->metaDataController->view, p.pane.get());
  }
  ShellFixture f;
  std::unique_ptr<QWidget> made(VRMakeMetaDataPanel(VRPaneContext{f.control.get(), nullptr}));
  auto* pane = dynamic_cast<VRMetaDataPanel*>(made.get());
  ASSERT_NE(pane, nullptr);
  EXPECT_NE(dynamic_cast<VRMetaDataPaneIF*>(made.get()), nullptr);
  EXPECT_EQ(pane->List()->ColumnCount(), 2);
}

}  // namespace
