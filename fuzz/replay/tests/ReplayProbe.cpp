// A fuzz target of the replay driver's tests: what it does with an input is
// named by the input's text.
//   fine          returns
//   needs-set-up  aborts unless LLVMFuzzerInitialize ran first
//   abort         aborts
//   crash         takes a segmentation fault
//   loop          never returns
//   grow          holds 384 MB of touched memory for a moment
//   huge          asks for 768 MB at once, touches none of it and frees it

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {
bool g_setUp = false;
volatile std::uint8_t g_probeSink = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_setUp = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text == "needs-set-up" && !g_setUp) std::abort();
  if (text == "abort") std::abort();
  if (text == "crash") std::raise(SIGSEGV);
  if (text == "loop") {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (text == "grow") {
    constexpr std::size_t kBytes = std::size_t{384} << 20;
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBytes]);
    std::memset(block.get(), 0x5a, kBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_probeSink = block[kBytes / 2];
  }
  if (text == "huge") {
    // Kept through a volatile pointer, so that the compiler cannot drop the
    // pair of calls.
    static void* volatile block = nullptr;
    block = std::malloc(std::size_t{768} << 20);
    std::free(block);
  }
  return 0;
}
