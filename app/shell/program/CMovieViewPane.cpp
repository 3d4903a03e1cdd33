// The movie view as the main frame's pane, over the program's services: the
// process-wide still-image service, the stabilisation queue, the UI texts
// and, where the playback service is linked in, the player.
#include "app/shell/program/CMovieViewPane.h"

#include <QPointer>

#include "app/exportui/VROptraStabHelper.h"
#include "app/playback/CMovieView.h"
#include "app/playback/CMovieViewPlayerAdapter.h"
#include "app/playback/VRImageService.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/common/VRUIText.h"

namespace {

// The still service's side: repaints through the service, and gives the
// service the picture window's width (asked on its render thread).
class ProgramStill final : public VRMovieViewStill, public VRImageWindow {
 public:
  void SetView(const CMovieView* view) { view_ = view; }
  void RepaintImage(bool fit) override { VRImageService::GetInstance().RepaintImage(fit); }
  std::int32_t GetWidth() override { return view_ ? view_->PictureWidth() : 0; }

 private:
  const CMovieView* view_ = nullptr;
};

// The pane that owns the program's adapters for as long as it lives.
class MovieViewPane final : public QObject {
 public:
  MovieViewPane(CMovieView* view, std::unique_ptr<ProgramStill> still, std::unique_ptr<VRMovieViewPlayer> player)
      : QObject(view), still_(std::move(still)), player_(std::move(player)) {}
  ~MovieViewPane() override {
    VRImageService::GetInstance().SetWindow(nullptr);
    still_->SetView(nullptr);
  }

 private:
  std::unique_ptr<ProgramStill> still_;
  std::unique_ptr<VRMovieViewPlayer> player_;
};

}  // namespace

QWidget* MakeMovieViewPane(const VRPaneContext& context) {
  auto still = std::make_unique<ProgramStill>();
  std::unique_ptr<VRMovieViewPlayer> player = MakeProgramMovieViewPlayer();
  VRMovieViewServices services;
  services.player = player.get();
  services.still = still.get();
  services.stabWorkingClip = [] { return VROptraStabHelper::GetInstance().GetCurrentFile(); };
  services.text = [](std::uint32_t id) { return LoadResString(id); };
  services.ownerOf = [](VRAppControl* control) -> VRMovieViewOwner* { return control; };

  auto* view = new CMovieView(std::move(services), context.parent);
  still->SetView(view);
  VRImageService::GetInstance().SetWindow(still.get());
  new MovieViewPane(view, std::move(still), std::move(player));
  if (VRAppControl* control = context.control) {
    view->SetUp(control);
    const QPointer<CMovieView> guarded(view);
    control->movieViewWindowOf = [guarded] { return guarded ? guarded->Window() : hlx::ui::kNoWindow; };
  }
  return view;
}

void RegisterMovieViewPane() { VRPaneFactory::Instance().Register("MovieView", MakeMovieViewPane); }
