#pragma once
// The stabilisation parameter creator: the process-wide object behind
// GetCreator, the queue of waiting requests and the worker thread that runs
// them one at a time in the order they were accepted.
//
// Locks, in the order they nest: the queue lock, the worker lock, a
// request's lock. The table of live requests has a lock of its own, taken
// last: nothing else is taken while it is held. A handle counts as a request only while
// it is in that table; the worker keeps its own reference to the request it
// runs, so a request released by its caller goes when the worker lets go.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "libs/optra/dll/HLXOptraStabServices.h"
#include "libs/optra/stabcreator/HLXStabParamCreationTask.h"

namespace hlx::optra {

using StabTaskPtr = std::shared_ptr<HLXStabParamCreationTask2>;

// What the queue asks of the outside: whether a clip can be stabilised in a
// mode, and the stabilisation library's entry (null while not bound).
struct StabCreatorHooks {
  bool (*compatible)(const char16_t* clipPath, std::int32_t mode) = nullptr;
  StabMakeFunction (*entry)() = nullptr;
};

class HLXStabParamCreator2IF {
 public:
  virtual HLXStabParamRequestHandle Request(HLXOptraIF* transform, HLXStabParamCallback callback,
                                            void* context) = 0;
  virtual std::uint32_t appendQueue(HLXOptraIF* transform, StabParamMode mode, HLXStabParamCallback callback,
                                    void* context, HLXStabParamRequestHandle* handle) = 0;
  virtual StabParamMode GetRequestMode(HLXStabParamRequestHandle request) = 0;
  virtual std::uint32_t GetRequestState(HLXStabParamRequestHandle request, std::int32_t* progress) = 0;
  virtual bool CancelRequest(HLXStabParamRequestHandle request) = 0;
  virtual bool ReleaseRequest(HLXStabParamRequestHandle request) = 0;
  virtual ~HLXStabParamCreator2IF() = default;
};

class HLXStabParamCreator2IFEx {
 public:
  virtual void GetRequestTimings(HLXStabParamRequestHandle request, StabPerfCounter* first,
                                 StabPerfCounter* second, StabPerfCounter* third) = 0;

 protected:
  ~HLXStabParamCreator2IFEx() = default;
};

// The worker: one current request and the thread that runs it.
class HLXStabParamCreator2Core {
 public:
  using Completion = void (*)(void* argument);
  HLXStabParamCreator2Core(Completion completion, void* argument);
  // Stops and joins the thread (only objects that are not the process's
  // creator are ever destroyed).
  virtual ~HLXStabParamCreator2Core();
  HLXStabParamCreator2Core(const HLXStabParamCreator2Core&) = delete;
  HLXStabParamCreator2Core& operator=(const HLXStabParamCreator2Core&) = delete;

  // Starts the thread; false (and no request ever runs) when it cannot.
  bool Start();
  virtual bool IsValid();
  virtual bool IsIdle();
  virtual bool IsCurrent(const HLXStabParamCreationTask2* request);
  // Makes the request current and wakes the thread; false when busy.
  virtual bool TryProcessAsync(const StabTaskPtr& request);
  // Cancels the request when it is the current one.
  virtual bool CancelIfCurrent(const HLXStabParamCreationTask2* request, bool& cancelled);
  virtual bool FindCurrentByPath(const char16_t* path);
  virtual void ThreadMain();

 private:
  Completion completion_;
  void* argument_;
  std::mutex lock_;  // the worker lock
  StabTaskPtr current_;
  std::thread thread_;
  std::condition_variable wake_;
  std::uint32_t signals_ = 0;  // one per request handed over
  bool stop_ = false;
  bool started_ = false;
  std::string name_;
};

// The queue.
class HLXStabParamCreator2Impl : public HLXStabParamCreator2IF, public HLXStabParamCreator2IFEx {
 public:
  explicit HLXStabParamCreator2Impl(const StabCreatorHooks& hooks);
  ~HLXStabParamCreator2Impl() override;

  HLXStabParamRequestHandle Request(HLXOptraIF* transform, HLXStabParamCallback callback, void* context) override;
  std::uint32_t appendQueue(HLXOptraIF* transform, StabParamMode mode, HLXStabParamCallback callback, void* context,
                            HLXStabParamRequestHandle* handle) override;
  StabParamMode GetRequestMode(HLXStabParamRequestHandle request) override;
  std::uint32_t GetRequestState(HLXStabParamRequestHandle request, std::int32_t* progress) override;
  bool CancelRequest(HLXStabParamRequestHandle request) override;
  bool ReleaseRequest(HLXStabParamRequestHandle request) override;
  void GetRequestTimings(HLXStabParamRequestHandle request, StabPerfCounter* first, StabPerfCounter* second,
                         StabPerfCounter* third) override;
  virtual void processNext();

  // appendQueue with what it takes from a transform already read.
  std::uint32_t appendSource(StabRequestSource source, StabParamMode mode, HLXStabParamCallback callback,
                             void* context, HLXStabParamRequestHandle* handle);
  HLXStabParamCreator2Core& Core() { return core_; }

 private:
  StabTaskPtr Find(HLXStabParamRequestHandle request);
  bool FindRequestByPath(const char16_t* path);

  StabCreatorHooks hooks_;
  std::mutex queueLock_;
  std::deque<StabTaskPtr> queue_;
  std::mutex liveLock_;
  std::map<const HLXStabParamCreationTask*, StabTaskPtr> live_;
  HLXStabParamCreator2Core core_;
};

// The object the callers see.
class HLXStabParamCreatorImpl final : public HLXStabParamCreatorIF, public HLXStabParamCreatorIFEx {
 public:
  explicit HLXStabParamCreatorImpl(HLXStabParamCreator2Impl* queue) : queue_(queue) {}

  std::uint32_t RequestStabParams(HLXOptraIF* transform, StabParamMode mode, HLXStabParamCallback callback,
                                  void* context, HLXStabParamRequestHandle* handle) override;
  StabParamMode GetRequestMode(HLXStabParamRequestHandle request) override;
  std::uint32_t GetRequestState(HLXStabParamRequestHandle request, std::int32_t* progress) override;
  bool CancelRequest(HLXStabParamRequestHandle request) override;
  bool ReleaseRequest(HLXStabParamRequestHandle request) override;
  void GetRequestTimings(HLXStabParamRequestHandle request, StabPerfCounter* first, StabPerfCounter* second,
                         StabPerfCounter* third) override;

 private:
  HLXStabParamCreator2Impl* queue_;
};

// The process's creator over the information manager and the bound
// stabilisation library, made on the first call and never destroyed.
HLXStabParamCreatorIF* CreateStabParamCreator();

}  // namespace hlx::optra
