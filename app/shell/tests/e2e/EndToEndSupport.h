#pragma once
// Helpers the end-to-end tests of the program share: the maker's clip they
// open, the working folder, private home and application object their main
// sets up, a shell command for the outside tools that judge the files, a
// wait that keeps the windows served, and a screenshot of the X server's
// screen.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "tests/support/movies/MakerClips.h"

namespace hlx::e2e {

// A maker's clip the information manager reads and the transform images
// (an imaging lens), at 3840 x 2160: the smallest movie size the camera
// model's table holds for lens 1.
inline hlx::testmovies::ClipShape ImagedClipShape(int frames = 6) {
  hlx::testmovies::ClipShape shape;
  shape.width = 3840;
  shape.height = 2160;
  shape.frames = frames;
  shape.supportedByManager = true;
  shape.imagingLens = true;
  return shape;
}

// This process's own working folder under the temporary folder (TMPDIR):
// the clips, private home, settings and exports of its tests, so that two
// runs on one build (two ctest runs, or one by hand beside ctest) never
// share or clear each other's files. Made with mode 0700 at the first call,
// named after the executable; RunTestsWithApplication removes it once the
// tests have ended, failed ones too. The screenshots stay in the build
// folder for a person to look at.
inline const std::filesystem::path& WorkingRoot() {
  static const std::filesystem::path root = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(("no working folder " + pattern).c_str());
      std::abort();
    }
    return std::filesystem::path(pattern);
  }();
  return root;
}

// Qt takes the runtime folder only with mode 0700; with any other it makes
// one of its own in the system's temporary folder and leaves it.
inline void KeepRuntimeFolderPrivate(const std::filesystem::path& root) {
  std::error_code modeError;
  std::filesystem::permissions(root / "home", std::filesystem::perms::owner_all, modeError);
}

// A private home and settings under `root` before anything reads them:
// HOME and the runtime folder (kept private) are root/home, the program's
// settings root/config.
inline void UsePrivateHome(const std::filesystem::path& root) {
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("HALVISTA_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "home").c_str(), 1);
  std::filesystem::create_directories(root / "home");
  KeepRuntimeFolderPrivate(root);
}

// The executable's tests with the application object the windows need,
// then the working folder removed, whatever the tests' outcome. It goes
// last, once the application object and its windows have gone, so that
// nothing they write on their way out is left behind.
inline int RunTestsWithApplication(int argc, char** argv) {
  std::error_code ignored;
  // Without an X server the application object would abort the process
  // and leave the working folder behind.
  const char* display = std::getenv("DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if ((display == nullptr || *display == '\0') && (platform == nullptr || *platform == '\0')) {
    std::filesystem::remove_all(WorkingRoot(), ignored);
    std::fprintf(stderr, "%s: the windows need an X server: run it through ctest or cmake/with-xvfb\n",
                 program_invocation_short_name);
    return 2;
  }
  int status = 0;
  {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(WorkingRoot(), ignored);
  return status;
}

// What the process writes on its terminal (standard output and standard
// error, its own and its children's) from Start() on. Take() puts the
// terminal back and gives the text; a person using the program sees none.
// The text goes to an unnamed temporary file, so nothing is left behind.
class TerminalCapture {
 public:
  TerminalCapture() = default;
  TerminalCapture(const TerminalCapture&) = delete;
  TerminalCapture& operator=(const TerminalCapture&) = delete;
  ~TerminalCapture() { Take(); }

  bool Start() {
    if (file_ != nullptr) return true;
    file_ = std::tmpfile();
    if (file_ == nullptr) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(STDOUT_FILENO);
    savedErr_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
    return true;
  }

  std::string Take() {
    if (file_ == nullptr) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, STDOUT_FILENO);
    ::dup2(savedErr_, STDERR_FILENO);
    ::close(savedOut_);
    ::close(savedErr_);
    std::string text;
    std::rewind(file_);
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0;) text.append(buffer.data(), n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// Output of a shell command (standard error included) and whether it ended
// with status 0.
inline std::string Shell(const std::string& command, bool* ok = nullptr) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    if (ok) *ok = false;
    return output;
  }
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  const int status = ::pclose(pipe);
  if (ok) *ok = status == 0;
  return output;
}

// How many times slower the program runs in this build: the sanitizers'
// checks slow every step, and a wait's bound only stops a hang.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
#endif

// Processes events until `done` holds or the time is up. Deferred
// deletions wait for their own event loop, as they do when a person uses
// the program (QTest::qWait would carry them out here, also of a dialog
// whose child runs a modal loop further up this stack).
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kSlowdown * limit.count()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// Serves the windows for `time`, as WaitFor does.
inline void Pause(std::chrono::milliseconds time) {
  WaitFor([] { return false; }, time);
}

// Types `folder` into the name field of Qt's folder dialog and presses
// Return, as a person does once the dialog has the focus. Keys sent before
// the dialog is active still reach the field, but the dialog then keeps
// every existing folder the typing passed through ("/", "/work", ...)
// selected, and Return chooses the first of them, "/": the export would
// go there. So the field must hold the focus first, and the dialog must be
// about to choose the typed folder. False with the reason, and the dialog
// cancelled, otherwise. `typed` runs (for a screenshot) once the folder is
// typed, before Return.
inline bool TypeFolderInto(QFileDialog* picker, const std::filesystem::path& folder, std::string* why,
                           const std::function<void()>& typed = {}) {
  auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
  if (name == nullptr) {
    *why = "the folder dialog has no name field";
    picker->reject();
    return false;
  }
  (void)QTest::qWaitForWindowExposed(picker);
  name->setFocus(Qt::TabFocusReason);
  const bool focused = WaitFor(
      [&] {
        if (!picker->isActiveWindow()) picker->activateWindow();
        return name->hasFocus();
      },
      std::chrono::seconds(20));
  if (!focused) {
    *why = "the folder dialog's name field never got the focus";
    picker->reject();
    return false;
  }
  const QString path = QString::fromStdString(folder.string());
  name->clear();
  QTest::keyClicks(name, path);
  if (typed) typed();
  const QStringList chosen = picker->selectedFiles();
  if (name->text() != path || chosen.size() != 1 || QDir::cleanPath(chosen[0]) != QDir::cleanPath(path)) {
    *why = "the folder dialog would choose \"" + chosen.join("\", \"").toStdString() + "\" for the typed \"" +
           path.toStdString() + "\" (its field holds \"" + name->text().toStdString() + "\")";
    picker->reject();
    return false;
  }
  QTest::keyClick(name, Qt::Key_Return);
  return true;
}

// The whole screen, as the X server shows it, saved as `folder`/`name`.png.
inline QImage ScreenShot(const std::filesystem::path& folder, const std::string& name) {
  QApplication::processEvents();
  QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  shot.save(QString::fromStdString((folder / (name + ".png")).string()));
  return shot;
}

}  // namespace hlx::e2e
