// The view-control bar for the gallery: a bar bound to real models with a
// clip of 300 frames loaded, trim marks set, sound on, and the same bar
// with its resize menu open (the popup drawn where it opens, below the
// button's right edge).
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QString>
#include <memory>

#include "app/panels/VRViewControlPanel.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRSlider.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

namespace {

// Stands at the frame it was last sent to; reports paused.
class StillPlayer final : public VRPlayerControl {
 public:
  // Render writes this directly to place the player without a seek.
  std::int64_t current = 0;
  // One past the last frame: 300 frames are numbered 0 to 299, which is why outFrame below is 299.
  std::int64_t stop = 300;
  std::int32_t GetPositions(std::int64_t& c, std::int64_t& s) override {
    c = current;
    s = stop;
    return 0;
  }
  // The seek kind is ignored and the frame is taken as it comes, so a step back called with frame
  // 59 leaves the player at 59.
  std::int32_t SeekMovie(std::int32_t, std::int64_t frame) override {
    current = frame;
    return 0;
  }
  std::int32_t SetLUTMode(std::int32_t) override { return 0; }
  std::int32_t StatusMovie() override { return kVRPlayerPaused; }
  std::int32_t PauseMovie(bool) override { return 0; }
  void RepaintVideo() override {}
  std::int32_t PlayMovie() override { return 0; }
  std::int32_t SeekMovie(std::int64_t frame) override {
    current = frame;
    return 0;
  }
};

class AnyAudio final : public VRPlayerAudioControl {
 public:
  std::int32_t SetAudioLevel(std::int32_t) override { return 0; }
};

void Deliver() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Delivers after every change, so each step in Render starts from a bar that has already reacted
// to the one before.
template <typename Model, typename T, typename V>
void Notify(Model& model, T& member, V value) {
  member = static_cast<T>(value);
  model.NotifyDataChanged(&member);
  Deliver();
}

// The player, audio and services are locals that outlive the bar and the control, which work
// through pointers to them.
bool Render(const QString& file, bool menuOpen) {
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);
  VRServiceManager services;
  AnyAudio audio;
  services.viewService.player = &audio;
  auto app = std::make_unique<AppModel>();
  auto control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
  StillPlayer player;
  // The controller and the bar get the same player, so both read one position.
  control->viewController->player = &player;
  bool saved = false;
  {
    // The inner block ends the bar's life before the control and the models it is bound to are
    // released.
    VRViewControlPanel bar;
    bar.SetPlayer(&player);
    bar.resize(hlx::ui::ScaleX(900), hlx::ui::ScaleY(180));
    bar.show();
    bar.BindModels(app.get(), control->viewController.get(), nullptr);
    MediaFileInfo clip;
    clip.fileName = u"C0001.MP4";
    clip.width = 3840;
    // 30000 / 1001 is about 29.97 frames a second, the rate that drop-frame time code belongs to.
    clip.frameRateNumerator = 30000;
    clip.frameRateDenominator = 1001;
    clip.isDropFrame = true;
    clip.hasAudio = true;
    clip.isNotBT709 = true;
    app->categorizeListModel->setMovieList({clip});
    app->categorizeListModel->updateListMP4({});
    ViewModel& v = *app->viewModel;
    v.movieExtension = u".MP4";
    v.inFrame = 0;
    v.outFrame = 299;
    Notify(*app->categorizeListModel, app->categorizeListModel->fileSelectedIndex, 0);
    // Switched on and then off, each delivered separately, so the bar goes through a whole request
    // for video and ends in the previewed state.
    Notify(*app, app->RequireVideo, true);
    Notify(*app, app->RequireVideo, false);
    control->viewController->OnVideoLoaded(clip);
    Deliver();
    // Trim-in at frame 60, trim-out at frame 240, the thumb at 150.
    player.current = 60;
    // The player is moved before the slider is notified, so that the button handler finds frame 60
    // whether it looks at the player or the model. The other two positions follow the same order.
    Notify(v, v.SliderVidPosition, 60);
    bar.OnBnClickedBtnIn();
    player.current = 240;
    Notify(v, v.SliderVidPosition, 240);
    bar.OnBnClickedBtnOut();
    player.current = 150;
    Notify(v, v.SliderVidPosition, 150);
    // The text is set by hand to agree with the thumb: frame 150 at 30 counted frames a second is
    // 5 seconds and 0 frames, and drop-frame counting skips no numbers in the first minute.
    v.setTimeCurrent(u"00:00:05.00");
    Deliver();
    QImage shot = bar.grab().toImage();
    if (menuOpen) {
      VRDropDownMenuButton& button = *bar.m_btnResizeMenu;
      QMenu* menu = button.Menu();
      // The style must be applied before sizeHint is asked, or the menu could be measured with
      // other fonts and margins than it is drawn with.
      menu->ensurePolished();
      const QSize size = menu->sizeHint();
      const QPoint at = button.MenuPosition(size);
      // popup returns at once, where exec would wait for a choice and the shot would not be taken.
      menu->popup(at);
      Deliver();
      const QImage popup = menu->grab().toImage();
      menu->hide();
      // The popup may reach below the bar: the shot grows to hold it.
      const QPoint local = bar.mapFromGlobal(at);
      // Only the height grows: a popup 90 high at y 170 over a bar 180 high gives a shot of 260.
      // Anything past the bar's right edge is cut off.
      QImage whole(shot.width(), std::max(shot.height(), local.y() + popup.height()), QImage::Format_RGB32);
      whole.fill(QColor(30, 30, 30));
      QPainter painter(&whole);
      painter.drawImage(0, 0, shot);
      painter.drawImage(local, popup);
      // Painting has to end before the image is shared with shot.
      painter.end();
      shot = whole;
    }
    saved = !shot.isNull() && shot.save(file, "PNG");
  }
  // The control holds a raw pointer to the app model, so it goes first; the poster is removed once
  // both are gone.
  control.reset();
  app.reset();
  hlx::ui::SetMessagePoster(nullptr);
  return saved;
}

}  // namespace

bool RenderViewControlBar(const QString& file) { return Render(file, false); }
bool RenderResizeMenu(const QString& file) { return Render(file, true); }
