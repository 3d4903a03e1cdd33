// The private work folder and unique temporary files in it.
#include "platform/fs/WorkFolder.h"
#include "platform/fs/RegularFile.h"
#include "platform/fs/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace hlx::fs {
namespace {

using ScratchFolder = test_support::TempFolder;

// Points the private per-user folder at a scratch folder for one test.
class RuntimeDirScope {
 public:
  explicit RuntimeDirScope(const std::string& dir) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDirScope() {
    if (saved_.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
  }

 private:
  std::string saved_;
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

TEST(WorkFolderTest, PrivatePerUserAndPerProcess) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  EXPECT_EQ(folder.substr(folder.size() - 4), "/HLX");
  const std::string process = Parent(folder);
  EXPECT_EQ(Parent(process), runtime.path() + "/halvista");
  EXPECT_EQ(process.substr(process.rfind('/') + 1).rfind(std::to_string(::getpid()) + "-", 0), 0u);
  for (const std::string& p : {folder, process, Parent(process)}) EXPECT_EQ(ModeOf(p), 0700u) << p;

  std::string a, b;
  ASSERT_TRUE(MakeTemporaryFileName(a));
  ASSERT_TRUE(MakeTemporaryFileName(b));
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(Parent(name), folder);
    const std::string base = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(base.rfind("HLX", 0), 0u);
    EXPECT_EQ(base.substr(base.size() - 4), ".tmp");
    struct stat info {};
    ASSERT_EQ(::lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

// Temporaries that grow with an export go to the disk's cache folder, not
// to the runtime folder (a small memory file system on a desktop).
TEST(WorkFolderTest, LargeTemporariesGoToTheCacheFolder) {
  ScratchFolder runtime, cache;
  RuntimeDirScope scope(runtime.path());
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  std::string folder, file;
  ASSERT_TRUE(GetLargeWorkFolder(folder));
  ASSERT_TRUE(MakeLargeTemporaryFileName(file));
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(Parent(file), folder);
  const std::string process = Parent(folder);
  EXPECT_EQ(Parent(process), cache.path() + "/halvista/tmp");
  for (const std::string& p : {folder, process, Parent(process)}) EXPECT_EQ(ModeOf(p), 0700u) << p;
  EXPECT_EQ(ModeOf(file), 0600u);
}

TEST(WorkFolderTest, FileNamedHlxMakesTheTemporaryFolderTheWorkFolder) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  std::string temporary;
  ASSERT_TRUE(GetUserTemporaryFolder(temporary));
  std::ofstream(temporary + "/HLX") << "not a folder";
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  EXPECT_EQ(folder, temporary);
  std::string name;
  ASSERT_TRUE(MakeTemporaryFileName(name));
  EXPECT_EQ(Parent(name), temporary);
}

TEST(WorkFolderTest, WidelyReadableRootIsMadePrivate) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  ASSERT_EQ(::mkdir((runtime.path() + "/halvista").c_str(), 0755), 0);
  ::chmod((runtime.path() + "/halvista").c_str(), 0755);
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  EXPECT_EQ(ModeOf(runtime.path() + "/halvista"), 0700u);
}

TEST(WorkFolderTest, LinkInPlaceOfTheRootIsRefused) {
  ScratchFolder runtime;
  ScratchFolder elsewhere;
  RuntimeDirScope scope(runtime.path());
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (runtime.path() + "/halvista").c_str()), 0);
  // The runtime folder is unusable; the fallback under the home folder serves
  // (when there is one), never the linked folder.
  std::string folder;
  if (GetWorkFolder(folder)) {
    EXPECT_EQ(folder.find(elsewhere.path()), std::string::npos);
  }
}

TEST(WorkFolderTest, StaleProcessFoldersAreRemovedAndLiveOnesKept) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  const std::string root = runtime.path() + "/halvista";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  // No process id reaches a billion; our own id with another start time is
  // an earlier process that had it.
  const std::string gone = root + "/999999999-12345";
  const std::string earlier = root + "/" + std::to_string(::getpid()) + "-1";
  const std::string other = root + "/notes";
  for (const std::string& dir : {gone, earlier, other}) {
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/HLX0001.tmp") << "x";
  }
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  struct stat info {};
  EXPECT_NE(::lstat(gone.c_str(), &info), 0);
  EXPECT_NE(::lstat(earlier.c_str(), &info), 0);
  EXPECT_EQ(::lstat((other + "/HLX0001.tmp").c_str(), &info), 0);
  EXPECT_EQ(::lstat(folder.c_str(), &info), 0);
}

TEST(WorkFolderTest, AFolderAProgramOfAnEndedProcessStillReadsIsKept) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  const std::string root = runtime.path() + "/halvista";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  // Both processes ended; a program the first one started still runs (this
  // test stands for it), the second one's program has ended.
  const std::string read = root + "/999999999-12345";
  const std::string done = root + "/999999998-12345";
  for (const std::string& dir : {read, done}) {
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/report.xml") << "x";
  }
  ASSERT_TRUE(KeepFolderForProcess(read, ::getpid()));
  std::ofstream(done + "/.in-use-999999997-1");
  EXPECT_FALSE(KeepFolderForProcess(done, 999999997));  // no such process
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  struct stat info {};
  EXPECT_EQ(::lstat((read + "/report.xml").c_str(), &info), 0);
  EXPECT_NE(::lstat(done.c_str(), &info), 0);
}

// A killed export leaves its working folder and temporaries in a folder
// that nothing else names (an export folder that was not saved): the
// process noted it, and the removal of its process folder takes them.
TEST(WorkFolderTest, TemporariesANotedFolderHoldsGoWithTheEndedProcess) {
  ScratchFolder runtime;
  ScratchFolder exports;
  RuntimeDirScope scope(runtime.path());
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string mine = std::to_string(::getpid());
  const std::string root = runtime.path() + "/halvista";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  const std::string ended = root + "/999999999-12345";
  ASSERT_EQ(::mkdir(ended.c_str(), 0700), 0);
  std::ofstream(ended + "/temporaries-beside") << "relative/ignored\n" << exports.path() << "\n";
  const std::string working = exports / (".CLIP0001." + dead + "-0.tmp");
  ASSERT_EQ(::mkdir(working.c_str(), 0777), 0);
  std::ofstream(working + "/CLIP0001_00000000.DPX") << "frame";
  std::ofstream(exports / (".CLIP0002.vr.MP4." + dead + "-1.tmp")) << "joined";
  const std::string running = exports / (".CLIP0003." + mine + "-2.tmp");
  ASSERT_EQ(::mkdir(running.c_str(), 0777), 0);
  std::ofstream(exports / "CLIP0004.vr.MP4") << "the user's";

  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(exports.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".CLIP0003." + mine + "-2.tmp", "CLIP0004.vr.MP4"}));
  EXPECT_FALSE(std::filesystem::exists(ended));

  // This process's own note, for the next one.
  ASSERT_TRUE(NoteTemporariesBeside(exports.path()));
  ASSERT_TRUE(NoteTemporariesBeside(exports.path()));  // noted once
  EXPECT_FALSE(NoteTemporariesBeside("relative"));
  std::string notes;
  ASSERT_TRUE(ReadRegularFile(Parent(folder) + "/temporaries-beside", 4096, notes));
  EXPECT_EQ(notes, exports.path() + "\n");
}

}  // namespace
}  // namespace hlx::fs
