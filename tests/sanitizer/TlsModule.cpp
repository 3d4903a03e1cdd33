// A library with a thread_local of its own, loaded with dlopen: glibc gives
// each thread that touches it a block of dynamic TLS, allocated with malloc
// at that thread's first use.
#include <cstdint>

#include "platform/hlx_export.h"

namespace {
thread_local std::uint64_t t_value = 0;
}

extern "C" HLX_EXPORT void* TlsBlockOfThisThread() {
  t_value = 1;
  return &t_value;
}
