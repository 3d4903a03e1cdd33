#pragma once
// What the header and metadata pane tests share: the built text library
// and control images, real models and the real application controller
// notified through the GUI's poster, and a usage survey whose switch the
// test sets.
#include "app/clips/MediaFileInfo.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>

#include <memory>
#include <string>

inline void UseBuiltHeaderMetaResources() {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
}

class SwitchableSurvey final : public VRUsageSurveyControl {
 public:
  explicit SwitchableSurvey(bool off) : off_(off) {}
  void Initialize(bool) override {}
  void SetSurveyProgramPath(std::u16string_view) override {}
  void WriteReportIfMissing() override {}
  void SendSurveyData() override {}
  bool IsCountingOff() const override { return off_; }

 private:
  bool off_;
};

// Real models and controller at a fixed screen factor, the survey on.
struct ShellFixture {
  explicit ShellFixture(double scale = 1.0) : dpi(scale) {
    UseBuiltHeaderMetaResources();
    poster = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster);
    app = std::make_unique<AppModel>();
    control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
    SetSurvey(false);
  }
  ~ShellFixture() {
    control.reset();
    app.reset();
    hlx::ui::SetMessagePoster(nullptr);
  }
  void SetSurvey(bool off) { control->usageSurveyController = std::make_unique<SwitchableSurvey>(off); }
  static void Deliver() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  template <typename Model, typename T, typename V>
  void Notify(Model& model, T& member, V value) {
    member = static_cast<T>(value);
    model.NotifyDataChanged(&member);
    Deliver();
  }
  // One clip in the list of the working mode, selected (not notified).
  MediaFileInfo& SelectClip(std::u16string name) {
    MediaFileInfo info = MediaFileInfo::MediaFileInfoFromPath(name, 0, 4096, u"");
    CategorizeListModel& lists = *app->categorizeListModel;
    (app->CurrentMode == kVRVideoMode ? lists.listMP4 : lists.listJPEG) = {info};
    lists.fileSelectedIndex = 0;
    return (app->CurrentMode == kVRVideoMode ? lists.listMP4 : lists.listJPEG).front();
  }
  SettingModel& settings() { return *app->settingModel; }
  CategorizeListModel& lists() { return *app->categorizeListModel; }
  CollectionModel& counters() { return *app->collectionModel; }

  hlx::ui::ScopedDpi dpi;
  std::shared_ptr<hlx::ui::Poster> poster;
  VRServiceManager services;
  std::unique_ptr<AppModel> app;
  std::unique_ptr<VRAppControl> control;
};
