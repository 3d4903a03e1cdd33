#pragma once
// The two workers of still rendering. The render thread renders the newest
// requested still with a fresh ImageRender: tasks that arrive in a burst
// collapse into the newest, and a render that a newer task (or a cancel)
// overtakes stops before its next step and delivers nothing. The setting
// thread of each ImageRender applies changed settings to it and re-renders
// just the conversion and the picture.
//
// Locks, always taken in this order: the render thread's render lock (the
// current ImageRender), an ImageRender's own lock; the setting thread's link
// lock, the ImageRender's lock, then briefly the render thread's queue lock.
// The user-interface thread takes only the render lock (and an ImageRender's
// small store lock) and never waits while holding it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "app/playback/VRImageRender.h"

class VRImageService;

// One requested still and whom to tell (not owned).
struct RenderTask {
  VRImageSetting setting;
  ImageAgent* listener = nullptr;
};

class VRImageSettingThread : public CUThread {
 public:
  VRImageSettingThread();
  // Stops the thread and joins it.
  ~VRImageSettingThread() override;

  void Link(ImageRender* render);
  // Waits for an update in work to end.
  void Unlink();
  // Appends the id unless it is pending; wakes the thread for the first.
  void Request(std::uint32_t id);
  void Stop();
  bool IsBusy() const { return m_busy.load(); }

  std::uint32_t Run() override;
  std::uint32_t ThreadFunc();

 private:
  void Apply(const std::vector<std::uint32_t>& ids);

  CURecursiveLock m_idLock;
  std::vector<std::uint32_t> m_ids;
  CURecursiveLock m_linkLock;
  ImageRender* m_render = nullptr;
  CUAutoResetEvent m_wake;
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_busy{false};
};

class ImageRenderThread : public CUThread {
 public:
  // A started thread; empty when it cannot be made.
  static CUSharedPtr<ImageRenderThread> Create();
  // Drops the queued tasks, cancels a render in work, joins the thread and
  // deletes the current ImageRender.
  ~ImageRenderThread() override;

  void AttachService(VRImageService* service);
  void AddRenderTask(const VRImageSetting& setting, ImageAgent* listener);
  void ClearQueueTask();
  void Cancel() { m_cancel.store(true); }

  // The requested width of a still that has its first picture becomes the
  // window's width (fit) or the still's decoded width, and id 8 follows.
  void SetRequestedWidth(std::int32_t windowWidth, bool fit);
  // Under the render lock: when the current still has its first picture,
  // `store` writes the value into its stored setting and the id is
  // requested. False when there is no such still.
  template <class Store>
  bool ChangeSetting(std::uint32_t id, Store&& store) {
    CUAutoLock hold(&m_renderLock);
    if (m_render == nullptr || !m_render->IsReady()) return false;
    m_render->StoreSetting(store);
    m_render->RequestSettingUpdate(id);
    return true;
  }
  // The format output change: waits (without the render lock) for the
  // still's render-done event, then stores the value, resetting the event
  // when it changed, and requests id 5 in every case.
  bool ChangeFormatOutput(bool on);
  // A new transform for the current still with the processor choice.
  bool ChangeProcessor(const VRImageProcessorValues& processor);

  // From a render's steps: passes a copy of the message with the current
  // task to the service.
  void HandleImageProccessingCallback(const ImageStepMessage& message);
  // From a setting update, holding the render's lock: the picture goes to
  // the current task's listener unless a newer task is queued or has been
  // taken, or the rendering was ended.
  void DeliverNewImageAfterSetting(ImageRender& render);

  // The render lock and what it guards, for the service and tests.
  CURecursiveLock& RenderLock() { return m_renderLock; }
  ImageRender* CurrentRender() { return m_render; }
  std::size_t QueueLength();

  std::uint32_t Run() override;
  std::uint32_t ThreadFunc();

 private:
  ImageRenderThread() = default;
  void renderImage(const RenderTask& task, std::uint64_t serial);
  // A newer task waits or the rendering was ended.
  bool IsOvertaken(std::uint64_t serial);
  void DeleteRender();

  std::atomic<bool> m_running{true};
  std::atomic<bool> m_cancel{true};
  CURecursiveLock m_queueLock;
  std::deque<RenderTask> m_queue;
  RenderTask m_current;
  std::uint64_t m_serial = 0;  // of the current task
  CURecursiveLock m_renderLock;
  ImageRender* m_render = nullptr;
  CUAutoResetEvent m_wake;
  std::atomic<VRImageService*> m_service{nullptr};
};
