#pragma once
// The process-wide entry point of image mode: it owns the render thread that
// renders the newest selected still and the still export thread, writes the
// settings the user changes into the shown still and relays the reports of
// both threads to their listeners (ImageAgent, and the export observer).
// Calls come on the user-interface thread; the reports on the threads'.
#include <array>
#include <cstdint>
#include <mutex>

#include "app/export/VRStillExportThread.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/playback/VRImageRenderThread.h"
#include "app/shell/models/VRImageSetting.h"

// The picture window whose width a fit render covers.
class VRImageWindow {
 public:
  virtual ~VRImageWindow() = default;
  virtual std::int32_t GetWidth() = 0;
};

class VRImageService final : public VRStillService, public VRImageExportService {
 public:
  // Made on first use with its two threads, which live to the end of the
  // process.
  static VRImageService& GetInstance();

  // A service of its own (the process uses GetInstance); the threads are
  // empty when they cannot be made.
  VRImageService();
  ~VRImageService() override;
  VRImageService(const VRImageService&) = delete;
  VRImageService& operator=(const VRImageService&) = delete;

  // Null clears it.
  void SetWindow(VRImageWindow* window);
  bool GetWindowWidth(std::int32_t& width) override;
  void AddRenderTask(const VRImageSetting& setting, ImageAgent* agent) override;
  void TerminateRenderImage();
  void RepaintImage(bool fit);

  // Changes of the shown still; dropped before its first picture.
  void SetImgCalibrationCorrectionFlag(bool on);
  void SetImgEquirectangularConvertFlag(bool on);
  void SetImgManualHorizontalCorrectionParameters(const std::array<std::int32_t, 3>& values);
  void SetLensMaskState(bool on);
  void SetImgFormatOutputChange(bool on);
  void SetImgTrimmingImageType(std::uint32_t trimming);
  void SetImgLensImageAdjust(bool on);
  void SetImgAutoHorizontalCorrectionTiltFlag(bool on);
  void SetImgAutoHorizontalCorrectionRollFlag(bool on);
  void ApplyChangeProcessor(const VRImageProcessorValues& processor);

  // The render thread's step report for the task's listener.
  void HandleImageProccessingCallback(const ImageStepMessage& message, const RenderTask& task);
  void HandleServiceExportCallBack(VRImageExportObserver* observer, const VRStillExportProgressInfo& info,
                                   const std::vector<std::u16string>& list, std::int32_t code) override;

  CUSharedPtr<ImageRenderThread> GetRenderThread() const { return m_renderThread; }
  CUSharedPtr<VRImageExportThread> GetExportThread() const { return m_exportThread; }

 private:
  template <class Store>
  void Change(std::uint32_t id, const char* name, Store&& store);

  CUSharedPtr<ImageRenderThread> m_renderThread;
  CUSharedPtr<VRImageExportThread> m_exportThread;
  std::mutex m_windowLock;
  VRImageWindow* m_window = nullptr;
};
