#pragma once
// The process-wide queue in front of the transform library's creator of
// stabilisation parameters. The settings controller and the export manager
// add clips; the queue has the creator work on one clip at a time, chosen by
// priority (while an export waits, only the export's clips), writes one
// stabilisation log entry per job, relays the creator's notifications to the
// main window as message 40815 and tells the export manager about the
// export's clips.
//
// Threads: every operation runs on the UI thread except OnStabParamProgress,
// which the creator calls on its worker thread (or on the thread that
// cancels a request that had not started); it only makes the record, hands
// over the cancel event and posts. The recursive queue lock guards the queue
// (other parts walk it under the same lock); the current job, the flags and
// the processor choice belong to the UI thread.
//
// A job that never reaches the creator (its file is missing, there is no
// creator or no transform object, or the creator refuses it) would get no
// notification and keep the queue busy; the queue posts one final record
// {null request, state 5} for it instead, so it ends like a failed request.
// Nothing here knows about Qt: the records go through the plain poster.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "app/export/VRExportManagerServices.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "app/shell/seams/VRStabParamRecords.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "libs/optra/dll/HLXOptraStabServices.h"

class ProcessLogWriter;

// One job of the queue.
struct StabParamRequest {
  std::u16string path;
  HLXStabParamRequestHandle requestHandle = nullptr;
  std::int32_t notificationCount = 0;  // progress notifications received
  bool forExport = false;
  bool cancelled = false;  // a cancel was asked for the job in work
  StabParamMode mode = StabParamMode_None;
  // 2 the clip at the list's current index, 1 another selected clip or an
  // export's clip, 0 lowered.
  std::int32_t priority = 0;
};

// Events given to the export manager (HandleStabParamEvent).
inline constexpr std::int32_t kStabEventStarted = 1;
inline constexpr std::int32_t kStabEventProgress = 2;
inline constexpr std::int32_t kStabEventEnded = 3;
inline constexpr std::int32_t kStabEventNoneLeft = 4;

// What the queue uses of its neighbours. VRProgramStabServices gives the
// program's; tests replace single members.
struct VROptraStabServices {
  std::function<HLXStabParamCreatorIF*()> creator;
  std::function<bool(const std::u16string&, StabParamMode)> isStabCompatible;
  std::function<std::uint32_t()> workerThreadCount;
  std::function<HLXOptraIF*(const std::u16string&, std::uint32_t, std::uint32_t)> createCPU;
  std::function<HLXOptraIF*(const std::u16string&, std::uint32_t, std::uint32_t, std::int32_t)> createCUDA;
  // False while the clip's lens calibration is pending (side-car Result "0").
  std::function<bool(const std::u16string&)> calibrationDone;
  std::function<bool(const std::u16string&)> fileExists;
  // The clip's duration in seconds; 0 when it cannot be analysed.
  std::function<double(const std::u16string&)> clipDuration;
  // The side-car's eight calibration values (zeros when missing) and its
  // stabilisation strength mode (0 when missing).
  std::function<void(const std::u16string&, double (&)[8], std::int32_t&)> readSideCar;
  std::function<void(std::int32_t, const std::u16string&)> exportEvent;
  // Posts to the main window; takes the record over in every case.
  std::function<void(std::uint32_t, std::unique_ptr<VRMainWindowRecord>)> post;
  std::function<std::shared_ptr<ProcessLogWriter>()> logWriter;
  std::function<std::u16string(std::uint32_t)> text;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Waits until the answer is true, given the longest time in milliseconds
  // it may block (0: look only). The program's keeps the window alive
  // meanwhile; unset, the wait blocks in steps of 100 ms.
  std::function<void(const std::function<bool(int milliseconds)>&)> wait;
};
VROptraStabServices VRProgramStabServices();

// The cancel event: made by a cancel on the UI thread, signalled by the
// callback when the cancellation is reported. Shared by both sides, so
// either may let go of it first.
class StabCancelEvent {
 public:
  void Set();
  // True when it was signalled within the time.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  bool set_ = false;
};

// The stabilisation test of a clip: mode 2 or else mode 3.
bool IsClipStabCompatible(const std::u16string& path);

class VROptraStabHelper final : public VRStabParamQueue, public VRExportStabHelper {
 public:
  // The program's one queue, made on first use and kept to the end of the
  // process (the creator may still report while statics are destroyed).
  static VROptraStabHelper& GetInstance();

  explicit VROptraStabHelper(VROptraStabServices services);
  ~VROptraStabHelper() override;
  VROptraStabHelper(const VROptraStabHelper&) = delete;
  VROptraStabHelper& operator=(const VROptraStabHelper&) = delete;

  bool AddFiletoList(const std::u16string& path, std::int32_t mode, bool forExport, std::int32_t priority) override;
  std::int32_t GetStabParamStatus(const std::u16string& path) override;
  void GenerateStabParamInList();
  bool CancelRequest(const std::u16string& path) override;
  bool CancelRequestToSwitchMode(const std::u16string& path, std::int32_t mode, std::int32_t priority) override;
  // The answer of the creator's release (true when the request was
  // deleted). A null request returns false at once; a request that does
  // not reach a final state within the bound is left alone.
  bool WaitRequestFinished(HLXStabParamRequestHandle request);
  // A new transform object for the clip (owned by the caller), or null.
  HLXOptraIF* CreateOptra(const std::u16string& path);
  // The callback given to the creator; the context is the queue's shared
  // callback state.
  static std::uint32_t OnStabParamProgress(HLXStabParamRequestHandle request, std::uint32_t state,
                                           std::uint32_t progress, void* context);

  // The main frame's handling of one 40815 record (see VRStabParamQueue).
  std::u16string HandleStabParamNotification(std::uint64_t request, std::int32_t state,
                                             std::int32_t progress) override;
  void LowerQueuedPriorities() override;
  void SetProcessorChoice(const VRStabProcessorChoice& choice) override;
  bool WaitForCancelEvent(std::int64_t milliseconds) override;
  bool HasCancelEvent();

  // The export manager's side.
  void SetExportFlag(bool on) override { exportWaiting_ = on; }
  void ClearNotifyFlag() override { current_.forExport = false; }
  std::u16string GetCurrentFile() override { return current_.path; }
  bool IsRequestInWork() override { return !current_.path.empty() && current_.requestHandle != nullptr; }
  std::int64_t GetFramesDone() override { return current_.notificationCount; }

  // For the main window and tests.
  const VROptraStabServices& Services() const { return services_; }
  const StabParamRequest& CurrentJob() const { return current_; }
  bool IsBusy() const { return busy_; }
  bool IsExportWaiting() const { return exportWaiting_; }
  const VRStabProcessorChoice& ProcessorChoice() const { return processor_; }
  CURecursiveLock& QueueLock() { return queueLock_; }
  // A copy of the queue, front first.
  std::list<StabParamRequest> QueuedJobs();
  // The most 100 ms steps WaitRequestFinished takes.
  static constexpr int kWaitSteps = 100;
  // True while a notification is being handled; one that arrives meanwhile
  // (the wait for the creator's release serves the window) is kept and
  // handled after it.
  bool IsHandlingNotification() const { return handling_; }

 private:
  struct CallbackState;
  void RequestStabParams(const std::u16string& path);
  void PostEnd();
  void ClearCurrentJob();
  // WaitRequestFinished without the export's "ended" event.
  bool ReleaseFinishedRequest(HLXStabParamRequestHandle request);
  void ExportEvent(std::int32_t event, const std::u16string& path);
  std::shared_ptr<StabCancelEvent> MakeCancelEvent();
  void DropCancelEvent();

  VROptraStabServices services_;
  std::shared_ptr<CallbackState> callback_;
  std::list<StabParamRequest> queue_;
  CURecursiveLock queueLock_;
  StabParamRequest current_;
  VRStabProcessorChoice processor_;
  bool busy_ = false;
  bool exportWaiting_ = false;
  // The job that a switch of mode took out of work: its final notification
  // still ends its log entry.
  StabParamRequest switched_;
  struct Notification {
    std::uint64_t request = 0;
    std::int32_t state = 0;
    std::int32_t progress = 0;
  };
  bool handling_ = false;
  std::list<Notification> deferred_;
  std::u16string HandleOneNotification(std::uint64_t request, std::int32_t state, std::int32_t progress);
};
