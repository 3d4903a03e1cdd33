// The settings pane for the gallery: bound to real models and controllers,
// a stereo movie selected and previewed, the content on the video page with
// its controls enabled and the export button enabled below it.
#include "app/clips/MediaFileInfo.h"
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingPanel.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <memory>

namespace {

void Deliver() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace

bool RenderSettingPane(const QString& file) {
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);
  VRServiceManager services;
  auto app = std::make_unique<AppModel>();
  auto control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
  bool saved = false;
  {
    VRSettingPanel pane;
    const double sx = hlx::ui::Dpi()->HorizontalFactor();
    const double sy = hlx::ui::Dpi()->VerticalFactor();
    pane.resize(static_cast<int>(300 * sx), static_cast<int>(720 * sy));
    pane.show();
    pane.AttachModels(control.get());
    Deliver();
    MediaFileInfo movie = MediaFileInfo::MediaFileInfoFromPath(u"A001.MP4", 0, 1000, u"");
    movie.kind = kClipKindMP4Movie;
    movie.clipCategory = 1;
    movie.isSupported = true;
    CategorizeListModel& lists = *app->categorizeListModel;
    lists.setMovieList({movie});
    lists.updateListMP4({});
    lists.selection = {0};
    lists.fileSelectedIndex = 0;
    lists.NotifyDataChanged(&lists.fileSelectedIndex);
    SettingModel& settings = *app->settingModel;
    settings.PanValue = 25;
    settings.NotifyDataChanged(&settings.PanValue);
    settings.HorizontalCorrectionTilt = true;
    settings.NotifyDataChanged(&settings.HorizontalCorrectionTilt);
    // The movie is previewed: controls and the export button come on.
    app->RequireVideo = false;
    app->NotifyDataChanged(&app->RequireVideo);
    Deliver();
    saved = pane.grab().save(file, "PNG");
    pane.DetachModels();
  }
  control.reset();
  hlx::ui::SetMessagePoster(nullptr);
  return saved;
}
