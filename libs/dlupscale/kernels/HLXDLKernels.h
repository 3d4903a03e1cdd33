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

// Where a launch runs: on the CUDA device of the active call table, or (for
// the stages' host implementations, over host memory) directly on the
// calling thread.
enum class Target { Device, Host };

void LaunchBicubicX2(const BicubicX2Args& args, Target target = Target::Device);
void LaunchFloat16Float(const Float16FloatArgs& args, Target target = Target::Device);
void LaunchHighlightMap(const MapArgs& args, Target target = Target::Device);
void LaunchHorizontalLowPass(const FilterArgs& args, Target target = Target::Device);
void LaunchVerticalLowPass(const FilterArgs& args, Target target = Target::Device);
void LaunchGainClip(const GainClipArgs& args, Target target = Target::Device);
void LaunchContrastMap(const MapArgs& args, Target target = Target::Device);
void LaunchAmplitudeMap(const AmplitudeArgs& args, Target target = Target::Device);
void LaunchCompositeMap(const CompositeArgs& args, Target target = Target::Device);
void LaunchCombineImage(const CombineArgs& args, Target target = Target::Device);

}  // namespace hlxdl
