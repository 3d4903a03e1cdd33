#pragma once
// The usage survey: unless it is switched off, the program counts how its
// features are used, gathers a description of the computer, writes both as
// the usage report and, at shutdown, starts the survey program with the
// report's path. Most counters live in the usage record (CollectionModel),
// which the rest of the program raises directly; this controller keeps the
// counts that need bookkeeping (text frequencies, list counts that wait for
// their working mode, the export queues) and writes the report.
//
// The application controller makes one at its construction step. All
// operations run on the user-interface thread; the PC information is read
// on a worker thread the controller owns, which writes the usage record's
// "SIW_" values under the controller's lock and nothing else.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/shell/seams/VRAppControlSeams.h"
#include "app/usage/CPCInfo.h"
#include "app/usage/VRUsageExportInfo.h"
#include "app/usage/VRUsageSurveyOwner.h"

class CollectionModel;
class CXMLUsageSurvey;

// The frequency of distinct texts, in the order they first came.
class VRUsageTextCounts {
 public:
  void Count(const std::u16string& text);
  // The text with the highest count, the first one among equals; empty
  // when there is none.
  std::u16string MostFrequent() const;
  void Remove(const std::u16string& text);
  void Clear() { m_entries.clear(); }
  bool Empty() const { return m_entries.empty(); }

 private:
  struct Entry {
    std::u16string text;
    std::int64_t count = 0;
  };
  std::vector<Entry> m_entries;
};

// The frame-rate text of a rate over a scale: "23.976fps" ... "119.88fps"
// for the eight rates the cameras record, empty for any other.
std::u16string FrameRateText(std::uint32_t rate, std::uint32_t scale);

// What the preview count reads of one clip.
struct VRUsageClipFacts {
  std::u16string cameraName;
  std::u16string lensName;
  std::u16string cameraSerialNumber;
  std::u16string lensSerialNumber;
  bool hasLensMetadata = false;
  std::uint32_t width = 0;  // the display size, else the coded size
  std::uint32_t height = 0;
  std::uint32_t rate = 0;
  std::uint32_t scale = 0;
  std::uint64_t frameCount = 0;
  bool hasAudio = false;
  std::uint32_t audioSampleType = 0;  // four-character code
  std::uint32_t videoCodec = 0;       // four-character code ('jpeg' for stills)
};
// The facts of a clip through the information manager; false when the
// library does not serve the path.
bool ReadUsageClipFacts(const std::u16string& path, bool isMovie, VRUsageClipFacts& facts);

// The widths of a still's resolution settings 0 to 10; 0 for any other.
std::uint32_t VRUsageStillWidth(std::uint32_t resolutionIndex);

// The survey program's path and argument vector, or false when the program
// may not be started: only an absolute path to a regular, executable file
// that neither group nor others may write.
bool SurveyProgramCommand(const std::u16string& programPath, std::string_view argument,
                          const std::u16string& reportPath, std::string& path, std::vector<std::string>& arguments);

class VRUsageSurveyController final : public VRUsageSurveyControl, public VRClipListUsage {
 public:
  // The text-frequency maps: 0, 1 and 3 to 22 (there is no map 2).
  static constexpr std::size_t kTextMapCount = 23;
  static constexpr std::size_t kListCountCount = kVRClipListCountCount;
  using ListCounts = VRClipListCounts;

  explicit VRUsageSurveyController(VRUsageSurveyOwner* owner);
  ~VRUsageSurveyController() override;
  VRUsageSurveyController(const VRUsageSurveyController&) = delete;
  VRUsageSurveyController& operator=(const VRUsageSurveyController&) = delete;

  // The seam of the application controller.
  // Once at start-up: with disabled set nothing is counted, written or
  // started. Otherwise the report path in the private temporary folder
  // with a header-only report, the PC-information thread and the GPU
  // acceleration text.
  void Initialize(bool disabled) override;
  void SetSurveyProgramPath(std::u16string_view path) override;
  // The full report, when the report path is set and nothing is there.
  void WriteReportIfMissing() override;
  // At shutdown: the most frequent texts into the usage record, the full
  // report and the survey program with "SendData_HLX"; then every map and
  // queue emptied. Waits for the PC information at most pcInformationWait.
  void SendSurveyData() override;
  // kind 1 movies, 0 stills.
  void CountClipPreview(const std::u16string& path, std::int32_t kind) override;
  // The working mode (0 movies, 1 stills) whose pending list counts are
  // taken over.
  void CountProcessorSetting(std::int32_t mode) override { SetWorkingMode(mode); }
  bool IsCountingOff() const override { return m_disabled; }
  // The movie, still and duration queues emptied.
  void ClearPendingExports() override {
    m_movieExports.clear();
    m_stillExports.clear();
    m_durations.clear();
  }

  // What the clip list reports.
  void SetListCounts(const ListCounts& counts) override;
  void CountTextOccurrence(const std::u16string& text) override { CountText(17, text); }
  void SetWorkingMode(std::int32_t mode);

  // The export code's queues: pushed before an export runs, taken by
  // CountExport when it finished. An export that starts replaces the
  // queue of its kind with its own items (and, for movies, their
  // durations), so nothing of a refused or broken export stays behind.
  void SetMovieExportList(std::vector<VRUsageExportInfo> infos, std::vector<std::int32_t> durations);
  void SetStillExportList(std::vector<VRUsageExportInfo> infos);
  // The settings' projection conversion switch (on without a settings model).
  bool EquirectangularConversion() const;
  void PushMovieExport(VRUsageExportInfo info);
  void PushStillExport(VRUsageExportInfo info);
  void PushExportDuration(std::int32_t seconds);
  void CountExport(bool isMovie);

  // The menu command that changes the survey agreement; false when the
  // survey program could not be started (none is set, or it failed).
  bool ChangeAgreementStatus();
  // Starts the survey program with the argument and the report path; true
  // when it started.
  bool RunSurveyProgram(std::string_view argument);

  void CountText(std::size_t map, const std::u16string& text);
  std::u16string MostFrequentText(std::size_t map) const;
  void RemoveText(std::size_t map, const std::u16string& text);
  void CollectReportValues();
  // The report written to the report path, replacing any file there; false
  // when it could not be written.
  bool WriteReport(bool headerOnly);
  // The report's text as WriteReport writes it.
  std::string ReportText(bool headerOnly);

  const std::u16string& ReportPath() const { return m_reportPath; }
  const ListCounts& PendingListCounts() const { return m_pending; }
  // The PC-information thread has stored its values or given up.
  bool PCInformationFinished() const;

  // Seams for tests; the program keeps the defaults.
  std::function<VRPCInformation()> collectPCInformation = CollectPCInformation;
  std::function<bool(const std::u16string&, bool, VRUsageClipFacts&)> readClipFacts = ReadUsageClipFacts;
  std::chrono::milliseconds pcInformationWait{2000};

 private:
  struct PCThreadState {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool abandoned = false;  // shutdown no longer waits: the thread leaves the record alone
  };

  void TransferModeCounts();
  void CountMovieExport(const VRUsageExportInfo& info);
  void CountStillExport(const VRUsageExportInfo& info);
  void AddReportEntries(CXMLUsageSurvey& report);
  bool Is2DDisplay() const;
  bool ProcessorIsGpu() const;
  std::u16string VersionText() const;

  CollectionModel* m_collection = nullptr;
  VRUsageSurveyOwner* m_owner = nullptr;
  const VRProcessorCapability* m_capability = nullptr;
  std::u16string m_reportPath;
  std::u16string m_programPath;
  bool m_disabled = false;
  bool m_initialized = false;
  std::int32_t m_workingMode = 0;
  ListCounts m_pending{};
  std::deque<VRUsageExportInfo> m_movieExports;
  std::deque<VRUsageExportInfo> m_stillExports;
  std::deque<std::int32_t> m_durations;
  std::array<VRUsageTextCounts, kTextMapCount> m_maps;
  std::shared_ptr<PCThreadState> m_pcState = std::make_shared<PCThreadState>();
  std::thread m_pcThread;
};

// The program's factory for the application controller's construction step.
std::unique_ptr<VRUsageSurveyControl> VRMakeUsageSurveyController(VRUsageSurveyOwner& owner);
