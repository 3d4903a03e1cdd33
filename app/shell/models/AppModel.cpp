#include "app/shell/models/AppModel.h"

#include <new>

#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/HeaderModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/models/ViewModel.h"
#include "platform/debug/Debug.h"

namespace {

// A model in memory of its own; null (and construction goes on) when the
// memory cannot be had.
template <typename Model>
std::unique_ptr<Model> MakeModel(AppModel* owner) {
  return std::unique_ptr<Model>(new (std::nothrow) Model(owner));
}

}  // namespace

AppModel::AppModel() : BaseModel(this, "AppModel") {
  menuModel = MakeModel<MenuModel>(this);
  headerModel = MakeModel<HeaderModel>(this);
  categorizeListModel = MakeModel<CategorizeListModel>(this);
  metaDataModel = MakeModel<MetaDataModel>(this);
  viewModel = MakeModel<ViewModel>(this);
  settingModel = MakeModel<SettingModel>(this);
  exportVideoModel = MakeModel<VRExportVideoModel>(this);
  exportImageModel = MakeModel<VRExportImageModel>(this);
  collectionModel = MakeModel<CollectionModel>(this);

  DeclareData(&CurrentMode, "CurrentMode");
  DeclareData(&FolderSelectPath, "FolderSelectPath");
  DeclareData(&IsCalibCalculating, "IsCalibCalculating");
  DeclareData(&RequireImage, "RequireImage");
  DeclareData(&RequireVideo, "RequireVideo");

  // The loader counts this model as one user of the SDK; without the SDK
  // (or a companion) the table stays empty and raw movies cannot be decoded.
  sdkLoaded_ = KrxSdkFunc::LoadSdk(krxSdkFunc);
  if (!sdkLoaded_) {
    if (hlx::debug::Enabled()) hlx::debug::Output("AppModel: the raw-movie SDK is not available\n");
    return;
  }
  if (krxSdkFunc.KrxInitializeSDK != nullptr) krxSdkFunc.KrxInitializeSDK();
}

AppModel::~AppModel() {
  // The models go in the order they were made.
  menuModel.reset();
  headerModel.reset();
  categorizeListModel.reset();
  metaDataModel.reset();
  viewModel.reset();
  settingModel.reset();
  exportVideoModel.reset();
  exportImageModel.reset();
  collectionModel.reset();

  // Only a load of our own is undone: unloading without one would take
  // another user's count.
  if (sdkLoaded_) {
    if (krxSdkFunc.KrxTerminateSDK != nullptr) krxSdkFunc.KrxTerminateSDK();
    krxSdkFunc = KrxSdkFunc();
    KrxSdkFunc::UnloadSdk();
    sdkLoaded_ = false;
  }
}

bool AppModel::PostPosition(std::int32_t frame) {
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  if (!poster) return false;
  // The position is not declared: stored, nobody notified.
  return poster->PostTask([this, frame] { position = frame; });
}

bool AppModel::PostCalibCalculating(bool calculating) {
  return PostChange(&IsCalibCalculating, [this, calculating] { IsCalibCalculating = calculating; });
}
