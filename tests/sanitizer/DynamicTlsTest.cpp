// A block of dynamic TLS that malloc hands out 16 bytes into a page must
// leave the leak check at exit whole.
//
// The sanitizer runtime of g++ 12 (and of clang up to 16) records each
// dynamic TLS block in its __tls_get_addr interceptor, and takes a block at
// that offset for one behind a glibc 2.19 header: it reads the two words
// before the block (the allocator's own chunk header) as the block's start
// and size. At exit LeakSanitizer's tracer scans that range and dies
// ("Tracer caught signal 11"), and a test that passed fails. Where the block
// lands depends only on how many allocations of its size came before (the
// length of the working folder's path is enough to move it), so any test
// that loads a library with a thread_local can meet it. scripts/test turns
// the interception off; this case puts the block at that offset on purpose,
// under the pass's own options, so that the pass notices if it comes back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/hlx_export.h"

// No quarantine, neither the process's nor the thread's: the block last
// freed is the next one malloc hands out.
extern "C" HLX_EXPORT const char* __asan_default_options() {
  return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

namespace {

// The module's TLS block: one 8-byte value.
constexpr std::size_t kBlockSize = 8;
constexpr std::uintptr_t kPage = 4096, kOffsetTakenForAHeader = 16;

TEST(DynamicTls, ABlockSixteenBytesIntoAPageLeavesTheLeakCheckWhole) {
  void* module = dlopen(HLX_TLS_MODULE, RTLD_NOW);
  ASSERT_NE(module, nullptr) << dlerror();
  auto blockOfThisThread = reinterpret_cast<void* (*)()>(dlsym(module, "TlsBlockOfThisThread"));
  ASSERT_NE(blockOfThisThread, nullptr);

  // Blocks of the TLS block's size until one sits at the offset; it is
  // freed last, so glibc's malloc for this thread's block takes it.
  std::vector<void*> passed;
  passed.reserve(1 << 16);
  void* chosen = nullptr;
  while (chosen == nullptr && passed.size() < passed.capacity()) {
    void* block = std::malloc(kBlockSize);
    if (reinterpret_cast<std::uintptr_t>(block) % kPage == kOffsetTakenForAHeader) {
      chosen = block;
    } else {
      passed.push_back(block);
    }
  }
  ASSERT_NE(chosen, nullptr);
  for (void* block : passed) std::free(block);
  std::free(chosen);

  // This thread's first use: the block is allocated now, where `chosen` was.
  void* block = blockOfThisThread();
  ASSERT_EQ(block, chosen) << "the TLS block did not land at the offset; the case no longer shows anything";
  // The module stays loaded; the leak check runs at exit.
}

}  // namespace
