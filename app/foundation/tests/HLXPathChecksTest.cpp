/*
 * Checks path helpers that compare and split paths by their components, and others that ask the
 * real file system about mounts, links, permissions and times. Tables cover the cases that need
 * only a path, while cases that need links, modes or times build them in a TempFolder.
 * Expectations that rest on a denied permission run only when the effective user is not root,
 * because root passes such checks.
 */
#include "app/foundation/HLXPathChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/foundation/tests/FoundationTestFiles.h"
#include "platform/fs/FileStatus.h"
#include "platform/text/Text.h"
#include "tests/support/gtest/CaseName.h"

using foundation_test::TempFolder;
using foundation_test::Text;
using foundation_test::WriteFile;

namespace {

// Lets a table tell a missing path, given as nullptr, from an empty one, given as "".
CUSharedPtr<CUStringWin> PathOrEmpty(const char* p) { return p == nullptr ? CUSharedPtr<CUStringWin>() : Text(p); }

// For inside, a is the folder and b the item: "/a" and "/a/b" give true, the reverse gives false.
// A path does not lie inside itself, so no row has both answers true.
struct PairCase {
  const char* a;
  const char* b;
  bool same;
  bool inside;  // IsPathInside(a, b)
};

class ComparisonTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(ComparisonTable, ComparesComponentByComponent) {
  EXPECT_EQ(IsSamePath(PathOrEmpty(GetParam().a), PathOrEmpty(GetParam().b)), GetParam().same);
  EXPECT_EQ(IsPathInside(PathOrEmpty(GetParam().a), PathOrEmpty(GetParam().b)), GetParam().inside);
}

// "/a" and "/ab" share their first characters but not a component, so neither holds the other.
// "/a//b" differs from "/a/b" because the doubled separator leaves an empty component in the
// middle. Letter case counts throughout.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ComparisonTable,
    ::testing::Values(PairCase{"/a/b", "/a/b", true, false}, PairCase{"/a/b", "/A/b", false, false},
                      PairCase{"/a/b", "/a/b/", true, false},  // one trailing separator is dropped
                      PairCase{"/a//b", "/a/b", false, false}, PairCase{"/a", "/a/b", false, true},
                      PairCase{"/a/b", "/a", false, false}, PairCase{"/a", "/ab", false, false},
                      PairCase{"/a", "/A/b", false, false}, PairCase{"", "/a", false, false},
                      PairCase{nullptr, "/a", false, false}, PairCase{"/a", nullptr, false, false}),
    [](const auto& info) { return hlx::testsupport::CaseNamePart(info.param.a) + "_and_" + hlx::testsupport::CaseNamePart(info.param.b); });

TEST(PathComparison, SplitJoinAndParent) {
  // The leading separator yields the empty first piece, while the trailing one adds nothing.
  auto pieces = SplitPathComponents(Text("/a/b/"));
  ASSERT_TRUE(pieces);
  EXPECT_EQ(pieces->Count(), 3u);  // "", "a", "b"
  EXPECT_FALSE(SplitPathComponents(Text("")));
  EXPECT_EQ(hlx::text::Utf16ToUtf8(AppendPathComponentOf(Text("/a"), Text("b"))->View()), "/a/b");
  EXPECT_FALSE(AppendPathComponentOf(Text("/a"), CUSharedPtr<CUStringWin>()));
  // A name of 300 characters exceeds the 255 bytes that Linux allows for one component, and the
  // result is an empty pointer, as it is for a missing name.
  EXPECT_FALSE(AppendPathComponentOf(Text("/a"), Text(std::string(300, 'x'))));
  EXPECT_EQ(hlx::text::Utf16ToUtf8(ParentPathOf(Text("/a/b"))->View()), "/a");
  EXPECT_FALSE(ParentPathOf(Text("/")));
}

TEST(PathProperties, DriveRootsFollowLinks) {
  TempFolder temp;
  // The link's own path lies deep inside the temporary folder, so only following it can lead to
  // the answer for "/".
  ASSERT_EQ(symlink("/", (temp / "to-root").c_str()), 0);
  EXPECT_TRUE(IsDriveRootPath(Text("/")));
  EXPECT_TRUE(IsDriveRootPath(Text("/proc")));  // a mount of its own
  EXPECT_TRUE(IsDriveRootPath(Text(temp / "to-root")));
  EXPECT_FALSE(IsDriveRootPath(Text(temp.path())));
  EXPECT_FALSE(IsDriveRootPath(Text("/no/such/mount")));
  EXPECT_TRUE(IsSystemDriveRootPath(Text("/")));
  EXPECT_TRUE(IsSystemDriveRootPath(Text(temp / "to-root")));
  EXPECT_FALSE(IsSystemDriveRootPath(Text("/usr")));
  EXPECT_FALSE(IsSystemDriveRootPath(Text("")));
}

struct SystemCase {
  const char* path;
  bool inside;
};

class SystemFolderTable : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemFolderTable, MatchesWholeFolders) { EXPECT_EQ(IsPathInSystemFolder(Text(GetParam().path)), GetParam().inside); }

// Whole components have to match: "/usrdata" begins with "/usr" and "/development" with "/dev",
// yet both are outside. "/etc/missing/deeper" shows that the item need not exist.
INSTANTIATE_TEST_SUITE_P(Paths, SystemFolderTable,
                         ::testing::Values(SystemCase{"/usr", true}, SystemCase{"/usr/share/x", true},
                                           SystemCase{"/etc/missing/deeper", true}, SystemCase{"/opt/app", true},
                                           SystemCase{"/usrdata/clips", false}, SystemCase{"/development", false},
                                           SystemCase{"/home/user/Videos", false}, SystemCase{"/media/user/CARD", false},
                                           SystemCase{"", false}),
                         [](const auto& info) { return hlx::testsupport::CaseNamePart(info.param.path); });

TEST(PathProperties, SystemFolderThroughALink) {
  TempFolder temp;
  ASSERT_EQ(symlink("/usr", (temp / "apps").c_str()), 0);
  // The link sits in the middle of the path, so this has to be judged as /usr/export, whether or
  // not such an item exists.
  EXPECT_TRUE(IsPathInSystemFolder(Text(temp / "apps/export")));
  EXPECT_FALSE(IsPathInSystemFolder(Text(temp.path())));
}

TEST(PathProperties, HiddenItems) {
  TempFolder temp;
  std::filesystem::create_directory(temp / ".hidden");
  std::filesystem::create_directory(temp / "visible");
  ASSERT_EQ(symlink((temp / ".hidden").c_str(), (temp / "shown-link").c_str()), 0);
  EXPECT_TRUE(IsHiddenPath(Text(temp / ".hidden")));
  EXPECT_TRUE(IsHiddenPath(Text(temp / "shown-link")));  // judged by what it points to
  EXPECT_FALSE(IsHiddenPath(Text(temp / "visible")));
  // A leading dot is not enough: an item that does not exist is not reported as hidden.
  EXPECT_FALSE(IsHiddenPath(Text(temp / ".missing")));
  EXPECT_FALSE(IsHiddenPath(Text("/")));
}

struct CardCase {
  const char* path;
  bool outside;
};

class CardTable : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardTable, CardFoldersAtTheDriveRootIgnoringCase) {
  EXPECT_EQ(IsOutsideCardContents(Text(GetParam().path)), GetParam().outside);
}

// The first component decides, compared as a whole and without regard to case, so "/dcim/100CANON"
// counts as card contents while "/CONTENTSX" and "/home/CONTENTS" do not. The empty path gives
// false as well, so false alone does not prove that a path lies in a card folder.
INSTANTIATE_TEST_SUITE_P(Paths, CardTable,
                         ::testing::Values(CardCase{"/CONTENTS", false}, CardCase{"/CONTENTS/CLIPS001", false},
                                           CardCase{"/Contents", false}, CardCase{"/dcim/100CANON", false},
                                           CardCase{"/Other", true}, CardCase{"/CONTENTSX", true},
                                           CardCase{"/home/CONTENTS", true}, CardCase{"", false}),
                         [](const auto& info) { return hlx::testsupport::CaseNamePart(info.param.path); });

TEST(WriteChecks, ExistingWritableFoldersOnly) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "locked");
  WriteFile(temp / "file", "x");
  EXPECT_TRUE(IsFolderWritable(Text(temp.path())));
  EXPECT_FALSE(IsFolderWritable(Text(temp / "missing")));
  EXPECT_FALSE(IsFolderWritable(Text(temp / "file")));  // only folders are asked
  // Starts as true so that the file case below must actively clear it. The return value says
  // whether the question could be answered, and granted holds the answer.
  bool granted = true;
  EXPECT_TRUE(HasWriteAccess(Text(temp.path()), &granted));
  EXPECT_TRUE(granted);
  EXPECT_FALSE(HasWriteAccess(Text(temp / "file"), &granted));
  EXPECT_FALSE(granted);
  if (geteuid() != 0) {
    // Mode 0555 allows listing and entering but not writing. HasWriteAccess then succeeds with
    // granted set to false, unlike the file case, where the call itself fails. TempFolder adds the
    // owner's rights back before it removes the folder.
    ASSERT_EQ(chmod((temp / "locked").c_str(), 0555), 0);
    EXPECT_FALSE(IsFolderWritable(Text(temp / "locked")));
    EXPECT_TRUE(HasWriteAccess(Text(temp / "locked"), &granted));
    EXPECT_FALSE(granted);
  }
}

TEST(WriteChecks, TheProbeLeavesTheTimeExactlyAsFound) {
  TempFolder temp;
  // The odd nanoseconds reveal a probe that puts the time back only to the second.
  const hlx::fs::FileTime exact{1700000000, 123456789};
  ASSERT_TRUE(hlx::fs::SetLastWriteTime(temp.path(), exact));
  EXPECT_FALSE(IsWriteProbeRefused(Text(temp.path())));
  EXPECT_EQ(hlx::fs::LastWriteTime(temp.path()), exact);
  // A missing folder does not count as a refusal, so false here does not mean that a folder can be
  // written to.
  EXPECT_FALSE(IsWriteProbeRefused(Text(temp / "missing")));
  if (geteuid() != 0) {
    // Covers the other outcome: a refused probe must leave the time alone too.
    const auto before = hlx::fs::LastWriteTime("/");
    EXPECT_TRUE(IsWriteProbeRefused(Text("/")));  // not ours to touch
    EXPECT_EQ(hlx::fs::LastWriteTime("/"), before);
  }
}

TEST(WriteChecks, FileTimes) {
  TempFolder temp;
  WriteFile(temp / "f", "x");
  // 978307200 is midnight on that day and the remaining 3661 seconds are 1 hour, 1 minute and 1
  // second. The hour check below would therefore notice a shift to local time.
  ASSERT_TRUE(hlx::fs::SetLastWriteTime(temp / "f", hlx::fs::FileTime{978310861, 500}));  // 2001-01-01 01:01:01 UTC
  auto time = GetLastWriteTime(Text(temp / "f"));
  ASSERT_TRUE(time);
  EXPECT_EQ(time->Year(), 2001);
  EXPECT_EQ(time->Hour(), 1);
  EXPECT_EQ(time->Second(), 1);
  // The file still exists and has a valid time, so the empty result comes from the date itself. A
  // missing file gives the same empty result, and a caller cannot tell the two apart.
  ASSERT_TRUE(hlx::fs::SetLastWriteTime(temp / "f", hlx::fs::FileTime{86400 * 365, 0}));  // 1971
  EXPECT_FALSE(GetLastWriteTime(Text(temp / "f")));
  EXPECT_FALSE(GetLastWriteTime(Text(temp / "missing")));

  auto date = CUDateTime::Create(CUDateTimeFields{2010, 6, 15, 12, 0, 0, 0, 0});
  EXPECT_EQ(SetLastWriteTime(Text(temp / "f"), date), 0u);
  EXPECT_EQ(hlx::fs::LastWriteTime(temp / "f")->seconds, *date->Instant());
  // The codes separate the causes: 0x140001 for an empty path or date, 0x14100A for a file that is
  // not there, and 0x14100C where the user may not change the time.
  EXPECT_EQ(SetLastWriteTime(Text(""), date), 0x140001u);
  EXPECT_EQ(SetLastWriteTime(Text(temp / "f"), CUSharedPtr<CUDateTime>()), 0x140001u);
  EXPECT_EQ(SetLastWriteTime(Text(temp / "missing"), date), 0x14100Au);
  if (geteuid() != 0) {
    EXPECT_EQ(SetLastWriteTime(Text("/"), date), 0x14100Cu);
  }
}

}  // namespace
