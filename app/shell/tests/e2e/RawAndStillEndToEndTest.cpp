// The program with a folder of the maker's raw movie and still, as a user
// meets them: the raw movie given as the program's one argument opens its
// folder with the clip selected, listed in the grid and the list view with
// its thumbnail; its preview is a developed picture whose colour follows
// the development page's colour temperature and tint (the green-magenta
// shift); in image mode the
// still shows both eyes in the 3D 180 preview and, in the fisheye view, its
// two untransformed circles. Screenshots are kept in build/e2e/shots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/moviekit/VRMainWindowPoster.h"
#include "app/panels/CDlgScrollable.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/VRHeaderPanel.h"
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/AppModel.h"
#include "app/shell/CHalvista.h"
#include "app/shell/CategorizeListModel.h"
#include "app/shell/HalvistaProgram.h"
#include "app/shell/SettingModel.h"
#include "app/shell/VRMainFrame.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/CUICellViewInternal.h"
#include "platform/ui/Poster.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/krx/ReaderClips.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kRoot = HLX_E2E_DIR "/raw-still";
const fs::path kClips = kRoot / "clips";
const fs::path kShots = fs::path(HLX_E2E_DIR) / "shots";

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

QImage Shot(const std::string& name) {
  QApplication::processEvents();
  QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  shot.save(QString::fromStdString((kShots / (name + ".png")).string()));
  return shot;
}

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Mean levels of a rectangle of a shot: its left and right halves' grey,
// and red, green and blue over the whole.
struct Means {
  double left = 0, right = 0, red = 0, green = 0, blue = 0;
  // Green against magenta: how green the picture is.
  double Greenness() const { return red + blue > 0 ? 2 * green / (red + blue) : 0; }
};
Means MeansOf(const QImage& shot, const QRect& area) {
  Means m;
  double n[2] = {0, 0};
  double all = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) {
      const QColor c(shot.pixel(x, y));
      const double grey = (c.red() + c.green() + c.blue()) / 3.0;
      const bool left = x < area.center().x();
      (left ? m.left : m.right) += grey;
      n[left ? 0 : 1] += 1;
      m.red += c.red();
      m.green += c.green();
      m.blue += c.blue();
      all += 1;
    }
  if (n[0] > 0) m.left /= n[0];
  if (n[1] > 0) m.right /= n[1];
  if (all > 0) {
    m.red /= all;
    m.green /= all;
    m.blue /= all;
  }
  return m;
}

int DistinctColours(const QImage& shot, const QRect& area) {
  std::vector<QRgb> seen;
  for (int y = area.top(); y <= area.bottom(); y += 3)
    for (int x = area.left(); x <= area.right(); x += 3) {
      const QRgb c = shot.pixel(x, y) & 0xF0F0F0;
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      if (seen.size() > 64) return 64;
    }
  return static_cast<int>(seen.size());
}

// The fixtures' thumbnails are two circles on black; the placeholder a cell
// shows without its thumbnail has no black in it.
bool CellShowsItsThumbnail(const QPoint& centre) {
  QApplication::processEvents();
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  const QRect area(centre - QPoint(45, 45), QSize(90, 60));
  int dark = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2, ++all)
      if (qRed(shot.pixel(x, y)) < 16 && qGreen(shot.pixel(x, y)) < 16 && qBlue(shot.pixel(x, y)) < 16) ++dark;
  return dark * 20 > all;
}

std::string Shell(const std::string& command, bool* ok) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return *ok = false, output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  *ok = ::pclose(pipe) == 0;
  return output;
}

class RawAndStill : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::error_code ec;
    fs::remove_all(kRoot, ec);
    for (const fs::path& p : {kClips, kShots, kRoot / "home", kRoot / "config", kRoot / "instance"})
      fs::create_directories(p);
  }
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
  VRViewControlPanel* ViewBar() const {
    return dynamic_cast<VRViewControlPanel*>(program_->Frame()->Pane(VRFramePane::ViewControl));
  }
  CMovieView* MovieView() const { return dynamic_cast<CMovieView*>(program_->Frame()->Pane(VRFramePane::MovieView)); }
  CDlgScrollable* SettingsContent() const {
    auto* pane = dynamic_cast<VRSettingPanel*>(program_->Frame()->Pane(VRFramePane::Setting));
    return pane ? pane->Content() : nullptr;
  }
  AppModel& App() const { return *program_->Model(); }

  QPoint CellCentre(int index) const {
    BaseCellView* cells = ClipList()->CellView();
    if (!cells->Engine()) return {};
    const CUSharedPtr<CUICellProxy> proxy = cells->Engine()->CellProxyAtIndex(index);
    if (!proxy) return {};
    const CUIRect frame = proxy->frame;
    return QPoint(static_cast<int>(frame.x + frame.width / 2),
                  static_cast<int>(frame.y + frame.height / 2) - cells->ScrollPosition());
  }

  // The preview's picture as the screen shows it, after the view had time
  // to draw a new frame.
  QRect Picture() const {
    const QRect picture = GlobalRect(MovieView()->PictureControl());
    return picture.adjusted(4, 4, -4, -4);
  }

  std::shared_ptr<hlx::ui::Poster> poster_;
  std::unique_ptr<CHalvista> program_;
};

TEST_F(RawAndStill, TheRawMovieAndTheStillAsAUserMeetsThem) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const fs::path raw = kClips / "CAM0001.KRX";
  ASSERT_TRUE(hlx::testkrx::WriteKrxClip(hlx::testkrx::CameraKrxClip(3), raw.string()));
  ASSERT_TRUE(hlx::testfisheye::WriteFisheyeStill((kClips / "STILL001.JPG").string()));
  bool registered = false;
  const std::string registration =
      Shell(std::string(HLX_BIN_DIR) + "/RegisterComServer '" + (fs::path(HLX_BIN_DIR) / "libTVRFlts.so").string() + "'",
            &registered);
  ASSERT_TRUE(registered) << registration;

  // ---- the raw movie as the program's one argument
  poster_ = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster_);
  VRRegisterProgramPanes();
  CHalvistaOptions options = VRProgramOptions(poster_);
  options.instanceFolder = (kRoot / "instance").string();
  program_ = std::make_unique<CHalvista>(std::move(options));
  ASSERT_TRUE(program_->InitInstance({raw.u16string()}));
  VRMainFrame* frame = program_->Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 20s))
      << "the raw movie is not listed";
  EXPECT_EQ(App().CurrentMode, kVRVideoMode);
  EXPECT_EQ(fs::path(App().FolderSelectPath), kClips);
  EXPECT_EQ(App().categorizeListModel->listMP4[0].GetFullPath(), u"CAM0001.KRX");
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->selection == std::vector<int>{0}; }, 10s))
      << "the raw movie is not selected";

  // ---- its thumbnail in the grid
  ASSERT_TRUE(WaitFor([&] { return ClipList()->ThumbnailState(0, 0) != 0; }, 30s)) << "no thumbnail";
  EXPECT_TRUE(WaitFor([&] { return CellShowsItsThumbnail(ClipList()->CellView()->mapToGlobal(CellCentre(0))); }, 30s))
      << "the raw clip's cell shows no thumbnail";
  {
    const QImage shot = Shot("raw-1-grid");
    const QPoint centre = ClipList()->CellView()->mapToGlobal(CellCentre(0));
    EXPECT_GT(DistinctColours(shot, QRect(centre - QPoint(30, 25), QSize(60, 40))), 2) << "no picture in the cell";
  }

  // ---- its developed picture
  auto& player = hlx::playback::VRPlayer::GetInstance();
  ASSERT_TRUE(WaitFor([&] { return App().currentClip.GetFullPath() == u"CAM0001.KRX" && !App().RequireVideo &&
                                   player.HasGraph(); },
                      60s))
      << "the raw movie did not open";
  QTest::qWait(1500);
  Means before;
  {
    const QImage shot = Shot("raw-2-preview");
    before = MeansOf(shot, Picture());
    EXPECT_GT(before.left, 15.0) << "the preview's left half is black";
    EXPECT_GT(before.right, 15.0) << "the preview's right half is black";
    EXPECT_GT(DistinctColours(shot, Picture()), 2);
  }

  // ---- the list view with its metadata
  QTest::mouseClick(ClipList()->Tab(kVRIdTabList), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return ClipList()->ListView()->isVisible(); }, 5s)) << "the list view is not shown";
  QTest::qWait(300);
  Shot("raw-3-list");
  QTest::mouseClick(ClipList()->Tab(kVRIdTabThumbnail), Qt::LeftButton);

  // ---- the development page: colour temperature and tint
  QWidget* development = Header()->Control(kVRIdHeaderDevelopmentPage);
  ASSERT_NE(development, nullptr);
  ASSERT_TRUE(WaitFor([&] { return development->isEnabled(); }, 10s)) << "the development page stays disabled";
  QTest::mouseClick(development, Qt::LeftButton);
  QTest::qWait(300);
  // "Custom" white balance: the colour temperature and the shift apply.
  auto* balance = dynamic_cast<QComboBox*>(SettingsContent()->Control(9512));
  ASSERT_NE(balance, nullptr);
  balance->setFocus(Qt::TabFocusReason);
  QTest::keyClick(balance, Qt::Key_Home);
  QTest::keyClick(balance, Qt::Key_Down);
  QTest::keyClick(balance, Qt::Key_Down);
  QTest::qWait(300);
  QWidget* kelvin = SettingsContent()->Control(9501);
  QWidget* tint = SettingsContent()->Control(9500);
  ASSERT_NE(kelvin, nullptr);
  ASSERT_NE(tint, nullptr);
  // A slider steps with the arrow keys, one step (100 K of colour
  // temperature) a key.
  const auto pictureAfter = [&](QWidget* slider, Qt::Key key, int steps, const std::string& name) {
    slider->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < steps; ++i) QTest::keyClick(slider, key);
    // The paused clip played through again shows frames developed anew.
    QWidget* play = ViewBar()->Control(kVRIdPlay);
    QTest::mouseClick(play, Qt::LeftButton);
    QTest::qWait(3000);
    return MeansOf(Shot(name), Picture());
  };
  const std::int32_t kelvinBefore = App().settingModel->ColorTempValue;
  const Means cool = pictureAfter(kelvin, Qt::Key_Left, 15, "raw-4-kelvin-low");
  EXPECT_LT(App().settingModel->ColorTempValue, kelvinBefore);
  const Means warm = pictureAfter(kelvin, Qt::Key_Right, 40, "raw-5-kelvin-high");
  EXPECT_GT(App().settingModel->ColorTempValue, kelvinBefore);
  EXPECT_GT(warm.red / warm.blue, cool.red / cool.blue * 1.1) << "a higher colour temperature is not warmer: "
                                                             << cool.red << "/" << cool.blue << " then " << warm.red
                                                             << "/" << warm.blue;
  // The shift (tint): to the right pulls the picture toward magenta, to
  // the left toward green; 20 steps are a shift of 2.
  const std::int32_t shiftBefore = App().settingModel->WhiteBalanceShiftValue;
  const Means magenta = pictureAfter(tint, Qt::Key_Right, 20, "raw-6-tint-magenta");
  EXPECT_GT(App().settingModel->WhiteBalanceShiftValue, shiftBefore);
  const Means green = pictureAfter(tint, Qt::Key_Left, 40, "raw-7-tint-green");
  EXPECT_LT(App().settingModel->WhiteBalanceShiftValue, shiftBefore);
  EXPECT_LT(magenta.Greenness(), warm.Greenness() * 0.98) << "a tint to the right is not more magenta";
  EXPECT_GT(green.Greenness(), magenta.Greenness() * 1.05)
      << "a tint to the left is not greener: " << magenta.green << " then " << green.green;

  // ---- the still in image mode: both eyes, then the fisheye view
  QTest::mouseClick(Header()->Control(kVRIdHeaderImageMode), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return App().CurrentMode == kVRImageMode &&
                                   App().categorizeListModel->listJPEG.size() == 1; },
                      20s))
      << "image mode does not list the still";
  ASSERT_TRUE(WaitFor([&] { return !CellCentre(0).isNull(); }, 10s));
  EXPECT_TRUE(WaitFor([&] { return CellShowsItsThumbnail(ClipList()->CellView()->mapToGlobal(CellCentre(0))); }, 30s))
      << "the still's cell shows no thumbnail";
  Shot("still-0-image-mode");
  QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
  // The still's picture arrives from the still-image service's thread,
  // after the lens calibration the still asks for.
  ASSERT_TRUE(WaitFor([&] { return App().IsCalibCalculating; }, 10s)) << "the still did not open";
  ASSERT_TRUE(WaitFor([&] { return !App().IsCalibCalculating; }, 120s)) << "the calibration did not end";
  QTest::qWait(2500);
  {
    const Means eyes = MeansOf(Shot("still-1-3d180"), Picture());
    EXPECT_GT(eyes.left, 20.0) << "the left eye is black";
    EXPECT_GT(eyes.right, 20.0) << "the right eye is black";
  }
  QTest::mouseClick(Header()->Control(kVRIdHeaderEquirectangular), Qt::LeftButton);
  QTest::qWait(2500);
  {
    const Means circles = MeansOf(Shot("still-2-fisheye"), Picture());
    EXPECT_GT(circles.left, 20.0) << "the fisheye view's left half is black";
    EXPECT_GT(circles.right, 20.0) << "the fisheye view's right half is black";
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A private home and settings before anything reads them.
  ::setenv("HOME", (kRoot / "home").c_str(), 1);
  ::setenv("HALVISTA_CONFIG_HOME", (kRoot / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (kRoot / "home").c_str(), 1);
  fs::create_directories(kRoot / "home");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
