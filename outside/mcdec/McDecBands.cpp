/*
 * Cuts a row range into bands that sleeping helper threads and the calling thread claim from a
 * shared atomic counter. Run publishes a job under m_lock, raises the generation to wake the
 * helpers, works along, then waits until no band is pending and no helper is active. That last
 * wait keeps the caller's function object alive for as long as a helper may use it.
 */
#include "outside/mcdec/McDecBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sysinfo/WorkerCount.h"

namespace mcdec {
namespace {

// Bands below this many rows are not worth waking a helper for.
constexpr int kMinRowsPerBand = 64;
constexpr int kMaxHelpers = 3;

class BandPool {
 public:
  BandPool() {
    const unsigned processors = hlx::sysinfo::UsableProcessorCount();
    // Half the processors, at most three: 4 processors give 2 helpers, 1 gives none, and Run then
    // refuses so the caller does all rows.
    const int helpers = std::min<int>(kMaxHelpers, static_cast<int>(processors / 2));
    for (int i = 0; i < helpers; ++i) m_threads.emplace_back([this] { Serve(); });
  }
  ~BandPool() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }

  // False when the helpers are busy with another picture.
  bool Run(int rows, const std::function<void(int, int)>& work) {
    std::unique_lock<std::mutex> job(m_jobLock, std::try_to_lock);
    if (!job.owns_lock() || m_threads.empty()) return false;
    const int workers = static_cast<int>(m_threads.size()) + 1;
    // 130 rows with three helpers make min(4, 2) = 2 bands, 0..65 and 65..130.
    const int bands = std::min(workers, std::max(1, rows / kMinRowsPerBand));
    {
      // A helper that woke late for the last picture may still be looking
      // at its bands: the new picture's are written once none is.
      std::unique_lock<std::mutex> hold(m_lock);
      m_done.wait(hold, [this] { return m_active == 0; });
      m_work = &work;
      m_rows = rows;
      m_bands = bands;
      m_next.store(0);
      m_pending = bands;
      ++m_generation;
    }
    m_wake.notify_all();
    TakeBands();
    std::unique_lock<std::mutex> hold(m_lock);
    m_done.wait(hold, [this] { return m_pending == 0 && m_active == 0; });
    m_work = nullptr;
    return true;
  }

 private:
  void TakeBands() {
    for (;;) {
      const int band = m_next.fetch_add(1);
      // A helper that wakes after the bands are gone leaves here, before it touches m_work, which
      // may already be null.
      if (band >= m_bands) return;
      const int first = static_cast<int>(static_cast<long long>(m_rows) * band / m_bands);
      const int end = static_cast<int>(static_cast<long long>(m_rows) * (band + 1) / m_bands);
      (*m_work)(first, end);
      std::lock_guard<std::mutex> hold(m_lock);
      if (--m_pending == 0) m_done.notify_all();
    }
  }

  void Serve() {
    unsigned seen = 0;
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_wake.wait(hold, [&] { return m_quit || m_generation != seen; });
      if (m_quit) return;
      // The generation is noted and m_active raised in one hold of the lock, so Run cannot change
      // the job between a helper's waking and its being counted.
      seen = m_generation;
      ++m_active;
      hold.unlock();
      TakeBands();
      hold.lock();
      if (--m_active == 0) m_done.notify_all();
    }
  }

  std::mutex m_jobLock;  // one picture at a time
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  const std::function<void(int, int)>* m_work = nullptr;
  int m_rows = 0;
  int m_bands = 0;
  std::atomic<int> m_next{0};
  int m_pending = 0;
  int m_active = 0;  // helpers inside TakeBands
  unsigned m_generation = 0;
  bool m_quit = false;
  std::vector<std::thread> m_threads;
};

}  // namespace

void ForEachBand(int rows, const std::function<void(int, int)>& work) {
  if (rows <= 0) return;
  static BandPool pool;
  if (rows < 2 * kMinRowsPerBand || !pool.Run(rows, work)) work(0, rows);
}

}  // namespace mcdec
