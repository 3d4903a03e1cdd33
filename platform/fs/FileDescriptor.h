#pragma once
// Small POSIX helpers the layers share: an owned file descriptor, a write
// that goes on until every byte is written, and folder creation with parents.
#include <sys/types.h>

#include <cstddef>
#include <string>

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

// Creates the folder and every missing folder above it with `mode`; true
// when the folder exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode);

}  // namespace hlx::fs
