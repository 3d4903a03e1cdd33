/*
 * Drives an image export thread through the still export port. Start gives the thread a relay as
 * its observer; the thread's callbacks copy their data into a report and pass it to whatever sink
 * the relay holds. One mutex guards that sink pointer, so changing it and calling through it
 * exclude each other.
 */
#include "app/exportui/VRExportImageThreadPort.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app/export/VRStillExportThread.h"
#include "app/playback/VRImageService.h"

namespace {

// The thread's observer: hands each report to the sink while one is set.
class Relay final : public VRImageExportObserver {
 public:
  void Set(VRStillExportSink* sink) {
    // Waits for a report in progress to return from the sink. The mutex is not recursive, so a
    // sink that called Detach or Start from inside a report would lock up.
    std::lock_guard<std::mutex> hold(lock_);
    sink_ = sink;
  }
  void ImgExportProgressCallback(const VRStillExportProgressInfo& info, const std::vector<std::u16string>&,
                                 std::int32_t code) override {
    VRStillExportReport report;
    report.text = info.text;
    report.percent = info.percent;
    report.remaining = info.remaining;
    report.kind = info.kind;
    report.code = code;
    // The sink only posts, so holding the lock never waits for the UI.
    std::lock_guard<std::mutex> hold(lock_);
    if (sink_ != nullptr) sink_->OnStillReport(report);
  }
  void ImgExportDoneCallback() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (sink_ != nullptr) sink_->OnStillSaved();
  }

 private:
  std::mutex lock_;
  VRStillExportSink* sink_ = nullptr;
};

class ThreadPort final : public VRStillExportPort {
 public:
  explicit ThreadPort(CUSharedPtr<VRImageExportThread> thread) : thread_(std::move(thread)) {}
  ~ThreadPort() override {
    // The sink goes first, so that a run being cancelled can no longer call into a controller that
    // may be going away too. The wait below polls every 2 ms and ends after 30 seconds at the
    // latest.
    relay_.Set(nullptr);
    if (!thread_) return;
    // The thread keeps the relay's address until its run ends.
    thread_->Cancel();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (thread_->IsBusy() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool IsBusy() override { return thread_ && thread_->IsBusy(); }
  bool Start(const std::vector<VRImageExportItem>& items, const VRImageProcessorValues& processor,
             VRStillExportSink* sink) override {
    if (!thread_) return false;
    // Set before the thread starts, or the first reports would find no sink and be dropped.
    relay_.Set(sink);
    return thread_->StartExport(items, processor, &relay_);
  }
  void Cancel() override {
    if (thread_) thread_->Cancel();
  }
  void Detach() override { relay_.Set(nullptr); }

 private:
  // The relay outlives the thread's last report: the thread goes first.
  Relay relay_;
  CUSharedPtr<VRImageExportThread> thread_;
};

}  // namespace

std::unique_ptr<VRStillExportPort> MakeServiceStillExportPort() {
  CUSharedPtr<VRImageExportThread> thread = VRImageService::GetInstance().GetExportThread();
  if (!thread) return nullptr;
  return std::make_unique<ThreadPort>(thread);
}

std::unique_ptr<VRStillExportPort> MakeOwnStillExportPort() {
  CUSharedPtr<VRImageExportThread> thread = VRImageExportThread::Create();
  if (!thread) return nullptr;
  return std::make_unique<ThreadPort>(thread);
}
