// The program under a private X server: build/bin/Halvista starts with its
// stand-ins and placeholder panes, and a screenshot of the server's screen
// shows the window where the first start puts it, with the header, the
// splitter bars and the panes where the layout puts them. The screenshot
// is kept as build/tests/halvista-xvfb.png for looking at.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gtest/PrivateRuntimeFolder.h"

extern char** environ;

namespace {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
const QRgb kBar = qRgb(16, 16, 16);

// Spawns a program; a display-number pipe, when given, becomes its fd 3,
// and a terminal file, when given, its standard output and error.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int displayFd = -1, int terminalFd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
  if (terminalFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, terminalFd, 1);
    posix_spawn_file_actions_adddup2(&actions, terminalFd, 2);
  }
  pid_t pid = -1;
  const int status = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? pid : -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The lengths of the runs of equal "is a bar" answers along a line.
std::vector<std::pair<bool, int>> Runs(const QImage& image, QPoint from, QPoint step, int count) {
  std::vector<std::pair<bool, int>> runs;
  QPoint p = from;
  for (int i = 0; i < count; ++i, p += step) {
    const bool bar = image.pixel(p) == kBar;
    if (runs.empty() || runs.back().first != bar)
      runs.push_back({bar, 1});
    else
      ++runs.back().second;
  }
  return runs;
}

// The bounding box of what is not the server's black ground.
QRect Drawn(const QImage& image) {
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

TEST(XvfbScreenshot, TheProgramsFirstWindowShowsItsLayout) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/Xvfb")) << "Xvfb is needed (package xvfb)";
  // The server picks a free display itself and writes its number to fd 3:
  // two tests started side by side never race for one.
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  const pid_t server = Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                              std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                              "-nolisten", "tcp"},
                             {"PATH=/usr/bin:/bin"}, pipeEnds[1]);
  ::close(pipeEnds[1]);
  ASSERT_GT(server, 0);
  std::string number;
  char c = 0;
  while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(pipeEnds[0]);
  ASSERT_FALSE(number.empty()) << "the X server did not start";
  const std::string name = ":" + number;

  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("hlx-xvfb-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "runtime");
  // A runtime folder open to others, as some desktops leave it: Qt warns
  // about its mode while it starts, and the warning goes to the debug
  // trace. Nothing the program says from its start to its close appears
  // on its terminal.
  ::chmod((home / "runtime").c_str(), 0755);
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  std::vector<std::string> environment = {"DISPLAY=" + name, "HOME=" + home.string(),
                                          "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                          "HALVISTA_CONFIG_HOME=" + (home / "config").string(), "PATH=/usr/bin:/bin",
                                          // Qt refuses that runtime folder and makes one of its own in the
                                          // temporary folder: the test's home, removed with it.
                                          "TMPDIR=" + home.string()};
  // A sanitizer build's program reports where the test run's sanitizers
  // do, with their suppressions, and not on the terminal watched here.
  for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(variable)) environment.push_back(std::string(variable) + "=" + value);
  const pid_t program = Spawn({std::string(HLX_BIN_DIR) + "/Halvista"}, environment, -1, ::fileno(terminal));
  ASSERT_GT(program, 0);

  ::setenv("DISPLAY", name.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // This process's own screen grab, with a runtime folder of its own.
  const hlx::testsupport::PrivateRuntimeFolder runtime;
  int argc = 1;
  char arg0[] = "shell_xvfb_tests";
  char* argv[] = {arg0, nullptr};
  QImage shot;
  QRect window;
  {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The window is there once something of its size is drawn with the
    // header bar under its menu.
    for (int i = 0; i < 150; ++i) {
      shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
      window = Drawn(shot);
      if (window.size() == QSize(1038, 679) && shot.pixel(window.left() + 293, window.top() + 450) == kBar) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  Stop(program);
  Stop(server);
  std::string printed;
  std::rewind(terminal);
  for (int ch; (ch = std::fgetc(terminal)) != EOF;) printed += static_cast<char>(ch);
  std::fclose(terminal);
  EXPECT_EQ(printed, "") << "the program printed on its terminal";
  std::error_code error;
  std::filesystem::remove_all(home, error);
  const std::string saved = std::string(HLX_BIN_DIR) + "/../tests/halvista-xvfb.png";
  shot.save(QString::fromStdString(saved));

  ASSERT_EQ(shot.size(), QSize(kScreenWidth, kScreenHeight));
  // Centred at its first size.
  ASSERT_EQ(window, QRect((kScreenWidth - 1038) / 2, (kScreenHeight - 679) / 2, 1038, 679)) << saved;

  // Down through the header (x 600 lies beside its name): the top border,
  // the header's 38 rows, then the top splitter's bar with the borders.
  const auto down = Runs(shot, window.topLeft() + QPoint(600, 0), QPoint(0, 1), window.height());
  std::size_t i = 0;
  while (i < down.size() && !down[i].first) ++i;  // the menu bar
  ASSERT_LT(i + 2, down.size());
  EXPECT_EQ(down[i + 1].second, 38) << "header height";
  EXPECT_GE(down[i + 2].second, 5) << "top bar";

  // Across at y 450: the clip column, the left bar (6) with the borders,
  // the centre, the right bar and the settings pane of 272.
  const QPoint across = window.topLeft() + QPoint(0, 450);
  // The panes draw what they are (a placeholder its dark ground); none is
  // the bars' colour there.
  EXPECT_NE(shot.pixel(across + QPoint(150, 0)), kBar);
  EXPECT_EQ(shot.pixel(across + QPoint(293, 0)), kBar);
  EXPECT_EQ(shot.pixel(across + QPoint(761, 0)), kBar);
  EXPECT_NE(shot.pixel(across + QPoint(900, 0)), kBar);
  const auto runs = Runs(shot, across, QPoint(1, 0), window.width());
  // Between the last two bar runs lies the settings pane.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[runs.size() - 2].second, 272) << "settings width";

  // Up the left edge of the clip column: the metadata pane's 300 rows.
  const auto up = Runs(shot, window.bottomLeft() + QPoint(10, 0), QPoint(0, -1), window.height());
  ASSERT_GE(up.size(), 2u);
  EXPECT_EQ(up[1].second, 300) << "metadata height";
}
