// The header and metadata panes for the gallery: a raw movie selected in
// video mode (both page buttons usable, the video page chosen, the
// fisheye check box checked), and the metadata of an MP4 movie.
#include "app/panels/gallery/HeaderMetaGallery.h"

#include "app/panels/VRHeaderPanel.h"
#include "app/panels/VRMetaDataPanel.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>
#include <QPixmap>

#include <memory>

namespace {

// The models of one drawing, notified through a poster of their own.
struct Scene {
  // The poster is installed before the models are built, so that whatever they post from the start
  // goes through this scene's own poster. The one it replaces is kept for the destructor.
  Scene() : previous(hlx::ui::GetMessagePoster()) {
    poster = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster);
    app = std::make_unique<AppModel>();
    control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
  }
  // The control goes first because it was given a raw pointer to the app model. The earlier poster
  // comes back last, so both are torn down while the scene's poster is still installed.
  ~Scene() {
    control.reset();
    app.reset();
    hlx::ui::SetMessagePoster(previous);
  }
  // The member's address tells listeners which property changed, so callers must pass the model's
  // own field and not a copy. The cast lets a plain 0 or false be stored in a field of another
  // type.
  template <typename Model, typename T, typename V>
  void Notify(Model& model, T& member, V value) {
    member = static_cast<T>(value);
    model.NotifyDataChanged(&member);
  }
  // Several rounds, so that work queued by a handler in one round has a later round to run in.
  static void Deliver() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  std::shared_ptr<hlx::ui::MessagePoster> previous;
  std::shared_ptr<hlx::ui::Poster> poster;
  // Declared ahead of app and control, because the control keeps its address and members are
  // destroyed in reverse order.
  VRServiceManager services;
  std::unique_ptr<AppModel> app;
  std::unique_ptr<VRAppControl> control;
};

}  // namespace

bool RenderHeaderPane(const QString& file) {
  Scene scene;
  MediaFileInfo raw = MediaFileInfo::MediaFileInfoFromPath(u"A001.KRX", 0, 1000, u"");
  // The list and the index are written directly, without a notification, so they must be in place
  // before BindModels and the mode change below.
  scene.app->categorizeListModel->listMP4 = {raw};
  scene.app->categorizeListModel->fileSelectedIndex = 0;
  VRHeaderPanel header;
  header.resize(hlx::ui::ScaleX(900), hlx::ui::ScaleY(40));
  header.BindModels(scene.control.get());
  header.show();
  SettingModel& settings = *scene.app->settingModel;
  // Sent after binding, when the panel can hear them. They are only queued work until Deliver
  // runs, so the grab has to follow it.
  scene.Notify(*scene.app, scene.app->CurrentMode, kVRVideoMode);
  scene.Notify(*scene.app, scene.app->RequireVideo, false);
  scene.Notify(settings, settings.SettingMode, 0);
  scene.Notify(settings, settings.Equirectangle, false);
  Scene::Deliver();
  const bool saved = header.grab().save(file, "PNG");
  // Unbound while the scene still exists; the header is then destroyed before the scene, which was
  // declared earlier.
  header.UnbindModels();
  return saved;
}

bool RenderMetaDataPane(const QString& file) {
  Scene scene;
  // Matches the width the pane is resized to, and is set before the pane is bound.
  scene.app->settings.CategorizeListPaneWidth = hlx::ui::ScaleX(420);
  MediaFileInfo clip = MediaFileInfo::MediaFileInfoFromPath(u"A001.MP4", 0, 48'000'000, u"");
  scene.app->categorizeListModel->listMP4 = {clip};
  scene.app->categorizeListModel->fileSelectedIndex = 0;
  VRMetaDataPanel pane;
  pane.resize(hlx::ui::ScaleX(420), hlx::ui::ScaleY(560));
  pane.BindModels(scene.control.get());
  pane.show();
  scene.Notify(*scene.app, scene.app->CurrentMode, kVRVideoMode);
  Scene::Deliver();
  // Values are texts, numbers included: the size 48'000'000 given to the clip above appears here
  // as 48000000 without separators.
  MetaDataModel::PropertyMap properties = {
      {0x1, u"/home/user/Clips/A001.MP4"},
      {0x6, u"2026/05/04 10:21:07"},
      {0x1000003, u"00:00:12:15"},
      {kVRPropertyFileSize, u"48000000"},
      {0x2000001, u"10:21:07:00"},
      {0x2000002, u"10:21:19:14"},
      {0x2000003, u"Non-drop frame"},
      {0x3, u"Kinora"},
      {0x4, u"K-1 VR"},
      {0xA, u"A1234567"},
      {0x5, u"1.02"},
      {0x7, u"Dual fisheye 5.2mm"},
      {kVRPropertyCodec, u"1752589105"},
      {0x8, u"IPB"},
      {0x1000004, u"29.97p"},
      {kVRPropertyGamut, u"1"},
      {kVRPropertyGamma, u"1"},
      {kVRPropertySampling, u"3"},
      {0x3000001, u"AAC"},
      {kVRPropertyAudioChannels, u"2"},
      {kVRPropertyAudioRate, u"48000"},
      {kVRPropertyAudioBits, u"16"},
  };
  // Set once the pane is bound and the mode change has been delivered; the second Deliver lets the
  // rows fill before the grab.
  scene.app->metaDataModel->setMetaData(properties);
  Scene::Deliver();
  const bool saved = pane.grab().save(file, "PNG");
  pane.UnbindModels();
  return saved;
}
