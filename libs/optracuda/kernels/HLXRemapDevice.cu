// The device kernels: index arithmetic, the thread body's guards and one
// call into the shared arithmetic, and a launcher per kernel that queues it
// on the default stream.
#include <cuda_runtime.h>

#include "libs/optracuda/kernels/HLXRemapKernels.h"

namespace hlx::remap {
namespace {

#define HLX_REMAP_KERNEL(name, shape, fn, ...)                                                        \
  __global__ void name(Args a) {                                                                      \
    fn<__VA_ARGS__>(a, blockIdx.x * blockDim.x + threadIdx.x, blockIdx.y * blockDim.y + threadIdx.y); \
  }                                                                                                   \
  int Launch_##name(const HLXCudaLaunch& l) {                                                         \
    name<<<dim3(l.gridX, l.gridY), dim3(l.blockX, l.blockY)>>>(*static_cast<const Args*>(l.args));    \
    return static_cast<int>(cudaPeekAtLastError());                                                   \
  }
#include "libs/optracuda/kernels/HLXRemapKernelList.h"
#undef HLX_REMAP_KERNEL

#define HLX_REMAP_KERNEL(name, ...) &Launch_##name,
const DeviceForm kDeviceForms[] = {
#include "libs/optracuda/kernels/HLXRemapKernelList.h"
};
#undef HLX_REMAP_KERNEL

}  // namespace

DeviceForm DeviceFormOf(Kernel k) { return kDeviceForms[static_cast<int>(k)]; }

}  // namespace hlx::remap
