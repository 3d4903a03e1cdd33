#pragma once
// The one process-wide queue that opens clips one at a time as preview
// movies to estimate their lens calibration: before an export, and when the
// user asks for a clip's calibration. It holds the current movie and a list
// of pending clip paths with their usage flags, serves export requests
// first while an export is being prepared, tells the export manager what it
// does, and hands each result to the main window (40812), whose handler
// records it and asks for the next clip (OpenNext).
//
// Also here: the reader of a clip's side-car calibration result, and the
// assembly of a raw development chain for the click white balance.
//
// Threads: requests, OpenNext and the settings come on the user-interface
// thread; a movie's end is reported on one of its task threads, where the
// queue only records and posts; the graph loader's hand-over comes on its
// own thread. The pending list, the current clip, its flags and the
// hand-over are kept under the queue's lock, which is never held while a
// movie is stopped or the export manager is told something.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/moviekit/VRProcessorSetting.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitRAWMovieDecompressTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieDeveloperTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieSourceTask.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VRClickWBAdaptor.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/playback/FBCMovie.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "app/shell/seams/VRSettingControllerSeams.h"
#include "libs/optra/dll/HLXOptraIF.h"

// The clip-open queue's result to the main window.
inline constexpr std::uint32_t kVRMsgMovieOpenResult = 40812;

// Usage flags of a request.
inline constexpr std::uint32_t kVRMovieOpenForList = 1;    // the clip list or playback
inline constexpr std::uint32_t kVRMovieOpenForExport = 2;  // an export

// 40812's record: the clip and its calibration values and record as the
// movie's optical-transform task left them.
struct VRMovieOpenResultRecord : VRMainWindowRecord {
  std::u16string clipPath;
  std::array<double, 8> values{};   // four lens adjustment pairs
  HLXOptraCalibResult record;       // status -1, four values -1.0 until filled
};

// What the export manager hears of the queue in its first phase.
class VRMovieLoadEventSink {
 public:
  virtual ~VRMovieLoadEventSink() = default;
  // 1 the clip at `path` is being opened; 3 no export clip is left (empty
  // path).
  virtual void HandleMovieLoadEvent(std::int32_t code, const std::u16string& path) = 0;
};

// What the export manager asks of the queue.
class VRMovieOpenRequests {
 public:
  virtual ~VRMovieOpenRequests() = default;
  virtual bool AddRequest(const std::u16string& path, std::uint32_t flags) = 0;
  virtual bool CancelRequest(const std::u16string& path) = 0;
  virtual void SetExportMode(bool on, bool drop) = 0;
};

// The graph loader's wait for the current movie's calibration. The event is
// set once the calibration has ended (at once when it had already); the
// fields are written before that.
struct VRCalibrationHandOver {
  CUSharedPtr<CUEventWaitHandle> event;
  std::int32_t code = 1;  // 0 calibrated (values and record follow), 1 cancelled or not calibrated
  std::array<double, 8> values{};
  HLXOptraCalibResult record;
};

class VRMovieOpenQueue : public VRMovieOpenRequests, public VRClipOpenRequests, public VRMovieOpenQueueSettings {
 public:
  // The process's queue, made on first use.
  static VRMovieOpenQueue& GetInstance();

  // A queue of its own (the process uses GetInstance).
  VRMovieOpenQueue();
  ~VRMovieOpenQueue() override;
  VRMovieOpenQueue(const VRMovieOpenQueue&) = delete;
  VRMovieOpenQueue& operator=(const VRMovieOpenQueue&) = delete;

  // A path already current only gains the flags (false); a pending one gains
  // them too (false); else it is appended (true). Opens the next clip when
  // the queue is not busy.
  bool AddRequest(const std::u16string& path, std::uint32_t flags) override;
  // Lets go of the current movie and opens the next pending clip (export
  // clips first in export mode).
  void OpenNext();
  // Removes a pending entry (true), or cancels the current movie and clears
  // its list flag (true); false for a path the queue does not hold.
  bool CancelRequest(const std::u16string& path) override;
  // With on false and drop true: the current clip loses its export flag and
  // the pending entries wanted only for export go.
  void SetExportMode(bool on, bool drop) override;

  void SetKrxSdkFunc(const KrxSdkFunc& table) override;
  void SetProcessorCapability(VRProcessorCapability* capability) override;
  // 1: the graphics card is to be used.
  void SetProcessor(std::int32_t processor) override;
  // Null: nobody is told.
  void SetExportManager(VRMovieLoadEventSink* manager);
  VRMovieLoadEventSink* GetExportManager();

  // For the graph loader: null when `path` is not the current movie's clip.
  std::shared_ptr<VRCalibrationHandOver> HandOverCalibration(const std::u16string& path,
                                                             CUSharedPtr<CUEventWaitHandle> event);

  // The current movie's calibration values and result code as its
  // transform task holds them (the export manager's hand-over); false
  // without a current movie.
  bool GetCurrentCalibration(std::array<double, 8>& values, std::int32_t& result);

  // What the queue holds, for the main window's handler and the tests.
  std::u16string GetCurrentPath();
  std::uint32_t GetCurrentFlags();
  CUSharedPtr<FBCMovie> GetCurrentMovie();
  bool IsBusy();
  bool IsExportMode();
  std::vector<std::pair<std::u16string, std::uint32_t>> GetPending();

 private:
  struct Stored {
    std::int32_t code = 1;
    std::array<double, 8> values{};
    HLXOptraCalibResult record;
  };

  void OpenMovie(const std::u16string& path, std::uint32_t flags);
  VRProcessorSetting ProcessorFor(bool rawClip);
  // Records the end of the current movie's calibration, hands it to a
  // waiting loader or posts 40812.
  void EndCalibration(std::int32_t code);
  void Tell(std::int32_t code, const std::u16string& path);
  void JoinWorkers();
  static void OnMovieDone(std::int32_t code, void* queue);
  static void CancelMovieWorker(CUSharedPtr<FBCMovie> movie);

  CURecursiveLock m_lock;
  CUSharedPtr<FBCMovie> m_current;
  std::u16string m_currentPath;
  std::uint32_t m_currentFlags = 0;
  bool m_busy = false;
  bool m_exportMode = false;
  std::list<std::pair<std::u16string, std::uint32_t>> m_pending;

  // The loader's hand-over and what the current movie's calibration ended
  // with.
  bool m_notify = false;
  std::shared_ptr<VRCalibrationHandOver> m_handOver;
  bool m_calibrationEnded = false;
  Stored m_stored;

  KrxSdkFunc m_sdk;
  VRProcessorCapability* m_capability = nullptr;
  std::int32_t m_processor = 0;
  VRMovieLoadEventSink* m_exportManager = nullptr;

  std::mutex m_workerLock;
  std::vector<std::thread> m_workers;
};

// False when the clip's side-car holds the calibration result text "0";
// true otherwise, also without a side-car.
bool ReadClipMetaDataFile(const std::u16string& path);

// The raw source, decompress and developer tasks of a raw clip and the
// click white-balance adaptor over them, unconnected.
struct VRRAWDevelopChain {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> source;
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> decompress;
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> developer;
  CUSharedPtr<VRClickWBAdaptor> clickWB;

  // Nothing for an empty path; a part that cannot be made stays empty.
  static void Build(VRRAWDevelopChain& chain, const std::u16string& path, const VRProcessorSetting& processor,
                    const KrxSdkFunc& sdk);
};

// The click white balance a raw clip opens with: a temporary raw chain of
// the clip (on the CPU) develops `frame` with the picked point (x, y of the
// stored settings) and gives the SDK's 16-byte result; all zero when the
// chain cannot be made or the frame not developed.
std::array<std::uint8_t, 16> VRClickWhiteBalanceOfFrame(const std::u16string& path, const KrxSdkFunc& sdk,
                                                        std::int64_t frame, std::int32_t x, std::int32_t y);
