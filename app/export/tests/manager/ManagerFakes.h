/*
 * Lets a test drive the manager by hand and then read what each neighbour was asked. Reports
 * arrive at FakeAgent, which also hands out the survey and window it owns; FakeFactory builds
 * FakeExporter objects, and Send on one of them plays the part of a running chain. The agent and
 * the window lock their records, because notifications may come from exporter threads. The
 * factory, queue, helper and log have no lock, so their fields are to be read when no other thread
 * is calling them.
 */
#pragma once
// Recording fakes of the export manager's neighbours: an agent that keeps
// every report, an exporter whose notifications the test sends, makers that
// record which exporter they were asked for, the open queue, the
// stabilisation helper, the log and a main window that keeps its posts.
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/export/VRExportManager.h"
#include "platform/text/Text.h"

namespace managertest {

// One report flattened to plain values, so a test can compare it after the job is gone; of the
// parameters only their presence is kept.
struct SeenReport {
  std::int32_t event = 0;
  std::int32_t kind = 0;
  std::string text;
  std::uint32_t percent = 0;
  std::int64_t time = 0;
  double value = 0;
  bool withParameters = false;
};

class FakeSurvey final : public VRExportUsageSurvey {
 public:
  // A call with false leaves the count as it is.
  void CountExport(bool movie) override { counted += movie ? 1 : 0; }
  bool FindClip(const std::u16string& path, VRExportClipEntry& entry) override {
    // The first entry with an equal path wins; on a miss the caller's entry stays untouched.
    for (const auto& [p, e] : clips)
      if (p == path) {
        entry = e;
        return true;
      }
    return false;
  }
  std::vector<std::pair<std::u16string, VRExportClipEntry>> clips;
  int counted = 0;
};

class FakeWindow final : public VRMainWindowPoster {
 public:
  // The record is dropped when the call returns; only the message number is kept.
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord>) override {
    std::lock_guard<std::mutex> hold(lock);
    posts.push_back(message);
  }
  // Takes the lock so that a test's loop can poll while an exporter thread posts.
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return posts.size();
  }
  std::mutex lock;
  std::vector<std::uint32_t> posts;
};

class FakeAgent final : public VideoExportAgent {
 public:
  std::int32_t VRVideoExportCallBack(CUSharedPtr<VRExportParam> parameters, const std::u16string& text,
                                     std::uint32_t percent, std::int64_t time, std::int32_t event, std::int32_t kind,
                                     double value) override {
    std::lock_guard<std::mutex> hold(lock);
    // The values follow the field order of SeenReport, not the parameter order: event and kind
    // come first here but after the time in the call.
    reports.push_back({event, kind, hlx::text::Utf16ToUtf8(text), percent, time, value, bool(parameters)});
    // Only a failure (kind 1) gets the test's answer; other reports get 0.
    return kind == 1 ? failureAnswer : 0;
  }
  VRExportUsageSurvey* GetUsageSurveyController() override { return &survey; }
  // With withWindow cleared the manager meets a null window, the case of a program without one.
  VRMainWindowPoster* GetMainFrameWindow() override { return withWindow ? &window : nullptr; }

  // "event/kind" of every report, in order.
  std::vector<std::string> Sequence() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    for (const auto& r : reports) out.push_back(std::to_string(r.event) + "/" + std::to_string(r.kind));
    return out;
  }
  // Returns a copy made under the lock, so the caller can walk it while further reports arrive.
  std::vector<SeenReport> Reports() {
    std::lock_guard<std::mutex> hold(lock);
    return reports;
  }

  std::mutex lock;
  std::vector<SeenReport> reports;
  std::int32_t failureAnswer = 0;
  // Read without the lock, so set it before the job starts.
  bool withWindow = true;
  FakeSurvey survey;
  FakeWindow window;
};

// An exporter that runs nothing: the test sends its notifications.
class FakeExporter final : public VRMovieExporter {
 public:
  explicit FakeExporter(std::u16string folder, std::u16string name) : m_folder(std::move(folder)), m_name(std::move(name)) {}
  void Start() override { ++started; }
  // The notification runs inside this call, so the manager's handler is entered before Stop
  // returns.
  void Stop() override {
    ++stopped;
    // As the chain's sink does: a stop reports once, on the caller's thread.
    if (reportStop) Notify(SinkAborted, 0);
  }
  void Drain() override { ++drained; }
  std::u16string GetOutputFolder() override { return m_folder; }
  std::u16string GetOutputFileName() override { return m_name; }
  // Hands back the answer to the notification, so a test can check what a chain would be told, for
  // instance after a failure.
  std::int32_t Send(std::int32_t kind, double value = 0) { return Notify(static_cast<std::uint32_t>(kind), value); }

  std::atomic<int> started{0}, stopped{0}, drained{0};
  // When cleared, Stop only counts, and a test can send the abort itself at a moment of its
  // choice.
  bool reportStop = true;

 private:
  std::u16string m_folder, m_name;
};

class FakeFactory final : public VRExportExporterFactory {
 public:
  CUSharedPtr<VRMovieExporter> MakeMovieExporter(const CUSharedPtr<VRExportParam>& job) override {
    return Make("movie", job);
  }
  CUSharedPtr<VRMovieExporter> MakeFourStreamMovieExporter(const CUSharedPtr<VRExportParam>& job) override {
    return Make("movie4", job);
  }
  CUSharedPtr<VRMovieExporter> MakeRawExporter(const CUSharedPtr<VRExportParam>& job) override {
    return Make("raw", job);
  }
  CUSharedPtr<VRMovieExporter> MakeFourStreamRawExporter(const CUSharedPtr<VRExportParam>& job) override {
    return Make("raw4", job);
  }
  std::int32_t AudioStreamCount(const std::u16string&) override {
    ++streamQueries;
    return streams;
  }

  CUSharedPtr<VRMovieExporter> Make(const char* what, const CUSharedPtr<VRExportParam>& job) {
    // Recorded before the canMake check: a refused request still shows in made, while exporters
    // gets no entry, so the two lists can differ in length.
    made.push_back(what);
    if (!canMake) return {};
    // An output name "A" gives "A.vr.MP4" in "/out", for the raw variants too.
    auto* exporter = new FakeExporter(u"/out", hlx::text::Utf8ToUtf16(hlx::text::Utf16ToUtf8(job->outputName->View()) + ".vr.MP4"));
    // The list holds its own handle, so the counters stay readable after the manager has let go of
    // the exporter.
    exporters.push_back(CUSharedPtr<FakeExporter>(exporter));
    return CUSharedPtr<VRMovieExporter>(exporter);
  }
  // Needs at least one exporter made; the list must not be empty.
  FakeExporter& Last() { return *exporters.back(); }

  std::vector<std::string> made;
  std::vector<CUSharedPtr<FakeExporter>> exporters;
  std::int32_t streams = 2;
  int streamQueries = 0;
  bool canMake = true;
};

class FakeOpenQueue final : public VRExportMovieOpenQueue {
 public:
  bool AddRequest(const std::u16string& path, std::uint32_t flags) override {
    requests.emplace_back(hlx::text::Utf16ToUtf8(path), flags);
    return true;
  }
  void SetSuspended(bool mode, bool drop) override { suspended.emplace_back(mode, drop); }
  bool GetCurrentCalibration(std::array<double, 8>& values, std::int32_t& code) override {
    values = calibration;
    code = result;
    return true;
  }
  std::vector<std::pair<std::string, std::uint32_t>> requests;
  std::vector<std::pair<bool, bool>> suspended;
  // Eight different values, so a swapped or shifted entry shows in a comparison.
  std::array<double, 8> calibration{1, 2, 3, 4, 5, 6, 7, 8};
  std::int32_t result = 0;
};

class FakeStabHelper final : public VRExportStabHelper {
 public:
  bool AddFiletoList(const std::u16string& path, std::int32_t mode, bool notify, std::int32_t value) override {
    // Path "/out/A.MP4" with mode 1, notify true and value 7 becomes "/out/A.MP4:1:1:7"; the flag
    // prints as 0 or 1.
    added.push_back(hlx::text::Utf16ToUtf8(path) + ":" + std::to_string(mode) + ":" + std::to_string(notify) + ":" +
                    std::to_string(value));
    return true;
  }
  void SetExportFlag(bool on) override { exportFlag = on; }
  // Stays true once set; a test that looks for a second call has to reset it.
  void ClearNotifyFlag() override { notifyCleared = true; }
  std::u16string GetCurrentFile() override { return current; }
  bool IsRequestInWork() override { return inWork; }
  std::int64_t GetFramesDone() override { return framesDone; }

  std::vector<std::string> added;
  bool exportFlag = false;
  bool notifyCleared = false;
  std::u16string current;
  bool inWork = false;
  std::int64_t framesDone = 0;
};

class FakeLog final : public VRExportLog {
 public:
  bool IsEnabled() override { return enabled; }
  void AddExportLog(const VRExportParam&, const std::u16string& path) override {
    calls.push_back("add " + hlx::text::Utf16ToUtf8(path));
  }
  void EndProcess(const std::u16string& path, std::int32_t status) override {
    calls.push_back("end " + hlx::text::Utf16ToUtf8(path) + " " + std::to_string(status));
  }
  void WriteLogFile() override { calls.push_back("write"); }
  // Only IsEnabled looks at this. The other methods record regardless, so a call made while the
  // log is off still shows up in calls.
  bool enabled = true;
  // One list for the three kinds of call, so their order can be checked, such as "add /out/A",
  // "end /out/A 0", "write".
  std::vector<std::string> calls;
};

}  // namespace managertest
