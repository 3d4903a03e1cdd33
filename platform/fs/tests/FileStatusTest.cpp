/*
 * Checks the queries and changes made on single paths: kind, canonical form, write time, access
 * rights and hidden names. Except for the table of hidden names, which is pure text, each test
 * builds its files and links in a temporary folder of its own.
 */
#include "platform/fs/FileStatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs/tests/TempFolder.h"
#include "tests/support/gtest/CaseName.h"

using namespace hlx::fs;

namespace {

TEST(FileStatus, KindsFollowLinks) {
  test_support::TempFolder temp;
  test_support::WriteFile(temp / "file", "x");
  ASSERT_EQ(symlink((temp / "file").c_str(), (temp / "link").c_str()), 0);
  ASSERT_EQ(symlink(temp.path().c_str(), (temp / "dirlink").c_str()), 0);
  // The link itself exists but its target doesn't, so Exists must be false and Canonical must give
  // an empty string.
  ASSERT_EQ(symlink((temp / "gone").c_str(), (temp / "dangling").c_str()), 0);
  EXPECT_TRUE(IsRegularFile(temp / "link"));
  EXPECT_TRUE(IsDirectory(temp / "dirlink"));
  EXPECT_FALSE(Exists(temp / "dangling"));
  EXPECT_FALSE(Exists(""));
  EXPECT_EQ(Canonical(temp / "dirlink/file"), Canonical(temp / "file"));
  EXPECT_EQ(Canonical(temp / "dangling"), "");
}

TEST(FileStatus, ResolvesTheExistingHeadAndKeepsTheMissingTail) {
  test_support::TempFolder temp;
  ASSERT_EQ(symlink(temp.path().c_str(), (temp / "dirlink").c_str()), 0);
  // The expected paths start from the canonical folder, since the temporary folder may itself be
  // reached through a link.
  const std::string real = Canonical(temp.path());
  EXPECT_EQ(ResolveExistingPrefix(temp / "dirlink/a/b/"), real + "/a/b");
  // Nothing named "a" exists, so "a/.." can't be looked up on disk and is cancelled as text:
  // "dirlink/./a/../c" becomes real + "/c". The case above also loses its trailing slash.
  EXPECT_EQ(ResolveExistingPrefix(temp / "dirlink/./a/../c"), real + "/c");
}

TEST(FileStatus, WriteTimeKeepsNanosecondsAndLeavesAccessTime) {
  test_support::TempFolder temp;
  test_support::WriteFile(temp / "f", "x");
  struct stat before {};
  ASSERT_EQ(stat((temp / "f").c_str(), &before), 0);
  // The odd nanosecond part shows up any rounding to seconds or microseconds on the way to the
  // file and back.
  const FileTime wanted{1600000000, 123456789};
  ASSERT_TRUE(SetLastWriteTime(temp / "f", wanted));
  EXPECT_EQ(LastWriteTime(temp / "f"), wanted);
  struct stat after {};
  ASSERT_EQ(stat((temp / "f").c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  // Adding or removing an entry would update the folder's own write time, so nothing may touch the
  // folder between setting the time and reading it.
  EXPECT_TRUE(SetLastWriteTime(temp.path(), wanted));  // folders too
  EXPECT_EQ(LastWriteTime(temp.path()), wanted);
  EXPECT_FALSE(LastWriteTime(temp / "missing").has_value());
  EXPECT_FALSE(SetLastWriteTime(temp / "missing", wanted));
  // Nanoseconds run from 0 to 999999999; a value of 1000000000 is refused and not carried over
  // into the seconds.
  EXPECT_FALSE(SetLastWriteTime(temp / "f", FileTime{0, 1000000000}));
}

TEST(FileStatus, AccessFollowsPermissionBits) {
  test_support::TempFolder temp;
  test_support::WriteFile(temp / "ro", "x");
  ASSERT_EQ(chmod((temp / "ro").c_str(), 0444), 0);
  EXPECT_TRUE(HasAccess(temp / "ro", Access::Read));
  EXPECT_TRUE(HasAccess(temp.path(), Access::Write));
  EXPECT_TRUE(HasEffectiveAccess(temp.path(), Access::Write));
  // The superuser passes write checks whatever the mode bits say, so the refusals can be expected
  // only of other users.
  if (geteuid() != 0) {  // root may write anywhere
    EXPECT_FALSE(HasAccess(temp / "ro", Access::Write));
    EXPECT_FALSE(HasEffectiveAccess(temp / "ro", Access::Write));
  }
  EXPECT_FALSE(HasAccess(temp / "missing", Access::Read));
}

struct HiddenCase {
  const char* path;
  bool hidden;
};

class HiddenTable : public ::testing::TestWithParam<HiddenCase> {};

// A trailing slash doesn't hide the last component, so "/home/u/.config/" is hidden, while a dot
// in a parent folder has no effect. "." and ".." are not hidden names, nor are the root and the
// empty path.
TEST_P(HiddenTable, LeadingDotOfTheLastComponent) { EXPECT_EQ(IsHiddenName(GetParam().path), GetParam().hidden); }

INSTANTIATE_TEST_SUITE_P(Cases, HiddenTable,
                         ::testing::Values(HiddenCase{"/home/u/.config", true}, HiddenCase{"/home/u/.config/", true},
                                           HiddenCase{".x", true}, HiddenCase{"/home/.u/file", false},
                                           HiddenCase{"/a/b.c", false}, HiddenCase{"/a/.", false},
                                           HiddenCase{"/a/..", false}, HiddenCase{"/", false},
                                           HiddenCase{"", false}),
                         [](const auto& info) { return hlx::testsupport::CaseNamePart(info.param.path); });

}  // namespace
