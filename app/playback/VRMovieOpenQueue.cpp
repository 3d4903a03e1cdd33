/*
 * Opens movies one at a time and calibrates each. AddRequest queues a path or merges its flags;
 * OpenNext takes down the previous movie, picks the next and hands it to OpenMovie, whose
 * completion callback leads to EndCalibration. That stores the result, fills a waiting loader's
 * hand-over and posts to the main window, but the queue stays busy until OpenNext is called again.
 * The shared state is guarded by m_lock, which is released before calls into a movie or the event
 * sink, since those may come back here from another thread. The functions at the end stand apart
 * from the queue and read a clip's side-car or develop a raw frame for click white balance.
 */
#include "app/playback/VRMovieOpenQueue.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/foundation/CUAutoLock.h"
#include "app/playback/VRMemmoryDeviceUtils.h"
#include "app/shell/common/HalvistaCommon.h"
#include "platform/debug/Debug.h"

namespace {

// Compares the last four characters without regard to ASCII case, so "a.krx" and "A.Krx" both
// count as raw. Shorter paths leave early because size() - 4 would wrap around.
bool IsRawClipPath(const std::u16string& path) {
  if (path.size() < 4) return false;
  std::u16string tail = path.substr(path.size() - 4);
  for (char16_t& c : tail)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return tail == u".KRX";
}

}  // namespace

VRMovieOpenQueue& VRMovieOpenQueue::GetInstance() {
  static VRMovieOpenQueue queue;
  return queue;
}

VRMovieOpenQueue::VRMovieOpenQueue() = default;

// The movie is taken out under the lock but stopped outside it, as a completion in work may need
// the lock to finish. The callback is cleared before the stop so that stopping does not report
// into a queue being destroyed.
VRMovieOpenQueue::~VRMovieOpenQueue() {
  CUSharedPtr<FBCMovie> movie;
  {
    CUAutoLock hold(&m_lock);
    movie = std::move(m_current);
  }
  if (movie) {
    movie->SetCompletionCallback(nullptr, nullptr);
    movie->Stop(true);
  }
  JoinWorkers();
}

void VRMovieOpenQueue::SetKrxSdkFunc(const KrxSdkFunc& table) {
  CUAutoLock hold(&m_lock);
  m_sdk = table;
}

void VRMovieOpenQueue::SetProcessorCapability(VRProcessorCapability* capability) {
  CUAutoLock hold(&m_lock);
  m_capability = capability;
}

void VRMovieOpenQueue::SetProcessor(std::int32_t processor) {
  CUAutoLock hold(&m_lock);
  m_processor = processor;
}

void VRMovieOpenQueue::SetExportManager(VRMovieLoadEventSink* manager) {
  CUAutoLock hold(&m_lock);
  m_exportManager = manager;
}

VRMovieLoadEventSink* VRMovieOpenQueue::GetExportManager() {
  CUAutoLock hold(&m_lock);
  return m_exportManager;
}

// The sink is called without the lock, so it may use the queue from its handler. It has to stay
// alive until the call returns, even when SetExportManager replaces it meanwhile.
void VRMovieOpenQueue::Tell(std::int32_t code, const std::u16string& path) {
  VRMovieLoadEventSink* manager = nullptr;
  {
    CUAutoLock hold(&m_lock);
    manager = m_exportManager;
  }
  if (manager != nullptr) manager->HandleMovieLoadEvent(code, path);
}

// True only when a new entry was queued. A path already current or pending just gains the flags:
// one pending for the list and then requested for export carries both, and is opened once for
// both.
bool VRMovieOpenQueue::AddRequest(const std::u16string& path, std::uint32_t flags) {
  bool added = false;
  bool busy = false;
  {
    CUAutoLock hold(&m_lock);
    // An empty current path means that no movie is open, so it must not match a request.
    if (!m_currentPath.empty() && path == m_currentPath) {
      m_currentFlags |= flags;
      return false;
    }
    auto entry = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& e) { return e.first == path; });
    if (entry != m_pending.end()) {
      entry->second |= flags;
    } else {
      m_pending.emplace_back(path, flags);
      added = true;
    }
    busy = m_busy;
  }
  // Called outside the lock because it stops a movie and joins threads. A merged request also
  // starts an idle queue.
  if (!busy) OpenNext();
  return added;
}

// Must run on a thread that may wait, since it stops the old movie and joins the cancel workers
// before the next one opens.
void VRMovieOpenQueue::OpenNext() {
  CUSharedPtr<FBCMovie> previous;
  std::shared_ptr<VRCalibrationHandOver> abandoned;
  {
    CUAutoLock hold(&m_lock);
    // Clearing the path and the movie also makes an EndCalibration that had already read them give
    // up at its second look.
    m_currentPath.clear();
    m_currentFlags = 0;
    m_busy = false;
    previous = std::move(m_current);
    // A loader still waiting on the movie that goes is let go.
    abandoned = std::move(m_handOver);
    m_notify = false;
    m_calibrationEnded = false;
  }
  // The loader wakes with the hand-over's initial code and values, as no result was written.
  if (abandoned && abandoned->event) abandoned->event->Set();
  if (previous) {
    // The callback goes first, so the stop below does not arrive as a result of the clip opened
    // next.
    previous->SetCompletionCallback(nullptr, nullptr);
    previous->SetRate(0.0f);
    previous->Stop(true);
    previous.Reset();
  }
  JoinWorkers();

  std::u16string path;
  std::uint32_t flags = 0;
  bool taken = false;
  bool queueEmpty = false;
  {
    CUAutoLock hold(&m_lock);
    if (!m_pending.empty()) {
      // In export mode the first entry flagged for export goes ahead of older ones: with A for the
      // list and B for export, B is taken and A stays. When no entry has the flag, the mode ends
      // and the front entry is taken in the same pass.
      if (m_exportMode) {
        auto entry = std::find_if(m_pending.begin(), m_pending.end(),
                                  [](const auto& e) { return (e.second & kVRMovieOpenForExport) != 0; });
        if (entry != m_pending.end()) {
          path = entry->first;
          flags = entry->second;
          m_pending.erase(entry);
          taken = true;
        } else {
          queueEmpty = true;
          m_exportMode = false;
        }
      }
      if (!taken && !m_exportMode) {
        path = m_pending.front().first;
        flags = m_pending.front().second;
        m_pending.pop_front();
        taken = true;
      }
    } else if (m_exportMode) {
      queueEmpty = true;
      m_exportMode = false;
    }
  }
  // The end of the export is told before the start of the next clip, so a sink sees 3 and then 1
  // when both happen in one pass.
  if (queueEmpty) Tell(3, u"");
  if (!taken) return;
  Tell(1, path);
  {
    CUAutoLock hold(&m_lock);
    m_busy = true;
  }
  OpenMovie(path, flags);
}

// The device is filled in only when a capability is set and the processor choice is 1. The use
// flags are refreshed before that choice is looked at, because they are written into the shared
// capability.
VRProcessorSetting VRMovieOpenQueue::ProcessorFor(bool rawClip) {
  VRProcessorSetting setting;  // the processor, no device
  CUAutoLock hold(&m_lock);
  if (m_capability == nullptr) return setting;
  VRProcessorCapability::UpdateUseFlags(*m_capability, rawClip);
  if (m_processor != 1) return setting;
  const VRProcessorCapability& c = *m_capability;
  setting.mode = c.mode;
  // Device 2 gives the mask 4. Numbers outside 0 to 31 give 0, since shifting a 32-bit value that
  // far is undefined.
  setting.deviceMask = c.deviceNumber >= 0 && c.deviceNumber < 32 ? 1u << c.deviceNumber : 0u;
  setting.useForRaw = c.rawGPU;
  setting.useForTransform = c.transformGPU;
  setting.useForUpscale = c.upscaleGPU;
  setting.deviceNumber = c.deviceNumber;
  return setting;
}

void VRMovieOpenQueue::OpenMovie(const std::u16string& path, std::uint32_t flags) {
  const bool raw = IsRawClipPath(path);
  CUSharedPtr<FBCMovie> movie = raw ? CUSharedPtr<FBCMovie>(FBCRAWMovie::Create()) : FBCMovie::Create();
  {
    CUAutoLock hold(&m_lock);
    // Published before Open, so CancelRequest and GetCurrentMovie can reach the movie while it is
    // still opening. A movie that could not be made is stored as empty, with its path, which lets
    // EndCalibration(1) pass its check.
    m_current = movie;
    m_currentPath = path;
    m_currentFlags = flags;
    m_calibrationEnded = false;
  }
  if (!movie) {
    EndCalibration(1);
    return;
  }
  KrxSdkFunc sdk;
  {
    CUAutoLock hold(&m_lock);
    sdk = m_sdk;
  }
  movie->SetProcessorSetting(ProcessorFor(raw));
  movie->SetKrxSdkFunc(sdk);
  const bool opened = movie->Open(path);
  // Set only after Open, so nothing reports through it during the opening; a failed open is
  // reported by the test below.
  movie->SetCompletionCallback(&VRMovieOpenQueue::OnMovieDone, this);
  if (!opened || !movie->IsComplete()) {
    // Nothing can be calibrated: the result goes out at once, so the next
    // clip follows and a waiting loader is let go.
    EndCalibration(1);
    return;
  }
  CUSharedPtr<FBCMovieKitMovieViewRenderer> renderer = FBCMovieKitMovieViewRenderer::Create();
  // The renderer is optional: without one, calibration still starts.
  if (renderer && movie->AttachViewRenderer(renderer)) {
    movie->SetReferenceTime(renderer->GetReferenceTime());
    movie->ResumeSource();
  }
  movie->StartCalibration();
}

void VRMovieOpenQueue::OnMovieDone(std::int32_t code, void* queue) {
  static_cast<VRMovieOpenQueue*>(queue)->EndCalibration(code);
}

// Works in three steps: note the current movie and path under the lock, read the result without
// it, then lock again and store only if both are unchanged. Values are read only for code 0; other
// codes leave the defaults in place.
void VRMovieOpenQueue::EndCalibration(std::int32_t code) {
  Stored stored;
  stored.code = code;
  CUSharedPtr<FBCMovie> movie;
  std::u16string path;
  {
    CUAutoLock hold(&m_lock);
    movie = m_current;
    path = m_currentPath;
  }
  // Read without the queue's lock: the transform task may be reporting
  // under its own lock right now.
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> optra = movie ? movie->GetOptraTask() : nullptr;
  if (code == 0 && optra) {
    const FBCMovieKitCalibrationResult result = optra->GetCalibrationResult();
    stored.values = result.values;
    stored.record = result.status;
  }
  std::shared_ptr<VRCalibrationHandOver> handOver;
  {
    CUAutoLock hold(&m_lock);
    if (m_current != movie || m_currentPath != path) return;  // the movie went meanwhile
    // Kept for a loader that asks only after the end; HandOverCalibration then answers from here.
    m_stored = stored;
    m_calibrationEnded = true;
    if (m_notify) {
      handOver = std::move(m_handOver);
      m_notify = false;
    }
  }
  // The fields must be complete before the event is set, because the loader reads them as soon as
  // it wakes. The main window gets a null record here, as the loader already has the result.
  if (handOver && handOver->event) {
    handOver->code = stored.code;
    handOver->values = stored.values;
    handOver->record = stored.record;
    handOver->event->Set();
    VRPostToMainWindow(kVRMsgMovieOpenResult, nullptr);
    return;
  }
  if (code != 0) {
    VRPostToMainWindow(kVRMsgMovieOpenResult, nullptr);
    return;
  }
  // If this allocation fails, the message still goes out with a null record, just as for a failed
  // calibration.
  std::unique_ptr<VRMovieOpenResultRecord> record(new (std::nothrow) VRMovieOpenResultRecord());
  if (record) {
    record->clipPath = path;
    record->values = stored.values;
    record->record = stored.record;
  }
  VRPostToMainWindow(kVRMsgMovieOpenResult, std::move(record));
}

// Returns null unless the path is the current movie. Before the calibration's end the hand-over is
// registered and filled later; after it, it is filled from the stored result and its event set at
// once. The test and the registration share one lock with EndCalibration's store, so the end
// cannot slip between them.
std::shared_ptr<VRCalibrationHandOver> VRMovieOpenQueue::HandOverCalibration(const std::u16string& path,
                                                                            CUSharedPtr<CUEventWaitHandle> event) {
  std::shared_ptr<VRCalibrationHandOver> handOver = std::make_shared<VRCalibrationHandOver>();
  handOver->event = std::move(event);
  {
    CUAutoLock hold(&m_lock);
    if (m_currentPath.empty() || path != m_currentPath) return nullptr;
    if (!m_calibrationEnded) {
      m_handOver = handOver;
      m_notify = true;
      return handOver;
    }
    handOver->code = m_stored.code;
    handOver->values = m_stored.values;
    handOver->record = m_stored.record;
  }
  if (handOver->event) handOver->event->Set();
  return handOver;
}

// Asks the transform task directly instead of the stored result, so it can answer before the
// calibration has ended. On false both outputs are left untouched.
bool VRMovieOpenQueue::GetCurrentCalibration(std::array<double, 8>& values, std::int32_t& result) {
  CUSharedPtr<FBCMovie> movie = GetCurrentMovie();
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> optra = movie ? movie->GetOptraTask() : nullptr;
  if (!optra) return false;
  const FBCMovieKitCalibrationResult calibration = optra->GetCalibrationResult();
  values = calibration.values;
  result = calibration.status.status;
  return true;
}

// A pending entry is simply removed. The current movie is flagged and its calibration cancelled on
// a worker thread, so the caller does not wait; it remains current until OpenNext replaces it.
// False means the path is neither.
bool VRMovieOpenQueue::CancelRequest(const std::u16string& path) {
  CUSharedPtr<FBCMovie> movie;
  {
    CUAutoLock hold(&m_lock);
    auto entry = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& e) { return e.first == path; });
    if (entry != m_pending.end()) {
      m_pending.erase(entry);
      return true;
    }
    if (!m_current || path != m_currentPath) return false;
    movie = m_current;
    m_currentFlags &= ~kVRMovieOpenForList;
  }
  movie->SetCancel();
  std::lock_guard<std::mutex> hold(m_workerLock);
  try {
    // Best effort on priority: the platform's threads run at normal priority.
    m_workers.emplace_back(&VRMovieOpenQueue::CancelMovieWorker, movie);
  } catch (const std::system_error&) {
    // The flag alone still ends the movie with code 1 once its attempt ends.
    hlx::debug::Output("VRMovieOpenQueue: no thread for the cancel\n");
  }
  return true;
}

// The movie is passed by value, so the worker's reference keeps it alive even if the queue drops
// its own.
void VRMovieOpenQueue::CancelMovieWorker(CUSharedPtr<FBCMovie> movie) {
  if (movie) movie->CancelCalibration();
}

// The threads are swapped out under the lock and joined outside it, so CancelRequest can add a
// worker meanwhile; that one waits for the next join. Never call this from a worker, which would
// join itself.
void VRMovieOpenQueue::JoinWorkers() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(m_workerLock);
    workers.swap(m_workers);
  }
  for (std::thread& worker : workers)
    if (worker.joinable()) worker.join();
}

// Switching the mode on opens nothing by itself, and drop counts only when switching off. Entries
// wanted for export alone are then removed, while one wanted for both stays with both flags. The
// current movie is not stopped, it just loses its export flag.
void VRMovieOpenQueue::SetExportMode(bool on, bool drop) {
  CUAutoLock hold(&m_lock);
  m_exportMode = on;
  if (on || !drop) return;
  m_currentFlags &= ~kVRMovieOpenForExport;
  m_pending.remove_if([](const auto& e) { return (e.second & kVRMovieOpenForList) == 0; });
}

std::u16string VRMovieOpenQueue::GetCurrentPath() {
  CUAutoLock hold(&m_lock);
  return m_currentPath;
}

std::uint32_t VRMovieOpenQueue::GetCurrentFlags() {
  CUAutoLock hold(&m_lock);
  return m_currentFlags;
}

CUSharedPtr<FBCMovie> VRMovieOpenQueue::GetCurrentMovie() {
  CUAutoLock hold(&m_lock);
  return m_current;
}

bool VRMovieOpenQueue::IsBusy() {
  CUAutoLock hold(&m_lock);
  return m_busy;
}

bool VRMovieOpenQueue::IsExportMode() {
  CUAutoLock hold(&m_lock);
  return m_exportMode;
}

// A copy in queue order, so the caller can walk it without the lock.
std::vector<std::pair<std::u16string, std::uint32_t>> VRMovieOpenQueue::GetPending() {
  CUAutoLock hold(&m_lock);
  return {m_pending.begin(), m_pending.end()};
}

// ---------------------------------------------------------------------------

bool ReadClipMetaDataFile(const std::u16string& path) {
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  if (!sideCar) return true;
  // The side-car's name is appended to the full clip name: "A.KRX" is read from "A.KRX.XML".
  sideCar->ReadFile(CUStringWin::CreateWithText(path + u".XML"));
  std::u16string text;
  // Only a result text of exactly "0" gives false; a side-car without a result text counts as
  // good.
  return !(HalvistaCommon::GetSideCarResultText(sideCar, text) && text == u"0");
}

void VRRAWDevelopChain::Build(VRRAWDevelopChain& chain, const std::u16string& path, const VRProcessorSetting& processor,
                              const KrxSdkFunc& sdk) {
  // Each stage needs the one before it, so a failure returns early and leaves the later members
  // empty. Callers test the member they need.
  if (path.empty()) return;
  const std::int32_t bufferCount = VRMemmoryDeviceUtils::Create()->GetBufferCount();
  chain.source = FBCMovieKitRAWMovieSourceTask::Create(path, false, bufferCount);
  const std::shared_ptr<VRRAWMovieSourceReader> reader = chain.source ? chain.source->GetReader() : nullptr;
  if (!reader) return;
  const BasicVideoInfo video = reader->GetBasicVideoInfo();
  // Six bytes a pixel, widened to 64 bits before multiplying: 3840 x 2160 gives 49766400. The
  // block size below is a 32-bit integer, so 20000 x 20000, at 2400000000 bytes, is refused.
  const std::int64_t frameBytes = std::int64_t{video.width} * video.height * 6;
  if (frameBytes <= 0 || frameBytes > INT32_MAX) return;

  CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam> unpack(
      new (std::nothrow) FBCMovieKitRAWMovieDecompressTaskInitParam());
  if (!unpack) return;
  unpack->metadataBox = reader->GetMetadataBox();
  unpack->rawSampleEntry = reader->GetRawSampleEntry();
  unpack->timedMetadata = reader->ReadTimedMetadata(0);
  unpack->blockCount = 3;
  unpack->processorSetting = processor;
  unpack->sdk = sdk;
  chain.decompress = FBCMovieKitRAWMovieDecompressTask::Create(unpack);
  if (!chain.decompress) return;

  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam> develop(
      new (std::nothrow) FBCMovieKitRAWMovieDeveloperTaskInitParam());
  if (!develop) return;
  // These values come from the decompress task, which is why it has to exist before the developer
  // is described.
  develop->formatId = chain.decompress->GetFormatId();
  develop->modeValue = chain.decompress->GetSizeClass();
  develop->headerEntries = chain.decompress->GetHeaderEntries();
  develop->blockSize = static_cast<std::int32_t>(frameBytes);
  develop->blockCount = bufferCount;
  develop->processorSetting = processor;
  develop->sdk = sdk;
  chain.developer = FBCMovieKitRAWMovieDeveloperTask::Create(develop);
  // Built from the developer's parameters, not from the task, so it is attempted even when the
  // developer could not be made.
  chain.clickWB = VRClickWBAdaptor::Create(path, *develop, sdk);
}

// Builds a whole chain for this one call and drops it on return, so each call opens the clip
// again. Sixteen zero bytes come back when the chain has no white balance stage.
std::array<std::uint8_t, 16> VRClickWhiteBalanceOfFrame(const std::u16string& path, const KrxSdkFunc& sdk,
                                                        std::int64_t frame, std::int32_t x, std::int32_t y) {
  VRRAWDevelopChain chain;
  VRRAWDevelopChain::Build(chain, path, VRProcessorSetting(), sdk);
  if (!chain.clickWB) return {};
  // The point as the development record's words 4 and 5 hold it.
  const std::uint64_t point = static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) |
                              (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32);
  // With x 100 and y 50 the point is 0x0000003200000064. Going through 32 bits unsigned keeps a
  // negative x from spreading its sign into y's half.
  return chain.clickWB->AnalyzeFrame(point, frame);
}
