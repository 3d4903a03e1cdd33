// The clip list pane's events: thumbnails, stabilisation statuses from the
// parameter queue and the clip list model, the stabilisation switch, the
// context menu, and the folder watcher over real inotify.
#include "app/panels/tests/ClipListTestSupport.h"

#include "app/exportui/VROptraStabHelper.h"
#include "app/shell/common/VRMessageNumbers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

TEST(ClipListEvents, ThumbnailsFindTheirListByExtension) {
  BoundPane pane;
  pane.ShowMovies(3);
  std::vector<MediaFileInfo> stills = Movies(2, 1, u"STILL_");
  stills[0].fileName = u"STILL_0000.JPEG";
  stills[1].fileName = u"STILL_0001.jpg";
  pane.lists().setStillList(stills);
  pane.lists().updateListJPEG({});
  BoundPane::Deliver();
  struct Case {
    std::u16string path;
    std::int32_t kind, index;  // -1: no entry changes
  };
  const Case cases[] = {
      {u"/clips/CLIP_0001.MP4", 0, 1},
      {u"/clips/STILL_0000.JPEG", 1, 0},
      {u"/clips/STILL_0001.jpg", 1, 1},
      {u"/clips/CLIP_0002.mov", -1, -1},
      {u"/clips/GONE.MP4", -1, -1},  // a clip that disappeared meanwhile
      {u".mp4", -1, -1},
  };
  std::int32_t value = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.path).toStdString());
    std::vector<std::int32_t> before[2];
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) before[k].push_back(pane.pane->ThumbnailState(k, i));
    pane.pane->HandleThumbnailCreated(c.path, ++value);
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) {
        const bool target = k == c.kind && i == c.index;
        EXPECT_EQ(pane.pane->ThumbnailState(k, i), target ? value : before[k][static_cast<std::size_t>(i)])
            << k << "/" << i;
      }
  }
  // The extension test ignores case; the path itself must match exactly.
  pane.pane->HandleThumbnailCreated(u"/clips/CLIP_0000.mp4", 99);
  EXPECT_EQ(pane.pane->ThumbnailState(0, 0), 0);
  pane.lists().listMP4[0].fileName = u"CLIP_0000.mp4";  // changed without a refill
  pane.pane->HandleThumbnailCreated(u"/clips/CLIP_0000.mp4", 98);
  EXPECT_EQ(pane.pane->ThumbnailState(0, 0), 98);
  // Only letters are lowered: units that differ from ".mp4" and ".krx" in
  // bit 5 alone, where no letter stands, are other extensions.
  for (const std::u16string name : {u"CLIP_0001.mp\u0014", u"CLIP_0001\u000ekrx"}) {
    pane.lists().listMP4[1].fileName = name;
    pane.lists().NotifyDataChanged(&pane.lists().listMP4);
    BoundPane::Deliver();
    pane.pane->HandleThumbnailCreated(u"/clips/" + name, 97);
    EXPECT_NE(pane.pane->ThumbnailState(0, 1), 97) << QString::fromStdU16String(name).toStdString();
  }
}

TEST(ClipListEvents, ThumbnailsInAnyOrderReachTheirOwnEntry) {
  BoundPane pane;
  pane.ShowMovies(6);
  const int orders[][6] = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 0, 5, 1, 3, 4}, {1, 1, 2, 2, 0, 5}};
  int round = 0;
  for (const auto& order : orders) {
    ++round;
    std::vector<std::int32_t> expected(6, 0);
    for (int i = 0; i < 6; ++i) expected[static_cast<std::size_t>(i)] = pane.pane->ThumbnailState(0, i);
    for (int k = 0; k < 6; ++k) {
      const int index = order[k];
      pane.pane->HandleThumbnailCreated(pane.PathOf(index), round * 100 + index);
      expected[static_cast<std::size_t>(index)] = round * 100 + index;
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pane.pane->ThumbnailState(0, i), expected[static_cast<std::size_t>(i)]) << round;
  }
  // A path outside the working folder names no entry.
  pane.pane->HandleThumbnailCreated(u"/other/CLIP_0000.MP4", 7);
  pane.pane->HandleThumbnailCreated(u"/clipsX/CLIP_0001.MP4", 7);
  EXPECT_NE(pane.pane->ThumbnailState(0, 0), 7);
  EXPECT_NE(pane.pane->ThumbnailState(0, 1), 7);
}

// The path index follows the lists through a rescan, an insert, a remove
// and a reorder of the list that is not shown: each thumbnail reaches the
// entry its clip has now, and a clip no longer listed reaches none.
TEST(ClipListEvents, ThumbnailsFollowTheListThroughRescansInsertsAndRemoves) {
  BoundPane pane;
  pane.ShowMovies(4);
  auto states = [&](std::int32_t kind, int count) {
    std::vector<std::int32_t> all;
    for (int i = 0; i < count; ++i) all.push_back(pane.pane->ThumbnailState(kind, i));
    return all;
  };
  // The clip list controller's way of changing a list: a new list and its
  // notice.
  auto setMovies = [&](std::vector<MediaFileInfo> list) {
    pane.lists().listMP4 = std::move(list);
    pane.lists().NotifyDataChanged(&pane.lists().listMP4);
    BoundPane::Deliver();
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<std::u16string> names;  // the movie list after the change
    std::vector<std::u16string> gone;   // paths no longer listed
  };
  std::vector<MediaFileInfo> takes = Movies(3, 1, u"TAKE_");
  std::vector<MediaFileInfo> inserted = takes;
  MediaFileInfo extra = Movies(1, 1, u"EXTRA_")[0];
  inserted.insert(inserted.begin() + 1, extra);
  std::vector<MediaFileInfo> removed = inserted;
  removed.erase(removed.begin());
  const Step steps[] = {
      {"rescan",
       [&] {
         pane.lists().setMovieList(takes);
         pane.lists().updateListMP4({});
         BoundPane::Deliver();
       },
       {u"TAKE_0000.MP4", u"TAKE_0001.MP4", u"TAKE_0002.MP4"}, {u"CLIP_0000.MP4", u"CLIP_0003.MP4"}},
      {"insert", [&] { setMovies(inserted); },
       {u"TAKE_0000.MP4", u"EXTRA_0000.MP4", u"TAKE_0001.MP4", u"TAKE_0002.MP4"}, {}},
      {"remove", [&] { setMovies(removed); },
       {u"EXTRA_0000.MP4", u"TAKE_0001.MP4", u"TAKE_0002.MP4"}, {u"TAKE_0000.MP4"}},
  };
  std::int32_t value = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    ASSERT_EQ(pane.lists().listMP4.size(), step.names.size());
    const int count = static_cast<int>(step.names.size());
    for (int i = 0; i < count; ++i) {
      std::vector<std::int32_t> expected = states(0, count);
      expected[static_cast<std::size_t>(i)] = ++value;
      pane.pane->HandleThumbnailCreated(u"/clips/" + step.names[static_cast<std::size_t>(i)], value);
      EXPECT_EQ(states(0, count), expected) << i;
    }
    for (const std::u16string& name : step.gone) {
      const std::vector<std::int32_t> before = states(0, count);
      pane.pane->HandleThumbnailCreated(u"/clips/" + name, ++value);
      EXPECT_EQ(states(0, count), before) << QString::fromStdU16String(name).toStdString();
    }
  }
  // The stills change order while the movies are shown: no refill, and
  // their thumbnails still reach their own entries.
  std::vector<MediaFileInfo> stills = Movies(3, 1, u"STILL_");
  for (MediaFileInfo& still : stills) still.fileName.replace(still.fileName.size() - 4, 4, u".JPG");
  pane.lists().listJPEG = stills;
  pane.lists().NotifyDataChanged(&pane.lists().listJPEG);
  BoundPane::Deliver();
  pane.pane->HandleThumbnailCreated(u"/clips/STILL_0000.JPG", 1);  // indexes the stills in this order
  std::swap(stills[0], stills[2]);
  pane.lists().listJPEG = stills;
  pane.lists().NotifyDataChanged(&pane.lists().listJPEG);
  BoundPane::Deliver();
  pane.pane->HandleThumbnailCreated(u"/clips/STILL_0000.JPG", 500);
  pane.pane->HandleThumbnailCreated(u"/clips/STILL_0002.JPG", 502);
  EXPECT_EQ(pane.pane->ThumbnailState(1, 2), 500);
  EXPECT_EQ(pane.pane->ThumbnailState(1, 0), 502);
}

// The thumbnail thread's records name the entry their clip had when its
// thumbnail was asked for. The list may have changed since: the entry at
// that index takes the result only when it is still the clip; otherwise the
// clip's path finds its entry now, and a clip no longer listed reaches none.
TEST(ClipListEvents, ThumbnailRecordsTakeTheEntryTheyNameOnlyWhileItIsStillTheirClip) {
  BoundPane pane;
  pane.ShowMovies(4);  // the records below were asked for against CLIP_0000..CLIP_0003
  std::vector<MediaFileInfo> now = Movies(4);
  now[1].fileName = u"NEW.MP4";       // inserted
  now[2].fileName = u"CLIP_0003.MP4";  // moved up from 3
  now[3].fileName = u"RENAMED.MP4";    // CLIP_0001, renamed; CLIP_0002 is gone
  pane.lists().listMP4 = now;
  pane.lists().NotifyDataChanged(&pane.lists().listMP4);
  BoundPane::Deliver();
  struct Case {
    const char* what;
    std::u16string path;
    std::int32_t listIndex;
    bool withHash;
    std::int32_t entry;  // -1: no entry changes
  };
  const Case cases[] = {
      {"its entry is where it was", u"/clips/CLIP_0000.MP4", 0, true, 0},
      {"moved: the old index names another clip", u"/clips/CLIP_0003.MP4", 3, true, 2},
      {"renamed: the old name is not listed", u"/clips/CLIP_0001.MP4", 1, true, -1},
      {"removed", u"/clips/CLIP_0002.MP4", 2, true, -1},
      {"the new name with the clip's old index", u"/clips/RENAMED.MP4", 1, true, 3},
      {"an index past the list", u"/clips/NEW.MP4", 9, true, 1},
      {"no index", u"/clips/NEW.MP4", -1, true, 1},
      {"no hash given", u"/clips/CLIP_0000.MP4", 0, false, 0},
      {"the same name in another folder", u"/other/CLIP_0000.MP4", 0, true, -1},
  };
  std::int32_t value = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int32_t> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(pane.pane->ThumbnailState(0, i));
    VRThumbnailCreatedRecord record = VRThumbnailCreatedRecord::For(c.path, static_cast<std::uint32_t>(++value), c.listIndex);
    if (!c.withHash) record.pathHash = 0;
    pane.pane->HandleThumbnailRecord(record);
    if (c.entry >= 0) expected[static_cast<std::size_t>(c.entry)] = value;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pane.pane->ThumbnailState(0, i), expected[static_cast<std::size_t>(i)]) << i;
  }
  // A new working folder with clips of the same names: a late record of the
  // old folder's clip no longer names its entry.
  pane.Notify(*pane.app, pane.app->FolderSelectPath, std::u16string(u"/card2"));
  pane.pane->HandleThumbnailRecord(VRThumbnailCreatedRecord::For(u"/clips/CLIP_0000.MP4", 700, 0));
  EXPECT_NE(pane.pane->ThumbnailState(0, 0), 700);
  pane.pane->HandleThumbnailRecord(VRThumbnailCreatedRecord::For(u"/card2/CLIP_0000.MP4", 701, 0));
  EXPECT_EQ(pane.pane->ThumbnailState(0, 0), 701);
}

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST(ClipListEvents, ThumbnailsBetweenTwoPaintsShareOneRepaintAndEveryPaintRearmsIt) {
  BoundPane pane;
  pane.ShowMovies(6);
  ASSERT_TRUE(pane.pane->CellView()->isVisible());
  PaintCounter counter;
  pane.pane->CellView()->installEventFilter(&counter);
  auto settle = [&] {
    BoundPane::Deliver();
    return std::exchange(counter.paints, 0);
  };
  settle();
  std::uint32_t key = 0;
  auto thumbnail = [&](int index) {
    pane.pane->HandleThumbnailRecord(VRThumbnailCreatedRecord::For(pane.PathOf(index), ++key, index));
  };
  // A burst is painted once, with every state it brought.
  for (int i = 0; i < 6; ++i) thumbnail(i);
  EXPECT_EQ(settle(), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pane.pane->ThumbnailState(0, i), static_cast<std::int32_t>(key) - 5 + i) << i;
  // After that paint, each later thumbnail gets a repaint of its own.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    thumbnail(round);
    EXPECT_EQ(settle(), 1);
    pane.pane->HandleThumbnailCreated(pane.PathOf(round + 1), 900 + round);
    EXPECT_EQ(settle(), 1);
  }
  // Thumbnails while the grid is hidden; the grid is painted when shown,
  // and a thumbnail after that paint is painted again.
  pane.pane->OnBnClickedListView();
  settle();
  ASSERT_FALSE(pane.pane->CellView()->isVisible());
  thumbnail(4);
  settle();
  pane.pane->OnBnClickedThumbnailView();
  EXPECT_GE(settle(), 1);
  ASSERT_TRUE(pane.pane->CellView()->isVisible());
  thumbnail(5);
  EXPECT_EQ(settle(), 1);
  pane.pane->CellView()->removeEventFilter(&counter);
}

TEST(ClipListEvents, ProgressBecomesTheStatusOfTheQueuesClip) {
  struct Case {
    std::int32_t code, value;
    bool blurOn;
    std::int32_t status;  // expected, starting from 7
  };
  const Case cases[] = {
      {2, 0, false, 1},  {2, 50, false, 7}, {2, 100, false, 13}, {3, 0, false, 13},
      {4, 0, true, 7},   {5, 0, true, 7},   {4, 0, false, -1},   {5, 0, false, -1},
      {1, 40, false, 7}, {6, 40, false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.value));
    BoundPane pane;
    pane.ShowMovies(3);
    pane.stabFile = pane.PathOf(1);
    pane.lists().listMP4[1].stabStatus = 7;
    pane.pane->ListView()->vrStatusKeys[1] = 7;
    pane.app->settingModel->BlurState = c.blurOn;
    StabParamProgressInfo info;
    info.state = c.code;
    info.progress = c.value;
    pane.pane->HandleStabParamGenerated(info);
    BoundPane::Deliver();
    EXPECT_EQ(pane.lists().listMP4[1].stabStatus, c.status);
    // The model's 36774 reaches the row's icon.
    EXPECT_EQ(pane.pane->ListView()->vrStatusKeys[1], c.status);
    EXPECT_EQ(pane.lists().listMP4[0].stabStatus, -1);
  }
}

TEST(ClipListEvents, StatusMessageOnlyInVideoModeAndInsideTheRows) {
  BoundPane pane;
  pane.ShowMovies(2);
  auto post = [&](std::int32_t index, std::int32_t status) {
    auto record = std::make_unique<VRLoadingStatusRecord>();
    record->index = index;
    record->status = status;
    pane.poster->Post(pane.pane->WindowId(), kVRMsgLoadingStatus, 0, 0, hlx::ui::Payload(std::move(record)));
    BoundPane::Deliver();
  };
  const int asked = pane.control->delegate->asked;
  post(1, 5);
  EXPECT_EQ(pane.pane->ListView()->vrStatusKeys, (std::vector<int>{-1, 5}));
  post(2, 9);
  post(-1, 9);
  EXPECT_EQ(pane.pane->ListView()->vrStatusKeys, (std::vector<int>{-1, 5}));
  EXPECT_EQ(pane.control->delegate->asked, asked + 3);  // the grid reloads each time
  pane.app->CurrentMode = kVRImageMode;
  post(0, 9);
  EXPECT_EQ(pane.pane->ListView()->vrStatusKeys, (std::vector<int>{-1, 5}));
  EXPECT_EQ(pane.control->delegate->asked, asked + 3);
}

TEST(ClipListEvents, StabilisationSwitchChangesTheClipsWithParameters) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    std::vector<int> withParams;
    bool on;
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {"only the current one has parameters", 0, {2}, true, {-1, -1, 13}},
      {"all have parameters, no mask", 0, {0, 1, 2}, true, {-1, -1, 13}},
      {"all have parameters, mask 8", kVRChangedBlur, {0, 1, 2}, true, {13, 13, 13}},
      {"only the current one, mask 8", kVRChangedBlur, {2}, true, {-1, -1, 13}},
      {"switched off", kVRChangedBlur, {0, 2}, false, {14, -1, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundPane pane;
    pane.ShowMovies(3);
    pane.lists().selection = {0, 1, 2};
    pane.lists().fileSelectedIndex = 2;
    for (int i : c.withParams) pane.withParams[pane.PathOf(i)] = true;
    pane.app->settingModel->UserChangedFlags = c.mask;
    pane.Notify(*pane.app->settingModel, pane.app->settingModel->BlurState, c.on);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pane.lists().listMP4[i].stabStatus, c.statuses[i]) << i;
  }
}

TEST(ClipListEvents, ContextEntryFollowsTheLastClick) {
  BoundPane pane;
  pane.ShowMovies(3);
  pane.Notify(pane.lists(), pane.lists().CategoryViewMode, 1);
  pane.pane->OnBnClickedListView();
  BaseListView* list = pane.pane->ListView();
  const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
  const QPoint empty(20, list->viewport()->height() - 5);
  pane.chooseEntry = true;
  struct Case {
    QPoint at;
    bool enabled;
  };
  for (const Case& c : {Case{empty, false}, Case{row, true}, Case{empty, false}}) {
    pane.log.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, c.at);
    BoundPane::Deliver();
    pane.pane->OnContextMenu();
    EXPECT_EQ(pane.menuEnabled, c.enabled);
    EXPECT_EQ(std::count(pane.log.begin(), pane.log.end(), "export"), c.enabled ? 1 : 0);
  }
  // Closing the menu without a choice runs nothing.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
  pane.chooseEntry = false;
  pane.log.clear();
  pane.pane->OnContextMenu();
  EXPECT_EQ(std::count(pane.log.begin(), pane.log.end(), "export"), 0);
}

// ---------------------------------------------------------------- the folder watcher

bool Touch(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

// Waits until `batches` has `count` entries or `ms` have passed, and a
// further 250 ms in which no other batch may come.
void WaitForBatches(BoundPane& pane, std::size_t count, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (pane.control->batches.size() < count && timer.elapsed() < ms) QTest::qWait(10);
  QTest::qWait(250);
}

bool Names(const std::vector<VRFileSystemChange>& batch, const std::u16string& needle) {
  return std::any_of(batch.begin(), batch.end(), [&](const VRFileSystemChange& c) {
    return c.firstPath.find(needle) != std::u16string::npos || c.secondPath.find(needle) != std::u16string::npos;
  });
}

TEST(ClipListWatcher, RealFolderChangesArriveAsOneBatchEach) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkpath("work") && QDir(root.path()).mkpath("sibling"));
  const QString work = root.path() + "/work";
  const QString sibling = root.path() + "/sibling";
  BoundPane pane;
  pane.Notify(*pane.app, pane.app->FolderSelectPath, work.toStdU16String());
  ASSERT_TRUE(Touch(work + "/seed.MP4"));
  WaitForBatches(pane, 1);
  pane.control->batches.clear();

  struct Step {
    const char* name;
    std::function<bool()> act;
    std::size_t batches;
    std::u16string names;
  };
  const Step steps[] = {
      {"touch", [&] { return Touch(work + "/A.MP4"); }, 1, u"A.MP4"},
      {"mv", [&] { return QFile::rename(work + "/A.MP4", work + "/B.MP4"); }, 1, u"B.MP4"},
      {"rm", [&] { return QFile::remove(work + "/B.MP4"); }, 1, u"B.MP4"},
      {"a burst", [&] { return Touch(work + "/C.MP4") && Touch(work + "/D.MP4") && QFile::remove(work + "/C.MP4"); },
       1, u"D.MP4"},
      {"sibling folder", [&] { return Touch(sibling + "/E.MP4"); }, 0, u""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    pane.control->batches.clear();
    ASSERT_TRUE(s.act());
    WaitForBatches(pane, s.batches == 0 ? 1 : s.batches, s.batches == 0 ? 400 : 3000);
    ASSERT_EQ(pane.control->batches.size(), s.batches);
    if (s.batches) {
      EXPECT_TRUE(Names(pane.control->batches.front(), s.names));
    }
  }

  // The watch moves with the working folder.
  pane.Notify(*pane.app, pane.app->FolderSelectPath, sibling.toStdU16String());
  pane.control->batches.clear();
  ASSERT_TRUE(Touch(work + "/F.MP4"));
  WaitForBatches(pane, 1, 400);
  EXPECT_TRUE(pane.control->batches.empty());
  ASSERT_TRUE(Touch(sibling + "/G.MP4"));
  WaitForBatches(pane, 1);
  ASSERT_EQ(pane.control->batches.size(), 1u);
  EXPECT_TRUE(Names(pane.control->batches.front(), u"G.MP4"));
}

}  // namespace
