#pragma once
// The processing logs: one CSV line for every finished job of two kinds,
// the generation of stabilisation parameters (kind 0) and a movie export
// (kind 1), appended across runs to "HLX_ImageStabilization.csv" and
// "HLX_Export.csv" in $XDG_STATE_HOME/Tovin_Inc_IC/Halvista (default
// ~/.local/state). UTF-8 with a byte-order mark, lines ending in CR LF,
// every data field quoted. Folders are made 0700, files 0600.
//
// A job is registered when it starts (on a worker thread), given a status
// and ended on the main thread, and its line waits in memory until the
// kind's file is written. With the switch off nothing is kept and no
// folder or file is made. No operation reports an error.
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/moviekit/FBCMovieKitMediaRecords.h"

inline constexpr int kProcessLogImageStab = 0;
inline constexpr int kProcessLogExport = 1;

// Statuses of a job.
inline constexpr std::int32_t kProcessLogSuccess = 0;
inline constexpr std::int32_t kProcessLogError = 1;
inline constexpr std::int32_t kProcessLogCancel = 2;

// "SUCCESS", "ERROR  ", "CANCEL " (seven characters each); empty otherwise.
std::string ProcessLogStatusText(std::int32_t status);
// A text field as the log writes it: one that a spreadsheet would run as a
// formula (it begins with = + - or @) gets a leading apostrophe.
std::string ProcessLogTextField(const std::string& text);
// "12.500": three decimals, locale-free.
std::string ProcessLogDurationText(double seconds);

// The stabilisation job's record.
class ImageStabLogData : public LogDataBase {
 public:
  ~ImageStabLogData() override;
  std::vector<std::string> MakeRow(const std::string& startText, const std::string& endText,
                                   const std::string& elapsedText, const std::string& path,
                                   const std::string& writerText) const override;

  std::int32_t status = kProcessLogSuccess;
  double targetDuration = 0.0;  // seconds of material processed
  std::string detectionMode;       // column "Detection Mode"
  std::string correctionStrength;  // column "Correction Strength"
};

// A movie export's record, filled by the export manager.
class ExportLogData : public LogDataBase {
 public:
  ~ExportLogData() override;
  std::vector<std::string> MakeRow(const std::string& startText, const std::string& endText,
                                   const std::string& elapsedText, const std::string& path,
                                   const std::string& writerText) const override;

  std::int32_t status = kProcessLogSuccess;
  double targetDuration = 0.0;  // seconds of the exported range
  std::string fileFormat;  // column "File Format"
  std::string vrFormat;    // column "VR Format"
  std::string useDlus;     // column "Use DLUS": "ON" or "OFF"
  std::string processor;   // column "Processor": "CPU" or the GPU's name
};

class ProcessLogWriter {
 public:
  using Clock = std::chrono::system_clock;

  // `version` is the program's version text (UTF-8). When enabled, the log
  // folder is made with its missing parents.
  ProcessLogWriter(std::string version, bool enabled);
  // Writes the waiting lines of kind 0, then kind 1; jobs never ended are
  // dropped.
  ~ProcessLogWriter();
  ProcessLogWriter(const ProcessLogWriter&) = delete;
  ProcessLogWriter& operator=(const ProcessLogWriter&) = delete;

  bool IsEnabled() const { return enabled_ != 0; }
  const std::string& LogFolder() const { return folder_; }
  // The kind's file; empty for another kind or when disabled.
  std::string LogFilePath(int kind) const;

  // "<prefix>::<path>"; another kind gives an empty prefix.
  static std::string MakeEntryKey(int kind, const std::string& path);
  static const char* HeaderLine(int kind);  // null for another kind

  // Registration (file path in UTF-8); a job already pending under the same
  // key keeps its first registration.
  void AddImageStabLog(const std::string& path, const ImageStabLogData& data);
  void AddExportLog(const std::string& path, const ExportLogData& data);
  void SetEntryStatus(int kind, const std::string& path, std::int32_t status);
  void EndProcess(int kind, const std::string& path);
  void WriteLogFile(int kind);

  // A clock for tests; the system clock when empty.
  void SetClock(std::function<Clock::time_point()> clock);

  // Texts of the columns.
  static std::string DateTimeText(Clock::time_point time);  // local time, "2024/05/01 09:03:07.045"
  static std::string ElapsedText(Clock::duration elapsed);  // "'01:02:03.004"

 private:
  struct Pending {
    Clock::time_point start;
    std::unique_ptr<LogDataBase> data;
    std::int32_t* status = nullptr;  // into `data`
  };
  void Add(int kind, const std::string& path, std::unique_ptr<LogDataBase> data, std::int32_t* status);
  Clock::time_point Now() const;
  bool AppendLines(int kind, const std::vector<std::vector<std::string>>& lines) const;

  std::int32_t enabled_ = 0;
  std::string version_;
  std::string folder_;
  std::map<int, std::string> headers_;
  std::function<Clock::time_point()> clock_;
  std::mutex mutex_;
  std::map<std::string, Pending> pending_;
  std::map<int, std::vector<std::vector<std::string>>> finished_;
};

// The program's one writer: created at start-up when none exists yet, and
// reached by the stabilisation queue and the export manager. Release writes
// what waits (at program end).
std::shared_ptr<ProcessLogWriter> CreateProcessLogWriter(std::string version, bool enabled);
std::shared_ptr<ProcessLogWriter> GetProcessLogWriter();
void ReleaseProcessLogWriter();
