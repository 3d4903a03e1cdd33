/*
 * Checks copying and moving of files: the result code, the bytes, the progress reports and what is
 * left in the folder afterwards. A Recorder hands its callback to the operation, notes each report
 * and can answer false to cancel at a chosen one. Entry counts after the operation then show
 * whether a temporary or partial file stayed behind. Moves are tried as a plain rename, as a
 * forced copy and across two real file systems.
 */
#include "platform/fs/FileTransfer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "platform/fs/FileStatus.h"
#include "platform/fs/tests/TempFolder.h"

using namespace hlx::fs;
using hlx::fs::test_support::ReadFile;
using hlx::fs::test_support::TempFolder;
using hlx::fs::test_support::WriteFile;

namespace {

// 2.5 chunks, so the copy reports several times.
std::string Payload() {
  // 5 MiB halved is 2621440 bytes, which is two full chunks of 1 MiB and a half one.
  std::string bytes((5u << 20) / 2, '\0');
  // The first term repeats every 256 bytes; the second adds one every 4096, so byte 0 is 0 and
  // byte 4096 is 1. Neighbouring 4 KiB blocks therefore differ.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 12));
  return bytes;
}

using Call = std::pair<std::uint64_t, std::uint64_t>;

// Stands in for a caller that shows progress and may cancel. The callback captures this object by
// pointer, so the Recorder must stay alive and in place while an operation runs.
struct Recorder {
  std::vector<Call> calls;
  int stopAtCall = -1;  // 0-based call that answers false
  ProgressCallback Callback() {
    return [this](std::uint64_t total, std::uint64_t done) {
      calls.emplace_back(total, done);
      // The call just stored has index size - 1, which is at least 0, so the default of -1 never
      // cancels.
      return static_cast<int>(calls.size()) - 1 != stopAtCall;
    };
  }
};

// Counts direct entries only, but includes names with a leading dot, so a hidden temporary file is
// noticed too.
std::size_t EntryCount(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(CopyFile, CopiesBytesModeAndTimeReportingProgressUpToTheTotal) {
  TempFolder temp;
  const std::string bytes = Payload();
  WriteFile(temp / "src", bytes);
  ASSERT_EQ(chmod((temp / "src").c_str(), 0640), 0);
  // Set after the bytes are written, because writing would update the time again. The 5
  // nanoseconds show whether the copy keeps the full precision.
  ASSERT_TRUE(SetLastWriteTime(temp / "src", FileTime{1500000000, 5}));
  Recorder rec;
  ASSERT_EQ(CopyFile(temp / "src", temp / "dst", false, rec.Callback()), TransferResult::Done);
  EXPECT_EQ(ReadFile(temp / "dst"), bytes);
  struct stat st {};
  ASSERT_EQ(stat((temp / "dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(LastWriteTime(temp / "dst"), (FileTime{1500000000, 5}));
  // The reports are 0, 1048576, 2097152 and 2621440 bytes done, hence at least four. They must
  // grow strictly, so the final total isn't reported twice.
  ASSERT_GE(rec.calls.size(), 4u);
  EXPECT_EQ(rec.calls.front(), Call(bytes.size(), 0));
  EXPECT_EQ(rec.calls.back().second, bytes.size());
  for (std::size_t i = 1; i < rec.calls.size(); ++i) EXPECT_GT(rec.calls[i].second, rec.calls[i - 1].second);
  EXPECT_EQ(EntryCount(temp.path()), 2u);  // no temporary left behind
}

TEST(CopyFile, ExistingDestinationNeedsOverwrite) {
  TempFolder temp;
  WriteFile(temp / "src", "new");
  WriteFile(temp / "dst", "old");
  EXPECT_EQ(CopyFile(temp / "src", temp / "dst", false, nullptr), TransferResult::Exists);
  EXPECT_EQ(ReadFile(temp / "dst"), "old");
  EXPECT_EQ(CopyFile(temp / "src", temp / "dst", true, nullptr), TransferResult::Done);
  EXPECT_EQ(ReadFile(temp / "dst"), "new");
  // Overwriting is allowed here, yet a copy onto itself must fail before the source is truncated
  // or replaced.
  EXPECT_EQ(CopyFile(temp / "src", temp / "src", true, nullptr), TransferResult::Failed);  // onto itself
  EXPECT_EQ(ReadFile(temp / "src"), "new");
  EXPECT_EQ(EntryCount(temp.path()), 2u);
}

TEST(CopyFile, RefusesMissingSourcesFoldersAndUnwritableTargets) {
  TempFolder temp;
  WriteFile(temp / "src", "x");
  std::filesystem::create_directory(temp / "dir");
  EXPECT_EQ(CopyFile(temp / "missing", temp / "dst", false, nullptr), TransferResult::Failed);
  EXPECT_EQ(CopyFile(temp / "dir", temp / "dst", false, nullptr), TransferResult::Failed);
  // Overwrite covers files only: a folder in the way gives Failed, not Exists.
  EXPECT_EQ(CopyFile(temp / "src", temp / "dir", true, nullptr), TransferResult::Failed);
  EXPECT_EQ(CopyFile(temp / "src", temp / "no/such/folder/dst", false, nullptr), TransferResult::Failed);
  EXPECT_EQ(CopyFile("", temp / "dst", false, nullptr), TransferResult::Failed);
}

class CancelledCopy : public ::testing::TestWithParam<int> {};

// Cancels at 0, 1 and 2 MiB done, the last with most of the bytes already written. A new
// destination must not appear, and an old one must keep its contents even though overwriting was
// allowed.
TEST_P(CancelledCopy, LeavesNoPartialFileAndKeepsAnOldDestination) {
  TempFolder temp;
  WriteFile(temp / "src", Payload());
  WriteFile(temp / "old", "old");
  Recorder rec;
  rec.stopAtCall = GetParam();
  EXPECT_EQ(CopyFile(temp / "src", temp / "dst", false, rec.Callback()), TransferResult::Cancelled);
  EXPECT_FALSE(Exists(temp / "dst"));
  // The stop is matched against the number of stored calls. Without the clear, a stop at call 2
  // would leave three entries, the next copy would begin at index 3, and it would never be
  // cancelled.
  rec.calls.clear();
  EXPECT_EQ(CopyFile(temp / "src", temp / "old", true, rec.Callback()), TransferResult::Cancelled);
  EXPECT_EQ(ReadFile(temp / "old"), "old");
  EXPECT_EQ(EntryCount(temp.path()), 2u);
}

INSTANTIATE_TEST_SUITE_P(AtCall, CancelledCopy, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Call" + std::to_string(info.param); });

TEST(MoveFile, RenamesWithinAFileSystem) {
  TempFolder temp;
  WriteFile(temp / "src", "abc");
  Recorder rec;
  ASSERT_EQ(MoveFile(temp / "src", temp / "dst", false, rec.Callback()), TransferResult::Done);
  EXPECT_FALSE(Exists(temp / "src"));
  EXPECT_EQ(ReadFile(temp / "dst"), "abc");
  // A rename moves no bytes, so exactly two reports are made: nothing done, then all 3 bytes.
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], Call(3, 0));
  EXPECT_EQ(rec.calls[1], Call(3, 3));
}

TEST(MoveFile, ExistsCancelAndOverwrite) {
  TempFolder temp;
  WriteFile(temp / "src", "new");
  WriteFile(temp / "dst", "old");
  EXPECT_EQ(MoveFile(temp / "src", temp / "dst", false, nullptr), TransferResult::Exists);
  Recorder rec;
  // The first report comes before the rename, so refusing it leaves both files as they were.
  rec.stopAtCall = 0;
  EXPECT_EQ(MoveFile(temp / "src", temp / "dst", true, rec.Callback()), TransferResult::Cancelled);
  EXPECT_EQ(ReadFile(temp / "src"), "new");
  EXPECT_EQ(ReadFile(temp / "dst"), "old");
  EXPECT_EQ(MoveFile(temp / "src", temp / "dst", true, nullptr), TransferResult::Done);
  EXPECT_EQ(ReadFile(temp / "dst"), "new");
  EXPECT_EQ(MoveFile(temp / "src", temp / "x", false, nullptr), TransferResult::Failed);  // gone now
}

// Calls the copying path directly, so that it is exercised even where a rename would do. The
// source may go only after the copy is complete, which is why it must be whole after a cancel.
TEST(MoveFileByCopy, CancelKeepsTheSourceAndLeavesNoDestination) {
  TempFolder temp;
  const std::string bytes = Payload();
  WriteFile(temp / "src", bytes);
  Recorder rec;
  rec.stopAtCall = 2;
  EXPECT_EQ(MoveFileByCopy(temp / "src", temp / "dst", false, rec.Callback()), TransferResult::Cancelled);
  EXPECT_EQ(ReadFile(temp / "src"), bytes);
  EXPECT_EQ(EntryCount(temp.path()), 1u);
  EXPECT_EQ(MoveFileByCopy(temp / "src", temp / "dst", false, nullptr), TransferResult::Done);
  EXPECT_FALSE(Exists(temp / "src"));
  EXPECT_EQ(ReadFile(temp / "dst"), bytes);
}

// /dev/shm is a memory file system on most machines: a real cross-device move.
TEST(MoveFile, CrossesFileSystemsByCopying) {
  TempFolder here;
  TempFolder there("/dev/shm");
  struct stat a {}, b {};
  // Different device numbers are what make a rename fail and force the copy; with equal ones the
  // test would only repeat the rename case.
  if (there.path().empty() || stat(here.path().c_str(), &a) != 0 || stat(there.path().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to move to";
  const std::string bytes = Payload();
  WriteFile(here / "src", bytes);
  Recorder rec;
  rec.stopAtCall = 2;
  EXPECT_EQ(MoveFile(here / "src", there / "dst", false, rec.Callback()), TransferResult::Cancelled);
  EXPECT_TRUE(Exists(here / "src"));
  EXPECT_EQ(EntryCount(there.path()), 0u);
  // Resets the stop as well as the calls, so that the second move runs to its end.
  rec = Recorder{};
  EXPECT_EQ(MoveFile(here / "src", there / "dst", false, rec.Callback()), TransferResult::Done);
  EXPECT_FALSE(Exists(here / "src"));
  EXPECT_EQ(ReadFile(there / "dst"), bytes);
  EXPECT_EQ(rec.calls.back().second, bytes.size());
}

// Sets or clears the immutable attribute, which stops even the superuser
// from removing or renaming the file; false where the file system or the
// caller's rights do not allow it.
bool SetImmutable(const std::string& path, bool on) {
  // Read-only is enough for the flag calls, and it is needed for clearing: an immutable file can't
  // be opened for writing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that changing one bit keeps the others.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// The source can be read and copied but not removed, so the move fails at its last stage. The old
// destination must then still be there, or be back, and the copy must be gone.
TEST(MoveFileByCopy, SourceThatCannotGoLeavesTheOldDestination) {
  TempFolder temp;
  WriteFile(temp / "src", "new bytes");
  WriteFile(temp / "dst", "old bytes");
  if (!SetImmutable(temp / "src", true)) GTEST_SKIP() << "the immutable attribute cannot be set here";
  const TransferResult moved = MoveFileByCopy(temp / "src", temp / "dst", true, nullptr);
  // Cleared before any check, because the file and its folder can't be removed while the attribute
  // is set. The result is kept in a variable for that reason.
  SetImmutable(temp / "src", false);
  EXPECT_EQ(moved, TransferResult::Failed);
  EXPECT_EQ(ReadFile(temp / "dst"), "old bytes");
  EXPECT_EQ(ReadFile(temp / "src"), "new bytes");
  EXPECT_EQ(EntryCount(temp.path()), 2u);  // no copy or temporary file left
}

}  // namespace
