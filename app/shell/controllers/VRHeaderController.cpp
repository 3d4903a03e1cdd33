// The header pane's controller: the switch between video and image mode.
#include "app/shell/controllers/VRHeaderController.h"

#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/ViewModel.h"

namespace {

constexpr char16_t kNoTime[] = u"00:00:00:00";

// Lowers a flag and notifies with the flag's own address; one that is already false causes no
// notification.
void Clear(AppModel& app, bool& member) {
  if (!member) return;
  member = false;
  app.NotifyDataChanged(&member);
}

}  // namespace

void VRHeaderController::SwitchWorkingMode(std::int32_t mode) {
  AppModel* app = owner != nullptr ? owner->appModel : nullptr;
  if (app == nullptr) return;

  // The settings of the clips being left are settled before the lists
  // change.
  if (const CategorizeListModel* lists = app->categorizeListModel.get()) {
    const std::int32_t current = lists->fileSelectedIndex;
    // The current clip is kept out of this list because its settings are saved on their own below:
    // with selection {2, 5, 7} and current 5, others is {2, 7}.
    std::vector<std::int32_t> others;
    for (const std::int32_t index : lists->selection)
      if (index != current) others.push_back(index);
    // LoadSelectedClipSettings finds the clip by its index and the working mode, so this save has
    // to come before the mode is switched.
    if (current != -1 && owner->categorizeListController)
      owner->categorizeListController->LoadSelectedClipSettings(current, true);
    owner->ApplySettingChangesToClips(others);
  }

  app->CurrentMode = mode;
  app->NotifyDataChanged(&app->CurrentMode);
  // Entering image mode lowers RequireVideo and leaves RequireImage as it stands; entering video
  // mode does the reverse.
  if (mode == kVRImageMode) Clear(*app, app->RequireVideo);
  if (mode == kVRVideoMode) Clear(*app, app->RequireImage);
  if (usageSurvey != nullptr) usageSurvey->CountProcessorSetting(mode);
  if (ViewModel* view = app->viewModel.get()) {
    view->setTimeCurrent(kNoTime);
    view->setTimeDuration(kNoTime);
  }

  if (clearMoviePicture) clearMoviePicture(true);
  if (player != nullptr) player->CloseMovie(0);
  if (imageService != nullptr) imageService->TerminateRenderImage();
}
