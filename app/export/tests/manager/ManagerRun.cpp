/*
 * Runs one whole export, movie or still, while the caller waits, and condenses it into a
 * JobOutcome. For a movie the manager reports to LoopAgent, which wakes the calling thread; that
 * thread plays the main window's loop and continues the job until it ends, fails or runs out of
 * time. A still is polled instead, with an observer collecting its reports. Callbacks may come
 * from other threads, so what they write is guarded by the agent's or observer's mutex. Movie jobs
 * share the manager's single instance and must run one after another.
 */
#include "app/export/tests/manager/ManagerRun.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/export/VRExportManager.h"
#include "app/export/VRStillExportThread.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "platform/text/Text.h"
#include "tests/support/fisheye/FisheyeScene.h"

namespace managerrun {

namespace fs = std::filesystem;

namespace {

// The controller's part for one job: it keeps the reports, answers the
// question before the final write with "go on" and any other failure with
// "stop", and is the main window whose loop continues the job.
class LoopAgent final : public VideoExportAgent, public VRMainWindowPoster, public VRExportUsageSurvey {
 public:
  std::int32_t VRVideoExportCallBack(CUSharedPtr<VRExportParam>, const std::u16string&, std::uint32_t, std::int64_t,
                                     std::int32_t event, std::int32_t kind, double value) override {
    std::lock_guard<std::mutex> hold(lock);
    // A failure carries its value, cut to a whole number: event 8, kind 1, value 6.0 gives
    // "8/1=6", while progress gives "8/0".
    reports.push_back(std::to_string(event) + "/" + std::to_string(kind) + (kind == 1 ? "=" + std::to_string(static_cast<int>(value)) : ""));
    std::int32_t answer = 0;
    if (event == 9) finished = true;
    if (event == 10) ended = true;
    // Value 6.0 is the question before the final write and is answered 0; another failure sets the
    // flag that ends the loop and answers 1.
    if (kind == 1 && value != 6.0) {
      failed = true;
      answer = 1;
    }
    changed.notify_all();
    return answer;
  }
  VRExportUsageSurvey* GetUsageSurveyController() override { return this; }
  VRMainWindowPoster* GetMainFrameWindow() override { return this; }
  // Only queues the number. The continue is left to the looping thread, as with a real window, and
  // does not run inside the manager's call.
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord>) override {
    std::lock_guard<std::mutex> hold(lock);
    messages.push_back(message);
    changed.notify_all();
  }
  void CountExport(bool) override {}
  bool FindClip(const std::u16string&, VRExportClipEntry&) override { return false; }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> reports;
  std::deque<std::uint32_t> messages;
  bool finished = false, ended = false, failed = false;
};

}  // namespace

JobOutcome RunManagerMovieJob(const std::string& source, std::int32_t formatCode, const std::string& outputFolder,
                              int timeoutSeconds) {
  exporttest::MovieExportJob job;
  job.source = source;
  job.formatCode = formatCode;
  job.outputFolder = outputFolder;
  return RunManagerMovieJob(job, timeoutSeconds);
}

JobOutcome RunManagerMovieJob(const exporttest::MovieExportJob& job, int timeoutSeconds) {
  JobOutcome outcome;
  VRExportQueueItem item;
  item.param = exporttest::MakeExportParam(job);

  // Lives on this stack while the manager lives on, so an unfinished job is cancelled below before
  // the agent goes away.
  LoopAgent agent;
  VRExportVideoManager& manager = VRExportVideoManager::GetInstance();
  manager.SetupExportVideo(&agent, {item}, {}, {});
  // The main thread's loop: the continue message runs the next file here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::unique_lock<std::mutex> hold(agent.lock);
  while (true) {
    // The condition is tested before sleeping, so a report that came earlier is not lost. The
    // deadline is fixed once and bounds the whole job, not each wait.
    if (!agent.changed.wait_until(hold, deadline, [&] {
          return agent.finished || agent.ended || agent.failed || !agent.messages.empty();
        })) {
      outcome.timedOut = true;
      break;
    }
    // An end or a failure goes before messages still queued, so no further file is started after
    // it.
    if (agent.finished || agent.ended || agent.failed) break;
    const std::uint32_t message = agent.messages.front();
    agent.messages.pop_front();
    // The manager may report or post from inside the continue, and those callbacks take this same
    // mutex; keeping it here would deadlock.
    hold.unlock();
    if (message == kVRMsgContinueExportVideo) manager.ContinueExportVideo();
    hold.lock();
  }
  // Also true after a timeout, an end without finish or a failure.
  const bool stop = !agent.finished;
  outcome.finished = agent.finished;
  hold.unlock();
  // Runs without the lock for the same reason, and before the reports are copied, so that reports
  // made during the cancel are included.
  if (stop) manager.CancelExport();
  hold.lock();
  outcome.reports = agent.reports;
  hold.unlock();
  const std::vector<std::u16string> paths = manager.GetOutputPaths();
  // The path is given for a finished job only; otherwise it stays empty.
  if (outcome.finished && !paths.empty()) outcome.outputPath = hlx::text::Utf16ToUtf8(paths.back());
  return outcome;
}

namespace {

class StillObserver final : public VRImageExportObserver {
 public:
  void ImgExportProgressCallback(const VRStillExportProgressInfo& info, const std::vector<std::u16string>&,
                                 std::int32_t code) override {
    std::lock_guard<std::mutex> hold(lock);
    reports.push_back(std::to_string(info.kind) + "/" + std::to_string(code));
    if (info.kind == 9) finished = true;
  }
  // Nothing to do, as the caller polls IsBusy.
  void ImgExportDoneCallback() override {}
  std::mutex lock;
  std::vector<std::string> reports;
  bool finished = false;
};

}  // namespace

JobOutcome RunStillJob(const std::string& source, const std::string& outputFolder, int timeoutSeconds) {
  JobOutcome outcome;
  CUSharedPtr<VRImageExportThread> thread = VRImageExportThread::Create();
  // Without a thread the outcome keeps its defaults: not finished, not timed out, no reports.
  if (!thread) return outcome;
  VRImageExportItem item;
  item.outputName = hlx::text::Utf8ToUtf16(fs::path(source).stem().string());
  item.outputFolder = hlx::text::Utf8ToUtf16(outputFolder);
  item.setting.path = hlx::text::Utf8ToUtf16(source);
  item.setting.trimming = 1;  // 3D 180 degrees
  item.setting.equirectangular = true;
  item.setting.skipCalibration1 = true;
  item.outputWidth = 1024;
  item.weight = 0.01f;
  StillObserver observer;
  if (!thread->StartExport({item}, VRImageProcessorValues(), &observer)) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (thread->IsBusy()) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = true;
      // Cancel only asks; the wait for the thread's end comes with the release of the handle
      // below.
      thread->Cancel();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Taken before the handle is released, since the list belongs to the thread object.
  const std::vector<std::u16string> written = thread->GetWrittenPaths();
  if (!written.empty()) outcome.outputPath = hlx::text::Utf16ToUtf8(written.back());
  thread = {};  // joins the thread
  // Read after the join, so the last callback has been recorded.
  std::lock_guard<std::mutex> hold(observer.lock);
  outcome.reports = observer.reports;
  outcome.finished = observer.finished;
  return outcome;
}

bool WriteStillFixture(const std::string& folder, std::string* error) {
  if (hlx::testfisheye::WriteFisheyeStill(folder + "/STILL001.JPG")) return true;
  // A caller that doesn't need the text may pass null.
  if (error != nullptr) *error = "the still cannot be written in " + folder;
  return false;
}

}  // namespace managerrun
