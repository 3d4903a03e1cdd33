#include "libs/stabcore/StabParal.h"

#include <omp.h>

#include <algorithm>
#include <thread>

namespace paral {

ParallelPolicy makePolicy(int requested) {
  if (requested == 1) return {kSerial, 1};
  int threads = requested > 0 ? requested : omp_get_max_threads();
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::clamp(threads, 1, processors);
  return {threads == 1 ? kSerial : kStatic, threads};
}

}  // namespace paral
