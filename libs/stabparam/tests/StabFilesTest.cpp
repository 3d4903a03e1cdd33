// Temporary names, the frame-metadata file and the result CSV on their own.
#include "libs/stabparam/StabFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "libs/stabparam/tests/ScriptedCore.h"
#include "libs/stabparam/tests/StabTestSupport.h"

namespace hlx::stab {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// Both names are taken before either .dat file is written, so the difference between them can't
// come from finding a .dat file on disk. What each call does leave on disk is a .tmp placeholder
// of the same stem.
TEST(StabFiles, TemporaryNamesReserveTheirNumbers) {
  std::string folder, a, b;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  ASSERT_TRUE(MakeTemporaryName(".dat", a));
  ASSERT_TRUE(MakeTemporaryName(".dat", b));
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(fs::path(name).parent_path().string(), folder);
    EXPECT_EQ(fs::path(name).filename().string().rfind("HLX", 0), 0u);
    EXPECT_EQ(fs::path(name).extension().string(), ".dat");
    EXPECT_FALSE(fs::exists(name));  // made by its writer
    EXPECT_TRUE(fs::exists(fs::path(name).replace_extension(".tmp")));
    EXPECT_LE(name.size(), kMaxStabPathLength);
  }
}

TEST(StabFiles, FrameMetadataFileOfEmptyAndFailingReaders) {
  test::ReaderShape shape;
  shape.frames = 0;
  test::FakeReader empty(shape);
  std::string path;
  ASSERT_TRUE(WriteFrameMetadataFile(empty, path));
  EXPECT_EQ(fs::file_size(path), 0u);

  shape.frames = 5;
  // Records 0 and 1 are written before the reader fails at index 2, which leaves 2 * 272 = 544
  // bytes.
  shape.metadataFailsAt = 2;
  test::FakeReader failing(shape);
  // Cleared so that the non-empty check below proves the failing call itself handed back the path
  // of its partial file.
  path.clear();
  EXPECT_FALSE(WriteFrameMetadataFile(failing, path));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::file_size(path), 2 * 272u);  // the records before the failure stay
  // The mask drops the set-id and sticky bits, so the comparison is with mode 0600 exactly.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(StabFiles, ResultCsvOfNoFramesAndUnwritablePaths) {
  // The script is state shared between tests, so it is reset before a stabiliser reads it.
  test::TheScript() = test::Script();
  test::ScriptedStabilizer stabilizer;  // nothing processed
  test::TestFolder folder;
  const std::string path = folder.file("HLX1.csv");
  ASSERT_TRUE(WriteResultCsv(stabilizer, path));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  // The extension is replaced by ".csv".
  ASSERT_TRUE(WriteResultCsv(stabilizer, folder.file("other.tmp")));
  EXPECT_TRUE(fs::exists(folder.file("other.csv")));
  EXPECT_FALSE(WriteResultCsv(stabilizer, ""));
  // The CSV writer does not create a missing folder; that is the job of MakeFolderOfPath.
  EXPECT_FALSE(WriteResultCsv(stabilizer, folder.file("missing/x.csv")));
}

TEST(StabFiles, FolderOfAPath) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {{"/a/b/c.csv", "/a/b/"}, {"c.csv", ""}, {".", "."},  {"./", "./"},
               {"..", ".."},          {"../", "../"}, {"/x", "/"}, {"a/", "a/"}};
  // The folder keeps its closing slash, so folder plus file name gives the path again:
  // "/a/b/c.csv" splits into "/a/b/" and "c.csv". The names "." and ".." count as folders and come
  // back whole.
  for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;

  test::TestFolder folder;
  EXPECT_TRUE(MakeFolderOfPath(folder.file("one/two/r.csv")));
  EXPECT_TRUE(fs::is_directory(folder.file("one/two")));
  // A bare file name has no folder to create, and that counts as success.
  EXPECT_TRUE(MakeFolderOfPath("r.csv"));
  // A regular file stands where a folder is needed, so "plain/sub" cannot be created.
  folder.write("plain", "x");
  EXPECT_FALSE(MakeFolderOfPath(folder.file("plain/sub/r.csv")));
}

}  // namespace
}  // namespace hlx::stab
