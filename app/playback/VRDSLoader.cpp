/*
 * Two worker threads take graph work off their callers: one builds a playback graph for a clip,
 * the other unloads graphs that are finished with. The loader keeps only the newest request,
 * builds its graph, calibrates it if asked, and reports each stage to the caller, who receives the
 * graph with the last report. Adding a video raises the cancel flag, which a running load watches.
 * In both classes a lock guards the queue and an auto-reset event wakes the thread.
 */
#include "app/playback/VRDSLoader.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/foundation/CUAutoLock.h"
#include "platform/com/Runtime.h"
#include "platform/text/Text.h"

namespace hlx::playback {
namespace {

// After each wake-up the unloader lets a burst of graphs settle.
constexpr auto kSettle = std::chrono::milliseconds(100);
// How often the wait for the open queue's calibration looks at the cancel
// flag.
constexpr std::uint32_t kHandOverPollMs = 20;

// The error_code overload turns a failed lookup into false instead of an exception.
bool ClipExists(const std::u16string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(hlx::text::Utf16ToUtf8(path)), ec);
}

}  // namespace

std::shared_ptr<VRDSLoader> VRDSLoader::Create(VRDSLoaderCaller* caller, VRVideoWindow videoWindow,
                                               hlx::ui::WindowId timecodeWindow, GraphFactory factory,
                                               HandOverSource handOver) {
  // The thread starts only after the constructor has finished, so Run sees the event, the factory
  // and the hand-over source in place.
  std::shared_ptr<VRDSLoader> loader(
      new VRDSLoader(caller, videoWindow, timecodeWindow, std::move(factory), std::move(handOver)));
  if (!loader->m_wake) return nullptr;
  loader->Start(nullptr);
  return loader;
}

VRDSLoader::VRDSLoader(VRDSLoaderCaller* caller, VRVideoWindow videoWindow, hlx::ui::WindowId timecodeWindow,
                       GraphFactory factory, HandOverSource handOver)
    : m_wake(new CUAutoResetEvent()),
      m_caller(caller),
      m_videoWindow(videoWindow),
      m_timecodeWindow(timecodeWindow),
      m_factory(std::move(factory)),
      m_handOver(std::move(handOver)) {
  if (!m_factory) {
    m_factory = [](const VRDSLoadRequest& request, VRVideoWindow video, hlx::ui::WindowId timecode) {
      return std::make_unique<VRDirectShowGraph>(request, video, timecode);
    };
  }
  if (!m_handOver) {
    m_handOver = [](const std::u16string& path, CUSharedPtr<CUEventWaitHandle> event) {
      return VRMovieOpenQueue::GetInstance().HandOverCalibration(path, std::move(event));
    };
  }
}

// The running flag drops before the wake-up; otherwise the thread could see it still set and go
// back to waiting. The cancel flag also ends a wait for a handed-over calibration at its next
// poll.
VRDSLoader::~VRDSLoader() {
  m_running.store(false);
  m_cancel.store(true);
  if (m_wake) m_wake->Set();
  Wait();
  CUAutoLock hold(&m_lock);
  m_queue.clear();
}

// Flag and push share one hold of the lock, which PushLoadRequest takes again, so it must be
// re-entrant. Run clears the flag under the same lock as it takes a request, so the flag hits the
// load already running and not the one added here.
void VRDSLoader::AddNewVideoToLoad(const VRDSLoadRequest& request) {
  CUAutoLock hold(&m_lock);
  m_cancel.store(true);
  PushLoadRequest(request);
}

void VRDSLoader::PushLoadRequest(const VRDSLoadRequest& request) {
  CUAutoLock hold(&m_lock);
  const bool wasEmpty = m_queue.empty();
  m_queue.push_back(request);
  // One signal is enough, because Run empties the whole queue when it takes a request. A signal
  // set while a load is running stays pending until the next wait.
  if (wasEmpty) m_wake->Set();
}

// Drops waiting requests but leaves the running load alone. The done events are still set, so
// nobody keeps waiting for a dropped request, and this happens after the lock is released.
void VRDSLoader::ClearQueue() {
  std::deque<VRDSLoadRequest> old;
  {
    CUAutoLock hold(&m_lock);
    old.swap(m_queue);
  }
  for (VRDSLoadRequest& dropped : old)
    if (dropped.doneEvent) dropped.doneEvent->Set();
}

std::uint32_t VRDSLoader::Run() {
  hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
  for (;;) {
    std::size_t waiting;
    {
      CUAutoLock hold(&m_lock);
      waiting = m_queue.size();
    }
    if (waiting == 0) {
      if (!m_running.load()) {
        CUAutoLock hold(&m_lock);
        m_queue.clear();
        break;
      }
      m_wake->Wait();
      if (m_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(m_settleMs.load()));
      continue;
    }
    std::unique_ptr<VRDSLoaderSetCaller> setCaller;
    {
      CUAutoLock hold(&m_lock);
      // The lock was released since the size was read, so ClearQueue may have emptied the queue
      // meanwhile.
      if (m_queue.empty()) continue;
      m_cancel.store(false);
      // With A, B and C queued, C becomes current and is popped first, so the loop below sets only
      // the events of A and B.
      m_current = m_queue.back();
      m_queue.pop_back();
      // Only the newest request is built; the older ones are let go at once.
      for (VRDSLoadRequest& older : m_queue)
        if (older.doneEvent) older.doneEvent->Set();
      m_queue.clear();
      setCaller = std::make_unique<VRDSLoaderSetCaller>(m_current);
    }
    LoadCurrent();
    setCaller.reset();
  }
  hlx::com::CoUninitialize();
  return 0;
}

// Reports 4 for a missing clip; otherwise 0 and 1 around a calibration, then 2 when superseded or
// 3 when not. A failed build only skips the calibration: its graph is still handed over.
void VRDSLoader::LoadCurrent() {
  if (!ClipExists(m_current.clipPath)) {
    Report(4, 1, nullptr, nullptr, nullptr);
    return;
  }
  std::unique_ptr<VRDirectShowGraph> graph = m_factory(m_current, m_videoWindow, m_timecodeWindow);
  const bool built = graph->LoadMovie(&m_cancel, m_current.statusCallback, m_current.statusUser);
  if (built && !m_cancel.load() && m_current.calibrate != 0) {
    Report(0, 0, nullptr, nullptr, graph.get());
    VRCalibValues values{};
    HLXOptraCalibResult record = NeutralCalibRecord();
    TakeCalibrationOf(*graph, values, record);
    Report(1, 0, &values, &record, graph.get());
  }
  bool superseded;
  {
    CUAutoLock hold(&m_lock);
    superseded = !m_queue.empty() || m_cancel.load();
  }
  // Ownership leaves with the final report; reports 0 and 1 only lend the graph.
  VRDirectShowGraph* handed = graph.release();
  if (superseded) Report(2, 4, nullptr, nullptr, handed);
  else Report(3, 0, nullptr, nullptr, handed);
}

// Uses the open queue's calibration of the same clip when there is one, else has the graph
// calibrate itself. After a cancel the caller's zero values and neutral record stand, and
// LoadCurrent still reports 1, then 2.
void VRDSLoader::TakeCalibrationOf(VRDirectShowGraph& graph, VRCalibValues& values, HLXOptraCalibResult& record) {
  CUSharedPtr<CUEventWaitHandle> ended(new CUAutoResetEvent());
  const std::shared_ptr<VRCalibrationHandOver> handOver = m_handOver(m_current.clipPath, ended);
  if (!handOver) {
    graph.CalibOptra(values, record, &m_cancel);
    return;
  }
  // The queue sets the event once its calibration has ended, at once when
  // it already had; a cancel of the load ends the wait too, and so does the
  // bound: then the values stay zero and the record the failed one, which
  // the user is told about as any failed calibration.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_calibrationBoundMs.load());
  // The event is checked before the cancel flag and the deadline, so a result arriving during the
  // last poll still counts. With a bound of 50 ms the 20 ms polls give up at about 60 ms.
  for (;;) {
    if (ended->WaitWithTimeout(kHandOverPollMs)) {
      values = handOver->values;
      record = handOver->record;
      return;
    }
    if (m_cancel.load()) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      values = VRCalibValues{};
      record = NeutralCalibRecord();
      return;
    }
  }
}

void VRDSLoader::Report(std::int32_t code, std::int32_t detail, const VRCalibValues* values,
                        const HLXOptraCalibResult* record, VRDirectShowGraph* graph) {
  if (m_caller) {
    m_caller->VideoLoadedCallbackStatus(m_current.clipPath, code, detail, values, record, graph);
  } else if (code == 2 || code == 3) {
    // Codes 0 and 1 must not delete, since LoadCurrent still owns the graph then.
    delete graph;  // nobody to take it over
  }
}

std::shared_ptr<VRDSUnloader> VRDSUnloader::Create() {
  std::shared_ptr<VRDSUnloader> unloader(new VRDSUnloader());
  if (!unloader->m_wake) return nullptr;
  unloader->Start(nullptr);
  return unloader;
}

VRDSUnloader::VRDSUnloader() : m_wake(new CUAutoResetEvent()) {}

VRDSUnloader::~VRDSUnloader() {
  m_running.store(false);
  if (m_wake) m_wake->Set();
  Wait();
  CUAutoLock hold(&m_lock);
  m_queue.clear();
}

// Takes ownership; the graph is later unloaded and destroyed on the unloader's thread.
void VRDSUnloader::AddGraphToUnload(std::unique_ptr<VRDirectShowGraph> graph) {
  if (!graph) return;
  CUAutoLock hold(&m_lock);
  m_queue.push_back(std::move(graph));
  m_wake->Set();
}

// The queue is looked at before the running flag, so graphs queued before shutdown are still
// unloaded. Each one is unloaded outside the lock, so AddGraphToUnload does not have to wait for
// it.
std::uint32_t VRDSUnloader::Run() {
  hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
  for (;;) {
    std::unique_ptr<VRDirectShowGraph> graph;
    {
      CUAutoLock hold(&m_lock);
      if (!m_queue.empty()) {
        graph = std::move(m_queue.front());
        m_queue.pop_front();
      }
    }
    if (graph) {
      graph->Unload();
      graph.reset();
      continue;
    }
    if (!m_running.load()) break;
    m_wake->Wait();
    if (m_running.load()) std::this_thread::sleep_for(kSettle);
  }
  hlx::com::CoUninitialize();
  return 0;
}

}  // namespace hlx::playback
