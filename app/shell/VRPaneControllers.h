#pragma once
// The per-pane controllers the application controller makes inline: plain
// records without virtual functions, each beginning with its BaseControl
// part. Their operations come with the panes they serve.
#include "app/shell/BaseModel.h"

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

// The owner and the service manager: when no manager is given the owner's
// is taken; without either only a trace is written.
class BaseControl {
 public:
  BaseControl(VRAppControl* owner, VRServiceManager* serviceManager);

  VRAppControl* owner;
  VRServiceManager* serviceManager;
};

struct VRMenuController : BaseControl {
  VRMenuController(VRAppControl* owner, VRServiceManager* manager, MenuModel* menu, CategorizeListModel* list,
                   CollectionModel* collection)
      : BaseControl(owner, manager), menuModel(menu), categorizeListModel(list), collectionModel(collection) {}
  MenuModel* menuModel;
  CategorizeListModel* categorizeListModel;
  BaseViewModel* view = nullptr;
  CollectionModel* collectionModel;
};

struct VRHeaderController : BaseControl {
  VRHeaderController(VRAppControl* owner, VRServiceManager* manager, HeaderModel* header,
                     VRUsageSurveyControl* survey)
      : BaseControl(owner, manager), headerModel(header), usageSurvey(survey) {}
  HeaderModel* headerModel;
  BaseViewModel* view = nullptr;
  VRUsageSurveyControl* usageSurvey;
};

struct VRMetaDataController : BaseControl {
  VRMetaDataController(VRAppControl* owner, VRServiceManager* manager, MetaDataModel* metaData)
      : BaseControl(owner, manager), metaDataModel(metaData) {}
  MetaDataModel* metaDataModel;
  BaseViewModel* view = nullptr;
};

struct VRSettingController : BaseControl {
  VRSettingController(VRAppControl* owner, VRServiceManager* manager, SettingModel* setting, ViewModel* viewModel_,
                      CollectionModel* collection)
      : BaseControl(owner, manager), settingModel(setting), viewModel(viewModel_), collectionModel(collection) {}
  SettingModel* settingModel;
  BaseViewModel* view = nullptr;
  ViewModel* viewModel;
  CollectionModel* collectionModel;
  bool flag = true;
};

struct VRViewController : BaseControl {
  VRViewController(VRAppControl* owner, VRServiceManager* manager, ViewModel* viewModel_, VRViewService* service)
      : BaseControl(owner, manager), viewModel(viewModel_), viewService(service) {}
  ViewModel* viewModel;
  VRViewService* viewService;
  void* first = nullptr;
  void* second = nullptr;
};
