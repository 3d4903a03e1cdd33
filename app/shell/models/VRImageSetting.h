#pragma once
// The render setting of a still, as the still-image service takes it, and
// that service as the application controller reaches it.
#include <array>
#include <cstdint>
#include <string>

class ImageAgent;

struct VRImageProcessorValues {
  std::uint32_t kind = 1;  // 1 CPU, 2 GPU
  std::uint32_t deviceMask = 0;
  bool rawGPU = false;
  bool transformGPU = false;  // CUDA is usable
  bool upscaleGPU = false;
  std::int32_t device = -1;
};

struct VRImageSetting {
  std::uint32_t resolutionIndex = 3;
  std::u16string path;
  bool flag = true;
  bool skipCalibration1 = true;
  bool equirectangular = true;
  std::array<double, 8> lensAdjustment{};
  std::array<std::int32_t, 3> manualHorizon{};  // pan, tilt, roll
  bool calibrationCorrection = false;  // parallax correction
  std::int32_t requestedWidth = 0;  // the display width
  bool lensMask = true;
  bool lensMask3DSBS = false;
  std::uint32_t trimming = 1;  // the image type
  VRImageProcessorValues processor;
  bool formatOutput = false;
  bool lensImageAdjust = true;
  std::uint32_t outputType = 0;
  bool autoTilt = false;
  bool autoRoll = false;
  bool skipCalibration2 = false;
  std::uint32_t modelGroup = 0;  // the clip category
  bool formatOutput2D = false;
};

// The still-image service.
class VRStillService {
 public:
  virtual ~VRStillService() = default;
  // The width of the service's window; false when it has none.
  virtual bool GetWindowWidth(std::int32_t& width) = 0;
  // Queues a render of a copy of the setting, reporting to the agent.
  virtual void AddRenderTask(const VRImageSetting& setting, ImageAgent* agent) = 0;
};
