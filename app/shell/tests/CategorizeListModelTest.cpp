// The clip list model: selection, shown and master lists, names and
// lookups, the rescan collections and the stabilisation status, each as a
// table of cases over a small fixture folder.
#include "app/shell/models/CategorizeListModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

using RecordList = CategorizeListModel::RecordList;

// Category 1 puts a record in the 3D master list and 3 in the 2D one, as the first test shows. The
// size matters too: the clip order compares it, so a record that should match a fixture clip has
// to keep the default of 1000.
MediaFileInfo Clip(std::u16string name, std::u16string sub = {}, std::int32_t category = 1, bool supported = true,
                   std::uint32_t size = 1000) {
  MediaFileInfo record = MediaFileInfo::MediaFileInfoFromPath(name, 0, size, sub);
  record.clipCategory = category;
  record.isSupported = supported;
  return record;
}

// Gives the relative paths in list order, so comparing two results checks order as well as
// content. Clip(u"b.MP4", u"a") reads as "a/b.MP4". Status, category and size are not compared.
std::vector<std::u16string> Names(const RecordList& list) {
  std::vector<std::u16string> names;
  for (const MediaFileInfo& record : list) names.push_back(record.GetFullPath());
  return names;
}

// Takes the list by value, so a table case stays as written and can be sorted afresh for each
// call. The order is the records' own operator<, which is what collectListed and collectUnlisted
// are given.
RecordList Sorted(RecordList list) {
  std::sort(list.begin(), list.end());
  return list;
}

constexpr hlx::ui::WindowId kPane = 41;

// poster_ is declared before app_, so it exists before the model is made and is destroyed after
// it.
class ClipList : public ::testing::Test {
 protected:
  // Some tests also call this themselves to start again from a new model, so it has to build
  // everything from scratch and not rely on what app_ held before.
  void SetUp() override {
    app_ = MakeBareAppModel();
    app_->FolderSelectPath = u"/clips";
    list().RegisterMonitorAllModel(kPane);
    list().clipListPaneWindow = kPane;
    // Movies: two 3D clips around one 2D clip, in scan order.
    const RecordList movies = {Clip(u"b.MP4", u"a"), Clip(u"flat.MP4", {}, 3), Clip(u"c.KRX")};
    // Both setters get the whole scan and each keeps its own part: a/b.MP4 and c.KRX in
    // moviesList, flat.MP4 in moviesList2D.
    list().setMovieList(movies);
    list().setMovieList2D(movies);
    const RecordList stills = {Clip(u"s1.JPG"), Clip(u"s2.JPG", {}, 3), Clip(u"s3.JPG", {}, 1, false)};
    list().setStillList(stills);
    list().setStillList2D(stills);
    // The argument can be empty because the shown list is filled from the master list, here the 3D
    // one since Is2DFormat is not set.
    list().updateListMP4({});
    list().updateListJPEG({});
    // The list updates above post messages of their own. They are dropped here so that a test
    // counts only what it causes itself.
    poster_->Clear();
  }

  CategorizeListModel& list() { return *app_->categorizeListModel; }

  ScopedPayloadPoster poster_;
  std::unique_ptr<AppModel> app_;
};

TEST_F(ClipList, MasterListsSplitByCategoryAndTheShownListsFollowIs2DFormat) {
  EXPECT_EQ(Names(list().moviesList), (std::vector<std::u16string>{u"a/b.MP4", u"c.KRX"}));
  EXPECT_EQ(Names(list().moviesList2D), std::vector<std::u16string>{u"flat.MP4"});
  // s3.JPG is unsupported and still belongs to the master list; the split goes by category alone.
  EXPECT_EQ(Names(list().stillsList), (std::vector<std::u16string>{u"s1.JPG", u"s3.JPG"}));
  EXPECT_EQ(Names(list().listMP4), Names(list().moviesList));

  list().Is2DFormat = true;
  // Whatever list it is given, the shown list becomes the 2D master list.
  list().updateListMP4({Clip(u"other.MP4"), Clip(u"more.MP4", {}, 3)});
  list().updateListJPEG({});
  EXPECT_EQ(Names(list().listMP4), std::vector<std::u16string>{u"flat.MP4"});
  EXPECT_EQ(Names(list().listJPEG), std::vector<std::u16string>{u"s2.JPG"});
  // One message for each update, movies before stills. Setting Is2DFormat posts nothing by itself.
  EXPECT_EQ(poster_->Messages(), (std::vector<std::uint32_t>{36769, 36770}));
  EXPECT_EQ(Names(list().getMovieList2D()), std::vector<std::u16string>{u"flat.MP4"});
}

// The script runs on a new model and the remaining fields are the state expected after it. last
// and lowest are the two answers of getFileSelectedIndex, for false and true, and both are -1 when
// the selection is empty.
struct SelectionCase {
  const char* name;
  std::function<void(CategorizeListModel&)> script;
  std::vector<std::int32_t> selection;
  std::int32_t last;
  std::int32_t lowest;
  std::int32_t fileSelectedIndex;
  std::vector<std::uint32_t> posts;
  std::vector<std::int32_t> previous;
};

const SelectionCase kSelectionCases[] = {
    {"5, 2, 9 then removing 9",
     [](CategorizeListModel& m) {
       // The selection keeps the order of adding and is not sorted. After 5, 2, 9 the last is 9
       // and the lowest 2; without 9 the list is {5, 2}, so both answers are 2.
       for (int i : {5, 2, 9}) m.addFileSelectedIndex(i);
       EXPECT_EQ(m.getFileSelectedIndex(false), 9);
       EXPECT_EQ(m.getFileSelectedIndex(true), 2);
       m.removeFileSelectedIndex(9);
     },
     {5, 2}, 2, 2, -1, {}, {}},
    {"a duplicate is kept and one removal takes both",
     [](CategorizeListModel& m) {
       m.addFileSelectedIndex(1);
       m.addFileSelectedIndex(0);
       m.addFileSelectedIndex(1);
       EXPECT_EQ(m.selection, (std::vector<std::int32_t>{1, 0, 1}));
       m.removeFileSelectedIndex(1);
     },
     {0}, 0, 0, -1, {}, {}},
    {"the last removal clears the shown index and notifies once",
     [](CategorizeListModel& m) {
       // Setting index 1 posts once, and removing the only selected entry resets the shown index
       // to -1 and posts again. Adding 0 does not touch the shown index, so the second removal
       // finds -1 already there.
       m.setFileSelectedIndex(1);
       m.addFileSelectedIndex(1);
       m.removeFileSelectedIndex(1);
       m.addFileSelectedIndex(0);
       m.removeFileSelectedIndex(0);  // already -1: no second notification
     },
     {}, -1, -1, -1, {36771, 36771}, {}},
    {"setting the same index again notifies nothing",
     [](CategorizeListModel& m) {
       m.setFileSelectedIndex(2);
       m.setFileSelectedIndex(2);
     },
     {}, -1, -1, 2, {36771}, {}},
    {"clearing keeps the selection as the previous one and the shown index",
     [](CategorizeListModel& m) {
       // The single expected post comes from this line. Clearing moves {0, 1} to previousSelection
       // and leaves the shown index at 2, so it has nothing to notify.
       m.setFileSelectedIndex(2);
       m.addFileSelectedIndex(0);
       m.addFileSelectedIndex(1);
       m.clearFileSelectedIndex();
       EXPECT_TRUE(m.selectedNames.empty());
     },
     {}, -1, -1, 2, {36771}, {0, 1}},
    {"removing an index that is not selected keeps the rest",
     [](CategorizeListModel& m) {
       m.addFileSelectedIndex(1);
       m.removeFileSelectedIndex(4);
     },
     {1}, 1, 1, -1, {}, {}},
};

TEST_F(ClipList, Selection) {
  for (const SelectionCase& c : kSelectionCases) {
    SCOPED_TRACE(c.name);
    // A new model for each case keeps the cases independent of their order in the table, and the
    // poster is emptied with it.
    SetUp();
    c.script(list());
    EXPECT_EQ(list().selection, c.selection);
    EXPECT_EQ(list().getFileSelectedIndex(false), c.last);
    EXPECT_EQ(list().getFileSelectedIndex(true), c.lowest);
    // The shown index is separate from the selection: three calls of addFileSelectedIndex in the
    // first case leave it at -1.
    EXPECT_EQ(list().fileSelectedIndex, c.fileSelectedIndex);
    EXPECT_EQ(poster_->Messages(), c.posts);
    EXPECT_EQ(list().previousSelection, c.previous);
  }
}

TEST_F(ClipList, SelectedNamesFollowTheSelectionInTheWorkingModesList) {
  list().addFileSelectedIndex(1);
  list().addFileSelectedIndex(0);
  list().addFileSelectedIndex(7);  // outside the list: an empty name
  EXPECT_EQ(list().selectedNames, (std::vector<std::u16string>{u"c.KRX", u"a/b.MP4", u""}));
  app_->CurrentMode = kVRImageMode;
  list().addFileSelectedIndex(0);
  // All names are rebuilt at each add, not just the new one. The selection is now {1, 0, 7, 0}, so
  // the indices chosen among the movies are read again in the stills list, where 7 is still
  // outside.
  EXPECT_EQ(list().selectedNames, (std::vector<std::u16string>{u"s3.JPG", u"s1.JPG", u"", u"s1.JPG"}));

  // The target starts longer than the source to show that it is replaced and shrinks from four
  // entries to two.
  CategorizeListModel::IndexList target = {9, 9, 9, 9};
  CategorizeListModel::assignSelectedList(target, {3, 1});
  EXPECT_EQ(target, (CategorizeListModel::IndexList{3, 1}));
}

// The full name is the folder, one "/" and the relative name, with no tidying. A folder that ends
// in "/" therefore gives a double slash, and an empty folder gives "/c.KRX".
struct NameCase {
  const char* folder;
  std::int32_t kind;
  std::int32_t index;
  const char16_t* fileName;
  const char16_t* fullName;
};

const NameCase kNameCases[] = {
    {"/clips", 0, 0, u"a/b.MP4", u"/clips/a/b.MP4"},
    {"/clips/", 0, 0, u"a/b.MP4", u"/clips//a/b.MP4"},
    {"/clips", 0, 1, u"c.KRX", u"/clips/c.KRX"},
    {"/clips", 1, 1, u"s3.JPG", u"/clips/s3.JPG"},
    {"/clips", 0, 2, u"", u""},   // past the end
    {"/clips", 0, -1, u"", u""},
    {"/clips", 2, 0, u"", u""},   // no such kind
    {"", 0, 1, u"c.KRX", u"/c.KRX"},
};

TEST_F(ClipList, NamesAndLookups) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::string(c.folder) + " kind " + std::to_string(c.kind) + " index " + std::to_string(c.index));
    // Widens the folder char by char, which is correct only because the folders in the table are
    // plain ASCII.
    app_->FolderSelectPath = std::u16string(c.folder, c.folder + std::char_traits<char>::length(c.folder));
    EXPECT_EQ(list().getFileName(c.kind, c.index), c.fileName);
    EXPECT_EQ(list().getFullFileName(c.kind, c.index), c.fullName);
    const std::u16string full = c.fullName;
    // Rows without a name have no index to look up again, so the way back is checked only for real
    // entries.
    if (!full.empty()) {
      EXPECT_EQ(list().findFullFileName(full, c.kind), c.index);
    }
  }
  app_->FolderSelectPath = u"/clips/";
  EXPECT_EQ(list().findFullFileName(u"/clips/a/b.MP4", 0), -1) << "compared in the form the folder gives";
  // The path is spelled as this folder gives it, so it is the kind alone that makes the lookup
  // fail.
  EXPECT_EQ(list().findFullFileName(u"/clips//a/b.MP4", 2), -1);
  EXPECT_EQ(list().findFullFileName(u"/clips//A/b.MP4", 0), -1) << "case-sensitive";

  // A record by kind and index: kind 0 the movies, any other the stills.
  EXPECT_EQ(list().getMediaFileInfo(0, 1).fileName, u"c.KRX");
  // Unlike getFileName, which answers kind 2 with an empty name, this lookup takes an unknown kind
  // as stills.
  EXPECT_EQ(list().getMediaFileInfo(5, 1).fileName, u"s3.JPG");
  EXPECT_TRUE(list().getMediaFileInfo(0, 2).fileName.empty());

  // By relative name in the working mode's list.
  EXPECT_EQ(list().findFileName(u"a/b.MP4"), 0);
  EXPECT_EQ(list().findFileName(u"s3.JPG"), -1);
  app_->CurrentMode = kVRImageMode;
  EXPECT_EQ(list().findFileName(u"s3.JPG"), 1);
  app_->CurrentMode = 2;
  // The image mode found this name just above, so -1 shows that mode 2 does not search the stills.
  EXPECT_EQ(list().findFileName(u"s3.JPG"), -1);
}

struct CollectCase {
  const char* name;
  bool stills;
  RecordList given;  // put in clip order before the call, except for collectNotPending
  std::vector<std::u16string> listed;
  std::vector<std::u16string> unlisted;
};

TEST_F(ClipList, RescanCollections) {
  // The expected names are the model's own records, 2D before 3D; new.MP4 is not in the model and
  // turns up in neither result. In the third case C.krx matches c.KRX with the same size of 1000,
  // while A/B.mp4 with 999 does not match a/b.MP4, which is then unlisted.
  const CollectCase cases[] = {
      {"movies: one still there, one gone, one new",
       false,
       {Clip(u"c.KRX"), Clip(u"new.MP4"), Clip(u"flat.MP4", {}, 3)},
       {u"flat.MP4", u"c.KRX"},
       {u"a/b.MP4"}},
      {"stills: an unsupported clip is never collected as unlisted",
       true,
       {Clip(u"s2.JPG", {}, 3)},
       {u"s2.JPG"},
       {u"s1.JPG"}},
      {"the clip order compares names ignoring case but not sizes",
       false,
       {Clip(u"C.krx"), Clip(u"B.mp4", u"A", 1, true, 999)},
       {u"c.KRX"},
       {u"flat.MP4", u"a/b.MP4"}},
      {"nothing on disk", false, {}, {}, {u"flat.MP4", u"a/b.MP4", u"c.KRX"}},
  };
  for (const CollectCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordList listed = {Clip(u"kept.MP4")};
    list().collectListed(Sorted(c.given), listed, c.stills);
    std::vector<std::u16string> expected = {u"kept.MP4"};
    expected.insert(expected.end(), c.listed.begin(), c.listed.end());
    EXPECT_EQ(Names(listed), expected) << "appended after what the output held";
    RecordList unlisted;
    list().collectUnlisted(Sorted(c.given), unlisted, c.stills);
    EXPECT_EQ(Names(unlisted), c.unlisted);
  }

  list().addPendingMP4({Clip(u"p2.MP4"), Clip(u"p1.MP4")});
  list().addPendingMP4({Clip(u"p3.MP4")});
  // Two calls have left p2, p1, p3 in the order of adding. The pending list is put in clip order
  // before collectNotPending compares against it.
  list().pendingMovies = Sorted(list().pendingMovies);
  list().addPendingJPEG({Clip(u"p1.MP4")});
  RecordList rest;
  // The first argument may be in any order and the result keeps it. P1.mp4 drops out because case
  // is ignored, and p3.MP4 because the second add appended to the first.
  list().collectNotPending({Clip(u"x.MP4"), Clip(u"P1.mp4"), Clip(u"p3.MP4"), Clip(u"w.MP4")}, rest, false);
  EXPECT_EQ(Names(rest), (std::vector<std::u16string>{u"x.MP4", u"w.MP4"}));
  rest.clear();
  // p1.MP4 is pending in both lists but p2.MP4 only among the movies, so p2.MP4 remains only if
  // the stills' list is the one consulted.
  list().collectNotPending({Clip(u"p1.MP4"), Clip(u"p2.MP4")}, rest, true);
  EXPECT_EQ(Names(rest), std::vector<std::u16string>{u"p2.MP4"}) << "the stills' pending list";
  list().clearPending();
  EXPECT_TRUE(list().pendingMovies.empty());
  EXPECT_TRUE(list().pendingStills.empty());
}

// Index 1 is c.KRX in the shown and the master list alike, so both expected values concern the
// same clip. A clip starts with status 0, which is why posting 0 is no change.
struct StatusCase {
  const char* name;
  bool is2D;
  const char16_t* path;
  std::int32_t value;
  std::vector<VRLoadingStatusRecord> posted;
  std::int32_t shownStatus;   // of listMP4[1]
  std::int32_t masterStatus;  // of moviesList[1]
};

TEST_F(ClipList, StabilisationStatusPostsOnlyOnChangeWithTheShownIndex) {
  const StatusCase cases[] = {
      {"a change in the shown list", false, u"/clips/c.KRX", 7, {{1, 7}}, 7, 7},
      {"the same value posts nothing", false, u"/clips/c.KRX", 0, {}, 0, 0},
      {"another folder's path changes nothing", false, u"/other/c.KRX", 7, {}, 0, 0},
      {"while the 2D variant is shown only the master list changes", true, u"/clips/c.KRX", 7, {}, 0, 7},
      {"a cancelled run", false, u"/clips/c.KRX", -1, {{1, -1}}, -1, -1},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Only the flag changes and updateListMP4 is not called. c.KRX is still in listMP4, so its
    // unchanged status shows that the flag decides, not the content of the list.
    if (c.is2D) list().Is2DFormat = true;  // the shown list keeps its 3D entries here
    list().setStabStatus(c.path, c.value);
    std::vector<VRLoadingStatusRecord> posted;
    for (const PostedMessage& post : poster_->Posts()) {
      EXPECT_EQ(post.message, 36774u);
      EXPECT_EQ(post.target, kPane);
      EXPECT_EQ(post.wParam, 0u);
      EXPECT_EQ(post.lParam, 0u);
      const auto* record = post.payload->Get<VRLoadingStatusRecord>();
      ASSERT_NE(record, nullptr) << "the record travels with the message";
      // The record is copied because the next SetUp clears the poster that holds the payload.
      posted.push_back(*record);
    }
    // The loop below indexes both vectors with one counter, so the test must stop here if the
    // sizes differ.
    ASSERT_EQ(posted.size(), c.posted.size());
    for (std::size_t i = 0; i < posted.size(); ++i) {
      EXPECT_EQ(posted[i].index, c.posted[i].index);
      EXPECT_EQ(posted[i].status, c.posted[i].status);
    }
    EXPECT_EQ(list().listMP4[1].stabStatus, c.shownStatus);
    EXPECT_EQ(list().moviesList[1].stabStatus, c.masterStatus);
  }

  // A second posting of the same value is no change.
  SetUp();
  list().setStabStatus(u"/clips/c.KRX", 3);
  list().setStabStatus(u"/clips/c.KRX", 3);
  EXPECT_EQ(poster_->Posts().size(), 1u);

  // Without the pane the message goes to no window and is lost with its record.
  SetUp();
  list().clipListPaneWindow = hlx::ui::kNoWindow;
  list().setStabStatus(u"/clips/a/b.MP4", 2);
  EXPECT_TRUE(poster_->Posts().empty());
  // One refusal, although shown and master list both take the value: only the change in the shown
  // list sends a message. The new status is stored even though the message is lost.
  EXPECT_EQ(poster_->Refused(), 1);
  EXPECT_EQ(list().listMP4[0].stabStatus, 2);
}

// The same path stands twice, and the first entry already has status 5. The update must not stop
// there: it sets the second entry and posts once, with that entry's position, 1.
TEST_F(ClipList, AStatusUpdateGoesOnPastAnEntryThatAlreadyHasTheValue) {
  RecordList twice = {Clip(u"d.MP4"), Clip(u"d.MP4")};
  twice[0].stabStatus = 5;
  CategorizeListModel::SetStabStatusInList(u"/f", u"/f/d.MP4", 5, twice, true, kPane);
  EXPECT_EQ(twice[1].stabStatus, 5);
  ASSERT_EQ(poster_->Posts().size(), 1u);
  EXPECT_EQ(poster_->Posts()[0].payload->Get<VRLoadingStatusRecord>()->index, 1);
}

}  // namespace
