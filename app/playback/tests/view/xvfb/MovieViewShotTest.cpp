// The movie view on a display (run under Xvfb): an MP4 fixture shown by a
// real player through the registered filter library into the view's video
// surface, sought to frame k while paused (so no check depends on how fast
// the graph runs), and a still in image mode. Each test saves what the
// screen shows of the view as a PNG under build/e2e/shots (named with the
// screen's scale) and checks its structure: the fitted picture's aspect
// ratio, the background outside the frame, and colours at chosen points
// against the reference picture.
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/playback/CMovieView.h"
#include "app/playback/CMovieViewPlayerAdapter.h"
#include "app/playback/tests/player/PlayerGraphSupport.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/seams/VRRenderedImage.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Poster.h"
#include "platform/ui/VideoSurface.h"
#include "tests/support/gtest/PrivateRuntimeFolder.h"

namespace {

using namespace std::chrono_literals;

constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 600;
constexpr std::int64_t kShownFrame = 10;
const QColor kBackground(0x24, 0x24, 0x24);

void RunEvents(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class Predicate>
bool RunUntil(Predicate done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The window as the screen shows it, saved as `name`-`scale`.png; returned
// at the widget's own size, so the checks read the same points at any
// scale of the screen.
QImage Grab(QWidget& widget, const char* name) {
  widget.repaint();
  RunEvents(200);
  const QImage shot =
      widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const std::string path = std::string(HLX_SHOT_DIR) + "/" + name + "-" + (scale && *scale ? scale : "1.0") + ".png";
  std::filesystem::create_directories(HLX_SHOT_DIR);
  EXPECT_TRUE(shot.save(QString::fromStdString(path), "PNG")) << path;
  std::printf("screenshot %s: %dx%d\n", path.c_str(), shot.width(), shot.height());
  if (shot.size() == widget.size()) return shot;
  return shot.scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int ChannelDistance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The mean colour of the 3 x 3 pixels around a point.
QColor MeanOf(const QImage& image, int x, int y) {
  int r = 0, g = 0, b = 0, n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor c = image.pixelColor(std::clamp(x + dx, 0, image.width() - 1), std::clamp(y + dy, 0, image.height() - 1));
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  return QColor(r / n, g / n, b / n);
}

class MovieViewShot : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeBareAppModel();
    graphtest::LoadOutsideLibraries();
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    std::string error;
    ASSERT_TRUE(graphtest::RegisterFilterLibrary(error)) << error;
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
    hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
    poster_ = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster_);
    VRSetMainWindowPoster(std::make_shared<graphtest::RecordingMainPoster>());
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    still_ = graphtest::LensStill(folder_);
    ASSERT_FALSE(still_.empty()) << "the lens still could not be made";
    control_ = std::make_unique<VRAppControl>(app_.get(), &services_, VRAppControlNeighbours{});
  }
  void TearDown() override {
    view_.reset();
    if (player_) {
      player_->CloseMovie();
      RunEvents(100);
      player_.reset();
    }
    RunEvents(50);
    control_.reset();
    hlx::ui::SetMessagePoster(nullptr);
    VRSetMainWindowPoster(nullptr);
    hlx::com::CoUninitialize();
  }
  void MakeView(VRMovieViewPlayer* player) {
    VRMovieViewServices seams;
    seams.player = player;
    seams.text = [](std::uint32_t id) { return id == 9303 ? std::u16string(u"L") : id == 9304 ? u"R" : u""; };
    view_ = std::make_unique<CMovieView>(std::move(seams));
    view_->setWindowTitle(QStringLiteral("Movie view"));
    view_->setFixedSize(kViewWidth, kViewHeight);
    view_->show();
    RunUntil([&] { return view_->windowHandle() && view_->windowHandle()->isExposed(); }, 3000);
    view_->SetUp(control_.get());
    RunEvents(50);
  }
  void Select(const std::string& path, std::uint32_t width, std::uint32_t height, std::int32_t mode) {
    const std::filesystem::path file(path);
    app_->FolderSelectPath = file.parent_path().u16string();
    app_->CurrentMode = mode;
    app_->NotifyDataChanged(&app_->CurrentMode);
    MediaFileInfo record;
    record.fileName = file.filename().u16string();
    record.width = width;
    record.height = height;
    record.clipCategory = 1;
    CategorizeListModel& lists = *app_->categorizeListModel;
    (mode == kVRVideoMode ? lists.listMP4 : lists.listJPEG) = {record};
    lists.setFileSelectedIndex(0);
    RunEvents(50);
  }
  QRect PictureInView() const { return view_->PictureControl()->geometry().translated(view_->Frame()->pos()); }

  // Outside the frame and in the frame's letterbox bands: the background.
  void ExpectBackground(const QImage& shot, const QRect& picture) {
    const QPoint outside[] = {{3, 3}, {kViewWidth - 4, kViewHeight / 2}, {kViewWidth / 2, kViewHeight - 4},
                              {picture.center().x(), picture.top() - 12}, {picture.center().x(), picture.bottom() + 12}};
    for (const QPoint& p : outside)
      EXPECT_LE(ChannelDistance(shot.pixelColor(p), kBackground), 2) << p.x() << "," << p.y();
  }

  std::unique_ptr<AppModel> app_;
  VRServiceManager services_;
  std::unique_ptr<VRAppControl> control_;
  std::shared_ptr<hlx::ui::Poster> poster_;
  graphtest::TempFolder folder_;
  std::u16string still_;
  playertest::GraphLedger ledger_;
  playertest::RecordingSink sink_;
  std::unique_ptr<hlx::playback::VRPlayer> player_;
  std::unique_ptr<VRMovieViewPlayer> seam_;
  std::unique_ptr<CMovieView> view_;
};

TEST_F(MovieViewShot, AnMp4FramePausedAtFrameKFillsTheFittedPicture) {
  hlx::testmovies::ClipShape shape;
  shape.width = playertest::kWidth;
  shape.height = playertest::kHeight;
  shape.frames = 24;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(path.empty()) << error;

  player_ = std::make_unique<hlx::playback::VRPlayer>();
  seam_ = MakeMovieViewPlayerOver(*player_);
  MakeView(seam_.get());
  control_->viewController->player = player_.get();
  player_->SetWindows(hlx::playback::VRVideoWindow{view_->VideoSurface(), view_->PictureWindow()}, hlx::ui::kNoWindow);
  ASSERT_TRUE(player_->Initialize(
      [this](const VRDSLoadRequest& request, hlx::playback::VRVideoWindow video, hlx::ui::WindowId timecode) {
        return std::make_unique<playertest::StillGraph>(request, video, timecode, ledger_, still_);
      },
      [](const std::u16string&, CUSharedPtr<CUEventWaitHandle>) { return std::shared_ptr<VRCalibrationHandOver>(); }));
  Select(path, playertest::kWidth, playertest::kHeight, kVRVideoMode);

  VRDSLoadRequest request = graphtest::Request(path, 24);
  request.optraSetting.stabilisationMode = 0;  // the fixtures carry no stabilisation data
  player_->OpenVideo(request, &sink_);
  ASSERT_TRUE(RunUntil([&] { return player_->HasGraph(); })) << "the graph was not loaded";
  hlx::playback::VRDirectShowGraph* graph = player_->CurrentGraph();
  ASSERT_NE(graph, nullptr);

  // The reference: ffmpeg's decode of frame k through the graph's LUT
  // conversion and the same transform.
  std::uint32_t ow = 0, oh = 0;
  ASSERT_TRUE(player_->GetOptralImageSize(ow, oh));
  const playertest::FrameJudge judge(path, still_);
  const std::vector<std::uint8_t> frameK = judge.Frame(graph->LUTFilter(), kShownFrame, request.optraSetting);
  const std::vector<std::uint8_t> frame0 = judge.Frame(graph->LUTFilter(), 0, request.optraSetting);
  ASSERT_EQ(frameK.size(), std::size_t(ow) * oh * 4);
  const QImage reference(frameK.data(), int(ow), int(oh), int(ow) * 4, QImage::Format_RGB32);
  const QImage first(frame0.data(), int(ow), int(oh), int(ow) * 4, QImage::Format_RGB32);
  const QRect picture = PictureInView();

  // Frame k on screen, sought while paused: a paused graph delivers the
  // frame it is sought to and the renderer shows it, so nothing here
  // depends on how fast the graph runs. Waits for the surface's picture to
  // be frame k: at every point of a grid near frame k's colour, and nearer
  // to it than to frame 0's wherever the two differ.
  ASSERT_TRUE(hlx::com::SUCCEEDED(player_->SeekMovie(4, kShownFrame)));
  const auto showsFrameK = [&] {
    const QImage shown = view_->Surface()->Picture();
    if (shown.isNull()) return false;
    // The surface lies inside the picture control; its picture is its own
    // size, in the screen's pixels.
    const QPoint origin = -view_->Surface()->geometry().topLeft();
    const double f = double(shown.width()) / view_->Surface()->width();
    for (int gy = 1; gy <= 4; ++gy)
      for (int gx = 1; gx <= 6; ++gx) {
        const int lx = picture.width() * gx / 7, ly = picture.height() * gy / 5;
        const int rx = int(std::int64_t(lx) * ow / picture.width()), ry = int(std::int64_t(ly) * oh / picture.height());
        const QColor at = MeanOf(shown, int((origin.x() + lx) * f), int((origin.y() + ly) * f));
        const QColor expected = MeanOf(reference, rx, ry);
        const int distance = ChannelDistance(at, expected);
        if (distance > 24) return false;
        if (ChannelDistance(expected, MeanOf(first, rx, ry)) > 24 && distance >= ChannelDistance(at, MeanOf(first, rx, ry)))
          return false;
      }
    return true;
  };
  EXPECT_TRUE(RunUntil(showsFrameK, 20000)) << "frame " << kShownFrame << " did not reach the surface";
  std::int64_t current = -1, stop = -1;
  player_->GetPositions(current, stop);
  std::printf("paused at %lld (stop %lld), status %d\n", static_cast<long long>(current),
              static_cast<long long>(stop), player_->StatusMovie());
  EXPECT_EQ(player_->StatusMovie(), 5) << "paused";
  EXPECT_EQ(current, kShownFrame);

  EXPECT_EQ(picture, QRect(10, 10 + 45, 980, 490));
  EXPECT_NEAR(double(picture.width()) / picture.height(), double(ow) / oh, 0.01) << "the output's aspect ratio";
  const QImage shot = Grab(*view_, "movie-view-video");
  ASSERT_EQ(shot.size(), QSize(kViewWidth, kViewHeight));
  ExpectBackground(shot, picture);

  // Colours at a grid of points inside the picture against the reference
  // scaled into the fitted rectangle; frame k and not frame 0.
  int worst = 0, closerToK = 0, points = 0, differing = 0;
  for (int gy = 1; gy <= 4; ++gy)
    for (int gx = 1; gx <= 6; ++gx) {
      const int lx = picture.width() * gx / 7, ly = picture.height() * gy / 5;
      const QColor shown = MeanOf(shot, picture.left() + lx, picture.top() + ly);
      const int rx = int(std::int64_t(lx) * ow / picture.width()), ry = int(std::int64_t(ly) * oh / picture.height());
      const QColor expected = MeanOf(reference, rx, ry);
      const int distance = ChannelDistance(shown, expected);
      worst = std::max(worst, distance);
      EXPECT_LE(distance, 24) << "at " << lx << "," << ly;
      const int toFirst = ChannelDistance(shown, MeanOf(first, rx, ry));
      if (ChannelDistance(expected, MeanOf(first, rx, ry)) > 24) {
        ++differing;
        closerToK += distance < toFirst;
      }
      ++points;
    }
  std::printf("%d points, worst channel distance %d; %d where frames 0 and %lld differ, %d of them nearer frame %lld\n",
              points, worst, differing, static_cast<long long>(kShownFrame), closerToK,
              static_cast<long long>(kShownFrame));
  EXPECT_EQ(closerToK, differing);
}

TEST_F(MovieViewShot, AStillsRedPatchShowsRed) {
  MakeView(nullptr);
  Select("/stills/S001.JPG", 6000, 3000, kVRImageMode);
  // 600 x 300 of mid grey with a red patch in the middle, rows of blue,
  // green, red as the still renderer gives them.
  auto image = std::make_unique<VRRenderedImage>();
  image->width = 600;
  image->height = 300;
  image->pixels.assign(600 * 300 * 3, 128);
  for (int y = 100; y < 200; ++y)
    for (int x = 200; x < 400; ++x) {
      std::uint8_t* p = &image->pixels[(std::size_t(y) * 600 + x) * 3];
      p[0] = 0;
      p[1] = 0;
      p[2] = 255;
    }
  poster_->Post(view_->Window(), kVRMsgRenderedImage, 0, 0, hlx::ui::Payload(std::move(image)));
  ASSERT_TRUE(RunUntil([&] { return view_->PicturePresent(); }, 3000));
  const QImage shot = Grab(*view_, "movie-view-still");
  const QRect frame = view_->Frame()->geometry();
  // The still fitted into the frame: 980 x 490, centred.
  const QRect fitted(frame.left(), frame.top() + (frame.height() - 490) / 2, 980, 490);
  EXPECT_LE(ChannelDistance(MeanOf(shot, fitted.center().x(), fitted.center().y()), QColor(255, 0, 0)), 4) << "red";
  EXPECT_LE(ChannelDistance(MeanOf(shot, fitted.left() + 40, fitted.top() + 40), QColor(128, 128, 128)), 4) << "grey";
  ExpectBackground(shot, fitted);
}

// The picture the view shows inside its frame is all one colour: nothing of
// an earlier clip is left in it.
bool FrameIsPlain(const QImage& shot, const QRect& frame, QColor* seen) {
  const QColor first = MeanOf(shot, frame.left() + 20, frame.top() + 20);
  if (seen) *seen = first;
  for (int gy = 1; gy <= 6; ++gy)
    for (int gx = 1; gx <= 8; ++gx) {
      const QColor c = MeanOf(shot, frame.left() + frame.width() * gx / 9, frame.top() + frame.height() * gy / 7);
      if (ChannelDistance(c, first) > 4) return false;
    }
  return true;
}

// A movie paused at a frame, then a still selected before its picture has
// come, then no clip at all, then the movie again and its file deleted:
// each time the view shows nothing of the movie's frame.
TEST_F(MovieViewShot, TheViewIsClearedForAStillForNoClipAndForADeletedClip) {
  hlx::testmovies::ClipShape shape;
  shape.width = playertest::kWidth;
  shape.height = playertest::kHeight;
  shape.frames = 24;
  std::string error;
  const std::string made = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(made.empty()) << error;
  // A copy of the folder's own, so that deleting it touches no other test.
  const std::string path = folder_.File("C001.MP4");
  std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing);

  player_ = std::make_unique<hlx::playback::VRPlayer>();
  seam_ = MakeMovieViewPlayerOver(*player_);
  MakeView(seam_.get());
  control_->viewController->player = player_.get();
  player_->SetWindows(hlx::playback::VRVideoWindow{view_->VideoSurface(), view_->PictureWindow()}, hlx::ui::kNoWindow);
  ASSERT_TRUE(player_->Initialize(
      [this](const VRDSLoadRequest& request, hlx::playback::VRVideoWindow video, hlx::ui::WindowId timecode) {
        return std::make_unique<playertest::StillGraph>(request, video, timecode, ledger_, still_);
      },
      [](const std::u16string&, CUSharedPtr<CUEventWaitHandle>) { return std::shared_ptr<VRCalibrationHandOver>(); }));
  const auto showMovie = [&](const char* shot) {
    Select(path, playertest::kWidth, playertest::kHeight, kVRVideoMode);
    VRDSLoadRequest request = graphtest::Request(path, 24);
    request.optraSetting.stabilisationMode = 0;
    player_->OpenVideo(request, &sink_);
    ASSERT_TRUE(RunUntil([&] { return player_->HasGraph(); })) << "the graph was not loaded";
    // Sought while paused: the renderer shows the frame it is sought to.
    ASSERT_TRUE(hlx::com::SUCCEEDED(player_->SeekMovie(4, kShownFrame)));
    ASSERT_TRUE(RunUntil([&] { return !view_->Surface()->Picture().isNull(); }, 20000)) << "no frame came";
    QColor plain;
    EXPECT_FALSE(FrameIsPlain(Grab(*view_, shot), view_->Frame()->geometry(), &plain)) << "the movie is shown";
  };
  const auto expectCleared = [&](const char* shot) {
    QColor plain;
    EXPECT_TRUE(FrameIsPlain(Grab(*view_, shot), view_->Frame()->geometry(), &plain)) << shot;
    EXPECT_LE(ChannelDistance(plain, kBackground), 2) << shot << ": " << plain.name().toStdString();
  };

  showMovie("movie-view-clear-0-movie");
  // A still: the movie goes, the still's picture is not there yet.
  player_->CloseMovie();
  Select("/stills/S001.JPG", 6000, 3000, kVRImageMode);
  expectCleared("movie-view-clear-1-still");
  // No clip selected.
  app_->categorizeListModel->setFileSelectedIndex(-1);
  RunEvents(50);
  expectCleared("movie-view-clear-2-none");
  // The open clip's file deleted: the clip list lets it go and the view is
  // cleared as the list's controller does it.
  showMovie("movie-view-clear-3-movie");
  std::filesystem::remove(path);
  player_->CloseMovie();
  app_->categorizeListModel->listMP4.clear();
  app_->categorizeListModel->setFileSelectedIndex(-1);
  view_->ClearPicture(false);
  RunEvents(50);
  expectCleared("movie-view-clear-4-deleted");
}

}  // namespace

int main(int argc, char** argv) {
  const hlx::testsupport::PrivateRuntimeFolder runtime;
  // On the display the test runs on (Xvfb): not the offscreen platform.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
