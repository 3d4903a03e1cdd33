// The program with a folder of the maker's raw movie and still, as a user
// meets them: the raw movie given as the program's one argument opens its
// folder with the clip selected, listed in the grid and the list view with
// its thumbnail; its preview is a developed picture whose colour follows
// the development page's colour temperature and tint (the green-magenta
// shift), its brightness and ISO speed (brighter), noise reduction (calmer
// flat patches of its grain) and sharpness (steeper edges); it exports from
// the export dialog to MP4 (at two colour temperatures, the higher warmer,
// and at two brightnesses, the higher brighter) and to DPX+WAV, judged by
// ffprobe, ffmpeg, iinfo and soxi. In image mode the still shows both eyes in the 3D 180 preview
// and, in the fisheye view, its two untransformed circles; it exports to a
// JPEG with both eyes and the camera's EXIF (exiftool). Screenshots are kept
// in build/e2e/shots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/tests/e2e/ProgramWindows.h"
#include "app/shell/tests/e2e/EndToEndSupport.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/exportui/VRExportImageDlg.h"
#include "app/exportui/VR_UI_ExportVideo.h"
#include "app/panels/CDlgScrollable.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/VRHeaderPanel.h"
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/program/HalvistaProgram.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/ui/Poster.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/krx/ReaderClips.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hlx::e2e::Shell;
using hlx::e2e::TerminalCapture;
using hlx::e2e::TypeFolderInto;
using hlx::e2e::WaitFor;

const fs::path kRoot = hlx::e2e::WorkingRoot();
const fs::path kClips = kRoot / "clips";
const fs::path kShots = fs::path(HLX_E2E_DIR) / "shots";

QImage Shot(const std::string& name) { return hlx::e2e::ScreenShot(kShots, name); }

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

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

template <typename T>
T* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<T*>(w); found != nullptr && w->isVisible()) return found;
  return nullptr;
}

// Steps a closed list with the Down key until its text is `text`.
bool ChooseByKeys(QComboBox* list, const QString& text) {
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i <= list->count(); ++i) {
    if (list->currentText() == text) return true;
    QTest::keyClick(list, Qt::Key_Down);
  }
  return list->currentText() == text;
}

// The files of a folder and its subfolders whose names end with `ending`,
// in name order.
std::vector<fs::path> FilesEndingWith(const fs::path& folder, const std::string& ending) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file() && name.size() >= ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Mean red and blue of the lit pixels of a movie's first frame, decoded by
// ffmpeg.
bool RedAndBlueOf(const fs::path& movie, double* red, double* blue, std::string* error) {
  const fs::path raw = movie.string() + ".rgb";
  bool ok = false;
  *error = Shell("ffmpeg -nostdin -v error -y -i " + Quote(movie) +
                     " -frames:v 1 -vf scale=128:64 -pix_fmt rgb24 -f rawvideo " + Quote(raw),
                 &ok);
  if (!ok) return false;
  std::ifstream in(raw, std::ios::binary);
  const std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  double r = 0, b = 0, n = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 60) r += rgb[i], b += rgb[i + 2], n += 1;
  if (n < 100) return *error = "the frame is black", false;
  *red = r / n, *blue = b / n;
  return true;
}

// The mean level of a movie's first frame, decoded by ffmpeg.
bool FrameMeanOf(const fs::path& movie, double* mean, std::string* error) {
  const fs::path raw = movie.string() + ".grey";
  bool ok = false;
  *error = Shell("ffmpeg -nostdin -v error -y -i " + Quote(movie) +
                     " -frames:v 1 -vf scale=128:64 -pix_fmt gray -f rawvideo " + Quote(raw),
                 &ok);
  if (!ok) return false;
  std::ifstream in(raw, std::ios::binary);
  const std::vector<unsigned char> grey((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (grey.size() != 128u * 64u) return *error = "the frame did not decode", false;
  double sum = 0;
  for (unsigned char v : grey) sum += v;
  *mean = sum / double(grey.size());
  return true;
}

// The grey levels of a shot's rectangle, a row after another.
struct Greys {
  int width = 0, height = 0;
  std::vector<double> v;
  double at(int x, int y) const { return v[std::size_t(y) * width + x]; }
};
Greys GreysOf(const QImage& shot, const QRect& area) {
  Greys g;
  g.width = area.width();
  g.height = area.height();
  g.v.reserve(std::size_t(g.width) * g.height);
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      g.v.push_back((c.red() + c.green() + c.blue()) / 3.0);
    }
  return g;
}

// Where the picture's checker is flat and where its edges are, from one
// shot: a pixel is flat when every pixel of its 9 x 9 square is on its side
// of the mean level, an edge when its 3 x 3 square holds both sides.
struct Regions {
  std::vector<char> flat, edge;
};
Regions RegionsOf(const Greys& g) {
  double mean = 0;
  for (double v : g.v) mean += v;
  mean /= double(g.v.size());
  Regions r;
  r.flat.assign(g.v.size(), 0);
  r.edge.assign(g.v.size(), 0);
  const auto sameSideWithin = [&](int x, int y, int radius) {
    const bool light = g.at(x, y) > mean;
    for (int j = -radius; j <= radius; ++j)
      for (int i = -radius; i <= radius; ++i)
        if ((g.at(x + i, y + j) > mean) != light) return false;
    return true;
  };
  for (int y = 4; y < g.height - 4; ++y)
    for (int x = 4; x < g.width - 4; ++x) {
      r.flat[std::size_t(y) * g.width + x] = sameSideWithin(x, y, 4);
      r.edge[std::size_t(y) * g.width + x] = !sameSideWithin(x, y, 1);
    }
  return r;
}

// Over the edges: the mean step across a pixel; over the flat patches: the
// standard deviation of each pixel from the mean of its 5 x 5 square.
struct Texture {
  double edgeContrast = 0, patchDeviation = 0;
};
Texture TextureOf(const Greys& g, const Regions& r) {
  Texture t;
  double edges = 0, flats = 0;
  for (int y = 4; y < g.height - 4; ++y)
    for (int x = 4; x < g.width - 4; ++x) {
      const std::size_t i = std::size_t(y) * g.width + x;
      if (r.edge[i]) {
        t.edgeContrast += std::abs(g.at(x + 1, y) - g.at(x - 1, y)) + std::abs(g.at(x, y + 1) - g.at(x, y - 1));
        edges += 1;
      }
      if (r.flat[i]) {
        double local = 0;
        for (int j = -2; j <= 2; ++j)
          for (int k = -2; k <= 2; ++k) local += g.at(x + k, y + j);
        const double d = g.at(x, y) - local / 25;
        t.patchDeviation += d * d;
        flats += 1;
      }
    }
  if (edges > 0) t.edgeContrast /= edges;
  if (flats > 0) t.patchDeviation = std::sqrt(t.patchDeviation / flats);
  return t;
}

// Grain on the lit parts of a scene: seeded, within +-0.15 of each level.
void AddGrain(std::vector<std::uint16_t>& rgb) {
  std::uint32_t seed = 2026;
  for (std::uint16_t& v : rgb) {
    if (v == 0) continue;
    seed = seed * 1664525u + 1013904223u;
    const int grain = int((seed >> 8) % 19661) - 9830;  // 0.15 of 65535
    v = std::uint16_t(std::clamp(int(v) + grain, 1, 65535));
  }
}

class RawAndStill : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const fs::path& p : {kClips, kShots, kRoot / "home", kRoot / "config", kRoot / "instance"})
      fs::create_directories(p);
  }
  void TearDown() override {
    if (program_) {
      hlx::e2e::CloseTheFrame(*program_);
      program_.reset();
    }
    const std::string printed = terminal_.Take();
    EXPECT_EQ(printed, "") << "the program printed on its terminal";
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
  VRSettingPanel* SettingPane() const {
    return dynamic_cast<VRSettingPanel*>(program_->Frame()->Pane(VRFramePane::Setting));
  }

  // The selected clip exported through the settings pane's Export button
  // and its export dialog: `choose` sets the dialog's lists (false with the
  // reason when it cannot), the folder is typed into Browse's folder
  // dialog, then Export, the progress dialog and the closing message
  // answered. False with the reason when the export is not driven to its
  // end.
  template <typename Dialog>
  bool ExportThrough(const std::function<bool(Dialog*, std::string*)>& choose, const fs::path& folder,
                     const std::string& shot, std::string* why) {
    fs::create_directories(folder);
    bool driven = false, ended = false;
    std::u16string message;
    // The dialog is driven from timers that may not have fired when this
    // returns (no dialog opened): tied to `scope`, they go with it.
    QObject scope;
    // Looked for by a timer, not a wait: the click may go through event
    // loops of the program's own before the dialog is made (taking the clip
    // back, say), and a wait inside one of those would hold it up.
    const auto drive = [&](Dialog* dialog) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog)) << "the dialog was never shown";
      dialog->activateWindow();
      // Cancel, as a person would; should the dialog not close on it, it is
      // rejected, or it would hold the Export click for ever.
      const auto giveUp = [&](Dialog* open) {
        Shot(shot + "-given-up");
        open->CancelButton()->click();
        if (open->isVisible()) open->reject();
      };
      if (!choose(dialog, why)) {
        giveUp(dialog);
        return;
      }
      // Browse, and the folder typed into the folder dialog.
      bool folderDriven = false;
      std::string folderWhy = "the folder dialog did not open";
      QObject pickerScope;
      QTimer::singleShot(0, &pickerScope, [&] {
        QFileDialog* picker = nullptr;
        if (!WaitFor([&] { return (picker = FindTopLevel<QFileDialog>()) != nullptr; }, 5s)) return;
        folderDriven = TypeFolderInto(picker, folder, &folderWhy);
      });
      QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
      QTest::qWait(100);
      Shot(shot + "-dialog");
      // The export goes to the folder the dialog shows: the typed one, or
      // the test would judge files written elsewhere.
      if (folderDriven && dialog->FolderEdit()->text() != QString::fromStdString(folder.string()))
        folderDriven = false, folderWhy = "the export dialog shows the folder \"" +
                                          dialog->FolderEdit()->text().toStdString() + "\"";
      if (!folderDriven) {
        *why = "the folder " + folder.string() + " was not chosen: " + folderWhy;
        giveUp(dialog);
        return;
      }
      auto* watcher = new QTimer(dialog);
      watcher->setInterval(30);
      QObject::connect(watcher, &QTimer::timeout, [&, watcher] {
        if (auto* answer = FindTopLevel<VRMessageDialog>()) {
          watcher->stop();
          QTest::qWait(150);
          Shot(shot + "-message");
          message = answer->MessageText().toStdU16String();
          QTest::mouseClick(answer->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
          // A refusal leaves the dialog open: closed, so the test goes on.
          if (message != LoadResString(9072))
            QTimer::singleShot(200, [] {
              if (auto* open = FindTopLevel<Dialog>()) open->CancelButton()->click();
            });
          ended = true;
        }
      });
      watcher->start();
      QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
      driven = true;
    };
    QElapsedTimer waited;
    waited.start();
    auto* finder = new QTimer(&scope);
    QObject::connect(finder, &QTimer::timeout, [&, finder] {
      if (Dialog* dialog = FindTopLevel<Dialog>()) {
        finder->stop();
        drive(dialog);
        return;
      }
      if (waited.elapsed() < 60000) return;
      // Another window in its place, or the dialog opening later, would
      // hold the Export click for ever: the other window is named, shown
      // and closed, a late dialog rejected, so the test fails instead.
      finder->stop();
      *why = "the export dialog did not open";
      if (QWidget* other = QApplication::activeModalWidget()) {
        Shot(shot + "-instead");
        *why += std::string(", a ") + other->metaObject()->className() + " did";
        if (auto* message = dynamic_cast<VRMessageDialog*>(other))
          *why += ": \"" + message->MessageText().toStdString() + "\"";
        other->close();
      }
      auto* closer = new QTimer(&scope);
      QObject::connect(closer, &QTimer::timeout, [] {
        if (auto* late = FindTopLevel<Dialog>()) late->reject();
      });
      closer->start(100);
    });
    finder->start(50);
    // Right after an export the pane takes the clip back before its
    // buttons answer again.
    QWidget* exportButton = SettingPane()->ExportButton();
    if (!WaitFor([&] { return exportButton->isEnabled(); }, 30s)) return *why = "Export stays disabled", false;
    QTest::mouseClick(exportButton, Qt::LeftButton);
    if (!driven) {
      if (why->empty()) *why = "no export dialog opened";
      return false;
    }
    if (!WaitFor([&] { return ended; }, 240s)) return *why = "the export did not end", false;
    if (message != LoadResString(9072)) {
      *why = "the export ended with \"" + QString::fromStdU16String(message).toStdString() + "\"";
      return false;
    }
    QTest::qWait(300);
    return true;
  }

  // The movie dialog with its VR format and the smallest VR size chosen by
  // keys.
  bool ExportMovie(const QString& format, const fs::path& folder, const std::string& shot, std::string* why) {
    return ExportThrough<VR_UI_ExportVideo>(
        [&](VR_UI_ExportVideo* dialog, std::string* reason) {
          QComboBox* formats = dialog->List(VR_UI_ExportVideo::kVRFormat);
          QComboBox* sizes = dialog->List(VR_UI_ExportVideo::kVRResolution);
          if (formats == nullptr || sizes == nullptr || !formats->isVisible())
            return *reason = "the dialog shows no VR group", false;
          if (!ChooseByKeys(formats, format) || !ChooseByKeys(sizes, "4096x2048"))
            return *reason = "cannot choose " + format.toStdString() + " at 4096x2048: " +
                             formats->currentText().toStdString() + " " + sizes->currentText().toStdString(),
                   false;
          return true;
        },
        folder, shot, why);
  }

  QPoint CellCentre(int index) const {
    return hlx::e2e::ClipCellCentre(ClipList(), index);
  }

  // The preview's picture as the screen shows it, after the view had time
  // to draw a new frame.
  QRect Picture() const {
    const QRect picture = GlobalRect(MovieView()->PictureControl());
    return picture.adjusted(4, 4, -4, -4);
  }

  // The preview's picture as the screen shows it now.
  QImage PictureNow() const {
    QApplication::processEvents();
    const QRect area = Picture();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // Waits until the preview holds one picture for a moment (two grabs
  // 150 ms apart alike) for which `ready` holds, for at most `limit`; then
  // the screen shot as `name`, whatever the wait found. A frame the player
  // delivered reaches the view in a posted message and is drawn after it.
  QImage SettledShot(const std::string& name, std::chrono::milliseconds limit,
                     const std::function<bool(const QImage&)>& ready = {}) {
    QImage before = PictureNow();
    WaitFor([&] {
      hlx::e2e::Pause(150ms);
      const QImage now = PictureNow();
      const bool settled = now == before && (!ready || ready(now));
      before = now;
      return settled;
    }, limit);
    return Shot(name);
  }

  // Plays the paused clip through from where it stands, as the view-control
  // bar's play button does: once the clip has ended the bar pauses the
  // player on its last frame and seeks it again, developed anew with the
  // settings now set. The shot as `name` once the preview shows that frame
  // (the view is blank until it comes).
  QImage PlayedThrough(const std::string& name) {
    auto& player = hlx::playback::VRPlayer::GetInstance();
    const auto pausedAtTheEnd = [&] { return player.StatusMovie() == 5 && App().viewModel->VideoState == 1; };
    QTest::mouseClick(ViewBar()->Control(kVRIdPlay), Qt::LeftButton);
    // The clip stands paused from the play-through before: it must leave
    // that pause first, or the last play-through's end and picture would be
    // taken for this one's on a machine slow to start playing.
    const bool started = WaitFor([&] { return !pausedAtTheEnd(); }, 10s);
    EXPECT_TRUE(started) << "the play button did not start the clip for " << name;
    const bool ended = WaitFor(pausedAtTheEnd, 30s);
    EXPECT_TRUE(ended) << "the clip played for " << name << " made no end";
    return SettledShot(name, 10s, [](const QImage& shown) { return DistinctColours(shown, shown.rect()) > 4; });
  }

  std::shared_ptr<hlx::ui::Poster> poster_;
  TerminalCapture terminal_;
  std::unique_ptr<CHalvista> program_;
};

TEST_F(RawAndStill, TheRawMovieAndTheStillAsAUserMeetsThem) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const fs::path raw = kClips / "CAM0001.KRX";
  // The camera's clip with grain, so that noise reduction has noise to
  // lower.
  hlx::testkrx::KrxClip camera = hlx::testkrx::CameraKrxClip(3);
  AddGrain(camera.scene);
  ASSERT_TRUE(hlx::testkrx::WriteKrxClip(camera, raw.string()));
  ASSERT_TRUE(hlx::testfisheye::WriteFisheyeStill((kClips / "STILL001.JPG").string()));
  bool registered = false;
  const std::string registration =
      Shell(std::string(HLX_BIN_DIR) + "/RegisterComServer '" + (fs::path(HLX_BIN_DIR) / "libTVRFlts.so").string() + "'",
            &registered);
  ASSERT_TRUE(registered) << registration;

  // ---- the raw movie as the program's one argument
  // From here on the program is used as a person uses it: nothing may
  // appear on its terminal (checked when the program has closed).
  ASSERT_TRUE(terminal_.Start());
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
  Means before;
  {
    const QImage shot = SettledShot("raw-2-preview", 1500ms, [](const QImage& shown) {
      const Means m = MeansOf(shown, shown.rect());
      return m.left > 15.0 && m.right > 15.0 && DistinctColours(shown, shown.rect()) > 2;
    });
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
    return MeansOf(PlayedThrough(name), Picture());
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


  // ---- the development page: brightness, ISO, noise reduction and
  // sharpness, each judged on the shown picture against the picture before
  const auto typeInto = [&](int id, const QString& text) {
    // Right after an export the pane may still be taking the clip back:
    // its controls answer once they are enabled again.
    QLineEdit* edit = nullptr;
    if (!WaitFor([&] {
          edit = dynamic_cast<QLineEdit*>(SettingsContent()->Control(id));
          return edit != nullptr && edit->isEnabled();
        }, 10s))
      return false;
    // Typed text commits with Enter in the window that has the keyboard.
    edit->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(edit->window())) return false;
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(300);
    return true;
  };
  const auto clickControl = [&](int id) {
    QWidget* control = nullptr;
    if (!WaitFor([&] {
          control = SettingsContent()->Control(id);
          return control != nullptr && control->isEnabled();
        }, 10s))
      return false;
    QTest::mouseClick(control, Qt::LeftButton);
    QTest::qWait(300);
    return true;
  };
  const auto shownAfterPlay = [&](const std::string& name) { return GreysOf(PlayedThrough(name), Picture()); };
  const auto meanOf = [](const Greys& g) {
    double sum = 0;
    for (double v : g.v) sum += v;
    return g.v.empty() ? 0.0 : sum / double(g.v.size());
  };
  {
    const Greys plain = shownAfterPlay("raw-11-detail-plain");
    const Regions regions = RegionsOf(plain);
    const Texture plainTexture = TextureOf(plain, regions);
    const double plainMean = meanOf(plain);

    // Brightness +1.00: the picture is brighter; the reset returns it.
    ASSERT_TRUE(typeInto(9504, "1.00"));
    EXPECT_EQ(App().settingModel->BrightnessValue, 400);
    const double brighter = meanOf(shownAfterPlay("raw-12-brightness-plus-1"));
    RecordProperty("picture_mean_plain", std::to_string(plainMean));
    RecordProperty("picture_mean_brightness_plus_1", std::to_string(brighter));
    EXPECT_GT(brighter, plainMean * 1.15) << "brightness +1 is not brighter";
    ASSERT_TRUE(clickControl(9511));
    EXPECT_EQ(App().settingModel->BrightnessValue, 300);
    EXPECT_NEAR(meanOf(shownAfterPlay("raw-13-brightness-reset")), plainMean, 2.0);

    // A chosen speed of 1600, twice the recorded 800: brighter as +1 EV is.
    auto* isoSetting = dynamic_cast<QComboBox*>(SettingsContent()->Control(9604));
    ASSERT_NE(isoSetting, nullptr);
    isoSetting->setFocus(Qt::TabFocusReason);
    QTest::keyClick(isoSetting, Qt::Key_Down);
    QTest::qWait(300);
    EXPECT_EQ(App().settingModel->ISOSetting, u"Custom");
    QWidget* isoSpeed = SettingsContent()->Control(9602);
    ASSERT_NE(isoSpeed, nullptr);
    isoSpeed->setFocus(Qt::TabFocusReason);
    // A step a key press, each from the speed shown after the one before:
    // 1000, 1250, 1600.
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(isoSpeed, Qt::Key_Right);
      QTest::qWait(200);
    }
    EXPECT_EQ(App().settingModel->ISOSpeed, 1600);
    const double faster = meanOf(shownAfterPlay("raw-14-iso-1600"));
    RecordProperty("picture_mean_iso_1600", std::to_string(faster));
    EXPECT_GT(faster, plainMean * 1.15) << "ISO 1600 is not brighter";
    EXPECT_NEAR(faster, brighter, 3.0) << "twice the recorded speed is not +1 EV";
    ASSERT_TRUE(clickControl(9622));
    EXPECT_EQ(App().settingModel->ISOSetting, u"Record");

    // Noise reduction 3: the flat patches are calmer.
    ASSERT_TRUE(typeInto(9612, "3"));
    EXPECT_EQ(App().settingModel->NR, 3);
    const Texture smoothed = TextureOf(shownAfterPlay("raw-15-noise-reduction-3"), regions);
    RecordProperty("patch_deviation_plain", std::to_string(plainTexture.patchDeviation));
    RecordProperty("patch_deviation_noise_reduction_3", std::to_string(smoothed.patchDeviation));
    EXPECT_LT(smoothed.patchDeviation, plainTexture.patchDeviation * 0.8)
        << "noise reduction 3 does not calm the flat patches: " << plainTexture.patchDeviation << " then "
        << smoothed.patchDeviation;
    ASSERT_TRUE(clickControl(9610));
    EXPECT_EQ(App().settingModel->NR, 0);

    // Sharpness on at strength 10: the edges are steeper.
    const bool sharpnessWas = App().settingModel->SharpnessState;
    ASSERT_TRUE(clickControl(9703));
    EXPECT_NE(App().settingModel->SharpnessState, sharpnessWas);
    ASSERT_TRUE(typeInto(9608, "10"));
    EXPECT_EQ(App().settingModel->SharpnessValueStrength, 10);
    const Texture sharpened = TextureOf(shownAfterPlay("raw-16-sharpness-10"), regions);
    RecordProperty("edge_contrast_plain", std::to_string(plainTexture.edgeContrast));
    RecordProperty("edge_contrast_sharpness_10", std::to_string(sharpened.edgeContrast));
    EXPECT_GT(sharpened.edgeContrast, plainTexture.edgeContrast * 1.05)
        << "sharpness 10 does not raise the edges' contrast: " << plainTexture.edgeContrast << " then "
        << sharpened.edgeContrast;
    // The strength back to 0 while its field answers: switched off, the
    // field is disabled.
    ASSERT_TRUE(typeInto(9608, "0"));
    EXPECT_EQ(App().settingModel->SharpnessValueStrength, 0);
    ASSERT_TRUE(clickControl(9703));
    EXPECT_EQ(App().settingModel->SharpnessState, sharpnessWas);

    // The export follows the brightness: an MP4 at +2.00 is brighter than
    // one at 0.
    std::string why;
    const fs::path plainFolder = kRoot / "export-brightness-0", brightFolder = kRoot / "export-brightness-2";
    ASSERT_TRUE(ExportMovie("MP4 (H.264)", plainFolder, "raw-17-export-brightness-0", &why)) << why;
    ASSERT_TRUE(typeInto(9504, "2.00"));
    EXPECT_EQ(App().settingModel->BrightnessValue, 500);
    ASSERT_TRUE(ExportMovie("MP4 (H.264)", brightFolder, "raw-18-export-brightness-2", &why)) << why;
    ASSERT_TRUE(clickControl(9511));
    const std::vector<fs::path> dim = FilesEndingWith(plainFolder, ".MP4");
    const std::vector<fs::path> bright = FilesEndingWith(brightFolder, ".MP4");
    ASSERT_EQ(dim.size(), 1u);
    ASSERT_EQ(bright.size(), 1u);
    double dimMean = 0, brightMean = 0;
    ASSERT_TRUE(FrameMeanOf(dim[0], &dimMean, &why)) << why;
    ASSERT_TRUE(FrameMeanOf(bright[0], &brightMean, &why)) << why;
    RecordProperty("export_frame_mean_brightness_0", std::to_string(dimMean));
    RecordProperty("export_frame_mean_brightness_2", std::to_string(brightMean));
    EXPECT_GT(brightMean, dimMean * 1.3) << "the export at brightness +2 is not brighter: " << dimMean << " then "
                                         << brightMean;
  }

  // ---- the raw movie exported through the export dialog, with its
  // development: MP4 at a high and a low colour temperature, then DPX+WAV
  {
    std::string why;
    const fs::path warmFolder = kRoot / "export-warm", coolFolder = kRoot / "export-cool",
                   dpxFolder = kRoot / "export-dpx";
    ASSERT_TRUE(ExportMovie("MP4 (H.264)", warmFolder, "raw-8-export-warm", &why)) << why;
    const std::int32_t highKelvin = App().settingModel->ColorTempValue;
    // Keys reach the slider once the pane has taken the clip back.
    ASSERT_TRUE(WaitFor([&] { return kelvin->isEnabled(); }, 30s)) << "the colour temperature stays disabled";
    kelvin->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40; ++i) QTest::keyClick(kelvin, Qt::Key_Left);
    QTest::qWait(300);
    const std::int32_t lowKelvin = App().settingModel->ColorTempValue;
    ASSERT_TRUE(ExportMovie("MP4 (H.264)", coolFolder, "raw-9-export-cool", &why)) << why;
    ASSERT_TRUE(ExportMovie("DPX 10-bit", dpxFolder, "raw-10-export-dpx", &why)) << why;
    EXPECT_LT(lowKelvin, highKelvin);

    const std::vector<fs::path> warm = FilesEndingWith(warmFolder, ".MP4"), cool = FilesEndingWith(coolFolder, ".MP4");
    ASSERT_EQ(warm.size(), 1u);
    ASSERT_EQ(cool.size(), 1u);
    bool ok = false;
    for (const fs::path& movie : {warm[0], cool[0]}) {
      const std::string probe = Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                      "stream=codec_name,width,height,nb_read_frames -of default " + Quote(movie),
                                      &ok);
      ASSERT_TRUE(ok) << probe;
      EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
      EXPECT_NE(probe.find("width=4096"), std::string::npos) << probe;
      EXPECT_NE(probe.find("height=2048"), std::string::npos) << probe;
      EXPECT_NE(probe.find("nb_read_frames=3"), std::string::npos) << probe;
    }
    double warmRed = 0, warmBlue = 0, coolRed = 0, coolBlue = 0;
    ASSERT_TRUE(RedAndBlueOf(warm[0], &warmRed, &warmBlue, &why)) << why;
    ASSERT_TRUE(RedAndBlueOf(cool[0], &coolRed, &coolBlue, &why)) << why;
    EXPECT_GT(warmRed / warmBlue, coolRed / coolBlue * 1.1)
        << "the export at the higher colour temperature is not warmer: " << warmRed << "/" << warmBlue << " against "
        << coolRed << "/" << coolBlue;

    const std::vector<fs::path> frames = FilesEndingWith(dpxFolder, ".DPX"), sound = FilesEndingWith(dpxFolder, ".WAV");
    ASSERT_EQ(frames.size(), 3u) << "one DPX file a frame";
    const std::string info = Shell("iinfo -v " + Quote(frames[0]), &ok);
    ASSERT_TRUE(ok) << info;
    EXPECT_NE(info.find("4096 x 2048"), std::string::npos) << info;
    EXPECT_NE(info.find("BitsPerSample: 10"), std::string::npos) << info;
    const std::string dpxProbe =
        Shell("ffprobe -v error -show_entries stream=codec_name,width,height -of default " + Quote(frames[0]), &ok);
    EXPECT_NE(dpxProbe.find("codec_name=dpx"), std::string::npos) << dpxProbe;
    ASSERT_EQ(sound.size(), 1u) << "the clip's sound beside the frames";
    const std::string soxi = Shell("soxi " + Quote(sound[0]), &ok);
    ASSERT_TRUE(ok) << soxi;
    EXPECT_NE(soxi.find("Channels       : 2"), std::string::npos) << soxi;
    EXPECT_NE(soxi.find("Sample Rate    : 48000"), std::string::npos) << soxi;
  }

  // ---- the still in image mode: both eyes, then the fisheye view
  QTest::mouseClick(Header()->Control(kVRIdHeaderImageMode), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return App().CurrentMode == kVRImageMode &&
                                   App().categorizeListModel->listJPEG.size() == 1; },
                      20s))
      << "image mode does not list the still";
  ASSERT_TRUE(WaitFor([&] { return !CellCentre(0).isNull(); }, 10s));
  EXPECT_TRUE(WaitFor([&] { return CellShowsItsThumbnail(ClipList()->CellView()->mapToGlobal(CellCentre(0))); }, 30s))
      << "the still's cell shows no thumbnail";
  {
    // No clip is selected: the preview is the bare background, not the
    // played movie's last (warm, developed) frame.
    const QImage shot = Shot("still-0-image-mode");
    const Means cleared = MeansOf(shot, Picture());
    EXPECT_LE(DistinctColours(shot, Picture()), 4) << "the preview still shows a picture";
    EXPECT_NEAR(cleared.red, cleared.blue, 8.0) << "the preview keeps the movie's frame";
  }
  QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
  // The still's picture arrives from the still-image service's thread,
  // after the lens calibration the still asks for.
  ASSERT_TRUE(WaitFor([&] { return App().IsCalibCalculating; }, 10s)) << "the still did not open";
  ASSERT_TRUE(WaitFor([&] { return !App().IsCalibCalculating; }, 120s)) << "the calibration did not end";
  // Each view of the still is judged once the preview shows a new picture
  // with both halves lit, or when the time a view takes has passed.
  const auto bothLit = [](const QImage& shown) {
    const Means m = MeansOf(shown, shown.rect());
    return m.left > 20.0 && m.right > 20.0;
  };
  const auto newAndBothLit = [&](const QImage& previous) {
    return [&bothLit, previous](const QImage& shown) { return shown != previous && bothLit(shown); };
  };
  {
    const Means eyes = MeansOf(SettledShot("still-1-3d180", 2500ms, bothLit), Picture());
    EXPECT_GT(eyes.left, 20.0) << "the left eye is black";
    EXPECT_GT(eyes.right, 20.0) << "the right eye is black";
    // The still is grey; the movie's developed frame was warm.
    EXPECT_NEAR(eyes.red, eyes.blue, 8.0) << "the still's preview shows the movie's frame";
  }
  QImage shown = PictureNow();
  QTest::mouseClick(Header()->Control(kVRIdHeaderEquirectangular), Qt::LeftButton);
  {
    const Means circles = MeansOf(SettledShot("still-2-fisheye", 2500ms, newAndBothLit(shown)), Picture());
    EXPECT_GT(circles.left, 20.0) << "the fisheye view's left half is black";
    EXPECT_GT(circles.right, 20.0) << "the fisheye view's right half is black";
  }

  // ---- the still exported from its export dialog to JPEG: both eyes lit,
  // its EXIF readable
  shown = PictureNow();
  QTest::mouseClick(Header()->Control(kVRIdHeaderEquirectangular), Qt::LeftButton);  // the fisheye view off
  {
    const Means eyes = MeansOf(SettledShot("still-3-3d180-again", 2500ms, newAndBothLit(shown)), Picture());
    EXPECT_GT(eyes.left, 20.0) << "the fisheye view off: the left eye is black";
    EXPECT_GT(eyes.right, 20.0) << "the fisheye view off: the right eye is black";
  }
  {
    std::string why;
    const fs::path stillFolder = kRoot / "export-still";
    const auto smallest = [](VRExportImageDlg* dialog, std::string* reason) {
      QComboBox* sizes = dialog->List(VRExportImageDlg::kVRResolution);
      if (sizes == nullptr || !ChooseByKeys(sizes, "4096x2048")) return *reason = "cannot choose 4096x2048", false;
      return true;
    };
    ASSERT_TRUE(ExportThrough<VRExportImageDlg>(smallest, stillFolder, "still-3-export", &why)) << why;
    const std::vector<fs::path> stills = FilesEndingWith(stillFolder, ".JPG");
    ASSERT_EQ(stills.size(), 1u);
    bool ok = false;
    // The camera's EXIF goes with the still into the export.
    const std::string tags = "exiftool -s3 -Make -Model -DateTimeOriginal ";
    const std::string exif = Shell(tags + Quote(stills[0]), &ok);
    ASSERT_TRUE(ok) << exif;
    const std::string source = Shell(tags + Quote(kClips / "STILL001.JPG"), &ok);
    ASSERT_TRUE(ok) << source;
    EXPECT_EQ(std::count(exif.begin(), exif.end(), '\n'), 3) << exif;
    EXPECT_EQ(exif, source);
    const std::string size = Shell("exiftool -s3 -ImageWidth -ImageHeight " + Quote(stills[0]), &ok);
    EXPECT_EQ(size, "4096\n2048\n");
    const QImage picture(QString::fromStdString(stills[0].string()));
    ASSERT_FALSE(picture.isNull());
    const Means eyes = MeansOf(picture.convertToFormat(QImage::Format_RGB32), picture.rect());
    EXPECT_GT(eyes.left, 20.0) << "the exported left eye is black";
    EXPECT_GT(eyes.right, 20.0) << "the exported right eye is black";
    picture.scaled(1024, 512).save(QString::fromStdString((kShots / "still-4-exported.png").string()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  hlx::e2e::UsePrivateHome(kRoot);
  return hlx::e2e::RunTestsWithApplication(argc, argv);
}
