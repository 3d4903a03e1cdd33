/*
 * Two worker threads turn image settings into pictures. The render thread takes the newest queued
 * task, builds a fresh ImageRender, runs its steps in order and hands the picture to the task's
 * listener; it then starts that render's setting thread, which re-runs just the conversion and the
 * picture for changed settings. A serial, the queue and m_cancel together tell either worker that
 * its result is out of date. Locks nest in one direction: m_renderLock or the link lock first,
 * then the render's own lock, and m_queueLock innermost.
 */
#include "app/playback/VRImageRenderThread.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "app/moviekit/VRMainWindowPoster.h"
#include "app/playback/VRImageService.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "platform/debug/Debug.h"

namespace {

// After each wake both workers wait this long, so that requests arriving in
// a burst are taken together.
constexpr auto kBurstPause = std::chrono::milliseconds(100);

void PostToMainWindow(std::uint32_t message) {
  if (!VRPostToMainWindow(message, nullptr)) hlx::debug::Output("ImageRenderThread: no main window for a message\n");
}

// The render steps, in order.
enum class Step { Load, CreateOptra, Calibrate, ApplyCalibration, Convert, Picture };

}  // namespace

// ---- VRImageSettingThread ----

VRImageSettingThread::VRImageSettingThread() = default;

VRImageSettingThread::~VRImageSettingThread() {
  Stop();
  Wait();
}

void VRImageSettingThread::Link(ImageRender* render) {
  CUAutoLock hold(&m_linkLock);
  m_render = render;
}

// Apply holds the link lock for its whole run, so this returns only after an update in work has
// ended, and later ones find no render.
void VRImageSettingThread::Unlink() {
  CUAutoLock hold(&m_linkLock);
  m_render = nullptr;
}

// An id already waiting is dropped, because the update reads the setting's value when it runs.
// Only the step from empty to one id sets the event: with 5 waiting, a further 5 is ignored and 8
// is appended without another wake.
void VRImageSettingThread::Request(std::uint32_t id) {
  CUAutoLock hold(&m_idLock);
  if (std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end()) return;
  m_ids.push_back(id);
  if (m_ids.size() == 1) m_wake.Set();
}

// The flag is cleared before the event is set, so that the woken thread already sees it and ends.
void VRImageSettingThread::Stop() {
  m_running.store(false);
  m_wake.Set();
}

std::uint32_t VRImageSettingThread::Run() { return ThreadFunc(); }

std::uint32_t VRImageSettingThread::ThreadFunc() {
  while (true) {
    std::vector<std::uint32_t> ids;
    {
      CUAutoLock hold(&m_idLock);
      // Swapping keeps the lock short; ids requested while Apply runs gather in the emptied list
      // and are taken on the next pass.
      ids.swap(m_ids);
    }
    if (ids.empty()) {
      // Tested only once the list is empty, so ids still waiting at a stop are applied before the
      // thread ends.
      if (!m_running.load()) break;
      m_wake.Wait();
      if (m_running.load()) std::this_thread::sleep_for(kBurstPause);
      continue;
    }
    m_busy.store(true);
    Apply(ids);
    m_busy.store(false);
  }
  m_busy.store(false);
  return 0;
}

void VRImageSettingThread::Apply(const std::vector<std::uint32_t>& ids) {
  CUAutoLock link(&m_linkLock);
  if (m_render == nullptr) {
    hlx::debug::Output("VRImageSettingThread: no render for the update\n");
    return;
  }
  ImageRender& render = *m_render;
  CUAutoLock hold(&render.Lock());
  if (ids.size() >= 3) hlx::debug::Output("VRImageSettingThread: three or more settings at once\n");
  if (render.ReUpdateSetting(ids)) {
    // The result isn't needed here: after a failed conversion GetImage reports the missing output,
    // and that code reaches the listener.
    render.ApplyOptra();
    if (ImageRenderThread* thread = render.RenderThread()) thread->DeliverNewImageAfterSetting(render);
  }
  // Whatever the update ended with, a waiter for it goes on.
  render.SignalDone();
}

// ---- ImageRenderThread ----

CUSharedPtr<ImageRenderThread> ImageRenderThread::Create() {
  CUSharedPtr<ImageRenderThread> thread(new (std::nothrow) ImageRenderThread());
  if (!thread) return {};
  thread->Start(nullptr);
  if (!thread->IsStarted()) return {};
  return thread;
}

ImageRenderThread::~ImageRenderThread() {
  // Nobody waits for a picture any more: the queue goes and a render in
  // work stops at its next step.
  m_cancel.store(true);
  ClearQueueTask();
  m_running.store(false);
  m_wake.Set();
  Wait();
  DeleteRender();
}

void ImageRenderThread::AttachService(VRImageService* service) { m_service.store(service); }

// A new task also lifts a cancel. Tasks may pile up here, but the render thread takes just the
// last one.
void ImageRenderThread::AddRenderTask(const VRImageSetting& setting, ImageAgent* listener) {
  CUAutoLock hold(&m_queueLock);
  m_cancel.store(false);
  m_queue.push_back({setting, listener});
  if (m_queue.size() == 1) m_wake.Set();
}

void ImageRenderThread::ClearQueueTask() {
  CUAutoLock hold(&m_queueLock);
  m_queue.clear();
}

std::size_t ImageRenderThread::QueueLength() {
  CUAutoLock hold(&m_queueLock);
  return m_queue.size();
}

// True as soon as any newer task waits, even before it has been given a serial of its own.
bool ImageRenderThread::IsOvertaken(std::uint64_t serial) {
  if (m_cancel.load()) return true;
  CUAutoLock hold(&m_queueLock);
  return !m_queue.empty() || m_serial != serial;
}

void ImageRenderThread::DeleteRender() {
  ImageRender* render = nullptr;
  {
    CUAutoLock hold(&m_renderLock);
    render = m_render;
    m_render = nullptr;
  }
  // Destroyed outside the render lock: its setting thread may be finishing
  // an update, and the user-interface thread must not wait for that.
  delete render;
}

std::uint32_t ImageRenderThread::Run() { return ThreadFunc(); }

std::uint32_t ImageRenderThread::ThreadFunc() {
  while (true) {
    RenderTask task;
    std::uint64_t serial = 0;
    bool have = false;
    {
      CUAutoLock hold(&m_queueLock);
      if (!m_queue.empty()) {
        // With A, B and C waiting, C is rendered; A and B are dropped and their listeners are not
        // called for them.
        task = m_queue.back();
        m_queue.clear();
        m_current = task;
        serial = ++m_serial;
        have = true;
      }
    }
    if (have) {
      renderImage(task, serial);
      continue;
    }
    if (!m_running.load()) break;
    m_wake.Wait();
    if (m_running.load()) std::this_thread::sleep_for(kBurstPause);
  }
  return 0;
}

void ImageRenderThread::renderImage(const RenderTask& task, std::uint64_t serial) {
  // The previous render goes first, its setting thread joined, so that two renders' pixels and
  // transforms are not held at once.
  DeleteRender();
  auto* fresh = new (std::nothrow) ImageRender(task.setting, this);
  if (fresh == nullptr) {
    hlx::debug::Output("ImageRenderThread: no render\n");
    return;
  }
  fresh->SetTaskSerial(serial);
  {
    CUAutoLock hold(&m_renderLock);
    m_render = fresh;
  }
  // The render stays in place here but is never marked ready, so width and format changes are
  // turned away.
  if (task.listener == nullptr) {
    hlx::debug::Output("ImageRenderThread: a task without a listener\n");
    return;
  }
  ImageRender& render = *fresh;
  std::unique_ptr<PictureFrame> picture;
  std::int32_t code = kImageRenderOK;
  bool stopped = false;
  Step failed = Step::Load;
  {
    CUAutoLock hold(&render.Lock());
    for (const Step step :
         {Step::Load, Step::CreateOptra, Step::Calibrate, Step::ApplyCalibration, Step::Convert, Step::Picture}) {
      // Checked between steps only; a step that has begun runs to its end.
      if (IsOvertaken(serial)) {
        stopped = true;
        break;
      }
      switch (step) {
        case Step::Load: code = render.LoadRawImage(); break;
        case Step::CreateOptra: code = render.CreateOptra(render.GetSetting().processor); break;
        case Step::Calibrate: code = render.CalibOptra(); break;
        case Step::ApplyCalibration: code = render.SetCalibOptraParam(); break;
        case Step::Convert: code = render.ApplyOptra(); break;
        case Step::Picture: code = render.GetImage(picture); break;
      }
      if (code != kImageRenderOK) {
        failed = step;
        break;
      }
    }
  }
  if (!stopped && code != kImageRenderOK) {
    if (failed == Step::Load) PostToMainWindow(kVRMsgErrorClipRead);
    PostToMainWindow(kVRMsgErrorDisplayProcess);
    if (failed != Step::Load) PostToMainWindow(kVRMsgErrorLensProcess);
  }
  // Asked once more because a task may have arrived during the last step. A failed render that is
  // still current goes on to the listener with its code.
  if (stopped || IsOvertaken(serial)) {
    // Nothing is delivered; the render goes (outside the render lock).
    picture.reset();
    DeleteRender();
    return;
  }
  // Ready before the listener hears of it, so that a change made at once is
  // kept; its update starts only after this picture was delivered.
  {
    CUAutoLock hold(&m_renderLock);
    render.SetReady();
  }
  // The listener takes ownership of the raw pointer, which is null when a step before the picture
  // failed. No lock of this class is held during the call.
  task.listener->ImageDataCallBack(picture.release(), code);
  render.SettingThread()->Start(nullptr);
}

void ImageRenderThread::SetRequestedWidth(std::int32_t windowWidth, bool fit) {
  CUAutoLock hold(&m_renderLock);
  if (m_render == nullptr || !m_render->IsReady()) return;
  // Without fit the window's width is ignored: a window of 1280 and a source of 5000 store 5000.
  const auto width = fit ? windowWidth : static_cast<std::int32_t>(m_render->GetSourceWidth());
  m_render->StoreSetting([width](VRImageSetting& s) {
    s.requestedWidth = width;
    return true;
  });
  m_render->RequestSettingUpdate(kImageSettingRequestedWidth);
}

bool ImageRenderThread::ChangeFormatOutput(bool on) {
  // Not waited for: an update in work takes its values when it starts, and
  // the setting thread runs this one after it, so the switch keeps its
  // place without holding the user-interface thread.
  CUAutoLock hold(&m_renderLock);
  if (m_render == nullptr || !m_render->IsReady()) return false;
  const bool changed = m_render->StoreSetting([on](VRImageSetting& s) {
    // Model group 3 keeps its switch in a separate field, so the comparison must use that one.
    bool& stored = s.modelGroup == 3 ? s.formatOutput2D : s.formatOutput;
    if (stored == on) return false;
    stored = on;
    return true;
  });
  // Reset before the request: the other way round, a quick update could signal first and the reset
  // would wipe that out, leaving a waiter stuck.
  if (changed) m_render->RenderDoneEvent()->Reset();
  m_render->RequestSettingUpdate(kImageSettingFormatOutput);
  return true;
}

bool ImageRenderThread::ChangeProcessor(const VRImageProcessorValues& processor) {
  CUAutoLock hold(&m_renderLock);
  if (m_render == nullptr) return false;
  // Waits until a render or update in work lets go, since both use the transform replaced here.
  CUAutoLock own(&m_render->Lock());
  m_render->DeleteOptra();
  if (m_render->CreateOptra(processor) != kImageRenderOK)
    hlx::debug::Output("ImageRenderThread: no transform for the processor change\n");
  return true;
}

void ImageRenderThread::HandleImageProccessingCallback(const ImageStepMessage& message) {
  VRImageService* service = m_service.load();
  if (service == nullptr) {
    hlx::debug::Output("ImageRenderThread: a step message without a service\n");
    return;
  }
  RenderTask task;
  {
    CUAutoLock hold(&m_queueLock);
    // Copied so that the service is called without the queue lock.
    task = m_current;
  }
  service->HandleImageProccessingCallback(message, task);
}

// Called from Apply on the setting thread, with the link lock and the render's lock held
// throughout, the listener's call included. A render of serial 4 delivers nothing once m_serial is
// 5.
void ImageRenderThread::DeliverNewImageAfterSetting(ImageRender& render) {
  ImageAgent* listener = nullptr;
  {
    CUAutoLock hold(&m_queueLock);
    if (!m_queue.empty() || m_serial != render.TaskSerial() || m_cancel.load()) {
      hlx::debug::Output("ImageRenderThread: a full render follows; no picture for the update\n");
      return;
    }
    listener = m_current.listener;
  }
  std::unique_ptr<PictureFrame> picture;
  const std::int32_t code = render.GetImage(picture);
  if (picture) picture->fromSettingUpdate = true;
  if (listener != nullptr) listener->ImageDataCallBack(picture.release(), code);
}
