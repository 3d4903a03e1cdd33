#pragma once
// The still export controller as the program makes it: the image
// service's export thread, the usage survey, the Qt progress dialog, the
// message boxes, the free space of the export drive and the clip
// information reader behind the controller's environment.
#include <memory>

#include "app/exportui/VRExportImageController.h"

class VRAppControl;
class VRUsageSurveyController;

// The usage survey's still export list and count.
class VRExportImageUsagePort final : public VRStillExportUsage {
 public:
  explicit VRExportImageUsagePort(VRUsageSurveyController& survey) : survey_(survey) {}
  bool IsCountingOff() override;
  void SetStillExportList(const std::vector<VRImageExportItem>& items) override;
  void CountExport(bool movie) override;

 private:
  VRUsageSurveyController& survey_;
};

// The program's controller over the application controller's models. The
// still export dialog reaches the controller's own operations by casting.
std::unique_ptr<VRExportImageControl> MakeProgramExportImageController(VRAppControl& app);
