#pragma once
// The pre-processing stage (bicubic enlargement into luma, chroma and the
// model's half-float input) and the post-processing stage (blending the
// model's luma with the bicubic one and converting back to RGB).
#include <cstdint>

#include "libs/dlupscale/core/DLImageArray.h"
#include "libs/dlupscale/kernels/HLXDLKernels.h"

class HLXDLPreProcess {
 public:
  virtual ~HLXDLPreProcess() = default;
  virtual void Initialize(int inWidth, int inHeight, int outWidth, int outHeight) = 0;
  virtual void Process(const DLImageArrayPtr<std::uint16_t>& patch, int bitDepth, bool bt2020, bool fullRange) = 0;
  virtual DLImageArrayPtr<float> GetLuma() = 0;
  virtual DLImageArrayPtr<float> GetChroma() = 0;
  virtual DLImageArrayPtr<std::uint16_t> GetModelInput() = 0;
};

class HLXDLPreProcessCUDA : public HLXDLPreProcess {
 public:
  void Initialize(int inWidth, int inHeight, int outWidth, int outHeight) override;
  void Process(const DLImageArrayPtr<std::uint16_t>& patch, int bitDepth, bool bt2020, bool fullRange) override;
  DLImageArrayPtr<float> GetLuma() override { return luma; }
  DLImageArrayPtr<float> GetChroma() override { return chroma; }
  DLImageArrayPtr<std::uint16_t> GetModelInput() override { return modelInput; }
  virtual void Allocate(int inWidth, int inHeight, int outWidth, int outHeight);
  // The same computation on the calling thread over host arrays (1-plane
  // luma, 2-plane chroma, 1-plane model input of the output size); the
  // pipeline does not use it.
  virtual void ProcessOnHost(const DLImageArrayPtr<std::uint16_t>& patch, int bitDepth, bool bt2020, bool fullRange,
                             DLImageArray<float>& lumaOut, DLImageArray<float>& chromaOut,
                             DLImageArray<std::uint16_t>& modelInputOut);

  DLImageArrayPtr<float> luma;
  DLImageArrayPtr<float> chroma;
  DLImageArrayPtr<std::uint16_t> modelInput;
  DLImageArrayPtr<std::uint16_t> patchOnDevice;
  DLImageArrayPtr<std::uint16_t> modelInputOnDevice;
};

struct HLXDLPostParams {
  bool highlightOn = false;
  float highlightLow = 0.0f, highlightHigh = 1.0f;
  float highlightLowLevel = 0.0f, highlightHighLevel = 0.0f;
  float gain = 4.0f, pivot = 0.3f, ceiling = 0.7f;
  bool contrastOn = false;
  float contrastLow = 0.6f, contrastHigh = 0.9f;
  float contrastLowLevel = 0.0f, contrastHighLevel = 0.7f;
  bool amplitudeOn = true;
  float amplitudeLow = 0.0078431f, amplitudeHigh = 0.0078431f;
  float amplitudeLowLevel = 1.0f, amplitudeHighLevel = 0.1f;
};

// The block every Upscale call sets (the defaults above are those values).
inline HLXDLPostParams HLXDLUpscalePostParams() { return HLXDLPostParams{}; }

// The post-processing stage on host arrays, run on the calling thread; the
// pipeline uses the CUDA form below, which runs the same kernels on the device.
class HLXDLPostProcess {
 public:
  virtual ~HLXDLPostProcess() = default;
  virtual void Initialize(int width, int height) { Allocate(width, height); }
  // `modelOutput`: the core's host array of half floats.
  virtual void Process(const DLImageArrayPtr<float>& luma, const DLImageArrayPtr<float>& chroma,
                       const DLImageArrayPtr<std::uint16_t>& modelOutput, int bitDepth, bool bt2020, bool fullRange);
  virtual DLImageArrayPtr<std::uint16_t> GetOutput() { return output; }
  virtual void Allocate(int width, int height);

  HLXDLPostParams params;
  DLImageArrayPtr<float> modelLuma;
  DLImageArrayPtr<float> work1, work2;
  DLImageArrayPtr<float> contrastMap, amplitudeMap, weight;
  DLImageArrayPtr<std::uint16_t> output;  // 3 planes R, G, B, host memory

 protected:
  // Checks the inputs against the stage's size; raises when they differ.
  void CheckInputs(const DLImageArrayPtr<float>& luma, const DLImageArrayPtr<float>& chroma,
                   const DLImageArrayPtr<std::uint16_t>& modelOutput) const;
  // The kernels from the model's half floats to the 3-plane result, over
  // the stage's own maps (cleared first).
  void RunStages(hlxdl::Target target, const std::uint16_t* modelHalf, const float* luma, const float* chroma,
                 std::uint16_t* result, int bitDepth, bool bt2020, bool fullRange);
};

class HLXDLPostProcessCUDA : public HLXDLPostProcess {
 public:
  void Process(const DLImageArrayPtr<float>& luma, const DLImageArrayPtr<float>& chroma,
               const DLImageArrayPtr<std::uint16_t>& modelOutput, int bitDepth, bool bt2020,
               bool fullRange) override;
  void Allocate(int width, int height) override;

  DLImageArrayPtr<std::uint16_t> modelOutputOnDevice;
  DLImageArrayPtr<std::uint16_t> outputOnDevice;
};
