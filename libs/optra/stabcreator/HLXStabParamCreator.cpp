/*
 * Accepts stabilisation requests, turns away a clip it finds already running or waiting, and runs
 * the rest one at a time on a worker thread. An accepted request enters the live table, then goes
 * to the worker when the queue is empty and the worker free, otherwise to the back of the queue.
 * After a run the worker clears its current request, lets the final notification go out and calls
 * the completion, which hands over the next waiting request. Queries, cancel and release look the
 * handle up in the live table, where a finished request stays until it is released.
 */
#include "libs/optra/stabcreator/HLXStabParamCreator.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/stabcreator/StabLibraryBinding.h"
#include "platform/debug/Debug.h"

namespace hlx::optra {

namespace {

// A path of 259 units still fits; one of 260 is refused with 1.
constexpr std::size_t kPathUnits = 260;  // terminator included

// The worker's completion: it runs on the worker thread with no worker lock held, so processNext
// can take the queue lock first and the worker lock second.
void ProcessNext(void* argument) { static_cast<HLXStabParamCreator2Impl*>(argument)->processNext(); }

}  // namespace

// ---------------------------------------------------------------------------
// The worker.

HLXStabParamCreator2Core::HLXStabParamCreator2Core(Completion completion, void* argument)
    : completion_(completion), argument_(argument) {}

HLXStabParamCreator2Core::~HLXStabParamCreator2Core() {
  {
    // Set under the lock so that the thread cannot miss it between testing its wait condition and
    // going to sleep. The flag is looked at only between requests, so the join waits for a run in
    // progress to end.
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool HLXStabParamCreator2Core::Start() {
  std::lock_guard<std::mutex> hold(lock_);
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { ThreadMain(); });
    started_ = true;
  } catch (const std::system_error& error) {
    DebugPrint("_beginthreadex Error : %d\n", error.code().value());
    return false;
  }
  return true;
}

bool HLXStabParamCreator2Core::IsValid() {
  std::lock_guard<std::mutex> hold(lock_);
  return started_ && !stop_;
}

// Turns true before the final notification of the last request has gone out, because the thread
// clears current_ first.
bool HLXStabParamCreator2Core::IsIdle() {
  std::lock_guard<std::mutex> hold(lock_);
  return current_ == nullptr;
}

bool HLXStabParamCreator2Core::IsCurrent(const HLXStabParamCreationTask2* request) {
  std::lock_guard<std::mutex> hold(lock_);
  // Without the null test, a null request would count as current whenever the worker is idle.
  return request != nullptr && current_.get() == request;
}

bool HLXStabParamCreator2Core::TryProcessAsync(const StabTaskPtr& request) {
  DebugPrint("HLXStabParamCreator2Core::TryProcessAsync \n");
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (current_ != nullptr) {
      DebugPrint("HLXStabParamCreator2Core::TryProcessAsync return false \n");
      return false;
    }
    // The flag is set before the thread can pick the request up, since both happen under the
    // worker lock.
    request->SetInWorker();
    current_ = request;
    ++signals_;
  }
  wake_.notify_one();
  DebugPrint("HLXStabParamCreator2Core::TryProcessAsync return true \n");
  return true;
}

// The return value says whether the request was the current one; the outcome of the cancel goes to
// `cancelled`, which is left alone otherwise. Holding the worker lock keeps the thread from
// dropping the request meanwhile.
bool HLXStabParamCreator2Core::CancelIfCurrent(const HLXStabParamCreationTask2* request, bool& cancelled) {
  std::lock_guard<std::mutex> hold(lock_);
  if (request == nullptr || current_.get() != request) return false;
  cancelled = current_->RequestCancel(true);
  return true;
}

bool HLXStabParamCreator2Core::FindCurrentByPath(const char16_t* path) {
  std::lock_guard<std::mutex> hold(lock_);
  return current_ != nullptr && current_->IsSamePath(path);
}

void HLXStabParamCreator2Core::ThreadMain() {
  for (;;) {
    StabTaskPtr request;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // The count keeps a hand-over made before the thread waits from being lost, and a spurious
      // wake-up finds it 0 and waits on.
      wake_.wait(hold, [this] { return stop_ || signals_ > 0; });
      if (stop_) return;
      --signals_;
      request = current_;
    }
    if (request == nullptr) continue;
    // Runs without the worker lock, so queries and cancels get through during a long run; the
    // local reference keeps the request alive.
    request->Run();
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Cleared before NotifyFinal makes the final state visible: a caller that releases the
      // request on seeing that state must no longer find it current, or ReleaseRequest would
      // refuse. It must also precede the completion, whose TryProcessAsync is refused while a
      // request is current.
      current_.reset();
    }
    request->NotifyFinal();
    request.reset();
    if (completion_ != nullptr) completion_(argument_);
  }
}

// ---------------------------------------------------------------------------
// The queue.

HLXStabParamCreator2Impl::HLXStabParamCreator2Impl(const StabCreatorHooks& hooks)
    : hooks_(hooks), core_(&ProcessNext, this) {}

// core_ is the last member and so is destroyed first: its thread is joined while the queue and the
// locks that the completion uses still exist.
HLXStabParamCreator2Impl::~HLXStabParamCreator2Impl() = default;

HLXStabParamRequestHandle HLXStabParamCreator2Impl::Request(HLXOptraIF* transform, HLXStabParamCallback callback,
                                                            void* context) {
  HLXStabParamRequestHandle handle = nullptr;
  return appendQueue(transform, StabParamMode_1, callback, context, &handle) == 0 ? handle : nullptr;
}

// Returns 0 when accepted, 2 for a missing mode, transform or path or an incompatible clip, and 1
// for the other refusals: path too long or empty, no handle pointer, no memory, or a clip already
// placed.
std::uint32_t HLXStabParamCreator2Impl::appendQueue(HLXOptraIF* transform, StabParamMode mode,
                                                    HLXStabParamCallback callback, void* context,
                                                    HLXStabParamRequestHandle* handle) {
  if (handle != nullptr) *handle = nullptr;
  if (mode == StabParamMode_None || transform == nullptr) return 2;
  const char16_t* path = transform->GetMediaFilePath();
  if (path == nullptr || hooks_.compatible == nullptr || !hooks_.compatible(path, mode)) return 2;
  if (std::char_traits<char16_t>::length(path) >= kPathUnits) return 1;
  StabRequestSource source;
  ReadRequestSource(*transform, source);
  return appendSource(std::move(source), mode, callback, context, handle);
}

std::uint32_t HLXStabParamCreator2Impl::appendSource(StabRequestSource source, StabParamMode mode,
                                                     HLXStabParamCallback callback, void* context,
                                                     HLXStabParamRequestHandle* handle) {
  if (handle != nullptr) *handle = nullptr;
  if (mode == StabParamMode_None) return 2;
  if (source.path.empty() || source.path.size() >= kPathUnits || handle == nullptr) return 1;
  // Copied because the source is moved into the request before the search for the same clip.
  const std::u16string path = source.path;
  StabTaskPtr request;
  try {
    request = std::make_shared<HLXStabParamCreationTask2>(std::move(source), mode, callback, context, hooks_.entry);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  {
    // Looking for the clip and queueing happen in one section, so two
    // callers cannot both place the same clip.
    std::lock_guard<std::mutex> hold(queueLock_);
    // Only the running and waiting requests count, whatever their mode; a finished one that is not
    // yet released does not block a new request for its clip.
    if (FindRequestByPath(path.c_str())) return 1;
    hlx::debug::Output("HLXStabParamCreator2Impl::appendQueue \n");
    {
      std::lock_guard<std::mutex> live(liveLock_);
      // Entered before the hand-over, because the worker may start at once and the handle must
      // already be found by then.
      live_.emplace(request->GetHandle(), request);
    }
    // Only an empty queue may hand a request straight to the worker: one
    // accepted while others wait goes behind them.
    if (!queue_.empty() || !core_.TryProcessAsync(request)) {
      // Still under the queue lock, so processNext cannot hand the request over before it is
      // marked as queued.
      queue_.push_back(request);
      request->SetQueued();
    }
  }
  *handle = request->GetHandle();
  return 0;
}

// The caller holds the queue lock, which keeps the queue still during the walk.
bool HLXStabParamCreator2Impl::FindRequestByPath(const char16_t* path) {
  if (core_.FindCurrentByPath(path)) return true;
  for (const StabTaskPtr& waiting : queue_)
    if (waiting->IsSamePath(path)) return true;
  return false;
}

StabTaskPtr HLXStabParamCreator2Impl::Find(HLXStabParamRequestHandle request) {
  if (request == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(liveLock_);
  // The handle is compared as a key and not dereferenced, so a stale one simply gives null. The
  // returned reference keeps the request alive even if another thread releases it.
  const auto it = live_.find(request);
  return it != live_.end() ? it->second : nullptr;
}

StabParamMode HLXStabParamCreator2Impl::GetRequestMode(HLXStabParamRequestHandle handle) {
  const StabTaskPtr request = Find(handle);
  return request != nullptr ? request->GetMode() : StabParamMode_None;
}

std::uint32_t HLXStabParamCreator2Impl::GetRequestState(HLXStabParamRequestHandle handle, std::int32_t* progress) {
  const StabTaskPtr request = Find(handle);
  // An unknown handle reads as failed.
  return request != nullptr ? request->GetState(progress) : 5;
}

bool HLXStabParamCreator2Impl::CancelRequest(HLXStabParamRequestHandle handle) {
  const StabTaskPtr request = Find(handle);
  if (request == nullptr) return false;
  // Under the queue lock a request is either the worker's, waiting, or
  // neither: it cannot move from the queue to the worker meanwhile.
  std::lock_guard<std::mutex> hold(queueLock_);
  bool cancelled = false;
  if (core_.CancelIfCurrent(request.get(), cancelled)) return cancelled;
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->get() != request.get()) continue;
    // Taken out first so that it can no longer reach the worker; the reference from Find keeps it
    // alive for the cancel.
    queue_.erase(it);
    return request->RequestCancel(true);
  }
  return false;
}

bool HLXStabParamCreator2Impl::ReleaseRequest(HLXStabParamRequestHandle handle) {
  StabTaskPtr request = Find(handle);
  if (request == nullptr) return false;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    if (core_.IsCurrent(request.get())) return false;
  }
  // Created, queued and running requests stay; only states 3 to 5 can be released.
  if (request->GetState(nullptr) <= 2) return false;
  std::lock_guard<std::mutex> hold(liveLock_);
  // Of two callers releasing the same handle, one erases the entry and gets true. The local
  // reference outlives the lock guard, so the request is not destroyed under the live lock.
  return live_.erase(handle) == 1;
}

void HLXStabParamCreator2Impl::GetRequestTimings(HLXStabParamRequestHandle handle, StabPerfCounter* first,
                                                 StabPerfCounter* second, StabPerfCounter* third) {
  const StabTaskPtr request = Find(handle);
  // An unknown handle leaves the outputs untouched.
  if (request != nullptr) request->GetTimings(first, second, third);
}

void HLXStabParamCreator2Impl::processNext() {
  std::lock_guard<std::mutex> hold(queueLock_);
  if (queue_.empty()) return;
  StabTaskPtr next = std::move(queue_.front());
  queue_.pop_front();
  // The worker can be busy again here: A ends, B arrives at an empty queue and goes straight to
  // the worker, C queues up, then A's completion takes C. C goes back to the front and B's
  // completion starts it.
  if (!core_.TryProcessAsync(next)) queue_.push_front(std::move(next));
}

// ---------------------------------------------------------------------------
// The creator.

std::uint32_t HLXStabParamCreatorImpl::RequestStabParams(HLXOptraIF* transform, StabParamMode mode,
                                                         HLXStabParamCallback callback, void* context,
                                                         HLXStabParamRequestHandle* handle) {
  return queue_->appendQueue(transform, mode, callback, context, handle);
}

StabParamMode HLXStabParamCreatorImpl::GetRequestMode(HLXStabParamRequestHandle request) {
  return queue_->GetRequestMode(request);
}

std::uint32_t HLXStabParamCreatorImpl::GetRequestState(HLXStabParamRequestHandle request, std::int32_t* progress) {
  return queue_->GetRequestState(request, progress);
}

bool HLXStabParamCreatorImpl::CancelRequest(HLXStabParamRequestHandle request) {
  return queue_->CancelRequest(request);
}

bool HLXStabParamCreatorImpl::ReleaseRequest(HLXStabParamRequestHandle request) {
  return queue_->ReleaseRequest(request);
}

void HLXStabParamCreatorImpl::GetRequestTimings(HLXStabParamRequestHandle request, StabPerfCounter* first,
                                                StabPerfCounter* second, StabPerfCounter* third) {
  queue_->GetRequestTimings(request, first, second, third);
}

namespace {

// Taken on the first run that finds the library bound, then kept.
std::atomic<StabMakeFunction> g_makeStabParam{nullptr};

StabMakeFunction BoundMakeStabParam() {
  StabMakeFunction make = g_makeStabParam.load(std::memory_order_acquire);
  if (make == nullptr) {
    make = reinterpret_cast<StabMakeFunction>(StabLibrary().Entry("HLXMakeStabParam"));
    // A null entry is not kept, so a later call looks again once the library is bound.
    if (make != nullptr) g_makeStabParam.store(make, std::memory_order_release);
  }
  return make;
}

HLXStabParamCreatorImpl* MakeProcessCreator() {
  static const StabCreatorHooks hooks{&IsMovieStabCompatible, &BoundMakeStabParam};
  auto* queue = new HLXStabParamCreator2Impl(hooks);
  // The worker runs until the process ends; nothing joins it.
  queue->Core().Start();
  return new HLXStabParamCreatorImpl(queue);
}

}  // namespace

HLXStabParamCreatorIF* CreateStabParamCreator() {
  try {
    // Made once even when several threads call at the same time. If making it throws, the caller
    // gets null and the next call tries again.
    static HLXStabParamCreatorImpl* const creator = MakeProcessCreator();
    return creator;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace hlx::optra
