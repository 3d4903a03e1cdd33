// What `scripts/run --demo` shows a new user: the sample-clip maker, run as
// the script runs it in a private home, makes the folder in the documents
// folder once and names it; the program started on that folder opens its
// window at the first start size with every sample clip listed, each cell
// showing the clip's own thumbnail across the whole thumbnail area, not the
// placeholder. Screenshots go to build/e2e/shots/demo-<scale>-*.png; the
// test runs at the scale QT_SCALE_FACTOR gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/moviekit/VRMainWindowPoster.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/VRHeaderPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/program/HalvistaProgram.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/e2e/EndToEndSupport.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/VRMiniMap.h"
#include "app/ui/VRMiniMapLayout.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"
#include "tests/support/demo/DemoFolder.h"
#include "tests/support/demo/DemoScene.h"
#include "tests/support/fisheye/FisheyeScene.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hlx::e2e::Shell;
using hlx::e2e::WaitFor;

// Outside the end-to-end tests' folder, which the first of them clears: the
// sample clips made at 1.0 stay there for the run at 1.5.
const fs::path kRoot = HLX_DEMO_DIR;
const fs::path kShots = fs::path(HLX_E2E_DIR) / "shots";

// The scale the test runs at, as its shots name it.
std::string ScaleName() {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  return scale != nullptr && *scale != '\0' ? scale : "1.0";
}

// Each scale its own home, settings and program instance.
fs::path Home() { return kRoot / ("home-" + ScaleName()); }

// The documents folder both scales' homes name (their user-dirs.dirs), so
// that the sample clips are made once, at 1.0, and found made at 1.5, as a
// user's second start finds them.
fs::path Documents() { return kRoot / "documents"; }

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// How a cell's thumbnail area is drawn, in device pixels of a shot.
struct ThumbnailArea {
  QRect lit;          // the pixels that are neither the cell's grey nor the placeholder's
  int black = 0;      // the fisheye picture's black outside its circles
  int coloured = 0;   // pixels of a clear hue (sky, bricks, balls)
  int placeholder = 0;
};

ThumbnailArea Inspect(const QImage& shot, const QRect& area) {
  ThumbnailArea seen;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      const int r = c.red(), g = c.green(), b = c.blue();
      const int spread = std::max({r, g, b}) - std::min({r, g, b});
      const bool cellGrey = spread < 3 && (std::abs(r - 0x40) < 3 || std::abs(r - 0x28) < 3);
      if (spread < 3 && std::abs(r - 0x54) < 3) ++seen.placeholder;
      if (r < 12 && g < 12 && b < 12) ++seen.black;
      if (spread > 40) ++seen.coloured;
      if (!cellGrey && !(spread < 3 && std::abs(r - 0x54) < 3)) seen.lit |= QRect(x, y, 1, 1);
    }
  return seen;
}

class DemoWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    if (program_) {
      if (VRMainFrame* frame = program_->Frame()) {
        frame->close();
        QApplication::processEvents();
      }
      program_.reset();
    }
    VRSetMainWindowPoster(nullptr);
    hlx::ui::SetMessagePoster(nullptr);
  }
  VRCategoryListPanel* ClipList() const {
    return dynamic_cast<VRCategoryListPanel*>(program_->Frame()->Pane(VRFramePane::CategoryList));
  }
  VRHeaderPanel* Header() const { return dynamic_cast<VRHeaderPanel*>(program_->Frame()->Pane(VRFramePane::Header)); }
  AppModel& App() const { return *program_->Model(); }
  VRViewControlPanel* ViewBar() const {
    return dynamic_cast<VRViewControlPanel*>(program_->Frame()->Pane(VRFramePane::ViewControl));
  }
  CMovieView* MovieView() const { return dynamic_cast<CMovieView*>(program_->Frame()->Pane(VRFramePane::MovieView)); }

  QPoint CellCentre(int index) const {
    BaseCellView* cells = ClipList()->CellView();
    if (!cells->Engine()) return {};
    const CUSharedPtr<CUICellProxy> proxy = cells->Engine()->CellProxyAtIndex(index);
    if (!proxy) return {};
    return QPoint(static_cast<int>(proxy->frame.x + proxy->frame.width / 2),
                  static_cast<int>(proxy->frame.y + proxy->frame.height / 2) - cells->ScrollPosition());
  }

  // The thumbnail area (4, 4, 114, 58 in the cell) of cell `index`, in the
  // screen's device pixels.
  QRect ThumbnailRect(int index) const {
    BaseCellView* cells = ClipList()->CellView();
    if (!cells->Engine()) return {};
    const CUSharedPtr<CUICellProxy> proxy = cells->Engine()->CellProxyAtIndex(index);
    if (!proxy) return {};
    const QPoint topLeft = cells->mapToGlobal(QPoint(static_cast<int>(proxy->frame.x),
                                                     static_cast<int>(proxy->frame.y) - cells->ScrollPosition()));
    const double ratio = cells->devicePixelRatioF();
    return QRect(QPoint(qRound((topLeft.x() + 4) * ratio), qRound((topLeft.y() + 4) * ratio)),
                 QSize(qRound(114 * ratio), qRound(58 * ratio)));
  }

  // Every cell of the current list shows its clip's picture over the whole
  // thumbnail area; the shot is saved as `name`.
  void ExpectEveryCellShowsItsThumbnail(std::size_t count, const std::string& name) {
    const bool reported = WaitFor(
        [&] {
          for (std::size_t i = 0; i < count; ++i)
            if (ClipList()->ThumbnailState(App().CurrentMode == kVRImageMode ? 1 : 0, static_cast<int>(i)) == 0)
              return false;
          return true;
        },
        120s);
    QTest::qWait(500);
    const QImage shot = hlx::e2e::ScreenShot(kShots, "demo-" + ScaleName() + "-" + name);
    ASSERT_TRUE(reported) << "not every clip got its thumbnail";
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("cell " + std::to_string(i));
      const QRect area = ThumbnailRect(static_cast<int>(i));
      ASSERT_FALSE(area.isEmpty());
      // Two device pixels round the area: a picture drawn beyond it shows.
      const ThumbnailArea seen = Inspect(shot, area.adjusted(-2, -2, 2, 2));
      const int pixels = area.width() * area.height();
      EXPECT_LT(seen.placeholder, pixels / 50) << "the placeholder is drawn";
      EXPECT_GT(seen.black, pixels / 20) << "no black round the circles";
      EXPECT_GT(seen.coloured, pixels / 10) << "no picture in the circles";
      // The picture covers the area, one pixel of rounding either way.
      EXPECT_NEAR(seen.lit.width(), area.width(), 2) << "drawn " << seen.lit.width() << "x" << seen.lit.height();
      EXPECT_NEAR(seen.lit.height(), area.height(), 2) << "drawn " << seen.lit.width() << "x" << seen.lit.height();
      EXPECT_NEAR(seen.lit.left(), area.left(), 2);
      EXPECT_NEAR(seen.lit.top(), area.top(), 2);
    }
  }

  std::shared_ptr<hlx::ui::Poster> poster_;
  std::unique_ptr<CHalvista> program_;
};

// The documents folder the maker chooses: the desktop's name for it, with
// $HOME, or Documents in the home folder.
TEST(DemoFolder, TheUsersDocumentsFolder) {
  const fs::path home = kRoot / "documents-home";
  fs::create_directories(home / ".config");
  const std::string savedHome = std::getenv("HOME"), savedConfig = std::getenv("XDG_CONFIG_HOME");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  const struct {
    const char* line;
    fs::path expected;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", home / "Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/srv/papers/\"", "/srv/papers"},
      // Unset names fall back to the home folder itself: not a place for clips.
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative\"", home / "Documents"},
      {"", home / "Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by the test\n" << c.line << "\n";
    EXPECT_EQ(fs::path(hlx::testdemo::DocumentsFolder()), c.expected);
    EXPECT_EQ(fs::path(hlx::testdemo::DefaultDemoFolder()), c.expected / "Halvista demo clips");
  }
  ::setenv("HOME", savedHome.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST_F(DemoWindow, TheProgramOpensOnTheSampleClipsWithTheirThumbnails) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under an X server";
  // ---- the maker, as scripts/run --demo runs it: made once, then kept
  const fs::path expected = Documents() / "Halvista demo clips";
  const std::string maker = std::string(HLX_BIN_DIR) + "/halvista-demo-clips";
  bool ok = false;
  // The hidden folder of an earlier run that was stopped half way (its
  // process is gone) goes; one of a run still working stays.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const fs::path stopped = expected.parent_path() / (".Halvista demo clips.making-" + std::to_string(ended));
  const fs::path working = expected.parent_path() / (".Halvista demo clips.making-" + std::to_string(::getpid()));
  fs::create_directories(stopped);
  fs::create_directories(working);
  std::ofstream(stopped / "DEMO0001.MP4") << "half a movie";
  // What it says on its standard error while it works, then the folder.
  std::string output = Shell(maker, &ok);
  ASSERT_TRUE(ok) << output;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  ASSERT_EQ(fs::path(output.substr(output.rfind('\n') + 1)), expected) << output;
  struct stat first {};
  ASSERT_EQ(::stat((expected / "DEMO0001.MP4").c_str(), &first), 0);
  output = Shell(maker + " 2>&1", &ok);
  ASSERT_TRUE(ok) << output;
  EXPECT_EQ(output, expected.string() + "\n") << "a second run says nothing but the folder";
  struct stat second {};
  ASSERT_EQ(::stat((expected / "DEMO0001.MP4").c_str(), &second), 0);
  EXPECT_EQ(first.st_mtim.tv_sec, second.st_mtim.tv_sec);
  EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec) << "the clips were made again";
  for (const std::string& name : hlx::testdemo::DemoClipNames()) EXPECT_TRUE(fs::is_regular_file(expected / name)) << name;
  EXPECT_FALSE(fs::exists(stopped)) << "the stopped run's folder is left";
  if (fs::exists(working)) fs::remove_all(working);
  else ADD_FAILURE() << "a working run's folder was removed";

  // Judged by the outside tools: movies of three seconds with sound and a
  // time code.
  for (const char* name : {"DEMO0001.MP4", "DEMO0002.MP4"}) {
    const std::string probe = Shell("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,duration"
                                    ":stream_tags=timecode -of default " + Quote(expected / name), &ok);
    ASSERT_TRUE(ok) << probe;
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=3840"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
    EXPECT_NE(probe.find("duration=3.0"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:timecode="), std::string::npos) << probe;
  }
  const std::string exif = Shell("exiftool -s -ImageWidth -ImageHeight -ThumbnailImage " + Quote(expected / "DEMO0004.JPG"), &ok);
  EXPECT_NE(exif.find("3840"), std::string::npos) << exif;
  EXPECT_NE(exif.find("ThumbnailImage"), std::string::npos) << exif;

  bool registered = false;
  const std::string registration =
      Shell(std::string(HLX_BIN_DIR) + "/RegisterComServer '" + (fs::path(HLX_BIN_DIR) / "libTVRFlts.so").string() + "'",
            &registered);
  ASSERT_TRUE(registered) << registration;

  // ---- the program on the folder, as the script starts it
  poster_ = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster_);
  VRRegisterProgramPanes();
  CHalvistaOptions options = VRProgramOptions(poster_);
  options.instanceFolder = (Home() / "instance").string();
  program_ = std::make_unique<CHalvista>(std::move(options));
  ASSERT_TRUE(program_->InitInstance({expected.u16string()}));
  VRMainFrame* frame = program_->Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  if (ScaleName() == "1.0") {
    EXPECT_EQ(frame->size(), QSize(1038, 679)) << "the first start size";
  }
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 3; }, 30s))
      << "the movies are not listed: " << App().categorizeListModel->listMP4.size();
  EXPECT_EQ(fs::path(App().FolderSelectPath), expected);
  ExpectEveryCellShowsItsThumbnail(3, "movies");
  if (HasFatalFailure()) return;

  // ---- the first movie at actual size: the mini-map frames the part of
  // the picture the view shows
  QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, {}, CellCentre(0));
  auto& player = hlx::playback::VRPlayer::GetInstance();
  const bool opened = WaitFor([&] { return App().currentClip.GetFullPath() == u"DEMO0001.MP4" && !App().RequireVideo &&
                                          player.HasGraph(); },
                              120s);
  QTest::qWait(1000);
  hlx::e2e::ScreenShot(kShots, "demo-" + ScaleName() + "-movie");
  ASSERT_TRUE(opened) << "the first movie did not open";
  QWidget* actualSize = ViewBar()->Control(kVRIdFullView);
  ASSERT_NE(actualSize, nullptr);
  ASSERT_TRUE(WaitFor([&] { return actualSize->isEnabled(); }, 10s));
  QTest::mouseClick(actualSize, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return App().viewModel->ZoomMode != 0; }, 10s)) << "not at actual size";
  QTest::qWait(1000);
  VRMiniMap* map = ViewBar()->MiniMap();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->isVisible());
  EXPECT_EQ(map->DisplayState(), 0) << "a part of the picture is shown";
  // The region the view's frame and its picture give, at the screen's
  // factors.
  const QRect picture = MovieView()->PictureControl()->geometry();
  const QSize visible = MovieView()->Frame()->size();
  ASSERT_GT(picture.width(), visible.width()) << "the picture at actual size is not larger than the view";
  const VRMiniMapFit fit = VRFitMiniMap(VRMiniMapRect{0, 0, visible.width(), visible.height()},
                                        VRMiniMapRect{picture.left(), picture.top(), picture.left() + picture.width(),
                                                      picture.top() + picture.height()},
                                        hlx::ui::Dpi()->HorizontalFactor(), hlx::ui::Dpi()->VerticalFactor(), 0, 0);
  EXPECT_EQ(map->Region(), fit.region);
  EXPECT_EQ(map->size(), QSize(fit.width, fit.height));
  const QImage shot = hlx::e2e::ScreenShot(kShots, "demo-" + ScaleName() + "-mini-map");
  const double ratio = map->devicePixelRatioF();
  const QPoint origin = map->mapToGlobal(QPoint(0, 0));
  // Light pixels of the marks in a square of the map (its coordinates).
  const auto lightIn = [&](int x, int y, int size) {
    int light = 0;
    const QRect device(qRound((origin.x() + x) * ratio), qRound((origin.y() + y) * ratio), qRound(size * ratio),
                       qRound(size * ratio));
    for (int py = device.top(); py <= device.bottom(); ++py)
      for (int px = device.left(); px <= device.right(); ++px) {
        const QColor c(shot.pixel(px, py));
        light += c.red() > 140 && std::abs(c.red() - c.blue()) < 12;
      }
    return light;
  };
  const VRMiniMapRect& r = fit.region;
  ASSERT_GT(r.Width(), 0);
  ASSERT_LT(r.Width(), fit.width) << "the whole width is visible";
  if (r.Width() >= 20 && r.Height() >= 20) {
    EXPECT_GT(lightIn(r.left, r.top, 10), 5) << "no top-left mark at " << r.left << "," << r.top;
    EXPECT_GT(lightIn(r.right - 10, r.top, 10), 5) << "no top-right mark";
    EXPECT_GT(lightIn(r.left, r.bottom - 10, 10), 5) << "no bottom-left mark";
    EXPECT_GT(lightIn(r.right - 10, r.bottom - 10, 10), 5) << "no bottom-right mark";
  } else {
    // Too small for the marks: the thin frame's four corners are lit (a
    // square of three pixels round each, for the rounding of a scaled
    // screen; the centre cross stays on the region's middle lines).
    for (const QPoint corner : {QPoint(r.left, r.top), QPoint(r.right - 1, r.top), QPoint(r.left, r.bottom - 1),
                                QPoint(r.right - 1, r.bottom - 1)})
      EXPECT_GT(lightIn(corner.x() - 1, corner.y() - 1, 3), 0) << "no frame at " << corner.x() << "," << corner.y();
  }
  // Outside the region the box is its plain grey.
  if (r.left >= 8) {
    EXPECT_EQ(lightIn(0, 0, std::min(r.left, r.top + 8) - 2), 0) << "marks outside the region";
  }

  // ---- the still in image mode
  QTest::mouseClick(Header()->Control(kVRIdHeaderImageMode), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return App().CurrentMode == kVRImageMode &&
                                   App().categorizeListModel->listJPEG.size() == 1; },
                      30s))
      << "image mode does not list the still";
  ExpectEveryCellShowsItsThumbnail(1, "still");
  if (HasFatalFailure()) return;

  // ---- a camera's still whose embedded thumbnail is smaller than the
  // cell's area: drawn over the whole area too
  const fs::path small = expected / "SMALL001.JPG";
  const hlx::testdemo::SceneMoment moment{0.3, -20};
  ASSERT_TRUE(hlx::testfisheye::WriteFisheyeStill(small.string(), 3840, 2160, hlx::testdemo::DemoFrameRgb8(3840, 2160, moment),
                                                  hlx::testdemo::DemoFrameRgb8(48, 27, moment), 48, 27));
  const bool listed = WaitFor([&] { return App().categorizeListModel->listJPEG.size() == 2; }, 30s);
  if (listed) ExpectEveryCellShowsItsThumbnail(2, "small-thumbnail");
  // The folder as the maker left it, for the next run.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(expected, ec))
    if (entry.path().filename().string().rfind("SMALL001.JPG", 0) == 0) fs::remove(entry.path(), ec);
  EXPECT_TRUE(listed) << "the new still is not listed";
}

}  // namespace

int main(int argc, char** argv) {
  // A private home, settings and documents folder before anything reads them.
  // A first start each run: no settings of an earlier one. At 1.0 as on a
  // fresh clone, with nothing made yet; at 1.5 the sample clips the run at
  // 1.0 made are kept, as the maker keeps them.
  const fs::path home = Home();
  std::error_code ec;
  fs::remove_all(home, ec);
  if (ScaleName() == "1.0") fs::remove_all(Documents(), ec);
  fs::create_directories(Documents());
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << Documents().string() << "\"\n";
  fs::create_directories(home / "config");
  fs::create_directories(home / "instance");
  fs::create_directories(kShots);
  fs::permissions(home, fs::perms::owner_all);  // a runtime folder is the user's alone
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("HALVISTA_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
