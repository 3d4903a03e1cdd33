/*
 * Runs a PulseAudio daemon as a child process in a fresh temporary folder and points this
 * process's clients at it through environment variables. Start makes the folder, spawns the
 * program, then polls until the server answers the output probe, the child ends or the time is up.
 * A Start that fails midway leaves the child and folder in the members for Stop to clear. Stop can
 * be called again, since it resets pid_ and folder_ once it has dealt with them.
 */
#include "platform/audio/tests/PrivatePulseServer.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutput.h"

extern char** environ;

namespace hlx::audio::testing {

namespace {

constexpr const char* kProgram = "/usr/bin/pulseaudio";

}  // namespace

bool PrivatePulseServer::Start(std::string& error) {
  if (access(kProgram, X_OK) != 0) {
    error = "no PulseAudio server at /usr/bin/pulseaudio: install the package pulseaudio";
    return false;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "halvista-pulse-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "no temporary folder";
    return false;
  }
  folder_ = pattern;
  const std::string home = folder_ + "/home", runtime = folder_ + "/run", socket = folder_ + "/native";
  mkdir(home.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);

  // The child gets these three variables and nothing else, so settings of the user's session do
  // not reach it.
  std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin"};
  // With --daemonize=no the server stays the spawned process itself, so pid_ is the one to wait
  // for and signal.
  std::vector<std::string> args = {kProgram,
                                   "-n",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--use-pid-file=no",
                                   "--log-target=stderr",
                                   "--log-level=error",
                                   "-L",
                                   "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                   "-L",
                                   "module-null-sink sink_name=halvista_null rate=48000 format=s16le channels=2"};
  std::vector<char*> argv, envp;
  // The pointers refer to the strings' own storage, so args and env must stay unchanged until the
  // spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid_, kProgram, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // Keeps Stop from signalling a process that was never started.
    pid_ = -1;
    error = "the PulseAudio server could not be started";
    return false;
  }
  address_ = "unix:" + socket;
  setenv("PULSE_SERVER", address_.c_str(), 1);
  // This process's clients keep their runtime folder and cookie here too:
  // without a runtime folder of the session they would make one under the
  // system's temporary folder and a cookie and a link to it in the home
  // folder, and leave all three behind.
  const std::string clientRuntime = folder_ + "/client";
  mkdir(clientRuntime.c_str(), 0700);
  setenv("PULSE_RUNTIME_PATH", clientRuntime.c_str(), 1);
  setenv("PULSE_COOKIE", (folder_ + "/cookie").c_str(), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    // The socket file can exist before the server answers on it, so the probe has to succeed as
    // well.
    if (std::filesystem::exists(socket) && HasAudioOutput(std::chrono::milliseconds(500))) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped here and its id may be reused, so Stop must not signal it.
      pid_ = -1;
      error = "the PulseAudio server ended at start";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "the PulseAudio server did not answer";
  return false;
}

void PrivatePulseServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // waitpid gives 0 while the child still runs. After five seconds SIGKILL ends it, and the
    // blocking wait then reaps it.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    // Removed after the server has ended, as its socket and home lie inside; errors are ignored.
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
  unsetenv("PULSE_SERVER");
  unsetenv("PULSE_RUNTIME_PATH");
  unsetenv("PULSE_COOKIE");
}

}  // namespace hlx::audio::testing
