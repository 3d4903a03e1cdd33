#pragma once
// The chain link between the decoder task and the transform or upscale
// task: converts each decoded YCbCr frame (NV12 or X210) into RGB of 8 or 16
// bits a component, written straight into a sample of the downstream's
// pool, with an image object attached that describes the pixels and their
// colour. The conversion kind comes from the clip's video record; the
// converter is rebuilt when the LUT choice changes.
#include <cstdint>
#include <memory>

#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitInitParams.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "app/moviekit/FBCMovieKitSourceReadsLink.h"
#include "app/moviekit/HLXYCbCrToRGBConverter.h"

// The conversion kind of the converter for a clip's video record: from its
// format class (1 ordinary, 2 X210), primaries kind and transfer kind; -1
// when no conversion fits.
std::int32_t ChoosePixelConversionKind(const BasicVideoInfo& video);

// Bytes a pixel of an RGB output format: 3 for 12 and 18, 4 for 13, 6 for
// 16 and 19, 0 otherwise.
std::int32_t PixelConverterBytesPerPixel(std::uint32_t outputFormat);

// The colour description of an image object: the matrix kind and full-range
// flag in their fields, the gamut and gamma kinds (the kit's colour kinds)
// in the two words the image record keeps for them.
void SetImageColourDescription(HLXImageObject& image, std::int32_t gamutKind, std::int32_t gammaKind,
                               std::int32_t matrixKind, bool fullRange);
inline std::int32_t ImageGamutKind(const HLXImageObject& image) { return static_cast<std::int32_t>(image.reserved[0]); }
inline std::int32_t ImageGammaKind(const HLXImageObject& image) { return static_cast<std::int32_t>(image.reserved[1]); }

class FBCMovieKitMovieImagePixelConverterTask : public FBCMovieKitMovieQueueTask {
 public:
  // A task with its thread started idle; empty when initialisation fails.
  static CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> Create(
      const CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam>& parameters);
  ~FBCMovieKitMovieImagePixelConverterTask() override;

  // A new value requests a rebuild before the next frame.
  void SetApplyLUT(bool apply);
  // Set before the chain starts: NV12 frames made into 24-bit RGB are then
  // made only where the link says the transform reads them, once it says.
  void SetSourceReadsLink(std::shared_ptr<FBCMovieKitSourceReadsLink> link);

  // Task side.
  FBCMovieKitResult Process() override;
  // Releases the converter, then ends the thread.
  void Terminate() override;

  // Unit side.
  std::uint32_t GetOutputFormat() override;
  // Takes effect at the next frame (the converter is rebuilt there).
  void SetOutputFormat(std::uint32_t kind) override;
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override;
  FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;

  // For the owner's diagnostics and tests.
  std::int32_t GetConversionKind();
  bool HasConverter();
  std::int32_t GetOutputFrameBytes();
  // How many frames were made only where the transform reads.
  std::uint64_t GetFramesMadeInPart();

 private:
  FBCMovieKitMovieImagePixelConverterTask() = default;
  FBCMovieKitResult Initialize(const CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam>& parameters);
  // Sample lock held.
  void RecomputeFrameBytes();
  bool RebuildConverter();
  FBCMovieKitResult ConvertFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                 const CUSharedPtr<FBCMovieKitMediaSample>& output);

  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> m_parameters;
  std::uint32_t m_outputFormat = 0;
  std::int32_t m_outputFrameBytes = 0;
  std::int32_t m_conversionKind = -1;
  std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl> m_converter;
  bool m_converterBuilt = false;
  bool m_applyLut = false;
  bool m_rebuildRequested = false;
  std::shared_ptr<FBCMovieKitSourceReadsLink> m_readsLink;
  std::uint64_t m_framesMadeInPart = 0;
};
