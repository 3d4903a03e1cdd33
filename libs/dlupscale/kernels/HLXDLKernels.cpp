// Host forms of the kernels and the checked launches. A host form runs the
// per-thread function over a band of the grid; the host device (and nothing
// else) calls it.
#include "libs/dlupscale/kernels/HLXDLKernels.h"

#include "libs/dlupscale/kernels/HLXDLError.h"

namespace hlxdl {
namespace {

// Blocks of 16 x 16 threads over the image; the half-float conversion runs
// 64 threads per block over a line of n elements.
constexpr unsigned kBlock2D = 16;
constexpr unsigned kBlock1D = 64;

template <typename Args, void (*Thread)(const Args&, int, int)>
void HostForm2D(const void* args, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
  const Args& a = *static_cast<const Args*>(args);
  for (unsigned y = y0; y < y1; ++y)
    for (unsigned x = x0; x < x1; ++x) Thread(a, int(x), int(y));
}

void HostFloat16(const void* args, unsigned x0, unsigned x1, unsigned, unsigned) {
  const auto& a = *static_cast<const Float16FloatArgs*>(args);
  for (unsigned i = x0; i < x1; ++i) float16_float_thread(a, int(i));
}

unsigned Blocks(int size, unsigned block) { return size <= 0 ? 0 : (unsigned(size) + block - 1) / block; }

void Launch(HLXCudaLaunch launch, Kernel kernel, const char* file, int line) {
  launch.device = DeviceLauncherOf(kernel);
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  // A launch reports its failure through the last error, as the runtime's
  // own launches do; the wait after it catches what the kernel ran into.
  cuda.launch(launch);
  HLXDLCheckCuda(cuda.getLastError(), file, line);
  HLXDLCheckCuda(cuda.synchronize(), file, line);
}

template <typename Args, void (*Thread)(const Args&, int, int)>
void Launch2D(const Args& args, int w, int h, Kernel kernel, int line) {
  HLXCudaLaunch launch{Blocks(w, kBlock2D), Blocks(h, kBlock2D), kBlock2D, kBlock2D, &args,
                       &HostForm2D<Args, Thread>, nullptr};
  Launch(launch, kernel, __FILE__, line);
}

}  // namespace

void LaunchBicubicX2(const BicubicX2Args& a) {
  Launch2D<BicubicX2Args, bicubic_x2_thread>(a, a.w, a.h, Kernel::BicubicX2, __LINE__);
}

void LaunchFloat16Float(const Float16FloatArgs& a) {
  HLXCudaLaunch launch{Blocks(a.n, kBlock1D), 1, kBlock1D, 1, &a, &HostFloat16, nullptr};
  Launch(launch, Kernel::Float16Float, __FILE__, __LINE__);
}

void LaunchHighlightMap(const MapArgs& a) {
  Launch2D<MapArgs, highlight_map_thread>(a, a.w, a.h, Kernel::HighlightMap, __LINE__);
}

void LaunchHorizontalLowPass(const FilterArgs& a) {
  Launch2D<FilterArgs, post_hlpf_thread>(a, a.w, a.h, Kernel::HorizontalLowPass, __LINE__);
}

void LaunchVerticalLowPass(const FilterArgs& a) {
  Launch2D<FilterArgs, post_vlpf_thread>(a, a.w, a.h, Kernel::VerticalLowPass, __LINE__);
}

void LaunchGainClip(const GainClipArgs& a) {
  Launch2D<GainClipArgs, post_gain_clip_thread>(a, a.w, a.h, Kernel::GainClip, __LINE__);
}

void LaunchContrastMap(const MapArgs& a) {
  Launch2D<MapArgs, post_contrast_map_thread>(a, a.w, a.h, Kernel::ContrastMap, __LINE__);
}

void LaunchAmplitudeMap(const AmplitudeArgs& a) {
  Launch2D<AmplitudeArgs, post_amplitude_map_thread>(a, a.w, a.h, Kernel::AmplitudeMap, __LINE__);
}

void LaunchCompositeMap(const CompositeArgs& a) {
  Launch2D<CompositeArgs, post_composite_map_thread>(a, a.w, a.h, Kernel::CompositeMap, __LINE__);
}

void LaunchCombineImage(const CombineArgs& a) {
  Launch2D<CombineArgs, post_combine_image_thread>(a, a.w, a.h, Kernel::CombineImage, __LINE__);
}

}  // namespace hlxdl
