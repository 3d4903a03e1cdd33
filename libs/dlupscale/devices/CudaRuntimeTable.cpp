/*
 * Decides which set of functions stands behind the libraries' CUDA calls. The wrappers at the top
 * forward to the CUDA runtime, or answer with an error in a build without it. HLXActiveCudaRuntime
 * returns the installed table if there is one, and otherwise a default picked once from the
 * environment. HLXSetCudaRuntimeTable first passes a table through Completed, which copies it and
 * fills its null entries, so callers can call any entry without testing it for null.
 */
#include "libs/dlupscale/devices/CudaRuntimeTable.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#ifdef HLX_WITH_CUDA_RUNTIME
#include <cuda_runtime_api.h>
#endif

namespace {

#ifdef HLX_WITH_CUDA_RUNTIME
int RealDeviceCount(int* count) { return static_cast<int>(cudaGetDeviceCount(count)); }

// On failure the runtime's code is returned and props is left untouched.
int RealDeviceProperties(HLXCudaDeviceProps* props, int device) {
  cudaDeviceProp p{};
  const cudaError_t e = cudaGetDeviceProperties(&p, device);
  if (e != cudaSuccess) return static_cast<int>(e);
  std::memcpy(props->name, p.name, sizeof props->name);
  // Guarantees a terminated string even if the copied bytes fill the whole array.
  props->name[sizeof props->name - 1] = '\0';
  props->major = p.major;
  props->minor = p.minor;
  props->totalGlobalMem = p.totalGlobalMem;
  return 0;
}

int RealSelect(int device) { return static_cast<int>(cudaSetDevice(device)); }
int RealAllocate(void** pointer, std::size_t bytes) { return static_cast<int>(cudaMalloc(pointer, bytes)); }
int RealCopy(void* target, const void* source, std::size_t bytes, HLXCudaCopyKind kind) {
  // The plain cast works because HLXCudaCopyKind uses the runtime's own numbers; renumbering it
  // would send copies the wrong way.
  return static_cast<int>(cudaMemcpy(target, source, bytes, static_cast<cudaMemcpyKind>(kind)));
}
int RealFill(void* pointer, int value, std::size_t bytes) { return static_cast<int>(cudaMemset(pointer, value, bytes)); }
int RealFree(void* pointer) { return static_cast<int>(cudaFree(pointer)); }
int RealLaunch(const HLXCudaLaunch& launch) {
  // A launch without a device form gets an error code instead of a call through a null pointer.
  return launch.device ? launch.device(launch) : kHLXCudaErrorInvalidDeviceFunction;
}
// Reading the error also resets it in the runtime, so a second call reports success unless
// something failed in between.
int RealLastError() { return static_cast<int>(cudaGetLastError()); }
int RealSynchronize() { return static_cast<int>(cudaDeviceSynchronize()); }
const char* RealErrorString(int code) { return cudaGetErrorString(static_cast<cudaError_t>(code)); }
int RealGetDevice(int* device) { return static_cast<int>(cudaGetDevice(device)); }
int RealHostRegister(void* pointer, std::size_t bytes) {
  return static_cast<int>(cudaHostRegister(pointer, bytes, cudaHostRegisterDefault));
}
int RealHostUnregister(void* pointer) { return static_cast<int>(cudaHostUnregister(pointer)); }
int RealHostAlloc(void** pointer, std::size_t bytes) {
  return static_cast<int>(cudaHostAlloc(pointer, bytes, cudaHostAllocDefault));
}
int RealFreeHost(void* pointer) { return static_cast<int>(cudaFreeHost(pointer)); }
#else
// No CUDA in this build: there is no device, and nothing past the count is
// ever asked for.
int RealDeviceCount(int*) { return kHLXCudaErrorInsufficientDriver; }
int RealDeviceProperties(HLXCudaDeviceProps*, int) { return kHLXCudaErrorInsufficientDriver; }
int RealSelect(int) { return kHLXCudaErrorInsufficientDriver; }
int RealAllocate(void**, std::size_t) { return kHLXCudaErrorInsufficientDriver; }
int RealCopy(void*, const void*, std::size_t, HLXCudaCopyKind) { return kHLXCudaErrorInsufficientDriver; }
int RealFill(void*, int, std::size_t) { return kHLXCudaErrorInsufficientDriver; }
int RealFree(void*) { return kHLXCudaErrorInsufficientDriver; }
int RealLaunch(const HLXCudaLaunch&) { return kHLXCudaErrorInsufficientDriver; }
// Reports success, unlike its neighbours: without a runtime no error is ever pending, and a failed
// call shows in its own return code.
int RealLastError() { return kHLXCudaSuccess; }
int RealSynchronize() { return kHLXCudaErrorInsufficientDriver; }
const char* RealErrorString(int code) {
  return code == kHLXCudaSuccess ? "no error" : "CUDA driver version is insufficient for CUDA runtime version";
}
int RealGetDevice(int*) { return kHLXCudaErrorInsufficientDriver; }
int RealHostRegister(void*, std::size_t) { return kHLXCudaErrorInsufficientDriver; }
int RealHostUnregister(void*) { return kHLXCudaErrorInsufficientDriver; }
int RealHostAlloc(void**, std::size_t) { return kHLXCudaErrorInsufficientDriver; }
int RealFreeHost(void*) { return kHLXCudaErrorInsufficientDriver; }
#endif

// Filled by position, so the order must follow the fields of HLXCudaRuntimeTable. Entries of the
// same signature, such as freeMemory and freeHost, could be swapped without the compiler noticing.
const HLXCudaRuntimeTable kRealTable = {RealDeviceCount, RealDeviceProperties, RealSelect, RealAllocate,
                                        RealCopy,        RealFill,             RealFree,   RealLaunch,
                                        RealLastError,   RealSynchronize,      RealErrorString,
                                        RealGetDevice,   RealHostRegister,     RealHostUnregister,
                                        RealHostAlloc,   RealFreeHost};

int Unsupported0() { return kHLXCudaErrorNotSupported; }
int UnsupportedCount(int*) { return kHLXCudaErrorNotSupported; }
int UnsupportedProps(HLXCudaDeviceProps*, int) { return kHLXCudaErrorNotSupported; }
int UnsupportedInt(int) { return kHLXCudaErrorNotSupported; }
int UnsupportedAllocate(void**, std::size_t) { return kHLXCudaErrorNotSupported; }
int UnsupportedCopy(void*, const void*, std::size_t, HLXCudaCopyKind) { return kHLXCudaErrorNotSupported; }
int UnsupportedFill(void*, int, std::size_t) { return kHLXCudaErrorNotSupported; }
int UnsupportedFree(void*) { return kHLXCudaErrorNotSupported; }
int UnsupportedLaunch(const HLXCudaLaunch&) { return kHLXCudaErrorNotSupported; }
const char* UnknownErrorString(int) { return "unknown error"; }
int UnsupportedGetDevice(int*) { return kHLXCudaErrorNotSupported; }
int UnsupportedHostRegister(void*, std::size_t) { return kHLXCudaErrorNotSupported; }
int UnsupportedHostAlloc(void**, std::size_t) { return kHLXCudaErrorNotSupported; }

// A test's table with its missing entries filled in. Installed tables are
// kept to the end of the process, so a reader holding one never sees it go.
const HLXCudaRuntimeTable* Completed(const HLXCudaRuntimeTable& t) {
  static std::mutex lock;
  // Held by pointer, so the tables stay at their addresses when the vector grows.
  static std::vector<std::unique_ptr<HLXCudaRuntimeTable>> kept;
  // Works on a copy: the caller's table is not modified and may go away after the call, though the
  // functions it points to must remain.
  auto full = std::make_unique<HLXCudaRuntimeTable>(t);
  if (!full->getDeviceCount) full->getDeviceCount = UnsupportedCount;
  if (!full->getDeviceProperties) full->getDeviceProperties = UnsupportedProps;
  if (!full->selectDevice) full->selectDevice = UnsupportedInt;
  if (!full->allocate) full->allocate = UnsupportedAllocate;
  if (!full->copy) full->copy = UnsupportedCopy;
  if (!full->fill) full->fill = UnsupportedFill;
  if (!full->freeMemory) full->freeMemory = UnsupportedFree;
  if (!full->launch) full->launch = UnsupportedLaunch;
  // A table that omits this entry therefore reports "not supported" as its last error, not
  // success.
  if (!full->getLastError) full->getLastError = Unsupported0;
  if (!full->synchronize) full->synchronize = Unsupported0;
  if (!full->errorString) full->errorString = UnknownErrorString;
  if (!full->getDevice) full->getDevice = UnsupportedGetDevice;
  if (!full->hostRegister) full->hostRegister = UnsupportedHostRegister;
  if (!full->hostUnregister) full->hostUnregister = UnsupportedFree;
  if (!full->hostAlloc) full->hostAlloc = UnsupportedHostAlloc;
  if (!full->freeHost) full->freeHost = UnsupportedFree;
  // The lock covers just the shared list; the copy above is still private to this thread.
  std::lock_guard<std::mutex> hold(lock);
  kept.push_back(std::move(full));
  return kept.back().get();
}

const HLXCudaRuntimeTable* DefaultTable() {
  // Evaluated once, on first use and thread-safely, so changing the environment variable later has
  // no effect.
  static const HLXCudaRuntimeTable* const table = [] {
    const char* value = std::getenv(kHLXCudaHostDeviceSwitch);
    // Only the exact text "1" turns the host device on; "true" or "01" leaves the real table in
    // force.
    if (value != nullptr && std::strcmp(value, "1") == 0) return &HLXHostCudaRuntime();
    return &kRealTable;
  }();
  return table;
}

// Null means that no table is installed and the default applies.
std::atomic<const HLXCudaRuntimeTable*> g_table{nullptr};

}  // namespace

const HLXCudaRuntimeTable& HLXActiveCudaRuntime() {
  // Loaded once into a local, so a table swapped in by another thread cannot come between the null
  // test and the use.
  const HLXCudaRuntimeTable* t = g_table.load();
  return t ? *t : *DefaultTable();
}

void HLXSetCudaRuntimeTable(const HLXCudaRuntimeTable* table) {
  // References handed out earlier keep pointing to the former table; the new one is seen from the
  // next HLXActiveCudaRuntime call.
  g_table.store(table ? Completed(*table) : nullptr);
}
