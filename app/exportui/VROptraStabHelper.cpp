/*
 * Keeps a queue of clips that need stabilisation parameters and has an external creator work
 * through them one at a time. A job moves from the queue into current_, a request is started for
 * it, and the creator's callback turns each report into a posted record. When that record comes
 * back through HandleStabParamNotification, the finished request is released, its log entry closed
 * and the next job taken. busy_ stays set from the start of a job until its final record, so a
 * start that fails must post an end record too, or the queue would stand still. A separate event
 * lets a thread wait for a cancellation without handling records.
 */
#include "app/exportui/VROptraStabHelper.h"

#include <algorithm>
#include <utility>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/common/ProcessLogWriter.h"
#include "app/shell/common/VRMessageNumbers.h"

namespace {

constexpr std::uint32_t kTextModePicture = 9741;         // mode 2
constexpr std::uint32_t kTextModePictureAndGyro = 9742;  // mode 3
constexpr std::uint32_t kTextStrengthStrong = 9759;      // side-car Mode 1
constexpr std::uint32_t kTextStrengthSmooth = 9760;      // side-car Mode 2

// The states 3, 4 and 5 are ends; ReleaseFinishedRequest keeps waiting on a state such as 2.
bool IsFinalState(std::uint32_t state) { return state >= 3 && state <= 5; }

// A state that is neither done nor cancelled is logged as an error.
std::int32_t LogStatusOfState(std::int32_t state) {
  if (state == kStabStateDone) return kProcessLogSuccess;
  if (state == kStabStateCancelled) return kProcessLogCancel;
  return kProcessLogError;
}

}  // namespace

// What the creator's threads reach through the callback's context: the
// poster and the cancel event, both under their own lock.
struct VROptraStabHelper::CallbackState {
  // Called on the creator's threads, so the function must be fit to be called from there.
  std::function<void(std::uint32_t, std::unique_ptr<VRMainWindowRecord>)> post;
  std::mutex lock;
  std::shared_ptr<StabCancelEvent> cancelEvent;

  // Empties the slot under the lock, so when the callback and DropCancelEvent race, just one of
  // them gets the event and the other gets null.
  std::shared_ptr<StabCancelEvent> TakeCancelEvent() {
    std::lock_guard hold(lock);
    return std::exchange(cancelEvent, nullptr);
  }
};

// The event is never reset: a Wait that begins after Set returns true at once.
void StabCancelEvent::Set() {
  {
    std::lock_guard hold(mutex_);
    set_ = true;
  }
  signalled_.notify_all();
}

// True when the event was set, false when the time ran out. The predicate covers both a Set that
// came before the wait and a spurious wake-up.
bool StabCancelEvent::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock hold(mutex_);
  return signalled_.wait_for(hold, timeout, [this] { return set_; });
}

VROptraStabHelper::VROptraStabHelper(VROptraStabServices services)
    : services_(std::move(services)), callback_(std::make_shared<CallbackState>()) {
  // The callback state gets its own copy of the post function, so the creator's threads need not
  // reach into services_ or the helper.
  callback_->post = services_.post;
}

VROptraStabHelper::~VROptraStabHelper() = default;

// Returns true only when a new job was appended. A clip already in work or queued has its settings
// overwritten and gives false, so a path is not queued twice. Queueing does not wait for the
// creator's result, but an idle helper starts the next job before this returns.
bool VROptraStabHelper::AddFiletoList(const std::u16string& path, std::int32_t mode, bool forExport,
                                      std::int32_t priority) {
  DebugPrint("VROptraStabHelper::AddFiletoList[%d]\n", __LINE__);
  if (path.empty()) return false;
  // A job in work just takes the new values; its running request is not restarted. One already
  // marked cancelled does not count, so adding the clip again queues a fresh job behind it.
  if (path == current_.path && !current_.cancelled) {
    current_.forExport = forExport;
    current_.mode = static_cast<StabParamMode>(mode);
    current_.priority = priority;
    return false;
  }
  bool appended = false;
  {
    CUAutoLock hold(&queueLock_);
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const StabParamRequest& job) { return job.path == path; });
    if (it != queue_.end()) {
      it->forExport = forExport;
      it->mode = static_cast<StabParamMode>(mode);
      it->priority = priority;
    } else {
      StabParamRequest job;
      job.path = path;
      job.forExport = forExport;
      job.mode = static_cast<StabParamMode>(mode);
      job.priority = priority;
      queue_.push_back(std::move(job));
      appended = true;
    }
  }
  // Called after the lock's block has closed, because GenerateStabParamInList takes queueLock_
  // itself. While busy_ is set, the final record of the running job starts the next one.
  if (!busy_) GenerateStabParamInList();
  return appended;
}

// Answers with a mode: StabParamMode_1 for a clip that fits neither mode 2 nor mode 3, otherwise
// the mode of its job in work or in the queue, and StabParamMode_None when it has no job.
std::int32_t VROptraStabHelper::GetStabParamStatus(const std::u16string& path) {
  const auto compatible = [this](const std::u16string& p) {
    return services_.isStabCompatible &&
           (services_.isStabCompatible(p, StabParamMode_2) || services_.isStabCompatible(p, StabParamMode_3));
  };
  if (!compatible(path)) return StabParamMode_1;
  if (!current_.path.empty() && path == current_.path) return current_.mode;
  CUAutoLock hold(&queueLock_);
  for (const StabParamRequest& job : queue_) {
    if (job.path == path) return job.mode;
  }
  return StabParamMode_None;
}

void VROptraStabHelper::ClearCurrentJob() { current_ = StabParamRequest{}; }

void VROptraStabHelper::ExportEvent(std::int32_t event, const std::u16string& path) {
  if (services_.exportEvent) services_.exportEvent(event, path);
}

// Picks the next job and starts it. Export jobs go first while an export waits; otherwise priority
// decides. The events and the request come after the queue lock is released, so their handlers may
// call methods that take it.
void VROptraStabHelper::GenerateStabParamInList() {
  DebugPrint("VROptraStabHelper::GenerateStabParamInList[%d]\n", __LINE__);
  // Clearing first leaves the helper idle, with an empty path and busy_ false, if no job is found
  // below.
  ClearCurrentJob();
  busy_ = false;
  bool taken = false;
  bool noneLeft = false;
  {
    CUAutoLock hold(&queueLock_);
    // A job whose calibration is not done stays in the queue and is passed over; without a check
    // function each job counts as ready.
    const auto ready = [this](const StabParamRequest& job) {
      return !services_.calibrationDone || services_.calibrationDone(job.path);
    };
    // Erasing invalidates the iterator, so each caller leaves its loop straight after this.
    const auto take = [&](std::list<StabParamRequest>::iterator it) {
      current_ = *it;
      queue_.erase(it);
      taken = true;
    };
    if (!queue_.empty()) {
      // Queue order decides among export jobs, not priority. If there are some but none is ready,
      // noneLeft stays false and no other job is started in their place.
      if (exportWaiting_) {
        bool anyForExport = false;
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
          if (!it->forExport) continue;
          anyForExport = true;
          if (ready(*it)) {
            take(it);
            break;
          }
        }
        if (!anyForExport) noneLeft = true;
      }
      if (!exportWaiting_ || noneLeft) {
        // One pass for priority 2, one for 1, and a last one (-1) for whatever is left. With ready
        // jobs of priorities 0, 1 and 2 in that order, the third is taken; if it were not ready,
        // the second would be. Equal priorities keep queue order.
        for (const int pass : {2, 1, -1}) {
          for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if ((pass < 0 || it->priority == pass) && ready(*it)) {
              take(it);
              break;
            }
          }
          if (taken) break;
        }
      }
    }
  }
  if (noneLeft) {
    // Before the other job starts: the export goes on first.
    exportWaiting_ = false;
    ExportEvent(kStabEventNoneLeft, {});
  }
  if (taken) {
    // A copy, so the path handed on stays the same even if current_ is changed during the calls
    // below.
    const std::u16string path = current_.path;
    ExportEvent(kStabEventStarted, path);
    RequestStabParams(path);
    // Set even when the request could not be made: the end record posted for it comes back as a
    // notification and moves the queue on.
    busy_ = true;
  } else if (exportWaiting_) {
    // An empty queue never sets noneLeft, so a waiting export is told here that there is nothing
    // to wait for.
    exportWaiting_ = false;
    ExportEvent(kStabEventNoneLeft, {});
  }
}

// Ends a job that has no request. The record carries handle 0, which matches the null
// requestHandle of that job in HandleOneNotification, so it is logged and followed by the next job
// like any other.
void VROptraStabHelper::PostEnd() {
  auto record = std::make_unique<StabParamProgressInfo>();
  record->requestHandle = 0;
  record->state = kStabStateFailed;
  record->progress = 0;
  if (services_.post) services_.post(kVRMsgStabilisationEvent, std::move(record));
}

// Starts the request for the job in current_. Every way out either leaves a valid handle in
// current_.requestHandle or posts an end record.
void VROptraStabHelper::RequestStabParams(const std::u16string& path) {
  DebugPrint("VROptraStabHelper::RequestStabParams[%d]\n", __LINE__);
  if (services_.fileExists && !services_.fileExists(path)) {
    auto record = std::make_unique<StabParamMissingClipInfo>();
    record->path = path;
    if (services_.post) services_.post(kVRMsgStabilisationParameterRequest, std::move(record));
    PostEnd();
    return;
  }
  std::unique_ptr<HLXOptraIF> transform(CreateOptra(path));

  // Without a side-car reader the lens values stay 0 and the strength stays 0, which leaves the
  // strength out of the log entry.
  double params[8] = {};
  std::int32_t strengthMode = 0;
  if (services_.readSideCar) services_.readSideCar(path + u".XML", params, strengthMode);
  if (transform) {
    transform->SetLensImageAdjustParam(params[0], params[1], params[2], params[3], params[4], params[5], params[6],
                                       params[7]);
  }

  // A clip that fits mode 2 or 3 keeps a requested 2 or 3, while None or 1 becomes 2; a clip that
  // fits neither gets 1. The result is written back so that GetStabParamStatus reports the mode
  // really requested.
  StabParamMode mode = current_.mode;
  const bool compatible = services_.isStabCompatible && (services_.isStabCompatible(path, StabParamMode_2) ||
                                                         services_.isStabCompatible(path, StabParamMode_3));
  if (compatible) {
    if (mode == StabParamMode_None || mode == StabParamMode_1) mode = StabParamMode_2;
  } else {
    mode = StabParamMode_1;
  }
  current_.mode = mode;

  const std::shared_ptr<ProcessLogWriter> writer = services_.logWriter ? services_.logWriter() : nullptr;
  if (writer && writer->IsEnabled()) {
    const auto text = [this](std::uint32_t id) {
      return services_.text ? HalvistaCommon::ConvertToUtf8(services_.text(id)) : std::string();
    };
    ImageStabLogData entry;
    // A provisional status; HandleOneNotification replaces it with the real outcome when the job
    // ends.
    entry.status = kProcessLogSuccess;
    if (mode == StabParamMode_2) entry.detectionMode = text(kTextModePicture);
    else if (mode == StabParamMode_3) entry.detectionMode = text(kTextModePictureAndGyro);
    if (strengthMode == 2) entry.correctionStrength = text(kTextStrengthSmooth);
    else if (strengthMode == 1) entry.correctionStrength = text(kTextStrengthStrong);
    entry.targetDuration = services_.clipDuration ? services_.clipDuration(path) : 0.0;
    const std::string utf8 = HalvistaCommon::ConvertToUtf8(path);
    if (!utf8.empty()) writer->AddImageStabLog(utf8, entry);
  }

  HLXStabParamCreatorIF* creator = services_.creator ? services_.creator() : nullptr;
  HLXStabParamRequestHandle handle = nullptr;
  // Any answer but 0 means no request. Starting from 2 makes a missing creator or transform object
  // take the same path as a refusal.
  std::uint32_t answer = 2;
  if (creator != nullptr && transform) {
    answer = creator->RequestStabParams(transform.get(), mode, &VROptraStabHelper::OnStabParamProgress,
                                        callback_.get(), &handle);
  }
  // The creator has taken what it needs of the transform object.
  transform.reset();
  if (answer != 0) handle = nullptr;
  current_.requestHandle = handle;
  if (handle == nullptr) PostEnd();
}

// Replaces the event of an earlier cancellation and sets the old one, so a thread still waiting on
// it is let go.
std::shared_ptr<StabCancelEvent> VROptraStabHelper::MakeCancelEvent() {
  auto event = std::make_shared<StabCancelEvent>();
  std::lock_guard hold(callback_->lock);
  if (callback_->cancelEvent) callback_->cancelEvent->Set();
  callback_->cancelEvent = event;
  return event;
}

// Releases a waiter when no cancellation report will come; does nothing if the event has already
// been taken.
void VROptraStabHelper::DropCancelEvent() {
  if (std::shared_ptr<StabCancelEvent> event = callback_->TakeCancelEvent()) event->Set();
}

bool VROptraStabHelper::HasCancelEvent() {
  std::lock_guard hold(callback_->lock);
  return callback_->cancelEvent != nullptr;
}

// True when the cancellation is over or none is pending, false on a timeout. The event is copied
// out and waited for without the lock, since the callback needs that lock to take and set it. A
// negative time is treated as 0 and only looks.
bool VROptraStabHelper::WaitForCancelEvent(std::int64_t milliseconds) {
  std::shared_ptr<StabCancelEvent> event;
  {
    std::lock_guard hold(callback_->lock);
    event = callback_->cancelEvent;
  }
  if (!event) return true;
  return event->Wait(std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds));
}

// A queued job is simply removed, which gives true. For the job in work the result is the
// creator's answer; the job stays in current_ until its final record arrives.
bool VROptraStabHelper::CancelRequest(const std::u16string& path) {
  DebugPrint("VROptraStabHelper::CancelRequest[%d]\n", __LINE__);
  CUAutoLock hold(&queueLock_);
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const StabParamRequest& job) { return job.path == path; });
  if (it != queue_.end()) {
    queue_.erase(it);
    return true;
  }
  if (path.empty() || path != current_.path) return false;
  // Set before the creator is asked: it lets AddFiletoList queue the clip anew and tells the final
  // notification to drop the cancel event.
  current_.cancelled = true;
  // A job without a request ends by the record already posted for it.
  if (current_.requestHandle == nullptr) return false;
  // The event must exist before the creator is asked to cancel. The callback may report the
  // cancellation from another thread before CancelRequest returns, and would otherwise find no
  // event to set.
  MakeCancelEvent();
  HLXStabParamCreatorIF* creator = services_.creator ? services_.creator() : nullptr;
  const bool answer = creator != nullptr && creator->CancelRequest(current_.requestHandle);
  // Not cancelled: the request is past its end, whose report is not a
  // cancellation, so nothing would signal the event.
  if (!answer) DropCancelEvent();
  return answer;
}

// Takes the clip's old job out, in work or queued, and adds it again with the new mode, not marked
// for export. A clip in work that fits neither mode 2 nor mode 3 is left running and gives false.
bool VROptraStabHelper::CancelRequestToSwitchMode(const std::u16string& path, std::int32_t mode,
                                                  std::int32_t priority) {
  DebugPrint("VROptraStabHelper::CancelRequestToSwitchMode[%d]\n", __LINE__);
  if (!path.empty() && path == current_.path) {
    const bool compatible = services_.isStabCompatible && (services_.isStabCompatible(path, StabParamMode_2) ||
                                                           services_.isStabCompatible(path, StabParamMode_3));
    if (!compatible) return false;
    if (current_.requestHandle != nullptr) {
      MakeCancelEvent();
      HLXStabParamCreatorIF* creator = services_.creator ? services_.creator() : nullptr;
      if (creator == nullptr || !creator->CancelRequest(current_.requestHandle)) DropCancelEvent();
    }
    // The final notification of the old request ends this job's log entry
    // and lets the queue go on; busy stays set until then.
    switched_ = current_;
    ClearCurrentJob();
  } else {
    CUAutoLock hold(&queueLock_);
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const StabParamRequest& job) { return job.path == path; });
    if (it != queue_.end()) queue_.erase(it);
  }
  return AddFiletoList(path, mode, false, priority);
}

// Must run before GenerateStabParamInList, which clears the current_.path that the event reports.
bool VROptraStabHelper::WaitRequestFinished(HLXStabParamRequestHandle request) {
  const bool released = ReleaseFinishedRequest(request);
  if (exportWaiting_) ExportEvent(kStabEventEnded, current_.path);
  return released;
}

// Waits for the request to reach a final state and then releases it. A request that is not final
// when the waiting ends is not released, and the result is false.
bool VROptraStabHelper::ReleaseFinishedRequest(HLXStabParamRequestHandle request) {
  HLXStabParamCreatorIF* creator = services_.creator ? services_.creator() : nullptr;
  if (request == nullptr || creator == nullptr) return false;
  // Bounded both by the steps slept and by the clock: a waiter that keeps
  // the window alive only looks (0 ms) and never sleeps here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100) * kWaitSteps;
  bool final = false;
  int steps = 0;
  // True means stop waiting, because the state is final or a limit is reached; false means the
  // given time is used up and the caller may call again. With 250 ms it looks, sleeps three times
  // 100 ms (150, 50, -50 left), looks after each sleep and then returns false.
  const std::function<bool(int)> waitFor = [&](int milliseconds) {
    for (;;) {
      final = IsFinalState(creator->GetRequestState(request, nullptr));
      if (final || steps >= kWaitSteps || std::chrono::steady_clock::now() >= deadline) return true;
      if (milliseconds <= 0) return false;
      // Counted even without a sleep function, so the loop below ends after kWaitSteps steps in
      // any case.
      ++steps;
      if (services_.sleep) services_.sleep(std::chrono::milliseconds(100));
      milliseconds -= 100;
    }
  };
  if (services_.wait) {
    services_.wait(waitFor);
  } else {
    while (!waitFor(100)) {
    }
  }
  if (!final) return false;
  return creator->ReleaseRequest(request);
}

// The caller owns the object; null when the matching factory is not set, with no change from CUDA
// to CPU.
HLXOptraIF* VROptraStabHelper::CreateOptra(const std::u16string& path) {
  const std::uint32_t workers = services_.workerThreadCount ? services_.workerThreadCount() : 1;
  // Half of the workers, rounded down but at least one: 8 gives 4, 3 gives 1, 1 gives 1.
  const std::uint32_t active = workers > 1 ? workers / 2 : 1;
  if (processor_.mode != 1 && processor_.useFlags[1]) {
    return services_.createCUDA ? services_.createCUDA(path, workers, active, processor_.device) : nullptr;
  }
  return services_.createCPU ? services_.createCPU(path, workers, active) : nullptr;
}

// Runs on the creator's threads and reaches only the callback state, not the helper; the job's
// bookkeeping waits until the posted record is handled.
std::uint32_t VROptraStabHelper::OnStabParamProgress(HLXStabParamRequestHandle request, std::uint32_t state,
                                                     std::uint32_t progress, void* context) {
  auto record = std::make_unique<StabParamProgressInfo>();
  record->requestHandle = reinterpret_cast<std::uintptr_t>(request);
  record->state = static_cast<std::int32_t>(state);
  record->progress = static_cast<std::int32_t>(progress);
  auto* callback = static_cast<CallbackState*>(context);
  if (callback == nullptr) {
    VRPostToMainWindow(kVRMsgStabilisationEvent, std::move(record));
    return 0;
  }
  // Set here rather than when the record is handled, so a thread blocked in WaitForCancelEvent is
  // let go even if it is the one that would handle the record.
  if (state == kStabStateCancelled) {
    if (std::shared_ptr<StabCancelEvent> event = callback->TakeCancelEvent()) event->Set();
  }
  if (callback->post) callback->post(kVRMsgStabilisationEvent, std::move(record));
  return 0;
}

// Returns the path of the first job that ended during this call, or an empty string. A record that
// arrives while another is being handled gives an empty string at once, and the outer call deals
// with it.
std::u16string VROptraStabHelper::HandleStabParamNotification(std::uint64_t request, std::int32_t state,
                                                             std::int32_t progress) {
  // The release's wait serves the window, which may deliver the next
  // record: it waits for its turn, so no job ends twice or half.
  if (handling_) {
    deferred_.push_back({request, state, progress});
    return {};
  }
  handling_ = true;
  std::u16string ended = HandleOneNotification(request, state, progress);
  while (!deferred_.empty()) {
    const Notification next = deferred_.front();
    deferred_.pop_front();
    std::u16string also = HandleOneNotification(next.request, next.state, next.progress);
    if (ended.empty()) ended = std::move(also);
  }
  handling_ = false;
  return ended;
}

// Returns the path of the job this record ended; empty for progress, for a state outside the final
// range and for a request that no job belongs to.
std::u16string VROptraStabHelper::HandleOneNotification(std::uint64_t request, std::int32_t state,
                                                       std::int32_t /*progress*/) {
  const auto handle = reinterpret_cast<HLXStabParamRequestHandle>(static_cast<std::uintptr_t>(request));
  if (state == kStabStateRunning) {
    if (!current_.path.empty() && current_.requestHandle != nullptr) ++current_.notificationCount;
    ExportEvent(kStabEventProgress, current_.path);
    return {};
  }
  if (state < kStabStateDone || state > kStabStateFailed) return {};

  // The job the record ends: the one in work, or the one a switch of mode
  // took out of work. Another request's late report only releases it.
  std::u16string ended;
  bool cancelled = false;
  // A job whose request was never made has a null handle, and so does its end record, hence the
  // check that a path is present before the handles are compared.
  if (!current_.path.empty() && handle == current_.requestHandle) {
    ended = current_.path;
    cancelled = current_.cancelled;
  } else if (!switched_.path.empty() && handle == switched_.requestHandle) {
    ended = switched_.path;
    switched_ = StabParamRequest{};
    // A switched job counts as cancelled whatever state it reports, so its cancel event is dropped
    // below.
    cancelled = true;
  }
  // A late or repeated end of a request no job is waiting for: the export
  // must not hear that the clip in work has ended.
  if (ended.empty()) {
    if (handle != nullptr) ReleaseFinishedRequest(handle);
    return {};
  }
  WaitRequestFinished(handle);
  // A cancelled request that still reported another end leaves its event
  // unsignalled: nothing is left to wait for.
  if (cancelled) DropCancelEvent();

  const std::shared_ptr<ProcessLogWriter> writer = services_.logWriter ? services_.logWriter() : nullptr;
  const std::string utf8 = HalvistaCommon::ConvertToUtf8(ended);
  if (writer && !utf8.empty()) {
    writer->SetEntryStatus(kProcessLogImageStab, utf8, LogStatusOfState(state));
    writer->EndProcess(kProcessLogImageStab, utf8);
  }
  GenerateStabParamInList();
  // An empty path means no further job was started, so the log is written once for a run of jobs
  // and not after each one.
  if (writer && current_.path.empty()) writer->WriteLogFile(kProcessLogImageStab);
  return ended;
}

// With priority 0 the waiting jobs are found only in the last pass, so clips added later with 1 or
// 2 go ahead of them. The job in work keeps its value.
void VROptraStabHelper::LowerQueuedPriorities() {
  CUAutoLock hold(&queueLock_);
  for (StabParamRequest& job : queue_) job.priority = 0;
}

// Read when the next transform object is created; a request already running is not affected.
void VROptraStabHelper::SetProcessorChoice(const VRStabProcessorChoice& choice) { processor_ = choice; }

// A copy taken under the lock; the job in work is not in it, as it left the queue when it was
// taken.
std::list<StabParamRequest> VROptraStabHelper::QueuedJobs() {
  CUAutoLock hold(&queueLock_);
  return queue_;
}
