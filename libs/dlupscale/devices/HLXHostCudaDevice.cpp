// The host device: one CUDA "device" whose memory is host memory and whose
// launches run each kernel's host form over the grid, split into bands that
// a worker pool shares with the launching thread. Tests switch it on with
// HALVISTA_CUDA_HOST_DEVICE=1; it is never chosen otherwise.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "platform/sysinfo/WorkerCount.h"

namespace {

// The device's compute capability: the lowest our kernels are built for.
constexpr int kHostMajor = 7;
constexpr int kHostMinor = 5;
// Device allocations are aligned as the runtime aligns them.
constexpr std::size_t kAlignment = 256;
// Rows of grid threads per band; one-row grids are cut into column bands.
constexpr unsigned kBandRows = 8;
constexpr unsigned kBandColumns = 65536;

// One launch cut into bands. The launching thread and the pool's helpers share it through a
// shared_ptr, so a helper that wakes late still finds it alive.
struct Job {
  HLXCudaLaunch launch;
  unsigned width = 0, height = 0;  // threads across and down
  unsigned bands = 0;
  bool byRows = true;
  // Next band to hand out. It runs past bands, because a thread learns that nothing is left by
  // drawing a number too high.
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> finished{0};
  std::mutex lock;
  std::condition_variable done;

  // Takes bands until none is left. The atomic counter gives each band to exactly one thread, so
  // threads need no lock while kernels run.
  void RunBands() {
    for (unsigned b = next.fetch_add(1); b < bands; b = next.fetch_add(1)) {
      if (byRows) {
        // The last band is clipped to the grid: a height of 20 gives rows 0..8, 8..16 and 16..20,
        // the end excluded.
        const unsigned y0 = b * kBandRows;
        launch.host(launch.args, 0, width, y0, std::min(height, y0 + kBandRows));
      } else {
        const unsigned x0 = b * kBandColumns;
        launch.host(launch.args, x0, std::min(width, x0 + kBandColumns), 0, height);
      }
      // Only the thread that completes the last band notifies. It takes the lock first, as
      // otherwise the signal could fall between the waiter's check of finished and its sleep, and
      // be lost.
      if (finished.fetch_add(1) + 1 == bands) {
        std::lock_guard<std::mutex> hold(lock);
        done.notify_all();
      }
    }
  }
};

// Worker threads that wait for jobs. A job is queued once per helper wanted, and each entry brings
// one worker into its RunBands.
class HostPool {
 public:
  HostPool() {
    const unsigned n = hlx::sysinfo::UsableProcessorCount();
    // Threads start in the constructor body, when every member, stop_ included, is already
    // initialised.
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~HostPool() {
    {
      // Set under the lock so that a worker about to sleep cannot miss it. Workers still empty the
      // queue before they leave.
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }

  // Returns only when every band has finished, so launch.args needs to live no longer than this
  // call.
  void Run(const std::shared_ptr<Job>& job) {
    // The launching thread works too, so 3 bands ask for at most 2 helpers and a single band wakes
    // nobody.
    const unsigned helpers = std::min<unsigned>(static_cast<unsigned>(workers_.size()), job->bands - 1);
    if (helpers > 0) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        for (unsigned i = 0; i < helpers; ++i) queue_.push_back(job);
      }
      wake_.notify_all();
    }
    // Progress does not depend on the workers: if all are busy, this thread runs every band
    // itself.
    job->RunBands();
    std::unique_lock<std::mutex> hold(job->lock);
    // Waits on finished, not next: a helper may still be inside a band after the last one was
    // handed out. An entry dequeued later draws a number past the end and never touches
    // launch.args.
    job->done.wait(hold, [&] { return job->finished.load() == job->bands; });
  }

 private:
  void Work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job->RunBands();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::vector<std::thread> workers_;
  bool stop_ = false;
};

// The threads start with the first launch that has work, not at load time.
HostPool& Pool() {
  static HostPool pool;
  return pool;
}

// Error and selected device are kept per thread, so one thread's failure or selection is not seen
// by another.
thread_local int t_lastError = kHLXCudaSuccess;
thread_local int t_current = 0;

// The test script and its call log.
std::mutex g_scriptLock;
std::unique_ptr<HLXHostDeviceScript> g_script;
std::vector<std::string> g_log;

// Logs a call when a script is installed; gives a copy of the script's
// setting the caller asks for through the callback.
template <typename F>
auto Scripted(const std::string& call, F&& read) {
  // The callback runs under this lock, which is not recursive, so it must not call Scripted again.
  std::lock_guard<std::mutex> hold(g_scriptLock);
  if (g_script && !call.empty()) g_log.push_back(call);
  return read(g_script.get());
}

// Whether the environment makes this call fail (see CudaRuntimeTable.h).
bool InjectedFailure(const char* call) {
  const char* list = std::getenv(kHLXCudaHostDeviceFailSwitch);
  if (list == nullptr || list[0] == '\0') return false;
  // Commas on both sides make only whole names match: "hostalloc,copy" fails those two calls but
  // not "allocate". Blanks are not stripped.
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + call + ",") != std::string::npos;
}

// Without a script, or with one that lists no devices, there is one device. The empty call name
// keeps this query out of the log.
int ScriptedDeviceCount() {
  return Scripted("", [](const HLXHostDeviceScript* s) {
    return s && !s->devices.empty() ? static_cast<int>(s->devices.size()) : 1;
  });
}

int Count(int* count) {
  if (count == nullptr) return kHLXCudaErrorInvalidValue;
  // A scripted error returns before the caller's count is written.
  const int error = Scripted("count", [](const HLXHostDeviceScript* s) { return s ? s->countError : 0; });
  if (error != kHLXCudaSuccess) return error;
  *count = ScriptedDeviceCount();
  return kHLXCudaSuccess;
}

int Properties(HLXCudaDeviceProps* props, int device) {
  if (props == nullptr) return kHLXCudaErrorInvalidValue;
  bool scripted = false;
  const int error = Scripted("properties " + std::to_string(device), [&](const HLXHostDeviceScript* s) {
    if (s == nullptr || s->devices.empty()) return device == 0 ? 0 : int(kHLXCudaErrorInvalidDevice);
    if (device < 0 || device >= static_cast<int>(s->devices.size())) return int(kHLXCudaErrorInvalidDevice);
    const std::size_t i = static_cast<std::size_t>(device);
    // The error list may be shorter than the device list; devices past its end have no error.
    if (i < s->propertiesErrors.size() && s->propertiesErrors[i] != 0) return s->propertiesErrors[i];
    *props = s->devices[i];
    scripted = true;
    return 0;
  });
  // When the script has filled the properties, the defaults below must not overwrite them.
  if (error != kHLXCudaSuccess || scripted) return error;
  std::memset(props, 0, sizeof *props);
  std::strcpy(props->name, "Halvista host device");
  props->major = kHostMajor;
  props->minor = kHostMinor;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell; the memory size is then reported as 0.
  props->totalGlobalMem = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
  return kHLXCudaSuccess;
}

int Select(int device) {
  Scripted("select " + std::to_string(device), [](const HLXHostDeviceScript*) { return 0; });
  // A refused ordinal leaves the thread's earlier selection in place.
  if (device < 0 || device >= ScriptedDeviceCount()) return kHLXCudaErrorInvalidDevice;
  t_current = device;
  return kHLXCudaSuccess;
}

int Allocate(void** pointer, std::size_t bytes) {
  if (pointer == nullptr) return kHLXCudaErrorInvalidValue;
  // The script sets allocation errors per device, looked up by the calling thread's current one.
  const int injected = Scripted("allocate " + std::to_string(bytes) + " on " + std::to_string(t_current),
                                [](const HLXHostDeviceScript* s) {
                                  const std::size_t i = static_cast<std::size_t>(t_current);
                                  return s && i < s->allocateErrors.size() ? s->allocateErrors[i] : 0;
                                });
  if (injected != kHLXCudaSuccess) return injected;
  if (InjectedFailure("allocate")) return kHLXCudaErrorUnknown;
  // aligned_alloc wants a multiple of the alignment, and an empty request still gets a block: 0
  // and 1 become 256, 257 becomes 512.
  const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + kAlignment - 1) / kAlignment * kAlignment;
  *pointer = std::aligned_alloc(kAlignment, rounded);
  return *pointer ? kHLXCudaSuccess : kHLXCudaErrorMemoryAllocation;
}

// All memory is host memory, so the kind is checked for range but does not change the copy. Copies
// are not logged.
int Copy(void* target, const void* source, std::size_t bytes, HLXCudaCopyKind kind) {
  if (kind < kHLXCopyHostToHost || kind > kHLXCopyDeviceToDevice) return kHLXCudaErrorInvalidValue;
  if (InjectedFailure("copy")) return kHLXCudaErrorUnknown;
  // An empty copy succeeds even with null pointers, hence the order of these two checks.
  if (bytes == 0) return kHLXCudaSuccess;
  if (target == nullptr || source == nullptr) return kHLXCudaErrorInvalidValue;
  // memmove, so the ranges may overlap.
  std::memmove(target, source, bytes);
  return kHLXCudaSuccess;
}

int Fill(void* pointer, int value, std::size_t bytes) {
  Scripted("fill " + std::to_string(bytes), [](const HLXHostDeviceScript*) { return 0; });
  if (InjectedFailure("fill")) return kHLXCudaErrorUnknown;
  if (bytes == 0) return kHLXCudaSuccess;
  if (pointer == nullptr) return kHLXCudaErrorInvalidValue;
  std::memset(pointer, value, bytes);
  return kHLXCudaSuccess;
}

int Free(void* pointer) {
  Scripted("free on " + std::to_string(t_current), [](const HLXHostDeviceScript*) { return 0; });
  std::free(pointer);
  return kHLXCudaSuccess;
}

// Runs the grid to its end before returning. The checks go in order: injected failure, missing
// host form, empty block. A grid with a zero side succeeds without running anything.
int Launch(const HLXCudaLaunch& launch) {
  Scripted("launch " + std::to_string(launch.gridX) + "x" + std::to_string(launch.gridY),
           [](const HLXHostDeviceScript*) { return 0; });
  int result = kHLXCudaSuccess;
  if (InjectedFailure("launch")) {
    result = kHLXCudaErrorUnknown;
  } else if (launch.host == nullptr) {
    result = kHLXCudaErrorInvalidDeviceFunction;
  } else if (launch.blockX == 0 || launch.blockY == 0) {
    result = kHLXCudaErrorInvalidValue;
  } else if (launch.gridX != 0 && launch.gridY != 0) {
    auto job = std::make_shared<Job>();
    job->launch = launch;
    job->width = launch.gridX * launch.blockX;
    job->height = launch.gridY * launch.blockY;
    // A grid of 4 x 2 blocks of 16 x 16 has 64 x 32 threads and is cut into 4 bands of 8 rows. A
    // line of 1563 blocks of 64 threads has 100032 and is cut into 2 column bands.
    job->byRows = job->height > 1;
    job->bands = job->byRows ? (job->height + kBandRows - 1) / kBandRows
                             : (job->width + kBandColumns - 1) / kBandColumns;
    Pool().Run(job);
  }
  // Like the runtime, a launch error is reported by the next last-error query.
  if (result != kHLXCudaSuccess) t_lastError = result;
  return result;
}

// Reading clears the error, so it is reported once. Only a failed launch sets it, and a later
// successful launch does not erase it.
int LastError() {
  const int e = t_lastError;
  t_lastError = kHLXCudaSuccess;
  return e;
}

int Synchronize() { return kHLXCudaSuccess; }  // every launch has finished when it returns

// Gives string literals, never null, so callers have nothing to free.
const char* ErrorString(int code) {
  switch (code) {
    case kHLXCudaSuccess: return "no error";
    case kHLXCudaErrorInvalidValue: return "invalid argument";
    case kHLXCudaErrorMemoryAllocation: return "out of memory";
    case kHLXCudaErrorNotYetImplemented: return "function not yet implemented";
    case kHLXCudaErrorInvalidDeviceFunction: return "invalid device function";
    case kHLXCudaErrorInvalidDevice: return "invalid device ordinal";
    case kHLXCudaErrorUnknown: return "unknown error";
    default: return "unknown error";
  }
}

int CurrentDevice(int* device) {
  if (device == nullptr) return kHLXCudaErrorInvalidValue;
  *device = t_current;
  return kHLXCudaSuccess;
}

// Host memory is always resident: registering only checks the range, and
// page-locked blocks are ordinary aligned blocks.
int HostRegister(void* pointer, std::size_t bytes) {
  Scripted("register " + std::to_string(bytes), [](const HLXHostDeviceScript*) { return 0; });
  if (InjectedFailure("register")) return kHLXCudaErrorUnknown;
  return pointer != nullptr && bytes != 0 ? kHLXCudaSuccess : kHLXCudaErrorInvalidValue;
}

int HostUnregister(void* pointer) {
  Scripted("unregister", [](const HLXHostDeviceScript*) { return 0; });
  return pointer != nullptr ? kHLXCudaSuccess : kHLXCudaErrorInvalidValue;
}

int HostAlloc(void** pointer, std::size_t bytes) {
  if (pointer == nullptr) return kHLXCudaErrorInvalidValue;
  Scripted("host alloc " + std::to_string(bytes), [](const HLXHostDeviceScript*) { return 0; });
  // The failure switch spells this call as one word, while the log writes "host alloc".
  if (InjectedFailure("hostalloc")) return kHLXCudaErrorUnknown;
  const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + kAlignment - 1) / kAlignment * kAlignment;
  *pointer = std::aligned_alloc(kAlignment, rounded);
  return *pointer ? kHLXCudaSuccess : kHLXCudaErrorMemoryAllocation;
}

int FreeHost(void* pointer) {
  Scripted("free host", [](const HLXHostDeviceScript*) { return 0; });
  std::free(pointer);
  return kHLXCudaSuccess;
}

// Filled by position, so the order must be that of the table's fields. Free, HostUnregister and
// FreeHost share a signature, as do Allocate and HostAlloc; swapping them would still compile.
const HLXCudaRuntimeTable kHostTable = {Count,       Properties,  Select,       Allocate,       Copy,
                                        Fill,        Free,        Launch,       LastError,      Synchronize,
                                        ErrorString, CurrentDevice, HostRegister, HostUnregister, HostAlloc,
                                        FreeHost};

}  // namespace

const HLXCudaRuntimeTable& HLXHostCudaRuntime() { return kHostTable; }

// Keeps its own copy, so the caller's script may go away afterwards. Null returns to the single
// default device; either way the log starts empty.
void HLXSetHostDeviceScript(const HLXHostDeviceScript* script) {
  std::lock_guard<std::mutex> hold(g_scriptLock);
  g_script = script ? std::make_unique<HLXHostDeviceScript>(*script) : nullptr;
  g_log.clear();
}

std::vector<std::string> HLXTakeHostDeviceLog() {
  std::lock_guard<std::mutex> hold(g_scriptLock);
  std::vector<std::string> log;
  // The swap empties the log, so each call returns only what was logged since the previous one or
  // since a script was set.
  log.swap(g_log);
  return log;
}
