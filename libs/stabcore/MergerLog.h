#pragma once
// The motion merger's diagnostic log: a tab-separated table, one row per
// merged frame, in a file named after the gyro file, the weight thresholds
// and the local time at which it was opened. The file is created private
// to the user (0600), never through a symbolic link, appended to and held
// under an exclusive advisory lock while the merger lives.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace gorvin {

// The column names, tab-separated, with the line feed.
extern const char* const kMergerLogHeader;
inline constexpr int kMergerLogAttempts = 5;

class MergerLog {
 public:
  using Clock = std::function<std::tm()>;  // the local time
  using Pause = std::function<void()>;     // between two attempts to open

  MergerLog();
  ~MergerLog();
  MergerLog(const MergerLog&) = delete;
  MergerLog& operator=(const MergerLog&) = delete;

  // "motion_merger_log" (the current folder) until the merger names it
  // after its gyro file; the full file name once the log is open.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setPause(Pause pause) { pause_ = std::move(pause); }

  // name_lo-hi_yymmdd_HHMMSS.tsv, the thresholds in shortest round-trip form.
  std::string fileName(double lo, double hi, const std::tm& time) const;

  // Appends one row, opening the file with its header line first. Up to
  // five attempts to open, a pause between them; after they all fail the
  // log gives up for the merger's life. False when the row was not written.
  bool write(std::string_view row, double lo, double hi);
  bool isOpen() const { return fd_ >= 0; }

 private:
  bool open(double lo, double hi);

  std::string name_ = "motion_merger_log";
  Clock clock_;
  Pause pause_;
  int fd_ = -1;
  bool gaveUp_ = false;
};

}  // namespace gorvin
