#pragma once
// A worker-pool job over the rows of a frame, taken in bands.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "app/foundation/MyThreadTask.h"

// The pool gives each of its workers an equal share of the rows; the
// workers instead take bands of kRowBand rows in turn from the top until
// none is left, so that a worker held up by the rest of the machine leaves
// its rows to the others and the frame ends with its last band rather than
// with the slowest share. Bands start on even rows, where the rows of 4:2:0
// chroma pair up. `slice(first, rows)` does rows [first, first + rows) and
// returns false when that fails; no band is taken after a failure.
template <class Slice>
class HLXRowBandTask final : public MyThreadTask {
 public:
  static constexpr int kRowBand = 32;

  HLXRowBandTask(int rows, Slice& slice) : m_rows(std::max(rows, 0)), m_slice(slice) {}
  int GetTotalCount() override { return m_rows; }
  void RunSlice(int, int) override {
    while (!Failed()) {
      const std::int64_t first = m_next.fetch_add(kRowBand, std::memory_order_relaxed);
      if (first >= m_rows) return;
      const std::int64_t rows = std::min<std::int64_t>(kRowBand, m_rows - first);
      if (!m_slice(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(rows)))
        m_failed.store(true, std::memory_order_relaxed);
    }
  }
  bool Failed() const { return m_failed.load(std::memory_order_relaxed); }

 private:
  const int m_rows;
  Slice& m_slice;
  std::atomic<std::int64_t> m_next{0};
  std::atomic<bool> m_failed{false};
};
