#pragma once
// The GPU list of the CUDA transform library: every CUDA device with a flag
// telling whether the transform can run on it. One heap block: a 64-bit
// count, then one 288-byte record per device in device order.
#include <cstdint>

#include "libs/optra/dll/HLXOptraCUDAIF.h"
#include "platform/hlx_export.h"

struct OptraCUDAGPUList {
  std::uint64_t count;
  HLXOptraCUDAGPUInfo devices[1];  // count records
};

// What makes a device usable for the transform: compute capability 7.5 (the
// oldest the kernels are built for), more than 4,000,000,000 bytes of
// memory, and a zero-byte allocation that succeeds on that device.
inline constexpr int kOptraCUDAMinMajor = 7;
inline constexpr int kOptraCUDAMinMinor = 5;
inline constexpr std::uint64_t kOptraCUDAMinMemory = 4000000000ULL;

struct HLXCudaRuntimeTable;
struct HLXCudaDeviceProps;

// Whether a device of these properties can run the transform, probed on
// that device; the calling thread's current device is put back afterwards.
bool OptraCUDADeviceUsable(const HLXCudaRuntimeTable& cuda, const HLXCudaDeviceProps& props, int device);
// The same, reading the device's properties first.
bool OptraCUDADeviceUsable(const HLXCudaRuntimeTable& cuda, int device);
// The first usable device that can be made current: true and that device
// is the calling thread's current device; false when there is none.
bool FindUsableCUDADevice();

// Stores null first. False when the device count cannot be read or the
// list cannot be allocated; else the list (count 0 on a machine without
// devices). A device whose properties cannot be read keeps a zero record.
HLX_EXTERN_C bool CopyOptraCUDAGPUList(void** list);
// The count (0 for a null list).
HLX_EXTERN_C std::uint32_t GetOptraCUDAGPUCount(const void* list);
// False for a null list or an index outside [0, count); else copies the
// record.
HLX_EXTERN_C bool GetOptraCUDAGPUInfo(const void* list, std::int32_t index, HLXOptraCUDAGPUInfo* info);
HLX_EXTERN_C void FreeOptraCUDAGPUList(void* list);
