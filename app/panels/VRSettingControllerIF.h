#pragma once
// What the settings content asks of the application's settings controller.
// The controller lives in the application shell; the content only borrows
// it, and tests hand in a recording fake.
#include <cstdint>

class VRSettingControllerIF {
 public:
  virtual ~VRSettingControllerIF() = default;
  // Applies the model's pan, tilt and roll to the preview.
  virtual void SetManualHorizontalCorrection() = 0;
  // The end of a drag of a development-page slider: its id and position.
  virtual void HandleSliderEndDrag(std::int32_t controlId, std::int32_t position) = 0;
};

class AppModel;
class VRAppControl;

// How a pane reaches the application control's parts while the control's
// own header is not available to the panes: the application installs it
// once; without it a pane's AttachModels binds nothing.
struct VRPanelControlAccess {
  AppModel* (*appModelOf)(VRAppControl* control) = nullptr;
  VRSettingControllerIF* (*settingControllerOf)(VRAppControl* control) = nullptr;
};
void SetPanelControlAccess(VRPanelControlAccess access);
VRPanelControlAccess GetPanelControlAccess();
