// The folder watcher on a temporary tree: inotify records decoded into the
// shell's change events (renames by cookie, folders apart, overflow as an
// update), new folders watched at once, the mount table compared, and the
// batching on the GUI thread: one callback 100 ms after the last change,
// identical changes once.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/fs/FolderChangeWatcher.h"
#include "app/clips/VRFileSystemWatcher.h"
#include "app/clips/tests/ClipsTestSupport.h"

using namespace hlx::fs;

namespace {

using clips_test::TempFolder;
using clips_test::Wide;

// The stream is a temporary, so the file is written and closed when the call returns.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// One inotify record as the kernel writes it: the name NUL-padded to a
// multiple of 4.
void AppendRecord(std::vector<unsigned char>& buffer, int wd, std::uint32_t mask, std::uint32_t cookie,
                  const std::string& name) {
  inotify_event header{};
  header.wd = wd;
  header.mask = mask;
  header.cookie = cookie;
  // The length counts the name, its ending NUL and the padding: OLD.MP4 has 7 characters, so (7 +
  // 1 + 3) / 4 * 4 = 8. A record without a name has length 0 and ends with its header.
  header.len = name.empty() ? 0 : static_cast<std::uint32_t>((name.size() + 1 + 3) / 4 * 4);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
  buffer.insert(buffer.end(), bytes, bytes + sizeof header);
  std::vector<unsigned char> padded(header.len, 0);
  if (!name.empty()) std::memcpy(padded.data(), name.data(), name.size());
  buffer.insert(buffer.end(), padded.begin(), padded.end());
}

// A small tree is watched before each test begins, so that only the test's own changes are
// reported. The watcher is the last member and is therefore destroyed first, before the folders it
// watches.
struct CoreTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(watcher.IsOpen());
    std::filesystem::create_directories(tree / "DCIM/100");
    ASSERT_TRUE(watcher.WatchTree(tree.path()));
  }
  TempFolder tree;
  TempFolder other;
  FolderChangeWatcher watcher;
};

TEST_F(CoreTest, WatchesEveryFolderOfTheTree) {
  auto folders = watcher.WatchedFolders();
  // Sorted because the order in which the folders are listed is not part of what is tested.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{tree.path(), tree / "DCIM", tree / "DCIM/100"}));
  EXPECT_FALSE(watcher.WatchTree(tree / "missing"));
  // A failed call also gives up the tree watched before it; the watcher does not fall back to the
  // old one.
  EXPECT_TRUE(watcher.WatchedFolders().empty());
}

TEST_F(CoreTest, FilesCreatedDeletedAndRenamed) {
  Touch(tree / "A001.MP4");
  Touch(tree / "DCIM/100/A002.MP4");
  std::filesystem::rename(tree / "A001.MP4", tree / "B001.MP4");
  std::filesystem::remove(tree / "DCIM/100/A002.MP4");
  // One read returns all that has happened since the last one, in order and across folders. The
  // two halves of the rename are joined into one entry, and the writing and closing done by Touch
  // add none.
  EXPECT_EQ(watcher.ReadChanges(), (std::vector<FolderChange>{
                                       {kFolderChangeCreate, tree / "A001.MP4", ""},
                                       {kFolderChangeCreate, tree / "DCIM/100/A002.MP4", ""},
                                       {kFolderChangeRenameItem, tree / "A001.MP4", tree / "B001.MP4"},
                                       {kFolderChangeDelete, tree / "DCIM/100/A002.MP4", ""},
                                   }));
  // Changes are handed out once, so a second read finds nothing.
  EXPECT_TRUE(watcher.ReadChanges().empty());
}

TEST_F(CoreTest, MovesAcrossTheTreeEdgeAreCreationsAndDeletions) {
  ASSERT_TRUE(other.ok());
  Touch(other / "IN.MP4");
  Touch(tree / "OUT.MP4");
  // The other folder is not watched, so the kernel tells only one half of each move. An arrival
  // without its departure becomes a creation, and a departure without its arrival a deletion.
  std::filesystem::rename(other / "IN.MP4", tree / "IN.MP4");
  std::filesystem::rename(tree / "OUT.MP4", other / "OUT.MP4");
  EXPECT_EQ(watcher.ReadChanges(), (std::vector<FolderChange>{
                                       {kFolderChangeCreate, tree / "OUT.MP4", ""},
                                       {kFolderChangeCreate, tree / "IN.MP4", ""},
                                       {kFolderChangeDelete, tree / "OUT.MP4", ""},
                                   }));
}

TEST_F(CoreTest, ANewFolderIsWatchedAtOnce) {
  std::filesystem::create_directory(tree / "NEW");
  Touch(tree / "NEW/EARLY.MP4");  // before the watcher has read the folder's creation
  // The kernel reports nothing from inside a folder that has no watch yet. The entry for EARLY.MP4
  // can therefore come only from looking into NEW when its creation is read, and it must appear
  // once.
  EXPECT_EQ(watcher.ReadChanges(), (std::vector<FolderChange>{
                                       {kFolderChangeMkDir, tree / "NEW", ""},
                                       {kFolderChangeCreate, tree / "NEW/EARLY.MP4", ""},
                                   }));
  // By now NEW has a watch of its own, so this file is reported in the ordinary way.
  Touch(tree / "NEW/LATE.MP4");
  EXPECT_EQ(watcher.ReadChanges(), (std::vector<FolderChange>{{kFolderChangeCreate, tree / "NEW/LATE.MP4", ""}}));
}

TEST_F(CoreTest, FolderRenamesAndRemovals) {
  // An inotify watch stays with the folder and not with its path. After the rename the watcher
  // must change the paths it keeps for the folder and for those below it, or the next file would
  // be reported under DCIM/100.
  std::filesystem::rename(tree / "DCIM", tree / "CARD");
  EXPECT_EQ(watcher.ReadChanges(),
            (std::vector<FolderChange>{{kFolderChangeRenameFolder, tree / "DCIM", tree / "CARD"}}));
  // The watches below follow the new name.
  Touch(tree / "CARD/100/A003.MP4");
  EXPECT_EQ(watcher.ReadChanges(), (std::vector<FolderChange>{{kFolderChangeCreate, tree / "CARD/100/A003.MP4", ""}}));
  // The contents go before the folder that holds them, so the entries come as file, inner folder,
  // outer folder. The watches of removed folders must go too, leaving only the root.
  std::filesystem::remove_all(tree / "CARD");
  const auto removed = watcher.ReadChanges();
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed[0], (FolderChange{kFolderChangeDelete, tree / "CARD/100/A003.MP4", ""}));
  EXPECT_EQ(removed[1], (FolderChange{kFolderChangeRmDir, tree / "CARD/100", ""}));
  EXPECT_EQ(removed[2], (FolderChange{kFolderChangeRmDir, tree / "CARD", ""}));
  EXPECT_EQ(watcher.WatchedFolders(), std::vector<std::string>{tree.path()});
}

TEST_F(CoreTest, DecodesSyntheticRecords) {
  const int root = watcher.WatchOf(tree.path());
  ASSERT_GE(root, 0);
  std::vector<unsigned char> buffer;
  // An overflow record has watch -1 and no name. What was lost cannot be known, so it becomes an
  // update of the watched root, which tells the receiver to look again.
  AppendRecord(buffer, -1, IN_Q_OVERFLOW, 0, "");
  AppendRecord(buffer, root, IN_MOVED_FROM, 42, "OLD.MP4");
  AppendRecord(buffer, root, IN_MOVED_TO, 42, "NEW.MP4");
  // Nothing with cookie 43 follows although more records do, so this half is given out as a
  // deletion by the same call.
  AppendRecord(buffer, root, IN_MOVED_FROM, 43, "GONE.MP4");
  AppendRecord(buffer, root, IN_CREATE, 0, "a/b");  // no such name: passed over
  AppendRecord(buffer, 999, IN_CREATE, 0, "X.MP4");  // a watch not ours
  // As the last record, this half may find its partner in the next buffer. It is held back instead
  // of being reported as a deletion, until FlushPending says that no more is coming.
  AppendRecord(buffer, root, IN_MOVED_FROM, 44, "HELD.MP4");
  EXPECT_EQ(watcher.Decode(buffer.data(), buffer.size()), (std::vector<FolderChange>{
                                                              {kFolderChangeUpdateDir, tree.path(), ""},
                                                              {kFolderChangeRenameItem, tree / "OLD.MP4", tree / "NEW.MP4"},
                                                              {kFolderChangeDelete, tree / "GONE.MP4", ""},
                                                          }));
  EXPECT_EQ(watcher.FlushPending(), (std::vector<FolderChange>{{kFolderChangeDelete, tree / "HELD.MP4", ""}}));

  // A record cut short, or one claiming more name than the buffer holds,
  // ends the buffer.
  std::vector<unsigned char> cut;
  AppendRecord(cut, root, IN_CREATE, 0, "FIRST.MP4");
  AppendRecord(cut, root, IN_CREATE, 0, "SECOND.MP4");
  // The name of the second record is stated as 12 bytes (10 characters, a NUL and padding), of
  // which 8 are left. The record before it is complete and must still be decoded.
  cut.resize(cut.size() - 4);
  EXPECT_EQ(watcher.Decode(cut.data(), cut.size()),
            (std::vector<FolderChange>{{kFolderChangeCreate, tree / "FIRST.MP4", ""}}));
  std::vector<unsigned char> lying;
  AppendRecord(lying, root, IN_CREATE, 0, "");
  inotify_event header;
  // Copied out and back in, as the byte buffer holds no inotify_event object that could be changed
  // in place.
  std::memcpy(&header, lying.data(), sizeof header);
  // Chosen so that adding the 16 bytes of the header wraps to 0 in 32 bits. A length check done in
  // 32-bit arithmetic would accept this record and read far past the buffer.
  header.len = 0xFFFFFFF0u;
  std::memcpy(lying.data(), &header, sizeof header);
  EXPECT_TRUE(watcher.Decode(lying.data(), lying.size()).empty());
  // Three bytes are less than a header, so not even the length may be read.
  EXPECT_TRUE(watcher.Decode(lying.data(), 3).empty());
}

// Lines in the form of Linux's mountinfo table. The fifth field is the mount point, which is the
// path that the media events carry.
const char* kMountLine1 = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
const char* kMountLine2 = "30 22 8:17 / /media/user/CARD rw,nosuid shared:2 - vfat /dev/sdb1 rw\n";
const char* kMountLine3 = "31 22 0:50 / /mnt/share rw shared:3 - nfs4 server:/export rw\n";

// A mount table of its own for a watcher whose test is about its folder:
// the suite's file-system tests mount and unmount volumes beside these, and
// the system's table would hand each on as media inserted or removed.
class FixedMounts {
 public:
  FixedMounts() {
    // Stores the path and opens the file in one step. The stream is a temporary, so the table is
    // complete on disk before a watcher is given its path.
    if (folder_.ok()) std::ofstream(table_ = folder_ / "mountinfo") << kMountLine1;
  }
  const std::string& table() const { return table_; }

 private:
  TempFolder folder_;
  std::string table_;
};

TEST(FolderChangeWatcherMounts, AChangedMountTableGivesMediaEvents) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string table = folder / "mountinfo";
  std::ofstream(table) << kMountLine1 << kMountLine2;
  // The table as it stands now is the starting point, so the first poll finds no difference and
  // volumes already mounted are not announced.
  FolderChangeWatcher watcher(table);
  EXPECT_TRUE(watcher.PollMounts().empty());
  // Opening the file again empties it, so the card's line goes and the share's line comes. One
  // poll tells both, the insertion first.
  std::ofstream(table) << kMountLine1 << kMountLine3;
  EXPECT_EQ(watcher.PollMounts(), (std::vector<FolderChange>{
                                      {kFolderChangeMediaInserted, "/mnt/share", ""},
                                      {kFolderChangeMediaRemoved, "/media/user/CARD", ""},
                                  }));
  // Each poll compares with the one before it, so a change is told once.
  EXPECT_TRUE(watcher.PollMounts().empty());
  // A table that cannot be read tells nothing.
  std::filesystem::remove(table);
  // Taking an unreadable table for an empty one would report every volume as removed.
  EXPECT_TRUE(watcher.PollMounts().empty());
}

// ---- batching on the GUI thread

struct Batches {
  // Records what the watcher hands on and when. SetCallback gets the address of this object as its
  // user pointer, so the object must stay in place while the watcher can still call.
  std::vector<std::vector<VRFileSystemChange>> received;
  std::vector<std::chrono::steady_clock::time_point> times;
  static void Take(const std::vector<VRFileSystemChange>& batch, void* user) {
    auto* self = static_cast<Batches*>(user);
    self->received.push_back(batch);
    self->times.push_back(std::chrono::steady_clock::now());
  }
};

// Runs the event loop until `count` batches came or the time ran out.
bool WaitForBatches(const Batches& batches, std::size_t count, int milliseconds = 3000) {
  // The batches are delivered from the event loop of this thread, so the wait has to run the loop;
  // sleeping would hold them up. The time limit makes a missing batch fail the test instead of
  // hanging it.
  QElapsedTimer timer;
  timer.start();
  while (batches.received.size() < count && timer.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return batches.received.size() >= count;
}

TEST(VRFileSystemWatcher, TenFilesCopiedInGiveOneBatchAfterTheQuietPeriod) {
  TempFolder tree, source;
  ASSERT_TRUE(tree.ok() && source.ok());
  // The files are made outside the watched tree, so only the copying is seen.
  for (int i = 0; i < 10; ++i) Touch(source / ("C" + std::to_string(i) + ".MP4"));
  FixedMounts mounts;
  VRFileSystemWatcher watcher(nullptr, mounts.table());
  Batches batches;
  watcher.SetCallback(&Batches::Take, &batches);
  ASSERT_TRUE(watcher.SetWorkingFolder(Wide(tree.path())));
  for (int i = 0; i < 10; ++i) {
    const std::string name = "C" + std::to_string(i) + ".MP4";
    std::filesystem::copy_file(source / name, tree / name);
  }
  // The event loop has not run since the first copy, so no batch can have been delivered before
  // this moment.
  const auto lastCopy = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForBatches(batches, 1));
  // Nothing more follows.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
  while (std::chrono::steady_clock::now() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The loop ran for 150 ms more, longer than the quiet period, so a second batch would have shown
  // itself by now.
  ASSERT_EQ(batches.received.size(), 1u);
  const auto& batch = batches.received[0];
  ASSERT_EQ(batch.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(batch[i].event, kFolderChangeCreate);
    EXPECT_EQ(batch[i].firstPath, Wide(tree / ("C" + std::to_string(i) + ".MP4")));
    EXPECT_TRUE(batch[i].secondPath.empty());
  }
  // Only the lower limit is checked, as a busy machine may run a timer late but not early.
  EXPECT_GE(batches.times[0] - lastCopy, std::chrono::milliseconds(100));
  EXPECT_EQ(watcher.PendingCount(), 0u);
}

TEST(VRFileSystemWatcher, ARenameIsOneEntryWithBothPaths) {
  TempFolder tree;
  ASSERT_TRUE(tree.ok());
  Touch(tree / "A001.MP4");
  FixedMounts mounts;
  VRFileSystemWatcher watcher(nullptr, mounts.table());
  Batches batches;
  watcher.SetCallback(&Batches::Take, &batches);
  ASSERT_TRUE(watcher.SetWorkingFolder(Wide(tree.path())));
  std::filesystem::rename(tree / "A001.MP4", tree / "A002.MP4");
  ASSERT_TRUE(WaitForBatches(batches, 1));
  ASSERT_EQ(batches.received[0].size(), 1u);
  EXPECT_EQ(batches.received[0][0].event, kFolderChangeRenameItem);
  EXPECT_EQ(batches.received[0][0].firstPath, Wide(tree / "A001.MP4"));
  EXPECT_EQ(batches.received[0][0].secondPath, Wide(tree / "A002.MP4"));
}

TEST(VRFileSystemWatcher, IdenticalChangesWithinABurstAppearOnce) {
  FixedMounts mounts;
  VRFileSystemWatcher watcher(nullptr, mounts.table());
  Batches batches;
  watcher.SetCallback(&Batches::Take, &batches);
  // The changes are handed in directly, so no files are needed and nothing depends on the timing
  // of the kernel's events.
  watcher.HandleChange(kFolderChangeDelete, u"/card/A001.MP4", u"");
  watcher.HandleChange(kFolderChangeDelete, u"/card/A001.MP4", u"");
  watcher.HandleChange(kFolderChangeDelete, u"/CARD/a001.mp4", u"");  // the same, ignoring case
  watcher.HandleChange(kFolderChangeCreate, u"/card/A001.MP4", u"");
  watcher.HandleChange(0x2000, u"/card/A001.MP4", u"");  // not an event the watcher passes on
  watcher.HandleChange(kFolderChangeRenameItem, u"/card/A.MP4", u"/card/B.MP4");
  watcher.HandleChange(kFolderChangeRenameItem, u"/card/A.MP4", u"/card/C.MP4");
  // Seven calls leave four entries. The two repeated deletions and the unknown event fall away;
  // the creation stays, since the event is part of what is compared, and so do both renames, which
  // differ only in the second path.
  EXPECT_EQ(watcher.PendingCount(), 4u);
  EXPECT_TRUE(watcher.QuietTimerActive());
  ASSERT_TRUE(WaitForBatches(batches, 1));
  const auto& batch = batches.received[0];
  ASSERT_EQ(batch.size(), 4u);
  EXPECT_EQ(batch[0].event, kFolderChangeDelete);
  EXPECT_EQ(batch[1].event, kFolderChangeCreate);
  EXPECT_EQ(batch[2].secondPath, u"/card/B.MP4");
  EXPECT_EQ(batch[3].secondPath, u"/card/C.MP4");
  // The timer runs only while something is waiting, and handing out the batch ends it.
  EXPECT_FALSE(watcher.QuietTimerActive());
}

// A card of 20,000 clips copied in, each file's creation reported twice:
// every file once, in order; once the batch is out, the same change starts
// the next one.
TEST(VRFileSystemWatcher, ABurstOfNewFilesIsCheckedForRepeatsAndForgottenWithItsBatch) {
  FixedMounts mounts;
  VRFileSystemWatcher watcher(nullptr, mounts.table());
  Batches batches;
  watcher.SetCallback(&Batches::Take, &batches);
  constexpr int kFiles = 20000;
  const auto name = [](int i) { return u"/card/DCIM/C" + Wide(std::to_string(i)) + u".MP4"; };
  // The second round repeats all 20,000 names. Searching a plain list for each of the 40,000
  // reports would take about 400 million comparisons, so the cost of the repeat check matters
  // here.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kFiles; ++i) watcher.HandleChange(kFolderChangeCreate, name(i), u"");
  watcher.HandleChange(kFolderChangeCreate, u"/card/DCIM/c7.mp4", u"");  // the same file, ignoring case
  watcher.HandleChange(kFolderChangeCreate, u"/card/DCIM/C7.MP4\u00c4", u"");
  // The second round and the lower-case c7.mp4 add nothing. The one entry more is the path with
  // the extra letter at its end, which is a name of its own.
  EXPECT_EQ(watcher.PendingCount(), static_cast<std::size_t>(kFiles) + 1);
  // The timer's handler is called directly, so the batch comes out at once and the test does not
  // depend on the clock.
  watcher.OnTimer(VRFileSystemWatcher::kQuietTimer);
  ASSERT_EQ(batches.received.size(), 1u);
  ASSERT_EQ(batches.received[0].size(), static_cast<std::size_t>(kFiles) + 1);
  EXPECT_EQ(batches.received[0][12345].firstPath, name(12345));
  // What has been seen is forgotten together with its batch. If it were kept, a file deleted and
  // made again later would never be reported.
  watcher.HandleChange(kFolderChangeCreate, name(7), u"");
  EXPECT_EQ(watcher.PendingCount(), 1u);
}

TEST(VRFileSystemWatcher, WithoutACallbackTheBatchIsDropped) {
  FixedMounts mounts;
  VRFileSystemWatcher watcher(nullptr, mounts.table());
  watcher.HandleChange(kFolderChangeCreate, u"/card/A001.MP4", u"");
  watcher.OnTimer(VRFileSystemWatcher::kQuietTimer);
  EXPECT_EQ(watcher.PendingCount(), 0u);
  Batches batches;
  watcher.SetCallback(&Batches::Take, &batches);
  // With nothing waiting the handler still calls back, with an empty batch. This also shows that
  // the earlier change was dropped and not kept for the first callback to be set.
  watcher.OnTimer(VRFileSystemWatcher::kQuietTimer);
  ASSERT_EQ(batches.received.size(), 1u);
  EXPECT_TRUE(batches.received[0].empty());
}

TEST(VRFileSystemWatcher, OverflowAndMountChangesReachTheBatch) {
  TempFolder tree;
  ASSERT_TRUE(tree.ok());
  const std::string table = tree / "mountinfo";
  std::ofstream(table) << kMountLine1;
  VRFileSystemWatcher watcher(nullptr, table);
  Batches batches;
  watcher.SetCallback(&Batches::Take, &batches);
  ASSERT_TRUE(watcher.SetWorkingFolder(Wide(tree.path())));
  std::vector<unsigned char> overflow;
  AppendRecord(overflow, -1, IN_Q_OVERFLOW, 0, "");
  // A real overflow is hard to bring about, so a made-up record goes through the watcher's own
  // decoder, and the result is handed on with its paths widened.
  for (const FolderChange& change : watcher.Source().Decode(overflow.data(), overflow.size()))
    watcher.HandleChange(change.event, Wide(change.path), Wide(change.secondPath));
  std::ofstream(table) << kMountLine1 << kMountLine2;
  // Calls the mount check by hand instead of waiting for its timer. It finds the card's line added
  // since the watcher was made.
  watcher.OnTimer(VRFileSystemWatcher::kMountTimer);
  ASSERT_TRUE(WaitForBatches(batches, 1));
  // The wanted entries are looked up one by one and not compared as a full list, because the
  // table's own file adds changes to the batch.
  std::vector<std::pair<std::uint32_t, std::u16string>> got;
  for (const auto& change : batches.received[0]) got.emplace_back(change.event, change.firstPath);
  // The mount table file was created in the tree as well.
  EXPECT_NE(std::find(got.begin(), got.end(), std::pair<std::uint32_t, std::u16string>{kFolderChangeUpdateDir, Wide(tree.path())}), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(),
                      std::pair<std::uint32_t, std::u16string>{kFolderChangeMediaInserted, u"/media/user/CARD"}),
            got.end());
}

// ---- files still being written

// Runs the event loop for a while.
void Pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A writer that keeps its file open, as a copy from a card reader does.
class SlowCopy {
 public:
  explicit SlowCopy(const std::string& path) : out_(path, std::ios::binary) {}
  // `rounds` pieces, one every 100 ms, with the event loop running between.
  void Write(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      // The flush sends each piece to the file at once, so the watcher sees it being written in
      // every round and not only at the end.
      out_ << std::string(64 * 1024, 'v') << std::flush;
      // The event loop runs during the pause, which gives the watcher's timers every chance to
      // hand the file on too early.
      Pump(100);
    }
  }
  void Close() { out_.close(); }

 private:
  std::ofstream out_;
};

// One story about a file that is still being written, with the complete list of changes it must
// lead to, in order and over all batches.
struct SettleCase {
  const char* name;
  // Acts on the watched tree while the watcher runs, and checks what must
  // (not) have been handed on by then.
  std::function<void(const TempFolder& tree, const Batches& batches)> act;
  std::vector<std::pair<std::uint32_t, std::string>> expected;  // event, name in the tree
};

class VRFileSystemWatcherSettling : public ::testing::TestWithParam<SettleCase> {};

TEST_P(VRFileSystemWatcherSettling, AFileIsHandedOnOnceItIsComplete) {
  const SettleCase& c = GetParam();
  TempFolder tree;
  ASSERT_TRUE(tree.ok());
  // Made before the watch begins, so it gives no change by itself. One case appends to it later.
  Touch(tree / "OLD.MP4");
  FixedMounts mounts;
  VRFileSystemWatcher watcher(nullptr, mounts.table());
  Batches batches;
  watcher.SetCallback(&Batches::Take, &batches);
  ASSERT_TRUE(watcher.SetWorkingFolder(Wide(tree.path())));
  c.act(tree, batches);
  // Whatever is still to come arrives within the settling time.
  Pump(VRFileSystemWatcher::kSettledAfterMs + 2 * VRFileSystemWatcher::kSettlePollMs +
       VRFileSystemWatcher::kQuietPeriodMs);
  std::vector<std::pair<std::uint32_t, std::string>> got;
  // Puts all batches into one list, since how the changes are split between them is not tested.
  // The folder and the slash after it are cut off: a file A001.MP4 in the tree is listed by its
  // name alone.
  for (const auto& batch : batches.received)
    for (const auto& change : batch)
      got.emplace_back(change.event, clips_test::Utf8(change.firstPath).substr(tree.path().size() + 1));
  EXPECT_EQ(got, c.expected);
  // A file left in this count would mean that the watcher goes on waiting for one that is finished
  // or gone.
  EXPECT_EQ(watcher.SettlingCount(), 0u);
}

const SettleCase kSettleCases[] = {
    {"CopiedInSlowly",
     [](const TempFolder& tree, const Batches& batches) {
       SlowCopy copy(tree / "A001.MP4");
       copy.Write(15);  // 1.5 s, longer than the settling time
       // Every piece written has to restart the wait; counting from the file's creation would have
       // handed it on by now.
       EXPECT_TRUE(batches.received.empty()) << "handed on while still written";
       copy.Close();
     },
     {{kFolderChangeCreate, "A001.MP4"}}},
    {"LeftOpenButNoLongerWritten",
     [](const TempFolder& tree, const Batches& batches) {
       SlowCopy copy(tree / "A001.MP4");
       copy.Write(3);
       // The file is quiet but still open. It must be handed on because time has passed, without
       // waiting for a close that may never come.
       Pump(VRFileSystemWatcher::kSettledAfterMs + 2 * VRFileSystemWatcher::kSettlePollMs +
            VRFileSystemWatcher::kQuietPeriodMs);
       EXPECT_EQ(batches.received.size(), 1u) << "a stalled copy waits for ever";
       copy.Close();
     },
     // Its close counts as a change: it is judged again.
     {{kFolderChangeCreate, "A001.MP4"}, {kFolderChangeCreate, "A001.MP4"}}},
    {"AJudgedFileWrittenAgain",
     [](const TempFolder& tree, const Batches&) { std::ofstream(tree / "OLD.MP4", std::ios::app) << "more"; },
     {{kFolderChangeCreate, "OLD.MP4"}}},
    {"DeletedWhileWritten",
     [](const TempFolder& tree, const Batches&) {
       {
         SlowCopy copy(tree / "A001.MP4");
         copy.Write(2);
         // The file is removed while it is open and is closed only when the block ends. Its
         // creation was still held back and must never be told, but the deletion is.
         std::filesystem::remove(tree / "A001.MP4");
       }
     },
     {{kFolderChangeDelete, "A001.MP4"}}},
    {"RenamedWhileWritten",
     [](const TempFolder& tree, const Batches& batches) {
       SlowCopy copy(tree / "A001.part");
       copy.Write(2);
       // The old name was never handed on, so a rename would name a file the receiver does not
       // know. The wait moves to the new name, and the result is a plain creation.
       std::filesystem::rename(tree / "A001.part", tree / "A001.MP4");
       copy.Write(12);
       EXPECT_TRUE(batches.received.empty()) << "handed on while still written";
       copy.Close();
     },
     {{kFolderChangeCreate, "A001.MP4"}}},
};

// The name of the case becomes part of the test's name, so it must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, VRFileSystemWatcherSettling, ::testing::ValuesIn(kSettleCases),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

}  // namespace
