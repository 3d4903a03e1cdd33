#pragma once
// The process-wide runner of one movie export job: a list of clips, each
// with its export parameters, exported one file after another. Three
// phases: the clips whose lens calibration is still to be measured are
// opened one by one (1), the clips that need stabilisation parameters have
// them made (2, files may already be exported meanwhile), then the rest is
// exported (3). A clip's file starts as soon as the clip is ready. Every
// notification of the exporters becomes a report to the agent (progress,
// remaining time, results), and each file leaves a record in the export
// log. The next file always starts on the main thread: a finished file
// posts 40802 to the agent's main window, whose handler calls
// ContinueExportVideo.
//
// Reports (VideoExportAgent::VRVideoExportCallBack), as event / kind:
//   1/0 phase 1 begins; 2/0 a clip is being opened or has been opened;
//   3/0 all clips opened; 4/0 phase 2 begins; 5/0 a clip's stabilisation
//   begins or progresses; 6/0 all stabilisation done; 7/0 the first file
//   starts (phase 3 only); 8/0 the next file starts or progress (phase 3);
//   8/1 a failure or question of the exporter (the agent's answer 1 stops
//   the job); 9/2 the last file finished (phase 3 only); 10/3 stopped.
//
// Threads: the job is set up, advanced and cancelled on the main thread;
// the exporters' notifications come on their tasks' threads. The state is
// guarded by one lock, which is never held while the manager calls an
// exporter or the agent (a cancel drains a chain whose sink may be calling
// back at that moment).
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "app/export/VRExportManagerServices.h"
#include "app/export/VRExportQueueItem.h"

class VRExportVideoManager {
 public:
  // Phase-1 events of HandleMovieLoadEvent.
  enum MovieLoadEvent : std::int32_t { LoadBegin = 0, LoadOpening = 1, LoadOpened = 2, LoadDone = 3, LoadCancel = 4 };
  // Phase-2 events of HandleStabParamEvent.
  enum StabParamEvent : std::int32_t {
    StabBegin = 0, StabStart = 1, StabProgress = 2, StabFinished = 3, StabDone = 4, StabCancel = 5,
  };

  // The program's one manager, made on first use.
  static VRExportVideoManager& GetInstance();

  VRExportVideoManager();
  ~VRExportVideoManager();
  VRExportVideoManager(const VRExportVideoManager&) = delete;
  VRExportVideoManager& operator=(const VRExportVideoManager&) = delete;

  // The neighbours; set once before the first job.
  void SetServices(const VRExportManagerServices& services);
  VRExportManagerServices GetServices();
  // A clock in nanoseconds for tests; the performance counter when empty.
  void SetClock(std::function<std::int64_t()> clock);

  // Starts a job (main thread). Each item's state is its ready flag: the
  // items of the open and stabilisation lists wait, the others are ready.
  void SetupExportVideo(VideoExportAgent* agent, const VRExportQueue& items, const std::vector<std::u16string>& openPaths,
                        const std::vector<std::u16string>& stabPaths);
  void AdvancePhase();
  void HandleMovieLoadEvent(std::int32_t event, const std::u16string& path);
  void ApplyMovieCalibration(const std::u16string& path);
  void HandleStabParamEvent(std::int32_t event, const std::u16string& path);
  void StartExport();
  void ContinueExportVideo();
  void CancelExport();

  // The handling of every exporter notification.
  std::int32_t ServiceHandleCallback(std::int32_t kind, double value);
  // The sink function given to every exporter; 1 without a manager.
  static std::int32_t VideoExportCallBack(std::int32_t kind, double value, void* userData);

  // The two rates (milliseconds per pixel, -1.0 when not known) the
  // controller seeds before a job and reads back after it.
  double GetRatePlain();
  double GetRateUpscaled();
  void SetRates(double plain, double upscaled);

  // For the controller's diagnostics and tests.
  std::int32_t GetPhase();
  std::vector<std::u16string> GetOutputPaths();
  std::vector<std::u16string> GetOpenList();
  std::vector<std::u16string> GetStabList();
  std::size_t GetQueueLength();
  bool IsFileInProgress();
  CUSharedPtr<VRMovieExporter> GetCurrentExporter();
  // The ready flag of the queued item of the path (-1 when none is queued).
  std::int32_t GetQueuedReadyFlag(const std::u16string& path);
  // The current item's parameters (empty between files).
  CUSharedPtr<VRExportParam> GetCurrentParameters();

  // The remaining time of phases 1 and 2 from the work done in `start` to
  // `now` (nanoseconds); 0 while nothing is done or the estimate falls
  // below the elapsed time.
  static std::int64_t RemainingTimeForWork(std::uint64_t totalWork, std::uint64_t workDone, std::int64_t start,
                                           std::int64_t now);

 private:
  struct Report {
    CUSharedPtr<VRExportParam> parameters;
    std::u16string text;
    std::uint32_t percent = 0;
    std::int64_t time = 0;
    std::int32_t event = 0;
    std::int32_t kind = 0;
    double value = 0;
  };
  using Reports = std::vector<Report>;
  using Lock = std::unique_lock<std::recursive_mutex>;

  // The bodies, with the lock held; reports to make are collected and
  // made by the caller once the lock is let go. An exporter to start is
  // handed out the same way.
  struct Pending {
    Reports reports;
    CUSharedPtr<VRMovieExporter> drain;   // the previous exporter, drained and released
    bool startFile = false;                // ExportOneFile for the current item
    bool first = false;
  };
  void AdvancePhaseLocked(Pending& pending);
  void HandleMovieLoadEventLocked(std::int32_t event, const std::u16string& path, Pending& pending);
  void HandleStabParamEventLocked(std::int32_t event, const std::u16string& path, Pending& pending);
  void StartExportLocked(Pending& pending);
  void ContinueExportVideoLocked(Pending& pending);
  // Drains the previous exporter, makes and starts the current item's.
  void Run(Pending& pending);
  void ExportOneFile(const CUSharedPtr<VRExportParam>& parameters, bool first);
  void Emit(const Reports& reports);

  std::uint32_t GetProgressPercent() const;
  std::int64_t GetRemainingTime(std::int64_t start, std::int64_t now) const;
  std::int64_t UpdateRemainingTime(std::int64_t start, std::int64_t now);
  void UpdateTotals();
  std::int64_t Now() const;
  void ClearCurrentItem();
  VRExportQueueItem* FindQueued(const std::u16string& path);
  bool TakeFirstReady();
  static std::uint64_t PixelCount(const CUSharedPtr<VRExportParam>& parameters);
  Report MakeReport(bool current, std::u16string text, std::uint32_t percent, std::int64_t time, std::int32_t event,
                    std::int32_t kind, double value = 0) const;
  VRExportExporterFactory& Exporters() const;

  mutable std::recursive_mutex m_lock;
  VRExportManagerServices m_services;
  std::function<std::int64_t()> m_clock;

  CUSharedPtr<VRMovieExporter> m_currentExporter;
  std::list<VRExportQueueItem> m_queue;
  std::list<std::u16string> m_openList;
  std::list<std::u16string> m_stabList;
  VRExportQueueItem m_currentItem;
  VideoExportAgent* m_agent = nullptr;
  std::u16string m_currentPath;
  std::uint64_t m_totalWork = 0;
  std::uint64_t m_totalPixelsPlain = 0;
  std::uint64_t m_totalPixelsUpscaled = 0;
  std::uint64_t m_workDone = 0;
  std::uint64_t m_pixelsDonePlain = 0;
  std::uint64_t m_pixelsDoneUpscaled = 0;
  double m_millisecondsPlain = 0;
  double m_millisecondsUpscaled = 0;
  double m_ratePlain = -1.0;
  double m_rateUpscaled = -1.0;
  std::vector<std::u16string> m_outputPaths;
  std::int64_t m_measuringStart = 0;
  bool m_phase1Done = false;
  bool m_phase2Done = false;
  std::int32_t m_phase = 0;
  bool m_exportStarted = false;
  bool m_fileInProgress = false;
  std::uint64_t m_clipWidth = 0;
  std::uint64_t m_clipHeight = 0;
  std::uint64_t m_filePixelsDone = 0;
  bool m_errorReported = false;
  // The manager reported the stop itself (a cancel in phase 1 or 2): the
  // stop notification of an exporter halted by the same cancel is not
  // reported again.
  bool m_stopReported = false;
  // The last file's output was marked complete (also for an exporter
  // without a multiplexer).
  bool m_completed = false;
};
