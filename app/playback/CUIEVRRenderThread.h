#pragma once
// The presenter's scheduling thread and the process-wide render report.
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

// The frame-rate lines the manager writes while playing.
class RenderReport {
 public:
  static RenderReport& GetInstance();
  // The header line, then every collected line in order.
  void GetReport(std::vector<std::u16string>& lines);
  void Add(std::u16string line);
  void Clear();

 private:
  std::recursive_mutex lock_;
  std::vector<std::u16string> lines_;
};

}  // namespace hlx::playback
