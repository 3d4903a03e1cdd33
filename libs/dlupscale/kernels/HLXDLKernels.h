#pragma once
// Launchers of the upscaler's kernels. Each launch goes through the active
// CUDA call table, then asks for the last error and waits for the device;
// a non-zero code raises an HLXDLError.
#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/dlupscale/kernels/HLXDLKernelMath.h"

namespace hlxdl {

enum class Kernel : int {
  BicubicX2,
  Float16Float,
  HighlightMap,
  HorizontalLowPass,
  VerticalLowPass,
  GainClip,
  ContrastMap,
  AmplitudeMap,
  CompositeMap,
  CombineImage,
};
inline constexpr int kKernelCount = 10;

// The device form of a kernel (built by nvcc), null when the build has none.
using DeviceLauncher = int (*)(const HLXCudaLaunch& launch);
DeviceLauncher DeviceLauncherOf(Kernel kernel);

void LaunchBicubicX2(const BicubicX2Args& args);
void LaunchFloat16Float(const Float16FloatArgs& args);
void LaunchHighlightMap(const MapArgs& args);
void LaunchHorizontalLowPass(const FilterArgs& args);
void LaunchVerticalLowPass(const FilterArgs& args);
void LaunchGainClip(const GainClipArgs& args);
void LaunchContrastMap(const MapArgs& args);
void LaunchAmplitudeMap(const AmplitudeArgs& args);
void LaunchCompositeMap(const CompositeArgs& args);
void LaunchCombineImage(const CombineArgs& args);

}  // namespace hlxdl
