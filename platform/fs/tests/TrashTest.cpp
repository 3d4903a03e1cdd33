/*
 * Checks the home trash against real files: items are moved, then the files and info folders
 * beneath the trash are read back to see both the content and the record of its origin. The
 * fixture redirects XDG_DATA_HOME before each test body and restores it afterwards, so the user's
 * own trash is not touched. The encoding test needs no folders and runs without the fixture.
 */
#include "platform/fs/Trash.h"

#include <stdlib.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/fs/FileStatus.h"
#include "platform/fs/tests/TempFolder.h"

using namespace hlx::fs;
using hlx::fs::test_support::ReadFile;
using hlx::fs::test_support::TempFolder;
using hlx::fs::test_support::WriteFile;

namespace {

// Points the home trash into a temporary folder for the test's length.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_DATA_HOME");
    // A variable that was set but empty is told apart from an unset one by the flag, not by the
    // text.
    if (old != nullptr) saved_ = old, hadValue_ = true;
    setenv("XDG_DATA_HOME", (data_ / "share").c_str(), 1);
  }
  void TearDown() override {
    if (hadValue_)
      setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  std::string Trash() const { return data_ / "share/Trash"; }

  TempFolder data_;
  TempFolder items_;
  std::string saved_;
  bool hadValue_ = false;
};

TEST_F(TrashTest, MovesAFolderWithItsContentsAndRecordsWhereItWas) {
  EXPECT_EQ(HomeTrashFolder(), Trash());
  std::filesystem::create_directories(items_ / "My Clips/sub");
  WriteFile(items_ / "My Clips/sub/a.MP4", "clip");
  ASSERT_TRUE(MoveToTrash(items_ / "My Clips"));
  EXPECT_FALSE(Exists(items_ / "My Clips"));
  EXPECT_EQ(ReadFile(Trash() + "/files/My Clips/sub/a.MP4"), "clip");
  const std::string info = ReadFile(Trash() + "/info/My Clips.trashinfo");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
  // The item has already left, so its folder is resolved and the name appended.
  EXPECT_NE(info.find("Path=" + EncodeTrashPath(Canonical(items_.path()) + "/My Clips") + "\n"), std::string::npos);
  EXPECT_NE(info.find("%20Clips"), std::string::npos);
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);
}

TEST_F(TrashTest, ASecondItemOfTheSameNameGetsItsOwnName) {
  WriteFile(items_ / "x.txt", "one");
  ASSERT_TRUE(MoveToTrash(items_ / "x.txt"));
  WriteFile(items_ / "x.txt", "two");
  ASSERT_TRUE(MoveToTrash(items_ / "x.txt"));
  EXPECT_EQ(ReadFile(Trash() + "/files/x.txt"), "one");
  EXPECT_EQ(ReadFile(Trash() + "/files/x.txt.2"), "two");
  EXPECT_TRUE(Exists(Trash() + "/info/x.txt.2.trashinfo"));
}

TEST_F(TrashTest, MissingItemsAreRefusedAndNothingIsCreated) {
  EXPECT_FALSE(MoveToTrash(items_ / "missing"));
  EXPECT_FALSE(MoveToTrash(""));
  EXPECT_FALSE(Exists(Trash() + "/info/missing.trashinfo"));
}

TEST(TrashPath, PercentEncodesEverythingButUnreservedBytesAndSlashes) {
  // The two UTF-8 bytes of the accented letter are escaped one by one, and a literal percent sign
  // becomes %25.
  EXPECT_EQ(EncodeTrashPath("/home/u/a b%c/\xC3\xA9.MP4"), "/home/u/a%20b%25c/%C3%A9.MP4");
  EXPECT_EQ(EncodeTrashPath("/A-Z_a.z~0"), "/A-Z_a.z~0");
}

}  // namespace
