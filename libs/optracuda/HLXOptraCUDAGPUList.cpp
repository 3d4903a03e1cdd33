/*
 * Decides which CUDA devices can run the transform and lists them for callers.
 * CopyOptraCUDAGPUList builds one calloc block, which the count and info readers look into and
 * FreeOptraCUDAGPUList releases, while FindUsableCUDADevice walks the same devices and stops at
 * the first that passes. Both rest on OptraCUDADeviceUsable, which puts the thread's current
 * device back after its probe; FindUsableCUDADevice leaves its find selected.
 */
#include "libs/optracuda/HLXOptraCUDAGPUList.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"

// CopyOptraCUDAGPUList sizes its block as 8 bytes plus the records, which holds only while the
// records start at offset 8.
static_assert(offsetof(OptraCUDAGPUList, devices) == 8);

bool OptraCUDADeviceUsable(const HLXCudaRuntimeTable& cuda, const HLXCudaDeviceProps& p, int device) {
  // Capability 7.5 and 8.0 pass, 7.4 does not; a device with exactly 4,000,000,000 bytes fails the
  // next test.
  const bool capability = p.major > kOptraCUDAMinMajor || (p.major == kOptraCUDAMinMajor && p.minor >= kOptraCUDAMinMinor);
  if (!capability || p.totalGlobalMem <= kOptraCUDAMinMemory) return false;
  // The probe runs on the device being listed; the caller's current device
  // is put back afterwards.
  int previous = -1;
  const bool havePrevious = cuda.getDevice(&previous) == kHLXCudaSuccess;
  bool ok = false;
  if (cuda.selectDevice(device) == kHLXCudaSuccess) {
    void* probe = nullptr;
    ok = cuda.allocate(&probe, 0) == kHLXCudaSuccess;
    if (ok) cuda.freeMemory(probe);
  }
  if (havePrevious && previous != device) cuda.selectDevice(previous);
  cuda.getLastError();  // a failed probe leaves no error behind for the next launch
  return ok;
}

bool OptraCUDADeviceUsable(const HLXCudaRuntimeTable& cuda, int device) {
  HLXCudaDeviceProps props{};
  if (cuda.getDeviceProperties(&props, device) != kHLXCudaSuccess) return false;
  return OptraCUDADeviceUsable(cuda, props, device);
}

bool FindUsableCUDADevice() {
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  int count = 0;
  if (cuda.getDeviceCount(&count) != kHLXCudaSuccess || count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    if (!OptraCUDADeviceUsable(cuda, i)) continue;
    if (cuda.selectDevice(i) == kHLXCudaSuccess && cuda.getLastError() == kHLXCudaSuccess) return true;
  }
  return false;
}

bool CopyOptraCUDAGPUList(void** list) {
  if (list == nullptr) return false;
  *list = nullptr;
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  int count = 0;
  if (cuda.getDeviceCount(&count) != kHLXCudaSuccess) return false;
  if (count < 0) count = 0;
  // Two devices take 8 + 2 x 288 = 584 bytes; none still gives a valid 8-byte list.
  const std::size_t bytes = 8 + static_cast<std::size_t>(count) * sizeof(HLXOptraCUDAGPUInfo);
  auto* block = static_cast<OptraCUDAGPUList*>(std::calloc(1, bytes));
  if (block == nullptr) return false;
  block->count = static_cast<std::uint64_t>(count);
  for (int i = 0; i < count; ++i) {
    HLXCudaDeviceProps props{};
    HLXOptraCUDAGPUInfo& record = block->devices[i];  // zeroed by calloc
    // The skipped record stays in place, so later records keep index equal to device number.
    if (cuda.getDeviceProperties(&props, i) != kHLXCudaSuccess) continue;
    record.deviceIndex = i;
    std::memcpy(record.name, props.name, sizeof record.name);
    record.name[sizeof record.name - 1] = '\0';
    record.totalMemory = props.totalGlobalMem;
    record.major = props.major;
    record.minor = props.minor;
    record.usable = OptraCUDADeviceUsable(cuda, props, i) ? 1 : 0;
  }
  *list = block;
  return true;
}

std::uint32_t GetOptraCUDAGPUCount(const void* list) {
  return list ? static_cast<std::uint32_t>(static_cast<const OptraCUDAGPUList*>(list)->count) : 0;
}

bool GetOptraCUDAGPUInfo(const void* list, std::int32_t index, HLXOptraCUDAGPUInfo* info) {
  if (list == nullptr || index < 0) return false;
  const auto* l = static_cast<const OptraCUDAGPUList*>(list);
  if (static_cast<std::uint64_t>(index) >= l->count) return false;
  // A null info only asks whether the index is valid.
  if (info != nullptr) std::memcpy(static_cast<void*>(info), &l->devices[index], sizeof *info);
  return true;
}

void FreeOptraCUDAGPUList(void* list) { std::free(list); }
