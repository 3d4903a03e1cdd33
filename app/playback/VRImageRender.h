#pragma once
// One JPEG still of a dual-fisheye (or single-lens) camera rendered for the
// movie view's image mode: the still's main image is decoded to RGB24, an
// optical transform is made for its lens on the CPU or the GPU, optionally
// calibrated on the still itself, and the still converted into the chosen
// projection and size and handed over as a PictureFrame. After its first
// picture a render stays alive, so that one changed setting re-runs only
// the conversion and the picture (its VRImageSettingThread drives that).
//
// Threads: the render thread runs the whole render, the setting thread the
// updates, each holding the render's recursive lock (Lock). The still-image
// service stores changed settings from the user-interface thread through
// StoreSetting, which takes only a small lock of its own: the setting
// thread takes the stored values over when it applies them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/shell/seams/VRAgents.h"
#include "app/shell/models/VRImageSetting.h"
#include "app/shell/seams/VRRenderedImage.h"
#include "libs/optra/dll/HLXOptraIF.h"

class ImageRenderThread;
class VRImageSettingThread;

// The rendered picture (rows of width x 3 bytes, blue first) and one step
// report of a render.
using PictureFrame = VRRenderedImage;
using ImageStepMessage = VRImageProcStep;

// The widths of the resolution indexes 0 to 10; 0 for any other index.
std::uint32_t ResolutionIndexToWidth(std::uint32_t index);

// Result codes of the render steps.
enum VRImageRenderResult : std::int32_t {
  kImageRenderOK = 0,
  kImageRenderNoPath = 1,
  kImageRenderNoTransform = 2,
  kImageRenderRefused = 3,            // the transform refused a setting or ApplyParameters
  kImageRenderCalibrationFailed = 4,  // or its parameters were refused
  kImageRenderPixelsNotCopied = 5,
  kImageRenderNoOutput = 6,
  kImageRenderNotDecoded = 7,
};

// Kinds of the step messages.
enum VRImageStepKind : std::int32_t {
  kImageStepCalibrationStarted = 2,
  kImageStepCalibrationFinished = 3,  // payload: 8 adjust doubles, then the 40-byte result
  kImageStepApplyingCalibration = 4,
  kImageStepCalibrationApplied = 5,
};
inline constexpr std::uint32_t kImageCalibrationPayloadSize = 104;

// Setting ids of an update.
enum VRImageSettingId : std::uint32_t {
  kImageSettingCalibrationCorrection = 1,
  kImageSettingEquirectangular = 2,
  kImageSettingManualHorizon = 3,
  kImageSettingLensMask = 4,
  kImageSettingFormatOutput = 5,
  kImageSettingTrimming = 6,
  kImageSettingLensImageAdjust = 7,
  kImageSettingRequestedWidth = 8,
  kImageSettingAutoTilt = 9,
  kImageSettingAutoRoll = 10,
};

class ImageRender {
 public:
  // Copies the setting and starts nothing: the setting thread is made and
  // linked here and started by the render thread after the first picture.
  ImageRender(const VRImageSetting& setting, ImageRenderThread* thread);
  // Unlinks, stops and joins the setting thread, then drops the pixels and
  // the transform; a waiter on the render-done event is released.
  ~ImageRender();
  ImageRender(const ImageRender&) = delete;
  ImageRender& operator=(const ImageRender&) = delete;

  // The render steps, in their order; each returns a VRImageRenderResult.
  std::int32_t LoadRawImage();
  std::int32_t CreateOptra(const VRImageProcessorValues& processor);
  std::int32_t CalibOptra();
  std::int32_t SetCalibOptraParam();
  // A failed conversion posts 40820 and leaves no output (GetImage says 6).
  std::int32_t ApplyOptra();
  // A frame, or none (an output of the wrong size or format, result 0).
  std::int32_t GetImage(std::unique_ptr<PictureFrame>& frame);

  // Applies the listed setting ids to the transform; true when anything was.
  bool ReUpdateSetting(const std::vector<std::uint32_t>& ids);
  void RequestSettingUpdate(std::uint32_t id);
  void NotifyStep(std::int32_t kind, std::int32_t code);

  // The output size for a requested and a nominal width.
  void ComputeOutputSize(std::int32_t requested, std::uint32_t nominal);
  bool ChangeSizeOutput();
  void SetEquirectangularConvertFlag(bool on);
  void SetFormatOutputState(bool on);
  void SetTrimmingImageType(std::uint32_t trimming);
  // Deletes the transform (a processor change makes a new one).
  void DeleteOptra();

  // A changed setting from the still-image service: `store` writes it into
  // the stored copy (under the store lock) and says whether it changed.
  template <class Store>
  bool StoreSetting(Store&& store) {
    std::lock_guard<std::mutex> hold(m_storeLock);
    return store(m_stored);
  }
  VRImageSetting StoredSetting() {
    std::lock_guard<std::mutex> hold(m_storeLock);
    return m_stored;
  }

  CURecursiveLock& Lock() { return m_lock; }
  // Set after each picture (and each update that ends without one).
  CUSharedPtr<CUManualResetEvent> RenderDoneEvent() const { return m_done; }
  void SignalDone();
  VRImageSettingThread* SettingThread() const { return m_settingThread.get(); }
  ImageRenderThread* RenderThread() const { return m_renderThread; }

  // The render thread's serial of the task this render is for.
  std::uint64_t TaskSerial() const { return m_taskSerial; }
  void SetTaskSerial(std::uint64_t serial) { m_taskSerial = serial; }
  // The first picture was delivered (under the render thread's render lock).
  bool IsReady() const { return m_ready; }
  void SetReady() { m_ready = true; }

  std::uint32_t GetSourceWidth() const { return m_width; }
  std::uint32_t GetSourceHeight() const { return m_height; }
  std::uint32_t GetNominalWidth() const { return m_nominalWidth; }
  std::uint32_t GetOutputWidth() const { return m_outputWidth; }
  std::uint32_t GetOutputHeight() const { return m_outputHeight; }
  const VRImageSetting& GetSetting() const { return m_setting; }
  const std::vector<std::uint8_t>& GetSourcePixels() const { return m_pixels; }
  HLXOptraIF* GetTransform() const { return m_transform; }
  bool IsOnGPU() const { return m_gpu; }

  // The transform factory of every render (the library's when null); for
  // tests.
  static void SetTransformFactory(const FBCMovieKitOptraFactory* factory);

  // The output type and layout code of a setting.
  static std::uint32_t OutputType(const VRImageSetting& setting);
  static std::uint32_t LayoutCode(const VRImageSetting& setting);

 private:
  // The output height for the current output width (W itself changes for
  // model group 3 without 2D format).
  void ComputeOutputHeight();
  // Lens states, then SetOutputImageInfo with the setting's type and layout.
  bool SetOutput();
  bool ReapplyLensAdjustment();
  std::uint64_t ExpectedOutputBytes() const;
  void ConvertOnCPU(std::uint64_t bytes);
  void ConvertOnGPU();
  void ReleaseOutput();
  void TakeStoredSettings();

  CURecursiveLock m_lock;
  std::vector<std::uint8_t> m_pixels;  // RGB24, rows of width x 3
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::uint32_t m_nominalWidth = 0;
  std::uint32_t m_outputWidth = 0;
  std::uint32_t m_outputHeight = 0;
  std::int32_t m_requestedWidth = 0;
  HLXOptraIF* m_transform = nullptr;
  std::uint32_t m_inputFormat = eOptraInput_RGB24;
  std::uint32_t m_outputFormat = 0;  // 0 RGB24, 1 RGB48
  VRImageSetting m_setting;
  ImageRenderThread* m_renderThread = nullptr;
  std::unique_ptr<VRImageSettingThread> m_settingThread;
  bool m_ready = false;
  std::uint64_t m_taskSerial = 0;
  // GPU path: the output image object; CPU path: the output buffer.
  HLXImageObject* m_outputImage = nullptr;
  std::vector<std::uint8_t> m_outputBuffer;
  bool m_converted = false;
  bool m_gpu = false;
  CUSharedPtr<CUManualResetEvent> m_done;

  std::mutex m_storeLock;
  VRImageSetting m_stored;  // what the service last stored
};
