#pragma once
// Every CUDA runtime call the libraries make, behind one swappable table so
// tests can stand a fake device in. Three tables exist:
//  - the real runtime's (only when the build has CUDA; without a driver its
//    device count fails, so nothing else is ever reached);
//  - the host device, switched on by HALVISTA_CUDA_HOST_DEVICE=1 for tests:
//    "device" memory is host memory and a launch runs the kernel's host form
//    over the whole grid on a worker pool;
//  - a test's own, installed with HLXSetCudaRuntimeTable.
// Every entry returns a CUDA runtime error code, 0 on success.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HLXCudaDeviceProps {
  char name[256];
  int major;
  int minor;
  std::uint64_t totalGlobalMem;
};

// The CUDA runtime's codes that the libraries raise themselves.
enum : int {
  kHLXCudaSuccess = 0,
  kHLXCudaErrorInvalidValue = 1,
  kHLXCudaErrorMemoryAllocation = 2,
  kHLXCudaErrorNotYetImplemented = 31,
  kHLXCudaErrorInsufficientDriver = 35,
  kHLXCudaErrorInvalidDeviceFunction = 98,
  kHLXCudaErrorNoDevice = 100,
  kHLXCudaErrorInvalidDevice = 101,
  kHLXCudaErrorNotSupported = 801,
  kHLXCudaErrorUnknown = 999,
};

// Direction of a copy, numbered as the runtime numbers it.
enum HLXCudaCopyKind : int {
  kHLXCopyHostToHost = 0,
  kHLXCopyHostToDevice = 1,
  kHLXCopyDeviceToHost = 2,
  kHLXCopyDeviceToDevice = 3,
};

// One kernel launch: the grid, the kernel's argument block and its two forms.
struct HLXCudaLaunch {
  unsigned gridX, gridY;
  unsigned blockX, blockY;
  const void* args;
  // Host form: runs the threads of global columns [x0, x1) and rows [y0, y1).
  void (*host)(const void* args, unsigned x0, unsigned x1, unsigned y0, unsigned y1);
  // Device form (a launcher built by nvcc); null when the build has no CUDA.
  int (*device)(const HLXCudaLaunch& launch);
};

struct HLXCudaRuntimeTable {
  int (*getDeviceCount)(int* count);
  int (*getDeviceProperties)(HLXCudaDeviceProps* props, int device);
  int (*selectDevice)(int device);
  int (*allocate)(void** pointer, std::size_t bytes);
  int (*copy)(void* target, const void* source, std::size_t bytes, HLXCudaCopyKind kind);
  int (*fill)(void* pointer, int value, std::size_t bytes);
  int (*freeMemory)(void* pointer);
  int (*launch)(const HLXCudaLaunch& launch);
  int (*getLastError)();
  int (*synchronize)();  // waits for the whole device
  const char* (*errorString)(int code);
  int (*getDevice)(int* device);  // the calling thread's current device
  // Page-locking of host memory: registering a range the caller owns, and
  // page-locked blocks of the runtime's own.
  int (*hostRegister)(void* pointer, std::size_t bytes);
  int (*hostUnregister)(void* pointer);
  int (*hostAlloc)(void** pointer, std::size_t bytes);
  int (*freeHost)(void* pointer);
};

// The table in force: a test's, else the host device when switched on, else
// the real runtime's. Entries a test leaves null answer "not supported".
const HLXCudaRuntimeTable& HLXActiveCudaRuntime();
// Installs a table (tests); nullptr restores the default one.
void HLXSetCudaRuntimeTable(const HLXCudaRuntimeTable* table);

// The host device's table, whatever the environment says (tests).
const HLXCudaRuntimeTable& HLXHostCudaRuntime();
// Tests can give the host device chosen devices and failures, and read
// what was asked of it. Without a script it is one device (number 0).
struct HLXHostDeviceScript {
  std::vector<HLXCudaDeviceProps> devices;  // in device order; empty keeps the default device
  int countError = 0;                       // non-zero: the device count fails with it
  std::vector<int> propertiesErrors;        // per device, 0 for none
  std::vector<int> allocateErrors;          // per device: allocations on it fail with it
};
// Installs a script (copied) and clears the call log; nullptr restores the
// default device.
void HLXSetHostDeviceScript(const HLXHostDeviceScript* script);
// The calls made while a script was installed, one text each, such as
// "count", "properties 1", "select 2", "allocate 0 on 2", "free on 2",
// "fill 64", "launch 4x2"; taking the log clears it.
std::vector<std::string> HLXTakeHostDeviceLog();

// The environment switch of the host device.
inline constexpr const char* kHLXCudaHostDeviceSwitch = "HALVISTA_CUDA_HOST_DEVICE";
// Tests of a library loaded by path (whose call table they cannot reach)
// make host device calls fail through the environment: a comma-separated
// list of "launch", "copy", "fill", "allocate", "register", "hostalloc".
// The failing call answers "unknown error"; read on every call.
inline constexpr const char* kHLXCudaHostDeviceFailSwitch = "HALVISTA_CUDA_HOST_DEVICE_FAIL";
