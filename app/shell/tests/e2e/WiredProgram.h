#pragma once
// The program as its start-up wires it, for the end-to-end tests that drive
// it as a person does: its own start-up inside the test process under a
// private X server, home and settings, the real windows given QTest events.
// One case a process (ctest runs each with its filter): the process-wide
// player serves the windows of the first program it was given.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/tests/e2e/ProgramWindows.h"
#include "app/shell/tests/e2e/EndToEndSupport.h"
#include "app/export/VRExportManager.h"
#include "app/exportui/VR_ProgressDiaglog.h"
#include "app/exportui/VR_UI_ExportVideo.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/panels/CDlgScrollable.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/program/HalvistaProgram.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRMessageTable.h"
#include "app/shell/common/VRRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Poster.h"
#include "tests/support/movies/MakerClips.h"


namespace hlx::e2e::wired {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using hlx::e2e::Shell;
using hlx::e2e::Pause;
using hlx::e2e::TypeFolderInto;
using hlx::e2e::WaitFor;

inline const fs::path kRoot = hlx::e2e::WorkingRoot();
inline const fs::path kShots = fs::path(HLX_E2E_DIR) / "shots";

// The header lines of the two processing logs.
inline constexpr char kExportLogHeader[] =
    "Status,Start DateTime,End DateTime,Process Time,Target Duration,File Path,Version,File Format,VR Format,Use DLUS,"
    "Processor";
inline constexpr char kStabLogHeader[] =
    "Status,Start DateTime,End DateTime,Process Time,Target Duration,File Path,Version,Detection Mode,"
    "Correction Strength";

inline QImage Shot(const std::string& name) { return hlx::e2e::ScreenShot(kShots, name); }

template <typename T>
T* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<T*>(w); found != nullptr && w->isVisible()) return found;
  return nullptr;
}

// The text message `number` of the table shows.
inline std::u16string MessageText(int number) {
  const MessageTableEntry* entry = FindMessageEntry(number);
  return entry ? LoadResString(static_cast<std::uint32_t>(entry->textId)) : std::u16string();
}

class WiredProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(kShots);
    bool registered = false;
    const std::string registration = Shell(std::string(HLX_BIN_DIR) + "/RegisterComServer '" + HLX_BIN_DIR +
                                               "/libTVRFlts.so'",
                                           &registered);
    ASSERT_TRUE(registered) << registration;
  }

  void TearDown() override {
    if (program_) {
      hlx::e2e::CloseTheFrame(*program_);
      program_.reset();
    }
    VRSetMainWindowPoster(nullptr);
    hlx::ui::SetMessagePoster(nullptr);
  }

  // A folder of its own holding the clip made from `shape` as `name`.
  static fs::path FolderWith(const std::string& folderName, const hlx::testmovies::ClipShape& shape,
                             const std::string& name, std::string* error) {
    const fs::path folder = kRoot / folderName;
    fs::create_directories(folder);
    const std::string made = hlx::testmovies::MakeClip(shape, error);
    if (made.empty()) return {};
    std::error_code ec;
    fs::copy_file(made, folder / name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = ec.message();
      return {};
    }
    return folder;
  }

  // Starts the program as build/bin/Halvista <folder> does, with every
  // message dialog shot and answered by `answer` as it appears.
  void Start(const fs::path& folder) {
    poster_ = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster_);
    VRRegisterProgramPanes();
    CHalvistaOptions options = VRProgramOptions(poster_);
    options.instanceFolder = (kRoot / "instance").string();
    program_ = std::make_unique<CHalvista>(std::move(options));
    ASSERT_TRUE(program_->InitInstance({folder.u16string()}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program_->Frame()));
  }

  // Opens the first listed clip by a click once its cell is drawn, and
  // waits for the player to load it.
  void ClickTheFirstClipAndWaitForIt() {
    ASSERT_TRUE(WaitFor([&] { return ClipList()->CellView()->Engine() && !CellCentre(0).isNull(); }, 10s));
    QTest::mouseClick(ClipList()->CellView(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
    auto& player = hlx::playback::VRPlayer::GetInstance();
    ASSERT_TRUE(WaitFor([&] { return !App().RequireVideo && player.HasGraph(); }, 90s)) << "the clip did not load";
  }

  // Watches for message dialogs: each is shot under `shotName`, its text
  // kept, and answered with its first button.
  void WatchMessages(const std::string& shotName, bool numbered = false) {
    auto* watcher = new QTimer(program_ ? static_cast<QObject*>(program_->Frame()) : qApp);
    watcher->setInterval(30);
    // The shot and the answer come a moment later from a timer of their
    // own: a wait here (QTest::qWait) would also delete what the program
    // asked to delete once the message's loop ends, the message's parent
    // among them.
    QObject::connect(watcher, &QTimer::timeout, [this, watcher, shotName, numbered] {
      auto* message = FindTopLevel<VRMessageDialog>();
      if (message == nullptr) return;
      watcher->stop();
      messages_.push_back(message->MessageText().toStdU16String());
      QPointer<VRMessageDialog> shown(message);
      const std::string name = numbered ? shotName + "-" + std::to_string(messages_.size()) : shotName;
      QTimer::singleShot(150, watcher, [shown, watcher, name] {
        if (shown) {
          Shot(name);
          QTest::mouseClick(shown->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
        }
        watcher->start();
      });
    });
    watcher->start();
  }

  AppModel& App() const { return *program_->Model(); }
  VRCategoryListPanel* ClipList() const {
    return dynamic_cast<VRCategoryListPanel*>(program_->Frame()->Pane(VRFramePane::CategoryList));
  }
  VRViewControlPanel* ViewBar() const {
    return dynamic_cast<VRViewControlPanel*>(program_->Frame()->Pane(VRFramePane::ViewControl));
  }
  CDlgScrollable* SettingsContent() const {
    auto* pane = dynamic_cast<VRSettingPanel*>(program_->Frame()->Pane(VRFramePane::Setting));
    return pane ? pane->Content() : nullptr;
  }
  QPoint CellCentre(int index) const {
    return hlx::e2e::ClipCellCentre(ClipList(), index);
  }

  // A movie export as a person makes one: the settings pane's export
  // button, the output folder typed into the folder dialog, Export. While
  // the progress dialog shows, `onProgress` sees it on each tick of a
  // polling timer (the dialogs run modal loops of their own); the final
  // message is shot as `finishedShot`, its text kept and answered. An
  // export that makes no end in `limit` is cancelled as a person would,
  // so the test ends with a failure instead of waiting for ever.
  struct MovieExport {
    bool ended = false;
    std::vector<std::u16string> finalTexts;
    // The final message was still shown when it was answered, a moment
    // after it appeared.
    bool answered = false;
  };
  std::shared_ptr<MovieExport> ExportThroughTheDialog(const fs::path& output,
                                                      std::function<void(VR_ProgressDiaglog&)> onProgress,
                                                      std::chrono::milliseconds limit, const std::string& finishedShot) {
    auto run = std::make_shared<MovieExport>();
    // A message the export button brings first (a side-car that cannot be
    // written) is answered before the dialog is looked for: waiting inside
    // the message's own loop would keep it from ever ending.
    // The dialog is looked for the same way, by a timer and not a wait: the
    // click may go through event loops of the program's own before the
    // dialog is made, and a wait inside one of those would hold it up.
    auto begin = std::make_shared<std::function<void()>>();
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    *begin = [run, output, onProgress, limit, finishedShot, since,
              weak = std::weak_ptr<std::function<void()>>(begin)] {
      VR_UI_ExportVideo* dialog = nullptr;
      if (FindTopLevel<VRMessageDialog>() != nullptr ||
          ((dialog = FindTopLevel<VR_UI_ExportVideo>()) == nullptr && since->elapsed() < 60000)) {
        if (auto again = weak.lock()) QTimer::singleShot(50, [again] { (*again)(); });
        return;
      }
      if (dialog == nullptr) {
        ADD_FAILURE() << "the movie export dialog did not open";
        run->ended = true;
        return;
      }
      (void)QTest::qWaitForWindowExposed(dialog);
      dialog->activateWindow();
      QTimer::singleShot(0, [output] {
        QFileDialog* picker = nullptr;
        if (!WaitFor([&] { return (picker = FindTopLevel<QFileDialog>()) != nullptr; }, 5s)) {
          ADD_FAILURE() << "the folder dialog did not open";
          return;
        }
        std::string why;
        if (!TypeFolderInto(picker, output, &why)) ADD_FAILURE() << why;
      });
      QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
      hlx::e2e::Pause(200ms);
      // The export goes to the folder the dialog shows.
      if (dialog->FolderEdit()->text() != QString::fromStdString(output.string())) {
        ADD_FAILURE() << "the folder " << output << " was not chosen: the dialog shows \""
                      << dialog->FolderEdit()->text().toStdString() << "\"";
        dialog->CancelButton()->click();
        run->ended = true;
        return;
      }
      auto* watcher = new QTimer(dialog);
      watcher->setInterval(30);
      auto started = std::make_shared<QElapsedTimer>();
      started->start();
      QObject::connect(watcher, &QTimer::timeout, [run, watcher, started, onProgress, limit, finishedShot] {
        if (started->elapsed() > limit.count()) {
          if (auto* progress = FindTopLevel<VR_ProgressDiaglog>()) {
            ADD_FAILURE() << "the export made no end in " << limit.count() << " ms";
            started->restart();
            QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
            return;
          }
        }
        if (auto* message = FindTopLevel<VRMessageDialog>()) {
          watcher->stop();
          run->finalTexts.push_back(message->MessageText().toStdU16String());
          QPointer<VRMessageDialog> shown(message);
          QTimer::singleShot(150, [run, shown, finishedShot] {
            if (shown) {
              Shot(finishedShot);
              run->answered = true;
              QTest::mouseClick(shown->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
            }
            run->ended = true;
          });
          return;
        }
        if (auto* progress = FindTopLevel<VR_ProgressDiaglog>(); progress != nullptr && onProgress) onProgress(*progress);
      });
      watcher->start();
      QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
    };
    auto* settings = dynamic_cast<VRSettingPanel*>(program_->Frame()->Pane(VRFramePane::Setting));
    if (settings == nullptr) {
      ADD_FAILURE() << "no settings pane";
      return run;
    }
    // Right after an export or an opening the pane takes the clip back
    // before its buttons answer again.
    if (!WaitFor([&] { return settings->ExportButton()->isEnabled(); }, 30s)) {
      ADD_FAILURE() << "Export stays disabled";
      return run;
    }
    since->restart();
    QTimer::singleShot(0, [begin] { (*begin)(); });
    QTest::mouseClick(settings->ExportButton(), Qt::LeftButton);
    if (!WaitFor([&] { return run->ended; }, limit + 90s)) ADD_FAILURE() << "the export did not end";
    return run;
  }

  // A movie export through the dialog, as ExportThroughTheDialog makes it,
  // that notes in `phaseSeen` whether the export manager was seen in
  // `phase` (1 the lens calibration, 2 the stabilisation) while it ran; the
  // progress dialog is shot then as `phaseShot`.
  std::shared_ptr<MovieExport> ExportSeeingPhase(const fs::path& output, int phase, const std::string& phaseShot,
                                                 bool& phaseSeen, std::chrono::milliseconds limit,
                                                 const std::string& finishedShot) {
    return ExportThroughTheDialog(output, [phase, phaseShot, &phaseSeen](VR_ProgressDiaglog& progress) {
      if (!phaseSeen && VRExportVideoManager::GetInstance().GetPhase() == phase) {
        phaseSeen = true;
        progress.repaint();
        Shot(phaseShot);
      }
    }, limit, finishedShot);
  }

  // The files of `folder`, each with the number of video frames ffprobe
  // reads in it (-1 when ffprobe fails).
  static std::vector<std::pair<fs::path, int>> ProbedFrames(const fs::path& folder) {
    std::vector<std::pair<fs::path, int>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      bool ok = false;
      const std::string probe = Shell(
          "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
              entry.path().string() + "'",
          &ok);
      files.emplace_back(entry.path(), ok ? std::atoi(probe.c_str()) : -1);
    }
    return files;
  }

  // The lines of a processing log the performance log keeps (the byte-order
  // mark stays on the first), read once the program has closed: the writer
  // appends them at its end.
  std::vector<std::string> LogLines(const std::string& name) {
    if (program_ && program_->Frame()) {
      program_->Frame()->close();
      QApplication::processEvents();
    }
    program_.reset();
    const fs::path log = kRoot / "home" / ".local" / "state" / "Tovin_Inc_IC" / "Halvista" / name;
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> ExportLogLines() { return LogLines("HLX_Export.csv"); }

  // The columns of a CSV line: commas inside a quoted field do not
  // separate columns.
  static int CsvColumns(const std::string& line) {
    int count = 1;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      if (c == ',' && !quoted) ++count;
    }
    return count;
  }

  std::shared_ptr<hlx::ui::Poster> poster_;
  std::unique_ptr<CHalvista> program_;
  std::vector<std::u16string> messages_;
};

}  // namespace hlx::e2e::wired
