#pragma once
// The root of the model tree. The application object makes one at start-up
// and deletes it at exit. It owns every other model, holds the state of the
// whole application (working mode, working folder, the clip open for
// preview, the GUI settings, the calibration flag, the playback position)
// and the function table of the raw-movie SDK, which it loads at the end of
// its construction; players and exporters take their copies of the table
// from here.
//
// Threads: made, read and written on the GUI thread. Workers that report a
// position or the calibration state hand the write to the GUI thread
// (PostPosition, PostCalibCalculating) instead of writing the member.
#include <cstdint>
#include <memory>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "app/shell/models/BaseModel.h"
#include "app/shell/common/VRRegistry.h"

class MenuModel;
class HeaderModel;
class CategorizeListModel;
class MetaDataModel;
class ViewModel;
class SettingModel;
class VRExportVideoModel;
class VRExportImageModel;
class CollectionModel;

// Working modes ("CurrentMode").
inline constexpr std::int32_t kVRVideoMode = 0;
inline constexpr std::int32_t kVRImageMode = 1;

class AppModel : public BaseModel {
 public:
  AppModel();
  ~AppModel();

  // True when the construction loaded the SDK (and initialised it).
  bool IsSdkLoaded() const { return sdkLoaded_; }

  // From any thread: the value is stored on the GUI thread (the calibration
  // flag then notifies there). False when no GUI thread can take it.
  bool PostPosition(std::int32_t frame);
  bool PostCalibCalculating(bool calculating);

  // The owned models, in the order they are made and deleted. A model whose
  // memory could not be had is null.
  std::unique_ptr<MenuModel> menuModel;
  std::unique_ptr<HeaderModel> headerModel;
  std::unique_ptr<CategorizeListModel> categorizeListModel;
  std::unique_ptr<MetaDataModel> metaDataModel;
  std::unique_ptr<ViewModel> viewModel;
  std::unique_ptr<SettingModel> settingModel;
  std::unique_ptr<VRExportVideoModel> exportVideoModel;
  std::unique_ptr<VRExportImageModel> exportImageModel;
  std::unique_ptr<CollectionModel> collectionModel;

  // The raw-movie SDK's entry points; every entry is null when the SDK could
  // not be loaded, so a caller tests an entry before calling it.
  KrxSdkFunc krxSdkFunc;
  // The product version, set by the application controller.
  std::u16string versionText;

  std::u16string FolderSelectPath;  // "FolderSelectPath": the folder the clip list shows
  std::int32_t CurrentMode = kVRVideoMode;  // "CurrentMode"
  MediaFileInfo currentClip;  // the clip open for preview
  bool RequireImage = false;  // "RequireImage": a still waits for its rendering
  bool RequireVideo = false;  // "RequireVideo": a movie is being previewed
  VRRegistryData settings;  // the GUI settings, loaded at start-up
  bool IsCalibCalculating = false;  // "IsCalibCalculating": a lens calibration runs
  std::int32_t position = 0;  // the playback position in frames
  // The output format or trimming changed; the movie view clears it when it
  // redraws, loading a clip's settings clears it too.
  bool outputLayoutChanged = false;

 private:
  bool sdkLoaded_ = false;
};
