#pragma once
// The header pane's controller: switches between video and image mode for
// the main menu, the header pane's mode buttons, the start-up code and the
// main frame. GUI thread only.
#include <cstdint>
#include <functional>

#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/seams/VRSettingControllerSeams.h"

struct VRHeaderController : BaseControl {
  VRHeaderController(VRAppControl* owner, VRServiceManager* manager, HeaderModel* header,
                     VRUsageSurveyControl* survey)
      : BaseControl(owner, manager), headerModel(header), usageSurvey(survey) {}

  // Settles the settings of the clips being left, switches the mode (0
  // video, 1 image) and closes what the old mode showed.
  void SwitchWorkingMode(std::int32_t mode);

  HeaderModel* headerModel;
  BaseViewModel* view = nullptr;
  VRUsageSurveyControl* usageSurvey;

  // The renderers; the GUI sets them, null until they exist.
  VRSettingPlayer* player = nullptr;
  VRSettingImageService* imageService = nullptr;
  // Drops the movie view's still picture (the flag hides its controls).
  std::function<void(bool)> clearMoviePicture;
};
