#pragma once
// The neighbours of the application controller that live in other parts of
// the program (the clip list controller, the usage survey, the export
// controllers, the clip-open queue), each reached through one small
// interface holding only the operations the controller calls. A neighbour
// implements its interface (or an adapter does) and is made through the
// controller's factories; a neighbour that has none yet stays empty, as a
// failed allocation would leave it: nothing is called on it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/shell/seams/VRAgents.h"
#include "app/shell/common/VRRegistry.h"

class VRAppControl;

// The clip list controller.
class VRClipListControl {
 public:
  virtual ~VRClipListControl() = default;
  // Scans the folder into the clip lists; its result is handed on as it is.
  virtual int handleFolderSelected(std::u16string folder) = 0;
  // Stores the settings models into the side-car of the clip at the index
  // of the working mode's list (`store`), or loads them from it.
  virtual void LoadSelectedClipSettings(std::int32_t /*index*/, bool /*store*/) {}
  // Holds the messages of the scans back while the program starts, so that
  // they come over its window; releasing shows those that came meanwhile.
  virtual void HoldScanMessages(bool /*hold*/) {}
};

// The usage-survey controller.
class VRUsageSurveyControl {
 public:
  virtual ~VRUsageSurveyControl() = default;
  virtual void Initialize(bool disabled) = 0;
  virtual void SetSurveyProgramPath(std::u16string_view path) = 0;
  virtual void WriteReportIfMissing() = 0;
  // At shutdown: writes the report and starts the survey program when the
  // survey is enabled.
  virtual void SendSurveyData() = 0;
  // A clip opened for preview (kind 1 movies, 0 stills).
  virtual void CountClipPreview(const std::u16string& /*path*/, std::int32_t /*kind*/) {}
  // The working mode (0 video, 1 image) whose pending counts are taken.
  virtual void CountProcessorSetting(std::int32_t /*mode*/) {}
  // Usage counting is switched off.
  virtual bool IsCountingOff() const { return false; }
  // The export queues of an export that never ran are dropped before the
  // export dialog opens.
  virtual void ClearPendingExports() {}
};

// What the clip list tells the usage statistics.
inline constexpr std::size_t kVRClipListCountCount = 17;
using VRClipListCounts = std::array<std::int32_t, kVRClipListCountCount>;
class VRClipListUsage {
 public:
  virtual ~VRClipListUsage() = default;
  // The seventeen counts of a scan, in the order of VRClipListCountsOf.
  virtual void SetListCounts(const VRClipListCounts& counts) = 0;
  // One camera-and-lens text ("model @ lens") into the occurrence map.
  virtual void CountTextOccurrence(const std::u16string& text) = 0;
  // The working mode when the pane's view mode is committed.
  virtual void CountProcessorSetting(std::int32_t mode) = 0;
};

// Message 40799's record from the movie export: why the export stopped
// while it wrote (25 the output folder is gone, 26 the remaining files do
// not fit, 28 the output cannot be written) and three texts, empty when
// sent. The receiver frees it with its texts.
struct VRExportStopInfo {
  std::int32_t reason = 0;
  std::u16string texts[3];
};
// The two export controllers; the still-export controller is also an
// image agent and is destroyed through it.
class VRExportVideoControl {
 public:
  virtual ~VRExportVideoControl() = default;
  // The movie export dialog's export button; true when the export started.
  virtual bool HanderExportVideo() { return false; }
  // The main frame's handlers of the movie export's messages (on the UI
  // thread): 40798 hands over its error code (null when the message had
  // none), 40799 in video mode its stop record when it has one, else
  // HandleCancelExportProgress is called. 40800 needs no controller.
  virtual void HandleExportError(std::unique_ptr<std::int32_t> /*code*/) {}
  virtual void HandleExportCanceled(std::unique_ptr<VRExportStopInfo> /*info*/) {}
  virtual void HandleCancelExportProgress() {}
  // The window the controller posts 40798 to 40800 to; set by the main
  // frame when it exists and cleared (0) before it goes.
  virtual void SetMainFrameWindow(std::uint64_t /*window*/) {}
};
class VRExportImageControl : public virtual ImageAgent {
 public:
  ~VRExportImageControl() override = default;
  // The still export dialog's export button; true when the export started.
  virtual bool DoExportImages() { return false; }
  // The main frame's handler of 40799 in image mode (UI thread).
  virtual void HandleCancelExportProgress() {}
  // The window the controller posts 40799 to; set by the main frame when
  // it exists and cleared (0) before it goes.
  virtual void SetMainFrameWindow(std::uint64_t /*window*/) {}
};

// The process-wide clip-open queue's members the controller writes.
class VRMovieOpenQueueSettings {
 public:
  virtual ~VRMovieOpenQueueSettings() = default;
  virtual void SetKrxSdkFunc(const KrxSdkFunc& table) = 0;
  virtual void SetProcessorCapability(VRProcessorCapability* capability) = 0;
  virtual void SetProcessor(std::int32_t processor) = 0;
};

// The stabilisation-parameter queue as the main frame, the settings
// controller and the main menu use it; every call on the UI thread.
struct VRStabProcessorChoice {
  std::int32_t mode = 1;          // 1 CPU, 2 GPU
  std::uint32_t deviceMask = 0;   // 1 shifted left by the device number; 0 for none
  bool useFlags[3] = {false, false, false};  // raw, transform, upscale
  std::int32_t device = -1;
};
class VRStabParamQueue {
 public:
  virtual ~VRStabParamQueue() = default;
  // True when a new job was queued.
  virtual bool AddFiletoList(const std::u16string& path, std::int32_t mode, bool forExport, std::int32_t priority) = 0;
  // The mode the clip's parameters are (to be) made in; 0 when not queued,
  // 1 for a clip that is not stabilisation-compatible.
  virtual std::int32_t GetStabParamStatus(const std::u16string& path) = 0;
  virtual bool CancelRequest(const std::u16string& path) = 0;
  virtual bool CancelRequestToSwitchMode(const std::u16string& path, std::int32_t mode, std::int32_t priority) = 0;
  // Every queued job to priority 0, before a new selection is queued.
  virtual void LowerQueuedPriorities() = 0;
  virtual void SetProcessorChoice(const VRStabProcessorChoice& choice) = 0;
  // The clip of the job in work; empty when there is none.
  virtual std::u16string GetCurrentFile() = 0;
  // One notification of message 40815, handled in the main frame's order
  // (progress count, or the wait, the log entry's end and the next job).
  // The clip whose job ended; empty for progress or an unknown request.
  virtual std::u16string HandleStabParamNotification(std::uint64_t request, std::int32_t state,
                                                     std::int32_t progress) = 0;
  // At closing: waits at most `milliseconds` for a cancellation to be
  // reported; true when none is outstanding any more.
  virtual bool WaitForCancelEvent(std::int64_t milliseconds) = 0;
};

// The main frame's layout, read when the program closes.
enum class VRPane { Setting, CategorizeList, MetaData };
enum class VRSplitter { Left, Right, MetaData };
struct VRPaneExtent {
  bool exists = false;
  std::int32_t current = 0;  // width (height for the metadata pane)
  std::int32_t stored = 0;   // the pane's remembered size, used when current is 0
};
class VRLayoutSource {
 public:
  virtual ~VRLayoutSource() = default;
  virtual bool GetMainWindowPlacement(VRWindowPlacement& placement) = 0;
  virtual VRPaneExtent GetPaneExtent(VRPane pane) = 0;
  virtual bool IsSplitterShut(VRSplitter splitter) = 0;
};

// How the controller makes its neighbours. The program's factories make
// the processor probe and the product version; the others give nothing
// until their neighbour exists.
struct VRAppControlNeighbours {
  std::function<std::unique_ptr<VRProcessorCapability>()> makeProcessorCapability;
  std::function<std::unique_ptr<VRUsageSurveyControl>(VRAppControl&)> makeUsageSurvey;
  std::function<std::shared_ptr<VRClipListControl>(VRAppControl&)> makeClipList;
  std::function<std::unique_ptr<VRExportImageControl>(VRAppControl&)> makeExportImage;
  std::function<std::unique_ptr<VRExportVideoControl>(VRAppControl&)> makeExportVideo;
  std::function<VRMovieOpenQueueSettings*()> movieOpenQueue;
  std::function<VRStabParamQueue*()> stabParamQueue;
  std::function<std::u16string()> productVersion;
};

VRAppControlNeighbours VRProgramNeighbours();
