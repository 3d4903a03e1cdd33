/*
 * Does the pixel work on both sides of the network: the pre stage enlarges a tile into luma,
 * chroma and model input, and the post stage weighs the model's luma against the enlarged luma and
 * produces the RGB planes. Buffers are allocated once and overwritten by each tile. On the CUDA
 * path luma and chroma stay on the device between the stages, while the model input and the
 * finished image are copied to the host, where the network and the tile copy read them. The host
 * path launches the same kernels on host arrays.
 */
#include "libs/dlupscale/core/HLXDLStages.h"


void HLXDLPreProcessCUDA::Initialize(int inWidth, int inHeight, int outWidth, int outHeight) {
  Allocate(inWidth, inHeight, outWidth, outHeight);
}

void HLXDLPreProcessCUDA::Allocate(int inWidth, int inHeight, int outWidth, int outHeight) {
  luma = MakeDLImageArray<float, DLImageArrayCUDA>(1, outWidth, outHeight);
  chroma = MakeDLImageArray<float, DLImageArrayCUDA>(2, outWidth, outHeight);
  // A host array, because HLXDLMLCore refuses a device one; modelInputOnDevice is what the kernel
  // writes.
  modelInput = MakeDLImageArray<std::uint16_t>(1, outWidth, outHeight);
  patchOnDevice = MakeDLImageArray<std::uint16_t, DLImageArrayCUDA>(3, inWidth, inHeight);
  modelInputOnDevice = MakeDLImageArray<std::uint16_t, DLImageArrayCUDA>(1, outWidth, outHeight);
}

void HLXDLPreProcessCUDA::Process(const DLImageArrayPtr<std::uint16_t>& patch, int bitDepth, bool bt2020,
                                  bool fullRange) {
  if (!patch || !luma) HLX_DL_RAISE("pre-processing stage not initialised");
  // CopyFrom silently skips arrays of different sizes, so without this check the kernel would
  // enlarge whatever the previous tile left on the device.
  if (patch->planes != 3 || patch->width != patchOnDevice->width || patch->height != patchOnDevice->height)
    HLX_DL_RAISE("tile of the wrong size");
  patchOnDevice->CopyFrom(*patch);
  hlxdl::BicubicX2Args a{};
  a.input = patchOnDevice->GetData();
  a.inW = patchOnDevice->width;
  a.inH = patchOnDevice->height;
  a.bitDepth = bitDepth;
  a.luma = luma->GetData();
  a.chroma = chroma->GetData();
  a.modelInput = modelInputOnDevice->GetData();
  a.w = luma->width;
  a.h = luma->height;
  a.bt2020 = bt2020 ? 1 : 0;
  a.fullRange = fullRange;
  hlxdl::LaunchBicubicX2(a);
  // Only the model input is brought back. Luma and chroma stay in device memory for the post
  // stage.
  modelInput->CopyFrom(*modelInputOnDevice);
}

// Works on the caller's arrays alone and touches no member, so it needs neither Initialize nor a
// device.
void HLXDLPreProcessCUDA::ProcessOnHost(const DLImageArrayPtr<std::uint16_t>& patch, int bitDepth, bool bt2020,
                                        bool fullRange, DLImageArray<float>& lumaOut, DLImageArray<float>& chromaOut,
                                        DLImageArray<std::uint16_t>& modelInputOut) {
  if (!patch || patch->onDevice || patch->planes != 3) HLX_DL_RAISE("tile missing");
  const int w = lumaOut.width, h = lumaOut.height;
  // The kernel gets bare pointers and a single output size, taken from lumaOut. An array that
  // differs in size or plane count would be written out of bounds.
  if (lumaOut.onDevice || chromaOut.onDevice || modelInputOut.onDevice || lumaOut.planes != 1 ||
      chromaOut.planes != 2 || chromaOut.width != w || chromaOut.height != h || modelInputOut.width != w ||
      modelInputOut.height != h)
    HLX_DL_RAISE("host outputs of the wrong kind or size");
  hlxdl::BicubicX2Args a{patch->GetData(), patch->width, patch->height, bitDepth, lumaOut.GetData(),
                         chromaOut.GetData(), modelInputOut.GetData(), w, h, bt2020 ? 1 : 0, fullRange};
  hlxdl::LaunchBicubicX2(a, hlxdl::Target::Host);
}

void HLXDLPostProcess::Allocate(int width, int height) {
  modelLuma = MakeDLImageArray<float>(1, width, height);
  work1 = MakeDLImageArray<float>(1, width, height);
  work2 = MakeDLImageArray<float>(1, width, height);
  contrastMap = MakeDLImageArray<float>(1, width, height);
  amplitudeMap = MakeDLImageArray<float>(1, width, height);
  weight = MakeDLImageArray<float>(1, width, height);
  output = MakeDLImageArray<std::uint16_t>(3, width, height);
}

// The checks shared by both post stages. The model's output must be in host memory for either one;
// where luma and chroma live is not tested here, since the two stages differ on that.
void HLXDLPostProcess::CheckInputs(const DLImageArrayPtr<float>& luma, const DLImageArrayPtr<float>& chroma,
                                   const DLImageArrayPtr<std::uint16_t>& modelOutput) const {
  if (!output) HLX_DL_RAISE("post-processing stage not initialised");
  if (!luma || !chroma || !modelOutput) HLX_DL_RAISE("post-processing input missing");
  const int w = output->width, h = output->height;
  if (luma->width != w || luma->height != h || chroma->width != w || chroma->height != h || chroma->planes != 2 ||
      modelOutput->width != w || modelOutput->height != h || modelOutput->onDevice)
    HLX_DL_RAISE("post-processing input of the wrong size");
}

void HLXDLPostProcess::Process(const DLImageArrayPtr<float>& luma, const DLImageArrayPtr<float>& chroma,
                               const DLImageArrayPtr<std::uint16_t>& modelOutput, int bitDepth, bool bt2020,
                               bool fullRange) {
  CheckInputs(luma, chroma, modelOutput);
  if (luma->onDevice || chroma->onDevice) HLX_DL_RAISE("the host stage takes host arrays");
  RunStages(hlxdl::Target::Host, modelOutput->GetData(), luma->GetData(), chroma->GetData(), output->GetData(),
            bitDepth, bt2020, fullRange);
}

// The stage sequence for both targets. Every pointer passed in must belong to the memory that
// target names, as must the work buffers, which the matching Allocate provides.
void HLXDLPostProcess::RunStages(hlxdl::Target target, const std::uint16_t* modelHalf, const float* luma,
                                 const float* chroma, std::uint16_t* result, int bitDepth, bool bt2020,
                                 bool fullRange) {
  const int w = output->width, h = output->height;
  // A stage that is switched off writes nothing, yet the composite step reads all the maps.
  // Clearing them makes such a stage count as zero instead of repeating the previous tile's
  // values.
  work1->Fill(0);
  work2->Fill(0);
  contrastMap->Fill(0);
  amplitudeMap->Fill(0);
  weight->Fill(0);

  // Comes first because the amplitude map and the final combination both read the widened model
  // luma.
  hlxdl::LaunchFloat16Float({modelHalf, modelLuma->GetData(), w * h}, target);
  const HLXDLPostParams& p = params;
  if (p.highlightOn) {
    hlxdl::LaunchHighlightMap({luma, work1->GetData(), w, h, p.highlightLow, p.highlightHigh, p.highlightLowLevel,
                               p.highlightHighLevel},
                              target);
    // The two passes swap buffers: the map goes from work1 to work2 and back to work1, and the
    // gain step then leaves its result in work2. The composite step reads work2, so a changed
    // number of passes would need the buffers reassigned.
    hlxdl::LaunchHorizontalLowPass({work1->GetData(), work2->GetData(), w, h}, target);
    hlxdl::LaunchVerticalLowPass({work2->GetData(), work1->GetData(), w, h}, target);
    hlxdl::LaunchGainClip({work1->GetData(), work2->GetData(), w, h, p.gain, p.pivot, p.ceiling}, target);
  }
  if (p.contrastOn)
    hlxdl::LaunchContrastMap({luma, contrastMap->GetData(), w, h, p.contrastLow, p.contrastHigh, p.contrastLowLevel,
                              p.contrastHighLevel},
                             target);
  if (p.amplitudeOn)
    hlxdl::LaunchAmplitudeMap({luma, modelLuma->GetData(), amplitudeMap->GetData(), w, h, p.amplitudeLow,
                               p.amplitudeHigh, p.amplitudeLowLevel, p.amplitudeHighLevel},
                              target);
  // With no stage the weight stays 0 and the model's luma passes unchanged.
  if (p.highlightOn || p.contrastOn || p.amplitudeOn)
    hlxdl::LaunchCompositeMap({contrastMap->GetData(), work2->GetData(), amplitudeMap->GetData(), weight->GetData(),
                               w, h},
                              target);
  hlxdl::CombineArgs c{};
  c.weight = weight->GetData();
  c.modelLuma = modelLuma->GetData();
  c.luma = luma;
  // Colour comes from the enlarged tile; the network refines luma only.
  c.chroma = chroma;
  c.output = result;
  c.w = w;
  c.h = h;
  // The largest sample value: 255 at 8 bits and 65535 at 16.
  c.maxValue = (1 << bitDepth) - 1;
  c.bitDepth = bitDepth;
  c.bt2020 = bt2020 ? 1 : 0;
  c.fullRange = fullRange;
  hlxdl::LaunchCombineImage(c, target);
}

// Puts the inherited work buffers in device memory, so that RunStages can pass them to device
// kernels unchanged. The output stays on the host for its readers, and the two extra arrays carry
// the data across.
void HLXDLPostProcessCUDA::Allocate(int width, int height) {
  modelLuma = MakeDLImageArray<float, DLImageArrayCUDA>(1, width, height);
  work1 = MakeDLImageArray<float, DLImageArrayCUDA>(1, width, height);
  work2 = MakeDLImageArray<float, DLImageArrayCUDA>(1, width, height);
  contrastMap = MakeDLImageArray<float, DLImageArrayCUDA>(1, width, height);
  amplitudeMap = MakeDLImageArray<float, DLImageArrayCUDA>(1, width, height);
  weight = MakeDLImageArray<float, DLImageArrayCUDA>(1, width, height);
  output = MakeDLImageArray<std::uint16_t>(3, width, height);
  modelOutputOnDevice = MakeDLImageArray<std::uint16_t, DLImageArrayCUDA>(1, width, height);
  outputOnDevice = MakeDLImageArray<std::uint16_t, DLImageArrayCUDA>(3, width, height);
}

// Luma and chroma go to the kernels without a copy, so they must already be device arrays, as the
// pre stage's are. Only the model's output is uploaded.
void HLXDLPostProcessCUDA::Process(const DLImageArrayPtr<float>& luma, const DLImageArrayPtr<float>& chroma,
                                   const DLImageArrayPtr<std::uint16_t>& modelOutput, int bitDepth, bool bt2020,
                                   bool fullRange) {
  CheckInputs(luma, chroma, modelOutput);
  if (!modelOutputOnDevice) HLX_DL_RAISE("post-processing stage not initialised");
  modelOutputOnDevice->CopyFrom(*modelOutput);
  RunStages(hlxdl::Target::Device, modelOutputOnDevice->GetData(), luma->GetData(), chroma->GetData(),
            outputOnDevice->GetData(), bitDepth, bt2020, fullRange);
  // Until this copy is made, GetOutput still holds the previous tile's image.
  output->CopyFrom(*outputOnDevice);
}

