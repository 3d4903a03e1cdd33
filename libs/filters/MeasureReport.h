#pragma once
// The library's process-wide table of per-frame measurements: named
// series of integer values keyed by frame number, handed out by the parser
// filters as a fixed-width text table and then cleared.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/CURecursiveLock.h"

namespace tvrflts {

class MeasureReport {
 public:
  static MeasureReport& Instance();

  // Appends the header line ("Frame" and every series name, each "%20s")
  // and one line per frame ("%20d" each, -1 where a series has no value),
  // then the extra lines; nothing when the table holds no series.
  void Report(std::vector<std::u16string>& out);
  void Clear();
  // Records one value (the filters record none).
  void Record(const std::u16string& series, std::int32_t frame, std::int32_t value);

  MeasureReport(const MeasureReport&) = delete;
  MeasureReport& operator=(const MeasureReport&) = delete;

 private:
  MeasureReport();
  ~MeasureReport();

  CURecursiveLock lock_;
  std::map<std::u16string, std::map<std::int32_t, std::int32_t>> table_;
  std::vector<std::u16string> extraLines_;
};

}  // namespace tvrflts
