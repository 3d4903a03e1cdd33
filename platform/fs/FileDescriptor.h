#pragma once
// Small POSIX helpers the layers share: an owned file descriptor, a write
// that goes on until every byte is written, and folder creation with parents.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hlx::fs {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  void Reset();
  // Closes now and tells whether the close succeeded (a late write error
  // shows there).
  bool Close();

 private:
  int fd_;
};

// Writes all `size` bytes, going on after short writes and interruptions.
bool WriteAll(int fd, const void* data, std::size_t size);

namespace detail {

// The latest failures for lack of space: the mark each one set and the
// file system it happened on.
struct SpaceFailureLog {
  std::mutex lock;
  std::uint64_t count = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> recent;
};

// One log for the whole process. The writers live in shared libraries that
// each hold a copy of this layer; the log is a unique symbol the dynamic
// linker gives all of them once, so what a library notes, the program reads.
__attribute__((visibility("default"))) inline SpaceFailureLog& SharedSpaceFailureLog() {
  static SpaceFailureLog log;
  return log;
}

}  // namespace detail

// One write(2) as the file writers make it. While a WriteFault is held the
// bytes beyond its allowance fail with its error instead.
ssize_t WriteSome(int fd, const void* data, std::size_t size);

// Notes a write, flush or close of `fd` that failed with `error`. A failure
// for lack of space (ENOSPC, EDQUOT) is remembered with the file system it
// happened on, so that whoever started the writing can tell a full drive
// from any other failure.
void NoteWriteFailure(int fd, int error);

// A mark to compare with later: how many failures for lack of space were
// noted so far in this process.
std::uint64_t SpaceFailureMark();

// Whether a write on the file system that holds `path` failed for lack of
// space since `mark` was taken.
bool RanOutOfSpaceSince(std::uint64_t mark, const std::string& path);

// Makes the writes of WriteSome fail with `error` once `allowedBytes` more
// bytes have been written, for as long as it lives (one at a time).
class WriteFault {
 public:
  WriteFault(int error, std::uint64_t allowedBytes);
  ~WriteFault();
  WriteFault(const WriteFault&) = delete;
  WriteFault& operator=(const WriteFault&) = delete;
};

// Creates the folder and every missing folder above it with `mode`; true
// when the folder exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode);

}  // namespace hlx::fs
