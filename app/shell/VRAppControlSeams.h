#pragma once
// The neighbours of the application controller that live in other parts of
// the program (the clip list controller, the usage survey, the export
// controllers, the clip-open queue), each reached through one small
// interface holding only the operations the controller calls. A neighbour
// implements its interface (or an adapter does) and is made through the
// controller's factories; a neighbour that has none yet stays empty, as a
// failed allocation would leave it: nothing is called on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/shell/VRAgents.h"
#include "app/shell/VRRegistry.h"

class VRAppControl;

// The clip list controller.
class VRClipListControl {
 public:
  virtual ~VRClipListControl() = default;
  // Scans the folder into the clip lists; its result is handed on as it is.
  virtual int handleFolderSelected(std::u16string folder) = 0;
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
};

// The two export controllers; the still-export controller is also an
// image agent and is destroyed through it.
class VRExportVideoControl {
 public:
  virtual ~VRExportVideoControl() = default;
};
class VRExportImageControl : public virtual ImageAgent {
 public:
  ~VRExportImageControl() override = default;
};

// The process-wide clip-open queue's members the controller writes.
class VRMovieOpenQueueSettings {
 public:
  virtual ~VRMovieOpenQueueSettings() = default;
  virtual void SetKrxSdkFunc(const KrxSdkFunc& table) = 0;
  virtual void SetProcessorCapability(VRProcessorCapability* capability) = 0;
  virtual void SetProcessor(std::int32_t processor) = 0;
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
  std::function<std::u16string()> productVersion;
};

VRAppControlNeighbours VRProgramNeighbours();
