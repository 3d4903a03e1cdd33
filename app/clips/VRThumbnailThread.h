#pragma once
// The one background thread of the process that makes clip thumbnails. The
// clip-list controllers register their request lists; on each pass the
// thread takes the visible clips of every list in queue order, then the
// clips around them, makes each clip's thumbnail (loading or writing its
// thumbnail file), keeps the first 300 of the pass as bitmaps in the
// thumbnail cache, and posts message 36776 to the main window for each new
// bitmap. Then it waits for the next change of a visible range.
//
// The message's wParam points at the clip's full path (std::u16string) and
// its lParam at the 32-bit thumbnail key; both live in the message's payload
// (VRThumbnailCreatedRecord), which the receiver takes or the event frees.
// The record also carries the clip's index in its request list and the
// hash of its path, made here rather than on the GUI thread.
//
// AddRequester and RequeueRequester come from the GUI thread; the steps run
// on the thread. The lock is released while a thumbnail is made, so a
// requeue during that work counts from the next step.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "app/clips/VRClip.h"
#include "app/clips/VRClipThumbnailUtility.h"
#include "app/clips/VRThumbnailCreatedRecord.h"
#include "app/clips/VRThumbnailRequireList.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "platform/ui/MessagePoster.h"

class VRThumbnailThread : public CUThread {
 public:
  static constexpr std::uint32_t kThumbnailCreatedMessage = 36776;
  // Clips of one pass that get cached bitmaps; the rest only get files.
  static constexpr std::uint32_t kCachedPerPass = 300;

  enum State : std::uint32_t { kIdle = 0, kWorking = 1, kStopping = 2 };

  // Makes the events and the utility and starts the thread, idle. Messages
  // go to `mainWindow` through `poster`, or through the process-wide poster
  // when none is given. Empty when a part cannot be made.
  static CUSharedPtr<VRThumbnailThread> Create(hlx::ui::WindowId mainWindow,
                                               std::shared_ptr<hlx::ui::MessagePoster> poster = nullptr);
  // The process-wide thread, or empty.
  static CUSharedPtr<VRThumbnailThread> GetInstance();
  // The process-wide thread, made and started by the first caller.
  static CUSharedPtr<VRThumbnailThread> GetOrCreateInstance(hlx::ui::WindowId mainWindow);
  // Lets go of the process-wide thread; it stops once its last user lets go.
  static void ReleaseInstance();

  // Stops the thread and waits for it to end.
  ~VRThumbnailThread() override;

  // Queues the list at the back unless it is already queued; no wake-up.
  void AddRequester(const std::shared_ptr<VRThumbnailRequireList>& list);
  // Moves a queued list to the front, begins a new pass and wakes the thread;
  // a list never added changes nothing.
  void RequeueRequester(const std::shared_ptr<VRThumbnailRequireList>& list);

  std::uint32_t GetState();
  // Waits until the thread has nothing to do and waits for work; false when
  // the time ran out first.
  bool WaitUntilIdle(std::uint32_t milliseconds);

  std::uint32_t Run() override;

 private:
  VRThumbnailThread() = default;

  // One step of a pass: true while there is more work.
  bool Step();
  // Under the lock: the next list of the pass, or empty.
  std::shared_ptr<VRThumbnailRequireList> AdvanceLocked();
  std::shared_ptr<VRThumbnailRequireList> CurrentRequesterLocked() const;
  void BeginPassLocked();
  // The clip's key when a new bitmap went into the cache, else 0.
  std::uint64_t MakeThumbnail(const CUSharedPtr<VRClip>& clip, bool caching);
  void PostThumbnailCreated(const CUSharedPtr<VRClip>& clip, std::int32_t listIndex, std::uint64_t key);

  CURecursiveLock m_lock;
  std::uint32_t m_state = kIdle;
  CUSharedPtr<CUAutoResetEvent> m_wake;
  CUSharedPtr<CUManualResetEvent> m_idle;
  std::deque<std::weak_ptr<VRThumbnailRequireList>> m_requesters;
  std::int32_t m_requesterIndex = -1;
  std::uint32_t m_clipPosition = 0;
  std::uint32_t m_passCount = 0;
  bool m_visiblePhase = true;
  // Counts the passes begun, so that a requeue during a step's work is not
  // taken for the end of the work.
  std::uint64_t m_passNumber = 0;
  bool m_waiting = false;  // the thread waits for the wake event
  CUSharedPtr<VRClipThumbnailUtility> m_utility;
  hlx::ui::WindowId m_mainWindow = hlx::ui::kNoWindow;
  std::shared_ptr<hlx::ui::MessagePoster> m_poster;
};
