/*
 * Makes the still export controller by filling an environment with the application model's parts,
 * ports and callbacks, and turns finished export items into usage survey records. The environment
 * refers to its ports by raw pointer and keeps them alive through its owned list, which moves into
 * the controller with it. A missing model or survey leaves the matching environment fields at
 * their defaults.
 */
#include "app/shell/program/VRExportImageProgram.h"

#include "app/exportui/VRExportImageThreadPort.h"
#include "app/shell/program/VRExportVideoProgram.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/ui/VRMessageDialog.h"
#include "app/usage/VRUsageExportInfo.h"
#include "app/usage/VRUsageSurveyController.h"

bool VRExportImageUsagePort::IsCountingOff() { return survey_.IsCountingOff(); }

// Builds one survey record for each item, in the same order, and hands the whole list over; an
// empty input gives the survey an empty list.
void VRExportImageUsagePort::SetStillExportList(const std::vector<VRImageExportItem>& items) {
  std::vector<VRUsageExportInfo> infos;
  for (const VRImageExportItem& item : items) {
    VRUsageExportInfo info;
    const VRImageSetting& s = item.setting;
    info.sourcePath = s.path;
    // The usage text is "camera @ lens".
    const std::size_t at = item.usageText.find(u" @ ");
    // For "A1 @ B2" the separator is found at 2, so the camera is "A1" and the lens starts at 2 +
    // 3 = 5, "B2". Text without the separator counts wholly as the camera, with an empty lens.
    info.cameraName = at == std::u16string::npos ? item.usageText : item.usageText.substr(0, at);
    info.lensName = at == std::u16string::npos ? std::u16string() : item.usageText.substr(at + 3);
    info.outputType = static_cast<std::int32_t>(s.trimming);
    info.outputWidth = item.outputWidth;
    info.outputHeight = item.outputHeight;
    info.stillResolutionIndex = static_cast<std::uint32_t>(item.sizeClass);
    info.twoD = s.skipCalibration2;
    info.parallax = s.calibrationCorrection;
    info.pan = s.manualHorizon[0];
    info.tilt = s.manualHorizon[1];
    info.roll = s.manualHorizon[2];
    info.lensMask = s.lensMask;
    const auto category = static_cast<std::int32_t>(s.modelGroup);
    info.projection = VRUsageExportInfo::ProjectionKind(category);
    info.projectionCentral = VRUsageExportInfo::ProjectionIsCentral(category, s.equirectangular);
    infos.push_back(std::move(info));
  }
  survey_.SetStillExportList(std::move(infos));
}

void VRExportImageUsagePort::CountExport(bool movie) { survey_.CountExport(movie); }

std::unique_ptr<VRExportImageControl> MakeProgramExportImageController(VRAppControl& app) {
  VRExportImageEnvironment env;
  AppModel* model = app.appModel;
  env.appModel = model;
  if (model != nullptr) {
    env.clipList = model->categorizeListModel.get();
    env.exportModel = model->exportImageModel.get();
    env.menuModel = model->menuModel.get();
  }
  env.capability = app.processorCapability.get();
  // The raw pointer is what the controller uses; the entry in owned is what keeps the port alive.
  // Dropping that entry would leave env.thread dangling once this function returns.
  std::shared_ptr<VRStillExportPort> thread = MakeServiceStillExportPort();
  env.thread = thread.get();
  env.owned.push_back(thread);
  // The cast gives null both when there is no survey and when it is of another type; env.usage
  // then stays unset.
  if (auto* survey = dynamic_cast<VRUsageSurveyController*>(app.usageSurveyController.get())) {
    auto usage = std::make_shared<VRExportImageUsagePort>(*survey);
    env.usage = usage.get();
    env.owned.push_back(usage);
  }
  env.showMessage = [](int number) { return ShowMessageByNumber(number); };
  env.showText = [](int id) { return ShowMessageByTextId(id); };
  env.showDiskSpace = [](const std::u16string& folder, double free, double needed) {
    return ShowDiskSpaceMessage(folder, free, needed);
  };
  env.readMainProperty = [](const std::u16string& path, MediaFileInfo& record) {
    VRHLXMediaInfor::GetVRMediaMainProperty(path, record);
  };
  env.makeProgressDialog = [] { return std::make_unique<VRExportVideoProgressWindow>(); };
  return std::make_unique<VRExportImageController>(&app, std::move(env));
}
