#pragma once
// The CUDA runtime calls the device lists make, behind a swappable table so
// tests can stand a fake device in. Without CUDA in the build (or without a
// driver at run time) the default table reports an error for the count.
#include <cstdint>

struct HLXCudaDeviceProps {
  char name[256];
  int major;
  int minor;
  std::uint64_t totalGlobalMem;
};

struct HLXCudaRuntimeTable {
  int (*getDeviceCount)(int* count);                            // 0 on success
  int (*getDeviceProperties)(HLXCudaDeviceProps* props, int device);  // 0 on success
};

// The table in force: a test's, else the real runtime's.
const HLXCudaRuntimeTable& HLXActiveCudaRuntime();
// Installs a table (tests); nullptr restores the real one.
void HLXSetCudaRuntimeTable(const HLXCudaRuntimeTable* table);
