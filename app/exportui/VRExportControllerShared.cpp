/*
 * Turns the optional parts of an export environment into usable values and gathers a clip's
 * side-car entries in one struct. A missing part becomes an empty path, false, the process-wide
 * poster or a debug line, so callers need no null tests of their own. The side-car reader starts
 * from the struct's defaults and lets each getter fill its own fields.
 */
#include "app/exportui/VRExportControllerShared.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"

std::u16string VRExportFolderPath(const VRExportEnvironmentCommon& env) {
  return env.appModel != nullptr ? env.appModel->FolderSelectPath : std::u16string();
}

bool VRExportIs2D(const VRExportEnvironmentCommon& env) { return env.clipList != nullptr && env.clipList->Is2DFormat; }

std::shared_ptr<hlx::ui::MessagePoster> VRExportPoster(const VRExportEnvironmentCommon& env) {
  return env.poster ? env.poster : hlx::ui::GetMessagePoster();
}

void VRExportShow(const std::function<int(int)>& show, int id, const char* caller) {
  if (show) show(id);
  else DebugPrint("%s %d\n", caller, id);
}

VRExportSideCarValues VRReadExportSideCarValues(const HalvistaCommon::SideCar& sideCar, const MediaFileInfo& clip) {
  using H = HalvistaCommon;
  VRExportSideCarValues v;
  if (!sideCar) return v;
  H::GetSideCarExportFormat(sideCar, v.theater, clip);
  // The flag tells a value that was read from a default. The getters whose result is not kept show
  // a missing entry only by the default, such as -1 for developFrame.
  v.cropRead = H::GetSideCarCrop(sideCar, v.crop);
  v.inOutRead = H::GetSideCarInOutPoint(sideCar, v.inPoint, v.outPoint);
  H::GetSideCarStatus(sideCar, v.calibrationOn);
  v.resultRead = H::GetSideCarResult(sideCar, v.result);
  v.paramsRead = H::GetSideCarParams(sideCar, v.params);
  H::GetSideCarPanTiltRoll(sideCar, v.pan, v.tilt, v.roll);
  H::GetSideCarDevelopParams(sideCar, v.develop, v.developFrame);
  H::GetSideCarLensMask(sideCar, v.lensMask);
  H::GetSideCarLensMask3DSBS(sideCar, v.lensMask3DSBS);
  H::GetSideCarStabSettings(sideCar, v.stabilisation, v.stabilisationMode, v.stabilisationMode2);
  H::GetSideCarSharpness2Status(sideCar, v.sharpness2);
  H::GetSideCarAutoTiltRoll(sideCar, v.autoTilt, v.autoRoll);
  return v;
}
