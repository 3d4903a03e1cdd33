#pragma once
// The per-pane controllers the application controller makes inline: plain
// records without virtual functions, each beginning with its BaseControl
// part. Their operations come with the panes they serve.
#include <cstdint>
#include <string>

#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRPlayerControl.h"

class VRAppControl;
class VRServiceManager;
class VRViewService;
class MenuModel;
class HeaderModel;
class MetaDataModel;
class SettingModel;
class ViewModel;
class CategorizeListModel;
class CollectionModel;
class VRUsageSurveyControl;
struct MediaFileInfo;

// The owner and the service manager: when no manager is given the owner's
// is taken; without either only a trace is written.
class BaseControl {
 public:
  BaseControl(VRAppControl* owner, VRServiceManager* serviceManager);

  VRAppControl* owner;
  VRServiceManager* serviceManager;
};

struct VRMetaDataController : BaseControl {
  VRMetaDataController(VRAppControl* owner, VRServiceManager* manager, MetaDataModel* metaData)
      : BaseControl(owner, manager), metaDataModel(metaData) {}
  MetaDataModel* metaDataModel;
  BaseViewModel* view = nullptr;
};

struct VRViewController : BaseControl {
  VRViewController(VRAppControl* owner, VRServiceManager* manager, ViewModel* viewModel_, VRViewService* service)
      : BaseControl(owner, manager), viewModel(viewModel_), viewService(service) {}
  ViewModel* viewModel;
  VRViewService* viewService;
  // Set by the view-control pane; null until then.
  VRMovieViewWindow* movieViewWindow = nullptr;
  void* movieView = nullptr;
  // The player; null until playback exists.
  VRPlayerControl* player = nullptr;

  // The view model filled for a movie that was loaded.
  void OnVideoLoaded(MediaFileInfo record);
  // 1 and 2 as they are, anything else 0; nothing without the movie view.
  void handleResizeModeChanged(std::int32_t mode);
  // The time code of the shown frame, then the slider from the player.
  void UpdateTimeText(const VRTimecodeRecord& record);
  void UpdateSliderPosition();
  void handleSeek(std::int32_t kind, std::int64_t frame);
  // The trimmed length, out point - in point + 1 frames (none when negative).
  void UpdateDurationText();
  void handleLUTClicked();
  // Each tick of the playback timer: stops at the stop position.
  void handleVidComplete();
  // The graph reported completion.
  void handlePauseComplete();
  void RepainMovie();

  // A time-code text of a frame count; a drop-frame clip's last colon
  // becomes a full stop.
  static std::u16string TimecodeText(std::int64_t frames, const MediaFileInfo& record);

 private:
  // The current clip of the working mode; whether one is current.
  bool CurrentRecord(MediaFileInfo& record) const;
  void SetVideoStopped();
};

// The settings, menu and header controllers have headers of their own; they
// build on BaseControl above.
#include "app/shell/controllers/VRHeaderController.h"
#include "app/shell/controllers/VRMenuController.h"
#include "app/shell/controllers/VRSettingController.h"
