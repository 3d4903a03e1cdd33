/*
 * Opens the log when the first row arrives and appends rows to it. write() calls open() while no
 * descriptor is held; open() builds a time-stamped name for each attempt, takes the lock and
 * writes the header. Success leaves fd_ set for later rows, while running out of attempts sets
 * gaveUp_, which turns later rows away without another try.
 */
#include "libs/stabcore/MergerLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fmt/format.h>

namespace gorvin {

const char* const kMergerLogHeader =
    "fr\tgmotP\tgmotT\tgmotR\ttgmotP\ttgmotT\ttgmotR\thymotP\thymotT\thymotR\ttgposP\ttgposT\ttgposR\t"
    "hyposP\thyposT\thyposR\ttdriP\ttdriT\ttdriR\tdiff2P\tdiff2T\tdiff2R\tdiff3P\tdiff3T\tdiff3R\t"
    "selP\tselT\tselR\tsel\timgP\timgT\timgR\n";

namespace {

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// A call may take fewer bytes than asked, so the rest is sent until none is left; a result of 0
// counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

MergerLog::MergerLog()
    : clock_(localNow), pause_([] { std::this_thread::sleep_for(std::chrono::seconds(1)); }) {}

MergerLog::~MergerLog() {
  if (fd_ >= 0) ::close(fd_);  // also drops the lock
}

std::string MergerLog::fileName(double lo, double hi, const std::tm& time) const {
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &time) == 0) stamp[0] = '\0';
  return fmt::format("{}_{}-{}_{}.tsv", name_, lo, hi, stamp);
}

bool MergerLog::open(double lo, double hi) {
  for (int attempt = 0; attempt < kMergerLogAttempts; ++attempt) {
    if (attempt > 0 && pause_) pause_();
    const std::string file = fileName(lo, hi, clock_ ? clock_() : localNow());
    // O_NONBLOCK: a FIFO of that name fails at once instead of waiting for
    // a reader; it and any other non-regular file are refused.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) continue;
    struct stat st {};
    // The lock comes before the header, so a file locked by another holder gets no second header;
    // LOCK_NB makes that a failed attempt instead of a wait.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !writeAll(fd, kMergerLogHeader)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    // Set on success only: a failed attempt must leave the base name for the next fileName().
    name_ = file;
    return true;
  }
  gaveUp_ = true;
  return false;
}

bool MergerLog::write(std::string_view row, double lo, double hi) {
  if (fd_ < 0) {
    if (gaveUp_ || !open(lo, hi)) return false;
  }
  return writeAll(fd_, row);
}

}  // namespace gorvin
