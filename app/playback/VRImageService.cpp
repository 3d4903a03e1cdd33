/*
 * Passes user-interface calls to the render thread and the reports of the render and export
 * threads back to their listeners. A setting change goes through Change, which has the render
 * thread write the value into the shown still and request the matching update id. Either thread
 * may have failed to start, so calls that need the render thread test it first and otherwise just
 * log. The window pointer is the one field with a lock of its own, because threads and the user
 * interface both reach it.
 */
#include "app/playback/VRImageService.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/debug/Debug.h"

namespace {

// A still export's last report.
constexpr std::uint8_t kExportReportLastSaved = 9;

}  // namespace

VRImageService& VRImageService::GetInstance() {
  // Destroyed at exit, after the threads have been told to end.
  static VRImageService service;
  return service;
}

VRImageService::VRImageService()
    : m_renderThread(ImageRenderThread::Create()), m_exportThread(VRImageExportThread::Create()) {
  if (m_renderThread) m_renderThread->AttachService(this);
  else hlx::debug::Output("VRImageService: no render thread\n");
  if (m_exportThread) m_exportThread->SetService(this);
  else hlx::debug::Output("VRImageService: no export thread\n");
}

// Both threads are detached first, so that neither finds this service through its pointer while
// the members go. Dropping the references comes last; GetRenderThread and GetExportThread hand out
// further ones, so a thread object can outlive the service.
VRImageService::~VRImageService() {
  if (m_renderThread) m_renderThread->AttachService(nullptr);
  if (m_exportThread) m_exportThread->SetService(nullptr);
  m_renderThread = nullptr;
  m_exportThread = nullptr;
}

void VRImageService::SetWindow(VRImageWindow* window) {
  std::lock_guard<std::mutex> hold(m_windowLock);
  m_window = window;
}

// The lock is held during GetWidth, so once SetWindow(nullptr) has returned no call into the old
// window is still running. GetWidth must therefore not call back into SetWindow: the mutex is not
// recursive.
bool VRImageService::GetWindowWidth(std::int32_t& width) {
  std::lock_guard<std::mutex> hold(m_windowLock);
  if (m_window == nullptr) return false;
  width = m_window->GetWidth();
  return true;
}

void VRImageService::AddRenderTask(const VRImageSetting& setting, ImageAgent* agent) {
  if (!m_renderThread) {
    hlx::debug::Output("VRImageService::AddRenderTask: no render thread\n");
    return;
  }
  m_renderThread->AddRenderTask(setting, agent);
}

// Cancel only sets a flag, so a render in work stops at its next check and this call does not wait
// for it.
void VRImageService::TerminateRenderImage() {
  if (!m_renderThread) {
    hlx::debug::Output("VRImageService::TerminateRenderImage: no render thread\n");
    return;
  }
  m_renderThread->Cancel();
  m_renderThread->ClearQueueTask();
}

// Without a window nothing is re-rendered, even when fit is false. The window lock is already
// released when the render thread takes its own.
void VRImageService::RepaintImage(bool fit) {
  std::int32_t width = 0;
  if (!GetWindowWidth(width)) return;
  if (!m_renderThread) {
    hlx::debug::Output("VRImageService::RepaintImage: no render thread\n");
    return;
  }
  m_renderThread->SetRequestedWidth(width, fit);
}

// The result of ChangeSetting is ignored, so a change made before the first picture is dropped
// silently. The id is requested whatever the store returns, so setting an equal value again still
// asks for an update. The name serves the log only.
template <class Store>
void VRImageService::Change(std::uint32_t id, const char* name, Store&& store) {
  if (!m_renderThread) {
    hlx::debug::Output(std::string("VRImageService::") + name + ": no render thread\n");
    return;
  }
  m_renderThread->ChangeSetting(id, [&store](VRImageSetting& s) {
    store(s);
    return true;
  });
}

void VRImageService::SetImgCalibrationCorrectionFlag(bool on) {
  Change(kImageSettingCalibrationCorrection, "SetImgCalibrationCorrectionFlag",
         [on](VRImageSetting& s) { s.calibrationCorrection = on; });
}

void VRImageService::SetImgEquirectangularConvertFlag(bool on) {
  Change(kImageSettingEquirectangular, "SetImgEquirectangularConvertFlag",
         [on](VRImageSetting& s) { s.equirectangular = on; });
}

void VRImageService::SetImgManualHorizontalCorrectionParameters(const std::array<std::int32_t, 3>& values) {
  Change(kImageSettingManualHorizon, "SetImgManualHorizontalCorrectionParameters",
         [&values](VRImageSetting& s) { s.manualHorizon = values; });
}

void VRImageService::SetLensMaskState(bool on) {
  Change(kImageSettingLensMask, "SetLensMaskState", [on](VRImageSetting& s) { s.lensMask = on; });
}

// Does not go through Change, because ChangeFormatOutput may block the caller until the
// render-done event comes, and it must not hold the render lock during that wait.
void VRImageService::SetImgFormatOutputChange(bool on) {
  if (!m_renderThread) {
    hlx::debug::Output("VRImageService::SetImgFormatOutputChange: no render thread\n");
    return;
  }
  m_renderThread->ChangeFormatOutput(on);
}

void VRImageService::SetImgTrimmingImageType(std::uint32_t trimming) {
  Change(kImageSettingTrimming, "SetImgTrimmingImageType", [trimming](VRImageSetting& s) { s.trimming = trimming; });
}

void VRImageService::SetImgLensImageAdjust(bool on) {
  Change(kImageSettingLensImageAdjust, "SetImgLensImageAdjust", [on](VRImageSetting& s) { s.lensImageAdjust = on; });
}

void VRImageService::SetImgAutoHorizontalCorrectionTiltFlag(bool on) {
  Change(kImageSettingAutoTilt, "SetImgAutoHorizontalCorrectionTiltFlag", [on](VRImageSetting& s) { s.autoTilt = on; });
}

void VRImageService::SetImgAutoHorizontalCorrectionRollFlag(bool on) {
  Change(kImageSettingAutoRoll, "SetImgAutoHorizontalCorrectionRollFlag", [on](VRImageSetting& s) { s.autoRoll = on; });
}

void VRImageService::ApplyChangeProcessor(const VRImageProcessorValues& processor) {
  if (!m_renderThread) {
    hlx::debug::Output("VRImageService::ApplyChangeProcessor: no render thread\n");
    return;
  }
  m_renderThread->ChangeProcessor(processor);
}

// Runs on the reporting thread. The caller keeps its message and payload, hence the deep copy for
// the listener.
void VRImageService::HandleImageProccessingCallback(const ImageStepMessage& message, const RenderTask& task) {
  if (task.listener == nullptr) return;
  // The listener owns the copy, its payload included.
  auto copy = std::make_unique<ImageStepMessage>();
  copy->step = message.step;
  copy->code = message.code;
  copy->text = message.text;
  if (message.data != nullptr && message.size > 0) {
    // When the payload cannot be allocated the step, code and text still go out, with data and
    // size left at their defaults.
    copy->data = new (std::nothrow) std::uint8_t[message.size];
    if (copy->data != nullptr) {
      std::memcpy(copy->data, message.data, message.size);
      copy->size = message.size;
    }
  }
  task.listener->ImageProcStepCb(copy.release());
}

void VRImageService::HandleServiceExportCallBack(VRImageExportObserver* observer, const VRStillExportProgressInfo& info,
                                                 const std::vector<std::u16string>& list, std::int32_t code) {
  if (observer == nullptr) {
    hlx::debug::Output("VRImageService::HandleServiceExportCallBack: no listener\n");
    return;
  }
  if (info.kind == kExportReportLastSaved) hlx::debug::Output("VRImageService: the last still of the export saved\n");
  // The observer gets references to these local copies, valid only until its callback returns; it
  // must copy what it wants to keep.
  const VRStillExportProgressInfo copy = info;
  const std::vector<std::u16string> texts = list;
  observer->ImgExportProgressCallback(copy, texts, code);
}
