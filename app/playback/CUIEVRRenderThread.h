#pragma once
// The presenter's scheduling thread and the process-wide render report.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUThread.h"
#include "app/playback/CUIEVRDirectManager.h"

namespace hlx::playback {

// Sleeps until the next queued frame is due or the presenter has news, and
// each time lets the manager show, drop or keep the front frame.
class CUIEVRRenderThread final : public CUThread {
 public:
  explicit CUIEVRRenderThread(CUIEVRDirectManager* manager);
  ~CUIEVRRenderThread() override;

  void Wake() { event_.Set(); }

 protected:
  std::uint32_t Run() override;

 private:
  std::recursive_mutex lock_;
  bool stop_ = false;
  CUAutoResetEvent event_;
  ComPtr<CUIEVRDirectManager> manager_;
};

// The frame-rate lines the manager writes while playing, one a frame. The
// report is collected when a clip is unloaded, which may be hours after
// the start, so only the newest lines are kept: the last five minutes at
// 60 frames a second show how playback went at the end and cost a few
// megabytes, however long the clip played.
inline constexpr std::size_t kRenderReportMaxLines = 5 * 60 * 60;

class RenderReport {
 public:
  static RenderReport& GetInstance();
  // The header line, then the collected lines in order (the newest
  // kRenderReportMaxLines of them).
  void GetReport(std::vector<std::u16string>& lines);
  void Add(std::u16string line);
  void Clear();
  std::size_t LineCount();

 private:
  std::recursive_mutex lock_;
  std::deque<std::u16string> lines_;
};

}  // namespace hlx::playback
