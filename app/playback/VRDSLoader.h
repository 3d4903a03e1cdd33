#pragma once
// Building and unloading playback graphs off the user-interface thread.
//
// The loader builds graphs on a thread of its own, one request at a time and
// always for the newest request only, and reports each outcome to its
// caller (the playback service). The unloader is a second thread of the
// same shape that unloads and deletes graphs.
//
// Report codes (detail in brackets):
//   0 (0) a calibration is about to run          the new graph
//   1 (0) calibration done, values and record     the new graph
//   2 (4) cancelled, or another request waits     the new graph, to be discarded
//   3 (0) still current, nothing else waits       the new graph, built or not
//   4 (1) empty path or missing file              none
// With codes 2 and 3 the caller owns the graph from then on.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUThread.h"
#include "app/playback/VRDSLoadRequest.h"
#include "app/playback/VRDirectShowGraph.h"
#include "app/playback/VRMovieOpenQueue.h"

namespace hlx::playback {

class VRDSLoaderCaller {
 public:
  virtual ~VRDSLoaderCaller() = default;
  // Called on the loader thread. `values` and `record` only with code 1.
  virtual void VideoLoadedCallbackStatus(const std::u16string& clipPath, std::int32_t code, std::int32_t detail,
                                         const VRCalibValues* values, const HLXOptraCalibResult* record,
                                         VRDirectShowGraph* graph) = 0;
};

// Holds a copy of the request for the length of one load; its destructor
// sets the request's done event.
class VRDSLoaderSetCaller {
 public:
  explicit VRDSLoaderSetCaller(const VRDSLoadRequest& request) : m_request(request) {}
  ~VRDSLoaderSetCaller() {
    if (m_request.doneEvent) m_request.doneEvent->Set();
  }
  VRDSLoaderSetCaller(const VRDSLoaderSetCaller&) = delete;
  VRDSLoaderSetCaller& operator=(const VRDSLoaderSetCaller&) = delete;

 private:
  VRDSLoadRequest m_request;
};

class VRDSLoader : public CUThread {
 public:
  using GraphFactory =
      std::function<std::unique_ptr<VRDirectShowGraph>(const VRDSLoadRequest&, VRVideoWindow, hlx::ui::WindowId)>;
  // The open queue's hand-over of its current movie's calibration, or null
  // when that movie is not the clip's.
  using HandOverSource =
      std::function<std::shared_ptr<VRCalibrationHandOver>(const std::u16string&, CUSharedPtr<CUEventWaitHandle>)>;

  // The thread runs from here; an empty pointer when it cannot be made.
  // Without a factory the graphs are VRDirectShowGraph; without a source
  // the process's open queue is asked.
  static std::shared_ptr<VRDSLoader> Create(VRDSLoaderCaller* caller, VRVideoWindow videoWindow,
                                            hlx::ui::WindowId timecodeWindow, GraphFactory factory = nullptr,
                                            HandOverSource handOver = nullptr);
  ~VRDSLoader() override;

  // User-interface thread: abandons the request being built and queues a
  // copy of this one.
  void AddNewVideoToLoad(const VRDSLoadRequest& request);
  // Drops the waiting requests. Their done events are set: the loader has
  // finished with a request it will never build, and whoever waits for it
  // (a close waiting for its own request) must see that.
  void ClearQueue();
  // The flag the graph being built reads.
  void Cancel() { m_cancel.store(true); }
  bool IsCancelled() const { return m_cancel.load(); }
  // The longest wait for the open queue's calibration of the clip; past it
  // the load goes on with the failed calibration's record.
  void SetCalibrationBound(std::chrono::milliseconds bound) { m_calibrationBoundMs.store(bound.count()); }
  // How long the thread lets a burst of requests settle after each wake-up
  // before it takes the newest.
  void SetSettleTime(std::chrono::milliseconds settle) { m_settleMs.store(settle.count()); }

  std::uint32_t Run() override;

 private:
  VRDSLoader(VRDSLoaderCaller* caller, VRVideoWindow videoWindow, hlx::ui::WindowId timecodeWindow,
             GraphFactory factory, HandOverSource handOver);
  void PushLoadRequest(const VRDSLoadRequest& request);
  void LoadCurrent();
  void TakeCalibrationOf(VRDirectShowGraph& graph, VRCalibValues& values, HLXOptraCalibResult& record);
  void Report(std::int32_t code, std::int32_t detail, const VRCalibValues* values, const HLXOptraCalibResult* record,
              VRDirectShowGraph* graph);

  std::atomic<bool> m_running{true};
  std::atomic<bool> m_cancel{false};
  // A calibration of the open queue takes a few seconds for its up to three
  // frames; one whose frame never reaches the transform would end nothing.
  std::atomic<std::int64_t> m_calibrationBoundMs{60'000};
  std::atomic<std::int64_t> m_settleMs{100};
  CURecursiveLock m_lock;
  std::unique_ptr<CUAutoResetEvent> m_wake;
  VRDSLoaderCaller* m_caller;
  std::deque<VRDSLoadRequest> m_queue;
  VRDSLoadRequest m_current;
  VRVideoWindow m_videoWindow;
  hlx::ui::WindowId m_timecodeWindow;
  GraphFactory m_factory;
  HandOverSource m_handOver;
};

class VRDSUnloader : public CUThread {
 public:
  static std::shared_ptr<VRDSUnloader> Create();
  ~VRDSUnloader() override;

  // Takes the graph over; it is unloaded and deleted on the thread.
  void AddGraphToUnload(std::unique_ptr<VRDirectShowGraph> graph);

  std::uint32_t Run() override;

 private:
  VRDSUnloader();

  std::atomic<bool> m_running{true};
  CURecursiveLock m_lock;
  std::unique_ptr<CUAutoResetEvent> m_wake;
  std::deque<std::unique_ptr<VRDirectShowGraph>> m_queue;
};

}  // namespace hlx::playback
