#include "libs/dlupscale/devices/CudaRuntimeTable.h"

#include <atomic>
#include <cstring>

#ifdef HLX_WITH_CUDA_RUNTIME
#include <cuda_runtime_api.h>
#endif

namespace {

#ifdef HLX_WITH_CUDA_RUNTIME
int RealDeviceCount(int* count) { return cudaGetDeviceCount(count) == cudaSuccess ? 0 : 1; }

int RealDeviceProperties(HLXCudaDeviceProps* props, int device) {
  cudaDeviceProp p{};
  if (cudaGetDeviceProperties(&p, device) != cudaSuccess) return 1;
  std::memcpy(props->name, p.name, sizeof props->name);
  props->name[sizeof props->name - 1] = '\0';
  props->major = p.major;
  props->minor = p.minor;
  props->totalGlobalMem = p.totalGlobalMem;
  return 0;
}
#else
int RealDeviceCount(int*) { return 1; }  // no CUDA in this build
int RealDeviceProperties(HLXCudaDeviceProps*, int) { return 1; }
#endif

const HLXCudaRuntimeTable kRealTable = {RealDeviceCount, RealDeviceProperties};
std::atomic<const HLXCudaRuntimeTable*> g_table{&kRealTable};

}  // namespace

const HLXCudaRuntimeTable& HLXActiveCudaRuntime() { return *g_table.load(); }

void HLXSetCudaRuntimeTable(const HLXCudaRuntimeTable* table) { g_table.store(table ? table : &kRealTable); }
