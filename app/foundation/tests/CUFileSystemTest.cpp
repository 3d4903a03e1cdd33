/*
 * Runs the drive, file and folder classes against real files, mostly in a temporary folder that
 * each test makes for itself. Failures arrive in two ways: refusals are thrown as unsigned codes,
 * which CodeOf turns into comparable values, while a copy or move that is cancelled or blocked
 * returns a result word. Progress supplies the callback for those transfers, keeps the reports and
 * can cancel at a chosen one. Paths go in through Text and come back through Utf8, and Exists and
 * ReadFile check the disk independently of the objects under test.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/CUDirectoryInfo.h"
#include "app/foundation/CUDriveInfo.h"
#include "app/foundation/CUFileInfo.h"
#include "app/foundation/CUFileStream.h"
#include "app/foundation/tests/FoundationTestFiles.h"
#include "platform/fs/tests/FuseVolume.h"
#include "platform/text/Text.h"

using foundation_test::ReadFile;
using foundation_test::TempFolder;
using foundation_test::Text;
using foundation_test::Utf8;
using foundation_test::WriteFile;

namespace {

// Gives back the unsigned code that the callable threw, or nullopt when it returned normally.
// Another exception type is not caught and fails the test. An optional without a value never
// equals a number, so a comparison with 4u also fails when nothing was thrown.
template <typename F>
std::optional<unsigned> CodeOf(F&& f) {
  try {
    f();
    return std::nullopt;
  } catch (unsigned int code) {
    return code;
  }
}

// lstat looks at the name itself and does not follow a symbolic link, so a link whose target is
// gone still counts as existing. The dangling link test depends on this.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Records the callback's calls and stops at a chosen one.
struct Progress {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  int stopAt = -1;
  // The record carries this object's own address as context. A copied Progress would still report
  // into the original, so an instance has to stay where it was built.
  CUTransferProgress record{&Progress::Callback, this, nullptr};
  static bool Callback(std::uint64_t total, std::uint64_t done, void* self) {
    auto* p = static_cast<Progress*>(self);
    p->calls.emplace_back(total, done);
    // The call is stored first, so size minus one is its zero-based index. With stopAt at 2, the
    // third call leaves three entries, 3 - 1 equals 2, and the answer is false, which cancels. A
    // stopAt of -1 matches no call.
    return static_cast<int>(p->calls.size()) - 1 != p->stopAt;
  }
};

// 3 << 20 is 3,145,728 bytes. The cancel at call index 2 needs a copy of this size to report at
// least three times.
std::string Payload() { return std::string(3u << 20, 'p'); }  // several chunks

TEST(CUDriveInfo, ADriveForEveryAbsolutePath) {
  TempFolder temp;
  auto root = CUDriveInfo::Create(Text("/"));
  ASSERT_TRUE(root);
  EXPECT_EQ(hlx::text::Utf16ToUtf8(root->m_rootPath.View()), "/");
  EXPECT_NE(root->m_driveType, 0u);
  auto drive = CUDriveInfo::Create(Text(temp / "not/yet/there.mp4"));
  ASSERT_TRUE(drive);
  const std::string rootPath = hlx::text::Utf16ToUtf8(drive->m_rootPath.View());
  EXPECT_EQ(rootPath.front(), '/');
  const std::string description = Utf8(drive->Description());
  EXPECT_EQ(description.rfind("CUDriveInfo(0x", 0), 0u);
  // The 3 is the length of the fixed text before the root path: for a root of "/" the last 4
  // characters must be " = /".
  EXPECT_EQ(description.substr(description.size() - rootPath.size() - 3), " = " + rootPath);
  const std::string name = Utf8(drive->DisplayName());
  EXPECT_EQ(name.substr(name.size() - rootPath.size() - 3), " (" + rootPath + ")");
}

TEST(CUDriveInfo, NoDriveForMissingEmptyOrRelativeTexts) {
  EXPECT_FALSE(CUDriveInfo::Create(CUSharedPtr<CUStringWin>()));
  EXPECT_FALSE(CUDriveInfo::Create(Text("")));
  EXPECT_FALSE(CUDriveInfo::Create(Text("clips/a.mp4")));
  EXPECT_FALSE(CUDriveInfo::Create(CUSharedPtr<CUStringWin>(new CUStringWin())));
}

TEST(CUFileSysytemInfo, ConstructionAndRename) {
  TempFolder temp;
  // An empty pointer gives code 2 and an empty text code 1; Rename and CopyTo below keep the same
  // distinction.
  EXPECT_EQ(CodeOf([] { CUFileInfo f{CUSharedPtr<CUStringWin>()}; }), 2u);
  EXPECT_EQ(CodeOf([] { CUFileInfo f{Text("")}; }), 1u);
  WriteFile(temp / "a.txt", "a");
  WriteFile(temp / "b.txt", "b");
  CUFileInfo file(Text(temp / "a.txt"));
  EXPECT_EQ(Utf8(file.GetPath()), temp / "a.txt");
  const std::string description = Utf8(file.Description());
  EXPECT_EQ(description.rfind("CUFileInfo(0x", 0), 0u);
  EXPECT_EQ(description.substr(description.size() - (temp / "a.txt").size()), temp / "a.txt");

  // Rename takes a bare name and resolves it in the file's own folder, so this means the neighbour
  // written above.
  EXPECT_EQ(CodeOf([&] { file.Rename(Text("b.txt")); }), 4u);  // never replaces
  EXPECT_EQ(ReadFile(temp / "b.txt"), "b");
  EXPECT_EQ(CodeOf([&] { file.Rename(Text("")); }), 1u);
  EXPECT_EQ(CodeOf([&] { file.Rename(CUSharedPtr<CUStringWin>()); }), 2u);
  file.Rename(Text("c.txt"));
  EXPECT_EQ(Utf8(file.GetPath()), temp / "c.txt");
  EXPECT_EQ(ReadFile(temp / "c.txt"), "a");
  EXPECT_FALSE(Exists(temp / "a.txt"));
}

// Where the kernel's no-replace rename is refused (USB drives), a rename
// still never replaces an existing file or folder.
class CUFileSysytemInfoRename : public ::testing::TestWithParam<hlx::fs::test_support::RefusingPlace> {};

TEST_P(CUFileSysytemInfoRename, NeverReplacesWhereTheFlagIsRefused) {
  hlx::fs::test_support::RefusingFolder folder(GetParam());
  if (!folder.why().empty()) GTEST_SKIP() << folder.why();
  WriteFile(folder / "a.txt", "a");
  WriteFile(folder / "b.txt", "b");
  std::filesystem::create_directory(folder / "d");
  CUFileInfo file(Text(folder / "a.txt"));
  EXPECT_EQ(CodeOf([&] { file.Rename(Text("b.txt")); }), 4u);
  EXPECT_EQ(CodeOf([&] { file.Rename(Text("d")); }), 4u);
  EXPECT_EQ(ReadFile(folder / "b.txt"), "b");
  // Only occupied names are refused: a free name has to work even where the kernel's flag does
  // not.
  EXPECT_EQ(CodeOf([&] { file.Rename(Text("c.txt")); }), std::nullopt);
  EXPECT_EQ(Utf8(file.GetPath()), folder / "c.txt");
  EXPECT_EQ(ReadFile(folder / "c.txt"), "a");
  EXPECT_FALSE(Exists(folder / "a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Places, CUFileSysytemInfoRename,
                         ::testing::Values(hlx::fs::test_support::RefusingPlace::FlagRefused,
                                           hlx::fs::test_support::RefusingPlace::FlagAndLinksRefused,
                                           hlx::fs::test_support::RefusingPlace::NtfsVolume,
                                           hlx::fs::test_support::RefusingPlace::ExfatVolume),
                         [](const auto& info) { return std::string(RefusingPlaceName(info.param)); });

TEST(CUFileInfo, ExistenceSizeAndDelete) {
  TempFolder temp;
  WriteFile(temp / "f", "12345");
  std::filesystem::create_directory(temp / "d");
  const CUStringWin folderPath((temp / "d").c_str());
  const CUStringWin filePath((temp / "f").c_str());
  EXPECT_TRUE(CUFileInfo::IsExistingFile(&filePath));
  EXPECT_FALSE(CUFileInfo::IsExistingFile(&folderPath));
  EXPECT_FALSE(CUFileInfo::IsExistingFile(nullptr));
  CUFileInfo file(Text(temp / "f"));
  EXPECT_EQ(file.GetSize(), 5u);
  EXPECT_EQ(CodeOf([&] { CUFileInfo(Text(temp / "d")).GetSize(); }), 9u);
  EXPECT_EQ(CodeOf([&] { CUFileInfo(Text(temp / "missing")).GetSize(); }), 9u);
  EXPECT_EQ(CodeOf([&] { CUFileInfo(Text(temp / "d")).Delete(); }), 7u);
  // Delete treats a missing file as already done, whereas a folder is refused with 7.
  EXPECT_EQ(CodeOf([&] { CUFileInfo(Text(temp / "missing")).Delete(); }), std::nullopt);
  ASSERT_EQ(symlink((temp / "gone").c_str(), (temp / "dangling").c_str()), 0);
  CUFileInfo::DeleteAtPath(Text(temp / "dangling"));
  EXPECT_FALSE(Exists(temp / "dangling"));
  file.Delete();
  EXPECT_FALSE(file.Exists());
}

TEST(CUFileInfo, CopyReportsProgressAndKeepsTheObjectsPath) {
  TempFolder temp;
  const std::string bytes = Payload();
  WriteFile(temp / "src", bytes);
  CUFileInfo file(Text(temp / "src"));
  Progress progress;
  EXPECT_EQ(file.CopyTo(Text(temp / "dst"), &progress.record, false), 0u);
  EXPECT_EQ(ReadFile(temp / "dst"), bytes);
  EXPECT_EQ(progress.record.fileInfo, &file);
  // Has to hold before back() is read, since that needs a non-empty vector. The last report must
  // then show done equal to total.
  ASSERT_GE(progress.calls.size(), 2u);
  EXPECT_EQ(progress.calls.back(), std::make_pair(std::uint64_t{bytes.size()}, std::uint64_t{bytes.size()}));
  EXPECT_FALSE(file.IsCancelled());
  EXPECT_EQ(Utf8(file.GetPath()), temp / "src");
}

TEST(CUFileInfo, AnExistingDestinationNeedsOverwrite) {
  TempFolder temp;
  WriteFile(temp / "src", "new");
  WriteFile(temp / "dst", "old");
  CUFileInfo file(Text(temp / "src"));
  Progress progress;
  EXPECT_EQ(CodeOf([&] { file.CopyTo(Text(temp / "dst"), &progress.record, false); }), 4u);
  EXPECT_TRUE(progress.calls.empty());  // refused before any copying
  EXPECT_EQ(file.CopyTo(Text(temp / "dst"), &progress.record, true), 0u);
  EXPECT_EQ(ReadFile(temp / "dst"), "new");
}

TEST(CUFileInfo, CheckTransferCodes) {
  TempFolder temp;
  WriteFile(temp / "src", "x");
  CUFileInfo file(Text(temp / "src"));
  Progress progress;
  EXPECT_EQ(CodeOf([&] { file.CopyTo(CUSharedPtr<CUStringWin>(), &progress.record, false); }), 2u);
  EXPECT_EQ(CodeOf([&] { file.CopyTo(Text(temp / "dst"), nullptr, false); }), 2u);
  EXPECT_EQ(CodeOf([&] { file.CopyTo(Text(""), &progress.record, false); }), 1u);
  CUFileInfo missing(Text(temp / "missing"));
  EXPECT_EQ(CodeOf([&] { missing.MoveTo(Text(temp / "dst"), &progress.record, false); }), 9u);
}

class CancelledCopy : public ::testing::TestWithParam<int> {};

TEST_P(CancelledCopy, ReportsTheCancelAndLeavesNothingBehind) {
  TempFolder temp;
  WriteFile(temp / "src", Payload());
  WriteFile(temp / "old", "old");
  CUFileInfo file(Text(temp / "src"));
  Progress progress;
  progress.stopAt = GetParam();
  EXPECT_EQ(file.CopyTo(Text(temp / "dst"), &progress.record, false), kCUResultCopyFailed);
  EXPECT_TRUE(file.IsCancelled());
  EXPECT_FALSE(Exists(temp / "dst"));
  // stopAt counts from the start of the vector. Without the clear, entries of the first copy would
  // push the index past stopAt, and the second copy would run to its end and replace the old
  // content.
  progress.calls.clear();
  EXPECT_EQ(file.CopyTo(Text(temp / "old"), &progress.record, true), kCUResultCopyFailed);
  EXPECT_EQ(ReadFile(temp / "old"), "old");
  // The next transfer starts with the flag cleared.
  progress.stopAt = -1;
  EXPECT_EQ(file.CopyTo(Text(temp / "dst"), &progress.record, false), 0u);
  EXPECT_FALSE(file.IsCancelled());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp.path())) ++entries;
  // src, old and the finished dst make three. A partial or temporary file left by either cancelled
  // copy would raise the count.
  EXPECT_EQ(entries, 3u);
}

INSTANTIATE_TEST_SUITE_P(AtCall, CancelledCopy, ::testing::Values(0, 2),
                         [](const auto& info) { return "Call" + std::to_string(info.param); });

TEST(CUFileInfo, MoveKeepsTheSourceWhenCancelledOrHeld) {
  TempFolder temp;
  WriteFile(temp / "src", "abc");
  CUFileInfo file(Text(temp / "src"));
  Progress progress;
  progress.stopAt = 0;
  EXPECT_EQ(file.MoveTo(Text(temp / "dst"), &progress.record, false), kCUResultMoveFailed);
  EXPECT_TRUE(file.IsCancelled());
  EXPECT_EQ(ReadFile(temp / "src"), "abc");
  EXPECT_FALSE(Exists(temp / "dst"));
  progress.stopAt = -1;
  {
    // While this stream has the source open, the move must fail and keep the source. The stream
    // dies at the end of the block, and the same call then succeeds, so only the open stream was
    // in the way.
    CUFileStream holder(Text(temp / "src"), kCUFileModeOpen, kCUFileAccessRead, false);
    EXPECT_EQ(file.MoveTo(Text(temp / "dst"), &progress.record, false), kCUResultMoveFailed);
    EXPECT_TRUE(Exists(temp / "src"));
  }
  EXPECT_EQ(file.MoveTo(Text(temp / "dst"), &progress.record, false), 0u);
  EXPECT_FALSE(file.IsCancelled());
  EXPECT_EQ(ReadFile(temp / "dst"), "abc");
  EXPECT_FALSE(file.Exists());  // the object still names the old path
}

TEST(CUFileInfo, FinalReportOfAFinishedMoveCannotCancelIt) {
  // Within one file system the move is a rename, reported before and after;
  // a false answer to the report after it comes too late to stop anything.
  TempFolder temp;
  WriteFile(temp / "src", "abc");
  CUFileInfo file(Text(temp / "src"));
  Progress progress;
  progress.stopAt = 1;
  EXPECT_EQ(file.MoveTo(Text(temp / "dst"), &progress.record, false), 0u);
  // The test has to stop here on a mismatch because the next line reads the second report. That
  // report is 3 of 3, the length of "abc".
  ASSERT_EQ(progress.calls.size(), 2u);
  EXPECT_EQ(progress.calls[1], (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
  EXPECT_FALSE(file.IsCancelled());
  EXPECT_EQ(ReadFile(temp / "dst"), "abc");
  EXPECT_FALSE(file.Exists());
}

TEST(CUFileInfo, WaitUntilGone) {
  TempFolder temp;
  WriteFile(temp / "f", "x");
  CUFileInfo file(Text(temp / "f"));
  EXPECT_TRUE(file.WaitUntilGone(Text(temp / "missing"), 1));
  EXPECT_FALSE(file.WaitUntilGone(Text(temp / "f"), 2));
  EXPECT_FALSE(file.WaitUntilGone(CUSharedPtr<CUStringWin>(), 3));
}

TEST(CUDirectoryInfo, CreatesMissingParentsOutermostFirst) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "a");
  auto folder = CUDirectoryInfo::CreateAtPath(Text(temp / "a/b/c"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(std::filesystem::is_directory(temp / "a/b/c"));
  folder->Create();  // exists: nothing to do
  WriteFile(temp / "file", "x");
  // A file in the way gives 4 both as the last part of the path and as a parent.
  EXPECT_EQ(CodeOf([&] { CUDirectoryInfo::CreateAtPath(Text(temp / "file")); }), 4u);
  EXPECT_EQ(CodeOf([&] { CUDirectoryInfo::CreateAtPath(Text(temp / "file/sub")); }), 4u);
}

TEST(CUDirectoryInfo, ListsFilesAndFoldersSeparately) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "top/sub");
  std::filesystem::create_directories(temp / "top/.hidden");
  WriteFile(temp / "top/a.MP4", "a");
  WriteFile(temp / "top/.b", "b");
  CUDirectoryInfo top(Text(temp / "top"));
  // Gathers the paths into a set, since a directory listing promises no order. The cast goes to
  // the type that file and folder entries share, so one lambda serves both lists.
  auto names = [](const CUSharedPtr<CUArray>& items) {
    std::set<std::string> out;
    for (std::size_t i = 0; i < items->Count(); ++i)
      out.insert(Utf8(items->ObjectAtIndex(i).DynamicCast<CUFileSysytemInfo>()->GetPath()));
    return out;
  };
  CUSharedPtr<CUArray> folders, files;
  top.GetSubfolders(folders);
  top.GetFiles(files);
  ASSERT_TRUE(folders && files);
  EXPECT_EQ(names(folders), (std::set<std::string>{temp / "top/.hidden", temp / "top/sub"}));
  EXPECT_EQ(names(files), (std::set<std::string>{temp / "top/.b", temp / "top/a.MP4"}));
  EXPECT_TRUE(files->ObjectAtIndex(0).DynamicCast<CUFileInfo>());
  CUSharedPtr<CUArray> empty;
  CUDirectoryInfo(Text(temp / "top/sub")).GetFiles(empty);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Count(), 0u);
  CUSharedPtr<CUArray> missing;
  // A missing folder gives an empty array rather than a throw, so this result alone cannot tell it
  // from an empty folder.
  CUDirectoryInfo(Text(temp / "nowhere")).GetFiles(missing);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Count(), 0u);
}

TEST(CUDirectoryInfo, RecursiveDeleteRemovesLinksButNotWhatTheyPointTo) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "tree/a/b/c");
  std::filesystem::create_directories(temp / "keep");
  WriteFile(temp / "keep/precious", "p");
  WriteFile(temp / "tree/a/b/c/deep", "d");
  WriteFile(temp / "tree/top", "t");
  // The link leads out of the tree. A recursive delete that followed it would destroy
  // keep/precious, so that file's survival shows that only the link was removed.
  ASSERT_EQ(symlink((temp / "keep").c_str(), (temp / "tree/a/link").c_str()), 0);
  CUDirectoryInfo(Text(temp / "tree")).Delete(true);
  EXPECT_FALSE(Exists(temp / "tree"));
  EXPECT_EQ(ReadFile(temp / "keep/precious"), "p");
}

TEST(CUDirectoryInfo, RemovalRefusals) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "full/locked");
  WriteFile(temp / "full/f", "x");
  WriteFile(temp / "full/locked/f", "x");
  CUDirectoryInfo full(Text(temp / "full"));
  EXPECT_EQ(CodeOf([&] { full.RemoveEmpty(); }), 4u);
  EXPECT_EQ(CodeOf([&] { CUDirectoryInfo(Text(temp / "missing")).RemoveEmpty(); }), 3u);
  EXPECT_EQ(CodeOf([&] { CUDirectoryInfo(Text(temp / "missing")).MoveToRecycleBin(); }), 3u);
  if (geteuid() != 0) {  // root may delete anywhere
    // Mode 0555 takes away write permission, and removing an entry needs that permission on the
    // folder that holds it. So f cannot be unlinked, and the recursive delete ends with 8.
    ASSERT_EQ(chmod((temp / "full/locked").c_str(), 0555), 0);
    EXPECT_EQ(CodeOf([&] { full.Delete(true); }), 8u);
    EXPECT_TRUE(Exists(temp / "full/locked/f"));
  }
}

TEST(CUDirectoryInfo, MovesAFolderToTheTrash) {
  TempFolder temp;
  const char* old = getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the text that getenv returned. Afterwards the old
  // pointer is used only to tell whether the variable was set.
  const std::string saved = old != nullptr ? old : "";
  // Sends the trash into the temporary folder, so the user's own trash stays untouched and the
  // paths checked below are known.
  setenv("XDG_DATA_HOME", (temp / "share").c_str(), 1);
  std::filesystem::create_directories(temp / "clips/sub");
  WriteFile(temp / "clips/sub/a.MP4", "a");
  CUDirectoryInfo(Text(temp / "clips")).MoveToRecycleBin();
  EXPECT_FALSE(Exists(temp / "clips"));
  EXPECT_EQ(ReadFile(temp / "share/Trash/files/clips/sub/a.MP4"), "a");
  EXPECT_TRUE(Exists(temp / "share/Trash/info/clips.trashinfo"));
  // A variable that was not set has to be removed again, as an empty value would leave it defined
  // for later tests in the process.
  if (old != nullptr)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
