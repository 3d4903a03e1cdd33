#pragma once
// What the export manager asks of its neighbours: the controller that runs
// the job (the agent), the movie open queue that opens and calibrates the
// clips, the stabilisation helper, the usage survey with the clip list
// behind it, the processing log and the makers of the exporters. Each is a
// small interface here so that the manager stays free of the GUI; the
// program gives its own objects, tests give recording fakes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/export/VRExportLogRecord.h"
#include "app/export/VRExportParam.h"
#include "app/export/VRMovieExporter.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/VRMainWindowPoster.h"

// Flag of an open request made for an export (a display request is 1).
inline constexpr std::uint32_t kMovieOpenExportRequest = 2;

// The playback side's queue that opens the clips one by one and measures
// their lens calibration.
class VRExportMovieOpenQueue {
 public:
  virtual ~VRExportMovieOpenQueue() = default;
  // Adds the flags to the path's request, or queues a new one.
  virtual bool AddRequest(const std::u16string& path, std::uint32_t flags) = 0;
  // Export mode on or off; off with `drop` also forgets the requests that
  // were made for the export alone.
  virtual void SetSuspended(bool exportMode, bool drop) = 0;
  // The calibration record of the movie opened last: eight values (four
  // (x, y) pairs) and its result (0 calibrated, -997 accepted, others
  // failures). False when no movie is open.
  virtual bool GetCurrentCalibration(std::array<double, 8>& values, std::int32_t& result) = 0;
};

// The queue of stabilisation-parameter jobs.
class VRExportStabHelper {
 public:
  virtual ~VRExportStabHelper() = default;
  // Queues the clip (`notify`: the helper reports to the export manager).
  virtual bool AddFiletoList(const std::u16string& path, std::int32_t mode, bool notify, std::int32_t value) = 0;
  virtual void SetExportFlag(bool on) = 0;
  // Clears the notify flag of the job in work.
  virtual void ClearNotifyFlag() = 0;
  // The clip of the job in work; empty when there is none.
  virtual std::u16string GetCurrentFile() = 0;
  virtual bool IsRequestInWork() = 0;
  // Frames of the current clip done so far.
  virtual std::int64_t GetFramesDone() = 0;
};

// A clip's entry in the clip list, as far as the manager reads it.
struct VRExportClipEntry {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t frameCount = 0;
};

// The usage survey, and through it the clip list.
class VRExportUsageSurvey {
 public:
  virtual ~VRExportUsageSurvey() = default;
  // One finished movie export.
  virtual void CountExport(bool movie) = 0;
  // The clip list's entry of the path; false when the list has none.
  virtual bool FindClip(const std::u16string& path, VRExportClipEntry& entry) = 0;
};

// The controller that started the job; it receives every report.
class VideoExportAgent {
 public:
  virtual ~VideoExportAgent() = default;
  // One report (see VRExportVideoManager). The answer matters for kind 1
  // only: 1 stops the job.
  virtual std::int32_t VRVideoExportCallBack(CUSharedPtr<VRExportParam> parameters, const std::u16string& text,
                                             std::uint32_t percent, std::int64_t time, std::int32_t event,
                                             std::int32_t kind, double value) = 0;
  virtual VRExportUsageSurvey* GetUsageSurveyController() = 0;
  // The main frame window that continues the job on its own thread; null
  // when there is none.
  virtual VRMainWindowPoster* GetMainFrameWindow() = 0;
};

// The export log of the processing-log writer.
class VRExportLog {
 public:
  virtual ~VRExportLog() = default;
  virtual bool IsEnabled() = 0;
  // The pending record of the file at `path`.
  virtual void AddExportLog(const VRExportParam& job, const std::u16string& path) = 0;
  // Gives the pending record of the file its status and writes its line.
  virtual void EndProcess(const std::u16string& path, std::int32_t status) = 0;
  // Appends the waiting lines to the export log file.
  virtual void WriteLogFile() = 0;
};

// The export log over the program's processing-log writer.
class VRProcessExportLog final : public VRExportLog {
 public:
  VRProcessExportLog(std::shared_ptr<ProcessLogWriter> writer, VRUITextSource texts);
  bool IsEnabled() override;
  void AddExportLog(const VRExportParam& job, const std::u16string& path) override;
  void EndProcess(const std::u16string& path, std::int32_t status) override;
  void WriteLogFile() override;

 private:
  std::shared_ptr<ProcessLogWriter> m_writer;
  VRUITextSource m_texts;
};

// The makers of the exporters of one file. Each returns an exporter built
// for the job, or an empty pointer when it cannot be made or built.
class VRExportExporterFactory {
 public:
  virtual ~VRExportExporterFactory() = default;
  virtual CUSharedPtr<VRMovieExporter> MakeMovieExporter(const CUSharedPtr<VRExportParam>& job) = 0;
  virtual CUSharedPtr<VRMovieExporter> MakeFourStreamMovieExporter(const CUSharedPtr<VRExportParam>& job) = 0;
  virtual CUSharedPtr<VRMovieExporter> MakeRawExporter(const CUSharedPtr<VRExportParam>& job) = 0;
  virtual CUSharedPtr<VRMovieExporter> MakeFourStreamRawExporter(const CUSharedPtr<VRExportParam>& job) = 0;
  // The audio streams the information manager accepts in the clip; -1 when
  // the clip cannot be analysed.
  virtual std::int32_t AudioStreamCount(const std::u16string& path) = 0;
};

// The program's makers: the movie and raw-movie exporters of this library.
class VRDefaultExporterFactory final : public VRExportExporterFactory {
 public:
  static VRDefaultExporterFactory& GetInstance();

  CUSharedPtr<VRMovieExporter> MakeMovieExporter(const CUSharedPtr<VRExportParam>& job) override;
  CUSharedPtr<VRMovieExporter> MakeFourStreamMovieExporter(const CUSharedPtr<VRExportParam>& job) override;
  CUSharedPtr<VRMovieExporter> MakeRawExporter(const CUSharedPtr<VRExportParam>& job) override;
  CUSharedPtr<VRMovieExporter> MakeFourStreamRawExporter(const CUSharedPtr<VRExportParam>& job) override;
  std::int32_t AudioStreamCount(const std::u16string& path) override;
};

// The neighbours of the manager; a null one is left out (its calls do
// nothing, the default makers stand in for null exporters).
struct VRExportManagerServices {
  VRExportMovieOpenQueue* openQueue = nullptr;
  VRExportStabHelper* stabHelper = nullptr;
  VRExportLog* log = nullptr;
  VRExportExporterFactory* exporters = nullptr;
};
