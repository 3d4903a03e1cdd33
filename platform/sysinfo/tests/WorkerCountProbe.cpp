// Writes the worker count this process works out, for a parent that started
// it under an affinity mask of its choosing.
#include <cstdio>

#include "platform/sysinfo/WorkerCount.h"

int main() {
  std::printf("%u\n", hlx::sysinfo::UsableProcessorCount());
  return 0;
}
