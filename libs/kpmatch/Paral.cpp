/*
 * Runs index loops serially or on an OpenMP team, with the thread count taken from the library's
 * setting and capped by the machine. policyFor fixes the mode and count, and parallelForRaw
 * carries the loop out through a plain function pointer and context, which the templates in the
 * header supply. fillZero is itself a user of that path.
 */
#include "libs/kpmatch/Paral.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

#include "libs/kpmatch/ThreadSetting.h"
#include "platform/sysinfo/WorkerCount.h"

namespace paral {

int effectiveThreadCount() {
  const int setting = threadSetting();
  int count = setting;
  if (setting == 0) {
    count = static_cast<int>(hlx::sysinfo::UsableProcessorCount());
  } else if (setting < 0) {
    count = omp_get_max_threads();
  }
  // Worked out once for the process: the answer costs reads of the system's
  // processor mask and control-group files, more than a short loop takes.
  static const unsigned hardware = hlx::sysinfo::UsableProcessorCount();
  // A hardware count of 0 means no cap. A setting of 16 with 8 usable processors gives 8.
  if (hardware > 0) count = std::min<long long>(count, hardware);
  return std::max(count, 1);
}

ParallelPolicy policyFor(Schedule schedule) {
  const int threads = effectiveThreadCount();
  return ParallelPolicy{threads == 1 ? kSerial : schedule, threads};
}

void parallelForRaw(const ParallelPolicy& policy, int begin, int end, void* context, RawBody body) {
  if (policy.mode == kSerial) {
    for (int i = begin; i < end; ++i) body(context, i, 0);
    return;
  }
  if (begin >= end) return;
  // omp_set_num_threads also affects later parallel regions started by the calling thread, so its
  // earlier value is put back after the loop.
  const int previous = omp_get_max_threads();
  omp_set_num_threads(std::max(policy.threadCount, 1));
  if (policy.mode == kDynamic) {
#pragma omp parallel
    {
      const int thread = omp_get_thread_num();
#pragma omp for schedule(dynamic, 1)
      // Threads fetch one index at a time, which balances uneven bodies at the price of more
      // scheduling.
      for (int i = begin; i < end; ++i) body(context, i, thread);
    }
  } else if (policy.mode == kGuided) {
#pragma omp parallel
    {
      const int thread = omp_get_thread_num();
#pragma omp for schedule(guided, 1)
      for (int i = begin; i < end; ++i) body(context, i, thread);
    }
  } else {
#pragma omp parallel
    {
      const int thread = omp_get_thread_num();
#pragma omp for schedule(static)
      for (int i = begin; i < end; ++i) body(context, i, thread);
    }
  }
  omp_set_num_threads(previous);
}

void fillZero(void* data, size_t bytes) {
  constexpr size_t kSlice = size_t{1} << 18;
  const size_t slices = (bytes + kSlice - 1) / kSlice;
  // The slice index is an int, so a count beyond its range falls back to one memset, as does a
  // single slice.
  if (slices <= 1 || slices > static_cast<size_t>(INT32_MAX)) {
    if (bytes > 0) std::memset(data, 0, bytes);
    return;
  }
  auto* base = static_cast<uint8_t*>(data);
  parallelFor(policyFor(kStatic), 0, static_cast<int>(slices), [&](int i) {
    const size_t first = static_cast<size_t>(i) * kSlice;
    // The last slice may be shorter: 600000 bytes make 3 slices, the last of 75712 bytes.
    std::memset(base + first, 0, std::min(kSlice, bytes - first));
  });
}

}  // namespace paral
