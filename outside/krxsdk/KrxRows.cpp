// The SDK's row loop: a frame's rows in bands, one thread a band.
#include <algorithm>
#include <thread>
#include <vector>

#include "outside/krxsdk/KrxCompanions.h"
#include "platform/sysinfo/WorkerCount.h"

void KrxRunRows(std::uint32_t rows, KrxRowBody body, void* context) {
  if (rows == 0 || body == nullptr) return;
  const std::uint32_t cores = hlx::sysinfo::UsableProcessorCount();
  // Bands of at least 16 rows: small frames are not worth a thread each.
  const std::uint32_t bands = std::min(cores, std::max(1u, rows / 16));
  if (bands == 1) {
    body(context, 0, rows);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(bands - 1);
  const std::uint32_t step = (rows + bands - 1) / bands;
  std::uint32_t first = step;
  try {
    for (; first < rows; first += step) {
      const std::uint32_t end = std::min(rows, first + step);
      threads.emplace_back(body, context, first, end);
    }
  } catch (...) {
    // No thread for the rest: this thread does it.
    body(context, first, rows);
  }
  body(context, 0, std::min(rows, step));
  for (std::thread& thread : threads) thread.join();
}
