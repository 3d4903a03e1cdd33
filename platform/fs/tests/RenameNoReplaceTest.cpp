/*
 * Checks that a rename which must not replace anything keeps that promise, even where the file
 * system refuses the kernel's flag for it. One table of folder setups runs through CheckRename,
 * first in a temporary folder with refusals switched on by Refuse, then on mounted FUSE volumes.
 * The operations built on that rename, such as placing a temporary, copying, moving and trashing,
 * are run under the same refusals. The checks look at the whole folder and not just the target, so
 * a leftover placeholder or second name fails them.
 */
#include "platform/fs/RenameNoReplace.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "platform/fs/AtomicReplace.h"
#include "platform/fs/FileTransfer.h"
#include "platform/fs/Trash.h"
#include "platform/fs/tests/FuseVolume.h"
#include "platform/fs/tests/TempFolder.h"

using namespace hlx::fs;
using hlx::fs::test_support::FuseVolume;
using hlx::fs::test_support::ReadFile;
using hlx::fs::test_support::TempFolder;
using hlx::fs::test_support::WriteFile;

namespace rename_no_replace_test {

// How the file system below answers: as a local one, or refusing the
// no-replace flag (NTFS over FUSE), or refusing links as well (exFAT).
enum class Refusal { None, Flag, FlagAndLinks };

std::string RefusalName(Refusal refusal);
// gtest finds PrintTo through the namespace of its argument, so it has to stay beside the enum.
// Failures then show a name instead of raw bytes.
void PrintTo(Refusal refusal, std::ostream* os) { *os << RefusalName(refusal); }

std::string RefusalName(Refusal refusal) {
  switch (refusal) {
    case Refusal::None: return "Kernel";
    case Refusal::Flag: return "FlagRefused";
    case Refusal::FlagAndLinks: return "FlagAndLinksRefused";
  }
  return "Unknown";
}

// The refusal is tied to the returned object, so a test must hold it in a local variable for as
// long as it should apply. Null means that the kernel answers for itself.
std::unique_ptr<ScopedNoReplaceFlagRefused> Refuse(Refusal refusal) {
  if (refusal == Refusal::None) return nullptr;
  return std::make_unique<ScopedNoReplaceFlagRefused>(refusal == Refusal::FlagAndLinks);
}

// A sorted set makes comparisons independent of the order in which the directory lists its
// entries.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// lstat doesn't follow links, so a link to a folder isn't taken for a folder; a missing path gives
// false.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One rename of "a" to "b" in a folder prepared by `prepare`; the folder
// must hold `after` afterwards, "b" read as `atB` (a file's bytes, or
// "folder:" and the names inside).
struct RenameCase {
  const char* name;
  std::function<void(const std::string&)> prepare;
  int expectedErrno;  // 0: the rename is done
  // Compared only when `after` contains "b"; a case that leaves no "b" may hold an empty string
  // here.
  const char* atB;
  std::set<std::string> after;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

// Turns a file or a folder into one comparable string. A folder holding only x reads "folder:x;"
// and an empty one "folder:". Names are listed one level deep and the bytes inside are not read.
std::string Content(const std::string& path) {
  if (!IsFolder(path)) return ReadFile(path);
  std::string listing = "folder:";
  for (const std::string& name : Names(path)) listing += name + ";";
  return listing;
}

void FileA(const std::string& at) { WriteFile(at + "/a", "new"); }
void FolderA(const std::string& at) {
  std::filesystem::create_directory(at + "/a");
  WriteFile(at + "/a/x", "x");
}

// The case of an empty folder at "b" matters most: a plain rename(2) would silently replace it
// with folder "a". Other clashes would fail there too, but with codes such as EISDIR or ENOTDIR,
// whereas here a taken name is reported as EEXIST whatever its kind.
const RenameCase kRenameCases[] = {
    {"FileToAFreeName", FileA, 0, "new", {"b"}},
    {"FileToATakenName", [](const std::string& at) { FileA(at), WriteFile(at + "/b", "old"); }, EEXIST, "old",
     {"a", "b"}},
    {"FileOntoAFolder",
     [](const std::string& at) { FileA(at), std::filesystem::create_directory(at + "/b"); }, EEXIST, "folder:",
     {"a", "b"}},
    {"FolderToAFreeName", FolderA, 0, "folder:x;", {"b"}},
    {"FolderOntoAnEmptyFolder",
     [](const std::string& at) { FolderA(at), std::filesystem::create_directory(at + "/b"); }, EEXIST, "folder:",
     {"a", "b"}},
    {"FolderOntoAFolderWithFiles",
     [](const std::string& at) {
       FolderA(at), std::filesystem::create_directory(at + "/b");
       WriteFile(at + "/b/y", "y");
     },
     EEXIST, "folder:y;", {"a", "b"}},
    {"FolderOntoAFile", [](const std::string& at) { FolderA(at), WriteFile(at + "/b", "old"); }, EEXIST, "old",
     {"a", "b"}},
    {"MissingSource", [](const std::string&) {}, ENOENT, "", {}},
};

// Runs one case and compares everything the folder holds. `at` must be an empty folder, since the
// names left in it have to equal `after` exactly.
void CheckRename(const std::string& at, const RenameCase& c) {
  c.prepare(at);
  // Taken before the rename, so that a refused one can be shown to have left the source unchanged.
  // It stays empty for the case without a source.
  const std::string before = std::filesystem::exists(at + "/a") ? Content(at + "/a") : "";
  // Clears an EEXIST left over from earlier calls, which could otherwise pass for the expected
  // error.
  errno = 0;
  const int rc = RenameNoReplace(at + "/a", at + "/b");
  if (c.expectedErrno == 0) {
    EXPECT_EQ(rc, 0) << std::strerror(errno);
  } else {
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errno, c.expectedErrno) << std::strerror(errno);
  }
  // Nothing else is left in the folder: no placeholder, no second name.
  EXPECT_EQ(Names(at), c.after);
  if (c.after.count("b") != 0) {
    EXPECT_EQ(Content(at + "/b"), c.atB);
  }
  // "a" is in `after` only for refused renames, where the source must still have its old contents.
  if (c.after.count("a") != 0) {
    EXPECT_EQ(Content(at + "/a"), before);
  }
}

using RenameParam = std::tuple<Refusal, RenameCase>;

class RenameNoReplaceTest : public ::testing::TestWithParam<RenameParam> {};

TEST_P(RenameNoReplaceTest, NeverReplacesWhatIsThere) {
  const auto& [refusal, c] = GetParam();
  TempFolder folder;
  // Declared after the folder and so destroyed first: the refusal has ended by the time the folder
  // goes.
  const auto scope = Refuse(refusal);
  CheckRename(folder.path(), c);
}

// Three ways of answering times eight cases give 24 tests, with names such as
// "FlagRefused_FileOntoAFolder".
INSTANTIATE_TEST_SUITE_P(Cases, RenameNoReplaceTest,
                         ::testing::Combine(::testing::Values(Refusal::None, Refusal::Flag, Refusal::FlagAndLinks),
                                            ::testing::ValuesIn(kRenameCases)),
                         [](const ::testing::TestParamInfo<RenameParam>& info) {
                           return RefusalName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// Every caller in this layer that must not replace an existing file, with
// the flag refused: the name still is taken only when free.
struct CallerCase {
  const char* name;
  // Runs the operation towards `target` (an existing file "old" or a free
  // name); returns whether it reports success.
  std::function<bool(const TempFolder&, const std::string& target)> run;
};

const CallerCase kCallers[] = {
    {"PlaceTemporary",
     [](const TempFolder& folder, const std::string& target) {
       std::string temporary;
       // The temporary is made in the target's own folder, because a rename can't cross file
       // systems.
       const int fd = CreateTemporaryBeside(target, temporary);
       if (fd < 0) return false;
       const bool written = ::write(fd, "new", 3) == 3;
       ::close(fd);
       // A short write stops here, so a partial file is never placed. The false asks for no
       // replacement.
       const bool placed = written && PlaceTemporary(temporary, target, 0644, false) == ReplaceResult::Done;
       if (!placed) ::unlink(temporary.c_str());  // kept for another name on EEXIST
       (void)folder;
       return placed;
     }},
    {"CopyFile",
     [](const TempFolder& folder, const std::string& target) {
       WriteFile(folder / "source", "new");
       // The empty braces pass no progress callback.
       return CopyFile(folder / "source", target, false, {}) == TransferResult::Done;
     }},
    {"MoveFile",
     [](const TempFolder& folder, const std::string& target) {
       WriteFile(folder / "source", "new");
       const bool moved = MoveFile(folder / "source", target, false, {}) == TransferResult::Done;
       // Done alone isn't enough for a move: the source name must be gone too, or the run counts
       // as failed.
       return moved && !std::filesystem::exists(folder / "source");
     }},
    {"MoveFileByCopy",
     [](const TempFolder& folder, const std::string& target) {
       WriteFile(folder / "source", "new");
       const bool moved = MoveFileByCopy(folder / "source", target, false, {}) == TransferResult::Done;
       return moved && !std::filesystem::exists(folder / "source");
     }},
};

void PrintTo(const CallerCase& c, std::ostream* os) { *os << c.name; }

using CallerParam = std::tuple<Refusal, CallerCase>;

class NoReplaceCallerTest : public ::testing::TestWithParam<CallerParam> {};

// Runs the same operation twice in one folder, first towards the taken name and then towards a
// free one. The second run writes its source anew, so a source kept by the refused first run does
// no harm.
TEST_P(NoReplaceCallerTest, TakesAFreeNameAndKeepsATakenOne) {
  const auto& [refusal, c] = GetParam();
  TempFolder folder;
  const auto scope = Refuse(refusal);
  WriteFile(folder / "taken", "old");
  EXPECT_FALSE(c.run(folder, folder / "taken"));
  EXPECT_EQ(ReadFile(folder / "taken"), "old");
  EXPECT_TRUE(c.run(folder, folder / "free"));
  EXPECT_EQ(ReadFile(folder / "free"), "new");
  // No temporary, placeholder or set-aside copy stays.
  std::set<std::string> expected = {"taken", "free"};
  // After a successful run the source remains only for the copy. A move that left it behind has
  // already failed above, because its run returns false.
  if (std::filesystem::exists(folder / "source")) expected.insert("source");
  EXPECT_EQ(Names(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Callers, NoReplaceCallerTest,
                         ::testing::Combine(::testing::Values(Refusal::Flag, Refusal::FlagAndLinks),
                                            ::testing::ValuesIn(kCallers)),
                         [](const ::testing::TestParamInfo<CallerParam>& info) {
                           return RefusalName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// Points the trash at a temporary folder through XDG_DATA_HOME, so the tests never touch the
// user's own trash. The variable belongs to the whole process, so it must be put back for the
// tests that follow.
class TrashWithoutTheFlag : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    if (old != nullptr) saved_ = old;
    // Tells a variable that was unset from one that was set but empty; the two are restored
    // differently.
    hadValue_ = old != nullptr;
    setenv("XDG_DATA_HOME", (data_ / "share").c_str(), 1);
  }
  void TearDown() override {
    if (hadValue_)
      setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  TempFolder data_;
  TempFolder items_;
  std::string saved_;
  bool hadValue_ = false;
};

// A file and then a folder of the same name are trashed. The second one must get "clip.2" and
// leave the first "clip" as it was.
TEST_P(TrashWithoutTheFlag, TrashesFilesAndFoldersUnderNamesOfTheirOwn) {
  const auto scope = Refuse(GetParam());
  WriteFile(items_ / "clip", "first");
  ASSERT_TRUE(MoveToTrash(items_ / "clip"));
  std::filesystem::create_directory(items_ / "clip");
  WriteFile(items_ / "clip/inside", "second");
  ASSERT_TRUE(MoveToTrash(items_ / "clip"));
  const std::string files = data_ / "share/Trash/files";
  EXPECT_EQ(Names(files), (std::set<std::string>{"clip", "clip.2"}));
  EXPECT_EQ(ReadFile(files + "/clip"), "first");
  EXPECT_EQ(ReadFile(files + "/clip.2/inside"), "second");
  // Both items must be gone from their old place, so that a copy doesn't pass for a move.
  EXPECT_TRUE(Names(items_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, TrashWithoutTheFlag, ::testing::Values(Refusal::Flag, Refusal::FlagAndLinks),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return RefusalName(info.param); });

using MountParam = std::tuple<const char*, RenameCase>;

class RenameOnFuseVolume : public ::testing::TestWithParam<MountParam> {};

// Each case mounts a fresh volume of its own and is skipped with the reason when that isn't
// possible. After the rename, the layer's other writers are tried on the same volume.
TEST_P(RenameOnFuseVolume, NeverReplacesWhatIsThere) {
  const auto& [kind, c] = GetParam();
  std::string why;
  const auto volume = FuseVolume::Mount(kind, why);
  if (!volume) GTEST_SKIP() << why;
  // A subfolder keeps the exact listing of CheckRename apart from whatever the volume's root holds
  // and from the files written below.
  const std::string at = volume->path() + "/case";
  ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
  CheckRename(at, c);
  // The layer's writer puts a file in place there too, without replacing.
  WriteFile(volume->path() + "/kept", "old");
  EXPECT_EQ(ReplaceFileContents(volume->path() + "/written", "bytes"), ReplaceResult::Done);
  std::string temporary;
  const int fd = CreateTemporaryBeside(volume->path() + "/kept", temporary);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The refused placement must leave the temporary where it is, because the same one is placed
  // under a free name a few lines further on.
  EXPECT_EQ(PlaceTemporary(temporary, volume->path() + "/kept", 0644, false), ReplaceResult::NotCreated);
  // Must directly follow the placement, before another call can change errno.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(volume->path() + "/kept"), "old");
  EXPECT_EQ(PlaceTemporary(temporary, volume->path() + "/placed", 0644, false), ReplaceResult::Done);
  // "written" exists since the replacement above, so the copy is turned down and its bytes are
  // checked below.
  EXPECT_EQ(CopyFile(volume->path() + "/kept", volume->path() + "/written", false, {}), TransferResult::Exists);
  EXPECT_EQ(CopyFile(volume->path() + "/kept", volume->path() + "/copied", false, {}), TransferResult::Done);
  EXPECT_EQ(ReadFile(volume->path() + "/written"), "bytes");
  EXPECT_EQ(ReadFile(volume->path() + "/copied"), "old");
}

// Two file systems times eight cases give 16 mounts, which makes this the slowest suite here where
// the tools are installed.
INSTANTIATE_TEST_SUITE_P(Volumes, RenameOnFuseVolume,
                         ::testing::Combine(::testing::Values("ntfs", "exfat"), ::testing::ValuesIn(kRenameCases)),
                         [](const ::testing::TestParamInfo<MountParam>& info) {
                           return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace rename_no_replace_test
