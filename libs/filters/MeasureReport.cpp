/*
 * Stores values in a map of series, each mapping a frame to its value, and pivots it into text
 * with one row per frame. Recording, reporting and clearing take the same lock on the one shared
 * instance. Reporting leaves the table as it is; emptying it is a separate call.
 */
#include "libs/filters/MeasureReport.h"

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/TVRFltsTrace.h"
#include "platform/text/Text.h"

namespace tvrflts {

MeasureReport& MeasureReport::Instance() {
  static MeasureReport report;
  return report;
}

MeasureReport::MeasureReport() { TraceEntry(0, "MeasureReport::MeasureReport[%d]", __LINE__); }

MeasureReport::~MeasureReport() { TraceEntry(0, "MeasureReport::~MeasureReport[%d]", __LINE__); }

void MeasureReport::Record(const std::u16string& series, std::int32_t frame, std::int32_t value) {
  CUAutoLock hold(&lock_);
  table_[series][frame] = value;
}

void MeasureReport::Report(std::vector<std::u16string>& out) {
  CUAutoLock hold(&lock_);
  if (table_.empty()) return;
  std::map<std::int32_t, std::vector<std::int32_t>> rows;
  std::size_t column = 0;
  for (const auto& [name, values] : table_) {
    for (const auto& [frame, value] : values) {
      // A frame's row starts as -1 for each series, then gets this series' column. With A = {1: 5}
      // and B = {2: 7} the rows are 5, -1 for frame 1 and -1, 7 for frame 2.
      auto& row = rows.try_emplace(frame, table_.size(), -1).first->second;
      row[column] = value;
    }
    ++column;
  }
  std::u16string header = hlx::text::Format(u"%20s", u"Frame");
  for (const auto& entry : table_) header += hlx::text::Format(u"%20s", entry.first.c_str());
  out.push_back(header + u"\n");
  for (const auto& [frame, values] : rows) {
    std::u16string line = hlx::text::Format(u"%20d", frame);
    for (const std::int32_t value : values) line += hlx::text::Format(u"%20d", value);
    out.push_back(line + u"\n");
  }
  out.insert(out.end(), extraLines_.begin(), extraLines_.end());
}

void MeasureReport::Clear() {
  std::map<std::u16string, std::map<std::int32_t, std::int32_t>> old;
  {
    // The lock covers just the swap; the old entries are freed after its release, so Record does
    // not wait for that.
    CUAutoLock hold(&lock_);
    old.swap(table_);
  }
}

}  // namespace tvrflts
