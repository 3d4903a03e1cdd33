/*
 * Runs the presenter's scheduling loop and keeps the bounded list of report lines. Each pass
 * sleeps for the time UpdateCurrentSample gave, or until Wake sets the event, and then asks the
 * manager again. The destructor sets stop_ and the event, and lets the manager go only after
 * waiting for the thread.
 */
#include "app/playback/CUIEVRRenderThread.h"

namespace hlx::playback {

CUIEVRRenderThread::CUIEVRRenderThread(CUIEVRDirectManager* manager) : manager_(manager) {}

CUIEVRRenderThread::~CUIEVRRenderThread() {
  {
    std::lock_guard guard(lock_);
    stop_ = true;
    event_.Set();
  }
  Wait();
  manager_.Reset();
}

std::uint32_t CUIEVRRenderThread::Run() {
  std::unique_lock guard(lock_);
  LONG wait = -1;
  while (!stop_) {
    guard.unlock();
    if (wait < 0) event_.Wait();
    else event_.WaitWithTimeout(static_cast<std::uint32_t>(wait));
    guard.lock();
    if (stop_) break;
    LONG next = -1;
    // Unlocked for the call, so the destructor can set stop_ meanwhile. A wake during it stays in
    // the auto-reset event and ends the next wait.
    guard.unlock();
    manager_->UpdateCurrentSample(&next);
    guard.lock();
    wait = next < 0 ? -1 : next;
  }
  return 0;
}

RenderReport& RenderReport::GetInstance() {
  static RenderReport report;
  return report;
}

void RenderReport::GetReport(std::vector<std::u16string>& lines) {
  std::lock_guard guard(lock_);
  // "%20s" of "Frame", then a line end.
  lines.push_back(std::u16string(15, u' ') + u"Frame\n");
  lines.insert(lines.end(), lines_.begin(), lines_.end());
}

void RenderReport::Add(std::u16string line) {
  std::lock_guard guard(lock_);
  if (lines_.size() >= kRenderReportMaxLines) lines_.pop_front();
  lines_.push_back(std::move(line));
}

std::size_t RenderReport::LineCount() {
  std::lock_guard guard(lock_);
  return lines_.size();
}

void RenderReport::Clear() {
  std::lock_guard guard(lock_);
  lines_.clear();
}

}  // namespace hlx::playback
