// Runs a fuzz target's entry point once over each input file named on the
// command line, the way the libFuzzer runtime replays a corpus, for trees
// built without it (the AddressSanitizer tree): the target's set-up
// (LLVMFuzzerInitialize) first when it has one, then LLVMFuzzerTestOneInput
// for every file. Folders given stand for the files in them.
//
//   <target> [-timeout=<s>] [-rss_limit_mb=<MB>] <file or folder>...
//
// An input that runs longer than the time limit, or a process whose resident
// memory goes past the limit while an input runs (or, under a sanitizer, an
// input that asks for more than the limit at once), ends the replay with the
// input's path and a non-zero status; so does an input that crashes (the
// path is written before the signal or the sanitizer's report ends the
// process). 0 turns a limit off.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
// Present when a sanitizer runtime is linked: called as its report ends the
// run, and on every allocation.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutStatus = 70;
constexpr int kMemoryStatus = 71;

// The input being run, for the watcher and the crash handlers (a path of
// the list, which lives until the replay ends).
std::atomic<const char*> g_current{nullptr};
std::atomic<std::int64_t> g_startedNs{0};
std::atomic<bool> g_named{false};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Async-signal-safe: write(2) only.
void WriteText(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Names the input being run once, whoever ends the process first.
void NameCurrentInput(const char* what) {
  const char* path = g_current.load();
  if (path == nullptr || g_named.exchange(true)) return;
  WriteText("replay: ");
  WriteText(what);
  WriteText(" on input ");
  WriteText(path);
  WriteText("\n");
}

void OnSanitizerDeath() { NameCurrentInput("sanitizer report"); }

// A single allocation larger than the memory limit is out of memory as
// well, touched or not (where a sanitizer's hooks see allocations).
std::atomic<std::size_t> g_allocationLimit{0};

void WriteNumber(std::size_t value) {
  char digits[24];
  char* p = digits + sizeof digits;
  *--p = '\0';
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  WriteText(p);
}

void OnAllocation(const volatile void*, std::size_t size) {
  const std::size_t limit = g_allocationLimit.load(std::memory_order_relaxed);
  if (limit == 0 || size <= limit || g_current.load() == nullptr) return;
  if (!g_named.exchange(true)) {
    WriteText("replay: out of memory on input ");
    WriteText(g_current.load());
    WriteText(": one allocation of ");
    WriteNumber(size >> 20);
    WriteText(" MB, over the limit of ");
    WriteNumber(limit >> 20);
    WriteText(" MB\n");
  }
  std::_Exit(kMemoryStatus);
}

void OnRelease(const volatile void*) {}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[std::size(kCrashSignals)];

void OnCrashSignal(int sig, siginfo_t* info, void* context) {
  NameCurrentInput(sig == SIGABRT ? "abort" : "crash");
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] != sig) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      // A sanitizer's own handler: its report follows.
      previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
               previous.sa_handler != nullptr) {
      previous.sa_handler(sig);
    }
    break;
  }
  // Ends the process by the signal, as it would have without this handler.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallCrashHandlers() {
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    struct sigaction action {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(kCrashSignals[i], &action, &g_previous[i]);
  }
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(OnSanitizerDeath);
}

std::int64_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  if (read != 2) return 0;
  return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

std::int64_t PeakResidentBytes() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

[[noreturn]] void StopOverMemory(std::int64_t bytes, std::int64_t limitMb) {
  if (!g_named.exchange(true)) {
    std::fprintf(stderr, "replay: out of memory on input %s: %lld MB resident, over the limit of %lld MB\n",
                 g_current.load(), static_cast<long long>(bytes >> 20), static_cast<long long>(limitMb));
  }
  std::_Exit(kMemoryStatus);
}

// Watches the input being run for its time and the process's memory.
class Watcher {
 public:
  Watcher(std::int64_t timeoutS, std::int64_t rssLimitMb) : timeoutS_(timeoutS), rssLimitMb_(rssLimitMb) {
    if (timeoutS_ > 0 || rssLimitMb_ > 0) thread_ = std::thread([this] { Run(); });
  }
  ~Watcher() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; })) {
      const char* path = g_current.load();
      if (path == nullptr) continue;
      if (timeoutS_ > 0) {
        const std::int64_t ranNs = NowNs() - g_startedNs.load();
        if (ranNs > timeoutS_ * 1'000'000'000) {
          if (!g_named.exchange(true)) {
            std::fprintf(stderr, "replay: timeout on input %s: running for %lld s, over the limit of %lld s\n",
                         path, static_cast<long long>(ranNs / 1'000'000'000), static_cast<long long>(timeoutS_));
          }
          std::_Exit(kTimeoutStatus);
        }
      }
      if (rssLimitMb_ > 0) {
        const std::int64_t bytes = ResidentBytes();
        if (bytes > (rssLimitMb_ << 20)) StopOverMemory(bytes, rssLimitMb_);
      }
    }
  }

  const std::int64_t timeoutS_;
  const std::int64_t rssLimitMb_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

bool ParseLimit(const char* arg, const char* name, std::int64_t& value) {
  const std::size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return false;
  const char* digits = arg + length + 1;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(digits, &end, 10);
  if (*digits == '\0' || *end != '\0' || errno != 0 || parsed < 0) {
    std::fprintf(stderr, "replay: %s takes a whole number of 0 or more, not '%s'\n", name, digits);
    std::exit(2);
  }
  value = parsed;
  return true;
}

bool ReadInput(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t timeoutS = 1200;
  std::int64_t rssLimitMb = 2048;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      if (ParseLimit(arg, "-timeout", timeoutS) || ParseLimit(arg, "-rss_limit_mb", rssLimitMb)) continue;
      std::fprintf(stderr, "replay: unknown option '%s' (-timeout=<s>, -rss_limit_mb=<MB>)\n", arg);
      return 2;
    }
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<std::string> files;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(arg, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
      }
      if (ec) {
        std::fprintf(stderr, "replay: cannot list %s: %s\n", arg, ec.message().c_str());
        return 2;
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no input given; usage: %s [-timeout=<s>] [-rss_limit_mb=<MB>] <file or folder>...\n",
                 argv[0]);
    return 2;
  }

  InstallCrashHandlers();
  if (rssLimitMb > 0 && __sanitizer_install_malloc_and_free_hooks != nullptr) {
    g_allocationLimit.store(static_cast<std::size_t>(rssLimitMb) << 20);
    __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease);
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

  std::size_t ran = 0;
  {
    Watcher watcher(timeoutS, rssLimitMb);
    std::vector<std::uint8_t> bytes;
    for (const std::string& path : inputs) {
      if (!ReadInput(path, bytes)) {
        std::fprintf(stderr, "replay: cannot read input %s\n", path.c_str());
        return 1;
      }
      // A buffer of the input's exact size, so that a read past its end is
      // caught.
      std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
      std::copy(bytes.begin(), bytes.end(), data.get());
      g_startedNs.store(NowNs());
      g_current.store(path.c_str());
      LLVMFuzzerTestOneInput(data.get(), bytes.size());
      // A peak between two looks of the watcher is still seen.
      if (rssLimitMb > 0 && PeakResidentBytes() > (rssLimitMb << 20)) {
        StopOverMemory(PeakResidentBytes(), rssLimitMb);
      }
      g_current.store(nullptr);
      ++ran;
    }
  }
  std::printf("replay: %zu inputs run\n", ran);
  return 0;
}
