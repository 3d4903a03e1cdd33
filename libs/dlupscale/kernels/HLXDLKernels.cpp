// Host forms of the kernels and the checked launches. A host form runs the
// per-thread function over a band of the grid; the host device (and nothing
// else) calls it.
#include "libs/dlupscale/kernels/HLXDLKernels.h"

#include <vector>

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

// The bicubic host form, row by row: the even and the odd output pixels of a
// row each read four consecutive input columns, so the inner loops run over
// contiguous samples. Each pixel's sum still takes its sixteen terms in the
// order of the per-thread function, so both give the same bits.
void HostBicubic(const void* args, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
  const auto& a = *static_cast<const BicubicX2Args*>(args);
  const int w = a.w, inW = a.inW;
  // Pixels whose four columns need no clamping: X / 2 in [2, inW - 3].
  const int kLo = 2, kHi = inW - 3;
  if (x0 != 0 || int(x1) < w || kHi < kLo || w > 2 * inW) {
    HostForm2D<BicubicX2Args, bicubic_x2_thread>(args, x0, x1, y0, y1);
    return;
  }
  const int n = kHi - kLo + 1;
  std::vector<float> rows(std::size_t(inW) * 4), even(std::size_t(n) * 3), odd(std::size_t(n) * 3);
  const long long planeSize = (long long)inW * a.inH;
  for (unsigned yy = y0; yy < y1 && int(yy) < a.h; ++yy) {
    const int Y = int(yy);
    const int by = int(floorf((Y + 0.5f) / 2.0f - 1.5f));
    float productEven[4][4], productOdd[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        productEven[i][j] = BicubicTap(Y & 1, i) * BicubicTap(0, j);
        productOdd[i][j] = BicubicTap(Y & 1, i) * BicubicTap(1, j);
      }
    for (int p = 0; p < 3; ++p) {
      for (int i = 0; i < 4; ++i) {
        const std::uint16_t* src = a.input + p * planeSize + (long long)ClampIndex(by + i, 0, a.inH - 1) * inW;
        float* dst = rows.data() + std::size_t(i) * inW;
        for (int c = 0; c < inW; ++c) dst[c] = float(src[c]);
      }
      float* e = even.data() + std::size_t(p) * n;
      float* o = odd.data() + std::size_t(p) * n;
      for (int k = 0; k < n; ++k) e[k] = o[k] = 0.0f;
      for (int i = 0; i < 4; ++i) {
        const float* r = rows.data() + std::size_t(i) * inW;
        for (int j = 0; j < 4; ++j) {
          const float pe = productEven[i][j], po = productOdd[i][j];
          const float* re = r + kLo - 2 + j;  // even X = 2k reads columns k - 2 .. k + 1
          const float* ro = r + kLo - 1 + j;  // odd X = 2k + 1 reads columns k - 1 .. k + 2
          for (int k = 0; k < n; ++k) e[k] += pe * re[k];
          for (int k = 0; k < n; ++k) o[k] += po * ro[k];
        }
      }
    }
    for (int X = 0; X < w; ++X) {
      const int k = X / 2 - kLo;
      if (k < 0 || k >= n) {
        bicubic_x2_thread(a, X, Y);
        continue;
      }
      const float* s = (X & 1) ? odd.data() : even.data();
      bicubic_x2_store(a, X, Y, s[k], s[k + n], s[k + 2 * n]);
    }
  }
}

void HostFloat16(const void* args, unsigned x0, unsigned x1, unsigned, unsigned) {
  const auto& a = *static_cast<const Float16FloatArgs*>(args);
  for (unsigned i = x0; i < x1; ++i) float16_float_thread(a, int(i));
}

unsigned Blocks(int size, unsigned block) { return size <= 0 ? 0 : (unsigned(size) + block - 1) / block; }

void Launch(HLXCudaLaunch launch, Kernel kernel, Target target, const char* file, int line) {
  if (target == Target::Host) {
    launch.host(launch.args, 0, launch.gridX * launch.blockX, 0, launch.gridY * launch.blockY);
    return;
  }
  launch.device = DeviceLauncherOf(kernel);
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  // A launch reports its failure through the last error, as the runtime's
  // own launches do; the wait after it catches what the kernel ran into.
  cuda.launch(launch);
  HLXDLCheckCuda(cuda.getLastError(), file, line);
  HLXDLCheckCuda(cuda.synchronize(), file, line);
}

template <typename Args, void (*Thread)(const Args&, int, int)>
void Launch2D(const Args& args, int w, int h, Kernel kernel, Target target, int line) {
  HLXCudaLaunch launch{Blocks(w, kBlock2D), Blocks(h, kBlock2D), kBlock2D, kBlock2D, &args,
                       &HostForm2D<Args, Thread>, nullptr};
  Launch(launch, kernel, target, __FILE__, line);
}

}  // namespace

void LaunchBicubicX2(const BicubicX2Args& a, Target target) {
  HLXCudaLaunch launch{Blocks(a.w, kBlock2D), Blocks(a.h, kBlock2D), kBlock2D, kBlock2D, &a, &HostBicubic, nullptr};
  Launch(launch, Kernel::BicubicX2, target, __FILE__, __LINE__);
}

void LaunchFloat16Float(const Float16FloatArgs& a, Target target) {
  HLXCudaLaunch launch{Blocks(a.n, kBlock1D), 1, kBlock1D, 1, &a, &HostFloat16, nullptr};
  Launch(launch, Kernel::Float16Float, target, __FILE__, __LINE__);
}

void LaunchHighlightMap(const MapArgs& a, Target target) {
  Launch2D<MapArgs, highlight_map_thread>(a, a.w, a.h, Kernel::HighlightMap, target, __LINE__);
}

void LaunchHorizontalLowPass(const FilterArgs& a, Target target) {
  Launch2D<FilterArgs, post_hlpf_thread>(a, a.w, a.h, Kernel::HorizontalLowPass, target, __LINE__);
}

void LaunchVerticalLowPass(const FilterArgs& a, Target target) {
  Launch2D<FilterArgs, post_vlpf_thread>(a, a.w, a.h, Kernel::VerticalLowPass, target, __LINE__);
}

void LaunchGainClip(const GainClipArgs& a, Target target) {
  Launch2D<GainClipArgs, post_gain_clip_thread>(a, a.w, a.h, Kernel::GainClip, target, __LINE__);
}

void LaunchContrastMap(const MapArgs& a, Target target) {
  Launch2D<MapArgs, post_contrast_map_thread>(a, a.w, a.h, Kernel::ContrastMap, target, __LINE__);
}

void LaunchAmplitudeMap(const AmplitudeArgs& a, Target target) {
  Launch2D<AmplitudeArgs, post_amplitude_map_thread>(a, a.w, a.h, Kernel::AmplitudeMap, target, __LINE__);
}

void LaunchCompositeMap(const CompositeArgs& a, Target target) {
  Launch2D<CompositeArgs, post_composite_map_thread>(a, a.w, a.h, Kernel::CompositeMap, target, __LINE__);
}

void LaunchCombineImage(const CombineArgs& a, Target target) {
  Launch2D<CombineArgs, post_combine_image_thread>(a, a.w, a.h, Kernel::CombineImage, target, __LINE__);
}

}  // namespace hlxdl
