// Whole-file replacement through a temporary beside the final name: the
// mode a new file gets, an old file kept when writing fails (a file-size
// limit in a child process), no temporary left behind, and the removal of
// temporaries whose process is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/AtomicReplace.h"
#include "platform/fs/tests/TempFolder.h"

namespace {

using hlx::fs::ReplaceResult;
using hlx::fs::test_support::TempFolder;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child whose files may not grow past `limit` bytes (the
// signal of that limit ignored, so the write fails with EFBIG); the child's
// exit code is the body's result.
int InChildWithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AtomicReplace, NewFilesGetTheOrdinaryModeAndOldOnesKeepTheirs) {
  TempFolder folder;
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    EXPECT_EQ(hlx::fs::OrdinaryFileMode(), 0666 & ~mask);
    const std::string path = folder / ("new" + std::to_string(mask));
    EXPECT_EQ(hlx::fs::ReplaceFileContents(path, "abc"), ReplaceResult::Done);
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  }
  const std::string kept = folder / "kept";
  ASSERT_EQ(hlx::fs::ReplaceFileContents(kept, "one"), ReplaceResult::Done);
  ::chmod(kept.c_str(), 0640);
  EXPECT_EQ(hlx::fs::ReplaceFileContents(kept, "two"), ReplaceResult::Done);
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(kept), "two");
}

TEST(AtomicReplace, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempFolder folder;
  const std::string path = folder / "lens.pin";
  ASSERT_EQ(hlx::fs::ReplaceFileContents(path, "old contents"), ReplaceResult::Done);
  const int result = InChildWithFileSizeLimit(4096, [&] {
    return static_cast<int>(hlx::fs::ReplaceFileContents(path, std::string(100000, 'n')));
  });
  EXPECT_EQ(result, static_cast<int>(ReplaceResult::NotSaved));
  EXPECT_EQ(Read(path), "old contents");
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"lens.pin"});
  // A folder at the path, a file that may not be written: nothing is made.
  std::filesystem::create_directory(folder / "dir");
  EXPECT_EQ(hlx::fs::ReplaceFileContents(folder / "dir", "x"), ReplaceResult::NotCreated);
}

TEST(AtomicReplace, PlacingWithoutReplacingNeverTouchesATakenName) {
  TempFolder folder;
  const std::string path = folder / "clip.vr.MP4";
  ASSERT_EQ(hlx::fs::ReplaceFileContents(path, "earlier export"), ReplaceResult::Done);
  std::string temporary;
  const int fd = hlx::fs::CreateTemporaryBeside(path, temporary);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "new", 3), 3);
  ::close(fd);
  EXPECT_EQ(hlx::fs::PlaceTemporary(temporary, path, 0644, false), ReplaceResult::NotCreated);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read(path), "earlier export");
  EXPECT_EQ(hlx::fs::PlaceTemporary(temporary, folder / "clip_2.vr.MP4", 0644, false), ReplaceResult::Done);
  EXPECT_EQ(Read(folder / "clip_2.vr.MP4"), "new");
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"clip.vr.MP4", "clip_2.vr.MP4"}));
}

TEST(AtomicReplace, OnlyTemporariesOfGoneProcessesAreRemoved) {
  TempFolder folder;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string mine = std::to_string(::getpid());
  const std::vector<std::string> files = {
      ".C1.MP4.XML." + dead + "-3.tmp",  // stale
      ".C1.MP4.XML." + mine + "-3.tmp",  // being written by this process
      ".C1.MP4.XML.1-3.tmp",             // a running process's number
      "C1.MP4." + dead + "-3.tmp",       // not hidden: not ours
      ".C1.MP4.XML." + dead + "-x.tmp",  // not the pattern
      "C1.MP4.XML",
  };
  for (const std::string& name : files) std::ofstream(folder / name) << "x";
  // Working folders of the pattern go with their contents (a link in one
  // goes, not what it points to); a running process's stays.
  TempFolder outside;
  std::ofstream(outside / "kept") << "x";
  const std::string working = folder / (".CLIP0001." + dead + "-1.tmp");
  std::filesystem::create_directory(working);
  std::ofstream(working + "/CLIP0001_00000000.DPX") << "frame";
  std::filesystem::create_directory_symlink(outside.path(), working + "/link");
  const std::string running = folder / (".CLIP0001." + mine + "-2.tmp");
  std::filesystem::create_directory(running);
  std::ofstream(running + "/CLIP0001_00000000.DPX") << "frame";
  EXPECT_EQ(hlx::fs::RemoveStaleTemporariesBeside(folder.path()), 2);
  EXPECT_FALSE(std::filesystem::exists(folder / files[0]));
  EXPECT_FALSE(std::filesystem::exists(working));
  EXPECT_TRUE(std::filesystem::exists(outside / "kept"));
  EXPECT_TRUE(std::filesystem::exists(running + "/CLIP0001_00000000.DPX"));
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_TRUE(std::filesystem::exists(folder / files[i])) << files[i];
}

}  // namespace
