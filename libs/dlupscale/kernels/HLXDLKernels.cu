// The device forms of the upscaler's kernels: each thread runs the shared
// per-thread function for its output element.
#include <cuda_runtime.h>

#include "libs/dlupscale/kernels/HLXDLKernels.h"

namespace hlxdl {
namespace {

#define HLX_GLOBAL_XY                                \
  const int x = blockIdx.x * blockDim.x + threadIdx.x; \
  const int y = blockIdx.y * blockDim.y + threadIdx.y

__global__ void bicubic_x2_kernel(BicubicX2Args a) { HLX_GLOBAL_XY; bicubic_x2_thread(a, x, y); }
__global__ void float16_float_kernel(Float16FloatArgs a) {
  float16_float_thread(a, blockIdx.x * blockDim.x + threadIdx.x);
}
__global__ void highlight_map_kernel(MapArgs a) { HLX_GLOBAL_XY; highlight_map_thread(a, x, y); }
__global__ void post_hlpf_kernel(FilterArgs a) { HLX_GLOBAL_XY; post_hlpf_thread(a, x, y); }
__global__ void post_vlpf_kernel(FilterArgs a) { HLX_GLOBAL_XY; post_vlpf_thread(a, x, y); }
__global__ void post_gain_clip_kernel(GainClipArgs a) { HLX_GLOBAL_XY; post_gain_clip_thread(a, x, y); }
__global__ void post_contrast_map_kernel(MapArgs a) { HLX_GLOBAL_XY; post_contrast_map_thread(a, x, y); }
__global__ void post_amplitude_map_kernel(AmplitudeArgs a) { HLX_GLOBAL_XY; post_amplitude_map_thread(a, x, y); }
__global__ void post_composite_map_kernel(CompositeArgs a) { HLX_GLOBAL_XY; post_composite_map_thread(a, x, y); }
__global__ void post_combine_image_kernel(CombineArgs a) { HLX_GLOBAL_XY; post_combine_image_thread(a, x, y); }

template <typename Args, void (*Kernel)(Args)>
int Run(const HLXCudaLaunch& l) {
  Kernel<<<dim3(l.gridX, l.gridY), dim3(l.blockX, l.blockY)>>>(*static_cast<const Args*>(l.args));
  return static_cast<int>(cudaPeekAtLastError());
}

}  // namespace

DeviceLauncher DeviceLauncherOf(Kernel kernel) {
  switch (kernel) {
    case Kernel::BicubicX2: return &Run<BicubicX2Args, bicubic_x2_kernel>;
    case Kernel::Float16Float: return &Run<Float16FloatArgs, float16_float_kernel>;
    case Kernel::HighlightMap: return &Run<MapArgs, highlight_map_kernel>;
    case Kernel::HorizontalLowPass: return &Run<FilterArgs, post_hlpf_kernel>;
    case Kernel::VerticalLowPass: return &Run<FilterArgs, post_vlpf_kernel>;
    case Kernel::GainClip: return &Run<GainClipArgs, post_gain_clip_kernel>;
    case Kernel::ContrastMap: return &Run<MapArgs, post_contrast_map_kernel>;
    case Kernel::AmplitudeMap: return &Run<AmplitudeArgs, post_amplitude_map_kernel>;
    case Kernel::CompositeMap: return &Run<CompositeArgs, post_composite_map_kernel>;
    case Kernel::CombineImage: return &Run<CombineArgs, post_combine_image_kernel>;
  }
  return nullptr;
}

}  // namespace hlxdl
